#pragma once

// Value rules of the views: ABI and BMI, the ABI device's error texts, the value colours of
// the ABI views, and two small text rules (the PDF folder, SQL string literals).

#include <QColor>
#include <QString>

// The text of an ABI device error code.
QString AbiErrorText(int Code);
// Leg divided by the greater arm value; 0 when that is 0.
double CalcAbi(int ArmLeft, int ArmRight, int Leg);
// Body-mass index; 0 for a height of 0 or less.
double CalcBmi(double SizeCm, double WeightKg);
// cfPWV estimated from the two arms' brachial-ankle PWV: 0.833 x the larger - 2.333, or 0 when
// that is negative.
double CfPwvFromBaPwv(double BaPwvLeft, double BaPwvRight);

// Value colours of the ABI views.
extern const QColor clValueRed;   // red 255, green 0, blue 0
extern const QColor clValueGreen; // red 0, green 128, blue 0
extern const QColor clValueBlack;
QColor SysValueColor(int Value);
QColor DiaValueColor(int Value);
QColor PPValueColor(int Value);
QColor ArmDiffColor(int Value);
QColor AbiValueColor(double Value);
QColor ArrhythmiaColor(bool DatePreIsNull, int Count);
// Red for a pulse-wave velocity of 10 m/s and more, else green.
QColor PwvValueColor(double Pwv);

// CopyPath when that folder exists, else PdfPath when that folder exists, else "".
QString ChoosePdfFolder(const QString &PdfPath, const QString &CopyPath);
// The text as an SQL string literal (single quotes, inner quotes doubled); NULL for an empty
// text when NullIfEmpty is set. For SQL scripts written out; statements of the program pass
// values as parameters.
QString SqlStrOrNull(const QString &Text, bool NullIfEmpty);
