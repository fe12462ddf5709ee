/*
 * Supplies the SpO2 pages of the main window: the factory registered at the end makes a
 * TSpO2Pages, which docks an edit, a profile and a statistics frame on their sheets. CreateFrames
 * has to come first, because statistics, reports and the hidden feature rely on the frame pointers
 * it sets. HookDataSources then passes changes of the periods and events sources to the edit frame
 * until DetachDataSources clears both handlers.
 */
#include "vitalog/main/UntSpO2Pages.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBDataSource.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Main.h"
#include "vitalog/reports/BibSpO2Printouts.h"
#include "vitalog/spo2/FraSpO2Edit.h"
#include "vitalog/spo2/FraSpO2Profile.h"
#include "vitalog/spo2/FraSpO2Statistics.h"

#include <QAction>
#include <QChartView>
#include <QPointer>

namespace {

class TSpO2Pages : public TAppPages
{
public:
    TSpO2Pages() : TAppPages(appSpO2) {}

    void CreateFrames(TFrmMain &Main) override
    {
        FMain = &Main;
        FEdit = new TFraSpO2Edit(Main.TshSpO2Measures);
        DockFrame(Main.TshSpO2Measures, FEdit);
        FProfile = new TFraSpO2Profile(Main.TshSpO2Profiles);
        DockFrame(Main.TshSpO2Profiles, FProfile);
        FStatistics = new TFraSpO2Statistics(Main.TshSpO2Statistics);
        DockFrame(Main.TshSpO2Statistics, FStatistics);
        FEdit->SetViews(FProfile, FStatistics);
    }
    void SetGdtExportAction(QAction *Action) override { FEdit->SetActExportGDT(Action); }
    QWidget *EditFrame() const override { return FEdit; }
    void HookDataSources() override
    {
        // The QPointer turns null when the frame is destroyed, so a handler still set on the data
        // module's source then does nothing.
        QPointer<TFraSpO2Edit> frame = FEdit;
        DMMain->SrcSpO2Periods->SetOnDataChange([frame](TFBDataSource *Sender) {
            if (frame)
                RunSayingDbError([frame, Sender] { frame->PeriodsDataChange(Sender); });
        });
        DMMain->SrcSpO2Events->SetOnDataChange([frame](TFBDataSource *Sender) {
            if (frame)
                RunSayingDbError([frame, Sender] { frame->EventsDataChange(Sender); });
        });
        // Runs the periods work once right away, so the frame doesn't wait for the next change to
        // show the current state.
        RunSayingDbError([this] { FEdit->PeriodsDataChange(DMMain->SrcSpO2Periods); });
    }
    void DetachDataSources() override
    {
        if (!DMMain)
            return;
        DMMain->SrcSpO2Periods->SetOnDataChange(nullptr);
        DMMain->SrcSpO2Events->SetOnDataChange(nullptr);
    }
    // PeId alone selects the statistics; the flag and the two times of the shared interface are
    // ignored here.
    void SetStatistics(int PeId, bool, TDateTime, TDateTime) override
    {
        // The last callback separates two cases: true shows the not-read state, false sets the
        // statistics to period 0.
        FillStatisticsPage(
            FEdit->ReadFailed(), [&] { FStatistics->SetStatistics(PeId); },
            [this](bool NotRead) { NotRead ? FStatistics->ShowNotRead() : FStatistics->SetStatistics(0); });
    }
    std::unique_ptr<TPrintout> NewReport(TAppReport Report, const TAppReportArgs &Args) override
    {
        if (Report == rpSpO2Events)
            return std::make_unique<TSpO2EventPrintout>(Args.PeId);
        // The profile report is given the charts of the docked profile frame, the events report
        // needs PeId alone.
        if (Report == rpSpO2Profile)
            return std::make_unique<TSpO2ProfilePrintout>(Args.PeId, FProfile->CrtPuls->chart(), FProfile->CrtSpO2->chart());
        return nullptr;
    }
    bool HiddenFeature(QWidget *Sheet) override
    {
        // For the statistics sheet, or one of another application, nothing is triggered and the
        // result is false.
        if (Sheet != FMain->TshSpO2Measures && Sheet != FMain->TshSpO2Profiles)
            return false;
        FEdit->ActRawData->trigger();
        return true;
    }

private:
    TFrmMain *FMain = nullptr;
    TFraSpO2Edit *FEdit = nullptr;
    TFraSpO2Profile *FProfile = nullptr;
    TFraSpO2Statistics *FStatistics = nullptr;
};

} // namespace

void RegisterSpO2Pages()
{
    RegisterAppPages(appSpO2, [] { return std::make_unique<TSpO2Pages>(); });
}
