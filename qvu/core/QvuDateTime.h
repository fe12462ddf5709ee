#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

struct TFormatSettings; // qvu/core/QvuStrings.h

// A date-time as a day number: day 0 is 30 December 1899, the fraction is the time of day
// (0.5 = noon). Days before day 0 are negative; their fraction still counts forward from
// midnight (-1.25 is 29 December 1899, 06:00). 0 commonly stands for "no date".
using TDateTime = double;

constexpr qint64 MSecsPerDay = 86400000;

bool TryEncodeDate(int year, int month, int day, TDateTime &result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result);
// As the Try forms; an invalid date or time gives 0.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec = 0);

void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &min, int &sec, int &msec);

TDateTime DateOf(TDateTime value); // midnight of the value's day
TDateTime TimeOf(TDateTime value); // the time of day alone (0 <= result < 1)

TDateTime QDateToDateTime(const QDate &date);          // invalid date -> 0
TDateTime QDateTimeToDateTime(const QDateTime &value); // local wall-clock time; invalid -> 0
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);
QDateTime DateTimeToQDateTime(TDateTime value); // local time

TDateTime Now();
TDateTime Today();

// ---- Calendar helpers ------------------------------------------------------------------

// Days of Month (1..12) in Year, leap years by the Gregorian rule; 0 for another month.
int DaysOfMonth(int Month, int Year);

// The ISO 8601 week of a date and the year that week belongs to (so 1 January 2016 is
// week 53 of 2015).
int ISOWeekNumber(TDateTime DateTime, int &YearOfWeekNumber);
// Day DayOfWeek (1 = Monday .. 7 = Sunday) of ISO week Week of ISO year Year, at midnight.
TDateTime ISOWeekToDateTime(int Year, int Week, int DayOfWeek = 1);

// Whole weeks from Monday 1 January 1900 to the Monday of ISO week Week of ISO year Year;
// a later week always has a larger index.
int WeekIndex(int Week, int Year);
// Year * 12 + Month - 22801: January 1900 is 0, each later month one more.
int MonthIndex(int Month, int Year);

// ---- Calendar periods --------------------------------------------------------------------
// Indexes count from 1 January 1900 (a Monday): week, month and quarter index 0 are the
// first week, month and quarter of 1900.

// Kinds of IncDateByKind.
enum TDatePeriodKind { dpkDays = 0, dpkWeeks = 1, dpkMonths = 2, dpkQuarters = 3, dpkYears = 4, dpkDecades = 5,
                       dpkCenturies = 6 };
// DateTime moved by Count periods of Kind (0 days .. 6 centuries). Days and weeks keep the
// time of day; the other kinds give midnight of the moved date, the day limited to the
// length of the new month (31 January + 1 month = 28/29 February). Another kind changes
// nothing.
TDateTime IncDateByKind(int Count, int Kind, TDateTime DateTime);

int WeekIndexOfDate(TDateTime DateTime);      // index of the date's ISO week
TDateTime DateOfWeekIndex(int WeekIndex);     // the Monday of that week
int MonthIndexOfDate(TDateTime DateTime);
TDateTime DateOfMonthIndex(int MonthIndex);   // the first day of that month
// Year * 4 + Quarter - 7601.
int QuarterIndex(int Quarter, int Year);
int QuarterIndexOfDate(TDateTime DateTime);
TDateTime DateOfQuarterIndex(int QuarterIndex); // the first day of that quarter
void QuarterOfIndex(int QuarterIndex, int &Quarter, int &Year);
void MonthOfQuarterIndex(int QuarterIndex, int &Month, int &Year); // the quarter's first month

// Reads a date-time out of Text by the positions of the tokens DD, MM, YYYY, YY, HH, NN and
// SS in Mask (case ignored, double quotes removed). Text positions under a token that are
// no number read as 0; a year of 0 falls back to YY (below 81: 20YY, else 19YY). The date
// counts only when day, month and year are all non-zero; the time is added. An empty
// argument, or any day, month, hour, minute or second out of range, gives 0.
// By default a Text shorter than Mask gives 0. With AllowShortText a token beyond the end
// of Text reads as 0 and one running past it reads what is there, so a date alone reads
// against a date-time mask as that date at midnight (the settings store reads its
// date-times this way, with or without milliseconds).
TDateTime StrToDateTimeByMask(const QString &Mask, const QString &Text, bool AllowShortText = false);

// Reads a date typed in a short date format (the program's current one in the first form):
// day, month and year as numbers in the format's order, separated by its date separator,
// blanks around the text ignored; leading zeros optional ("1.2.1950"), a year of one or two
// digits in the format's century window. True, with the date, only for a real date.
bool TryStrToDate(const QString &Text, TDateTime &Date);
bool TryStrToDate(const QString &Text, TDateTime &Date, const TFormatSettings &Settings);

// ---- Formatting ---------------------------------------------------------------------------

// Formats a date-time by the program's format letters, case ignored:
//   YYYY / YY year (4 or 2 digits); M / MM month, MMM / MMMM its short / long name;
//   D / DD day, DDD / DDDD the weekday's short / long name, DDDDD / DDDDDD the short / long
//   date format; H / HH hour; N / NN minute ("M" / "MM" right after an hour also means the
//   minute, as in "hh:mm"); S / SS second; Z / ZZZ millisecond; C the short date format and,
//   when the time is not midnight, a blank and the long time format;
//   AM/PM, A/P (the letters as written), AMPM, T and TT (the locale's AM/PM text, T its first
//   character) show the hour before them on the 12-hour clock;
//   "/" the date separator, ":" the time separator; text in single or double quotes as it
//   stands; every other character as it stands.
// The format settings' own date and time formats (Windows letters: d, M, y, H, h, m, s, tt)
// format correctly with it. An empty Format means "C". The first form uses the program's
// current format settings.
QString FormatDateTime(const QString &Format, TDateTime DateTime);
QString FormatDateTime(const QString &Format, TDateTime DateTime, const TFormatSettings &Settings);
// FormatDateTime, or Default when Value is 0 or Format is empty.
QString FormatDateTimeDef(const QString &Format, const QString &Default, TDateTime Value);

// A duration (1.0 = one day) as text. Style 0, the clock form: "[days:]HH:NN:SS", with
// ".ZZZ" when the part below a day is shorter than a minute ("00:00:59.500", "1:02:00:00").
// Other styles, a number and a unit ("d", "ms", "s", "min", "h"), with one decimal for
// style 2 and none otherwise, in the start-up decimal separator ("1.5 min", "250 ms").
QString DurationStr(int Style, TDateTime Duration);

// The start-up short date format upper-cased, reduced to D, M, Y and the separators
// . : - / ' _ + *, with a four-digit year: "dd.MM.yy" gives "DD.MM.YYYY".
QString ShortDateFormat4();
// The same reduction of any short date format.
QString DateFormatWithFourDigitYear(const QString &ShortDateFormat);
