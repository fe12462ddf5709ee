/*
 * Builds the typed reads and writes of a settings store on its string primitives: a writer formats
 * its value and calls WrString, the matching reader passes the whole entry to RdString and parses
 * the text. The two sides share masks, separators and key handling, so a change to one needs the
 * same change to the other. The write-back helpers serve reads that put their default into the
 * store, and turn a failing write into a log message.
 */
#include "qvu/settings/QvuAbstract.h"

#include <QtGlobal>

#include <limits>

namespace {

const QString DateMask = QStringLiteral("YYYY-MM-DD");
const QString DateTimeMask = QStringLiteral("YYYY-MM-DD HH:NN:SS.ZZZ");

} // namespace

TSettings::TSettings() : FFormSection(QStringLiteral("Forms")) {}

TSettings::~TSettings() = default;

// Skips blanks, takes a sign and a base prefix, then demands digits up to the very end: "5 " and a
// lone "$" are refused. Value is set only on success, so callers pick their own fallback.
bool TSettings::TextToInt(const QString &Text, bool Wide, qint64 &Value)
{
    qsizetype i = 0;
    while (i < Text.size() && Text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < Text.size() && (Text.at(i) == QLatin1Char('-') || Text.at(i) == QLatin1Char('+')))
        negative = Text.at(i++) == QLatin1Char('-');
    int base = 10;
    if (i < Text.size() && Text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < Text.size() && Text.at(i) == QLatin1Char('0') && (Text.at(i + 1) == QLatin1Char('x') || Text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= Text.size())
        return false;
    quint64 v = 0;
    int digits = 0;
    // The largest magnitude allowed; a negative number reaches one further, as in -2147483648.
    const quint64 decimalLimit = Wide ? quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0)
                                      : quint64(std::numeric_limits<qint32>::max()) + (negative ? 1 : 0);
    for (; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0 || d >= base)
            return false;
        if (base == 16) {
            // Leading zeros count too: "0x000000001" is too long for 32 bits.
            if (++digits > (Wide ? 16 : 8))
                return false;
            v = v * 16 + quint64(d);
        } else {
            // Tested before multiplying, so v cannot wrap: with the limit 2147483647 and v at
            // 214748364, a 7 passes and an 8 fails.
            if (v > (decimalLimit - quint64(d)) / 10)
                return false;
            v = v * 10 + quint64(d);
        }
    }
    qint64 r;
    // Narrow hexadecimal passes through 32 bits to get its sign: $FFFFFFFE becomes -2. For
    // decimals 0 - v is computed unsigned, because a signed negation would overflow for the lowest
    // 64-bit value.
    if (base == 16)
        r = Wide ? qint64(v) : qint64(qint32(quint32(v)));
    else
        r = negative ? qint64(0 - v) : qint64(v);
    if (base == 16 && negative)
        r = -r;
    Value = r;
    return true;
}

int TSettings::EntryDefaultInt(const QString &Entry)
{
    qint64 v = 0;
    return TextToInt(EntryDefault(Entry), false, v) ? int(v) : 0;
}

void TSettings::ReportWriteError(const QString &Message) const
{
    if (FWriteErrorLog)
        FWriteErrorLog(Message);
    else
        qWarning("%s", qPrintable(Message));
}

void TSettings::WriteBackGuarded(const std::function<void()> &Write)
{
    try {
        Write();
    } catch (const std::exception &e) {
        ReportWriteError(QString::fromUtf8(e.what()));
    }
}

void TSettings::WriteBackStrings(const QString &Entry, const QStringList &Strings, const QString &Default)
{
    if (!FWriteBack || Default.isEmpty())
        return;
    // Both sides are joined with CR LF and trimmed, so outer blanks and blank lines make no
    // difference; what gets written is the list itself.
    const QString text = Strings.join(QStringLiteral("\r\n")).trimmed();
    const QString def = SplitTextLines(Default).join(QStringLiteral("\r\n")).trimmed();
    if (text == def)
        WriteBackGuarded([&] { WrStrings(Entry, Strings, false, true); });
}

void TSettings::DelSection(const QString &Section)
{
    // Name and default are cut off: "Misc\rActiveLanguage" clears the whole of Misc. The names are
    // collected before the first deletion changes the store.
    const QString section = EntrySection(Section);
    QStringList names;
    GetSubEntries(section, names);
    for (const QString &name : names)
        DelEntry(section + SettingsFieldSep + name);
}

void TSettings::DelEntry(const QString &Entry)
{
    // Deleting here means writing an empty text; a store that can remove an entry outright has to
    // override this.
    WrString(Entry, QString());
}

int TSettings::RdInteger(const QString &Entry)
{
    qint64 v = 0;
    // The fallback is for stored text that is no number: "abc" with the default 1 gives 1.
    return TextToInt(RdString(Entry), false, v) ? int(v) : EntryDefaultInt(Entry);
}

qint64 TSettings::RdInt64(const QString &Entry)
{
    qint64 v = 0;
    if (TextToInt(RdString(Entry), true, v))
        return v;
    // EntryDefaultInt stops at 32 bits and would turn a default of 5000000000 into 0.
    return TextToInt(EntryDefault(Entry), true, v) ? v : 0;
}

bool TSettings::RdBoolean(const QString &Entry)
{
    // Any number but 0 is true; a stored word such as "yes" is no number and gives the default.
    return RdInteger(Entry) != 0;
}

TDateTime TSettings::RdDate(const QString &Entry)
{
    return StrToDateTimeByMask(DateMask, RdString(Entry), true);
}

TDateTime TSettings::RdDateTime(const QString &Entry)
{
    return StrToDateTimeByMask(DateTimeMask, RdString(Entry), true);
}

double TSettings::RdFloat(const QString &Entry)
{
    // Unlike the integer readers, malformed text gives 0 here and not the entry's default.
    return StrToFloatSepDef(RdString(Entry), QLatin1Char('.'), 0);
}

QString TSettings::RdPassword(const QString &Entry, const QString &Code, TEncType EncType)
{
    const QString stored = RdString(Entry);
    if (EncType == etNone)
        return stored;
    // The key bytes must be made exactly as in WrPassword, and EncType must match the one used for
    // writing.
    return UnscrambleStr(stored, EncodeCodePage(Code, 0));
}

TIntArray TSettings::RdIntArray(const QString &Entry)
{
    const QString text = RdString(Entry);
    return text.isEmpty() ? TIntArray() : StrToIntArray(text, QStringLiteral(","));
}

void TSettings::WrInteger(const QString &Entry, int Value)
{
    WrString(Entry, QString::number(Value));
}

void TSettings::WrInt64(const QString &Entry, qint64 Value)
{
    WrString(Entry, QString::number(Value));
}

void TSettings::WrBoolean(const QString &Entry, bool Value)
{
    WrInteger(Entry, Value ? 1 : 0);
}

void TSettings::WrDate(const QString &Entry, TDateTime Value)
{
    WrString(Entry, FormatDateTime(DateMask, Value));
}

void TSettings::WrDateTime(const QString &Entry, TDateTime Value)
{
    WrString(Entry, FormatDateTime(DateTimeMask, Value));
}

void TSettings::WrFloat(const QString &Entry, double Value, bool EmptyOnZero)
{
    WrString(Entry, FloatToStrTrim(Value, 10, QLatin1Char('.'), QChar(), EmptyOnZero));
}

void TSettings::WrPassword(const QString &Entry, const QString &Code, const QString &Value, TEncType EncType)
{
    WrString(Entry, EncType == etNone ? Value : ScrambleStr(Value, EncodeCodePage(Code, 0)));
}

void TSettings::WrIntArray(const QString &Entry, const TIntArray &Value)
{
    WrString(Entry, IntArrayToStr(Value, QStringLiteral(",")));
}

QString TSettings::SettingsDisplayStr(const QString &Entry)
{
    return EntrySection(Entry) + QLatin1Char('\\') + EntryName(Entry);
}
