/*
 * Checks text, number, code-page and text-file helpers against exact expected results, mostly
 * through tables of cases whose name or input is printed on failure. Plain text cases go through
 * RunCases, which calls one lambda per case and compares the returned string; cases with other
 * argument types loop over a local struct array. The system code page, the current and default
 * format settings and one environment variable are shared by the whole process. Tests that change
 * them keep the old value and put it back at the end, because other tests compare that state with
 * what the environment yields. The file tests write exact bytes to a temporary directory and read
 * them back through the loaders.
 */
#include "qvu/core/QvuDynStringTable.h"
#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuHtml.h"
#include "qvu/core/QvuStrings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QStringDecoder>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// One row of a text table. Helpers that return a number are wrapped in Str so that they fit the
// same row type.
struct TextCase
{
    const char *name;
    // Holds the call instead of its result, so the helper runs inside the RunCases loop, next to
    // the comparison that reports it.
    std::function<QString()> actual;
    QString expected;
};

// Uses EXPECT, not ASSERT, so one wrong row is reported by name and the remaining rows still run.
void RunCases(const std::vector<TextCase> &cases)
{
    for (const TextCase &c : cases)
        EXPECT_EQ(c.actual(), c.expected) << c.name;
}

// SetField edits its argument in place. Taking the text by value gives it a private copy to
// change, which can then be returned as the result of a table lambda.
QString SetF(QString text, const char *sep, int index, const char *value)
{
    SetField(text, QString::fromLatin1(sep), index, QString::fromLatin1(value));
    return text;
}

// Works like SetF: DeleteField changes the local copy, and the caller receives that copy.
QString DelF(QString text, const char *sep, int index)
{
    DeleteField(text, QString::fromLatin1(sep), index);
    return text;
}

QString Str(int v) { return QString::number(v); }

} // namespace

TEST(Fields, SplittingAndBuilding)
{
    // Field numbers start at 1. An empty text has no fields, while a trailing separator opens one
    // more empty field, so "a;b;" counts 3. Reading outside the range gives an empty string.
    // Writing past the end appends a single field however large the index is: index 5 on "a;b"
    // gives "a;b;x", without empty fields in between. Index 0 leaves the text alone. GetFieldInt
    // ignores blanks around the number and returns the default for bad or overflowing digits; one
    // bad field empties a whole int array.
    RunCases({
        {"count empty", [] { return Str(FieldCount("", ";")); }, "0"},
        {"count one", [] { return Str(FieldCount("a", ";")); }, "1"},
        {"count trailing sep", [] { return Str(FieldCount("a;b;", ";")); }, "3"},
        {"count multi-char sep", [] { return Str(FieldCount("a\r\nb\r\nc", "\r\n")); }, "3"},
        {"get 2", [] { return GetField("a;b;c", ";", 2); }, "b"},
        {"get empty last", [] { return GetField("a;b;", ";", 3); }, ""},
        {"get beyond", [] { return GetField("a;b", ";", 3); }, ""},
        {"get zero", [] { return GetField("a;b", ";", 0); }, ""},
        {"get multi-char sep", [] { return GetField("sec\rentry\rdef", "\r", 3); }, "def"},
        {"get no overlap", [] { return GetField("a||||b", "||", 2); }, ""},
        {"get int", [] { return Str(GetFieldInt("x| 42 |y", "|", 2, -1)); }, "42"},
        {"get int bad", [] { return Str(GetFieldInt("x|4a|y", "|", 2, -1)); }, "-1"},
        {"get int overflow", [] { return Str(GetFieldInt("99999999999", "|", 1, -1)); }, "-1"},
        {"range", [] { return GetFieldRange("a;b;c;d", ";", 2, 3); }, "b;c"},
        {"range to end", [] { return GetFieldRange("a;b;c;d", ";", 2, 9); }, "b;c;d"},
        {"range from 0", [] { return GetFieldRange("a;b;c;d", ";", 0, 1); }, "a"},
        {"range reversed", [] { return GetFieldRange("a;b;c;d", ";", 3, 2); }, ""},
        {"range beyond", [] { return GetFieldRange("a;b", ";", 3, 5); }, ""},
        {"set inside", [] { return SetF("a;b;c", ";", 2, "x"); }, "a;x;c"},
        {"set beyond appends once", [] { return SetF("a;b", ";", 5, "x"); }, "a;b;x"},
        {"set on empty", [] { return SetF("", ";", 3, "x"); }, "x"},
        {"set index 0", [] { return SetF("a", ";", 0, "x"); }, "a"},
        {"delete first", [] { return DelF("a;b;c", ";", 1); }, "b;c"},
        {"delete last", [] { return DelF("a;b;c", ";", 3); }, "a;b"},
        {"delete middle", [] { return DelF("a;b;c", ";", 2); }, "a;c"},
        {"delete only", [] { return DelF("a", ";", 1); }, ""},
        {"delete missing", [] { return DelF("a;b", ";", 4); }, "a;b"},
        {"max length", [] { return Str(MaxFieldLength("ab;cdef;g", ";")); }, "4"},
        {"split 1", [] { return GetSplitPart("key=value=x", "=", 1); }, "key"},
        {"split 2", [] { return GetSplitPart("key=value=x", "=", 2); }, "value=x"},
        {"split no sep 1", [] { return GetSplitPart("novalue", "=", 1); }, "novalue"},
        {"split no sep 2", [] { return GetSplitPart("novalue", "=", 2); }, ""},
        {"add with sep", [] { return AddWithSep(AddWithSep("", ", ", "a"), ", ", "b"); }, "a, b"},
        {"concat one empty", [] { return ConcatWithSep("a", "", "-"); }, "a"},
        {"concat both", [] { return ConcatWithSep("a", "b", "-"); }, "a-b"},
        {"join skips empty", [] { return JoinStrings({"", "a", "", "b", ""}, "|"); }, "a|b"},
        {"int array", [] { return IntArrayToStr(StrToIntArray(" 1, -2 ,+3", ","), ";"); }, "1;-2;3"},
        {"int array bad field", [] { return IntArrayToStr(StrToIntArray("1,x,3", ","), ";"); }, ""},
        {"int array empty", [] { return Str(int(StrToIntArray("", ",").size())); }, "0"},
    });
}

TEST(Fields, IndexOfValueIsLocaleAwareWithOrWithoutCase)
{
    // With case respected, "Beta" in field 2 is passed over and field 3 matches. Without case, the
    // next check stops at the first match, field 2. A result of 0 means not found, which is
    // unambiguous because fields count from 1.
    EXPECT_EQ(GetFieldIndex("Alpha|Beta|beta", "|", "beta", true), 3);
    EXPECT_EQ(GetFieldIndex("Alpha|Beta|beta", "|", "BETA", false), 2);
    EXPECT_EQ(GetFieldIndex("Alpha|Beta", "|", "Gamma", false), 0);
    EXPECT_EQ(GetFieldIndex("", "|", "", true), 1); // an empty text has one empty field
    EXPECT_EQ(GetFieldIndex("a||b", "|", "", true), 2);
    // By code point "B" (0x42) sorts before "a" (0x61), so this order holds only if letters are
    // compared as a language sorts them.
    EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
    EXPECT_EQ(AnsiCompareText(QString::fromUtf8("Ärger"), QString::fromUtf8("ärger")), 0);
    EXPECT_NE(AnsiCompareStr("A", "a"), 0);
}

TEST(Characters, WidthsTrimmingAndFilters)
{
    // Padding also cuts: PadLeft keeps the right end, PadRight and PadCenter the left. When
    // centring leaves an odd number of fill characters, the extra one goes to the right: "ab" in 5
    // gives one star before and two after. CollapseCharRuns replaces runs of two or more, so the
    // single blank in "c d" stays, and the replacement character itself counts towards a run,
    // which turns "_ " into one "_". StrFromBuf takes its length from the argument, as the buffer
    // has no terminator.
    RunCases({
        {"charstr", [] { return CharStr('-', 3); }, "---"},
        {"charstr negative", [] { return CharStr('-', -1); }, ""},
        {"pad left cuts left", [] { return PadLeft("12345", 3, ' '); }, "345"},
        {"pad right cuts right", [] { return PadRight("12345", 3, ' '); }, "123"},
        {"pad left fills", [] { return PadLeft("7", 3, '0'); }, "007"},
        {"pad center", [] { return PadCenter("ab", 5, '*'); }, "*ab**"},
        {"pad center cut", [] { return PadCenter("abcdef", 4, '*'); }, "abcd"},
        {"right chars", [] { return RightChars("abc", 5); }, "abc"},
        {"trim charset left only", [] { return TrimCharset("xxaxx", TCharset{'x'}, true, false); }, "axx"},
        {"keep chars", [] { return KeepChars("a1-b2", "0123456789"); }, "12"},
        {"keep in set", [] { return KeepCharsInSet(QString::fromUtf8("aäb"), TCharset::Range('a', 'z')); }, "ab"},
        {"delete in set", [] { return DeleteCharsInSet(QString::fromUtf8("a\tb\u0100"), WhitespaceChars); }, QString::fromUtf8("ab\u0100")},
        {"collapse runs", [] { return CollapseCharRuns("a  b\t c d", TCharset{' ', '\t'}, '_'); }, "a_b_c d"},
        {"collapse counts Ch", [] { return CollapseCharRuns("a_ b", TCharset{' '}, '_'); }, "a_b"},
        {"pack whitespace", [] { return PackWhitespace(" a \t\r\n b "); }, "a b"},
        {"camel", [] { return CamelCaseIdent("RDB$RELATION_NAME"); }, "Rdb_RelationName"},
        {"camel double underscore", [] { return CamelCaseIdent(" PA__NO "); }, "PaNo"},
        {"strfrombuf", [] { const QChar b[] = {QChar('x'), QChar('y'), QChar('z')}; return StrFromBuf(b, 2); }, "xy"},
    });
    // The byte array overload has to follow the same set rule as the QString one.
    EXPECT_EQ(DeleteCharsInSet(QByteArray("a\r\nb"), TCharset{'\r', '\n'}), QByteArray("ab"));
}

TEST(Characters, TrimTextLinesOptions)
{
    // The input mixes blank lines at the start, in the middle and at the end with two indent
    // depths, so each option has something to act on. The last line is blank but not empty.
    const QStringList lines = {"", "    a", "      b  ", "", "    c", "  "};
    // Options are bits that can be combined. The common indent is the smallest one among lines
    // that hold text, here 4, so the line with 6 blanks keeps 2. The final line of two blanks does
    // not lower that minimum; it just becomes empty.
    struct Case { int options; QStringList expected; } cases[] = {
        {ttlDeleteLeadBlank | ttlDeleteTrailBlank, {"    a", "      b  ", "", "    c"}},
        {ttlDeleteAllBlank, {"    a", "      b  ", "    c"}},
        {ttlStripIndent, {"", "a", "  b  ", "", "c", ""}},
        {ttlStripIndent | ttlTrimRight, {"", "a", "  b", "", "c", ""}},
        {ttlStripIndent | ttlTrimLeft, {"", "a", "b  ", "", "c", ""}}, // indent stripping ignored
        {ttlTrimLeft | ttlTrimRight | ttlDeleteAllBlank, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        // TrimTextLines changes the list in place, so each case needs a fresh copy of the input.
        QStringList l = lines;
        TrimTextLines(l, c.options);
        EXPECT_EQ(l, c.expected) << c.options;
    }
    // With no text line there is no indent to measure, and the blank lines still have to come out
    // empty.
    QStringList allBlank = {"  ", "   "};
    TrimTextLines(allBlank, ttlStripIndent);
    EXPECT_EQ(allBlank, QStringList({"", ""}));
    // The overload for a whole text splits, trims and joins again. The smallest indent is 2, so "
    // y" keeps two blanks, and dropping the blank ends also removes the final line break.
    EXPECT_EQ(TrimTextLines("\r\n  x\r\n    y\r\n", ttlStripIndent | ttlDeleteLeadBlank | ttlDeleteTrailBlank), "x\r\n  y");
}

// With the application object created (under the German locale in the whole run), the C
// library and the libraries built on it write and read numbers with a point; the other
// categories keep the system's locale.
TEST(Numbers, TheCLibraryKeepsThePointWhateverTheSystemLocale)
{
    // A null second argument only queries the category and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 27.25);
    EXPECT_STREQ(text, "27.25");
    // strtod stops at a character it cannot use. With a comma as decimal sign it would end at the
    // point and return 46372.
    EXPECT_EQ(std::strtod("46372.5", nullptr), 46372.5);
    // The check of the other categories needs a locale name to compare with, so it runs only when
    // LC_ALL is set.
    const QByteArray system = qgetenv("LC_ALL");
    if (!system.isEmpty())
        EXPECT_EQ(QByteArray(std::setlocale(LC_TIME, nullptr)), system);
}

TEST(Numbers, IntegerAndNumberShapes)
{
    // The whole text must be an optional sign followed by digits. A sign alone, blanks in any
    // place and a decimal point are refused.
    struct { const char *text; bool integer; } ints[] = {
        {"-12", true}, {"+7", true}, {"0", true}, {"+", false}, {"1 2", false}, {"", false}, {" 1", false}, {"1.0", false},
    };
    for (const auto &c : ints)
        EXPECT_EQ(IsIntegerStr(c.text), c.integer) << c.text;

    // A th of 0 means that no thousands separator is allowed. A lone sign or a lone decimal
    // separator passes as a number shape, but an empty text does not, so a true result does not
    // promise that the text can be converted.
    struct { const char *text; char dec, th; bool number; } nums[] = {
        {"1.234,5", ',', '.', true},  {"1234,5", ',', '.', true},  {"12.34,5", ',', '.', false},
        {"-1,5", ',', '.', true},      {"1,5", '.', ',', false},     {"-", ',', '.', true},
        {",", ',', '.', true},         {"", ',', '.', false},        {"007", ',', '.', true},
        {"1,234", '.', ',', false},    {"123,456", '.', ',', true},  {"1.5", ',', 0, false},
        {"1 5", ',', 0, false},
    };
    for (const auto &c : nums)
        EXPECT_EQ(IsNumberStr(c.text, QLatin1Char(c.dec), c.th ? QChar(QLatin1Char(c.th)) : QChar()), c.number) << c.text;

    // Reads digits from the start and ignores what follows. A leading minus is accepted but a
    // leading plus is not, so "+12" yields the default.
    EXPECT_EQ(LeadingIntDef("-12ab", 7), -12);
    EXPECT_EQ(LeadingIntDef("+12", 7), 7);
    EXPECT_EQ(LeadingIntDef("x", 7), 7);
    EXPECT_EQ(LeadingIntDef("99999999999", 7), 7);
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
    // int before the minus is applied.
    EXPECT_EQ(LeadingIntDef("-2147483648", 7), -2147483647 - 1);
    EXPECT_EQ(HexToInt("1f"), 31);
    // Eight digits fill all 32 bits and are read as a signed value, so FFFFFFFF is -1. A ninth
    // digit, a non-hex character or an empty text gives 0, which cannot be told apart from a real
    // zero.
    EXPECT_EQ(HexToInt("FFFFFFFF"), -1);
    EXPECT_EQ(HexToInt("G1"), 0);
    EXPECT_EQ(HexToInt(""), 0);
    EXPECT_EQ(HexToInt("123456789"), 0);
    // Zeros fill the width ahead of the finished text, sign included, so -5 in width 4 becomes
    // "00-5". Longer numbers are not cut.
    EXPECT_EQ(IntToStrZeroPad(-5, 4), "00-5");
    EXPECT_EQ(IntToStrZeroPad(42, 5), "00042");
    EXPECT_EQ(IntToStrZeroPad(12345, 3), "12345");
}

TEST(Numbers, TextToFloat)
{
    // The default -99 marks refused input. Blanks around the number and an exponent are accepted,
    // whereas thousands separators, trailing characters, "inf", "nan" and values too large for a
    // double are refused.
    struct { const char *text; char dec; double expected; } cases[] = {
        {"1,5", ',', 1.5},      {"1.234,5", ',', -99},  {"1.5", '.', 1.5},   {" -2.25 ", '.', -2.25},
        {"+3", '.', 3},         {"1e3", '.', 1000},      {"", '.', -99},      {"abc", '.', -99},
        {"1.5x", '.', -99},     {"inf", '.', -99},       {"nan", '.', -99},   {"1e999", '.', -99},
        {"--1", '.', -99},      {".5", '.', 0.5},        {"1,5", '.', -99},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrToFloatSepDef(c.text, QLatin1Char(c.dec), -99), c.expected) << c.text;
}

TEST(Numbers, FloatFormatterRoundsDecimalTiesUp)
{
    // Rounding has to follow the decimal digits and not the stored binary value: 1.005 is stored
    // slightly below the tie, yet must give 1.01. Ties move away from zero, so -2.5 becomes -3. A
    // carry may lengthen the number, as 999.95 to 1000.0, and grouping is applied after it.
    struct { double value; int decimals; char dec, th; const char *expected; } cases[] = {
        {135.25, 1, '.', 0, "135.3"},   // the double is 135.2499999...; the decimal tie rounds up
        {6.25, 1, ',', 0, "6,3"},
        {95.8333, 1, '.', 0, "95.8"},
        {0.125, 2, '.', 0, "0.13"},
        {1.005, 2, '.', 0, "1.01"},
        {2.675, 2, '.', 0, "2.68"},
        {-2.5, 0, '.', 0, "-3"},
        {0.5, 0, '.', 0, "1"},
        {999.95, 1, '.', 0, "1000.0"},
        {-0.04, 1, '.', 0, "0.0"},      // no "-0.0"
        {1e-7, 2, '.', 0, "0.00"},
        {0.0001234, 6, '.', 0, "0.000123"},
        {1234567.891, 2, ',', '.', "1.234.567,89"},
        {-1234.5, 0, '.', ',', "-1,235"},
        {123, 2, '.', ',', "123.00"},
        {1e20, 0, '.', 0, "100000000000000000000"},
        {42, 0, '.', 0, "42"},
    };
    // A th of 0 is passed as a null QChar, which switches grouping off.
    for (const auto &c : cases)
        EXPECT_EQ(FloatToStrSep(c.value, c.decimals, QLatin1Char(c.dec), c.th ? QChar(QLatin1Char(c.th)) : QChar()), c.expected)
            << c.value << " / " << c.decimals;
    EXPECT_EQ(FloatToStrSep(std::nan(""), 2, '.'), "NAN");

    // Trailing zeros are removed only after the decimal separator, so 100 keeps its zeros.
    // emptyIfZero looks at the value itself and not at the rounded text: 0.04 with one decimal
    // still prints "0", while an exact 0 prints nothing.
    struct { double value; int decimals; bool emptyIfZero; const char *expected; } trims[] = {
        {1.5, 2, false, "1,5"}, {2, 2, false, "2"}, {0, 2, false, "0"}, {0, 2, true, ""},
        {100, 2, false, "100"}, {100, 0, false, "100"}, {0.04, 1, true, "0"},
    };
    for (const auto &c : trims)
        EXPECT_EQ(FloatToStrTrim(c.value, c.decimals, QLatin1Char(','), QChar(), c.emptyIfZero), c.expected) << c.value;

    // Only digits after the separator count; the blank between 5 and 6 is skipped, which leaves 2.
    EXPECT_EQ(CountDecimals("1\u00A0234,5 6", QLatin1Char(',')), 2);
    EXPECT_EQ(CountDecimals("12", QLatin1Char(',')), 0);
}

TEST(Numbers, PictureMasks)
{
    // In a mask the point marks the decimals and the comma asks for grouping, whatever separators
    // the output uses. A 0 forces a digit and a # shows one only if needed, so 0.5 under "##.0"
    // loses its leading zero and 0 under "#,##" gives an empty text. Other characters such as "%"
    // or " cm" are copied. A mask without any digit position falls back to the plain number.
    struct { double value; const char *mask; const char *expected; } cases[] = {
        {0.9, "#0.00", "0,90"},          {0.8, "#0.00", "0,80"},       {135.25, "##0.0", "135,3"},
        {0.04, "##0.0", "0,0"},          {-0.04, "#0.0", "0,0"},       {-2.55, "#0.0", "-2,6"},
        {24.74, "##.0", "24,7"},         {0.5, "##.0", ",5"},          {1234567, "#,##", "1.234.567"},
        {0, "#,##", ""},                 {95.34, "#0.0%", "95,3%"},    {12.345, "0.0#", "12,35"},
        {12, "0.0#", "12,0"},            {7, "000", "007"},            {1234.25, "#,##0.0 cm", "1.234,3 cm"},
        {3.14159, "text", "3,14159"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatNumberMask(c.value, c.mask, QLatin1Char(','), QLatin1Char('.')), c.expected) << c.value << " " << c.mask;
}

TEST(Numbers, ByteSizesAndCounts)
{
    // A size moves to the next unit only when it is above 1024: 1024 stays in bytes and 1025
    // becomes 1 KB. The sign is set aside for that choice, so -2048 is -2 KB. Decimals are an
    // upper limit, and trailing zeros are dropped, as in 1048577 with two decimals giving "1 MB".
    struct { qint64 size; int decimals; const char *expected; } cases[] = {
        {-2048, 0, "-2 KB"},       {1024, 0, "1024 Bytes"},  {1025, 0, "1 KB"},   {1, 0, "1 Byte"},
        {0, 0, "0 Bytes"},          {1536, 1, "1,5 KB"},      {1048577, 2, "1 MB"},
        {3LL << 30, 1, "3 GB"},     {5LL << 40, 0, "5 TB"},   {1LL << 41, 0, "2 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ByteSizeStr(c.size, c.decimals, QLatin1Char(','), QLatin1Char('.')), c.expected) << c.size;
    EXPECT_EQ(CountWithNoun(1, "files", "file"), "1 file");
    EXPECT_EQ(CountWithNoun(3, "files", "file"), "3 files");
    // The last argument decides whether a count of zero gives an empty text or "0 files".
    EXPECT_EQ(CountWithNoun(0, "files", "file", true), "");
    EXPECT_EQ(CountWithNoun(0, "files", "file", false), "0 files");
}

TEST(Composition, PlaceholdersAreFilledInOnePass)
{
    // Inserted values are not scanned again, so a value that looks like "((2))" stays as it is.
    // Numbers without a matching value, a leading zero and an unclosed placeholder are left in the
    // text. In the two-digit case the values are 10 to 120, so "((12))((1))" becomes "120"
    // followed by "10"; matching "((1" early would break it.
    RunCases({
        {"basic", [] { return FillPlaceholders("((1)) of ((2))", {"3", "7"}); }, "3 of 7"},
        {"repeated and reordered", [] { return FillPlaceholders("((2))-((1))-((2))", {"a", "b"}); }, "b-a-b"},
        {"value holding a placeholder", [] { return FillPlaceholders("((1)) and ((2))", {"((2))", "x"}); }, "((2)) and x"},
        {"no value for it", [] { return FillPlaceholders("((1)) ((3)) ((0))", {"a"}); }, "a ((3)) ((0))"},
        {"two digits", [] { QStringList v; for (int i = 1; i <= 12; ++i) v << Str(i * 10); return FillPlaceholders("((12))((1))", v); }, "12010"},
        {"leading zero is no placeholder", [] { return FillPlaceholders("((01))", {"a"}); }, "((01))"},
        {"extra parenthesis", [] { return FillPlaceholders("(((1)))", {"a"}); }, "(a)"},
        {"unclosed", [] { return FillPlaceholders("((1)", {"a"}); }, "((1)"},
        {"enclose", [] { return EncloseNonEmpty("x", "[", "]", "-") + EncloseNonEmpty("", "[", "]", "-"); }, "[x]-"},
    });
}

TEST(Composition, LooselyTypedValues)
{
    // An empty variant has to give the neutral value of each target type: false, 0, 0.0 or an
    // empty string. Text that does not convert as a whole gives 0 as well.
    EXPECT_FALSE(VarAsBoolean(QVariant()));
    EXPECT_TRUE(VarAsBoolean(QVariant(1)));
    EXPECT_TRUE(VarAsBoolean(QVariant("True")));
    EXPECT_FALSE(VarAsBoolean(QVariant("0")));
    EXPECT_EQ(VarAsInt64(QVariant()), 0);
    EXPECT_EQ(VarAsInt64(QVariant(QStringLiteral("123456789012"))), 123456789012LL);
    EXPECT_EQ(VarAsInt64(QVariant(QStringLiteral("12x"))), 0);
    EXPECT_EQ(VarAsFloat(QVariant()), 0.0);
    EXPECT_EQ(VarAsFloat(QVariant(2.5)), 2.5);
    EXPECT_EQ(VarAsFloat(QVariant(QStringLiteral("abc"))), 0.0);
    EXPECT_EQ(VarAsDateTime(QVariant()), 0.0);
    EXPECT_EQ(VarAsDateTime(QVariant(QDate(2000, 1, 1))), 36526.0);
    // Date-times are day counts with the time as the fraction, so noon adds 0.5 to 36526.
    EXPECT_DOUBLE_EQ(VarAsDateTime(QVariant(QDateTime(QDate(2000, 1, 1), QTime(12, 0)))), 36526.5);
    EXPECT_EQ(VarAsString(QVariant()), "");
    // The variant has the type int but no value. Plain conversion would print "0", so null has to
    // be tested before converting.
    EXPECT_EQ(VarAsString(QVariant(QMetaType::fromType<int>())), ""); // a typed null
    EXPECT_EQ(VarAsString(QVariant(17)), "17");
}

TEST(Escaping, XmlAndHtml)
{
    // XmlEscape drops control characters except tab, CR and LF and keeps non-ASCII text.
    // HtmlEscape is the reverse: controls below U+0020 stay, and characters from U+007F on become
    // hex references. A surrogate pair must turn into one reference for the full code point, and
    // half a pair into U+FFFD, since a lone surrogate is not a character.
    RunCases({
        {"xml basic", [] { return XmlEscape("a<b & c"); }, "a&lt;b &amp; c"},
        {"xml quotes", [] { return XmlEscape("\"x'>"); }, "&quot;x&apos;&gt;"},
        {"xml controls", [] { return XmlEscape(QString::fromLatin1("a\x07\tb\r\n\x1f")); }, "a\tb\r\n"},
        {"xml keeps non-ascii", [] { return XmlEscape(QString::fromUtf8("ä€")); }, QString::fromUtf8("ä€")},
        {"html amp escaped too", [] { return HtmlEscape("a & <b>"); }, "a &amp; &lt;b&gt;"},
        {"html quote, apostrophe stays", [] { return HtmlEscape("\"it's\""); }, "&quot;it's&quot;"},
        {"html non-ascii", [] { return HtmlEscape(QString::fromUtf8("ä~\x7f")); }, "&#x00E4;~&#x007F;"},
        {"html surrogate pair", [] { return HtmlEscape(QString::fromUtf8("x\U0001F600y")); }, "x&#x1F600;y"},
        {"html lone surrogate", [] { return HtmlEscape(QString(QChar(0xD800)) + "a"); }, "&#xFFFD;a"},
        {"html controls stay", [] { return HtmlEscape("\t\x01"); }, "\t\x01"},
    });
    // The byte overload must pass bytes from 0x80 on untouched, otherwise the two bytes of a UTF-8
    // letter would be torn apart.
    EXPECT_EQ(XmlEscape(QByteArray("<\x01\xc3\xa4&")), QByteArray("&lt;\xc3\xa4&amp;"));
}

TEST(Scrambler, FixedFormsStayReadable)
{
    // Stored files depend on these exact forms.
    EXPECT_EQ(ScrambleStr("ab", "AB"), "2020");
    // The first form XORs each character code with the repeating key and writes two hex digits:
    // "a" 0x61 with "A" 0x41 gives 20. A character above U+00FF does not fit, so the second form
    // starts with a byte 08 and continues with UTF-8. Here 08 with 0x41 gives 49, "a" with "B"
    // gives 23, and the two UTF-8 bytes CE A9 give 8F EB.
    EXPECT_EQ(ScrambleStr(QString::fromUtf8("aΩ"), "AB"), "49238FEB");
    EXPECT_EQ(ScrambleStr(QString::fromUtf8("ä"), "K"), "AF"); // below U+0100: first form
    // Reading tolerates blanks around the text and, in the next line, lower-case hex digits.
    EXPECT_EQ(UnscrambleStr(" 2020 ", "AB"), "ab");
    EXPECT_EQ(UnscrambleStr("49238feb", "AB"), QString::fromUtf8("aΩ"));
    EXPECT_EQ(ScrambleStr("secret", ""), "secret");

    // A first-form text whose first character was U+0008 reads as the second form.
    const QString tricky = QString(QChar(8)) + "x";
    // The leading 08 is taken as the marker when read back, so the round trip loses that first
    // character and returns only "x".
    EXPECT_EQ(ScrambleStr(tricky, "AB"), "493A");
    EXPECT_EQ(UnscrambleStr("493A", "AB"), "x");

    // An odd number of digits, a non-hex digit and a blank inside the text each give an empty
    // result, not a partial one.
    for (const char *bad : {"202", "20G0", "2 20"})
        EXPECT_EQ(UnscrambleStr(bad, "AB"), "") << bad;
    // An empty key is treated differently in each direction: scrambling returns the text
    // unchanged, unscrambling returns nothing.
    EXPECT_EQ(UnscrambleStr("2020", ""), "");

    // The values cover both forms, and none begins with U+0008, so each must survive the round
    // trip. The last key holds bytes above 0x7F, which would come out wrong if they were
    // sign-extended.
    const QString values[] = {"", "masterkey", QString::fromUtf8("Müller €100 ✓"), QString::fromUtf8("\U0001F600"), "a b\tc"};
    const QByteArray keys[] = {"K", "Vitalog", QByteArray("\x01\xff\x80", 3)};
    for (const QByteArray &key : keys)
        for (const QString &v : values)
            EXPECT_EQ(UnscrambleStr(ScrambleStr(v, key), key), v) << key.toHex().constData();
}

TEST(CodePages, SystemCodePageFromEnvironment)
{
    const QByteArray saved = qgetenv("QVU_ANSI_CODEPAGE");
    // nullptr stands for an unset variable. Blanks around the number are accepted; text, negative
    // numbers and code pages that are not available fall back to 65001, which is UTF-8.
    struct { const char *value; int expected; } cases[] = {
        {nullptr, 65001}, {"1252", 1252}, {" 1250 ", 1250}, {"850", 850}, {"abc", 65001}, {"99999", 65001}, {"-1", 65001},
    };
    for (const auto &c : cases) {
        if (c.value)
            qputenv("QVU_ANSI_CODEPAGE", c.value);
        else
            qunsetenv("QVU_ANSI_CODEPAGE");
        EXPECT_EQ(AnsiCodePageFromEnvironment(), c.expected) << (c.value ? c.value : "(unset)");
    }
    // A null result from qgetenv means the variable was not set, so it is removed again and not
    // left behind as an empty one.
    if (saved.isNull())
        qunsetenv("QVU_ANSI_CODEPAGE");
    else
        qputenv("QVU_ANSI_CODEPAGE", saved);
}

TEST(CodePages, ConversionsFollowTheSystemCodePage)
{
    const QString text = QString::fromUtf8("Müller €5");
    const int before = SystemAnsiCodePage();
    // Holds only while the process still has its starting code page, which is why each test that
    // switches it has to restore it.
    EXPECT_EQ(before, AnsiCodePageFromEnvironment());

    SetSystemAnsiCodePage(65001);
    EXPECT_EQ(EncodeCodePage(text), text.toUtf8());
    EXPECT_EQ(DecodeCodePage(text.toUtf8()), text);

    SetSystemAnsiCodePage(1252);
    EXPECT_EQ(SystemAnsiCodePage(), 1252);
    // The literal is split before the 5 because a hex escape takes all hex digits that follow, so
    // "\x805" would be one escape.
    EXPECT_EQ(EncodeCodePage(text), QByteArray("M\xfcller \x80" "5"));
    EXPECT_EQ(DecodeCodePage(QByteArray("M\xfcller \x80" "5")), text);
    // characters the code page lacks become "?", like the platform writes them
    EXPECT_EQ(EncodeCodePage(QString::fromUtf8("aΩ\U0001F600b")), QByteArray("a??b"));
    // All writes go into one buffer. Code page 0 means the system one, here 1252, giving E4; 1200
    // gives E4 00; 65001 gives C3 A4; the last call puts the UTF-8 mark EF BB BF before its text.
    // The expected length 9 is explicit because of the zero byte inside.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteStrToStream(buffer, QString::fromUtf8("ä"), 0);
    WriteStrToStream(buffer, QString::fromUtf8("ä"), 1200);
    WriteStrToStream(buffer, QString::fromUtf8("ä"), 65001);
    WriteUtf8ToStream(buffer, "x", true);
    EXPECT_EQ(buffer.data(), QByteArray("\xe4\xe4\x00\xc3\xa4\xef\xbb\xbfx", 9));

    SetSystemAnsiCodePage(424242); // unavailable: ignored
    EXPECT_EQ(SystemAnsiCodePage(), 1252);
    SetSystemAnsiCodePage(before);

    EXPECT_EQ(EncodeCodePage(QString::fromUtf8("ä"), 850), QByteArray("\x84"));
    EXPECT_EQ(DecodeCodePage(QByteArray("\x8e"), 437), QString::fromUtf8("Ä"));
    // 1201 is UTF-16 with the high byte first, and no byte order mark is added.
    EXPECT_EQ(EncodeCodePage("ab", 1201), QByteArray("\0a\0b", 4));
    EXPECT_FALSE(IsCodePageAvailable(4711));
    // Naming an unavailable code page in a conversion throws, unlike setting it as the system code
    // page, which is ignored.
    EXPECT_THROW(EncodeCodePage("x", 4711), EQvuError);
}

TEST(FormatSettingsTable, GermanAndEnglishArePinned)
{
    const TFormatSettings de = FormatSettingsForLanguage("de-DE");
    EXPECT_EQ(de.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(de.LongTimeFormat, "HH:mm:ss");
    EXPECT_EQ(de.ShortTimeFormat, "HH:mm");
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.ListSeparator, QLatin1Char(';'));
    EXPECT_EQ(de.DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.TimeSeparator, QLatin1Char(':'));
    // The name lists count from 0, with January and Sunday first. value() returns an empty string
    // for an index out of range, so a list that is too short fails the comparison instead of
    // stopping the run.
    EXPECT_EQ(de.LongMonthNames.value(2), QString::fromUtf8("März"));
    EXPECT_EQ(de.ShortDayNames.value(0), "So");
    EXPECT_EQ(de.CurrencyString, QString::fromUtf8("€"));

    const TFormatSettings en = FormatSettingsForLanguage("en-US");
    EXPECT_EQ(en.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(en.LongTimeFormat, "h:mm:ss tt");
    EXPECT_EQ(en.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(en.ThousandSeparator, QLatin1Char(','));
    EXPECT_EQ(en.ListSeparator, QLatin1Char(','));
    EXPECT_EQ(en.TimeAMString, "AM");
    EXPECT_EQ(en.LongMonthNames.value(11), "December");

    const TFormatSettings gb = FormatSettingsForLanguage("en_GB");
    EXPECT_EQ(gb.ShortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(gb.LongTimeFormat, "HH:mm:ss");

    // lookup: exact tag, then primary language, then English (United States)
    EXPECT_EQ(FormatSettingsForLanguage("de"), de);
    // Tags are matched without regard to case, and an underscore counts as a hyphen.
    EXPECT_EQ(FormatSettingsForLanguage("DE_de"), de);
    EXPECT_EQ(FormatSettingsForLanguage("de-LU"), de);
    EXPECT_EQ(FormatSettingsForLanguage("xx-YY"), en);
    EXPECT_EQ(FormatSettingsForLanguage(""), en);
    // Needs an entry of its own, since falling back to the primary language would give a comma.
    EXPECT_EQ(FormatSettingsForLanguage("de-CH").DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(FormatSettingsForLanguage("fi-FI").TimeSeparator, QLatin1Char('.'));
    for (const char *tag : {"es-ES", "fr-FR", "it-IT", "cs-CZ", "hu-HU", "sk-SK", "ru-RU", "zh-CN", "sl-SI", "fi-FI", "da-DK", "pl-PL", "id-ID"}) {
        const TFormatSettings fs = FormatSettingsForLanguage(tag);
        EXPECT_EQ(fs.LongMonthNames.size(), 12) << tag;
        EXPECT_EQ(fs.ShortDayNames.size(), 7) << tag;
        // An empty string equals a null one in Qt, so this finds a month name that is missing in
        // either way.
        EXPECT_FALSE(fs.LongMonthNames.contains(QString())) << tag;
        // An unknown tag would yield the English settings, so being different shows that the
        // language was really found.
        EXPECT_NE(fs, en) << tag;
    }
}

TEST(FormatSettingsTable, ApplyingALanguageSetsCurrentAndDefault)
{
    // The next two checks expect the settings the environment gives at the start, so they also
    // fail if an earlier test has left other settings behind.
    const TFormatSettings start = FormatSettings();
    EXPECT_EQ(start, FormatSettingsForLanguage(EnvironmentLanguageTag()));
    EXPECT_EQ(DefaultFormatSettings(), start);

    // Unlike SetFormatSettings, this replaces the current and the default settings together. The
    // calls below without explicit separators take them from the current settings.
    ApplyFormatLanguage("de-DE");
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(FloatToStrLocale(135.25, 1), "135,3");
    EXPECT_EQ(FloatToStrLocale(1234.5, 2, true), "1.234,50");
    EXPECT_EQ(ByteSizeStr(1536, 1), "1,5 KB");

    TFormatSettings changed = FormatSettings();
    changed.DecimalSeparator = QLatin1Char('.');
    SetFormatSettings(changed); // the saved copy stays until it is saved again
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, QLatin1Char(','));
    SaveDefaultFormatSettings();
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, QLatin1Char('.'));

    ApplyFormatLanguage("en-US");
    EXPECT_EQ(FloatToStrLocale(6.25, 1), "6.3");
    // Setting restores only the current settings; the save that follows copies them to the
    // default. Both steps are needed.
    SetFormatSettings(start);
    SaveDefaultFormatSettings();
}

TEST(TextFiles, DetectCodePage)
{
    // Results are code page numbers: 1200 and 1201 for UTF-16, 65001 for UTF-8, 20127 for pure
    // ASCII including an empty stream, and 0 for bytes that are not valid UTF-8. In the split case
    // 10239 letters put C3 at offset 10239 and A4 at 10240, so the state of an open sequence must
    // carry over between blocks. The late case shows that the scan cannot stop after a clean
    // beginning.
    struct { const char *name; QByteArray bytes; int expected; } cases[] = {
        {"utf16le bom", QByteArray("\xff\xfe" "a\0", 4), 1200},
        {"utf16be bom", QByteArray("\xfe\xff\0a", 4), 1201},
        {"utf8 bom", QByteArray("\xef\xbb\xbf" "abc"), 65001},
        {"utf8 umlaut", QByteArray("Gr\xc3\xa4" "fin"), 65001},
        {"single E4", QByteArray("\xe4"), 0},
        {"ascii", QByteArray("plain text\r\n"), 20127},
        {"empty", QByteArray(), 20127},
        {"open at end", QByteArray("ab\xe2\x82"), 0},
        {"5-byte lead", QByteArray("a\xf8\x80\x80\x80\x80"), 0},
        {"stray continuation", QByteArray("a\x80"), 0},
        {"4-byte", QByteArray("\xf0\x9f\x98\x80"), 65001},
        // a sequence across the block border and a bad byte far behind the first block
        {"split at block", QByteArray(10239, 'a') + "\xc3\xa4", 65001},
        {"late latin1", QByteArray(30000, 'a') + "\xe4" + "b", 0},
    };
    // The loop variable is not const because QBuffer needs a pointer to a byte array it may
    // modify.
    for (auto &c : cases) {
        QBuffer buffer(&c.bytes);
        buffer.open(QIODevice::ReadOnly);
        // Starting at the end checks that detection reads from the beginning by itself. It must
        // also leave the position at 0, so that the caller can read the content next.
        buffer.seek(buffer.size());
        EXPECT_EQ(DetectTextCodePage(buffer), c.expected) << c.name;
        EXPECT_EQ(buffer.pos(), 0) << c.name;
    }
}

TEST(TextFiles, LoadStringsWithDetectedEncoding)
{
    const QString dir = TestEnv::NewTempDir("load");
    const int before = SystemAnsiCodePage();
    // Fixes the code page for input that is neither marked nor valid UTF-8, so that E4 and 80 have
    // known meanings.
    SetSystemAnsiCodePage(1252);
    // CR, LF and CR LF each end a line, so the bytes CR CR LF end two lines and leave an empty one
    // between them. A break at the very end adds no empty line. The byte order mark must not show
    // up in the first line.
    struct { const char *name; QByteArray bytes; QStringList expected; } cases[] = {
        {"utf8 bom", QByteArray("\xef\xbb\xbf" "\xc3\xa4\r\nb\r\n"), {QString::fromUtf8("ä"), "b"}},
        {"utf8 no bom", QByteArray("\xc3\xa4\nb"), {QString::fromUtf8("ä"), "b"}},
        {"utf16le", QByteArray("\xff\xfe\xe4\0\r\0\n\0x\0", 10), {QString::fromUtf8("ä"), "x"}},
        {"ansi", QByteArray("\xe4\r\r\n\x80"), {QString::fromUtf8("ä"), "", QString::fromUtf8("€")}},
        {"ascii", QByteArray("a\rb\n\nc"), {"a", "b", "", "c"}},
    };
    for (const auto &c : cases) {
        const QString path = dir + "/" + c.name + ".txt";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing writes the buffered bytes to disk before the loader opens the same path.
        f.close();
        // The old entry shows that loading replaces the content of the list and does not append to
        // it.
        QStringList lines = {"old"};
        LoadStringsFromFile(lines, path);
        EXPECT_EQ(lines, c.expected) << c.name;
    }
    SetSystemAnsiCodePage(before);
    QStringList lines;
    EXPECT_THROW(LoadStringsFromFile(lines, dir + "/missing.txt"), EFOpenError);
}

TEST(TextFiles, EightBitWindowsTextUnderUtf8)
{
    // Not valid UTF-8: read as Windows-1252 (as the ini reader does), no letter becomes U+FFFD.
    const QString dir = TestEnv::NewTempDir("ansi");
    const int before = SystemAnsiCodePage();
    SetSystemAnsiCodePage(65001);
    const QString path = dir + "/names.csv";
    ASSERT_TRUE(TestEnv::PutFile(path, "M\xfcller;K\xf6ln\r\n\x80 5\r\n"));
    QStringList lines;
    LoadStringsFromFile(lines, path);
    EXPECT_EQ(lines, QStringList({QString::fromUtf8("Müller;Köln"), QString::fromUtf8("€ 5")}));
    // ReadTextFile decodes by the same rule but keeps the line breaks, including the last one.
    EXPECT_EQ(ReadTextFile(path), QString::fromUtf8("Müller;Köln\r\n€ 5\r\n"));
    TDynStringTable table;
    table.LoadFromFile(path, QLatin1Char(';'), QLatin1Char('"'));
    // Cells are addressed by row and then column, both from 0.
    EXPECT_EQ(table.GetCell(0, 0), QString::fromUtf8("Müller"));
    EXPECT_EQ(table.GetCell(0, 1), QString::fromUtf8("Köln"));
    // written back under UTF-8: every letter kept
    table.SaveToFile(path, QLatin1Char(';'), QLatin1Char('"'));
    EXPECT_TRUE(TestEnv::GetFile(path).startsWith("M\xc3\xbcller;K\xc3\xb6ln\r\n"));
    // valid UTF-8 stays UTF-8; another system code page is taken as it is
    EXPECT_EQ(DecodeSystemText("M\xc3\xbcller"), QString::fromUtf8("Müller"));
    SetSystemAnsiCodePage(1250);
    EXPECT_EQ(DecodeSystemText("\x8a"), QString::fromUtf8("Š"));
    // With an 8-bit system code page set, the fallback for 8-bit text is that page and not 1252.
    EXPECT_EQ(EightBitTextCodePage(), 1250);
    SetSystemAnsiCodePage(before);
}

// The two fixed code-page tables agree with the published code pages (Qt's decoders) on every
// assigned byte, and the unassigned bytes keep their own code point.
TEST(CodePages, RawToWideTablesMatchTheCodePages)
{
    struct
    {
        const char *name;
        PCharArray table;
        // These bytes are checked on their own, because there is no assigned character for the
        // decoder to confirm.
        QList<int> unassigned;
    } cases[] = {
        {"windows-1252", &CharArray1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
        {"windows-1250", &CharArray1250, {0x81, 0x83, 0x88, 0x90, 0x98}},
    };
    for (const auto &c : cases) {
        QStringDecoder decoder(c.name);
        ASSERT_TRUE(decoder.isValid()) << c.name;
        for (int b = 0x80; b <= 0xFF; ++b) {
            // The tables hold only the upper half, so the index is the byte minus 0x80: byte E8 is
            // entry 104.
            const QChar mine((*c.table)[b - 0x80]);
            if (c.unassigned.contains(b)) {
                EXPECT_EQ(mine.unicode(), b) << c.name << " byte " << b;
                continue;
            }
            const QString qt = decoder.decode(QByteArray(1, char(b)));
            EXPECT_EQ(qt, QString(mine)) << c.name << " byte " << b;
        }
    }
    // Byte by byte: ASCII as it is, the rest by the table; one character per byte.
    const QByteArray raw("Dvo\xe8\xe1k \x80 \x81", 10);
    EXPECT_EQ(RawToWide(raw, &CharArray1250), QString::fromUtf8("Dvočák € \u0081"));
    EXPECT_EQ(RawToWide(raw, &CharArray1252), QString::fromUtf8("Dvoèák € \u0081"));
    EXPECT_TRUE(RawToWide(QByteArray(), &CharArray1252).isEmpty());
}
