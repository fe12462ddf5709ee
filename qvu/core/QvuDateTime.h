#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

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
