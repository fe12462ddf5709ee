#pragma once

// The list reports: the readings (TTonMeasPrintout) and the weights (TTonWeightsListPrintout)
// of a self-measurement period or of all the patient's self-measurement periods in a date
// range, one table per day flowing over the pages; and the billing list (TCalcListPrintout):
// the ABI measures or 24-hour recordings per patient in a date range, with their sum.

#include "vitalog/reports/BibPrintout.h"

#include <memory>

class TRepTable;
class TRepTableChain;

struct TTonListArgs
{
    int PeId = 0;           // the period (not in partial mode)
    TRange Range = rgTotal; // all readings, the morning's or the afternoon's
    bool Partial = false;   // all the current patient's self-measurement periods from From to To
    TDateTime From = 0;
    TDateTime To = 0;
};

// The two self-measurement lists: the current patient, the day tables in a chain.
class TTonListPrintout : public TReportPrintout
{
public:
    ~TTonListPrintout() override;
    const TRepTableChain &Chain() const { return *FTableChain; }

protected:
    enum TKind { lkReadings, lkWeights };
    TTonListPrintout(TKind Kind, const QString &PageName, const TTonListArgs &Args);
    void PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2) override;

private:
    TRepTable *NewDayTable(TKind Kind) const;

    TTonListArgs FArgs;
    std::unique_ptr<TRepTableChain> FTableChain;
};

class TTonMeasPrintout : public TTonListPrintout
{
public:
    explicit TTonMeasPrintout(const TTonListArgs &Args);
};

class TTonWeightsListPrintout : public TTonListPrintout
{
public:
    explicit TTonWeightsListPrintout(const TTonListArgs &Args);
};

struct TCalcListArgs
{
    bool IsAppABI = false; // ABI measures, else 24-hour recordings
    TDateTime Start = 0;
    TDateTime End = 0; // the last day of the range
};

class TCalcListPrintout : public TReportPrintout
{
public:
    explicit TCalcListPrintout(const TCalcListArgs &Args);
    ~TCalcListPrintout() override;
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    const TRepTable &Table() const { return *FTable; }
    int Sum() const { return FSum; }

protected:
    void PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2) override;

private:
    TCalcListArgs FArgs;
    std::unique_ptr<TRepTable> FTable;
    int FSum = 0;
};
