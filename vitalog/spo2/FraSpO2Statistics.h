#pragma once

// The statistics page of the SpO2 application (TFraSpO2Statistics): for the selected period one
// HTML page with its time range, total duration, mean and lowest SpO2, number and mean duration
// of the desaturation events, the time below 88 % and the artefact rate; under it "Print...",
// which asks the SpO2 editor frame to print the profile (WM_SPO2_PRINT_PROFILE).
//
// The page is filled from a template built once with the frame (with the data module's labels
// of that moment), written and shown through the statistics page routine (UntStatPage.h) as
// "vl4_stat.html"; its figures come from the statistics service (ReadO2PeriodFigures), read by
// the period's pe_id.

#include <QFrame>

class QPushButton;
class TStatBrowser;
class TSiLang;

class TFraSpO2Statistics : public QFrame
{
    Q_OBJECT
public:
    explicit TFraSpO2Statistics(QWidget *AOwner = nullptr);

    // Builds and shows the page of the period; 0 (or an unknown period) shows the page "No data
    // available.". A database error reaches the caller and the browser keeps its page.
    void SetStatistics(int PeID);
    // The same page without figures saying that the period or its events could not be read (a
    // lost connection): not "no data", which a practice would take for readings gone.
    void ShowNotRead();
    // The page as the last SetStatistics made it (the browser's file is gone by then).
    const QString &PageText() const { return FPage; }
    const QString &Template() const { return FTemplate; }

    void BtnPrintClick();

    QWidget *PnlBottom;
    QPushButton *BtnPrint;
    TStatBrowser *WebBrowser;
    TSiLang *siLang;

    static const QString PageFileName; // "vl4_stat.html"

private:
    void BuildTemplate();
    // The page without figures: the title and Text (HTML) in its box.
    void ShowEmptyPage(const QString &Text);

    QString FTemplate;
    QString FPage;
};
