#pragma once

// The SpO2 reports of one period: the event list (TSpO2EventPrintout), every desaturation
// event with start, end, duration, mean and lowest SpO2 in a table over as many pages as
// needed; and the profile sheet (TSpO2ProfilePrintout), the SpO2 and pulse charts of the
// profile page with the figures of the statistics page and the first remark lines, one page.
// Both read the period by the given pe_id (start, summary values, time range), not by the data
// module's current period row.

#include "vitalog/devices/BibStatistics.h"
#include "vitalog/reports/BibPrintout.h"

#include <QStringList>

#include <memory>

class QChart;

class TSpO2EventPrintout : public TReportPrintout
{
public:
    // Reads the events and builds the whole table at once.
    explicit TSpO2EventPrintout(int PeID);
    ~TSpO2EventPrintout() override;
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    const TRepTable &Table() const { return *FTable; }

protected:
    void PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2) override;

private:
    int FPeID;
    std::unique_ptr<TRepTable> FTable;
    TO2PeriodFigures FFigures;
};

class TSpO2ProfilePrintout : public TReportPrintout
{
public:
    // The charts are not owned; they are drawn as they are at printing time.
    TSpO2ProfilePrintout(int PeID, QChart *CrtPuls, QChart *CrtSpO2);
    ~TSpO2ProfilePrintout() override;
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override;
    const TO2PeriodFigures &Figures() const { return FFigures; }
    const QStringList &Remarks() const { return FSLRem; }

private:
    int FPeID;
    QChart *FCrtSpO2;
    QChart *FCrtPuls;
    TO2PeriodFigures FFigures;
    QStringList FSLRem;
};
