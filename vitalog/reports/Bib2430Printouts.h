#pragma once

// The 24-hour blood-pressure reports of one period: the readings table (T2430MeasPrintout),
// every counted reading with its time and values, values above the day or night limit in red,
// a moon beside night readings, one table per calendar day over as many pages as needed; and
// the profile sheet (T2430ProfilePrintout), the profile chart and the additional chart of a
// profile page with the period's statistics as the statistics page shows them.

#include "vitalog/devices/BibSpO2.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/reports/BibPrintout.h"

#include <QStringList>

#include <memory>

class QImage;
class TRepTableChain;

// The moon that marks night readings: a picture of the program's own.
const QImage &MoonPicture();

struct T2430MeasArgs
{
    int PeId = 0;
    const QImage *Moon = nullptr; // null: MoonPicture()
};

class T2430MeasPrintout : public TReportPrintout
{
public:
    // Reads the readings and builds the day tables at once.
    explicit T2430MeasPrintout(const T2430MeasArgs &Args);
    ~T2430MeasPrintout() override;
    const TRepTableChain &Chain() const { return *FTableChain; }
    // The colour limits (the colouring set, overwritten by the settings rows).
    const TBpLimitSet &Limits() const { return FLimits; }

protected:
    void PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2) override;

private:
    T2430MeasArgs FArgs;
    TBpLimitSet FLimits;
    std::unique_ptr<TRepTableChain> FTableChain;
};

struct T2430ProfileArgs
{
    int PeId = 0;                 // the period
    QString Profile;              // the title of the profile kind ("SYS/DIA", "MAP", "PP")
    QChart *CrtProfile = nullptr; // the profile chart and the additional chart, not owned
    QChart *CrtPuls = nullptr;
    QString AddSeries;            // the additional chart's name as the page shows it
    QString Fltr;                 // the active outlier filters
    TO2AdditionalSeries AddS = TO2AdditionalSeries::asPuls; // asNone: the page without pulse chart
};

class T2430ProfilePrintout : public TReportPrintout
{
public:
    // Sets the charts' time axes to two-hour labels until the printout is freed.
    explicit T2430ProfilePrintout(const T2430ProfileArgs &Args);
    ~T2430ProfilePrintout() override;
    // Reads the statistics once for the page, then draws it.
    void DrawPage(int PageInd1, QPainter &DC) override;
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override;
    // The limits of the shares (the statistics set, overwritten by the settings rows).
    const TBpLimitSet &Limits() const { return FLimits; }
    // The statistics of the last drawing.
    const TBpStatistics &Statistics() const { return FStats; }

private:
    QString PartStartEnd(const TBpPartStats &Part) const;
    QString Decimal(double Value) const;

    T2430ProfileArgs FArgs;
    TBpLimitSet FLimits;
    TBpStatistics FStats;
    QStringList FSLRem;
    TDateTime FStartDate = 0;
    TDateTime FEndDate = 0;
    double FIncProfile = 0;
    double FIncPuls = 0;
};
