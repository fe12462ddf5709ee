#pragma once

// The rules the recording frame draws a 24-hour period by: the outlier filters, the times at
// which the limit lines switch between day and night, the titles of the limit lines and the
// days of a reference period laid onto the current one. Plain computations, no window.

#include "qvu/core/QvuDateTime.h"

#include <QString>

// The outlier filters of the Sys/Dia page (the item data of its filter list).
enum T2430Filter { flWithout = 0, flRange50 = 1, flRange40 = 2, flRange30 = 3, flPP20 = 4 };

// A systolic or diastolic value against the average of its own part of the period (NightFlag
// 1: the night average): within 50, 40 or 30 mmHg for the range filters, always for the others.
bool PressurePassesFilter(int NightFlag, double Value, int Filter, double DayAverage, double NightAverage);
// The pulse pressure: at least 20 mmHg (|PP| > 19) for the PP filter, always for the others.
bool PPPassesFilter(double PP, int Filter);

// The two moments at which the limit lines switch (first to second part, second back to
// first). S: the period's start date; DayStart, NightStart: times of day; MinX, MaxX: the first
// and last drawn moment; FirstNight: the first reading is a night reading.
void LimitSwitchTimes(bool FirstNight, TDateTime S, TDateTime DayStart, TDateTime NightStart, TDateTime MinX,
                      TDateTime MaxX, TDateTime &Y, TDateTime &Z);

// A limit line's title: the text padded with blanks to 16 characters, ":", the limit padded on
// the left to 4 characters ("Sys Limit Day   : 135").
QString LimitTitle(const QString &Text, int Limit);

// Where a reading of a reference period is drawn: on Base (the date the current period's
// drawing starts), as many whole days later as the reading lies after the reference's first
// reading date, at its own time of day.
TDateTime ReferenceMoment(TDateTime Base, TDateTime FirstDate, TDateTime Reading);
