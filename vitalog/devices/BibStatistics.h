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

struct TBpStatistics
{
    std::array<TBpPartStats, BpPartCount> Parts;
    // Counted readings among those with exclude 0 or 1, in percent; 0 without such readings.
    double ValidRate = 0;
    // The morning surge of the product database's mbps; none when it cannot be formed.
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
