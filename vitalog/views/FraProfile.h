#pragma once

// The family of the profile pages (24-hour, self-measurement, SpO2): two charts one above the
// other, the profile chart of a quantity and the additional chart below it (pulse, SpO2,
// weight, ... or nothing), and a bottom panel with the page's own controls.
//
// What the family shares and this base does:
// - the layout: PnlClient holds the two chart panels with Splitter1 between them, each chart
//   under a strip with its two position labels (x and y of the pointer); PnlBottom below;
// - the splitter rule: the upper chart takes half the height while the additional chart is
//   shown and all of it when it is hidden; every resize of PnlClient applies the rule again,
//   undoing a split the user dragged;
// - showing and hiding the lower chart from the stored choice (WM_SHOW_ADDITIONAL_SERIES);
// - the pointer read-out: over a chart's plotting area the x label shows the date and time of
//   the pointer (the short time format unless the member asks for another), the y label the
//   value with the chart's unit; outside it both are emptied; a chart without series shows
//   nothing;
// - the charts: a time axis at the bottom (UntDMMainCharts.h) that the editor sets, a value axis
//   at the left with a dotted grid ticking at round numbers, no legend; the two charts keep the
//   same plotting edges, so a moment stands at the same x in both; dragging with the right mouse
//   button moves the time range, a rectangle drawn with the left one from left to right zooms
//   into its time range, one drawn backwards (to the left or upwards) shows the whole range the
//   editor drew again; a click without a drag reaches the series (the event bars' hint);
// - after each drawing of either chart, WM_ALIGN_TIME_AXES (wParam: the chart drawn) to the
//   editor frame, which sets the time range of all its profile charts to that chart's;
// - Escape in the lower chart hides the editor's balloon hint;
// - printing: the output rule of the print commands (UntReportOutput.h) with the member's
//   printout and PDF file name.
//
// The frames are views: they create no series and read no readings; their editor frame fills
// the charts and labels.

#include <QFrame>
#include <QPointer>

#include <memory>

class QChart;
class QChartView;
class QLabel;
class QSplitter;
class TPrintout;
class TSiLang;

// How a member names and scales its charts.
struct TProfileFrameSpec
{
    const char *UpperPanel = "PnlSysDia"; // the upper chart's panel, strip, labels and chart
    const char *UpperTop = "PnlSysDiaTop";
    const char *UpperXPos = "LblSysDiaXPos";
    const char *UpperYPos = "LblSysDiaYPos";
    const char *UpperChart = "CrtSysDia";
    double UpperMin = 0; // the left axes' ranges
    double UpperMax = 200;
    double LowerMin = 0;
    double LowerMax = 160;
    const char *UpperTitle = "[mmHg]"; // the left axes' titles
    const char *LowerTitle = "[1/min]";
};

class TFraProfile : public QFrame
{
    Q_OBJECT
public:
    ~TFraProfile() override;

    QChart *UpperChart() const;
    QChart *LowerChart() const;
    // True while the additional chart is shown (false until the first WM_SHOW_ADDITIONAL_SERIES).
    bool ShowPulse() const { return FShowPulse; }
    // The editor's balloon hint (not owned), which Escape in the lower chart hides.
    void SetBalloonHint(QWidget *Hint) { FBalloonHint = Hint; }
    QWidget *BalloonHint() const { return FBalloonHint; }
    // The stored choice read: the lower chart shown or hidden, the split applied.
    void wmShowPulse();
    // The split rule applied to the current height (PnlClient's resize handler).
    void PnlClientResize();
    // The output of the page's printout by the settings table: preview or print dialog, and/or
    // the PDF file; a missing PDF folder stops all of it with the warning.
    void PrintProfile();
    // Empties the pointer read-out of both charts (the editor drew anew or has nothing to show).
    void ClearReadout();
    // A page with nothing to show: the read-out empty and the time axes of both charts without
    // labels (the editor has freed the series).
    void ShowNothing();

    QWidget *PnlClient;
    QWidget *PnlUpper;
    QWidget *PnlUpperTop;
    QLabel *LblUpperXPos;
    QLabel *LblUpperYPos;
    QChartView *CrtUpper;
    QSplitter *Splitter1;
    QWidget *PnlPuls;
    QWidget *PnlPulsTop;
    QLabel *LblPulsXPos;
    QLabel *LblPulsYPos;
    QChartView *CrtPuls;
    QWidget *PnlBottom;

protected:
    TFraProfile(QWidget *AOwner, const TProfileFrameSpec &Spec);

    // Whether the stored choice hides the additional chart.
    virtual bool AdditionalChartHidden() const = 0;
    // The unit behind a value of the read-out (" mmHg", " P/min", "%"); Lower: the lower chart.
    virtual QString ReadoutUnit(bool Lower) const = 0;
    // The time format of the read-out's x label (after the short date).
    virtual QString ReadoutTimeFormat() const;
    // The y label of the read-out for a value's text: the text and the unit.
    virtual QString ReadoutText(bool Lower, const QString &Value) const { return Value + ReadoutUnit(Lower); }
    // The editor frame the frame's messages go to (may be null).
    virtual QObject *EditorWindow() const = 0;
    // The page's printout and the PDF file it is written to in Folder (empty: nothing printed).
    virtual std::unique_ptr<TPrintout> NewPrintout() = 0;
    virtual QString PdfFileName(const QString &Folder) const = 0;

    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // The translation table of the family's own texts (the charts' hint).
    TSiLang *siLangFamily() const { return FsiLangFamily; }

private:
    void UpdateFamilyTexts();
    void ChartMouseMove(QChartView *View, const QPoint &Pos);
    void ChartDrawn(QChartView *View);

    bool FShowPulse = false;
    QPointer<QWidget> FBalloonHint;
    TSiLang *FsiLangFamily = nullptr;
};
