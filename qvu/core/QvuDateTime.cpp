#include "qvu/core/QvuDateTime.h"

#include <cmath>

namespace {

const QDate &DayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

// Whole milliseconds since day 0, rounded, in the day-number sense (negative days with a
// forward fraction).
void Split(TDateTime value, qint64 &days, qint64 &msOfDay)
{
    const double whole = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - whole) * double(MSecsPerDay));
    days = qint64(whole);
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        days += value < 0 ? -1 : 1;
    }
    msOfDay = ms;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    result = double(DayZero().daysTo(QDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = double(((qint64(hour) * 60 + min) * 60 + sec) * 1000 + msec) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    return TryEncodeDate(year, month, day, r) ? r : 0;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r = 0;
    return TryEncodeTime(hour, min, sec, msec, r) ? r : 0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t))
        return 0;
    return d < 0 ? d - t : d + t;
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    qint64 days, ms;
    Split(value, days, ms);
    DayZero().addDays(days).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec)
{
    qint64 days, ms;
    Split(value, days, ms);
    msec = int(ms % 1000);
    ms /= 1000;
    sec = int(ms % 60);
    ms /= 60;
    min = int(ms % 60);
    hour = int(ms / 60);
}

TDateTime DateOf(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return double(days);
}

TDateTime TimeOf(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return double(ms) / double(MSecsPerDay);
}

TDateTime QDateToDateTime(const QDate &date)
{
    return date.isValid() ? double(DayZero().daysTo(date)) : 0.0;
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const TDateTime d = QDateToDateTime(value.date());
    const double t = double(value.time().msecsSinceStartOfDay()) / double(MSecsPerDay);
    return d < 0 ? d - t : d + t;
}

QDate DateTimeToQDate(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return DayZero().addDays(days);
}

QTime DateTimeToQTime(TDateTime value)
{
    qint64 days, ms;
    Split(value, days, ms);
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    return QDateTime(DateTimeToQDate(value), DateTimeToQTime(value));
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Today()
{
    return QDateToDateTime(QDate::currentDate());
}
