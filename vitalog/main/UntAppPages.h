#pragma once

// How the measurement applications' frames plug into the main window. Each application has
// one adapter, a TAppPages, that creates its frames in the window's tab sheets and answers
// what the window asks of them: the GDT export action, chart switches, the recorder's patient,
// the shared series and charts of its profile pages, its statistics pages, its hidden
// features, and for ABI its device watcher. The window includes no application header and
// frames never see adapters: an adapter (in this folder) includes both.
//
// An application's pages appear as soon as its adapter is registered and has put a frame into
// a sheet; a sheet without frame stays hidden. The program registers its adapters at start
// (RegisterProgramAppPages); tests register their own.
//
// Every operation has a default that does nothing (or answers "none"), so an adapter writes
// only what its application has.

#include "qvu/core/QvuDateTime.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAbstractSeries;
class QAction;
class QChart;
class QImage;
class QLabel;
class QMutex;
class QWidget;
class TFrmMain;
class TLogger;
class TPrintout;

// The applications in the order of their bits in Misc\Apps and of their page sets.
enum TAppId { appAbi = 0, app2430 = 1, appTonara = 2, appSpO2 = 3 };
constexpr int AppCount = 4;

// A profile page's frame as the page entry and the print commands see it.
struct TProfileFrameInfo
{
    QWidget *Frame = nullptr;       // the frame
    QChart *PulseChart = nullptr;   // its lower chart, which takes the shared series on entry
    QList<QLabel *> PositionLabels; // cursor-position labels, emptied on entry
    // What its printout takes besides the pulse chart.
    QChart *ProfileChart = nullptr;   // the upper (profile) chart
    QString Title;                    // the frame's title text
    QString FilterCaption;            // the caption of the active outlier filter (24-hour)
    int AdditionalSeriesKind = 0;     // the chosen additional series (the kinds of WM_USER + 0x10/0x1E)
    QString AdditionalSeriesName;     // and its name as the frame shows it
};

// The reports of an application's current measurement that the print commands ask its
// adapter for (the patient sheet and the ABI reports the window builds itself).
enum TAppReport {
    rpMeasTable,     // the readings of the current period (24-hour, self-measurement)
    rpProfileSysDia, // the profiles with the frame's title, additional series and filter
    rpProfileMap,
    rpProfilePP,
    rpWeights,       // the weight/BMI chart of the self-measurement period
    rpSpO2Events,
    rpSpO2Profile,
};

// What the window hands to such a report.
struct TAppReportArgs
{
    int PeId = 0;                 // the application's current period
    QChart *PulseChart = nullptr; // the lower chart of the profile page last shown
};

// The charts and the figure of the ABI frames that the ABI reports draw.
struct TAbiFrameCharts
{
    QChart *LegLeft = nullptr; // measures page
    QChart *LegRight = nullptr;
    QChart *ArmLeft = nullptr;
    QChart *ArmRight = nullptr;
    const QImage *Man = nullptr;
    QChart *PwvLeft = nullptr; // profile page
    QChart *PwvRight = nullptr;
    QChart *AbiLeft = nullptr;
    QChart *AbiRight = nullptr;
};

class TAppPages
{
public:
    explicit TAppPages(TAppId Id) : FId(Id) {}
    virtual ~TAppPages() = default;
    TAppPages(const TAppPages &) = delete;
    TAppPages &operator=(const TAppPages &) = delete;

    TAppId Id() const { return FId; }

    // ---- Creation and options (the window's FormCreate and FormShow) ----
    // Creates the frames, each in its sheet of Main (TFrmMain::AppSheets); the adapter owns
    // or the sheets own them, and they live as long as the window.
    virtual void CreateFrames(TFrmMain &Main) = 0;
    // The GDT export action the frames enable (ActExportGDT, ActExportGDT_SM, _SpO2).
    virtual void SetGdtExportAction(QAction *Action) { (void)Action; }
    // The envelope curve and the limit lines of the charts (24-hour, self-measurement).
    virtual void SetDrawOptions(bool Cover, bool Limits) { (void)Cover, (void)Limits; }
    // The 24-hour grid's limits re-read from the settings.
    virtual void SetGridLimits() {}
    // The 24-hour Sys/Dia profile's outlier-filter controls re-read.
    virtual void SetFilterControls() {}
    // The view options stored per user (the ABI profile page's chart options and titles).
    virtual void ShowOptions() {}
    // Hooks the frames' data-change handlers to the data module's sources and runs them once.
    virtual void HookDataSources() {}
    virtual void DetachDataSources() {}

    // ---- Message targets ----
    // The editor frame (24-hour, self-measurement, SpO2): WM_USER + 0x08 after the settings.
    virtual QWidget *EditFrame() const { return nullptr; }
    // The profile frames: WM_USER + 0x10 (show or hide their lower chart).
    virtual QList<QWidget *> ProfileFrames() const { return {}; }
    // The frame that follows the outlier-filter switch (WM_USER + 0x24).
    virtual QWidget *FilterFrame() const { return nullptr; }
    // The ABI measures frame: WM_USER + 0x18 after a patient's height changed.
    virtual QWidget *MeasuresFrame() const { return nullptr; }

    // ---- Page guard and entry ----
    // The recorder's patient when the patient list is left without a patient: a pa_id, -2
    // (the user picks from the list) or -1 (nothing). UsesFtdi: its channel is the USB cable.
    virtual bool RecorderUsesFtdi() const { return false; }
    virtual int DoSelectPatient() { return -1; }
    // The ABI measures frame's message-posting switch (FDoPostMessage).
    virtual void SetPostMessages(bool On) { (void)On; }
    // The profile frame shown in Sheet, false when the sheet holds none.
    virtual bool ProfileFrame(QWidget *Sheet, TProfileFrameInfo &Info) const { (void)Sheet, (void)Info; return false; }
    // The series the profile frames share, in the order they move into the shown frame; and
    // the SpO2 limit series (moved after them, whether or not among them), whose former
    // chart's event bars (tag -3) follow it.
    virtual QList<QAbstractSeries *> SharedSeries() const { return {}; }
    virtual QAbstractSeries *SpO2LimitSeries() const { return nullptr; }
    // The statistics page of the period PeId (self-measurement: with the partial range and
    // its dates).
    virtual void SetStatistics(int PeId, bool Partial, TDateTime From, TDateTime To) { (void)PeId, (void)Partial, (void)From, (void)To; }
    // The self-measurement editor's partial-range box and its two dates.
    virtual void DateRange(bool &Partial, TDateTime &From, TDateTime &To) const { Partial = false, From = To = 0; }
    // A patient was selected (self-measurement): the partial range off; a date above 1 sets
    // the editor's and the profile frames' from- or to-date, 0 keeps it.
    virtual void SetDateRange(TDateTime From, TDateTime To) { (void)From, (void)To; }
    // The ABI profile page: whether the PWV values rest on different heights.
    virtual bool PwvHeightsDiffer() { return false; }
    // After the window's own entry steps (the ABI profile page redraws).
    virtual void PageEntered(QWidget *Sheet) { (void)Sheet; }

    // ---- Commands ----
    // Ctrl+F1 on Sheet: the hidden features (ABI factor view, SpO2 raw data); false: none.
    virtual bool HiddenFeature(QWidget *Sheet) { (void)Sheet; return false; }
    // The print commands' "print graph" of the ABI profile page.
    virtual void PrintGraph() {}

    // ---- Printouts ----
    // A report of the current measurement, built now (it reads its data when created); null
    // when the application has no report of that kind.
    virtual std::unique_ptr<TPrintout> NewReport(TAppReport Report, const TAppReportArgs &Args);
    // ABI: the charts and the figure of the measures and profile pages, and the profile page
    // redrawn for the current patient (TshProfilesShow).
    virtual TAbiFrameCharts AbiCharts() const { return {}; }
    virtual void RefreshProfiles() {}

    // ---- ABI device ----
    // WM_USER + 0x21: the device watcher with the window's logger (may be null) and lock.
    virtual void CreateHidWatcher(TLogger *Logger, QMutex &Lock) { (void)Logger, (void)Lock; }
    // WM_USER + 0x04: re-arms the watcher.
    virtual void MeasurementFinished() {}
    // WM_USER + 0x15: the maximum-duration warning of a cuff (0 to 3).
    virtual void ShowMaxDurationWarning(int Cuff) { (void)Cuff; }
    virtual bool AbiDevicePresent() const { return false; }
    // Shows the live view on the measures page in the pressure-sensor test A or B.
    virtual void StartSensorTest(bool TestB) { (void)TestB; }
    // Closing: frees the watcher's device controller.
    virtual void FreeHidController() {}

    // ---- Closing ----
    // Stores the options kept per user (the additional-series codes, the bar width). Called
    // only for the applications active at closing: an option that must survive a switch to
    // another application is stored when it changes.
    virtual void StoreOptions() {}

private:
    TAppId FId;
};

// The part of an adapter that hands the window's requests to the application's editor frame
// (24-hour, self-measurement): its window handle, the GDT export action, the drawing options.
// The adapter creates the frame into FEdit.
template <class TEdit>
class TEditorAppPages : public TAppPages
{
public:
    using TAppPages::TAppPages;
    QWidget *EditFrame() const override { return FEdit; }
    void SetGdtExportAction(QAction *Action) override { FEdit->SetActExportGDT(Action); }
    void SetDrawOptions(bool Cover, bool Limits) override
    {
        FEdit->SetDrawCover(Cover);
        FEdit->SetDrawLimits(Limits);
    }

protected:
    TEdit *FEdit = nullptr;
};

using TAppPagesFactory = std::function<std::unique_ptr<TAppPages>()>;

// Registers (or replaces) the adapter of an application; an empty factory removes it.
void RegisterAppPages(TAppId Id, TAppPagesFactory Factory);
bool AppPagesRegistered(TAppId Id);
// A new adapter, null when none is registered.
std::unique_ptr<TAppPages> NewAppPages(TAppId Id);
// Puts an application's frame into its tab sheet, filling it.
void DockFrame(QWidget *Sheet, QWidget *Frame);
// Runs a redraw that follows a list's move (a change handler); a database error is said and the
// list's cursor stays where it moved.
void RunSayingDbError(const std::function<void()> &Redraw);
// Fills an application's statistics page: Fill builds it unless the editor could not read the
// period or its readings (NotRead), when Empty(true) shows the page saying so. A database error
// of Fill is said and leaves nothing of another period or patient on the page: Empty(true)
// after a lost connection, Empty(false) (the page without data) after another error.
void FillStatisticsPage(bool NotRead, const std::function<void()> &Fill, const std::function<void(bool NotRead)> &Empty);

// An editor application's adapter with its three profile pages and its statistics page
// (24-hour, self-measurement): the frames created into their sheets, the editor drawing the
// others, and what the window asks of the profile frames. TProfile is the family of the three.
template <class TEdit, class TProfile, class TSysDia, class TMap, class TPP, class TStatistics>
class TProfileAppPages : public TEditorAppPages<TEdit>
{
public:
    using TEditorAppPages<TEdit>::TEditorAppPages;
    QList<QWidget *> ProfileFrames() const override { return {FSysDia, FMap, FPP}; }
    bool ProfileFrame(QWidget *Sheet, TProfileFrameInfo &Info) const override
    {
        TProfile *frame = FrameOf(Sheet);
        if (!frame)
            return false;
        Info.Frame = frame;
        Info.PulseChart = frame->LowerChart();
        Info.PositionLabels = {frame->LblUpperXPos, frame->LblUpperYPos, frame->LblPulsXPos, frame->LblPulsYPos};
        Info.ProfileChart = frame->UpperChart();
        Info.Title = frame->ProfileTitle();
        Info.AdditionalSeriesKind = int(frame->AdditionalSeries());
        Info.AdditionalSeriesName = frame->CmbAdditional->currentText();
        return true;
    }

protected:
    // The sheets of the pages, in the order Sys/Dia, MAP, PP, statistics, readings.
    void CreateFrames(QWidget *SysDia, QWidget *Map, QWidget *PP, QWidget *Statistics, QWidget *Measures)
    {
        FSysDia = new TSysDia(SysDia);
        DockFrame(SysDia, FSysDia);
        FMap = new TMap(Map);
        DockFrame(Map, FMap);
        FPP = new TPP(PP);
        DockFrame(PP, FPP);
        FStatistics = new TStatistics(Statistics);
        DockFrame(Statistics, FStatistics);
        this->FEdit = new TEdit(Measures);
        DockFrame(Measures, this->FEdit);
        this->FEdit->SetViews(FSysDia, FMap, FPP, FStatistics);
        FPages[0] = {SysDia, FSysDia};
        FPages[1] = {Map, FMap};
        FPages[2] = {PP, FPP};
    }
    // The profile frame shown in a sheet (null for other sheets).
    TProfile *FrameOf(QWidget *Sheet) const
    {
        for (const TPage &p : FPages)
            if (Sheet && Sheet == p.Sheet)
                return p.Frame;
        return nullptr;
    }

    TSysDia *FSysDia = nullptr;
    TMap *FMap = nullptr;
    TPP *FPP = nullptr;
    TStatistics *FStatistics = nullptr;

private:
    struct TPage
    {
        QWidget *Sheet = nullptr;
        TProfile *Frame = nullptr;
    };
    TPage FPages[3];
};
// The adapters of the program's applications (program start). Each application's adapter
// adds its registration here.
void RegisterProgramAppPages();
