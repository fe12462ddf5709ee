/*
 * Connects the main window to the ABI results frame, the profile page and the device watcher.
 * CreateFrames must come first, since most methods use the frames untested; the watcher is created
 * later by CreateHidWatcher, so its calls are tested for null. Data changes go from the measures
 * source to the results frame. In the other direction the watcher reaches the window through the
 * host methods at the end of the class.
 */
#include "vitalog/main/UntAbiPages.h"

#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBTableModel.h"
#include "vitalog/abi/FraAbiProfiles.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/abi/UntAbiBody.h"
#include "vitalog/abi/UntAbiDeviceWatcher.h"
#include "vitalog/abi/UntAbiMeasPrint.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntPageControl.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QChartView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The host interface is inherited privately, so only this class can pass itself to the watcher as
// its host.
class TAbiPages : public TAppPages, private TAbiWatcherHost
{
public:
    TAbiPages() : TAppPages(appAbi) {}
    // The watcher holds a reference to this object as its host, so it is freed first, while the
    // host is still whole.
    ~TAbiPages() override { FWatcher.reset(); }

    void CreateFrames(TFrmMain &Main) override
    {
        FMain = &Main;
        FFraMeas = new TFraMeas(Main.TshMeasures);
        DockFrame(Main.TshMeasures, FFraMeas);
        // Comes after docking, because the width is computed from the panel the grid stands in and
        // its layout.
        SetMeasuresDateWidth();
        FProfiles = new TFraAbiProfiles(Main.TshProfiles);
        DockFrame(Main.TshProfiles, FProfiles);
        QObject::connect(FProfiles->BtnPrintGraph, &QPushButton::clicked, &Main, &TFrmMain::BtnPrintGraphClick);
    }
    // The measures list's date column takes the grid's width less 26 pixels (the remark
    // mark and the frame); the grid stands in the frame's fixed-width left panel.
    void SetMeasuresDateWidth()
    {
        QWidget *panel = FFraMeas->GrdMeasures->parentWidget();
        if (!DMMain || !panel || !panel->layout())
            return;
        const QMargins margins = panel->layout()->contentsMargins();
        // With a panel 300 wide and margins of 4 on each side this gives 300 - 4 - 4 - 26 = 266.
        const int width = panel->width() - margins.left() - margins.right() - 26;
        const QString column = QStringLiteral("ME.DATE_PRE");
        // The width is set in the query's column and, if the model shows that column, also in the
        // header section that already exists.
        DMMain->QryMeasures->SetColumnWidth(column, width);
        auto *model = qobject_cast<TFBTableModel *>(FFraMeas->GrdMeasures->model());
        // Stays -1 when the grid has another kind of model; the header is then left alone.
        const int section = model ? model->ModelColumn(column) : -1;
        if (section >= 0)
            FFraMeas->GrdMeasures->horizontalHeader()->resizeSection(section, width);
    }
    void SetGdtExportAction(QAction *Action) override { FFraMeas->SetActExportGDT(Action); }
    void ShowOptions() override { FProfiles->ShowOptions(); }
    void HookDataSources() override
    {
        // Turns null with the frame, so a late data change is ignored.
        QPointer<TFraMeas> frame = FFraMeas;
        DMMain->SrcMeasures->SetOnDataChange([frame](TFBDataSource *Sender) {
            if (frame)
                frame->SrcMeasDataChange(Sender);
        });
        // Called once by hand, since the hook reports only changes after this point and the source
        // may already have data.
        FFraMeas->SrcMeasDataChange(DMMain->SrcMeasures);
    }
    void DetachDataSources() override
    {
        if (DMMain)
            DMMain->SrcMeasures->SetOnDataChange(nullptr);
    }
    QWidget *MeasuresFrame() const override { return FFraMeas; }
    void SetPostMessages(bool On) override { FFraMeas->SetDoPostMessage(On); }
    bool PwvHeightsDiffer() override { return FProfiles->PwvHeightsDiffer(); }
    void PageEntered(QWidget *Sheet) override
    {
        // The profile charts are brought up to date on entering their page; RefreshProfiles does
        // the same for a printout made without entering it.
        if (Sheet == FMain->TshProfiles)
            FProfiles->TshProfilesShow();
    }
    bool HiddenFeature(QWidget *Sheet) override
    {
        // False tells the caller that the page has no hidden feature here.
        if (Sheet != FMain->TshMeasures)
            return false;
        FFraMeas->ActFactor->trigger();
        return true;
    }
    TAbiFrameCharts AbiCharts() const override
    {
        // The struct only carries pointers to the frames' live charts, so it must not be kept
        // longer than the frames.
        TAbiFrameCharts c;
        c.LegLeft = FFraMeas->CrtLegLeft->chart();
        c.LegRight = FFraMeas->CrtLegRight->chart();
        c.ArmLeft = FFraMeas->CrtArmLeft->chart();
        c.ArmRight = FFraMeas->CrtArmRight->chart();
        c.Man = &AbiBodyPicture();
        c.PwvLeft = FProfiles->CrtPWVLeft->chart();
        c.PwvRight = FProfiles->CrtPWVRight->chart();
        c.AbiLeft = FProfiles->CrtABILeft->chart();
        c.AbiRight = FProfiles->CrtABIRight->chart();
        return c;
    }
    void RefreshProfiles() override { FProfiles->TshProfilesShow(); }

    void CreateHidWatcher(TLogger *Logger, QMutex &) override
    {
        // The cast works only inside this class because of the private base. On a second call the
        // new watcher is built before the old one is freed.
        FWatcher = std::make_unique<TAbiDeviceWatcher>(static_cast<TAbiWatcherHost &>(*this));
        FWatcher->CreateHidWatcher(Logger);
    }
    void MeasurementFinished() override
    {
        if (FWatcher)
            FWatcher->MeasurementFinished();
    }
    void ShowMaxDurationWarning(int) override
    {
        if (FWatcher)
            FWatcher->ShowMaxDurationWarning();
    }
    // Without a watcher the answer is no, so the settings command shows its error instead of
    // starting the test.
    bool AbiDevicePresent() const override { return FWatcher && FWatcher->AbiDevicePresent(); }
    void StartSensorTest(bool TestB) override
    {
        // Brings the measures page to the front before the test starts, whichever page the caller
        // was on.
        FMain->PgcMain->setCurrentWidget(FMain->TshMeasures);
        FFraMeas->StartSensorTest(TestB);
    }
    void FreeHidController() override
    {
        // Frees the controller only; the watcher object itself stays until the destructor.
        if (FWatcher)
            FWatcher->FreeHidController();
    }
    void StoreOptions() override { FProfiles->StoreOptions(); }

private:
    // ---- the watcher's host ----
    void ShowPatientPage() override { FMain->ShowPatientsPage(); }
    void ShowMeasuresPage() override { FMain->PgcMain->setCurrentWidget(FMain->TshMeasures); }
    // Differs from the public method of the same name only in not being const and in its return
    // type: the window gets a plain widget, the watcher the frame itself.
    TFraMeas *MeasuresFrame() override { return FFraMeas; }
    QWidget *DialogOwner() override { return FMain; }

    TFrmMain *FMain = nullptr;
    TFraMeas *FFraMeas = nullptr;
    TFraAbiProfiles *FProfiles = nullptr;
    // Null until CreateHidWatcher has run.
    std::unique_ptr<TAbiDeviceWatcher> FWatcher;
};

} // namespace

void RegisterAbiPages()
{
    InstallAbiMeasPrintout();
    RegisterAppPages(appAbi, [] { return std::make_unique<TAbiPages>(); });
}
