#pragma once

// Migration of the oldest product generation's database: t_patients, their seasons
// (t_seasons) and readings (t_measures) into patients, periods and single_measures. The
// source is read without character set and has no schema version.

#include "konverter/UntConvertRun.h"

#include <QDateTime>

class TConvertVl3 : public TConvertRun
{
public:
    TConvertVl3(TDM &Dm, TConvertHost &Host, PCharArray Table);

    // The whole migration (pre-scan, list, patients, seasons, readings, commit). Returns
    // false when the user cancelled at the list (nothing written).
    bool Convert();

    // The night flag of a reading: seasons of the recorders "2" and "3" by their day and
    // night start (a reading less than a second before a start counts as after it), every
    // other device by the time of day after 12:00:00.
    static bool IsNightReading(const QString &Device, const QDateTime &DayStart, const QDateTime &NightStart,
                               const QDateTime &ReadingTime);
};
