#pragma once

// Free functions on text used by every program of the suite: separated fields, widths and
// trimming, number text in both decimal conventions, placeholders, loosely typed values,
// XML escaping, code pages and text streams, the password scrambler, and the two program-wide
// start-up values: the ANSI code page and the format settings.
//
// Positions in texts are 1-based, field numbers are 1-based. Conversions never throw for bad
// input: they return the caller's default, 0 or an empty text.

#include "qvu/core/QvuDateTime.h"

#include <QByteArray>
#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <initializer_list>

class QIODevice;

// A set of 8-bit character codes (0-255); a character above U+00FF is never a member.
class TCharset
{
public:
    constexpr TCharset() = default;
    constexpr TCharset(std::initializer_list<int> codes)
    {
        for (int c : codes)
            Include(c);
    }
    // The codes first..last (inclusive).
    static constexpr TCharset Range(int first, int last)
    {
        TCharset s;
        for (int c = first; c <= last; ++c)
            s.Include(c);
        return s;
    }
    // Every character of the text that is below U+0100.
    static TCharset Of(QStringView chars);

    constexpr TCharset &Include(int code)
    {
        if (code >= 0 && code < 256)
            FBits[code >> 6] |= quint64(1) << (code & 63);
        return *this;
    }
    constexpr TCharset &Exclude(int code)
    {
        if (code >= 0 && code < 256)
            FBits[code >> 6] &= ~(quint64(1) << (code & 63));
        return *this;
    }
    constexpr bool Contains(int code) const
    {
        return code >= 0 && code < 256 && (FBits[code >> 6] >> (code & 63)) & 1;
    }
    constexpr bool Contains(QChar ch) const { return Contains(int(ch.unicode())); }
    constexpr TCharset operator+(const TCharset &other) const
    {
        TCharset s = *this;
        for (int i = 0; i < 4; ++i)
            s.FBits[i] |= other.FBits[i];
        return s;
    }
    constexpr bool operator==(const TCharset &other) const = default;

private:
    quint64 FBits[4] = {0, 0, 0, 0};
};

// TAB, LF, CR and blank.
inline constexpr TCharset WhitespaceChars{9, 10, 13, 32};

using TStringArray = QStringList;
using TStringTable = QList<TStringArray>;
using TIntArray = QList<int>;

// ---------------------------------------------------------------------------------------------
// Start-up values: ANSI code page and format settings

// The program-wide "system ANSI code page": 65001 (UTF-8) unless the environment variable
// QVU_ANSI_CODEPAGE names another available code page (e.g. 1252). Read at first use.
int SystemAnsiCodePage();
// Replaces the program-wide code page (program start, tests); an unavailable one is ignored.
void SetSystemAnsiCodePage(int codePage);
// The code page QVU_ANSI_CODEPAGE asks for now, or 65001 when unset, malformed or unavailable.
int AnsiCodePageFromEnvironment();
// Whether text can be converted to and from the Windows code page identifier (1200, 1201,
// 65001, 20127, the windows-125x, ISO-8859 and IBM code pages, ...).
bool IsCodePageAvailable(int codePage);
// Text to bytes in a code page (0 = SystemAnsiCodePage). Characters the code page cannot
// represent become "?". 1200/1201 give UTF-16 little/big-endian bytes, no byte order mark.
// Throws EQvuError for an unavailable code page.
QByteArray EncodeCodePage(const QString &text, int codePage = 0);
// Bytes in a code page (0 = SystemAnsiCodePage) to text. Throws EQvuError for an unavailable
// code page.
QString DecodeCodePage(const QByteArray &bytes, int codePage = 0);
// The code page of 8-bit text that is no UTF-8 (files written on Windows): the system code
// page, or Windows-1252 where that is UTF-8.
int EightBitTextCodePage();
// Bytes in the system code page to text; where that is UTF-8, bytes that are no valid UTF-8
// are read in EightBitTextCodePage instead of turning letters into U+FFFD.
QString DecodeSystemText(const QByteArray &bytes);

// Fixed tables of the 8-bit code pages older databases were written in: the characters of the
// bytes 0x80 to 0xFF, each equal to the published code page, with the bytes the code page
// leaves unassigned mapped to the code point of the same number. Used where the stored bytes
// of a text must be read by a code page the user chooses, whatever the program's own.
using TCharArray = std::array<char16_t, 128>;
using PCharArray = const TCharArray *;
extern const TCharArray CharArray1252; // Windows-1252 (Western)
extern const TCharArray CharArray1250; // Windows-1250 (Central European)
// The text of 8-bit bytes by a table: a byte below 0x80 is the character of the same code, a
// byte from 0x80 on the table's entry at byte - 0x80. One character per byte.
QString RawToWide(const QByteArray &raw, PCharArray table);

// Windows-like format settings of one language. Date and time formats use the Windows letters
// (d, M, y, H/h, m, s, tt, quoted literals); "/" and ":" in them stand for DateSeparator and
// TimeSeparator.
struct TFormatSettings
{
    QString CurrencyString;
    quint8 CurrencyFormat = 0;
    quint8 CurrencyDecimals = 2;
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ListSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString TimeAMString;
    QString TimePMString;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QStringList ShortMonthNames; // 12, January first
    QStringList LongMonthNames;  // 12
    QStringList ShortDayNames;   // 7, Sunday first
    QStringList LongDayNames;    // 7
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    quint16 TwoDigitYearCenturyWindow = 50;
    quint8 NegCurrFormat = 0;

    bool operator==(const TFormatSettings &) const = default;
};

// The format settings of a language tag ("de-DE", "de_AT", "en", ...) from the built-in table
// of the program's languages: the exact tag first, then the first row of the same primary
// language, else English (United States).
TFormatSettings FormatSettingsForLanguage(const QString &languageTag);
// The language tag of the process environment's locale (LC_ALL, LC_NUMERIC, LANG), e.g.
// "de-DE"; "en-US" for the C/POSIX locale.
QString EnvironmentLanguageTag();
// The program's current format settings; at start those of the environment's language.
const TFormatSettings &FormatSettings();
void SetFormatSettings(const TFormatSettings &settings);
// The copy of the format settings saved at start (or by the last SaveDefaultFormatSettings).
const TFormatSettings &DefaultFormatSettings();
void SaveDefaultFormatSettings();
// Makes a language's table formats the program's format settings and saves them as the
// default copy: what the main program does once it knows the user's language.
void ApplyFormatLanguage(const QString &languageTag);
// Sets the C library's numeric locale to "C". Qt's application object takes every category
// from the system when it is created, so printf/strtod and the libraries built on them
// (libxlsxwriter) would write and read the system's decimal comma in files for other programs.
// Every program calls this right after creating its application object; what the user reads
// is formatted through the format settings above.
void UseCNumericLocale();

// Locale-aware comparison (the program's locale) with case (AnsiCompareStr) or without
// (AnsiCompareText): negative, zero or positive.
int AnsiCompareStr(const QString &a, const QString &b);
int AnsiCompareText(const QString &a, const QString &b);
inline bool AnsiSameStr(const QString &a, const QString &b) { return AnsiCompareStr(a, b) == 0; }
inline bool AnsiSameText(const QString &a, const QString &b) { return AnsiCompareText(a, b) == 0; }
// The sort key of the same comparison, for sorting many texts: keys compare as
// AnsiCompareStr / AnsiCompareText compare their texts.
QCollatorSortKey AnsiSortKey(const QString &text, bool caseSensitive);

// ---------------------------------------------------------------------------------------------
// Fields: a text split at every occurrence of Sep (searched left to right, no overlap). A text
// with k separators has k + 1 fields; the empty text has none. Sep must not be empty (an empty
// Sep treats the whole text as one field).

int FieldCount(const QString &text, const QString &sep);
QString GetField(const QString &text, const QString &sep, int index);
int GetFieldInt(const QString &text, const QString &sep, int index, int def);
// Number of the first field equal to Value (locale-aware), 0 when none; an empty text has
// one empty field here.
int GetFieldIndex(const QString &text, const QString &sep, const QString &value, bool caseSensitive);
// From the start of field FromIndex to the end of field ToIndex, inner separators included.
QString GetFieldRange(const QString &text, const QString &sep, int fromIndex, int toIndex);
// Replaces field Index; beyond the last field Value is appended as the next field.
void SetField(QString &text, const QString &sep, int index, const QString &value);
// Removes field Index with one separator (the one before it; for field 1 the one after it).
void DeleteField(QString &text, const QString &sep, int index);
int MaxFieldLength(const QString &text, const QString &sep);
// Part <= 1: the text before the first Sep (all of it without Sep); Part >= 2: after it.
QString GetSplitPart(const QString &text, const QString &sep, int part);
// The trimmed fields as integers; empty when any field is no integer.
TIntArray StrToIntArray(const QString &text, const QString &sep);
QString IntArrayToStr(const TIntArray &values, const QString &sep);
QString AddWithSep(const QString &acc, const QString &sep, const QString &item);
QString ConcatWithSep(const QString &a, const QString &b, const QString &sep);
// The non-empty values joined with Sep.
QString JoinStrings(const QStringList &values, const QString &sep);

// ---------------------------------------------------------------------------------------------
// Characters, widths and trimming

QString CharStr(QChar ch, int count);
QString Spaces(int count);
QString PadRight(const QString &text, int width, QChar fill = QLatin1Char(' '));
QString PadLeft(const QString &text, int width, QChar fill = QLatin1Char(' '));
QString PadCenter(const QString &text, int width, QChar fill = QLatin1Char(' '));
QString RightChars(const QString &text, int count);
QString StrFromBuf(const QChar *buffer, int length);
QString TrimCharset(const QString &text, const TCharset &chars, bool left = true, bool right = true);
QString KeepChars(const QString &text, const QString &allowed);
QString KeepCharsInSet(const QString &text, const TCharset &chars);
QString DeleteCharsInSet(const QString &text, const TCharset &chars);
QByteArray DeleteCharsInSet(const QByteArray &text, const TCharset &chars);
inline QString DeleteCharsInSet(const char *text, const TCharset &chars) { return DeleteCharsInSet(QString::fromUtf8(text), chars); }
// Every run of two or more characters of Chars (Ch added) becomes the single character Ch.
QString CollapseCharRuns(const QString &text, const TCharset &chars, QChar ch);
// Trimmed of whitespace, inner whitespace runs of two or more collapsed to one blank.
QString PackWhitespace(const QString &text);
// Display form of a database identifier: 'RDB$RELATION_NAME' -> 'Rdb_RelationName'.
QString CamelCaseIdent(const QString &text);

// Options of TrimTextLines (bits).
enum : int {
    ttlStripIndent = 1,      // cut the common indentation
    ttlTrimLeft = 2,         // strip leading characters of the set from each line
    ttlTrimRight = 4,        // strip trailing characters of the set from each line
    ttlDeleteLeadBlank = 8,  // remove blank lines at the start
    ttlDeleteTrailBlank = 16, // remove blank lines at the end
    ttlDeleteAllBlank = 32,  // remove every blank line
};
void TrimTextLines(QStringList &lines, int options, const TCharset &chars = WhitespaceChars);
// The same on a text whose lines end with CR LF.
QString TrimTextLines(const QString &text, int options, const TCharset &chars = WhitespaceChars);

// ---------------------------------------------------------------------------------------------
// Numbers. A null QChar as separator stands for "none".

// An optional "+" or "-" followed by one or more decimal digits, nothing else.
bool IsIntegerStr(const QString &text);
// The shape of a number with decimal separator DecSep and thousands separator ThSep.
bool IsNumberStr(const QString &text, QChar decSep, QChar thSep);
// The integer of the leading digits after an optional "-"; Default when none (or too large).
int LeadingIntDef(const QString &text, int def);
// Hexadecimal digits (at most 8) as an integer; 0 when not a hexadecimal number.
int HexToInt(const QString &text);
// Zeros in front of the whole decimal text, minus sign included: (-5, 4) -> "00-5".
QString IntToStrZeroPad(qint64 value, int width);
// A number whose decimal separator is DecSep; Default when empty or no complete number.
double StrToFloatSepDef(const QString &text, QChar decSep, double def);

// The program's one float formatter: fixed point with Decimals decimals, rounded half away
// from zero on the value's shortest decimal form (135.25 -> "135.3" although the double is a
// hair below), DecSep as decimal separator, ThSep grouping thousands (null: no grouping).
QString FloatToStrSep(double value, int decimals, QChar decSep, QChar thSep = QChar());
// FloatToStrSep, then trailing zeros and a trailing DecSep removed; empty when EmptyIfZero
// and the value is exactly 0.
QString FloatToStrTrim(double value, int decimals, QChar decSep, QChar thSep = QChar(), bool emptyIfZero = false);
// FloatToStrSep with the program's decimal separator (and its thousands separator when
// Grouping): the form for pages, grids, printouts and exports.
QString FloatToStrLocale(double value, int decimals, bool grouping = false);
// A number by a picture mask, as Delphi's FormatFloat reads one section: text before and after the
// number part is kept; in the number part "0" is a digit always shown, "#" one shown only when
// needed, "," before the point groups thousands, "." is the decimal separator. So "#0.00" gives
// 0.9 as "0,90", "##.0" gives 0.5 as ",5", "#,##" gives 0 as "", "#0.0%" gives 95.34 as "95,3%".
// Rounded as FloatToStrSep; the separators are those of FormatSettings() unless given; no
// minus sign for a value that rounds to zero. A mask without a number part gives the value
// with up to 15 decimals.
QString FormatNumberMask(double value, const QString &mask);
QString FormatNumberMask(double value, const QString &mask, QChar decSep, QChar thSep);
// Characters after the first DecSep once blanks, tabs and no-break spaces are removed.
int CountDecimals(const QString &text, QChar decSep);
// A byte count in the largest fitting unit: "1024 Bytes", "1 KB", "-2 KB", "1.5 GB".
// Null separators take those of DefaultFormatSettings.
QString ByteSizeStr(qint64 size, int decimals, QChar decSep = QChar(), QChar thSep = QChar());
QString CountWithNoun(qint64 count, const QString &plural, const QString &singular, bool emptyIfZero = false);

// ---------------------------------------------------------------------------------------------
// Composition

inline QString IfThenStr(bool condition, const QString &a, const QString &b = QString()) { return condition ? a : b; }
inline int IfThenInt(bool condition, int a, int b = 0) { return condition ? a : b; }
QString EncloseNonEmpty(const QString &value, const QString &prefix, const QString &suffix, const QString &def = QString());
// Every "((n))" replaced by Values[n - 1] in one pass: substituted values are not scanned
// again; a placeholder without a value stays as it is.
QString FillPlaceholders(const QString &text, const QStringList &values);

// ---------------------------------------------------------------------------------------------
// Loosely typed values (database fields, automation results): False, 0, 0.0, the zero
// date-time or an empty text for a null or invalid variant and when the conversion fails.

bool VarAsBoolean(const QVariant &value);
qint64 VarAsInt64(const QVariant &value);
double VarAsFloat(const QVariant &value);
TDateTime VarAsDateTime(const QVariant &value);
QString VarAsString(const QVariant &value);

// ---------------------------------------------------------------------------------------------
// Escaping

// For XML character data and attributes: controls 0-8, 11, 12, 14-31 removed; & < > " '
// as entities; TAB, LF, CR and everything else unchanged.
QString XmlEscape(const QString &text);
QByteArray XmlEscape(const QByteArray &text);
inline QString XmlEscape(const char *text) { return XmlEscape(QString::fromUtf8(text)); }

// ---------------------------------------------------------------------------------------------
// Text files and streams. File and stream errors throw EStreamError and its kin
// (EFOpenError, EReadError, EWriteError).

// 1200 (UTF-16LE BOM), 1201 (UTF-16BE BOM), 65001 (UTF-8 BOM or valid UTF-8 with non-ASCII
// bytes), 20127 (pure ASCII) or 0 (not valid UTF-8). Reads from the start in 10240-byte
// blocks and leaves the position at the start.
int DetectTextCodePage(QIODevice &stream);
// Loads the file's lines: with the detected encoding (byte order mark dropped), else as 8-bit
// text (DecodeSystemText).
void LoadStringsFromFile(QStringList &strings, const QString &fileName);
// The text of a file: after a byte order mark in its encoding, without one by DecodeSystemText.
QString ReadTextFile(const QString &fileName);
// Writes Text without byte order mark: 1200 as UTF-16LE, 0 in SystemAnsiCodePage, any other
// value in that code page.
void WriteStrToStream(QIODevice &stream, const QString &text, int codePage);
void WriteUtf8ToStream(QIODevice &stream, const QString &text, bool withBom);
// Lines of a text broken at CR LF, LF or CR; a final line break adds no empty line.
QStringList SplitTextLines(const QString &text);

// ---------------------------------------------------------------------------------------------
// Reversible password scrambler (stored files depend on its exact form): Value XOR Key as
// upper-case hexadecimal text. The key is an 8-bit string given by the caller. Never log or
// show either form of a password.

QString ScrambleStr(const QString &value, const QByteArray &key);
// Empty for an empty key or a text that is no scrambled text.
QString UnscrambleStr(const QString &text, const QByteArray &key);

#include "qvu/core/QvuDynStringTable.h"
