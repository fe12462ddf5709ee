#pragma once

// The self-measurement sheets of a profile page: the profile sheet (TTonProfilePrintout), the
// profile chart and the additional chart with the blood-pressure statistics of the period or of
// a partial date range; and the weight sheet (TTonWeightPrintout), the Sys/Dia chart and the
// weight/BMI chart with the period's weight and BMI statistics. Both take their figures from
// the statistics service (BibStatistics.h) as the statistics page does, formatted "##0.0"
// without rounding first; minima and maxima of a part without readings stay empty. Period and
// patient come from the caller.

#include "vitalog/devices/BibStatistics.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/reports/BibPrintout.h"

struct TTonProfileArgs
{
    int PeId = 0;                 // the current self-measurement period
    int PaId = 0;                 // its patient (the partial range covers the patient's periods)
    QString Profile;              // the title of the profile kind ("SYS/DIA", "MAP", "PP")
    QString AddProfile;           // the additional chart's name as the page shows it
    QChart *CrtProfile = nullptr; // the profile chart and the additional chart, not owned
    QChart *CrtPuls = nullptr;
    bool Partial = false;         // the statistics over From to To (whole days, both included)
    TDateTime From = 0;
    TDateTime To = 0;
    TAdditionalSeries AddS = asPuls; // asNone: the page without the lower chart
};

class TTonProfilePrintout : public TReportPrintout
{
public:
    explicit TTonProfilePrintout(const TTonProfileArgs &Args);
    // Reads the statistics once for the page, then draws it.
    void DrawPage(int PageInd1, QPainter &DC) override;
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override;
    const TBpLimitSet &Limits() const { return FLimits; }
    // The statistics of the last drawing.
    const TBpRangeStatistics &Statistics() const { return FStats; }

private:
    QString Dates() const;

    TTonProfileArgs FArgs;
    TBpLimitSet FLimits;
    TBpRangeStatistics FStats;
    TDateTime FStartDate = 0;
    TDateTime FEndDate = 0;
    TDateTime FDayStart = 0;
    TDateTime FNightStart = 0.5;
};

struct TTonWeightArgs
{
    int PeId = 0; // the period: the sheet always covers all of it
    int PaId = 0; // its patient, whose height gives the BMI
    QString Profile;
    QString ProfileAdd;
    QChart *CrtSysDia = nullptr; // not owned
    QChart *CrtBMIWeight = nullptr;
    TAdditionalSeries AddS = asPuls; // asNone: the page without the weight/BMI chart
};

class TTonWeightPrintout : public TReportPrintout
{
public:
    // Reads the weight statistics at once; they stay as read.
    explicit TTonWeightPrintout(const TTonWeightArgs &Args);
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override;
    const TWeightStatistics &Statistics() const { return FStats; }

private:
    TTonWeightArgs FArgs;
    TWeightStatistics FStats;
    TDateTime FStartDate = 0;
    TDateTime FEndDate = 0;
    TDateTime FDayStart = 0;
    TDateTime FNightStart = 0.5;
};
