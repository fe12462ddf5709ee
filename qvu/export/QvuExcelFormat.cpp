/*
 * Turns a number into the text a spreadsheet shows under a number-format code, and turns the
 * program's own date and time pictures into such codes. FormatExcelNumber picks the section that
 * fits the value's sign and hands it to General, FormatDate or FormatDigits. Dates go through
 * Tokens first, while FormatDigits parses the raw section itself, so a change to quoting or
 * escaping has to be made in Sections, Tokens and FormatDigits alike. In the other direction
 * ExcelCodeOf does the work for the four functions at the end. Separators and names come from the
 * settings passed in.
 */
#include "qvu/export/QvuExcelFormat.h"
#include "qvu/export/QvuExcel.h"

#include "qvu/core/QvuDateTime.h"

#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace {

// The sections of a format code, split at ";" outside quotes, brackets and escapes.
QStringList Sections(const QString &format)
{
    // Starts with one empty section, so even an empty format gives a list with an element 0, which
    // FormatExcelNumber reads without a check.
    QStringList sections(QString{});
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char(';')) {
            sections << QString();
            continue;
        }
        sections.last() += c;
        // The backslash is kept and the next character copied with it, so an escaped ";" or quote
        // neither splits nor opens anything.
        if (c == QLatin1Char('\\') && i + 1 < format.size()) {
            sections.last() += format[++i];
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            // Copies up to and including the closing mark; without one the rest of the format
            // belongs to this section. The marks stay in the text because the later parsers need
            // them.
            while (++i < format.size()) {
                sections.last() += format[i];
                if (format[i] == close)
                    break;
            }
        }
    }
    return sections;
}

// A format code item: a literal text or a code letter run.
struct TToken
{
    bool Literal = true;
    QString Text;
};

// Splits a section into literals and code runs; colours, conditions and locale tags in
// brackets are dropped, elapsed-time brackets ([h], [mm], [ss]) kept as code "[h]" etc.
QList<TToken> Tokens(const QString &section)
{
    QList<TToken> tokens;
    auto literal = [&](const QString &text) {
        if (!tokens.isEmpty() && tokens.last().Literal)
            tokens.last().Text += text;
        else
            tokens.append({true, text});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            literal(section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1));
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('\\') && i + 1 < section.size()) {
            literal(section.mid(++i, 1));
        } else if (c == QLatin1Char('_') && i + 1 < section.size()) {
            literal(QStringLiteral(" ")); // a space as wide as the next character
            ++i;
        } else if (c == QLatin1Char('*') && i + 1 < section.size()) {
            ++i; // repeat to fill the cell: left out
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = section.indexOf(QLatin1Char(']'), i);
            const QString inner = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1).toLower();
            // Kept if the bracket holds nothing but one of these letters, repeated or not: [hh]
            // passes, while [Red] is dropped.
            if (!inner.isEmpty() && (inner[0] == QLatin1Char('h') || inner[0] == QLatin1Char('m') || inner[0] == QLatin1Char('s'))
                && inner.count(inner[0]) == inner.size())
                tokens.append({false, QLatin1Char('[') + inner + QLatin1Char(']')});
            i = end < 0 ? section.size() : end;
        } else if (section.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            // Tested before the single letters, or the M in it would be read as a month or minute
            // code.
            tokens.append({false, QStringLiteral("AM/PM")});
            i += 4;
        } else if (section.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            tokens.append({false, QStringLiteral("A/P")});
            i += 2;
        } else if (QStringLiteral("yYmMdDhHsS").contains(c)) {
            // Case makes no difference, so "MM" and "mm" both become the code "mm", and FormatDate
            // has to tell months from minutes by their neighbours.
            const QChar lower = c.toLower();
            QString run(lower);
            while (i + 1 < section.size() && section[i + 1].toLower() == lower)
                run += section[++i].toLower();
            tokens.append({false, run});
        } else if (c == QLatin1Char('.') && i + 1 < section.size() && section[i + 1] == QLatin1Char('0')) {
            QString run(QLatin1Char('.'));
            while (i + 1 < section.size() && section[i + 1] == QLatin1Char('0'))
                run += section[++i];
            tokens.append({false, run}); // fractions of a second
        } else {
            literal(QString(c));
        }
    }
    return tokens;
}

// A code run that starts with a point does not count, since "0.00" yields one too without being a
// date.
bool IsDateSection(const QList<TToken> &tokens)
{
    for (const TToken &t : tokens)
        if (!t.Literal && !t.Text.startsWith(QLatin1Char('.')))
            return true;
    return false;
}

// Fills with zeros on the left: 5 at width 2 gives "05". A longer value is not cut, so 123 stays
// "123".
QString Pad(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString FormatDate(double serial, const QList<TToken> &tokens, const TFormatSettings &fs)
{
    int fractionDigits = 0;
    bool ampm = false;
    for (const TToken &t : tokens)
        if (!t.Literal && t.Text.startsWith(QLatin1Char('.')))
            fractionDigits = std::max(fractionDigits, int(t.Text.size()) - 1);
        else if (!t.Literal && t.Text.contains(QLatin1Char('/')))
            ampm = true;
    // Rounded to what is shown, so 23:59:59.7 shows as the next day's 00:00:00.
    const double unit = std::pow(10.0, fractionDigits) * 86400.0;
    // unit is the number of shown steps in a day: 86400 for whole seconds, 8640000 with ".00".
    // Date and time are both taken from the rounded value, so they agree.
    const double rounded = std::round(serial * unit) / unit;
    const QDate date = DateTimeToQDate(rounded);
    // The time of day is the part above the whole day: 45000.75 leaves 0.75, which is 64800000 ms
    // or 18:00:00. Taking floor keeps this part from being negative for serials below zero.
    const qint64 totalMs = qint64(std::llround((rounded - std::floor(rounded)) * 86400000.0));
    const int hour = int(totalMs / 3600000), minute = int(totalMs / 60000 % 60), second = int(totalMs / 1000 % 60);
    const int ms = int(totalMs % 1000);

    QString out;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TToken &t = tokens[i];
        if (t.Literal) {
            out += t.Text;
            continue;
        }
        const QString &code = t.Text;
        const int n = int(code.size());
        if (code[0] == QLatin1Char('y')) {
            out += n <= 2 ? Pad(date.year() % 100, 2) : Pad(date.year(), 4);
        } else if (code[0] == QLatin1Char('d')) {
            // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0. value() gives an
            // empty text if a name list is too short, instead of failing.
            const int dow = date.dayOfWeek() % 7; // Sunday first
            out += n == 1 ? QString::number(date.day()) : n == 2 ? Pad(date.day(), 2) : n == 3 ? fs.ShortDayNames.value(dow) : fs.LongDayNames.value(dow);
        } else if (code[0] == QLatin1Char('m')) {
            // Minutes right after hours or right before seconds, else the month.
            bool isMinute = false;
            // Literals are skipped and the nearest code decides: in "h:mm" the code before is h,
            // so mm means minutes; in "yyyy-mm-dd" it is yyyy.
            for (qsizetype j = i - 1; j >= 0; --j)
                if (!tokens[j].Literal) {
                    isMinute = tokens[j].Text[0] == QLatin1Char('h') || tokens[j].Text.startsWith(QLatin1String("[h"));
                    break;
                }
            // Looking ahead makes the mm of "mm:ss" minutes. It is limited to one or two letters,
            // so "mmm" before seconds can still be a month name.
            for (qsizetype j = i + 1; j < tokens.size() && !isMinute && n <= 2; ++j)
                if (!tokens[j].Literal) {
                    isMinute = tokens[j].Text[0] == QLatin1Char('s') || tokens[j].Text.startsWith(QLatin1String("[s"));
                    break;
                }
            if (isMinute)
                out += n == 1 ? QString::number(minute) : Pad(minute, 2);
            else if (n <= 2)
                out += n == 1 ? QString::number(date.month()) : Pad(date.month(), 2);
            else if (n == 3)
                out += fs.ShortMonthNames.value(date.month() - 1);
            else if (n == 4)
                out += fs.LongMonthNames.value(date.month() - 1);
            else
                out += fs.LongMonthNames.value(date.month() - 1).left(1);
        } else if (code[0] == QLatin1Char('h')) {
            const int h = ampm ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += n == 1 ? QString::number(h) : Pad(h, 2);
        } else if (code[0] == QLatin1Char('s')) {
            out += n == 1 ? QString::number(second) : Pad(second, 2);
        } else if (code[0] == QLatin1Char('.')) {
            // n counts the point as well, so ".00" takes two digits: 250 ms gives "25". The value
            // was already rounded to two places, so the cut loses nothing.
            out += fs.DecimalSeparator + Pad(ms, 3).left(n - 1);
        } else if (code[0] == QLatin1Char('[')) {
            // Uses the whole serial with its days: 1.5 is 129600 seconds, which [h] shows as 36
            // and [mm] as 2160. The two brackets are taken off the width.
            const qint64 totalSeconds = qint64(std::llround(rounded * 86400.0));
            const QChar unitChar = code[1];
            const qint64 value = unitChar == QLatin1Char('h') ? totalSeconds / 3600 : unitChar == QLatin1Char('m') ? totalSeconds / 60 : totalSeconds;
            out += Pad(value, n - 2);
        } else if (code == QLatin1String("AM/PM")) {
            out += hour < 12 ? (fs.TimeAMString.isEmpty() ? QStringLiteral("AM") : fs.TimeAMString)
                             : (fs.TimePMString.isEmpty() ? QStringLiteral("PM") : fs.TimePMString);
        } else if (code == QLatin1String("A/P")) {
            out += hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
        }
    }
    return out;
}

// Puts the separator where the number of digits still to come is a multiple of three: "1234567"
// becomes "1,234,567". The digits must come without a sign, as it would be counted too and "-123"
// would give "-,123".
QString Group(const QString &digits, QChar separator)
{
    if (separator.isNull())
        return digits;
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

QString General(double value, const TFormatSettings &fs)
{
    // Ten significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3; 12345678901 switches to
    // 1.23456789E+10.
    QString text = QString::number(value, 'g', 10);
    if (text.contains(QLatin1Char('e'))) {
        // 1.5e+20 -> 1.5E+20, as a spreadsheet writes it
        text = text.toUpper();
    }
    return text.replace(QLatin1Char('.'), fs.DecimalSeparator);
}

// A number under a section of digit placeholders: prefix, digits and suffix as written.
QString FormatDigits(double value, const QString &section, bool minus, const TFormatSettings &fs)
{
    // The section as characters, each marked whether it is a literal by quoting or escaping.
    struct TChar
    {
        QChar C;
        bool Quoted;
    };
    std::vector<TChar> chars;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            while (++i < section.size() && section[i] != QLatin1Char('"'))
                chars.push_back({section[i], true});
        } else if (c == QLatin1Char('\\') && i + 1 < section.size()) {
            chars.push_back({section[++i], true});
        } else if (c == QLatin1Char('_') && i + 1 < section.size()) {
            chars.push_back({QLatin1Char(' '), true});
            ++i;
        } else if (c == QLatin1Char('*') && i + 1 < section.size()) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            while (i < section.size() && section[i] != QLatin1Char(']'))
                ++i;
        } else {
            chars.push_back({c, false});
        }
    }
    QString prefix, core, suffix;
    bool percent = false;
    // Text before the first placeholder goes to the prefix, the digit pattern to core and what
    // follows to the suffix: "$#,##0.00 kg" gives "$", "#,##0.00" and " kg".
    for (size_t k = 0; k < chars.size(); ++k) {
        const QChar c = chars[k].C;
        if (!chars[k].Quoted) {
            const bool open = suffix.isEmpty();
            const bool signNext = k + 1 < chars.size() && (chars[k + 1].C == QLatin1Char('+') || chars[k + 1].C == QLatin1Char('-'));
            if ((QStringLiteral("0#?").contains(c) && open)
                || (c == QLatin1Char('.') && open && !core.contains(QLatin1Char('.')))
                || (c == QLatin1Char(',') && open && !core.isEmpty())
                || ((c == QLatin1Char('E') || c == QLatin1Char('e')) && open && !core.isEmpty() && signNext)
                || ((c == QLatin1Char('+') || c == QLatin1Char('-')) && core.endsWith(QLatin1Char('E')))) {
                core += c.toUpper();
                continue;
            }
            if (c == QLatin1Char('%'))
                percent = true;
        }
        (core.isEmpty() ? prefix : suffix) += c;
    }
    // The percent sign itself stays in the prefix or suffix, so 0.256 under "0.0%" shows as 25.6%.
    // Several signs scale just once.
    if (percent)
        value *= 100;
    if (core.isEmpty())
        return (minus ? QStringLiteral("-") : QString()) + prefix + suffix;

    const qsizetype e = core.indexOf(QLatin1Char('E'));
    QString mantissa = e < 0 ? core : core.left(e);
    const qsizetype dot = mantissa.indexOf(QLatin1Char('.'));
    QString intPattern = dot < 0 ? mantissa : mantissa.left(dot);
    const QString fracPattern = dot < 0 ? QString() : mantissa.mid(dot + 1);
    // Commas after the last digit scale by a thousand each.
    while (intPattern.endsWith(QLatin1Char(',')) && dot < 0) {
        // With "#,##0," the value 1234567 becomes 1234.567 and shows as 1,235. The inner comma
        // stays in the pattern and still asks for grouping.
        intPattern.chop(1);
        value /= 1000;
    }
    const bool grouped = intPattern.contains(QLatin1Char(','));
    const int minInt = int(intPattern.count(QLatin1Char('0')));
    // decimals is the most places shown, mandatory the places kept even when zero: "0.0##" gives 3
    // and 1, so 1.5 is first written as 1.500 and then cut to 1.5.
    const int decimals = int(fracPattern.count(QLatin1Char('0')) + fracPattern.count(QLatin1Char('#')) + fracPattern.count(QLatin1Char('?')));
    const int mandatory = int(fracPattern.lastIndexOf(QLatin1Char('0')) + 1);

    QString exponent;
    if (e >= 0) {
        const QString expPattern = core.mid(e + 1);
        const int expDigits = std::max(1, int(expPattern.count(QLatin1Char('0'))));
        int exp10 = value == 0 ? 0 : int(std::floor(std::log10(value)));
        double m = value / std::pow(10.0, exp10);
        // Rounding can push the mantissa to 10: 9996 under "0.00E+00" gives 9.996, which would
        // show as 10.00, so it becomes 0.9996 with exponent 4 and shows as 1.00E+04.
        if (std::round(m * std::pow(10.0, decimals)) >= 10 * std::pow(10.0, decimals)) {
            ++exp10;
            m /= 10;
        }
        value = m;
        exponent = QStringLiteral("E") + (exp10 < 0 ? QStringLiteral("-") : expPattern.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString())
            + Pad(std::abs(exp10), expDigits);
    }

    const QString fixed = QString::number(value, 'f', decimals);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString intDigits = point < 0 ? fixed : fixed.left(point);
    QString fracDigits = point < 0 ? QString() : fixed.mid(point + 1);
    while (fracDigits.size() > mandatory && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    // Without a 0 before the point a lone zero is left out: 0.5 under "#.##" shows as ".5".
    if (intDigits == QLatin1String("0") && minInt == 0)
        intDigits.clear();
    // Padding comes before grouping so that the added zeros are grouped too: 7 under "0,000" gives
    // "0,007".
    intDigits = intDigits.rightJustified(minInt, QLatin1Char('0'));
    if (grouped)
        intDigits = Group(intDigits, fs.ThousandSeparator);
    QString number = intDigits;
    // The point follows the pattern, even with no digits left after it: 5 under "0.##" shows as
    // "5.".
    if (!fracPattern.isEmpty() || dot >= 0)
        number += fs.DecimalSeparator + fracDigits;
    // A value that rounds to nothing loses its minus, so -0.001 under "0.00" shows as 0.00.
    const bool shownNonZero = fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (minus && shownNonZero ? QStringLiteral("-") : QString()) + prefix + number + exponent + suffix;
}

} // namespace

QString FormatExcelNumber(double Value, const QString &Format, const TFormatSettings &Settings)
{
    if (Format == QLatin1String("mm-dd-yy"))
        return FormatDateTime(Settings.ShortDateFormat, Value, Settings);
    if (Format == QLatin1String("m/d/yy h:mm"))
        return FormatDateTime(Settings.ShortDateFormat + QStringLiteral(" hh:nn"), Value, Settings);

    const QStringList sections = Sections(Format);
    QString section = sections[0];
    double value = Value;
    bool minus = Value < 0;
    // -5 under "0;(0)" takes the second section and shows as (5). With one section, or an empty
    // second one, the first is used and minus puts the sign in front.
    if (Value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        section = sections[1]; // the negative section writes its own sign, if any
        value = -Value;
        minus = false;
    } else if (Value == 0 && sections.size() >= 3) {
        section = sections[2];
    }
    // The original Value is passed, so the sign shows whichever section was chosen.
    if (section.trimmed().isEmpty() || section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return General(Value, Settings);
    // General amid other text is replaced in place: with a quoted " kg" after it, 5 shows as "5
    // kg". value is passed here, which has no sign if the negative section was chosen.
    if (section.contains(QLatin1String("General"), Qt::CaseInsensitive)) {
        QString text = section;
        return text.replace(QLatin1String("General"), General(value, Settings), Qt::CaseInsensitive).remove(QLatin1Char('"'));
    }
    if (section == QLatin1String("@"))
        return General(Value, Settings);

    const QList<TToken> tokens = Tokens(section);
    // A digit placeholder beside date letters makes the section a number: 5 under "0 h" shows as
    // "5 h".
    if (IsDateSection(tokens) && !section.contains(QLatin1Char('0')) && !section.contains(QLatin1Char('#')))
        return FormatDate(Value, tokens, Settings);
    // Codes such as "mm:ss.00" hold a 0 as well, for fractions of a second, and fail the test
    // above; this one lets them through to FormatDate.
    if (IsDateSection(tokens) && section.contains(QRegularExpression(QStringLiteral("[hs]\\W*0|s\\.0"))))
        return FormatDate(Value, tokens, Settings);
    // FormatDigits takes the size alone; the sign is already in minus.
    if (value < 0)
        value = -value;
    return FormatDigits(value, section, minus, Settings);
}

namespace {

// A date or time picture of the format settings (Windows letters: d, M, y, H, h, m, s, t, text in
// quotes; "/" the date separator) as a number-format code. A duration counts its hours on past a
// day ("[hh]") and has no AM/PM.
QString ExcelCodeOf(const QString &Picture, const TFormatSettings &Settings, bool Duration)
{
    // These characters, like letters and digits, can have a meaning in a number-format code, so a
    // literal one gets a backslash; a point, colon or dash goes out bare.
    static const QString special = QStringLiteral("0#?%@*_\\;[]\"eE");
    auto literal = [](QChar c) {
        return c.isLetterOrNumber() || special.contains(c) ? QLatin1Char('\\') + QString(c) : QString(c);
    };
    QString out;
    for (qsizetype i = 0; i < Picture.size();) {
        const QChar c = Picture[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // The text ends at the same kind of quote that opened it, or at the end of the
            // picture. Either kind is written as double quotes, the ones Sections and Tokens know.
            const qsizetype end = Picture.indexOf(c, i + 1);
            const QString text = Picture.mid(i + 1, (end < 0 ? Picture.size() : end) - i - 1);
            if (!text.isEmpty())
                out += QLatin1Char('"') + text + QLatin1Char('"');
            i = end < 0 ? Picture.size() : end + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < Picture.size() && Picture[i + n] == c)
            ++n;
        switch (c.unicode()) {
        case 'd':
        case 'y':
        case 's':
            out += QString(n, c);
            break;
        case 'M':
        case 'm':
        case 'n': // minutes in the program's own pictures
            // Months and minutes share the letter m in the code; a reader tells them apart by the
            // neighbouring codes, as FormatDate does.
            out += QString(n, QLatin1Char('m'));
            break;
        case 'H':
        case 'h':
            out += Duration ? QLatin1Char('[') + QString(n, QLatin1Char('h')) + QLatin1Char(']') : QString(n, QLatin1Char('h'));
            break;
        case 't':
            // The space before a dropped t run is left behind and trimmed at the end: "h:mm:ss tt"
            // becomes "[h]:mm:ss".
            if (!Duration)
                out += QStringLiteral("AM/PM");
            break;
        case '/':
            out += literal(Settings.DateSeparator.isNull() ? c : Settings.DateSeparator);
            break;
        default:
            for (qsizetype k = 0; k < n; ++k)
                out += literal(c);
        }
        i += n;
    }
    return Duration ? out.trimmed() : out;
}

} // namespace

QString ExcelDateFormat(const TFormatSettings &Settings)
{
    return ExcelCodeOf(Settings.ShortDateFormat, Settings, false);
}

QString ExcelTimeFormat(const QString &TimeFormat, const TFormatSettings &Settings)
{
    return ExcelCodeOf(TimeFormat, Settings, false);
}

QString ExcelDateTimeFormat(const QString &TimeFormat, const TFormatSettings &Settings)
{
    // A short date "dd/MM/yyyy" with "." as date separator and the time "hh:nn" give "dd.mm.yyyy
    // hh:mm".
    return ExcelDateFormat(Settings) + QLatin1Char(' ') + ExcelTimeFormat(TimeFormat, Settings);
}

QString ExcelDurationFormat(const TFormatSettings &Settings)
{
    return ExcelCodeOf(Settings.LongTimeFormat, Settings, true);
}
