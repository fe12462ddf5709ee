#pragma once

// Reading rules of the patient XML exchange files: how the text of a field element becomes a
// value to store. A field element is found among the children of its parent by its exact
// lower-case name, the first of that name counts; a missing element reads as empty text.
// Grouping elements (patient, measure, period, ...) are matched without case (XmlIsElement).
// No database here: the import binds what these routines give.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuExceptions.h"

#include <QString>

#include <optional>

class TXmlBaumNode;

// A field whose date or time cannot be (month 13, hour 25, ...): the import fails with it.
// Element and Value name the field for the message the user sees.
class EXmlDateError : public EQvuError
{
public:
    EXmlDateError(const QString &Element, const QString &Value);
    const QString &Element() const { return FElement; }
    const QString &Value() const { return FValue; }

private:
    QString FElement;
    QString FValue;
};

// True when the node's name equals Name without regard to case (grouping elements).
bool XmlIsElement(const TXmlBaumNode &Node, const char *Name);

// The text of the first child named exactly Name; empty when there is none.
QString XmlField(const TXmlBaumNode &Parent, const QString &Name);
// Text: empty gives no value (NULL).
std::optional<QString> XmlText(const TXmlBaumNode &Parent, const QString &Name);
// Text of a preserved element (remarks): as XmlText, with the parser's line feeds turned back
// into CR LF, the line breaks the program stores.
std::optional<QString> XmlRemark(const TXmlBaumNode &Parent, const QString &Name);
// Decimal integer; empty or not a number gives 0.
int XmlInt(const TXmlBaumNode &Parent, const QString &Name);
// A number with a full stop as decimal separator; empty or not a number gives Default.
double XmlFloat(const TXmlBaumNode &Parent, const QString &Name, double Default = 0);

// A date and time cut from fixed positions: year = characters 1-4 (0 when not a number),
// month 5-6 (1), day 7-8 (1), hour 9-10 (12), minute 11-12 (0), second 13-14 (0; read only
// when WithSeconds). Year 0 is taken as year 1. An impossible month, day, hour, minute or
// second raises EXmlDateError.
TDateTime XmlDateTimeText(const QString &Text, bool WithSeconds, const QString &Element = QString());
TDateTime XmlDateTime(const TXmlBaumNode &Parent, const QString &Name, bool WithSeconds = false);
// The date of that text alone (midnight; no default hour).
TDateTime XmlDate(const TXmlBaumNode &Parent, const QString &Name);
// A time of day: hour = characters 1-2 (12 when not a number), minute 3-4 (0); a fraction of
// a day. An impossible hour or minute raises EXmlDateError.
TDateTime XmlTimeOfDayText(const QString &Text, const QString &Element = QString());
TDateTime XmlTimeOfDay(const TXmlBaumNode &Parent, const QString &Name);
// A date plus a time of day, with the sign rule of day numbers before day 0 (the fraction
// counts forward from midnight there too).
TDateTime XmlCombine(TDateTime Date, TDateTime TimeOfDay);
