#pragma once

// The statistics page of the 24-hour application (TFra2430Statistics): for the selected period
// one HTML page with minimum, average, maximum, standard deviation and share above the limit of
// SYS, DIA, pulse, MAP and PP for the whole recording, the day and the night, the numbers of
// readings and the share of valid ones, the morning surge and the day/night differences; under
// it the day and night start times and the buttons "Modify" and "Print...", which ask the
// recording frame (WM_2430_MODIFY_PERIOD, WM_PRINT_SYS_DIA, wParam ptStatistics).
//
// The page is filled from a template built once with the frame, written and shown through the
// statistics page routine (UntStatPage.h) as "vl4_stat.html"; its figures come from the
// statistics service (BibStatistics.h) against the statistics limits. The browser shows the
// boxes one below the other (it does not let blocks float beside each other).

#include <QFrame>

class QLabel;
class QPushButton;
class TStatBrowser;
class TSiLang;

class TFra2430Statistics : public QFrame
{
    Q_OBJECT
public:
    explicit TFra2430Statistics(QWidget *AOwner = nullptr);

    // The period's first and last date as the period view writes them.
    const QString &PeriodStartEnd() const { return FPeStartEnd; }
    void SetPeriodStartEnd(const QString &Value) { FPeStartEnd = Value; }

    // Builds and shows the page of the period; 0 shows the page "No data available". A
    // database error reaches the caller and the browser keeps its page.
    void SetStatistics(int PeID);
    // The same page without figures saying that the period or its readings could not be read
    // (a lost connection): not "no data", which a practice would take for readings gone.
    void ShowNotRead();
    // The page as the last SetStatistics made it (the browser's file is gone by then).
    const QString &PageText() const { return FPage; }
    // The template the pages are made from.
    const QString &Template() const { return FTemplate; }

    void BtnModifyPeriodClick();
    void BtnPrintClick();

    QWidget *PnlBottom;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *LblDayStart;
    QLabel *LblNightStart;
    QPushButton *BtnModifyPeriod;
    QPushButton *BtnPrint;
    QWidget *PnlClient;
    TStatBrowser *WebBrowser;
    TSiLang *siLang;

    // The name of the page file.
    static const QString PageFileName; // "vl4_stat.html"

private:
    void BuildTemplate();
    // The page without figures: the title and Text (HTML) in its box.
    void ShowEmptyPage(const QString &Text);
    // The day and night start of the current period row; false (the labels kept) without one.
    bool ShowPeriodStarts();
    QString Txt(const char *Id) const;

    QString FPeStartEnd;
    QString FTemplate;
    QString FPage;
};
