#pragma once

// The page "Profiles" of the ABI application (TFraAbiProfiles): the selected patient's ABI
// and PWV values over all measures as four bar charts (ABI right and left, PWV right and left
// with baPWV and cfPWV), one slot per measure labelled with its date, at most eight slots in
// view and a scroll bar beyond that; display options stored per user (section Chart).
//
// Each chart is a QBarSeries on a numeric bottom axis (a QCategoryAxis labelled with the
// dates), so the axis ranges and the scrolling work on slot numbers. An ABI bar is green above
// AbiLimit, else red: the bar set's colour is green and its selected colour red, and the red
// bars are the selected ones. The PWV charts hold one series with two bar sets, baPWV and
// cfPWV; a set that is switched off in the legend is drawn transparent and its state stored.
// The values over the bars are drawn by the page itself with the masks "#0.00" (ABI) and
// "#0.0" (PWV); the left axes show fewer labels where all would not fit. The "3D" option is
// stored and read but the charts are drawn flat.

#include <QFrame>

class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QCheckBox;
class QPushButton;
class QScrollBar;
class QSlider;
class TSiLang;

class TFraAbiProfiles : public QFrame
{
    Q_OBJECT
public:
    explicit TFraAbiProfiles(QWidget *AOwner = nullptr);
    ~TFraAbiProfiles() override;

    // Draws the four charts for the selected patient (the page's show handler and "Redraw").
    void TshProfilesShow();
    // The five options from the per-user store (a box is ticked exactly when its entry is 1)
    // and the bar width (BarWidth, default 10); applied to the charts.
    void ShowOptions();
    // Stores the bar width (the main window does it when it closes).
    void StoreOptions();
    // Whether the selected patient's PWV values rest on different heights.
    bool PwvHeightsDiffer();

    void ChbPreStressClick();
    void ChbLegendClick();
    void Chb3DClick();
    void ChbShowGridClick();
    void Chb90DegClick();
    void TrbBarWidthChange();
    void CrtPWVLeftClickLegend();
    void CrtPWVRightClickLegend();
    void ScbProfilesChange();
    void Panel11Resize();

    // A bar set of a PWV chart switched on or off (as a legend click does).
    static void SetBarSetActive(QBarSet *Set, bool Active);
    static bool BarSetActive(const QBarSet *Set);
    // The colour a bar is drawn in.
    static QColor BarColor(const QBarSet *Set, int Index);
    // The chart's one bar series (null before the first drawing).
    static QBarSeries *BarSeries(QChart *Chart);
    // The values shown over the bars in view, set by set ("Show values"; none when it is off).
    static QStringList ValueLabels(QChart *Chart);

    int PaId() const { return FPA_ID; }

    QWidget *Panel11;
    QChartView *CrtABIRight, *CrtABILeft, *CrtPWVRight, *CrtPWVLeft;
    QScrollBar *ScbProfiles;
    QCheckBox *ChbPreStress, *ChbLegend, *Chb3D, *ChbShowGrid, *Chb90Deg;
    QSlider *TrbBarWidth;
    QPushButton *BtnPrintGraph;
    QAction *ActRefreshChart;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void UpdateTexts();
    QString Text(const char *Id) const;
    QList<QChart *> Charts() const;
    void ApplyOptions();
    void ApplyBarWidth();
    void WriteOption(const char *Entry, bool Value);
    void ConnectLegend(QChart *Chart, bool Left);
    void SetBottomRange(QChart *Chart, double Min, double Max);

    int FPA_ID = 0;
    TSiLang *siLang;
};
