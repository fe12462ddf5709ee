/*
 * Turns the text of XML field elements into values the import can store: text, integers, decimals,
 * dates and times. The typed readers get their text through XmlField, so a missing element takes
 * the same path as an empty one. The date and time readers cut digits from fixed positions with
 * Cut, which puts a default in place of a missing piece, and raise EXmlDateError when the result
 * is impossible.
 */
#include "vitalog/main/UntXmlRules.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/xml/QvuXmlBaum.h"

EXmlDateError::EXmlDateError(const QString &Element, const QString &Value)
    : EQvuError(QStringLiteral("Invalid date or time in <%1>: \"%2\"").arg(Element, Value)), FElement(Element),
      FValue(Value)
{
}

bool XmlIsElement(const TXmlBaumNode &Node, const char *Name)
{
    return Node.Name().compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

QString XmlField(const TXmlBaumNode &Parent, const QString &Name)
{
    const TXmlBaumNode *node = Parent.FindNode(Name);
    return node ? node->Text() : QString();
}

std::optional<QString> XmlText(const TXmlBaumNode &Parent, const QString &Name)
{
    QString text = XmlField(Parent, Name);
    // Only empty text becomes NULL; blanks that reach this point are kept, as nothing is trimmed
    // here.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> XmlRemark(const TXmlBaumNode &Parent, const QString &Name)
{
    std::optional<QString> text = XmlText(Parent, Name);
    if (text) {
        // An XML reader hands every line break as LF; a CR kept by a character reference
        // stays paired.
        text->replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // Must follow the reduction of CR LF to LF: done alone it would turn "\r\n" into "\r\r\n".
        text->replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    return text;
}

int XmlInt(const TXmlBaumNode &Parent, const QString &Name)
{
    bool ok = false;
    // A fraction or a number too large for int fails the conversion too, so "12.5" gives 0, not
    // 12.
    const int value = XmlField(Parent, Name).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

double XmlFloat(const TXmlBaumNode &Parent, const QString &Name, double Default)
{
    return StrToFloatSepDef(XmlField(Parent, Name).trimmed(), QLatin1Char('.'), Default);
}

namespace {

// The number at 1-based Position, Length characters long; Default when that is no number.
int Cut(const QString &Text, int Position, int Length, int Default)
{
    bool ok = false;
    // Past the end of the text mid gives an empty string, so short text falls back to Default:
    // "202403" reads as 1 March 2024, 12:00.
    const int value = Text.mid(Position - 1, Length).toInt(&ok, 10);
    return ok ? value : Default;
}

} // namespace

TDateTime XmlCombine(TDateTime Date, TDateTime TimeOfDay)
{
    // Six in the morning of day -2 is -2.25; adding the fraction would give -1.75, a time on day
    // -1.
    return Date < 0 ? Date - TimeOfDay : Date + TimeOfDay;
}

TDateTime XmlDateTimeText(const QString &Text, bool WithSeconds, const QString &Element)
{
    const int year = Cut(Text, 1, 4, 0);
    const int month = Cut(Text, 5, 2, 1);
    const int day = Cut(Text, 7, 2, 1);
    const int hour = Cut(Text, 9, 2, 12);
    const int minute = Cut(Text, 11, 2, 0);
    const int second = WithSeconds ? Cut(Text, 13, 2, 0) : 0;
    TDateTime date = 0, time = 0;
    // Year 0 (an empty or non-numeric year) stands for the earliest year a date can have.
    if (year < 0 || !TryEncodeDate(year == 0 ? 1 : year, month, day, date)
        || !TryEncodeTime(hour, minute, second, 0, time))
        throw EXmlDateError(Element, Text);
    return XmlCombine(date, time);
}

TDateTime XmlDateTime(const TXmlBaumNode &Parent, const QString &Name, bool WithSeconds)
{
    return XmlDateTimeText(XmlField(Parent, Name), WithSeconds, Name);
}

TDateTime XmlDate(const TXmlBaumNode &Parent, const QString &Name)
{
    // The hour is checked before DateOf drops it, so "2024031525" raises although only the date is
    // wanted.
    return DateOf(XmlDateTime(Parent, Name));
}

TDateTime XmlTimeOfDayText(const QString &Text, const QString &Element)
{
    TDateTime time = 0;
    if (!TryEncodeTime(Cut(Text, 1, 2, 12), Cut(Text, 3, 2, 0), 0, 0, time))
        throw EXmlDateError(Element, Text);
    return time;
}

TDateTime XmlTimeOfDay(const TXmlBaumNode &Parent, const QString &Name)
{
    return XmlTimeOfDayText(XmlField(Parent, Name), Name);
}
