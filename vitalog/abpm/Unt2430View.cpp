/*
 * Pure calculations for drawing a period, each depending on its arguments alone.
 */
#include "vitalog/abpm/Unt2430View.h"

#include <algorithm>
#include <cmath>

bool PressurePassesFilter(int NightFlag, double Value, int Filter, double DayAverage, double NightAverage)
{
    const double average = NightFlag == 1 ? NightAverage : DayAverage;
    switch (Filter) {
    case flRange50: return std::abs(Value - average) <= 50;
    case flRange40: return std::abs(Value - average) <= 40;
    case flRange30: return std::abs(Value - average) <= 30;
    default: return true;
    }
}

bool PPPassesFilter(double PP, int Filter)
{
    return Filter != flPP20 || std::abs(PP) > 19;
}

// With day at 7:00 and night at 22:00, a night start at 23:00 switches at 7:00 and 22:00 of the
// next day, but one at 02:00 switches on the same date. Times are capped at MaxX.
void LimitSwitchTimes(bool FirstNight, TDateTime S, TDateTime DayStart, TDateTime NightStart, TDateTime MinX,
                      TDateTime MaxX, TDateTime &Y, TDateTime &Z)
{
    const double s = DateOf(S), ds = TimeOf(DayStart), ns = TimeOf(NightStart);
    const double minX = double(MinX), maxX = double(MaxX);
    if (FirstNight) {
        if (ds >= ns) {
            Y = std::min(s + ds, maxX);
            Z = std::min(s + 1 + ns, maxX);
        } else if (TimeOf(MinX) > ds) {
            Y = std::max(std::min(s + 1 + ds, maxX), minX);
            Z = std::min(s + 1 + ns, maxX);
        } else {
            Y = std::max(std::min(s + ds, maxX), minX);
            Z = std::min(s + ns, maxX);
        }
    } else if (ds >= ns) {
        Y = std::min(s + 1 + ns, maxX);
        Z = std::min(s + 1 + ds, maxX);
    } else {
        Y = std::max(std::min(s + ns, maxX), minX);
        Z = std::min(s + 1 + ds, maxX);
    }
}

QString LimitTitle(const QString &Text, int Limit)
{
    // Longer texts are not cut, so they push the colon to the right.
    return Text.leftJustified(16) + QLatin1Char(':') + QString::number(Limit).rightJustified(4);
}

TDateTime ReferenceMoment(TDateTime Base, TDateTime FirstDate, TDateTime Reading)
{
    // Rounding keeps the day offset whole. With Base 10 March and FirstDate 1 February, a reading
    // on 2 February at 01:30 lands on 11 March at 01:30.
    return DateOf(Base) + std::round(DateOf(Reading) - DateOf(FirstDate)) + TimeOf(Reading);
}
