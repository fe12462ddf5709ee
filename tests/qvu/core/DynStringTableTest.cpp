/*
 * Exercises a table of texts that grows on demand, with data pointers and tags on its cells and
 * columns, and a list of integers with a rule for duplicates. Most table tests fill a table, run
 * one operation and compare the rows as joined text, in which short rows are filled up to the
 * column count. Separated text is tested in each direction alone and then as a round trip through
 * strings and files. The tests that change the code page or the format settings put them back,
 * since other tests read the same settings.
 */
#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuStrings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <ctime>

namespace {

// Rows of the table as "cell|cell" lines, for compact expectations.
QStringList RowsOf(const TDynStringTable &t)
{
    QStringList rows;
    for (const TStringArray &row : t.AsStringTable())
        rows << row.join(QLatin1Char('|'));
    return rows;
}

// A quote of 0 becomes a null QChar, which turns quoting off. The two counts default to 0, meaning
// no limit on the rows and no line skipped.
TDynStringTable Parsed(const QStringList &lines, char sep, char quote, int firstLines = 0, int skipLines = 0)
{
    TDynStringTable t;
    t.AddStrings(lines, QLatin1Char(sep), quote ? QChar(QLatin1Char(quote)) : QChar(), firstLines, skipLines);
    return t;
}

// Cells that separated text must carry through unchanged.
TDynStringTable TrickyTable()
{
    // The first row ends in an empty cell, and the parser drops the empty cell after a final
    // separator. The round trip still compares equal because the other rows have four cells and
    // short rows are read as full ones. The very last cell is plain text so that the end of the
    // saved file can be checked as bytes.
    TDynStringTable t;
    t.AddLine({"plain", "with;separator", "with \"quotes\"", ""});
    t.AddLine({"two\r\nlines", "\"", "", QString::fromUtf8("Müller €")});
    t.AddLine({"", " spaced ", "end;", "\"quoted\";and\r\nmore"});
    t.AddLine({"\r\n", "a\"\"b", ";", "last"});
    return t;
}

} // namespace

TEST(DynStringTable, CellsGrowTheTable)
{
    TDynStringTable t;
    // Writing to row 2, column 3 creates three rows, but only row 2 gets cells. Rows may thus
    // differ in length, while Cols is the length of the longest.
    t.SetCell(2, 3, "x");
    EXPECT_EQ(t.Rows(), 3);
    EXPECT_EQ(t.Cols(), 4);
    EXPECT_EQ(t.RowAsString(2, ";", QChar()), ";;;x"); // row 2 holds 4 cells
    EXPECT_EQ(t.RowAsString(0, ";", QChar()), "");      // rows 0 and 1 stay empty
    EXPECT_TRUE(t.IsRowEmpty(1));
    EXPECT_EQ(t.GetCell(0, 3), "");
    EXPECT_EQ(t.GetCell(9, 9), "");
    EXPECT_EQ(t.AsStringTable(), TStringTable({{"", "", "", ""}, {"", "", "", ""}, {"", "", "", "x"}}));

    // A negative row or column is ignored on writing, whereas one beyond the end makes the table
    // grow.
    t.SetCell(-1, 0, "ignored");
    t.SetCell(0, -1, "ignored");
    EXPECT_EQ(t.Rows(), 3);

    // The table keeps just the address, so the value of payload plays no part.
    int payload = 0;
    t.SetCellData(0, 5, &payload); // grows like SetCell
    t.SetCellTag(1, 1, 42);
    EXPECT_EQ(t.Cols(), 6);
    EXPECT_EQ(t.GetCellData(0, 5), &payload);
    EXPECT_EQ(t.GetCellTag(1, 1), 42);
    EXPECT_EQ(t.GetCellData(7, 0), nullptr);
    EXPECT_EQ(t.GetCellTag(0, 99), 0);

    // The last argument is the number of characters to take: 2 gives ab, -1 reads up to the
    // terminating zero and gives abc, and 0 gives an empty cell.
    const QChar buf[] = {QChar('a'), QChar('b'), QChar('c'), QChar(0)};
    t.SetCellPChar(0, 0, buf, 2);
    t.SetCellPChar(0, 1, buf, -1);
    t.SetCellPChar(0, 2, buf, 0);
    EXPECT_EQ(t.RowAsString(0, "|", QChar()), "ab|abc||||");

    t.SetColHorzAlign(8, shaRight); // column attributes are independent of Cols
    t.SetColTag(2, 7);
    EXPECT_EQ(t.GetColHorzAlign(8), shaRight);
    EXPECT_EQ(t.GetColHorzAlign(20), shaLeft);
    EXPECT_EQ(t.GetColData(20), nullptr);
    EXPECT_EQ(t.Cols(), 6);
    EXPECT_EQ(t.FindColByTag(7), 2);
    EXPECT_EQ(t.FindColByTag(8), -1);
    t.SetColData(3, &payload);
    EXPECT_EQ(t.FindColByData(&payload), 3);

    // AddCell writes at a cursor that moves right, and NewLine takes it to the start of the next
    // row. Clear must reset the cursor too, or the next AddCell would land away from the first
    // cell.
    TDynStringTable cursor;
    cursor.AddCell("a");
    cursor.AddCell("b");
    cursor.NewLine();
    cursor.AddCell("c");
    EXPECT_EQ(RowsOf(cursor), QStringList({"a|b", "c|"}));
    cursor.AddLine({"d", "e", "f"}); // ragged rows read as Cols texts each
    cursor.AddStringTable({{"g"}, {}});
    EXPECT_EQ(RowsOf(cursor), QStringList({"a|b|", "c||", "d|e|f", "g||", "||"}));

    cursor.Clear();
    EXPECT_EQ(cursor.Rows(), 0);
    EXPECT_EQ(cursor.Cols(), 0);
    EXPECT_EQ(cursor.CurRow(), 0);
    EXPECT_EQ(cursor.CurCol(), 0);
}

TEST(DynStringTable, ParsesSeparatedLines)
{
    // A quote opens quoting only at the start of a cell; later in the cell it is text. Inside
    // quotes a line end belongs to the cell as CR LF, so one row may use up several input lines,
    // and a quote left open takes in the rest of the input.
    struct Case
    {
        const char *name;
        QStringList lines;
        char sep, quote;
        // A firstLines of 1 yields two rows, since the limit is the index of the last row read. It
        // counts rows and not input lines, so a quoted cell over two lines counts once.
        int firstLines, skipLines;
        QStringList rows;
    } cases[] = {
        {"quoted separator and doubled quotes", {"a;|b;||c|||;d"}, ';', '|', 0, 0, {"a|b;|c||d"}},
        {"quoted cell over two lines", {"x;|multi", "line|;y"}, ';', '|', 0, 0, {"x|multi\r\nline|y"}},
        {"separator at the end", {"a;b;"}, ';', '"', 0, 0, {"a|b"}},
        {"two separators", {";;"}, ';', '"', 0, 0, {"|"}},
        {"empty inner line, empty last line", {"a", "", "b", ""}, ';', '"', 0, 0, {"a", "", "b"}},
        {"text after closing quote", {"\"ab\"cd;e"}, ';', '"', 0, 0, {"abcd|e"}},
        {"quote inside a cell is text", {"ab\"c;d"}, ';', '"', 0, 0, {"ab\"c|d"}},
        {"quoting off", {"\"a;b\""}, ';', 0, 0, 0, {"\"a|b\""}},
        {"open quote at the end", {"a;\"open", "rest"}, ';', '"', 0, 0, {"a|open\r\nrest\r\n"}},
        {"empty line inside quotes", {"\"a", "", "b\""}, ';', '"', 0, 0, {"a\r\n\r\nb"}},
        {"first lines", {"1", "2", "3", "4"}, ';', '"', 1, 0, {"1", "2"}},
        {"first lines count a quoted line once", {"\"1", "1\"", "2", "3"}, ';', '"', 1, 0, {"1\r\n1", "2"}},
        {"skip lines", {"h1;h2", "a;b", "c;d"}, ';', '"', 0, 1, {"a|b", "c|d"}},
        {"tab separated", {"a\tb c\t\"d\te\""}, '\t', '"', 0, 0, {"a|b c|d\te"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RowsOf(Parsed(c.lines, c.sep, c.quote, c.firstLines, c.skipLines)), c.rows) << c.name;

    TDynStringTable t; // new rows go after the existing ones
    t.AddLine({"old"});
    // LF and CR LF both end a line, and the final one adds no empty row. The old row reads as two
    // cells because the new rows widen the table.
    t.AddString("n1;n2\nn3\r\n", QLatin1Char(';'), QLatin1Char('"'));
    EXPECT_EQ(RowsOf(t), QStringList({"old|", "n1|n2", "n3|"}));
}

TEST(DynStringTable, WritesQuotedSeparatedText)
{
    TDynStringTable t;
    t.AddLine({"a;b", "b|c", "plain"});
    t.AddLine({"x"});
    // FillStrings replaces what the list held, unlike FillTableStrings, which appends.
    QStringList lines = {"stale"};
    t.FillStrings(lines, QLatin1Char(';'), QLatin1Char('|'));
    // A cell is quoted when it holds the separator or the quote, and quotes inside it are doubled:
    // b|c becomes |b||c|. The short row still gets two separators, one fewer than the three
    // columns.
    EXPECT_EQ(lines, QStringList({"|a;b|;|b||c|;plain", "x;;"}));
    // Without a quote character the cells go out as they are, so a;b would be read back as two
    // cells.
    EXPECT_EQ(t.AsString(QLatin1Char(';'), QChar()), "a;b;b|c;plain\r\nx;;\r\n");
    EXPECT_EQ(t.RowAsString(1, ", ", QLatin1Char('"')), "x, , "); // the cells the row holds
    EXPECT_EQ(t.RowAsString(5, ", ", QLatin1Char('"')), "");
    EXPECT_EQ(t.ColAsString(0, ";", QLatin1Char('"')), "\"a;b\";x");
}

TEST(DynStringTable, SeparatedTextRoundTrips)
{
    const TDynStringTable source = TrickyTable();
    const TStringTable expected = source.AsStringTable();

    for (char sep : {';', ',', '\t'}) {
        TDynStringTable back;
        back.AddString(source.AsString(QLatin1Char(sep), QLatin1Char('"')), QLatin1Char(sep), QLatin1Char('"'));
        EXPECT_EQ(back.AsStringTable(), expected) << sep;
    }

    const QString dir = TestEnv::NewTempDir("csv");
    // The files are written and read in the current ANSI code page, which is held outside this
    // test. It is kept here and set again after the loop.
    const int before = SystemAnsiCodePage();
    for (int cp : {65001, 1252}) {
        SetSystemAnsiCodePage(cp);
        const QString path = dir + QStringLiteral("/t%1.csv").arg(cp);
        source.SaveToFile(path, QLatin1Char(';'), QLatin1Char('"'));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.endsWith("last\r\n")) << cp;
        // In code page 1252 these two letters are the single bytes FC and 80. UTF-8, code page
        // 65001, writes them as C3 BC and E2 82 AC, so the byte sequence must be missing there.
        EXPECT_EQ(bytes.contains("M\xfcller \x80"), cp == 1252) << cp;
        TDynStringTable back;
        back.LoadFromFile(path, QLatin1Char(';'), QLatin1Char('"'));
        EXPECT_EQ(back.AsStringTable(), expected) << cp;
    }
    SetSystemAnsiCodePage(before);

    TDynStringTable t;
    // A missing file and a missing folder raise the same exception type, so callers can handle
    // reading and writing alike.
    EXPECT_THROW(t.LoadFromFile(dir + "/missing.csv", QLatin1Char(';'), QLatin1Char('"')), EFOpenError);
    EXPECT_THROW(source.SaveToFile(dir + "/no/such/folder.csv", QLatin1Char(';'), QLatin1Char('"')), EFOpenError);
}

TEST(DynStringTable, ColumnAlignedText)
{
    TDynStringTable t;
    t.AddLine({"Name", "N", "", "Remark"});
    t.AddLine({"Al", "12345", "", "x"});
    // With false the empty third column stays at width 0, and only its separators show. The 1 puts
    // the rule below the first row, and the last column gets no trailing blanks.
    EXPECT_EQ(t.FillTableStrings(" | ", false, 1, QLatin1Char('-')),
              "Name | N     |  | Remark\r\n"
              "---- | ----- |  | ------\r\n"
              "Al   | 12345 |  | x");

    t.SetColHorzAlign(1, shaRight);
    // Centring rounds the left margin down: in a width of 6, x gets two blanks, two gets one and
    // lines gets none.
    t.SetColHorzAlign(3, shaCenter);
    t.AddLine({"Bo", "7", "", "two\r\nlines"});
    QStringList lines = {"kept"};
    // With true the empty column is left out together with its separator. The 0 means no rule
    // line, so the equals sign is not used.
    t.FillTableStrings(lines, " ", true, 0, QLatin1Char('='));
    EXPECT_EQ(lines, QStringList({"kept", "Name     N Remark", "Al   12345   x", "Bo       7  two", Spaces(4 + 1 + 5 + 1) + "lines"}));

    TDynStringTable empty;
    EXPECT_EQ(empty.FillTableStrings(";", false, 1, QLatin1Char('-')), "");
    // The width is that of the longest single line: the cell with two and lines holds 10
    // characters but counts as 5, so Remark decides with 6.
    EXPECT_EQ(t.ColMaxLength(3), 6);
    EXPECT_EQ(t.ColMaxLength(9), 0);
    EXPECT_EQ(t.ColMaxLengthSum(), 4 + 5 + 0 + 6);
}

TEST(DynStringTable, DeletingAndCleaning)
{
    TDynStringTable t;
    t.AddLine({"a", "b", "c", ""});
    t.AddLine({"", "", "", ""});
    t.AddLine({"d", "", "  e \t", ""});
    // These two attributes sit on the column to be deleted and on the one after it. That shows
    // that the first one is dropped and the second one moves, instead of both staying at their old
    // positions.
    t.SetColHorzAlign(1, shaCenter);
    t.SetColTag(2, 22);

    t.DeleteCol(1); // attributes move left with their columns
    EXPECT_EQ(RowsOf(t), QStringList({"a|c|", "||", "d|  e \t|"}));
    EXPECT_EQ(t.Cols(), 3);
    EXPECT_EQ(t.GetColTag(1), 22);
    EXPECT_EQ(t.GetColHorzAlign(1), shaLeft);
    t.DeleteCol(7);
    EXPECT_EQ(t.Cols(), 3);

    EXPECT_TRUE(t.IsColEmpty(2));
    EXPECT_FALSE(t.IsColEmpty(1));
    // Only empty columns at the right end go, so the one with c, which is empty in the second row
    // alone, stays.
    t.DeleteTrailingEmptyColumns();
    EXPECT_EQ(t.Cols(), 2);
    t.DeleteEmptyRows();
    EXPECT_EQ(RowsOf(t), QStringList({"a|c", "d|  e \t"}));
    t.TrimAllCells();
    EXPECT_EQ(t.GetCell(1, 1), "e");

    t.AddLine({"x  y", "\t z \r\n"});
    // Packing trims a cell and also reduces runs of blanks inside it to one, which TrimAllCells is
    // not asked to show above.
    t.PackAllCells();
    EXPECT_EQ(RowsOf(t).last(), "x y|z");

    // The search ignores case and the blanks around the text it is given.
    EXPECT_EQ(t.FindCol(" C "), 1);
    EXPECT_EQ(t.FindCol("zz"), -1);

    // A range that runs past the last row is cut there. Ranges that start behind the end, or end
    // before they start, delete nothing.
    t.DeleteRows(1, 99);
    EXPECT_EQ(t.Rows(), 1);
    t.DeleteRows(3, 4);
    t.DeleteRows(0, -1);
    t.DeleteRow(5);
    EXPECT_EQ(t.Rows(), 1);
    t.DeleteRow(0);
    EXPECT_EQ(t.Rows(), 0);
}

TEST(DynStringTable, SortByColumn)
{
    TDynStringTable t;
    // Left uninitialised because only the addresses are compared; each row gets its own so that it
    // can be recognised after sorting.
    int tags[3];
    const char *names[] = {"b", "A", "c"};
    for (int i = 0; i < 3; ++i) {
        t.AddLine({names[i]});
        t.SetCellData(i, 0, &tags[i]);
        t.SetCellTag(i, 0, i);
    }
    t.SetCell(0, 1, "wide"); // row 0 has two cells, the others are filled up when sorted

    // The last argument chooses ascending order. Row 1 with A comes first, so its data pointer
    // must turn up in row 0.
    t.SortByCol(0, false, true);
    EXPECT_EQ(RowsOf(t), QStringList({"A|", "b|wide", "c|"}));
    EXPECT_EQ(t.GetCellData(0, 0), &tags[1]); // data and tags travel with their rows
    EXPECT_EQ(t.GetCellTag(2, 0), 2);
    EXPECT_EQ(t.Cols(), 2);

    t.SortByCol(0, false, false);
    EXPECT_EQ(RowsOf(t), QStringList({"c|", "b|wide", "A|"}));

    TDynStringTable equal; // equal texts keep their order
    for (const char *row : {"x;1", "a;2", "X;3", "x;4"})
        equal.AddString(row, QLatin1Char(';'), QChar());
    // x and X count as equal here, so the rows 1, 3 and 4 stay in the order they were added. An
    // order by character code would put X before both x rows.
    equal.SortByCol(0, false, true);
    EXPECT_EQ(RowsOf(equal), QStringList({"a|2", "x|1", "X|3", "x|4"}));
    equal.SortByCol(5, false, true); // outside: nothing happens
    EXPECT_EQ(RowsOf(equal), QStringList({"a|2", "x|1", "X|3", "x|4"}));
}

TEST(DynStringTable, SortsALargeTableQuickly)
{
    TDynStringTable t;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        // 7919 is prime and shares no factor with 100000, so no key repeats: i = 1 gives 7919 and
        // i = 13 gives 2947.
        const int key = int((quint64(i) * 7919u) % quint64(n)); // a permutation of 0..n-1
        // Six digits with leading zeros make the order of the texts equal to the order of the
        // keys, so after sorting row r must hold key r.
        t.AddLine({QStringLiteral("Name %1").arg(key, 6, 10, QLatin1Char('0')), QString::number(i)});
    }
    // CPU time of this thread, so that a loaded machine does not fail the test; an exchange
    // sort of this table would take minutes.
    const auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    const qint64 start = cpuMs();
    t.SortByCol(0, false, true);
    EXPECT_LT(cpuMs() - start, 2000);
    // Samples eleven rows from 0 to 99730 instead of comparing the whole table.
    for (int r = 0; r < n; r += 9973)
        EXPECT_EQ(t.GetCell(r, 0), QStringLiteral("Name %1").arg(r, 6, 10, QLatin1Char('0')));
}

TEST(DynStringTable, GuessesSeparatorAndColumnTypes)
{
    // Separators inside quotes are not counted. In the tie below, the quoted semicolon would
    // otherwise give the semicolon three hits against two commas.
    EXPECT_EQ(TDynStringTable::GuessSeparator({"a;b;c", "d;e;f"}, TCharset{';', ','}), QLatin1Char(';'));
    EXPECT_EQ(TDynStringTable::GuessSeparator({"a;b;c,d", "\"x;y\";z;w"}, TCharset{';', ','}), QLatin1Char(';'));
    // a tie keeps the lower character code
    EXPECT_EQ(TDynStringTable::GuessSeparator({"a,b;c", "\"d;x\",e;f"}, TCharset{';', ','}), QLatin1Char(','));
    // No candidate occurs in the lines, and the answer is a null QChar instead of a default
    // separator.
    EXPECT_EQ(TDynStringTable::GuessSeparator({"abc", "def"}, TCharset{';', ','}), QChar());

    struct Case
    {
        const char *name;
        QStringList values;
        int headerLines;
        // The bit width is the smallest that holds the range: -5..0 needs 4 bits with sign, 3..255
        // needs 8 without. Floats show the range with the largest number of decimals seen, so 1,5
        // beside 2,25 reads 1.50.
        const char *description;
        TGuessedSuperType type;
    } cases[] = {
        {"leading zero drops the integers", {"1", "20", "007"}, 0, "FLT MaxLen=3 [7..7]", gdtFloat},
        {"signed integers", {"-5", "0", "120"}, 0, "INT MaxLen=3 [-5..120] 8-bit-signed", gdtInteger},
        {"unsigned integers", {"255", "", "3"}, 0, "INT MaxLen=3 [3..255] 8-bit-unsigned", gdtInteger},
        {"negative up to zero", {"-5", "0"}, 0, "INT MaxLen=2 [-5..0] 4-bit-signed", gdtInteger},
        {"header skipped", {"Value", "1", "2"}, 1, "INT MaxLen=1 [1..2] 2-bit-unsigned", gdtInteger},
        {"comma decimals", {"1,5", "2,25"}, 0, "FLT MaxLen=4 [1.50..2.25]", gdtFloat},
        {"point decimals, then a plain integer", {"1.5", "12"}, 0, "FLT MaxLen=3 [1.5..12.0]", gdtFloat},
        {"thousands counted", {"1.234,5", "2,5"}, 0, "FLT MaxLen=7 [2.5..1234.5]", gdtFloat},
        {"mixed conventions", {"1,5", "2.25"}, 0, "STR MaxLen=4 MinLen=3", gdtString},
        {"text", {"12", "abc", "7"}, 0, "STR MaxLen=3 MinLen=1", gdtString},
        {"multi-line", {"a", "b\r\nc"}, 0, "MLT MaxLen=4", gdtMultiLineString},
        {"binary", {"a\x01", "b"}, 0, "BIN MaxLen=2", gdtBinary},
        {"empty", {"", ""}, 0, "NUL", gdtEmpty},
    };
    // Description writes decimals by the current format settings, so they are fixed to one
    // language for the loop and restored after it.
    const TFormatSettings saved = FormatSettings();
    ApplyFormatLanguage("en-US"); // the description's decimal separator
    for (const Case &c : cases) {
        // The values go into column 1 behind a filled column 0, so a guess made on the wrong
        // column would report text.
        TDynStringTable t;
        for (const QString &v : c.values)
            t.AddLine({"x", v});
        const TGuessedDataType g = t.GuessColDataType(1, c.headerLines);
        EXPECT_EQ(g.SuperType, c.type) << c.name;
        EXPECT_EQ(g.Description(), c.description) << c.name;
    }
    SetFormatSettings(saved);
    SaveDefaultFormatSettings();
    TDynStringTable t;
    t.AddLine({"1,5", "", "2,25"});
    t.AddLine({"2,25"});
    // Leaves 1,5 and 2,25 in the first row and a single cell in the second. Column 0 is then
    // purely decimal, and column 1 counts the cell that the second row lacks as empty.
    t.DeleteCol(1);
    const TGuessedDataType g = t.GuessColDataType(0, 0);
    EXPECT_EQ(g.DecSep, QLatin1Char(','));
    // The thousands separator follows from the decimal comma, as neither value contains one.
    EXPECT_EQ(g.Sep1000, QLatin1Char('.'));
    EXPECT_EQ(g.MaxDecs, 2);
    EXPECT_TRUE(t.GuessColDataType(1, 0).HasEmpty);
    EXPECT_EQ(t.GuessColDataType(9, 0).SuperType, gdtEmpty);
}

TEST(DynIntArray, DuplicatesRulesAndEditing)
{
    TDynIntArray ignore(0, 0, dupIgnore);
    ignore.Add(3);
    ignore.Add(3);
    EXPECT_EQ(ignore.Count(), 1);

    TDynIntArray error(2, 4, dupError);
    error.Add(3);
    try {
        error.Add(3);
        // Reached only if Add accepts the duplicate; the count below shows that the refused value
        // was not stored.
        FAIL() << "no exception";
    } catch (const EQvuError &e) {
        EXPECT_EQ(e.Message(), "Duplicate value: 3");
    }
    EXPECT_EQ(error.Count(), 1);

    TDynIntArray a(0, 1, dupAccept);
    a.AddArray(TIntArray{1, 2});
    // The value comes first and the position second. A position past the end appends and a
    // negative one inserts at the front, as the next two calls show.
    a.Insert(9, 0);
    EXPECT_EQ(a.AsText(","), "9,1,2");
    a.Insert(8, 5);
    a.Insert(7, -3);
    EXPECT_EQ(a.AsText(","), "7,9,1,2,8");
    // Blanks around a number are accepted, while x and the empty part are skipped without an
    // error, which leaves 4, -6 and 5.
    a.AddText(" 4;x; -6 ;;5", ";");
    EXPECT_EQ(a.AsText(","), "7,9,1,2,8,4,-6,5");
    // Delete takes a position and removes the 9, whereas Subtract further down takes a value. A
    // position outside the list is ignored.
    a.Delete(1);
    a.Delete(42);
    EXPECT_EQ(a.IndexOf(1), 1);
    EXPECT_EQ(a.IndexOf(9), -1);
    // The source grows while it is being read, so the call must stop at the original seven values.
    a.AddArray(a); // adding an array to itself doubles it
    EXPECT_EQ(a.Count(), 14);
    a.Subtract(7); // dupAccept: every occurrence
    EXPECT_FALSE(a.HasValue(7));
    a.Sort();
    EXPECT_EQ(a.AsText(","), "-6,-6,1,1,2,2,4,4,5,5,8,8");
    TDynIntArray firstOnly(0, 1, dupIgnore);
    firstOnly.AddArray(TIntArray{5, 6});
    firstOnly.Insert(5, 0); // Insert skips the duplicates rule
    // Under dupIgnore just the first occurrence goes: 5,5,6 becomes 5,6. Under dupAccept both
    // would go.
    firstOnly.SubtractArray(TIntArray{5});
    EXPECT_EQ(firstOnly.AsText(","), "5,6");

    EXPECT_EQ(a.GetItem(0), -6);
    // Reading outside the list gives 0, which a stored 0 gives too, so callers that must tell them
    // apart need Count.
    EXPECT_EQ(a.GetItem(99), 0);
    a.SetItem(0, 100);
    a.SetItem(-1, 100);
    EXPECT_EQ(a.IntArray().first(), 100);
    EXPECT_EQ(a.IntArray().size(), a.Count());

    const TDynIntArray clone = firstOnly.Clone();
    EXPECT_EQ(clone.IntArray(), TIntArray({5, 6}));
    EXPECT_EQ(clone.Duplicates(), dupIgnore);

    a.Clear(10, 3);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.AsText(","), "");
}

TEST(DynIntArray, Aggregates)
{
    TDynIntArray a;
    // An empty list answers 0 for all three, which is no proof that it contains a 0.
    EXPECT_EQ(a.Min(), 0);
    EXPECT_EQ(a.Max(), 0);
    EXPECT_EQ(a.Sum(), 0);
    a.AddArray(TIntArray{4, -2, 7});
    EXPECT_EQ(a.Min(), -2);
    EXPECT_EQ(a.Max(), 7);
    EXPECT_EQ(a.Sum(), 9);
    a.AddArray(TIntArray{2147483647}); // 32-bit sum wraps
    // The sum 2147483656 wraps to -2147483640. The expected value is added as unsigned, because
    // overflow of a signed int is undefined in C++.
    EXPECT_EQ(a.Sum(), int(quint32(9) + quint32(2147483647)));
}
