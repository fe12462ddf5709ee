#pragma once

// The statistics page of the self-measurement application (TFraTonStatistics): two tabs with
// one HTML page each. "Blood pressure": minimum, average, maximum, standard deviation and share
// above the limit of SYS, DIA, pulse, MAP and PP for the whole set, the morning and the
// afternoon, the numbers of readings with the arrhythmias among them and the morning/afternoon
// differences, over the current period or a partial date range of all the patient's
// self-measurement periods. "Weight": the same figures of the period's weights and BMI values.
// "Print..." asks the series editor for the sheet of the tab shown (WM_PRINT_SYS_DIA or
// WM_PRINT_WEIGHT, wParam 3).
//
// The pages are filled from templates built once with the frame, written and shown through the
// statistics page routine (UntStatPage.h) as "vl4_stat.html" and "vlnx_weight_stat.html"; the
// figures come from the statistics service (BibStatistics.h). A database error reaches the
// caller and both browsers keep their pages.

#include "qvu/core/QvuDateTime.h"

#include <QFrame>

class QPushButton;
class QTabWidget;
class TStatBrowser;
class TSiLang;

class TFraTonStatistics : public QFrame
{
    Q_OBJECT
public:
    explicit TFraTonStatistics(QWidget *AOwner = nullptr);

    // The period's (or range's) first and last date as the editor writes them; in both titles.
    const QString &PeriodStartEnd() const { return FPeStartEnd; }
    void SetPeriodStartEnd(const QString &Value) { FPeStartEnd = Value; }

    // Builds and shows both pages of period PeID (0: the no-data page on both tabs). With
    // lPartial the pressure page covers dStart to dEnd, both included, over the current
    // patient's periods not of the RI-2430 recorder; the weight page always covers PeID.
    void SetStatistics(int PeID, bool lPartial = false, TDateTime dStart = 0, TDateTime dEnd = 0);
    // Both pages without figures saying that the period or its readings could not be read (a
    // lost connection): not "no data", which a practice would take for readings gone.
    void ShowNotRead();

    // The pages as the last SetStatistics made them (the browsers' files are gone by then).
    const QString &PressurePage() const { return FPressurePage; }
    const QString &WeightPage() const { return FWeightPage; }
    // The templates the pages are made from.
    const QString &PressureTemplate() const { return FPressureTemplate; }
    const QString &WeightTemplate() const { return FWeightTemplate; }

    void BtnPrintClick();

    QWidget *PnlBottom;
    QPushButton *BtnPrint;
    QWidget *PnlClient;
    QTabWidget *PgcTonStatstics;
    QWidget *TshPressure;
    QWidget *TshWeight;
    TStatBrowser *BrwsPressure;
    TStatBrowser *BrwsWeight;
    TSiLang *siLang;

    // The names of the page files.
    static const QString PressureFileName; // "vl4_stat.html"
    static const QString WeightFileName;   // "vlnx_weight_stat.html"

private:
    void BuildHtmlTemplates();
    void UpdateTexts();
    QString Txt(const char *Id) const;
    void FillPressure(QString &Page, int PeID, bool Partial, TDateTime From, TDateTime To) const;
    void FillWeight(QString &Page, int PeID) const;
    // Both pages without figures: the title and Text (HTML) in the box.
    void ShowEmptyPages(const QString &Text);
    void ShowPages(const QString &Pressure, const QString &Weight);

    QString FPeStartEnd;
    QString FPressureTemplate;
    QString FWeightTemplate;
    QString FPressurePage;
    QString FWeightPage;
};
