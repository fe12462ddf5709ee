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

// ---- Calendar helpers ------------------------------------------------------------------

namespace {

constexpr qint64 Monday1900 = 2; // day number of Monday, 1 January 1900

// 1 = Monday .. 7 = Sunday of a whole day number.
int IsoDayOfWeek(qint64 day)
{
    return int(((day - Monday1900) % 7 + 7) % 7) + 1;
}

// The text under a mask token as a decimal number: optional leading blanks, an optional
// sign, digits and nothing else; 0 otherwise.
int MaskNumber(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        negative = s[i++] == QLatin1Char('-');
    if (i == s.size())
        return 0;
    int value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return 0;
        value = value * 10 + (s[i].unicode() - '0');
    }
    return negative ? -value : value;
}

} // namespace

int DaysOfMonth(int Month, int Year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return 0;
    if (Month == 2 && Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0))
        return 29;
    return days[Month - 1];
}

int ISOWeekNumber(TDateTime DateTime, int &YearOfWeekNumber)
{
    // The week belongs to the year of its Thursday and counts from that year's first Thursday.
    const qint64 day = qint64(DateOf(DateTime));
    const qint64 thursday = day - IsoDayOfWeek(day) + 4;
    int month, dayOfMonth;
    DecodeDate(double(thursday), YearOfWeekNumber, month, dayOfMonth);
    const qint64 jan1 = qint64(DayZero().daysTo(QDate(YearOfWeekNumber, 1, 1)));
    return int((thursday - jan1) / 7) + 1;
}

TDateTime ISOWeekToDateTime(int Year, int Week, int DayOfWeek)
{
    // Week 1 is the week that holds 4 January.
    const QDate jan4(Year, 1, 4);
    if (!jan4.isValid())
        return 0;
    const qint64 day4 = DayZero().daysTo(jan4);
    const qint64 monday1 = day4 - IsoDayOfWeek(day4) + 1;
    return double(monday1 + 7 * qint64(Week - 1) + (DayOfWeek - 1));
}

int WeekIndex(int Week, int Year)
{
    return int((qint64(ISOWeekToDateTime(Year, Week, 1)) - Monday1900) / 7);
}

int MonthIndex(int Month, int Year)
{
    return Year * 12 + Month - 22801;
}

TDateTime StrToDateTimeByMask(const QString &Mask, const QString &Text, bool AllowShortText)
{
    if (Mask.isEmpty() || Text.isEmpty() || (!AllowShortText && Text.size() < Mask.size()))
        return 0;
    const QString mask = Mask.toUpper().remove(QLatin1Char('"'));
    auto field = [&](QLatin1StringView token) {
        const qsizetype pos = mask.indexOf(token);
        if (pos < 0 || pos >= Text.size())
            return 0;
        return MaskNumber(QStringView(Text).mid(pos, token.size()));
    };
    const int day = field(QLatin1StringView("DD"));
    const int month = field(QLatin1StringView("MM"));
    int year = field(QLatin1StringView("YYYY"));
    if (year == 0) {
        const int yy = field(QLatin1StringView("YY"));
        year = yy + (yy < 81 ? 2000 : 1900);
    }
    TDateTime time = 0;
    if (!TryEncodeTime(field(QLatin1StringView("HH")), field(QLatin1StringView("NN")),
                       field(QLatin1StringView("SS")), 0, time))
        return 0;
    if (day == 0 || month == 0 || year == 0)
        return time;
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return 0;
    return date < 0 ? date - time : date + time;
}
