/*
 * Feeds command lines and argument lists to TCliParser and compares the parts it yields with
 * expected text. The table test calls Parse on a whole line, where quotes and blanks decide the
 * splitting. The query test calls ParseArguments on a list that is already split and then asks
 * about texts, options, and unknown and missing keys. Both a scan and the queries read the result
 * of the latest parse, which replaces the one before it.
 */
#include "qvu/io/QvuCliParser.h"

#include <gtest/gtest.h>

namespace {

// The parts in a compact form: T[text] for a text part, O[key|param|type] for an option.
QString Parts(const TCliParser &Parser)
{
    // StartScan only prepares the scan. The node is read after Scan has returned true, and a false
    // result ends the loop, so a parser without parts gives an empty string.
    QStringList out;
    TPartNode *node;
    Parser.StartScan(node);
    while (Parser.Scan(node)) {
        if (node->PartType() == ptText)
            out << QStringLiteral("T[%1]").arg(node->Text());
        else
            out << QStringLiteral("O[%1|%2|%3]").arg(node->Key(), node->Param(), OptionTypeName(node->OptionType()));
    }
    return out.join(QLatin1Char(' '));
}

const TOptionTypes Slash{otSlash};

} // namespace

TEST(CliParser, SplitsPartsAndOptions)
{
    const struct {
        const char *line;
        // A prefix that is not in this set starts no option: with otPlus alone, "/no" stays a text
        // part.
        TOptionTypes allowed;
        // The case rule changes the key and leaves the parameter as typed: "/log:D:\Logs\" gives
        // the key /LOG with the parameter D:\Logs\.
        TOptionCase keyCase;
        // The same input reads differently by this flag: "/backup/db.fbk" is one text part when it
        // is true, and the two options /BACKUP and /DB.FBK when it is false.
        bool posix;
        const char *expected;
    } cases[] = {
        {"src dst /days:7 /Copy", Slash, ocUpperCase, false, "T[src] T[dst] O[/DAYS|7|Slash] O[/COPY||Slash]"},
        {"/log:D:\\Logs\\", Slash, ocUpperCase, false, "O[/LOG|D:\\Logs\\|Slash]"}, // only the first colon splits
        {"--verbose -v -x:1", {otDash, otDoubleDash}, ocUnchanged, false,
         "O[--verbose||DoubleDash] O[-v||Dash] O[-x|1|Dash]"},
        {"+Plus /no", {otPlus}, ocLowerCase, false, "O[+plus||Plus] T[/no]"},
        {"D:/data/x.fbk", Slash, ocUpperCase, false, "T[D:] O[/DATA||Slash] O[/X.FBK||Slash]"},
        {"\"D:/data/x.fbk\"", Slash, ocUpperCase, false, "T[D:/data/x.fbk]"},
        {"abc/def", Slash, ocUpperCase, false, "T[abc] O[/DEF||Slash]"},
        {"a-b", {otDash}, ocUnchanged, false, "T[a] O[-b||Dash]"},
        {"/log:\"C:\\My Logs\\\" next", Slash, ocUpperCase, false, "O[/LOG|C:\\My Logs\\|Slash] T[next]"},
        {"x\"a \"\"b\"\"\"y", Slash, ocUpperCase, false, "T[xa \"b\"y]"},      // doubled quotes inside
        {"a \"\" b", Slash, ocUpperCase, false, "T[a] T[b]"},                  // an empty part is dropped
        {"a \"open end /x", Slash, ocUpperCase, false, "T[a] T[open end /x]"}, // missing closing quote
        {" \t\r\n ", Slash, ocUpperCase, false, ""},
        {"", Slash, ocUpperCase, false, ""},
        // POSIX paths: a "/" inside a part never splits it; "/x..." is an option only when no
        // further "/" stands before its first ":".
        {"/backup/db.fbk \"/backup/db*.fbk\" /days:7 /log:/var/log/vitalog", Slash, ocUpperCase, true,
         "T[/backup/db.fbk] T[/backup/db*.fbk] O[/DAYS|7|Slash] O[/LOG|/var/log/vitalog|Slash]"},
        {"/backup/db.fbk", Slash, ocUpperCase, false, "O[/BACKUP||Slash] O[/DB.FBK||Slash]"},
        {"D:/data/x.fbk rel/path /? /log /a/b:c", Slash, ocUpperCase, true,
         "T[D:/data/x.fbk] T[rel/path] O[/?||Slash] O[/LOG||Slash] T[/a/b:c]"},
        {"//srv/share a-b", {otSlash, otDash}, ocUpperCase, true, "T[//srv/share] T[a] O[-B||Dash]"},
    };
    for (const auto &c : cases) {
        TCliParser parser;
        parser.Parse(QString::fromUtf8(c.line), c.allowed, c.keyCase, c.posix);
        EXPECT_EQ(Parts(parser), QString::fromUtf8(c.expected)) << c.line << (c.posix ? " (posix)" : "");
    }
}

TEST(CliParser, Questions)
{
    TCliParser parser;
    // With false as the last argument, the first list entry yields no part, so "src" is text 0.
    // The call further down that passes true keeps the program path as a text part.
    parser.ParseArguments({QStringLiteral("/opt/bin/prog"), QStringLiteral("src"), QStringLiteral("my dst"),
                           QStringLiteral("/days:7"), QStringLiteral("/Copy"), QStringLiteral("/foo:x"),
                           QStringLiteral("/days:9"), QStringLiteral("/n:abc")},
                          Slash, ocUpperCase, false);
    EXPECT_EQ(parser.TextCount(), 2);
    EXPECT_EQ(parser.Text(0), QStringLiteral("src"));
    EXPECT_EQ(parser.Text(1), QStringLiteral("my dst")); // an argument with a blank stays one part
    EXPECT_EQ(parser.Text(2), QString());
    EXPECT_TRUE(parser.HasOption(QStringLiteral("/copy")));
    // A key has to match in full; a leading piece of it does not count.
    EXPECT_FALSE(parser.HasOption(QStringLiteral("/cop")));
    EXPECT_EQ(parser.OptionParam(QStringLiteral("/Days")), QStringLiteral("7")); // the first one
    EXPECT_EQ(parser.OptionParamAsInt(QStringLiteral("/days")), 7);
    // "abc" is no number and gives 0, the same result as a missing option, so 0 alone does not
    // tell the two apart.
    EXPECT_EQ(parser.OptionParamAsInt(QStringLiteral("/n")), 0);
    EXPECT_EQ(parser.OptionParamAsInt(QStringLiteral("/missing")), 0);
    // The repeated /days counts twice: /DAYS, /COPY, /FOO, /DAYS and /N. Option(5) is therefore
    // one past the end and gives null.
    EXPECT_EQ(parser.OptionCount(), 5);
    ASSERT_NE(parser.Option(2), nullptr);
    EXPECT_EQ(parser.Option(2)->Key(), QStringLiteral("/FOO"));
    EXPECT_EQ(parser.Option(5), nullptr);

    // The list of known keys may be separated by commas, blanks or both, and its case does not
    // matter. Results are joined by CR LF with none after the last.
    EXPECT_EQ(parser.UnknownOptions(QStringLiteral("/hours, /days /copy")), QStringLiteral("/FOO\r\n/N"));
    EXPECT_EQ(parser.UnknownOptions(QStringLiteral("/HOURS,/DAYS,/COPY"), true), QStringLiteral("/FOO:x\r\n/N:abc"));
    EXPECT_EQ(parser.UnknownOptions(QStringLiteral("/days /copy /foo /n")), QString());
    // "src" was given as a text part, which does not satisfy the option /src. Here each key, the
    // last one too, is followed by CR LF, unlike in UnknownOptions.
    EXPECT_EQ(parser.MissingOptions(QStringLiteral("/src, /days /log")), QStringLiteral("/SRC\r\n/LOG\r\n"));

    parser.ParseArguments({QStringLiteral("/opt/bin/prog"), QStringLiteral("/a:1")}, Slash, ocUpperCase, true);
    EXPECT_EQ(Parts(parser), QStringLiteral("T[/opt/bin/prog] O[/A|1|Slash]"));

    parser.ParseArguments({QStringLiteral("/opt/bin/prog")}, Slash, ocUpperCase, false);
    EXPECT_EQ(parser.Count(), 0);
    EXPECT_EQ(parser.TextCount(), 0);
    EXPECT_EQ(parser.Text(0), QString());
}

TEST(CliParser, PartDump)
{
    TCliParser parser;
    // The dump frames each part with three dashes on either side, so "--x:1" shows five dashes in
    // front.
    parser.Parse(QStringLiteral("src --x:1"), {otDoubleDash}, ocUnchanged);
    EXPECT_EQ(parser.PartDump(), QStringLiteral("---src---\r\n"
                                                "   Type      : Text\r\n"
                                                "\r\n"
                                                "-----x:1---\r\n"
                                                "   Type      : Option\r\n"
                                                "   Key       : --x\r\n"
                                                "   Param     : 1\r\n"
                                                "   OptionType: DoubleDash\r\n"
                                                "\r\n"));
    // Bits 1 and 3 of the mask are set and yield these two types; the clear bits 0 and 2 add
    // nothing.
    EXPECT_EQ(OptionTypesFromBits(0b1010), (TOptionTypes{otDash, otPlus}));
}
