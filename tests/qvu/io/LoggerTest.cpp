/*
 * Checks what the base class TLogger makes of its input before a derived logger writes it: date
 * prefix, filter, separator, hex and text dumps. TMemoryLogger serves as the output and keeps the
 * finished lines with their types, so a test sets the options, logs, then looks at Lines. Dump
 * does this in one call for raw bytes.
 */
#include "IoTestUtil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// Takes int because a constant above 127, such as 0xE4, would be a narrowing error in a list of
// char where char is signed.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QStringList Dump(TLogDataFormat Format, const QByteArray &Data)
{
    TMemoryLogger log;
    log.SetLogDataFormat(Format);
    log.LogData(Data, ltReceive);
    return log.Texts(ltReceive);
}

} // namespace

TEST(Logger, DatePrefixFollowsTheOptions)
{
    // The patterns are anchored at both ends, so with no options the line must be the bare text.
    // Milliseconds follow the time after a point.
    const struct {
        TLogDateOptions options;
        const char *pattern;
    } cases[] = {
        {{}, "^hello$"},
        {{ldDate}, "^\\d{4}-\\d\\d-\\d\\d: hello$"},
        {{ldTime}, "^\\d\\d:\\d\\d:\\d\\d: hello$"},
        {{ldTime, ldTimeMillisec}, "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: hello$"},
        {{ldDate, ldTime, ldTimeMillisec}, "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: hello$"},
    };
    for (const auto &c : cases) {
        TMemoryLogger log;
        log.SetLogDateOptions(c.options);
        log.Log(QStringLiteral("hello"), ltAction);
        ASSERT_EQ(log.Lines.size(), 1);
        EXPECT_TRUE(QRegularExpression(QLatin1String(c.pattern)).match(log.Lines[0].first).hasMatch())
            << c.pattern << " vs " << log.Lines[0].first.toStdString();
        EXPECT_EQ(log.Lines[0].second, ltAction);
    }
}

TEST(Logger, EmptyInfoLineHasNoPrefix)
{
    TMemoryLogger log;
    log.SetLogDateOptions({ldDate, ldTime});
    log.Log(QString(), ltInfo);
    log.Log(QString(), ltError); // only ltInfo is special
    ASSERT_EQ(log.Lines.size(), 2);
    EXPECT_EQ(log.Lines[0].first, QString());
    EXPECT_TRUE(log.Lines[1].first.endsWith(QLatin1String(": ")));
}

TEST(Logger, DisabledOrFilteredWritesNothing)
{
    for (int variant = 0; variant < 2; ++variant) {
        TMemoryLogger log;
        if (variant == 0)
            log.SetEnabled(false);
        else
            log.SetLogTypes(TLogTypes::All().Exclude(ltInfo));
        log.Log(QStringLiteral("x"), ltInfo);
        log.LogData(QByteArray("abc"), ltInfo);
        // A separator is a line of type ltInfo, so both variants hold it back as well.
        log.Separator();
        EXPECT_TRUE(log.Lines.isEmpty()) << variant;
    }
    TMemoryLogger log;
    log.SetLogTypes({ltSend});
    log.Log(QStringLiteral("a"), ltReceive);
    log.Log(QStringLiteral("b"), ltSend);
    ASSERT_EQ(log.Lines.size(), 1);
    EXPECT_EQ(log.Lines[0].first, QStringLiteral("b"));
}

TEST(Logger, SeparatorIs77Dashes)
{
    TMemoryLogger log;
    log.Separator();
    ASSERT_EQ(log.Lines.size(), 1);
    EXPECT_EQ(log.Lines[0].first, QString(77, QLatin1Char('-')));
    EXPECT_EQ(log.Lines[0].second, ltInfo);
}

TEST(Logger, HexDumps)
{
    // 20 bytes in 16 per line: the second line's hex column is padded to 50 characters.
    QByteArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(char(0x41 + i));
    // A full line takes 16 * 3 = 48 characters plus 2 for the middle mark, 50 in all, and one more
    // blank precedes the characters. The short line has no mark and is padded to the same 50.
    EXPECT_EQ(Dump(lfHexDump16, twenty),
              QStringList({QStringLiteral("41 42 43 44 45 46 47 48 - 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"),
                           QStringLiteral("51 52 53 54").leftJustified(50) + QStringLiteral(" QRST")}));

    // Line feed, carriage return, other control bytes and bytes above 127 in the character column.
    EXPECT_EQ(Dump(lfHexDump8, Bytes({10, 13, 0, 0x1F, 0x20, 0x7F, 0xE4, 0xFF})),
              QStringList({QStringLiteral("0A 0D 00 1F 20 7F E4 FF  \u2193\u2190.. \u007F\u00E4\u00FF")}));

    // Four bytes take 4 * 3 = 12 characters, so the two bytes 65 66 are padded to 12.
    EXPECT_EQ(Dump(lfHexdump4, QByteArray("abcdef")),
              QStringList({QStringLiteral("61 62 63 64  abcd"), QStringLiteral("65 66       ") + QStringLiteral(" ef")}));

    // 32 bytes in 16 per line: the "- " mark once per full line.
    const QStringList two = Dump(lfHexDump16, QByteArray(32, 'z'));
    ASSERT_EQ(two.size(), 2);
    for (const QString &l : two)
        EXPECT_EQ(l.count(QStringLiteral("- ")), 1);
    EXPECT_TRUE(Dump(lfNone, QByteArray("abc")).isEmpty());
}

TEST(Logger, TextDump)
{
    // A line feed ends the output line and is still shown. Control bytes appear as ^ and the
    // character 64 higher: 13 + 64 = 77 is M, 10 + 64 = 74 is J.
    EXPECT_EQ(Dump(lfText, Bytes({'A', 'B', 13, 10, 'C'})), QStringList({QStringLiteral("AB^M^J"), QStringLiteral("C")}));
    EXPECT_EQ(Dump(lfText, Bytes({0, 27, 0xE4})), QStringList({QStringLiteral("^@^[\u00E4")}));
    // A line is written as soon as it grows beyond 100 characters.
    const QStringList lines = Dump(lfText, QByteArray(150, 'x'));
    // The 101st character triggers the first write, and the 49 left over go out at the end of the
    // data.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 101);
    EXPECT_EQ(lines[1].size(), 49);
}

TEST(Logger, DumpLinesCarryThePrefix)
{
    TMemoryLogger log;
    log.SetLogDateOptions({ldTime});
    log.SetLogDataFormat(lfHexdump4);
    log.LogData(QByteArray("abcde"), ltSend);
    ASSERT_EQ(log.Lines.size(), 2);
    for (const auto &l : log.Lines) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: [0-9A-F]{2} ")).match(l.first).hasMatch());
        EXPECT_EQ(l.second, ltSend);
    }
}

TEST(Logger, TypeCodes)
{
    QString codes;
    // Runs through the enumeration by value, so the expected text also fixes the order of the
    // types.
    for (int t = ltInfo; t <= ltWarning; ++t)
        codes += LogTypeCode(TLogType(t));
    EXPECT_EQ(codes, QStringLiteral("ISREA$PW"));
}
