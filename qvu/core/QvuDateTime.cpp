/*
 * Converts between day-number date-times, calendar fields, Qt's date types and text, and computes
 * ISO weeks and week, month and quarter indexes. Taking a value apart into date and time goes
 * through one rounding to whole milliseconds, so that both halves of a value agree. Formatting
 * decodes the value once and then walks the format string, calling itself for formats named inside
 * it; reading text ends in the same range checks as encoding. Outside the Try functions a failure
 * is returned as 0, which is also the valid day 0, so a caller that must tell them apart needs a
 * Try form.
 */
#include "qvu/core/QvuDateTime.h"

#include "qvu/core/QvuStrings.h"

#include <algorithm>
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
    // trunc cuts toward zero and the fraction is taken by size, so -1.25 gives day -1 and 0.25 *
    // 86400000 = 21600000 ms, which is 06:00.
    const double whole = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - whole) * double(MSecsPerDay));
    days = qint64(whole);
    // Rounding can fill the whole day: 2.999999999999 gives 86400000 ms and becomes day 3 with 0
    // ms. Without the carry DecodeTime would report hour 24.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        days += value < 0 ? -1 : 1;
    }
    msOfDay = ms;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    // QDate also accepts years before 1 and after 9999, so the year range needs its own test. On
    // failure result keeps its old value, here and in TryEncodeTime.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    result = double(DayZero().daysTo(QDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // Summed in whole milliseconds and divided once, so the last moment of a day, 86399999 /
    // 86400000, stays below 1.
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
    // Before day 0 the time is subtracted, because the fraction counts forward from midnight
    // whatever the sign. 29 December 1899 06:00 is -1 - 0.25 = -1.25; adding would give -0.75,
    // which decodes as 30 December 18:00.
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
    // Uses Split and not a plain trunc, so a value a hair below midnight gives the same day here
    // as in DecodeDate.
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
    // % keeps the sign of the dividend, hence the second + 7 and % 7. Day 1, a Sunday, gives -1,
    // then 6, and finally 7.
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
        // Cannot overflow, as the mask tokens are at most four characters long. A blank behind a
        // digit makes the whole field 0: " 5" reads as 5, "5 " as 0.
        value = value * 10 + (s[i].unicode() - '0');
    }
    return negative ? -value : value;
}

} // namespace

int DaysOfMonth(int Month, int Year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must come before the table access, which uses Month - 1 as its index.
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
    // 1 January 2016 is day 42370, a Friday (5), so its Thursday is 42369, 31 December 2015. That
    // is 364 days after 1 January 2015, and 364 / 7 + 1 gives week 53 of 2015.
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
    // Week and DayOfWeek are not range-checked: a week 0 or 54 simply runs on into the
    // neighbouring year. For 2015, 4 January is day 42008, a Sunday, so week 1 starts on 42008 - 7
    // + 1 = 42002, 29 December 2014.
    return double(monday1 + 7 * qint64(Week - 1) + (DayOfWeek - 1));
}

int WeekIndex(int Week, int Year)
{
    // For a valid Year both days are Mondays, so the difference is a multiple of 7 and the
    // division loses nothing, before 1900 as well.
    return int((qint64(ISOWeekToDateTime(Year, Week, 1)) - Monday1900) / 7);
}

int MonthIndex(int Month, int Year)
{
    // 22801 is 1900 * 12 + 1. March 1901 gives 22812 + 3 - 22801 = 14.
    return Year * 12 + Month - 22801;
}

// ---- Calendar periods --------------------------------------------------------------------

namespace {

// The date moved by Months months at midnight, the day limited to the new month's length.
TDateTime AddMonths(TDateTime DateTime, qint64 Months)
{
    int year, month, day;
    DecodeDate(DateTime, year, month, day);
    // Months are counted from 0 in one running number. 31 January 2023 plus one month is 2023 * 12
    // + 0 + 1 = 24277, which splits into year 2023 and month 2, and the day is limited to 28.
    const qint64 total = qint64(year) * 12 + (month - 1) + Months;
    // Rounds down for negative totals too: -1 gives year -1 and month 12, where a plain division
    // would give year 0 and month 0.
    const qint64 newYear = total >= 0 ? total / 12 : (total - 11) / 12;
    const int newMonth = int(total - newYear * 12) + 1;
    // A year outside 1 to 9999 makes EncodeDate return 0, so the moved date is then day 0.
    return EncodeDate(int(newYear), newMonth, std::min(day, DaysOfMonth(newMonth, int(newYear))));
}

} // namespace

TDateTime IncDateByKind(int Count, int Kind, TDateTime DateTime)
{
    switch (Kind) {
    case dpkDays: return DateTime + Count;
    case dpkWeeks: return DateTime + 7.0 * Count;
    case dpkMonths: return AddMonths(DateTime, Count);
    // Count is widened before the multiplication, so a large Count cannot overflow int; the longer
    // kinds below do the same.
    case dpkQuarters: return AddMonths(DateTime, 3 * qint64(Count));
    case dpkYears: return AddMonths(DateTime, 12 * qint64(Count));
    case dpkDecades: return AddMonths(DateTime, 120 * qint64(Count));
    case dpkCenturies: return AddMonths(DateTime, 1200 * qint64(Count));
    default: return DateTime;
    }
}

int WeekIndexOfDate(TDateTime DateTime)
{
    int year;
    const int week = ISOWeekNumber(DateTime, year);
    // Passes on the year the week belongs to, not the year of the date: 1 January 2016 is looked
    // up as week 53 of 2015.
    return WeekIndex(week, year);
}

TDateTime DateOfWeekIndex(int WeekIndex)
{
    return double(Monday1900 + 7 * qint64(WeekIndex));
}

int MonthIndexOfDate(TDateTime DateTime)
{
    int year, month, day;
    DecodeDate(DateTime, year, month, day);
    return MonthIndex(month, year);
}

TDateTime DateOfMonthIndex(int MonthIndex)
{
    // The start is the first of a month, so the day never has to be limited. Index 14 gives 1
    // March 1901, the inverse of MonthIndex.
    return IncDateByKind(MonthIndex, dpkMonths, double(Monday1900));
}

int QuarterIndex(int Quarter, int Year)
{
    // 7601 is 1900 * 4 + 1, which puts the first quarter of 1900 at 0.
    return Year * 4 + Quarter - 7601;
}

int QuarterIndexOfDate(TDateTime DateTime)
{
    int year, month, day;
    DecodeDate(DateTime, year, month, day);
    return QuarterIndex((month - 1) / 3 + 1, year);
}

TDateTime DateOfQuarterIndex(int QuarterIndex)
{
    return IncDateByKind(QuarterIndex, dpkQuarters, double(Monday1900));
}

void MonthOfQuarterIndex(int QuarterIndex, int &Month, int &Year)
{
    int day;
    // DecodeDate takes the year first, this function the month first. Both are int references, so
    // a mix-up would compile unnoticed.
    DecodeDate(DateOfQuarterIndex(QuarterIndex), Year, Month, day);
}

void QuarterOfIndex(int QuarterIndex, int &Quarter, int &Year)
{
    int month;
    MonthOfQuarterIndex(QuarterIndex, month, Year);
    Quarter = (month - 1) / 3 + 1;
}

TDateTime StrToDateTimeByMask(const QString &Mask, const QString &Text, bool AllowShortText)
{
    if (Mask.isEmpty() || Text.isEmpty() || (!AllowShortText && Text.size() < Mask.size()))
        return 0;
    // Quotes leave the mask only, not the text, so every token position counts without them:
    // DD"."MM is matched against text such as 01.02.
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
        // In a mask with YYYY this finds the same place and reads the first two of the four
        // digits. A mask without a year gives yy = 0 and so the year 2000.
        const int yy = field(QLatin1StringView("YY"));
        year = yy + (yy < 81 ? 2000 : 1900);
    }
    TDateTime time = 0;
    // A token missing from the mask reads as 0, so a mask with a date alone passes this check as
    // midnight. Milliseconds are not read.
    if (!TryEncodeTime(field(QLatin1StringView("HH")), field(QLatin1StringView("NN")),
                       field(QLatin1StringView("SS")), 0, time))
        return 0;
    // Without a usable day or month the text counts as a time of day alone.
    if (day == 0 || month == 0 || year == 0)
        return time;
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return 0;
    return date < 0 ? date - time : date + time;
}

// ---- Formatting -------------------------------------------------------------------------

namespace {

struct TDateParts {
    int year, month, day, hour, min, sec, msec, dayOfWeek; // dayOfWeek 1 = Monday
};

void AppendNumber(QString &out, int value, int digits)
{
    // rightJustified pads but does not cut, so a longer number is written in full; a two-digit
    // year therefore has to be reduced by % 100 beforehand.
    out += QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

bool StartsWithNoCase(QStringView s, qsizetype pos, QLatin1StringView what)
{
    // mid stops at the end of the format, so a rest that is too short just compares unequal.
    return s.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Whether the hour at pos (just behind an h run) is shown on the 12-hour clock: the next
// "a" or "t" outside quotes, before any further "h", is a T / TT or starts AM/PM, A/P or
// AMPM.
bool TwelveHourClockAhead(QStringView fmt, qsizetype pos)
{
    QChar quote;
    for (; pos < fmt.size(); ++pos) {
        const QChar c = fmt[pos];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        // A further h ends the search, since a marker behind it belongs to that later hour: in
        // "hh:nn - h am/pm" the first hour stays on the 24-hour clock.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('h') || c == QLatin1Char('H'))
            return false;
        else if (c == QLatin1Char('t') || c == QLatin1Char('T'))
            return true;
        else if (c == QLatin1Char('a') || c == QLatin1Char('A'))
            return StartsWithNoCase(fmt, pos, QLatin1StringView("AM/PM"))
                || StartsWithNoCase(fmt, pos, QLatin1StringView("A/P"))
                || StartsWithNoCase(fmt, pos, QLatin1StringView("AMPM"));
    }
    return false;
}

void AppendFormatted(QString &out, QStringView fmt, const TDateParts &dt, const TFormatSettings &fs, int depth)
{
    // The caller's format runs at depth 0, so two levels of named formats are still written. A
    // ShortDateFormat of "ddddd" would otherwise call itself without end.
    if (depth > 2) // formats that name each other
        return;
    QChar lastToken = QLatin1Char(' ');
    bool twelveHour = false;
    qsizetype i = 0;
    while (i < fmt.size()) {
        const QChar c = fmt[i];
        QChar token = c.toUpper();
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
            // Separators leave lastToken alone, so the H is still seen across a colon. In "hh:mm
            // dd.mm" the first mm follows H and is minutes, the second follows D and is the month.
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N'); // "mm" after "hh" is minutes
            lastToken = token;
        }
        qsizetype count = 1;
        // The run ignores letter case. Branches that use up another length set count themselves,
        // because i moves on by count at the end of the loop.
        while (i + count < fmt.size() && fmt[i + count].toUpper() == c.toUpper())
            ++count;
        switch (token.unicode()) {
        case 'Y':
            if (count <= 2)
                AppendNumber(out, dt.year % 100, 2);
            else
                AppendNumber(out, dt.year, 4);
            break;
        case 'M':
            if (count <= 2)
                AppendNumber(out, dt.month, int(count));
            else if (count == 3)
                out += fs.ShortMonthNames.value(dt.month - 1);
            else
                out += fs.LongMonthNames.value(dt.month - 1);
            break;
        case 'D':
            if (count <= 2)
                AppendNumber(out, dt.day, int(count));
            else if (count == 3)
                out += fs.ShortDayNames.value(dt.dayOfWeek % 7); // Sunday first
            else if (count == 4)
                out += fs.LongDayNames.value(dt.dayOfWeek % 7);
            else if (count == 5)
                AppendFormatted(out, fs.ShortDateFormat, dt, fs, depth + 1);
            else
                AppendFormatted(out, fs.LongDateFormat, dt, fs, depth + 1);
            break;
        case 'H': {
            // Once set, the flag holds for the rest of this format, so an hour behind a marker, as
            // in "tt h:mm", is on the 12-hour clock too. Hour 0 shows as 12, 12 stays and 15
            // becomes 3.
            if (TwelveHourClockAhead(fmt, i + count))
                twelveHour = true;
            int h = dt.hour;
            if (twelveHour)
                h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
            AppendNumber(out, h, int(qMin<qsizetype>(count, 2)));
            break;
        }
        case 'N':
            AppendNumber(out, dt.min, int(qMin<qsizetype>(count, 2)));
            break;
        case 'S':
            AppendNumber(out, dt.sec, int(qMin<qsizetype>(count, 2)));
            break;
        case 'Z':
            // The count sets the least number of digits, not a precision: 7 ms is "7" for z and
            // "007" for zzz, and 250 ms is "250" for both.
            AppendNumber(out, dt.msec, int(qMin<qsizetype>(count, 3)));
            break;
        case 'T': {
            // The AM/PM text of the settings' own (Windows-letter) time formats.
            const QString &designator = dt.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
            out += count == 1 ? designator.left(1) : designator;
            twelveHour = true;
            break;
        }
        case 'C':
            count = 1;
            AppendFormatted(out, fs.ShortDateFormat, dt, fs, depth + 1);
            // Tests the decoded parts, so a value that rounds to midnight in milliseconds is shown
            // without a time.
            if (dt.hour || dt.min || dt.sec || dt.msec) {
                out += QLatin1Char(' ');
                AppendFormatted(out, fs.LongTimeFormat, dt, fs, depth + 1);
            }
            break;
        case 'A':
            if (StartsWithNoCase(fmt, i, QLatin1StringView("AM/PM"))) {
                // Copies the letters out of the format to keep their case: at 15:00 "am/pm" gives
                // "pm", taken from offset 3.
                out += fmt.mid(i + (dt.hour >= 12 ? 3 : 0), 2);
                count = 5;
                twelveHour = true;
            } else if (StartsWithNoCase(fmt, i, QLatin1StringView("A/P"))) {
                out += fmt.mid(i + (dt.hour >= 12 ? 2 : 0), 1);
                count = 3;
                twelveHour = true;
            } else if (StartsWithNoCase(fmt, i, QLatin1StringView("AMPM"))) {
                out += dt.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
                count = 4;
                twelveHour = true;
            } else {
                out += c;
                count = 1;
            }
            break;
        case '/':
            out += fs.DateSeparator;
            count = 1;
            break;
        case ':':
            out += fs.TimeSeparator;
            count = 1;
            break;
        case '\'':
        case '"': {
            const qsizetype end = fmt.indexOf(c, i + 1);
            // A quote that is never closed takes the rest of the format; count then leads past the
            // end and the loop stops.
            const qsizetype stop = end < 0 ? fmt.size() : end;
            out += fmt.mid(i + 1, stop - i - 1);
            count = stop - i + 1;
            break;
        }
        default:
            out += c;
            count = 1;
            break;
        }
        i += count;
    }
}

} // namespace

QString FormatDateTime(const QString &Format, TDateTime DateTime, const TFormatSettings &Settings)
{
    TDateParts dt;
    DecodeDate(DateTime, dt.year, dt.month, dt.day);
    DecodeTime(DateTime, dt.hour, dt.min, dt.sec, dt.msec);
    // Takes the day from DateOf, so the weekday follows the same rounding as the decoded date.
    dt.dayOfWeek = IsoDayOfWeek(qint64(DateOf(DateTime)));
    QString out;
    AppendFormatted(out, Format.isEmpty() ? QStringView(u"c") : QStringView(Format), dt, Settings, 0);
    return out;
}

QString FormatDateTime(const QString &Format, TDateTime DateTime)
{
    return FormatDateTime(Format, DateTime, FormatSettings());
}

QString FormatDateTimeDef(const QString &Format, const QString &Default, TDateTime Value)
{
    if (Value == 0 || Format.isEmpty())
        return Default;
    return FormatDateTime(Format, Value);
}

QString DurationStr(int Style, TDateTime Duration)
{
    double days = std::trunc(Duration);
    // The part below a day in whole milliseconds, so that thresholds and digits agree.
    qint64 ms = std::llround((Duration - days) * double(MSecsPerDay));
    // Has to be settled before the carry below. A duration a hair under one day has ms = 86400000
    // here and prints as "1:00:00:00"; tested afterwards, ms would be 0 and ".000" would be added.
    const bool withoutMs = ms >= 60000;
    if (ms >= MSecsPerDay) { // a hair below a whole day
        ms -= MSecsPerDay;
        days += 1;
    }
    if (Style == 0) {
        QString out;
        if (days >= 1)
            out = QString::number(qint64(days)) + QLatin1Char(':');
        const TDateTime fraction = double(ms) / double(MSecsPerDay);
        return out + FormatDateTime(withoutMs ? QStringLiteral("HH:NN:SS") : QStringLiteral("HH:NN:SS.ZZZ"), fraction);
    }
    const int decimals = Style == 2 ? 1 : 0;
    const QChar decSep = DefaultFormatSettings().DecimalSeparator;
    auto number = [&](double value, const char *unit) {
        return FloatToStrSep(value, decimals, decSep) + QLatin1Char(' ') + QLatin1String(unit);
    };
    if (days != 0)
        return number(Duration, "d");
    if (std::abs(ms) < 1000)
        return FloatToStrSep(double(ms), 0, decSep) + QStringLiteral(" ms");
    // The unit follows the size in milliseconds: 90 seconds is 90000 ms, not below 60000 but below
    // 3600000, so style 2 shows 90000 / 60000 = 1.5 min.
    if (std::abs(ms) < 60000)
        return number(double(ms) / 1000.0, "s");
    if (std::abs(ms) < 3600000)
        return number(double(ms) / 60000.0, "min");
    return number(double(ms) / 3600000.0, "h");
}

QString DateFormatWithFourDigitYear(const QString &ShortDateFormat)
{
    static const QString kept = QStringLiteral("DMY.:-/'_+*");
    QString out;
    for (const QChar c : ShortDateFormat.toUpper())
        if (kept.contains(c))
            out += c;
    // YYYY is looked for first because YY is found inside it too, and a year already complete
    // would grow to six letters.
    if (!out.contains(QLatin1String("YYYY"))) {
        const qsizetype pos = out.indexOf(QLatin1String("YY"));
        if (pos >= 0)
            out.insert(pos, QLatin1String("YY"));
    }
    return out;
}

QString ShortDateFormat4()
{
    return DateFormatWithFourDigitYear(DefaultFormatSettings().ShortDateFormat);
}

bool TryStrToDate(const QString &Text, TDateTime &Date, const TFormatSettings &Settings)
{
    // The order of day, month and year in the format.
    const QString fmt = Settings.ShortDateFormat.toUpper();
    const qsizetype d = fmt.indexOf(QLatin1Char('D'));
    const qsizetype m = fmt.indexOf(QLatin1Char('M'));
    const qsizetype y = fmt.indexOf(QLatin1Char('Y'));
    if (d < 0 || m < 0 || y < 0)
        return false;
    const QStringList parts = Text.trimmed().split(Settings.DateSeparator);
    if (parts.size() != 3)
        return false;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const QString &p = parts[i];
        // Refuses an empty part, as in "1..1950", and with at most four digits toInt cannot
        // overflow.
        if (p.isEmpty() || p.size() > 4)
            return false;
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        values[i] = p.toInt();
    }
    // Positions of the three fields: rank of each letter's first place in the format.
    auto rank = [&](qsizetype pos) { return int(pos > d) + int(pos > m) + int(pos > y); };
    // rank counts how many of the three letters stand before the given one. In "yyyy-mm-dd" y, m
    // and d are at 0, 5 and 8 and get ranks 0, 1 and 2, so the day is the third number.
    const int day = values[rank(d)];
    const int month = values[rank(m)];
    int year = values[rank(y)];
    // Goes by the digits typed, not by the value, so "0050" is the year 50. In 2024 with a window
    // of 50 the range is 1974 to 2073: "73" becomes 2073, while "74" is first 2074 and then 1974.
    // A window of 0 keeps the current century.
    if (parts[rank(y)].size() <= 2) {
        const int window = Settings.TwoDigitYearCenturyWindow;
        const int thisYear = QDate::currentDate().year();
        int century = (thisYear / 100) * 100;
        year += century;
        if (window > 0 && year < thisYear - window)
            year += 100;
        else if (window > 0 && year > thisYear - window + 99)
            year -= 100;
    }
    // Turns down days that do not exist, such as 31 February; Date is written only on success.
    return TryEncodeDate(year, month, day, Date);
}

bool TryStrToDate(const QString &Text, TDateTime &Date)
{
    return TryStrToDate(Text, Date, FormatSettings());
}
