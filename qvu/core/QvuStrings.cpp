#include "qvu/core/QvuStrings.h"

#include "qvu/core/QvuExceptions.h"

#include <QCollator>
#include <QFile>
#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

TCharset TCharset::Of(QStringView chars)
{
    TCharset s;
    for (QChar c : chars)
        s.Include(c.unicode());
    return s;
}

// =============================================================================================
// Code pages

namespace {

constexpr int CpUtf16LE = 1200;
constexpr int CpUtf16BE = 1201;
constexpr int CpUtf8 = 65001;
constexpr int CpAscii = 20127;

// Name of a Windows code page for QStringEncoder/QStringDecoder (ICU names); empty when the
// identifier is not known here.
QByteArray CodePageName(int cp)
{
    switch (cp) {
    case CpUtf8: return "UTF-8";
    case CpUtf16LE: return "UTF-16LE";
    case CpUtf16BE: return "UTF-16BE";
    case CpAscii: return "US-ASCII";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    default: break;
    }
    if (cp >= 1250 && cp <= 1258)
        return "windows-" + QByteArray::number(cp);
    if (cp >= 28591 && cp <= 28599)
        return "ISO-8859-" + QByteArray::number(cp - 28590);
    switch (cp) {
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 858:
    case 860: case 861: case 862: case 863: case 864: case 865: case 866: case 869:
        return "IBM" + QByteArray::number(cp);
    default:
        return QByteArray();
    }
}

QStringEncoder MakeEncoder(int cp)
{
    switch (cp) {
    case CpUtf8: return QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    case CpUtf16LE: return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    case CpUtf16BE: return QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
    default: break;
    }
    const QByteArray name = CodePageName(cp);
    return name.isEmpty() ? QStringEncoder() : QStringEncoder(name.constData(), QStringConverter::Flag::Stateless);
}

QStringDecoder MakeDecoder(int cp)
{
    switch (cp) {
    case CpUtf8: return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    case CpUtf16LE: return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    case CpUtf16BE: return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
    default: break;
    }
    const QByteArray name = CodePageName(cp);
    return name.isEmpty() ? QStringDecoder() : QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
}

std::atomic<int> &AnsiCodePageValue()
{
    static std::atomic<int> value{AnsiCodePageFromEnvironment()};
    return value;
}

int ResolveCodePage(int codePage)
{
    const int cp = codePage == 0 ? SystemAnsiCodePage() : codePage;
    if (!IsCodePageAvailable(cp))
        throw EQvuError(QStringLiteral("Code page %1 is not available").arg(cp));
    return cp;
}

bool IsUnicodeCodePage(int cp) { return cp == CpUtf8 || cp == CpUtf16LE || cp == CpUtf16BE; }

} // namespace

int AnsiCodePageFromEnvironment()
{
    const QString value = qEnvironmentVariable("QVU_ANSI_CODEPAGE").trimmed();
    bool ok = false;
    const int cp = value.toInt(&ok);
    return ok && cp > 0 && IsCodePageAvailable(cp) ? cp : CpUtf8;
}

int SystemAnsiCodePage() { return AnsiCodePageValue().load(); }

void SetSystemAnsiCodePage(int codePage)
{
    if (codePage > 0 && IsCodePageAvailable(codePage))
        AnsiCodePageValue().store(codePage);
}

bool IsCodePageAvailable(int codePage)
{
    return codePage > 0 && MakeEncoder(codePage).isValid() && MakeDecoder(codePage).isValid();
}

QByteArray EncodeCodePage(const QString &text, int codePage)
{
    const int cp = ResolveCodePage(codePage);
    QStringEncoder encoder = MakeEncoder(cp);
    QByteArray bytes = encoder.encode(text);
    if (IsUnicodeCodePage(cp))
        return bytes;
    // The converters substitute characters the code page lacks with varying bytes (0x1A,
    // 0x7F, ...); like the platform we write "?" instead. Checked by converting back.
    QStringDecoder decoder = MakeDecoder(cp);
    if (QString(decoder.decode(bytes)) == text)
        return bytes;
    bytes.clear();
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QStringView ch = QStringView(text).mid(i, n);
        const QByteArray one = encoder.encode(ch);
        if (QString(decoder.decode(one)) == ch)
            bytes += one;
        else
            bytes += '?';
        i += n;
    }
    return bytes;
}

QString DecodeCodePage(const QByteArray &bytes, int codePage)
{
    QStringDecoder decoder = MakeDecoder(ResolveCodePage(codePage));
    return decoder.decode(bytes);
}

int EightBitTextCodePage()
{
    const int cp = SystemAnsiCodePage();
    return cp == CpUtf8 ? 1252 : cp;
}

QString DecodeSystemText(const QByteArray &bytes)
{
    if (SystemAnsiCodePage() != CpUtf8)
        return DecodeCodePage(bytes, 0);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? DecodeCodePage(bytes, EightBitTextCodePage()) : text;
}

// ---------------------------------------------------------------------------------------------
// 8-bit text by table

const TCharArray CharArray1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

const TCharArray CharArray1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

QString RawToWide(const QByteArray &raw, PCharArray table)
{
    QString text(raw.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const uchar b = uchar(raw.at(i));
        out[i] = b < 0x80 || !table ? QChar(b) : QChar((*table)[b - 0x80]);
    }
    return text;
}

// =============================================================================================
// Format settings

namespace {

// One row of the table of Windows-like regional formats. Month and day names of German and
// English are given here; the other languages take theirs from the Qt locale data.
struct FormatRow
{
    const char *Tag;
    const char16_t *ShortDate;
    const char16_t *LongDate;
    const char16_t *ShortTime;
    const char16_t *LongTime;
    char16_t DateSep, TimeSep, DecSep, ThSep, ListSep;
    const char16_t *AM;
    const char16_t *PM;
    const char16_t *Currency;
    quint8 CurrFormat, NegCurrFormat;
};

// Rows of a primary language come first with the main region, so that "de" finds de-DE.
const FormatRow FormatTable[] = {
    {"de-DE", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm", u"HH:mm:ss", '.', ':', ',', '.', ';', u"", u"", u"\u20AC", 3, 8},
    {"en-US", u"M/d/yyyy", u"dddd, MMMM d, yyyy", u"h:mm tt", u"h:mm:ss tt", '/', ':', '.', ',', ',', u"AM", u"PM", u"$", 0, 0},
    {"es-ES", u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm", u"H:mm:ss", '/', ':', ',', '.', ';', u"", u"", u"\u20AC", 3, 8},
    {"fr-FR", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm", u"HH:mm:ss", '/', ':', ',', u'\u00A0', ';', u"", u"", u"\u20AC", 3, 8},
    {"it-IT", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm", u"HH:mm:ss", '/', ':', ',', '.', ';', u"", u"", u"\u20AC", 3, 8},
    {"cs-CZ", u"dd.MM.yyyy", u"dddd d. MMMM yyyy", u"H:mm", u"H:mm:ss", '.', ':', ',', u'\u00A0', ';', u"dop.", u"odp.", u"K\u010D", 3, 8},
    {"hu-HU", u"yyyy. MM. dd.", u"yyyy. MMMM d., dddd", u"H:mm", u"H:mm:ss", '.', ':', ',', u'\u00A0', ';', u"de.", u"du.", u"Ft", 3, 8},
    {"sk-SK", u"d. M. yyyy", u"dddd d. MMMM yyyy", u"H:mm", u"H:mm:ss", '.', ':', ',', u'\u00A0', ';', u"", u"", u"\u20AC", 3, 8},
    {"ru-RU", u"dd.MM.yyyy", u"d MMMM yyyy '\u0433.'", u"H:mm", u"H:mm:ss", '.', ':', ',', u'\u00A0', ';', u"", u"", u"\u20BD", 3, 8},
    {"zh-CN", u"yyyy/M/d", u"yyyy'\u5E74'M'\u6708'd'\u65E5'", u"H:mm", u"H:mm:ss", '/', ':', '.', ',', ',', u"\u4E0A\u5348", u"\u4E0B\u5348", u"\u00A5", 0, 2},
    {"sl-SI", u"d. MM. yyyy", u"dddd, d. MMMM yyyy", u"H:mm", u"H:mm:ss", '.', ':', ',', '.', ';', u"", u"", u"\u20AC", 3, 8},
    {"fi-FI", u"d.M.yyyy", u"dddd d. MMMM yyyy", u"H.mm", u"H.mm.ss", '.', '.', ',', u'\u00A0', ';', u"ap.", u"ip.", u"\u20AC", 3, 8},
    {"da-DK", u"dd-MM-yyyy", u"dddd 'den' d. MMMM yyyy", u"HH:mm", u"HH:mm:ss", '-', ':', ',', '.', ';', u"", u"", u"kr.", 2, 12},
    {"pl-PL", u"dd.MM.yyyy", u"d MMMM yyyy", u"HH:mm", u"HH:mm:ss", '.', ':', ',', u'\u00A0', ';', u"", u"", u"z\u0142", 3, 8},
    {"id-ID", u"dd/MM/yyyy", u"dd MMMM yyyy", u"HH:mm", u"HH:mm:ss", '/', ':', ',', '.', ';', u"", u"", u"Rp", 0, 0},
    {"de-AT", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm", u"HH:mm:ss", '.', ':', ',', '.', ';', u"", u"", u"\u20AC", 2, 9},
    {"de-CH", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm", u"HH:mm:ss", '.', ':', '.', '\'', ';', u"", u"", u"CHF", 2, 2},
    {"en-GB", u"dd/MM/yyyy", u"dd MMMM yyyy", u"HH:mm", u"HH:mm:ss", '/', ':', '.', ',', ',', u"am", u"pm", u"\u00A3", 0, 1},
};

QString Primary(const QString &tag) { return tag.section(QLatin1Char('-'), 0, 0).trimmed().toLower(); }

QStringList Split(const char16_t *joined) { return QString::fromUtf16(joined).split(QLatin1Char('|')); }

void FillNames(TFormatSettings &fs, const QString &tag)
{
    const QString primary = Primary(tag);
    if (primary == QLatin1String("de")) {
        fs.ShortMonthNames = Split(u"Jan|Feb|Mrz|Apr|Mai|Jun|Jul|Aug|Sep|Okt|Nov|Dez");
        fs.LongMonthNames = Split(u"Januar|Februar|M\u00E4rz|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember");
        fs.ShortDayNames = Split(u"So|Mo|Di|Mi|Do|Fr|Sa");
        fs.LongDayNames = Split(u"Sonntag|Montag|Dienstag|Mittwoch|Donnerstag|Freitag|Samstag");
        return;
    }
    if (primary == QLatin1String("en")) {
        fs.ShortMonthNames = Split(u"Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec");
        fs.LongMonthNames = Split(u"January|February|March|April|May|June|July|August|September|October|November|December");
        fs.ShortDayNames = Split(u"Sun|Mon|Tue|Wed|Thu|Fri|Sat");
        fs.LongDayNames = Split(u"Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday");
        return;
    }
    const QLocale locale(QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')));
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames << locale.standaloneMonthName(m, QLocale::ShortFormat);
        fs.LongMonthNames << locale.standaloneMonthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday = 1 .. Sunday = 7
        fs.ShortDayNames << locale.standaloneDayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames << locale.standaloneDayName(qtDay, QLocale::LongFormat);
    }
}

const FormatRow &FindFormatRow(const QString &languageTag)
{
    const QString tag = languageTag.trimmed().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const FormatRow &row : FormatTable)
        if (tag.compare(QLatin1String(row.Tag), Qt::CaseInsensitive) == 0)
            return row;
    const QString primary = Primary(tag);
    for (const FormatRow &row : FormatTable)
        if (Primary(QLatin1String(row.Tag)) == primary)
            return row;
    return FormatTable[1]; // en-US
}

TFormatSettings &CurrentSettings()
{
    static TFormatSettings settings = FormatSettingsForLanguage(EnvironmentLanguageTag());
    return settings;
}

TFormatSettings &SavedSettings()
{
    static TFormatSettings settings = CurrentSettings();
    return settings;
}

} // namespace

TFormatSettings FormatSettingsForLanguage(const QString &languageTag)
{
    const FormatRow &row = FindFormatRow(languageTag);
    TFormatSettings fs;
    fs.CurrencyString = QString::fromUtf16(row.Currency);
    fs.CurrencyFormat = row.CurrFormat;
    fs.CurrencyDecimals = 2;
    fs.DateSeparator = QChar(row.DateSep);
    fs.TimeSeparator = QChar(row.TimeSep);
    fs.ListSeparator = QChar(row.ListSep);
    fs.ShortDateFormat = QString::fromUtf16(row.ShortDate);
    fs.LongDateFormat = QString::fromUtf16(row.LongDate);
    fs.TimeAMString = QString::fromUtf16(row.AM);
    fs.TimePMString = QString::fromUtf16(row.PM);
    fs.ShortTimeFormat = QString::fromUtf16(row.ShortTime);
    fs.LongTimeFormat = QString::fromUtf16(row.LongTime);
    fs.ThousandSeparator = QChar(row.ThSep);
    fs.DecimalSeparator = QChar(row.DecSep);
    fs.TwoDigitYearCenturyWindow = 50;
    fs.NegCurrFormat = row.NegCurrFormat;
    FillNames(fs, QLatin1String(row.Tag));
    return fs;
}

QString EnvironmentLanguageTag()
{
    const QString name = QLocale::system().name(); // "de_DE"; "C" for the C/POSIX locale
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QStringLiteral("en-US");
    return QString(name).replace(QLatin1Char('_'), QLatin1Char('-'));
}

const TFormatSettings &FormatSettings() { return CurrentSettings(); }

void SetFormatSettings(const TFormatSettings &settings) { CurrentSettings() = settings; }

const TFormatSettings &DefaultFormatSettings() { return SavedSettings(); }

void SaveDefaultFormatSettings() { SavedSettings() = CurrentSettings(); }

void ApplyFormatLanguage(const QString &languageTag)
{
    SetFormatSettings(FormatSettingsForLanguage(languageTag));
    SaveDefaultFormatSettings();
}

void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

// =============================================================================================
// Locale-aware comparison

namespace {

// Collators of the program's locale, per thread (QCollator is not thread-safe), rebuilt
// when the default locale changes.
QCollator &ThreadCollator(bool caseSensitive)
{
    struct Cache
    {
        QLocale Locale;
        QCollator Sensitive;
        QCollator Insensitive;
        bool Ready = false;
    };
    thread_local Cache cache;
    const QLocale locale;
    if (!cache.Ready || cache.Locale != locale) {
        cache.Locale = locale;
        cache.Sensitive = QCollator(locale);
        cache.Sensitive.setCaseSensitivity(Qt::CaseSensitive);
        cache.Insensitive = QCollator(locale);
        cache.Insensitive.setCaseSensitivity(Qt::CaseInsensitive);
        cache.Ready = true;
    }
    return caseSensitive ? cache.Sensitive : cache.Insensitive;
}

} // namespace

int AnsiCompareStr(const QString &a, const QString &b) { return ThreadCollator(true).compare(a, b); }

int AnsiCompareText(const QString &a, const QString &b) { return ThreadCollator(false).compare(a, b); }

QCollatorSortKey AnsiSortKey(const QString &text, bool caseSensitive)
{
    return ThreadCollator(caseSensitive).sortKey(text);
}

// =============================================================================================
// Fields

namespace {

// Start and end (exclusive) of field Index (1-based); false when there is no such field.
bool FieldBounds(const QString &text, const QString &sep, int index, qsizetype &start, qsizetype &end)
{
    if (index < 1 || text.isEmpty())
        return false;
    if (sep.isEmpty()) {
        start = 0;
        end = text.size();
        return index == 1;
    }
    start = 0;
    for (int i = 1; i < index; ++i) {
        const qsizetype p = text.indexOf(sep, start);
        if (p < 0)
            return false;
        start = p + sep.size();
    }
    const qsizetype p = text.indexOf(sep, start);
    end = p < 0 ? text.size() : p;
    return true;
}

} // namespace

int FieldCount(const QString &text, const QString &sep)
{
    if (text.isEmpty())
        return 0;
    if (sep.isEmpty())
        return 1;
    return int(text.count(sep)) + 1;
}

QString GetField(const QString &text, const QString &sep, int index)
{
    qsizetype start, end;
    return FieldBounds(text, sep, index, start, end) ? text.mid(start, end - start) : QString();
}

int GetFieldInt(const QString &text, const QString &sep, int index, int def)
{
    const QString field = GetField(text, sep, index).trimmed();
    if (!IsIntegerStr(field))
        return def;
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? value : def;
}

int GetFieldIndex(const QString &text, const QString &sep, const QString &value, bool caseSensitive)
{
    if (text.isEmpty())
        return value.isEmpty() || (caseSensitive ? AnsiSameStr(QString(), value) : AnsiSameText(QString(), value)) ? 1 : 0;
    qsizetype start = 0;
    for (int index = 1;; ++index) {
        const qsizetype p = sep.isEmpty() ? -1 : text.indexOf(sep, start);
        const QString field = text.mid(start, (p < 0 ? text.size() : p) - start);
        if (caseSensitive ? AnsiSameStr(field, value) : AnsiSameText(field, value))
            return index;
        if (p < 0)
            return 0;
        start = p + sep.size();
    }
}

QString GetFieldRange(const QString &text, const QString &sep, int fromIndex, int toIndex)
{
    if (fromIndex < 1)
        fromIndex = 1;
    if (toIndex < fromIndex)
        return QString();
    qsizetype start, end;
    if (!FieldBounds(text, sep, fromIndex, start, end))
        return QString();
    for (int i = fromIndex; i < toIndex && end < text.size(); ++i) {
        const qsizetype p = text.indexOf(sep, end + sep.size());
        end = p < 0 ? text.size() : p;
    }
    return text.mid(start, end - start);
}

void SetField(QString &text, const QString &sep, int index, const QString &value)
{
    if (index < 1)
        return;
    qsizetype start, end;
    if (FieldBounds(text, sep, index, start, end))
        text.replace(start, end - start, value);
    else
        text = AddWithSep(text, sep, value);
}

void DeleteField(QString &text, const QString &sep, int index)
{
    qsizetype start, end;
    if (!FieldBounds(text, sep, index, start, end))
        return;
    if (index > 1)
        text.remove(start - sep.size(), end - start + sep.size()); // with the separator before it
    else if (end < text.size())
        text.remove(0, end + sep.size()); // field 1 with the separator after it
    else
        text.clear();
}

int MaxFieldLength(const QString &text, const QString &sep)
{
    if (text.isEmpty())
        return 0;
    if (sep.isEmpty())
        return int(text.size());
    qsizetype best = 0, start = 0;
    for (;;) {
        const qsizetype p = text.indexOf(sep, start);
        const qsizetype end = p < 0 ? text.size() : p;
        best = qMax(best, end - start);
        if (p < 0)
            return int(best);
        start = p + sep.size();
    }
}

QString GetSplitPart(const QString &text, const QString &sep, int part)
{
    const qsizetype p = sep.isEmpty() ? -1 : text.indexOf(sep);
    if (part <= 1)
        return p < 0 ? text : text.left(p);
    return p < 0 ? QString() : text.mid(p + sep.size());
}

TIntArray StrToIntArray(const QString &text, const QString &sep)
{
    TIntArray result;
    const int count = FieldCount(text, sep);
    result.reserve(count);
    qsizetype start = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype p = sep.isEmpty() ? -1 : text.indexOf(sep, start);
        const QString field = text.mid(start, (p < 0 ? text.size() : p) - start).trimmed();
        bool ok = false;
        const int value = field.toInt(&ok);
        if (!IsIntegerStr(field) || !ok)
            return TIntArray();
        result.append(value);
        start = p + sep.size();
    }
    return result;
}

QString IntArrayToStr(const TIntArray &values, const QString &sep)
{
    QString result;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            result += sep;
        result += QString::number(values.at(i));
    }
    return result;
}

QString AddWithSep(const QString &acc, const QString &sep, const QString &item)
{
    return acc.isEmpty() ? item : acc + sep + item;
}

QString ConcatWithSep(const QString &a, const QString &b, const QString &sep)
{
    return !a.isEmpty() && !b.isEmpty() ? a + sep + b : a + b;
}

QString JoinStrings(const QStringList &values, const QString &sep)
{
    QString result;
    for (const QString &v : values)
        if (!v.isEmpty())
            result = AddWithSep(result, sep, v);
    return result;
}

// =============================================================================================
// Characters, widths and trimming

QString CharStr(QChar ch, int count) { return count > 0 ? QString(count, ch) : QString(); }

QString Spaces(int count) { return CharStr(QLatin1Char(' '), count); }

QString PadRight(const QString &text, int width, QChar fill)
{
    if (width <= 0)
        return QString();
    return text.size() >= width ? text.left(width) : text + CharStr(fill, width - int(text.size()));
}

QString PadLeft(const QString &text, int width, QChar fill)
{
    if (width <= 0)
        return QString();
    return text.size() >= width ? text.right(width) : CharStr(fill, width - int(text.size())) + text;
}

QString PadCenter(const QString &text, int width, QChar fill)
{
    if (width <= 0)
        return QString();
    if (text.size() >= width)
        return text.left(width);
    const int missing = width - int(text.size());
    return CharStr(fill, missing / 2) + text + CharStr(fill, missing - missing / 2);
}

QString RightChars(const QString &text, int count) { return count <= 0 ? QString() : text.right(count); }

QString StrFromBuf(const QChar *buffer, int length)
{
    return buffer && length > 0 ? QString(buffer, length) : QString();
}

QString TrimCharset(const QString &text, const TCharset &chars, bool left, bool right)
{
    qsizetype first = 0, last = text.size();
    if (left)
        while (first < last && chars.Contains(text.at(first)))
            ++first;
    if (right)
        while (last > first && chars.Contains(text.at(last - 1)))
            --last;
    return text.mid(first, last - first);
}

namespace {

template <class Keep>
QString FilterChars(const QString &text, Keep keep)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (keep(c))
            result += c;
    return result;
}

} // namespace

QString KeepChars(const QString &text, const QString &allowed)
{
    return FilterChars(text, [&](QChar c) { return allowed.contains(c); });
}

QString KeepCharsInSet(const QString &text, const TCharset &chars)
{
    return FilterChars(text, [&](QChar c) { return chars.Contains(c); });
}

QString DeleteCharsInSet(const QString &text, const TCharset &chars)
{
    return FilterChars(text, [&](QChar c) { return !chars.Contains(c); });
}

QByteArray DeleteCharsInSet(const QByteArray &text, const TCharset &chars)
{
    QByteArray result;
    result.reserve(text.size());
    for (char c : text)
        if (!chars.Contains(int(uchar(c))))
            result += c;
    return result;
}

QString CollapseCharRuns(const QString &text, const TCharset &chars, QChar ch)
{
    TCharset set = chars;
    set.Include(ch.unicode());
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (set.Contains(c) && i + 1 < text.size() && set.Contains(text.at(i + 1))) {
            while (i + 1 < text.size() && set.Contains(text.at(i + 1)))
                ++i;
            result += ch;
        } else {
            result += c;
        }
    }
    return result;
}

QString PackWhitespace(const QString &text)
{
    return CollapseCharRuns(TrimCharset(text, WhitespaceChars), WhitespaceChars, QLatin1Char(' '));
}

QString CamelCaseIdent(const QString &text)
{
    QString s = TrimCharset(text, TCharset{' '});
    if (s.isEmpty())
        return s;
    s = s.left(1) + s.mid(1).toLower();
    QString result;
    result.reserve(s.size());
    bool upperNext = false;
    for (QChar c : s) {
        if (c == QLatin1Char('_')) {
            upperNext = true;
            continue;
        }
        if (c == QLatin1Char('$')) {
            result += QLatin1Char('_');
            upperNext = true;
            continue;
        }
        result += upperNext ? c.toUpper() : c;
        upperNext = false;
    }
    return result;
}

namespace {

bool IsBlankLine(const QString &line, const TCharset &chars)
{
    for (QChar c : line)
        if (!chars.Contains(c) && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    return true;
}

qsizetype LeadingCount(const QString &line, const TCharset &chars)
{
    qsizetype n = 0;
    while (n < line.size() && chars.Contains(line.at(n)))
        ++n;
    return n;
}

} // namespace

void TrimTextLines(QStringList &lines, int options, const TCharset &chars)
{
    QStringList l = lines;
    if (options & ttlDeleteLeadBlank)
        while (!l.isEmpty() && IsBlankLine(l.first(), chars))
            l.removeFirst();
    if (options & ttlDeleteTrailBlank)
        while (!l.isEmpty() && IsBlankLine(l.last(), chars))
            l.removeLast();
    if (options & ttlDeleteAllBlank)
        l.removeIf([&](const QString &s) { return IsBlankLine(s, chars); });
    if ((options & ttlStripIndent) && !(options & ttlTrimLeft)) {
        if (options & ttlTrimRight)
            for (QString &s : l)
                s = TrimCharset(s, chars, false, true);
        qsizetype indent = 10000;
        for (const QString &s : l) {
            if (indent == 0)
                break;
            if (!IsBlankLine(s, chars))
                indent = qMin(indent, LeadingCount(s, chars));
        }
        for (QString &s : l)
            s.remove(0, indent);
    }
    if (options & (ttlTrimLeft | ttlTrimRight))
        for (QString &s : l)
            s = TrimCharset(s, chars, options & ttlTrimLeft, options & ttlTrimRight);
    lines = l;
}

QString TrimTextLines(const QString &text, int options, const TCharset &chars)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    TrimTextLines(lines, options, chars);
    return lines.join(QStringLiteral("\r\n"));
}

// =============================================================================================
// Numbers

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

bool IsIntegerStr(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')))
        i = 1;
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!IsDigit(text.at(i)))
            return false;
    return true;
}

bool IsNumberStr(const QString &text, QChar decSep, QChar thSep)
{
    if (text.isEmpty())
        return false;
    const qsizetype p = text.indexOf(decSep) + 1; // 1-based, 0 when none
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i == p)
            continue;
        const QChar c = text.at(i - 1);
        if (IsDigit(c))
            continue;
        if (i == 1 && (c == QLatin1Char('+') || c == QLatin1Char('-')))
            continue;
        if (!thSep.isNull() && c == thSep && (p - i) % 4 == 0)
            continue;
        return false;
    }
    return true;
}

int LeadingIntDef(const QString &text, int def)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == QLatin1Char('-');
    if (negative)
        i = 1;
    qint64 value = 0;
    const qsizetype first = i;
    for (; i < text.size() && IsDigit(text.at(i)); ++i) {
        value = value * 10 + text.at(i).digitValue();
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return def;
    }
    if (i == first)
        return def;
    value = negative ? -value : value;
    return value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max() ? def : int(value);
}

int HexToInt(const QString &text)
{
    if (text.isEmpty() || text.size() > 8)
        return 0;
    quint32 value = 0;
    for (QChar c : text) {
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                      : (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')) ? c.toUpper().unicode() - 'A' + 10
                                                                                             : -1;
        if (d < 0)
            return 0;
        value = value * 16 + quint32(d);
    }
    return int(value);
}

QString IntToStrZeroPad(qint64 value, int width)
{
    const QString digits = QString::number(value);
    return digits.size() >= width ? digits : CharStr(QLatin1Char('0'), width - int(digits.size())) + digits;
}

double StrToFloatSepDef(const QString &text, QChar decSep, double def)
{
    QString s = text;
    if (decSep != QLatin1Char('.')) {
        const qsizetype p = s.indexOf(decSep);
        if (p >= 0)
            s[p] = QLatin1Char('.');
    }
    s = TrimCharset(s, TCharset{' '});
    if (s.isEmpty())
        return def;
    QByteArray latin;
    latin.reserve(s.size());
    for (QChar c : s) {
        if (c.unicode() > 127)
            return def;
        latin += char(c.unicode());
    }
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    // Only digits and a point may start the number (no "inf", "nan", no second sign).
    if (begin == end || !(std::isdigit(uchar(*begin)) || *begin == '.'))
        return def;
    double value = 0;
    const auto r = std::from_chars(begin, end, value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        return def;
    return negative ? -value : value;
}

QString FloatToStrSep(double value, int decimals, QChar decSep, QChar thSep)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    decimals = qBound(0, decimals, 40);

    // The shortest decimal form that reads back as the same double ("1.3525e+02" for 135.25)
    // is rounded in decimal, half away from zero, so ties are ties as the user wrote them.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const std::size_t ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());

    // digits with intLen integer digits (at least one)
    std::string digits;
    int intLen;
    if (exponent >= 0) {
        digits = mantissa;
        intLen = exponent + 1;
        if (int(digits.size()) < intLen)
            digits.append(std::size_t(intLen) - digits.size(), '0');
    } else {
        digits = std::string(std::size_t(-exponent), '0') + mantissa;
        intLen = 1;
    }
    const std::size_t keep = std::size_t(intLen + decimals);
    if (digits.size() <= keep) {
        digits.append(keep - digits.size(), '0');
    } else {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            std::size_t i = keep;
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++intLen;
            } else {
                ++digits[i - 1];
            }
        }
    }

    QString intPart = QString::fromLatin1(digits.data(), intLen);
    if (!thSep.isNull())
        for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
            intPart.insert(pos, thSep);
    QString result;
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (value < 0 && !zero)
        result += QLatin1Char('-');
    result += intPart;
    if (decimals > 0) {
        result += decSep;
        result += QString::fromLatin1(digits.data() + intLen, decimals);
    }
    return result;
}

QString FloatToStrTrim(double value, int decimals, QChar decSep, QChar thSep, bool emptyIfZero)
{
    if (emptyIfZero && value == 0)
        return QString();
    QString s = FloatToStrSep(value, decimals, decSep, thSep);
    if (decimals > 0 && s.contains(decSep)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(decSep))
            s.chop(1);
    }
    return s;
}

QString FloatToStrLocale(double value, int decimals, bool grouping)
{
    const TFormatSettings &fs = FormatSettings();
    return FloatToStrSep(value, decimals, fs.DecimalSeparator, grouping ? fs.ThousandSeparator : QChar());
}

QString FormatNumberMask(double value, const QString &mask)
{
    const TFormatSettings &fs = FormatSettings();
    return FormatNumberMask(value, mask, fs.DecimalSeparator, fs.ThousandSeparator);
}

QString FormatNumberMask(double value, const QString &mask, QChar decSep, QChar thSep)
{
    // The number part: the first run of "#", "0", "," and "." that holds a digit place.
    qsizetype begin = -1, end = -1;
    for (qsizetype i = 0; i < mask.size();) {
        if (!QStringLiteral("#0,.").contains(mask[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        bool digit = false;
        while (j < mask.size() && QStringLiteral("#0,.").contains(mask[j])) {
            digit |= mask[j] == QLatin1Char('#') || mask[j] == QLatin1Char('0');
            ++j;
        }
        if (digit) {
            begin = i;
            end = j;
            break;
        }
        i = j;
    }
    if (begin < 0)
        return FloatToStrTrim(value, 15, decSep);
    const QString number = mask.mid(begin, end - begin);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? number : number.left(point);
    QString decPart = point < 0 ? QString() : number.mid(point + 1);
    decPart.remove(QLatin1Char(','));
    decPart.remove(QLatin1Char('.'));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int maxDec = int(decPart.size());
    const int minDec = int(decPart.lastIndexOf(QLatin1Char('0')) + 1);

    QString digits = FloatToStrSep(std::fabs(value), maxDec, QLatin1Char('.'));
    QString intDigits = digits.section(QLatin1Char('.'), 0, 0);
    QString decDigits = digits.section(QLatin1Char('.'), 1);
    while (decDigits.size() > minDec && decDigits.endsWith(QLatin1Char('0')))
        decDigits.chop(1);
    if (intDigits == QLatin1String("0") && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(QLatin1Char('0'));
    if (grouping && !thSep.isNull())
        for (qsizetype p = intDigits.size() - 3; p > 0; p -= 3)
            intDigits.insert(p, thSep);
    QString text = intDigits;
    if (!decDigits.isEmpty())
        text += decSep + decDigits;
    const bool zero = !std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    if (value < 0 && !zero)
        text.prepend(QLatin1Char('-'));
    return mask.left(begin) + text + mask.mid(end);
}

int CountDecimals(const QString &text, QChar decSep)
{
    const QString s = DeleteCharsInSet(text, TCharset{' ', '\t', 0xA0});
    const qsizetype p = s.indexOf(decSep);
    return p < 0 ? 0 : int(s.size() - p - 1);
}

QString ByteSizeStr(qint64 size, int decimals, QChar decSep, QChar thSep)
{
    if (decSep.isNull())
        decSep = DefaultFormatSettings().DecimalSeparator;
    if (thSep.isNull())
        thSep = DefaultFormatSettings().ThousandSeparator;
    const double sign = size < 0 ? -1.0 : 1.0;
    const double absSize = std::fabs(double(size));
    static const struct { double Div; const char *Unit; } units[] = {
        {1099511627776.0, " TB"}, {1073741824.0, " GB"}, {1048576.0, " MB"}, {1024.0, " KB"}};
    for (const auto &u : units) {
        const double q = absSize / u.Div;
        if (q > 1)
            return FloatToStrTrim(sign * q, decimals, decSep, thSep, true) + QLatin1String(u.Unit);
    }
    return CountWithNoun(size, QStringLiteral("Bytes"), QStringLiteral("Byte"), false);
}

QString CountWithNoun(qint64 count, const QString &plural, const QString &singular, bool emptyIfZero)
{
    if (count == 0 && emptyIfZero)
        return QString();
    if (count == 1)
        return QStringLiteral("1 ") + singular;
    return QString::number(count) + QLatin1Char(' ') + plural;
}

// =============================================================================================
// Composition

QString EncloseNonEmpty(const QString &value, const QString &prefix, const QString &suffix, const QString &def)
{
    return value.isEmpty() ? def : prefix + value + suffix;
}

QString FillPlaceholders(const QString &text, const QStringList &values)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("(("), i);
        if (open < 0)
            break;
        qsizetype d = open + 2;
        qint64 n = 0;
        while (d < text.size() && IsDigit(text.at(d)) && n <= values.size()) {
            n = n * 10 + text.at(d).digitValue();
            ++d;
        }
        const bool isPlaceholder = d > open + 2 && text.at(open + 2) != QLatin1Char('0') && n >= 1 && n <= values.size() && QStringView(text).mid(d).startsWith(QLatin1String("))"));
        if (isPlaceholder) {
            result += QStringView(text).mid(i, open - i);
            result += values.at(n - 1);
            i = d + 2;
        } else {
            // keep one "(" and look again from the next character: "(((1))" still finds "((1))"
            result += QStringView(text).mid(i, open + 1 - i);
            i = open + 1;
        }
    }
    result += QStringView(text).mid(i);
    return result;
}

// =============================================================================================
// Loosely typed values

namespace {

bool IsNullVariant(const QVariant &v) { return !v.isValid() || v.isNull(); }

bool IsStringVariant(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

} // namespace

bool VarAsBoolean(const QVariant &value)
{
    if (IsNullVariant(value))
        return false;
    if (IsStringVariant(value)) {
        const QString s = value.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return StrToFloatSepDef(s, QLatin1Char('.'), 0) != 0;
    }
    return value.toBool();
}

qint64 VarAsInt64(const QVariant &value)
{
    if (IsNullVariant(value))
        return 0;
    if (IsStringVariant(value)) {
        const QString s = value.toString().trimmed();
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        return ok && IsIntegerStr(s) ? v : 0;
    }
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    return ok ? v : 0;
}

double VarAsFloat(const QVariant &value)
{
    if (IsNullVariant(value))
        return 0;
    if (IsStringVariant(value)) {
        const QString s = value.toString();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double v = StrToFloatSepDef(s, FormatSettings().DecimalSeparator, nan);
        return std::isnan(v) ? StrToFloatSepDef(s, QLatin1Char('.'), 0) : v;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? v : 0;
}

TDateTime VarAsDateTime(const QVariant &value)
{
    if (IsNullVariant(value))
        return 0;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: return QDateTimeToDateTime(value.toDateTime());
    case QMetaType::QDate: return QDateToDateTime(value.toDate());
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.isValid() ? EncodeTime(t.hour(), t.minute(), t.second(), t.msec()) : 0;
    }
    case QMetaType::QString: {
        const QDateTime dt = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
        return dt.isValid() ? QDateTimeToDateTime(dt) : 0;
    }
    default: break;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? v : 0;
}

QString VarAsString(const QVariant &value)
{
    if (IsNullVariant(value))
        return QString();
    const int id = value.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        QString s = QString::number(value.toDouble(), 'g', 15);
        return s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    }
    return value.toString();
}

// =============================================================================================
// Escaping

namespace {

uint CharCode(QChar c) { return c.unicode(); }
uint CharCode(char c) { return uchar(c); }

// The same escaping for UTF-16 text and 8-bit strings.
template <class Text>
Text XmlEscaped(const Text &text)
{
    Text result;
    result.reserve(text.size() + text.size() / 8);
    for (const auto c : text) {
        const uint code = CharCode(c);
        switch (code) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\'': result += "&apos;"; break;
        default:
            if (code >= 32 || code == 9 || code == 10 || code == 13)
                result += c;
        }
    }
    return result;
}

} // namespace

QString XmlEscape(const QString &text) { return XmlEscaped(text); }

QByteArray XmlEscape(const QByteArray &text) { return XmlEscaped(text); }

// =============================================================================================
// Text files and streams

namespace {

constexpr qint64 DetectBlockSize = 10240;

// Checks the bytes as UTF-8; keeps its state between blocks.
struct Utf8Validator
{
    int Expected = 0; // continuation bytes still expected
    int Result = CpAscii;

    // false once the text is no UTF-8 (Result is then 0)
    bool Feed(const char *data, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i) {
            const uchar b = uchar(data[i]);
            if (b >= 0x80)
                Result = CpUtf8;
            if (Expected > 0) {
                if ((b & 0xC0) != 0x80)
                    return Fail();
                --Expected;
            } else if (b < 0x80) {
                continue;
            } else if ((b & 0xE0) == 0xC0) {
                Expected = 1;
            } else if ((b & 0xF0) == 0xE0) {
                Expected = 2;
            } else if ((b & 0xF8) == 0xF0) {
                Expected = 3;
            } else {
                return Fail(); // a continuation byte where none is expected, or 11111xxx
            }
        }
        return true;
    }
    bool Fail()
    {
        Result = 0;
        return false;
    }
};

template <class E>
[[noreturn]] void ThrowIo(const QIODevice &device, const QString &what)
{
    const QFile *file = qobject_cast<const QFile *>(&device);
    const QString name = file ? file->fileName() : QString();
    throw E(name.isEmpty() ? what + QStringLiteral(": ") + device.errorString()
                           : what + QStringLiteral(" \"") + name + QStringLiteral("\": ") + device.errorString());
}

void SeekStart(QIODevice &stream)
{
    if (!stream.seek(0))
        ThrowIo<EStreamError>(stream, QStringLiteral("Cannot seek"));
}

void WriteAll(QIODevice &stream, const QByteArray &bytes)
{
    if (stream.write(bytes) != bytes.size())
        ThrowIo<EWriteError>(stream, QStringLiteral("Cannot write"));
}

} // namespace

int DetectTextCodePage(QIODevice &stream)
{
    SeekStart(stream);
    const QByteArray head = stream.read(DetectBlockSize);
    int result = -1;
    if (head.startsWith("\xFF\xFE"))
        result = CpUtf16LE;
    else if (head.startsWith("\xFE\xFF"))
        result = CpUtf16BE;
    else if (head.startsWith("\xEF\xBB\xBF"))
        result = CpUtf8;
    if (result < 0) {
        Utf8Validator validator;
        bool valid = validator.Feed(head.constData(), head.size());
        QByteArray block;
        while (valid && !stream.atEnd()) {
            block = stream.read(DetectBlockSize);
            if (block.isEmpty())
                break;
            valid = validator.Feed(block.constData(), block.size());
        }
        if (valid && validator.Expected > 0)
            validator.Fail(); // a sequence still open at the end
        result = validator.Result;
    }
    SeekStart(stream);
    return result;
}

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

QByteArray ReadFileBytes(QFile &file)
{
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        ThrowIo<EReadError>(file, QStringLiteral("Cannot read file"));
    return bytes;
}

void OpenForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        ThrowIo<EFOpenError>(file, QStringLiteral("Cannot open file"));
}

// Text after a byte order mark; without one in the given code page (0: DecodeSystemText).
QString DecodeWithBom(const QByteArray &bytes, int codePageWithoutBom)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodeCodePage(bytes.mid(3), CpUtf8);
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeCodePage(bytes.mid(2), CpUtf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeCodePage(bytes.mid(2), CpUtf16BE);
    return codePageWithoutBom == 0 ? DecodeSystemText(bytes) : DecodeCodePage(bytes, codePageWithoutBom);
}

} // namespace

QString ReadTextFile(const QString &fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    return DecodeWithBom(ReadFileBytes(file), 0);
}

void LoadStringsFromFile(QStringList &strings, const QString &fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    const int cp = DetectTextCodePage(file);
    // ASCII is read as UTF-8, its superset; no valid UTF-8 (0) as 8-bit text
    strings = SplitTextLines(DecodeWithBom(ReadFileBytes(file), cp == CpAscii || cp == CpUtf8 ? CpUtf8 : 0));
}

void WriteStrToStream(QIODevice &stream, const QString &text, int codePage)
{
    WriteAll(stream, EncodeCodePage(text, codePage));
}

void WriteUtf8ToStream(QIODevice &stream, const QString &text, bool withBom)
{
    if (withBom)
        WriteAll(stream, QByteArray("\xEF\xBB\xBF"));
    WriteAll(stream, text.toUtf8());
}

// =============================================================================================
// Password scrambler

namespace {

const char HexDigits[] = "0123456789ABCDEF";

void AppendHex(QString &out, uint byte)
{
    out += QLatin1Char(HexDigits[(byte >> 4) & 0xF]);
    out += QLatin1Char(HexDigits[byte & 0xF]);
}

uchar KeyByte(const QByteArray &key, qsizetype index) { return uchar(key.at(index % key.size())); }

} // namespace

QString ScrambleStr(const QString &value, const QByteArray &key)
{
    if (key.isEmpty())
        return value;
    QString out;
    bool narrow = true;
    for (QChar c : value)
        narrow = narrow && c.unicode() < 0x100;
    if (narrow) {
        out.reserve(value.size() * 2);
        for (qsizetype i = 0; i < value.size(); ++i)
            AppendHex(out, KeyByte(key, i) ^ value.at(i).unicode());
        return out;
    }
    // Second form: a marker (first key byte XOR 8), then the UTF-8 bytes from key position 2
    // (for a one-character key the position wraps back to 1 anyway).
    const QByteArray utf8 = value.toUtf8();
    out.reserve((utf8.size() + 1) * 2);
    AppendHex(out, KeyByte(key, 0) ^ 8u);
    for (qsizetype i = 0; i < utf8.size(); ++i)
        AppendHex(out, KeyByte(key, i + 1) ^ uchar(utf8.at(i)));
    return out;
}

QString UnscrambleStr(const QString &text, const QByteArray &key)
{
    if (key.isEmpty())
        return QString();
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    const QString hex = text.mid(first, last - first).toUpper();
    if (hex.size() % 2 != 0)
        return QString();
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        int pair = 0;
        for (int k = 0; k < 2; ++k) {
            const ushort c = hex.at(i + k).unicode();
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return QString();
            pair = pair * 16 + d;
        }
        bytes += char(pair);
    }
    if (!bytes.isEmpty() && (uchar(bytes.at(0)) ^ KeyByte(key, 0)) == 8) {
        QByteArray utf8;
        utf8.reserve(bytes.size() - 1);
        for (qsizetype i = 1; i < bytes.size(); ++i)
            utf8 += char(uchar(bytes.at(i)) ^ KeyByte(key, i));
        return QString::fromUtf8(utf8);
    }
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out += QChar(ushort(uchar(bytes.at(i)) ^ KeyByte(key, i)));
    return out;
}
