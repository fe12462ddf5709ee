// Reading rules of the patient XML exchange files.

#include "qvu/xml/QvuXmlBaum.h"
#include "vitalog/main/UntXmlRules.h"

#include <gtest/gtest.h>

namespace {

// Gives the value as text to the second, so a failed comparison shows a readable date. The
// milliseconds are decoded but left out, so a difference below one second can go unnoticed.
QString Stamp(TDateTime Value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(Value, y, mo, d);
    DecodeTime(Value, h, mi, s, ms);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

} // namespace

TEST(XmlRules, DateTimeIsCutFromFixedPositionsWithDefaults)
{
    // Four digits of year, then two each for month, day, hour, minute and second. Each part falls
    // back on its own: "abcd0315" has no usable year, yet 03 and 15 are still read from their
    // places. A default covers a part that is absent, while one that is present but out of range,
    // such as month 13, must throw.
    const struct
    {
        const char *Text;
        bool WithSeconds;
        const char *Expected; // nullptr: the date or time is impossible
    } cases[] = {
        {"202403151430", false, "2024-03-15 14:30:00"},
        {"20240315143059", false, "2024-03-15 14:30:00"}, // seconds only for SpO2 elements
        {"20240315143059", true, "2024-03-15 14:30:59"},
        {"20240315", false, "2024-03-15 12:00:00"},       // hour 12, minute 0
        {"2024", false, "2024-01-01 12:00:00"},           // month and day 1
        {"", false, "0001-01-01 12:00:00"},               // year 0: the earliest year
        {"abcd0315", false, "0001-03-15 12:00:00"},
        {"18991231", false, "1899-12-31 12:00:00"},
        {"20241315", false, nullptr},                     // month 13
        {"20240230", false, nullptr},                     // 30 February
        {"202403152500", false, nullptr},                 // hour 25
        {"202403151460", false, nullptr},                 // minute 60
        {"20240315143061", true, nullptr},                // second 61
        {"20240315143061", false, "2024-03-15 14:30:00"}, // not read without seconds
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // Rows without an expected text have to leave the loop here: the comparison below would
        // call the function outside EXPECT_THROW, and its exception would end the test before the
        // remaining rows.
        if (!c.Expected) {
            EXPECT_THROW(XmlDateTimeText(QString::fromLatin1(c.Text), c.WithSeconds), EXmlDateError);
            continue;
        }
        EXPECT_EQ(Stamp(XmlDateTimeText(QString::fromLatin1(c.Text), c.WithSeconds)), c.Expected);
    }

    const struct
    {
        const char *Text;
        // Real results run from 0 to 1439, so -1 cannot collide with one.
        int Minutes; // -1: impossible
    } times[] = {{"0815", 8 * 60 + 15}, {"2359", 23 * 60 + 59}, {"", 12 * 60}, {"07", 7 * 60}, {"2460", -1}, {"0761", -1}};
    for (const auto &t : times) {
        SCOPED_TRACE(t.Text);
        // The result is a fraction of a day: "0815" gives 0.34375, times 1440 is 495 minutes.
        // Rounding absorbs the floating-point error.
        if (t.Minutes < 0)
            EXPECT_THROW(XmlTimeOfDayText(QString::fromLatin1(t.Text)), EXmlDateError);
        else
            EXPECT_EQ(qRound(XmlTimeOfDayText(QString::fromLatin1(t.Text)) * 24 * 60), t.Minutes);
    }
}

TEST(XmlRules, FieldsByExactNameNumbersTextsAndRemarks)
{
    TXmlBaum tree(QStringLiteral("r"));
    TXmlBaumNode &n = *tree.RootNode();
    n.AddTextNode(QStringLiteral("sys"), QStringLiteral("120"));
    n.AddTextNode(QStringLiteral("sys"), QStringLiteral("999")); // the first of a name counts
    n.AddTextNode(QStringLiteral("SYS_UPPER"), QStringLiteral("5"));
    // Ends in the letter o, not a zero: a number followed by other characters must not be read as
    // 8.
    n.AddTextNode(QStringLiteral("dia"), QStringLiteral("8o"));
    n.AddTextNode(QStringLiteral("size"), QStringLiteral("175.5"));
    n.AddTextNode(QStringLiteral("comma"), QStringLiteral("175,5"));
    n.AddTextNode(QStringLiteral("remark"), QStringLiteral("one\ntwo\r\nthree"));
    n.AddTextNode(QStringLiteral("empty"), QString());

    EXPECT_EQ(XmlInt(n, QStringLiteral("sys")), 120);
    EXPECT_EQ(XmlInt(n, QStringLiteral("dia")), 0);       // not a number
    EXPECT_EQ(XmlInt(n, QStringLiteral("sys_upper")), 0); // field names are exact
    EXPECT_EQ(XmlInt(n, QStringLiteral("missing")), 0);
    EXPECT_DOUBLE_EQ(XmlFloat(n, QStringLiteral("size")), 175.5);
    // The fallback of 1 differs from both 0 and 175, so a partial read of "175,5" would show.
    EXPECT_DOUBLE_EQ(XmlFloat(n, QStringLiteral("comma"), 1), 1); // only a full stop separates
    EXPECT_DOUBLE_EQ(XmlFloat(n, QStringLiteral("missing"), 1), 1);
    EXPECT_EQ(XmlText(n, QStringLiteral("sys")), std::optional<QString>(QStringLiteral("120")));
    // An element that is present but empty reads like a missing one.
    EXPECT_EQ(XmlText(n, QStringLiteral("empty")), std::nullopt);
    // A bare line feed gains a carriage return, and the existing pair is not doubled.
    EXPECT_EQ(XmlRemark(n, QStringLiteral("remark")), std::optional<QString>(QStringLiteral("one\r\ntwo\r\nthree")));
    EXPECT_EQ(XmlRemark(n, QStringLiteral("missing")), std::nullopt);

    TXmlBaumNode &group = *n.AddNode(QStringLiteral("Si-Measure"));
    EXPECT_TRUE(XmlIsElement(group, "si-measure")); // grouping elements without case
    // The whole name has to match, not just its ending.
    EXPECT_FALSE(XmlIsElement(group, "measure"));
}
