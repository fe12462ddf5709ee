#include "vitalog/main/Unt2430Pages.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/settings/QvuAppSettings.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Main.h"
#include "vitalog/reports/Bib2430Printouts.h"

#include <QChartView>
#include <QComboBox>
#include <QLabel>

namespace {

class T2430Pages : public TAppPages
{
public:
    T2430Pages() : TAppPages(app2430) {}

    void CreateFrames(TFrmMain &Main) override
    {
        FMain = &Main;
        FSysDia = new TFra2430ProfileSysDia(Main.Tsh2430ProfileSysDia);
        DockFrame(Main.Tsh2430ProfileSysDia, FSysDia);
        FMap = new TFra2430ProfileMap(Main.Tsh2430ProfileMap);
        DockFrame(Main.Tsh2430ProfileMap, FMap);
        FPP = new TFra2430ProfilePP(Main.Tsh2430ProfilePP);
        DockFrame(Main.Tsh2430ProfilePP, FPP);
        FStatistics = new TFra2430Statistics(Main.Tsh2430Statistics);
        DockFrame(Main.Tsh2430Statistics, FStatistics);
    }
    QList<QWidget *> ProfileFrames() const override { return {FSysDia, FMap, FPP}; }
    QWidget *FilterFrame() const override { return FSysDia; }
    void SetFilterControls() override { FSysDia->SetFilterControls(); }

    bool ProfileFrame(QWidget *Sheet, TProfileFrameInfo &Info) const override
    {
        TFra2430Profile *frame = FrameOf(Sheet);
        if (!frame)
            return false;
        Info.Frame = frame;
        Info.PulseChart = frame->LowerChart();
        Info.PositionLabels = {frame->LblUpperXPos, frame->LblUpperYPos, frame->LblPulsXPos, frame->LblPulsYPos};
        Info.ProfileChart = frame->UpperChart();
        Info.Title = frame->ProfileTitle();
        Info.FilterCaption = frame->LblActiveFilter->text();
        Info.AdditionalSeriesKind = int(frame->AdditionalSeries());
        Info.AdditionalSeriesName = frame->CmbAdditional->currentText();
        return true;
    }

    void SetStatistics(int PeId, bool, TDateTime, TDateTime) override
    {
        try {
            FStatistics->SetStatistics(PeId);
        } catch (const EFBError &e) {
            // The page keeps what it showed.
            RequireDMMain().HandleFBException(e);
        }
    }

    std::unique_ptr<TPrintout> NewReport(TAppReport Report, const TAppReportArgs &Args) override
    {
        if (Report == rpMeasTable) {
            T2430MeasArgs args;
            args.PeId = Args.PeId;
            return std::make_unique<T2430MeasPrintout>(args);
        }
        TFra2430Profile *frame = Report == rpProfileSysDia ? static_cast<TFra2430Profile *>(FSysDia)
                                 : Report == rpProfileMap  ? static_cast<TFra2430Profile *>(FMap)
                                 : Report == rpProfilePP   ? static_cast<TFra2430Profile *>(FPP)
                                                           : nullptr;
        if (!frame)
            return nullptr;
        // The lower chart of the page last shown holds the shared series; the profile is the page's.
        T2430ProfileArgs args;
        args.PeId = Args.PeId;
        args.Profile = frame->ProfileTitle();
        args.CrtProfile = frame->UpperChart();
        args.CrtPuls = Args.PulseChart ? Args.PulseChart : frame->LowerChart();
        args.AddSeries = frame->CmbAdditional->currentText();
        args.Fltr = frame->LblActiveFilter->text();
        args.AddS = frame->AdditionalSeries();
        return std::make_unique<T2430ProfilePrintout>(args);
    }

    void StoreOptions() override
    {
        AppRegSettings()->WrString(QStringLiteral("Misc\r2430AddSeries"), O2AddSeriesCode(FSysDia->AdditionalSeries()));
    }

private:
    TFra2430Profile *FrameOf(QWidget *Sheet) const
    {
        if (Sheet == FMain->Tsh2430ProfileSysDia)
            return FSysDia;
        if (Sheet == FMain->Tsh2430ProfileMap)
            return FMap;
        if (Sheet == FMain->Tsh2430ProfilePP)
            return FPP;
        return nullptr;
    }

    TFrmMain *FMain = nullptr;
    TFra2430ProfileSysDia *FSysDia = nullptr;
    TFra2430ProfileMap *FMap = nullptr;
    TFra2430ProfilePP *FPP = nullptr;
    TFra2430Statistics *FStatistics = nullptr;
};

} // namespace

void Register2430Pages()
{
    RegisterAppPages(app2430, [] { return std::make_unique<T2430Pages>(); });
}
