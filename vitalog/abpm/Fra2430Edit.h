#pragma once

// The readings page of the 24-hour application (TFra2430Edit): the selected patient's recording
// periods of the RI-2430 (and the older RI-2420) and the readings of the selected period,
// coloured against the limits, night readings shaded with the moon, excluded ones ticked. From
// here the user deletes a period, writes remarks on a period or a reading, enters manual
// readings, excludes readings, changes the day and night starts, prints the readings table and
// reads out or programs the recorder.
//
// The frame also draws the three profile pages (TFra2430Profile*) and fills the statistics page:
// every change of the selected period, and every request the pages post to it
// (Fra2430EditHandle, UntWindowMessages.h), rebuilds the six charts from the readings, with the
// outlier filter, a reference period, an SpO2 overlay and the limit lines. The series it makes
// belong to the charts; it keeps references to those the main window moves between the pages'
// lower charts (SharedSeries, SpO2LimitSeries).
//
// The main window creates the frame once, hands it its GDT export action, installs
// PeriodsDataChange and MeasuresDataChange as the change handlers of the data module's
// Src2430Periods and Src2430Measures, sets the drawing options and re-reads the grid limits
// after the settings dialog.

#include "qvu/core/QvuLinkList.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/views/UntRefreshGuard.h"

#include <QFrame>
#include <QLineSeries>
#include <QPointer>
#include <QScatterSeries>

#include <functional>

class QAbstractSeries;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QXYSeries;
class QChart;
class TConnectorItem;
class TFra2430Statistics;
class TGridLink;
class TQxcGridTableView;
class TSiLang;
struct TO2EventBar;

class TFra2430Edit : public QFrame
{
    Q_OBJECT
public:
    explicit TFra2430Edit(QWidget *AOwner = nullptr);
    ~TFra2430Edit() override;

    // The pages the frame draws and fills (not owned; set once by the main window's adapter).
    void SetViews(TFra2430ProfileSysDia *SysDia, TFra2430ProfileMap *Map, TFra2430ProfilePP *PP,
                  TFra2430Statistics *Statistics);

    // The main window's GDT export action (not owned); it becomes the action of BtnGdtExport.
    void SetActExportGDT(QAction *Action);
    QAction *ActExportGDT() const { return FActExportGDT; }
    // Curves instead of points (settings row 2430_COVER_CURVE), limit lines
    // (2430_LIMITS_SYS_DIA_MAP_PP).
    bool DrawCover() const { return FDrawCover; }
    void SetDrawCover(bool Value) { FDrawCover = Value; }
    bool DrawLimits() const { return FDrawLimits; }
    void SetDrawLimits(bool Value) { FDrawLimits = Value; }
    // Re-reads the colouring limits of the readings grid (settings rows 2430_LIMIT_...).
    void SetGridLimits();
    const TBpLimitSet &GridLimits() const { return FLimits; }

    // The refresh of the period view (the change handler of Src2430Periods): labels, filter
    // list, enabling, and the six charts. KeepFilter: the same period redrawn, the filter
    // choice kept. A notification that arrives during a refresh runs it once more afterwards;
    // one that arrives while a command rewrites the period is folded into the command's refresh.
    void PeriodsDataChange(bool KeepFilter = false);
    // The change handler of Src2430Measures: ActExclude's check mirrors the current reading;
    // readings that could not be read turn off what needs them, and once they are read again
    // the period's view is drawn again.
    void MeasuresDataChange();
    // The periods, the current period's readings or its view could not be read at the last
    // try: the statistics page says so rather than "no data".
    bool ReadFailed() const;

    void ActDeletePeriodExecute();
    void ActExcludeExecute();
    void ActEditMeasExecute();
    void ActManualDataExecute();
    void ActRemarksExecute();
    void ActPrintExecute();
    // The recorder's read-out (the views move onto the stored period) and programming; both
    // are always enabled.
    void ActTransferDataExecute();
    void ActInitExecute();
    void BtnModifyPeriodClick();

    // The text and colours the readings grid gives a cell (model row and column); Selected:
    // the row is the current one.
    struct TCellProps
    {
        QColor Background;
        QColor Font;
    };
    TCellProps MeasuresCellProps(int Row, int Column, bool Selected) const;
    // The text of a cell of the period grid.
    QString PeriodsDisplayText(int Row, int Column) const;

    // The series the main window moves into the lower chart of the page it shows, in order,
    // and the SpO2 limit line.
    QList<QAbstractSeries *> SharedSeries() const;
    QAbstractSeries *SpO2LimitSeries() const;
    QLineSeries *SerPuls() const { return FSerPuls; }
    QLineSeries *SerRefPuls() const { return FSerRefPuls; }
    QScatterSeries *SerPtPuls() const { return FSerPtPuls; }
    QScatterSeries *SerRefPtPuls() const { return FSerRefPtPuls; }
    QLineSeries *SerLmtPulsDay1() const { return FSerLmtPulsDay1; }
    QLineSeries *SerLmtPulsNight() const { return FSerLmtPulsNight; }
    QLineSeries *SerLmtPulsDay2() const { return FSerLmtPulsDay2; }
    QLineSeries *SerLmtSpO2() const { return FSerLmtSpO2; }
    const TLinkList &O2SeriesList() const { return FO2SeriesList; }
    const TLinkList &O2RefSeriesList() const { return FO2RefSeriesList; }
    int ReferencePeID() const { return FReferencePeID; }
    QLabel *BalloonHint() const { return FBalloonHint; }

    // Actions
    QAction *ActDeletePeriod, *ActManualData, *ActTransferData, *ActPrint, *ActInit, *ActExclude, *ActEditMeas, *ActRemarks;
    // Controls
    TQxcGridTableView *GrdPeriods;
    TQxcGridTableView *Grd2430Measures;
    QPushButton *BtnDeletePeriod, *BtnRemarks, *BtnGdtExport, *BtnManualData, *BtnPrintMeas, *BtnInit, *BtnTransferData;
    QWidget *PnlBottom;
    QLabel *Label1, *Label2, *LblDayStart, *LblNightStart;
    QPushButton *BtnModifyPeriod;
    QMenu *MnuPopupMe, *MnuPopupPe;
    QSplitter *Splitter1;

protected:
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildControls();
    void UpdateTexts();
    QString Txt(const char *Id) const;
    int CurrentPeId() const;
    int CurrentMeId() const;
    bool PeriodSelected() const;
    // A period is selected and its readings and view could be read: what prints, changes or
    // deletes the period needs that (a print would show an empty or another period's charts).
    bool PeriodShown() const;

    // ---- the refresh (Fra2430EditView.cpp) ----
    // ShowPeriod; a database error leaves the charts empty and the period's commands off.
    void Refresh(bool KeepFilter);
    void ShowPeriod(bool KeepFilter);
    // Frees the profile charts' series and connectors and forgets the SpO2 series.
    void FreeCharts();
    // Runs a command that rewrites the shown period (true: it wrote), then refreshes the view
    // once: the notifications its re-read rows send meanwhile are held back. KeepFilter keeps
    // the filter choice when the command wrote and the period shown is still the same.
    void RunPeriodCommand(bool KeepFilter, const std::function<bool()> &Command);
    void SetEnabling();
    void FillPeriodSeries(int PeId, int AddSeries);
    void FillReferenceSeries(int RefPeID, int AddSeries);
    void FillSpO2Overlay(int PeId, int AddSeries);
    void SetPulseAxis(int AddSeries);
    void SetTimeWindow();
    void SetValueAxes(int AddSeries);
    void DrawLimitLines(int AddSeries, qreal MinX, qreal MaxX);
    void O2EventClick(const TO2EventBar &Bar, const QPointF &Point, QChart *Chart);
    bool FindSpO2Period(int PaId, TDateTime Start, TDateTime End, int &SpO2PeId, TDateTime &SpO2Start);
    bool HasFilterExclusions(int PeId);
    QList<TFra2430Profile *> Frames() const;
    // The frame that sent the last chart request (the Sys/Dia page when none or unknown).
    TFra2430Profile *SenderFrame() const;
    QChart *PulseChart() const;
    int AdditionalSeriesChoice() const;
    void wmTimeWindow(qintptr WParam, qintptr LParam);
    void wmAdditionalSeries(qintptr WParam, qintptr LParam);
    void wmAxisSync(qintptr WParam);
    void wmModifyPeriod();
    void wmPrintSysDia(qintptr WParam);
    void SetAdditionalVisibility(int AddSeries);

    QPointer<TFra2430ProfileSysDia> FSysDia;
    QPointer<TFra2430ProfileMap> FMap;
    QPointer<TFra2430ProfilePP> FPP;
    QPointer<TFra2430Statistics> FStatistics;

    qintptr FSenderHandle = 0;
    int FReferencePeID = 0;
    TProfileType FProfile2Print = ptSysDia;
    QAction *FActExportGDT = nullptr;
    TBpLimitSet FLimits;
    bool FDrawCover = true;
    bool FDrawLimits = true;
    bool FFirstNight = false; // the period's first counted reading is a night reading

    QPointer<QLineSeries> FSerPuls, FSerRefPuls, FSerLmtPulsDay1, FSerLmtPulsDay2, FSerLmtPulsNight, FSerLmtSpO2;
    QPointer<QScatterSeries> FSerPtPuls, FSerRefPtPuls;
    TLinkList FO2SeriesList;
    TLinkList FO2RefSeriesList;

    TRefreshGuard FGuard;
    bool FPendingKeepFilter = true;
    bool FHoldRefresh = false; // a command is rewriting the period (RunPeriodCommand)
    bool FRefreshHeld = false; // a refresh was asked for meanwhile
    bool FPeriodNotRead = false; // the last refresh failed on a database error
    bool FReadingsNotRead = false; // the readings' last read failed
    TGridLink *FPeriodsLink = nullptr;
    TGridLink *FMeasuresLink = nullptr;
    QLabel *FBalloonHint = nullptr;
    TSiLang *siLang = nullptr;
};
