#pragma once

// The page "Events" of the SpO2 application (TFraSpO2Edit): the selected patient's SpO2
// recording periods (newest first) and the desaturation events of the selected one. From here
// the user deletes a period, writes its remarks and the remark of an event, prints the event
// list, programs the recorder and reads it out; the main window's hidden feature opens the raw
// data (ActRawData).
//
// The frame owns the period view: on every change of the selected period it fills the charts of
// the profile page (TFraSpO2Profile) and enables the print buttons of the profile and
// statistics pages. The two pages reach it only by window messages (FraSpO2EditHandle):
//
//   WM_ALIGN_TIME_AXES       wParam the drawn chart: both charts take its time range
//   WM_SPO2_COMPRESS_FACTOR  wParam the factor 1..10: stored per user, both charts drawn again
//   WM_SPO2_PRINT_PROFILE    the profile printout
//
// The main window creates the frame once, hands it its GDT export action and the two pages
// (SetViews), and installs PeriodsDataChange / EventsDataChange as the data-change handlers of
// DMMain->SrcSpO2Periods / SrcSpO2Events. A notification that arrives while the period view is
// being drawn is not run nested; the view is drawn once more after it.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuLinkList.h"
#include "vitalog/views/UntRefreshGuard.h"

#include <QFrame>
#include <QPointer>

class QAction;
class QChart;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class TFBDataSource;
class TFraSpO2Profile;
class TFraSpO2Statistics;
class TGridLink;
class TSiLang;
struct TO2EventBar;

class TFraSpO2Edit : public QFrame
{
    Q_OBJECT
public:
    explicit TFraSpO2Edit(QWidget *AOwner = nullptr);
    ~TFraSpO2Edit() override;

    // The main window's GDT export action (not owned); it becomes the action of BtnGdtExport.
    QAction *ActExportGDT() const { return FActExportGDT; }
    void SetActExportGDT(QAction *Action);
    // The profile and statistics pages whose charts and print buttons the frame drives.
    void SetViews(TFraSpO2Profile *Profile, TFraSpO2Statistics *Statistics);

    // The data-change handlers of DMMain->SrcSpO2Periods and SrcSpO2Events. A period whose
    // recording or events could not be read shows nothing, says so below the events and has
    // its commands off; once the events are read again the period is drawn again.
    void PeriodsDataChange(TFBDataSource *Sender = nullptr);
    void EventsDataChange(TFBDataSource *Sender = nullptr);
    // The periods, the current period's events or its recording could not be read at the last
    // try: the statistics page says so rather than "no data".
    bool ReadFailed() const;

    void ActDeletePeriodExecute();
    void ActRemarksExecute();
    void ActEventEditExecute();
    void ActRawDataExecute();
    void ActPrintExecute();
    void ActInitExecute();
    void ActTransferDataExecute();

    // The message handlers.
    void wmAxisSync(QChart *Chart);
    void wmCompressFactor(int Factor);
    void wmPrintProfile();
    // A click on an event bar: the balloon hint with the event's start, end and duration.
    void EventSeriesClick(const TO2EventBar &Bar, const QPointF &Point);

    // The series the fillers placed in the profile page's charts.
    const TLinkList &O2SeriesList() const { return FO2SeriesList; }
    const TLinkList &PulsSeriesList() const { return FPulsSeriesList; }

    // The texts the grids show for a period's device code and an event's duration in seconds.
    static QString DeviceText(const QString &Code);
    static QString DurationText(qint64 Seconds);

    QAction *ActDeletePeriod, *ActRemarks, *ActPrint, *ActInit, *ActTransferData, *ActRawData, *ActEventEdit;
    QWidget *PnlRight;
    QWidget *PnlClient;
    QSplitter *Splitter1;
    QTableView *GrdSpO2Periods;
    QTableView *GrdSpO2Events;
    QLabel *LblNoEvents;
    QPushButton *BtnDeletePeriod, *BtnRemarks, *BtnGdtExport, *BtnPrint, *BtnInit, *BtnTransferData;
    QMenu *MnuPopupPe;
    QMenu *MnuPopupEv;
    TSiLang *siLang;

protected:
    bool event(QEvent *Event) override;

private:
    void BuildControls();
    void UpdateTexts();
    QString Text(const char *Id) const;
    bool PeriodPresent() const;
    int PeId() const;
    TDateTime StartDate() const;
    // ShowPeriod; a database error leaves the charts empty and the period's commands off.
    void RefreshPeriod();
    void ShowPeriod();
    // The event list or the profile sheet of the current period to printer and/or PDF.
    void PrintPeriod(bool Profile);
    // Frees the charts' series and draws the period with the factor (1: second by second).
    void DrawCharts(int PeID, TDateTime Start, int Factor);
    void FreeCharts();
    QChart *SpO2Chart() const;
    QChart *PulsChart() const;

    QPointer<TFraSpO2Profile> FProfile;
    QPointer<TFraSpO2Statistics> FStatistics;
    QAction *FActExportGDT = nullptr;
    TLinkList FO2SeriesList;
    TLinkList FPulsSeriesList;
    TGridLink *FPeriodsLink = nullptr;
    TGridLink *FEventsLink = nullptr;
    TRefreshGuard FGuard;
    bool FPeriodNotRead = false; // the last refresh failed on a database error
    bool FEventsNotRead = false; // the events' last read failed
};
