#pragma once

// The statistics of a blood-pressure period, as the statistics pages, the profile sheets and
// the GDT result show them: per part of the period (the whole recording, the day, the night)
// the number of counted readings, minimum, average, maximum, standard deviation and the share
// above the limit of SYS, DIA, pulse, MAP and PP; the share of valid readings, the morning
// surge, the outlier-filter tags and the day/night differences.
//
// A reading counts when its exclude is 0; it belongs to the day with night flag 0 and to the
// night with night flag 1, to the whole recording with either (a reading without night flag
// belongs to no part). PP is SYS - DIA. Every average is taken in double precision. The
// statistics come from a fixed number of statements whatever the number of readings, on the
// caller's transaction; database errors reach the caller. The values are returned as they are:
// pages and printouts format them.

#include "qvu/core/QvuDateTime.h"
#include "vitalog/core/UntDMMainSettings.h"

#include <QString>

#include <array>
#include <optional>

class TFBTransaction;

enum TBpQuantity { bqSys, bqDia, bqPuls, bqMap, bqPP };
constexpr int BpQuantityCount = 5;
enum TBpPart { bpTotal, bpDay, bpNight };
constexpr int BpPartCount = 3;

struct TBpValueStats
{
    std::optional<int> Min; // none without readings
    std::optional<int> Max;
    double Avg = 0;
    double StdDev = 0;     // sample deviation (n - 1); 0 for fewer than two readings
    double AboveLimit = 0; // percent of the part's readings strictly above the part's limit
};

struct TBpPartStats
{
    int Count = 0;
    std::array<TBpValueStats, BpQuantityCount> Values;
    std::optional<TDateTime> First; // time of the part's first and last reading
    std::optional<TDateTime> Last;
};

enum TBpTrend { btNone, btFall, btRise };

// The difference of a day and a night average: |(day - night) / day × 100| percent, a fall when
// the day is higher, else a rise (equal averages: 0 and a rise); without a day average (0 or
// less) 0 and no trend.
struct TBpDayNightDiff
{
    double Percent = 0;
    TBpTrend Trend = btNone;
};
TBpDayNightDiff BpDayNightDifference(double Day, double Night);

// What a page, printout or result text shows in place of a figure that cannot be formed, so
// that no reader takes it for a measured 0.
inline const QString NoValueMark = QStringLiteral("-");

struct TBpStatistics
{
    std::array<TBpPartStats, BpPartCount> Parts;
    // Counted readings among those with exclude 0 or 1, in percent; 0 without such readings.
    double ValidRate = 0;
    // The morning surge of the product database's mbps; none when it cannot be formed (pages,
    // printouts and result texts then show NoValueMark, never 0.0).
    std::optional<double> Mbps;
    // The outlier-filter tags of the excluded readings (Get2430FilterRemark).
    QString FilterRemark;
    // Per quantity, from the day and night averages.
    std::array<TBpDayNightDiff, BpQuantityCount> Differences;
};

// Everything of the period, the shares against Limits.
TBpStatistics ReadBpStatistics(TFBTransaction &Transaction, int PeID, const TBpLimitSet &Limits);

// The pieces: count, minima, averages, maxima and first and last time of the three parts (one
// statement), as the GDT result takes its averages and counts; and the morning surge.
std::array<TBpPartStats, BpPartCount> ReadBpPartAggregates(TFBTransaction &Transaction, int PeID);
std::optional<double> ReadBpMbps(TFBTransaction &Transaction, int PeID);

// ---- Self-measurement: a period or a partial range, arrhythmias, weights --------------------

// The readings a blood-pressure statistics covers: one period (PeID), or, when Partial, the
// readings of every period of patient PaID whose device is not '3' (the RI-2430 recorder) with
// a date_time from From to To, both ends included. A partial range of whole days passes the
// first day at 00:00 and the day after the last day at 00:00.
struct TBpRange
{
    int PeID = 0;
    bool Partial = false;
    int PaID = 0;
    TDateTime From = 0;
    TDateTime To = 0;

    static TBpRange Period(int PeID) { return {PeID, false, 0, 0, 0}; }
    static TBpRange PartialRange(int PaID, TDateTime From, TDateTime To) { return {0, true, PaID, From, To}; }
};

struct TBpRangeStatistics
{
    std::array<TBpPartStats, BpPartCount> Parts;
    // Per part, the counted readings flagged with an irregular heartbeat (ihb 1).
    std::array<int, BpPartCount> Arrhythmias{};
    // Per quantity, from the morning (day) and afternoon (night) averages.
    std::array<TBpDayNightDiff, BpQuantityCount> Differences;
};

// Counts, minima, averages, maxima, first and last time and the arrhythmias of the three parts
// (one statement): what the GDT result of a self-measurement takes.
TBpRangeStatistics ReadBpRangeAggregates(TFBTransaction &Transaction, const TBpRange &Range);
// All of it, with the deviations and the shares above the limits (three statements).
TBpRangeStatistics ReadBpRangeStatistics(TFBTransaction &Transaction, const TBpRange &Range, const TBpLimitSet &Limits);

// The self-measurement limits as its statistics use them: the statistics defaults, overwritten
// by the TON_LIMIT_... rows there are.
TBpLimitSet ReadTonStatisticsLimits();

// A blood-pressure average brought to one decimal as the self-measurement page shows it: the
// nearest tenth, a half-way value (or one a relative 5.5e-16 below it) to the greater one, so
// 135.25 and 135.24999999999998 give 135.3 and -2.25 gives -2.2. Not finite: unchanged.
double RoundBpAverage(double Value);

// The weight statistics of one part of a self-measurement period (the columns of
// WeightStatisticsSql); every figure 0 without weights, BMI figures and both shares 0 without
// the patient's height.
struct TWeightPartStats
{
    int Count = 0;
    double WeightMin = 0, WeightAvg = 0, WeightMax = 0, WeightStdDev = 0, WeightAboveLimit = 0;
    double BmiMin = 0, BmiAvg = 0, BmiMax = 0, BmiStdDev = 0, BmiAboveLimit = 0;
};

struct TWeightStatistics
{
    std::array<TWeightPartStats, BpPartCount> Parts;
    TBpDayNightDiff WeightDifference; // morning and afternoon averages
    TBpDayNightDiff BmiDifference;
};

// The BMI limit: the settings row TON_LIMIT_BMI as a decimal of either separator, 25.0 without
// a row or a number.
double ReadTonBmiLimit();
// The weight limit of a patient of HeightCm: BmiLimit × (HeightCm / 100)²; 0 without a height.
double TonWeightLimit(double BmiLimit, double HeightCm);
// The weight statistics of period PeID (WeightStatisticsSql, one statement) against BmiLimit
// and the weight limit of a patient of HeightCm.
TWeightStatistics ReadWeightStatistics(TFBTransaction &Transaction, int PeID, double BmiLimit, double HeightCm);

// ---- SpO2 ----------------------------------------------------------------------------------
//
// The figures of a stored SpO2 period (device 'O'), as its statistics page, its profile sheet
// and the GDT result show them. Everything is read by the period's pe_id, never from a query's
// current row.

struct TO2PeriodFigures
{
    bool Found = false;    // the period row exists
    TDateTime StartDate = 0;
    // The stored summary values; none where the period has NULL (no valid sample).
    std::optional<double> AvgO2;   // mean SpO2, %
    std::optional<double> ArtRate; // artefact rate, %
    std::optional<int> Count88;    // seconds below 88 %
    std::optional<int> MinAbs;     // lowest SpO2, %
    // The desaturation events: their number and mean duration in seconds (0 without events).
    int EventCount = 0;
    double AvgEventDuration = 0;
    // The first and last second with a pulse value as date-times; both StartDate - 1 second
    // when no second has one.
    TDateTime First = 0;
    TDateTime Last = 0;
};

// Three statements on the caller's transaction (period row, events, blob); database errors
// reach the caller. An unknown period gives Found false and the rest empty.
TO2PeriodFigures ReadO2PeriodFigures(TFBTransaction &Transaction, int PeID);

// The figures as the page and the sheet write them: a duration (in days) as "hh:mm:ss" on the
// 24-hour clock in every language (a duration is no time of day: no AM/PM); a percentage with the mask "#0.0%" (the sign a literal, "95,3%" in German).
QString O2DurationText(double Days);
QString O2PercentText(double Percent);
