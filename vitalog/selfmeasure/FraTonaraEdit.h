#pragma once

// The readings page of the self-measurement application (TFraTonaraEdit): the selected
// patient's self-measurement periods (Tonara and Kalemo monitors, manual periods) and, for the
// selected period, its readings and its weights on two grid pages. From here the user reads out
// a monitor, enters manual readings and weights, excludes readings or weights, edits remarks,
// deletes a period, changes its morning and afternoon starts, filters morning or afternoon
// values, switches to a free date range over all the patient's periods (the partial view) and
// prints the readings and weights lists.
//
// The frame also fills the three profile pages (TFraTonProfile*) through its TTonaraView and
// hands the period's dates to the statistics page: every change of the period, the filter, the
// time scope or the partial range redraws the six charts (PeriodsDataChange). The pages post
// their requests to it (FraTonaraEditHandle, UntWindowMessages.h); it copies each request's
// value into the pages that did not send it, with their signals blocked, so that nothing is
// posted again. The statistics page's print button asks it for the profile and weight sheets.
//
// The main window's adapter creates the frame once, hands it its GDT export action and the
// drawing options, and installs its change handlers on the data module's sources
// (HookDataSources).

#include "qvu/core/QvuDateTime.h"
#include "vitalog/selfmeasure/UntTonaraView.h"
#include "vitalog/views/UntRefreshGuard.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class TFBDataSource;
class TFBDataset;
class TFraTonStatistics;
class TGridLink;
class TPrintout;
class TQxcGridTableView;
class TSiLang;
struct TTonListArgs;

class TFraTonaraEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TFraTonaraEdit(QWidget *AOwner = nullptr);
    ~TFraTonaraEdit() override;

    // The pages the frame draws and fills (not owned; set once by the main window's adapter).
    void SetViews(TFraTonProfileSysDia *SysDia, TFraTonProfileMap *Map, TFraTonProfilePP *PP,
                  TFraTonStatistics *Statistics);
    TTonaraView &View() { return *FView; }

    // The main window's GDT export action (not owned); it becomes the action of BtnGdtExport.
    void SetActExportGDT(QAction *Action);
    QAction *ActExportGDT() const { return FActExportGDT; }
    // Curves instead of points (settings row TON_COVER_CURVE), limit lines
    // (TON_LIMITS_SYS_DIA_MAP_PP).
    bool DrawCover() const { return FDrawCover; }
    void SetDrawCover(bool Value) { FDrawCover = Value; }
    bool DrawLimits() const { return FDrawLimits; }
    void SetDrawLimits(bool Value) { FDrawLimits = Value; }

    // Installs the change handlers on the data module's period, readings and weights sources
    // (normal and partial) and runs them once; a database error of a handler is shown.
    void HookDataSources();
    void DetachDataSources();

    // The refresh of the views: titles, the statistics page's dates, the grids' filter, the
    // enabling by Source (SrcTonaraPeriods or a readings source) and the six charts. A request
    // during a refresh runs it once more afterwards.
    void PeriodsDataChange(TFBDataSource *Source);
    // ActExclude's and ActWeightExclude's check mirror the current reading and weight;
    // readings or weights that could not be read turn off what needs them, and once they are
    // read again the views are drawn again.
    void MeasuresDataChange();
    void WeightsDataChange();
    // The periods, the current period's (or range's) readings or weights or its views could
    // not be read at the last try: the statistics pages say so rather than "no data".
    bool ReadFailed() const;

    // The partial view: its switch and its first and last day (as the pickers show them).
    bool Partial() const;
    TDateTime DateFrom() const;
    TDateTime DateTo() const;
    // A patient was selected: the partial view off; a date above 1 becomes the from- or to-date
    // of this frame and of the profile pages (0 keeps it).
    void SetDateRange(TDateTime From, TDateTime To);
    // The filter: 0 all, 1 morning, 2 afternoon.
    int FilterIndex() const;
    // The readings list's arguments (the print commands of the main window take them too).
    TTonListArgs ListArgs() const;

    // The lower-chart series the main window moves into the page it shows.
    QList<QAbstractSeries *> SharedSeries() const;

    // The display texts of the grids: the device names of the period letters, "X" for an
    // irregular heartbeat (model row and column).
    QString PeriodsDisplayText(int Row, int Column) const;
    QString MeasuresDisplayText(int Row, int Column) const;
    // "tonara PC", "kalemo PC3", "kalemo PC2", "system" for C, U, L, S; any other as it stands.
    static QString PeriodDeviceName(const QString &Letter);

    void GrpFilterClick();
    void ChbPartialClick();
    void DtpFromChange();

    void ActDeletePeriodExecute();
    void ActExcludeExecute();
    void ActWeightExcludeExecute();
    void ActEditMeasExecute();
    void ActEditWeightExecute();
    void ActManualDataExecute();
    void ActWeightManDataExecute();
    void ActIntervalLimitsExecute();
    void ActPrintExecute();
    void ActPrintWeightsListExecute();
    void ActTransferDataExecute();

    // Actions
    QAction *ActDeletePeriod, *ActManualData, *ActTransferData, *ActPrint, *ActExclude, *ActEditMeas, *ActIntervalLimits,
        *ActWeightExclude, *ActEditWeight, *ActWeightManData, *ActPrintWeightsList;
    // Controls
    TQxcGridTableView *GrdPeriods;
    QPushButton *BtnDeletePeriod, *BtnGdtExport, *BtnManualData, *BtnPrintMeas, *BtnTransferData, *BtnIntervalLimits;
    QTabWidget *PgcGrids;
    QWidget *TshPressure, *TshWeight;
    TQxcGridTableView *GrdTonMeasures, *GrdTonWeights;
    QGroupBox *GrpFilter;
    QCheckBox *ChbPartial;
    QDateEdit *DtpFrom;
    QLabel *Label1;
    QDateEdit *DtpTo;
    QWidget *Panel4, *PnlClient;
    QSplitter *Splitter1;
    QMenu *MnuPopupPe, *MnuPopupMe, *MnuPopupWeights;

protected:
    bool event(QEvent *Event) override;

private:
    void BuildControls();
    void UpdateTexts();
    QString Txt(const char *Id) const;
    QList<TFraTonProfile *> Frames() const;
    TFraTonProfile *SenderFrame() const;
    bool PeriodSelected() const;
    int CurrentPeId() const;
    TFBDataset *MeasuresDataset() const;
    TFBDataset *WeightsDataset() const;
    TFBDataSource *MeasuresSource() const;
    void Refresh(TFBDataSource *Source);
    void SetEnabling(TFBDataSource *Source);
    // The period's (or range's) readings, weights and charts could be read.
    bool ReadingsRead() const;
    void ReadingsReadChange();
    void ApplyGridFilter();
    TTonaraDrawArgs DrawArgs() const;
    void ShowPartialGrids(bool Partial);
    void SetPeriodColours(bool Partial);
    void OpenPartialQueries(bool Refresh);
    void SetPickers(TDateTime From, TDateTime To, bool Frames);
    void GetPatientDataRange(TDateTime &From, TDateTime &To);
    int CreateEmptyPeriod();
    // Deletes the period PeId when it holds no reading and no weight (a period made for manual
    // entries that the dialog left empty) and refreshes the period list; true when deleted.
    bool DeletePeriodIfEmpty(int PeId);
    void ManualEntries(const std::function<int(int PeId)> &Dialog, TFBDataset *Grid);
    bool ToggleExclude(const QString &Table, const QString &Key, int Id);
    void AfterExclude(TFBDataset *Normal, TFBDataset *PartialQuery, TFBDataSource *PartialSource);
    void OutputPrintout(const std::function<std::unique_ptr<TPrintout>()> &Make, const QString &Kind, bool Busy);
    // Runs Work; a database error is shown, another error too.
    void Shown(const std::function<void()> &Work);

    void wmFilter(qintptr WParam, qintptr LParam);
    void wmPrintSysDia(qintptr WParam);
    void wmTimeScope(qintptr WParam, qintptr LParam);
    void wmPartial(qintptr WParam, qintptr LParam);
    void wmDateRange(qintptr LParam);
    void wmAdditionalSeries(qintptr WParam, qintptr LParam);
    void wmPrintWeight();

    QPointer<TFraTonProfileSysDia> FSysDia;
    QPointer<TFraTonProfileMap> FMap;
    QPointer<TFraTonProfilePP> FPP;
    QPointer<TFraTonStatistics> FStatistics;
    std::unique_ptr<TTonaraView> FView;

    qintptr FSenderHandle = 0;
    QAction *FActExportGDT = nullptr;
    bool FDrawCover = true;
    bool FDrawLimits = true;
    bool FPeriodNotRead = false;   // the last refresh failed on a database error
    bool FReadingsNotRead = false; // the readings' or weights' last read failed

    TRefreshGuard FGuard;
    TFBDataSource *FPendingSource = nullptr;
    QButtonGroup *FFilterButtons = nullptr;
    TGridLink *FPeriodsLink = nullptr;
    TGridLink *FMeasuresLink = nullptr;
    TGridLink *FWeightsLink = nullptr;
    TSiLang *siLang = nullptr;
};
