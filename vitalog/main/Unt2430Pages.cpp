/*
 * Connects the main window to the frames of the 24-hour application. CreateFrames has to run
 * first, because the other methods use the frames without testing them. Data changes of the
 * periods and measures reach the edit frame through the hooks, and database errors raised there
 * are reported through RunSayingDbError. Reports are built from the profile frames' own charts,
 * titles and filter texts.
 */
#include "vitalog/main/Unt2430Pages.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "vitalog/abpm/Fra2430Edit.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/abpm/Unt2430Port.h"
#include "vitalog/abpm/Unt2430Readout.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Main.h"
#include "vitalog/reports/Bib2430Printouts.h"

#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <functional>

namespace {

// The frame members (FEdit, FSysDia, FMap, FPP, FStatistics) come from the template base, which
// creates them from the types listed here.
class T2430Pages : public TProfileAppPages<TFra2430Edit, TFra2430Profile, TFra2430ProfileSysDia, TFra2430ProfileMap,
                                           TFra2430ProfilePP, TFra2430Statistics>
{
public:
    T2430Pages() : TProfileAppPages(app2430) {}

    void CreateFrames(TFrmMain &Main) override
    {
        FMain = &Main;
        // The class name is needed: this override hides the base method of the same name that
        // takes the sheets.
        TProfileAppPages::CreateFrames(Main.Tsh2430ProfileSysDia, Main.Tsh2430ProfileMap, Main.Tsh2430ProfilePP,
                                       Main.Tsh2430Statistics, Main.Tsh2430Measures);
    }
    void SetGridLimits() override { FEdit->SetGridLimits(); }
    void HookDataSources() override
    {
        // Becomes null when the frame is destroyed, so a data change arriving later does nothing.
        // The lambdas hold their own copy.
        QPointer<TFra2430Edit> frame = FEdit;
        DMMain->Src2430Periods->SetOnDataChange([frame](TFBDataSource *) {
            if (frame)
                RunSayingDbError([frame] { frame->PeriodsDataChange(); });
        });
        DMMain->Src2430Measures->SetOnDataChange([frame](TFBDataSource *) {
            if (frame)
                RunSayingDbError([frame] { frame->MeasuresDataChange(); });
        });
        // The hooks only report later changes, so both handlers are run once for the data already
        // there, periods before measures. An exception in the first skips the second.
        RunSayingDbError([this] {
            FEdit->PeriodsDataChange();
            FEdit->MeasuresDataChange();
        });
    }
    void DetachDataSources() override
    {
        // The data module may already be gone when the window is taken down.
        if (DMMain) {
            DMMain->Src2430Periods->SetOnDataChange(nullptr);
            DMMain->Src2430Measures->SetOnDataChange(nullptr);
        }
    }
    QList<QAbstractSeries *> SharedSeries() const override { return FEdit->SharedSeries(); }
    QAbstractSeries *SpO2LimitSeries() const override { return FEdit->SpO2LimitSeries(); }
    QWidget *FilterFrame() const override { return FSysDia; }
    void SetFilterControls() override { FSysDia->SetFilterControls(); }

    bool ProfileFrame(QWidget *Sheet, TProfileFrameInfo &Info) const override
    {
        // The base decides whether the sheet is a profile page; only then may FrameOf be
        // dereferenced below.
        if (!TProfileAppPages::ProfileFrame(Sheet, Info))
            return false;
        Info.FilterCaption = FrameOf(Sheet)->LblActiveFilter->text();
        return true;
    }

    bool RecorderUsesFtdi() const override { return Recorder2430UsesFtdi(); }
    int DoSelectPatient() override { return Select2430Patient(FMain); }

    void SetStatistics(int PeId, bool, TDateTime, TDateTime) override
    {
        // Only the period key is used here. A failed read shows the page as not read, while a
        // period missing for another reason clears it with key 0, so the two cases stay
        // distinguishable.
        FillStatisticsPage(
            FEdit->ReadFailed(), [&] { FStatistics->SetStatistics(PeId); },
            [this](bool NotRead) { NotRead ? FStatistics->ShowNotRead() : FStatistics->SetStatistics(0); });
    }

    std::unique_ptr<TPrintout> NewReport(TAppReport Report, const TAppReportArgs &Args) override
    {
        // The table is built from the period key alone and needs no frame, so it is handled before
        // the frame is chosen.
        if (Report == rpMeasTable) {
            T2430MeasArgs args;
            args.PeId = Args.PeId;
            return std::make_unique<T2430MeasPrintout>(args);
        }
        // The casts give the branches one common type. A report this application does not have,
        // such as rpWeights, ends up as null, which the print commands pass over.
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
        // The additional series and the filter text are those of the report's own page, even when
        // the pulse chart comes from another.
        args.AddSeries = frame->CmbAdditional->currentText();
        args.Fltr = frame->LblActiveFilter->text();
        args.AddS = frame->AdditionalSeries();
        return std::make_unique<T2430ProfilePrintout>(args);
    }

    void StoreOptions() override
    {
        // The choice on the Sys/Dia page is the one that is kept.
        AppRegSettings()->WrString(QStringLiteral("Misc\r2430AddSeries"), O2AddSeriesCode(FSysDia->AdditionalSeries()));
    }

private:
    // Not owned; set in CreateFrames and needed by DoSelectPatient.
    TFrmMain *FMain = nullptr;
};

} // namespace

void Register2430Pages()
{
    // Hands over a factory, so the adapter is created only when that is called.
    RegisterAppPages(app2430, [] { return std::make_unique<T2430Pages>(); });
}
