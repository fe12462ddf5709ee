/*
 * Sends one small table through each kind of export writer and compares the outcome: the exact
 * bytes for text files and HTML, the text for the clipboard, and the cells read back for the
 * spreadsheet. Feed makes the same calls in the same order for each of them, so differing results
 * come from the writers alone. A writer is created, given a file, fed row by row and closed with
 * WriteEpilog; ShowFile can then pass the result to the opener. The fixture fixes the format
 * language, the code page and the opener, all of them global, and restores them after each test.
 */
#include "qvu/export/QvuTableExport.h"

#include "support/XlsxReader.h"
#include "qvu/core/QvuDynStringTable.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuDmLang.h"
#include "support/TestEnv.h"

#include "QStringPrint.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>

namespace {

// German format settings (";" lists, "," decimals) and Windows-1252 files for every test here.
class TableExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldCodePage = SystemAnsiCodePage();
        FOldDefault = DefaultFormatSettings();
        FOldCurrent = FormatSettings();
        ApplyFormatLanguage(QStringLiteral("de-DE"));
        // The code page decides the bytes of the written files and the charset named in the HTML
        // head.
        SetSystemAnsiCodePage(1252);
        // Records the paths instead of starting an application, and reports success. It holds a
        // pointer to the fixture, so TearDown must remove it before the fixture is gone.
        FOldOpener = SetShellOpener([this](const QString &f) {
            Opened << f;
            return true;
        });
    }
    void TearDown() override
    {
        SetShellOpener(FOldOpener);
        SetSystemAnsiCodePage(FOldCodePage);
        // First the old default is made current and saved as the default, then the old current
        // settings follow; the other way round they would be overwritten.
        SetFormatSettings(FOldDefault);
        SaveDefaultFormatSettings();
        SetFormatSettings(FOldCurrent);
    }

    QStringList Opened;

private:
    int FOldCodePage = 0;
    TFormatSettings FOldDefault, FOldCurrent;
    TShellOpener FOldOpener;
};

// The same small table through any writer: a headline, a title row, quotes, separators, a
// line break, umlauts, numbers, an empty number, a line ended by WriteWrap, a second table.
// (A decimal comma is quoted like any comma.)
void Feed(TTableExport &w, const QString &file)
{
    w.CreateFile(file);
    // The style text begins with blanks and ends with a line break, which the HTML writer is
    // expected to trim.
    w.WriteProlog(QStringLiteral("Blutdruck & Puls"), QStringLiteral("  td { color: red }\n"));
    w.WriteHeader(QStringLiteral("Messungen"), 1);
    const char *titles[] = {"Name", "Bemerkung", "Sys", "Gewicht"};
    for (int i = 0; i < 4; ++i)
        w.WriteCell(QString::fromLatin1(titles[i]), i == 0, i == 3, true, -1);
    w.WriteCell(QStringLiteral("Müller, Jürgen"), true, false, false, -1);
    w.WriteCell(QStringLiteral("sagt \"gut\"; müde\r\nzweite Zeile"), false, false, false, -1);
    w.WriteIntCell(135, false, false);
    // Given with 2 decimals, but the text formats drop the trailing zero and write 72,5; the
    // spreadsheet keeps the number and shows it as 0.00.
    w.WriteFloatCell(72.50, 2, false, true);
    w.WriteCell(QStringLiteral("O'Neil"), true, false, false, -1);
    w.WriteNullCell(false, false);
    // A zero is written as an empty cell by the text formats, just like the null cell before it,
    // and stays a 0 in the spreadsheet.
    w.WriteFloatCell(0, 1, false, false);
    // A number passed as text with a decimal comma; Decimals 1 lets the spreadsheet store it as
    // 12.5 and HTML align it to the right.
    w.WriteCell(QStringLiteral("12,5"), false, true, false, 1);
    // Not marked as last, so the line is still open and WriteWrap has to end it; in CSV the
    // separator after the cell is already written and gives "Ende;".
    w.WriteCell(QStringLiteral("Ende"), true, false, false, -1);
    w.WriteWrap();
    w.WriteHeader(QStringLiteral("Teil 2"), 2);
    w.WriteCell(QStringLiteral("x\ty"), true, true, false, -1);
    w.WriteEpilog();
}

QByteArray ReadFile(const QString &name)
{
    // Opened without text mode, so line ends arrive exactly as they were written.
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// Windows-1252 bytes of a text of Latin-1 characters, shown as text when a test fails.
QByteArray Latin1(const char *utf8) { return QString::fromUtf8(utf8).toLatin1(); }
// Latin-1 maps each byte to one character, so texts are equal exactly when the bytes are, and a
// failure stays readable.
QString Shown(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

// A clipboard writer that records the header flag of each cell.
class RecordingExport : public TClipboardTableExport
{
public:
    // Notes the flag and then lets the base class write, so the text is the same as without the
    // recording.
    void WriteCell(const QString &Cell, bool IsFirstInLine, bool IsLastInLine, bool IsHeader, int Decimals) override
    {
        Headers << IsHeader;
        TClipboardTableExport::WriteCell(Cell, IsFirstInLine, IsLastInLine, IsHeader, Decimals);
    }
    QList<bool> Headers;
};

} // namespace

TEST_F(TableExport, CsvAndTabSeparatedAreByteExact)
{
    const QString dir = TestEnv::NewTempDir();
    TCsvTableExport csv;
    Feed(csv, dir + QStringLiteral("/t.csv"));
    // The semicolon comes from the German format settings that SetUp applies.
    EXPECT_EQ(csv.FieldSeparator(), QLatin1Char(';'));
    // The title and style from WriteProlog do not appear here. A headline is followed by a blank
    // line, and the second one is set off by a blank line before it.
    EXPECT_EQ(Shown(ReadFile(dir + QStringLiteral("/t.csv"))),
              Shown(Latin1("Messungen\r\n\r\n"
                     "Name;Bemerkung;Sys;Gewicht\r\n"
                     "\"Müller, Jürgen\";\"sagt \"\"gut\"\"; müde\r\nzweite Zeile\";135;\"72,5\"\r\n"
                     "\"O'Neil\";;;\"12,5\"\r\n"
                     "Ende;\r\n"
                     "\r\nTeil 2\r\n\r\n"
                     "\"x\ty\"\r\n")));

    TTsvTableExport tsv;
    // Only the separator differs from CSV. Texts with a comma, quote or semicolon are still
    // quoted, although a tab separates the cells.
    Feed(tsv, dir + QStringLiteral("/t.txt"));
    EXPECT_EQ(Shown(ReadFile(dir + QStringLiteral("/t.txt"))),
              Shown(Latin1("Messungen\r\n\r\n"
                     "Name\tBemerkung\tSys\tGewicht\r\n"
                     "\"Müller, Jürgen\"\t\"sagt \"\"gut\"\"; müde\r\nzweite Zeile\"\t135\t\"72,5\"\r\n"
                     "\"O'Neil\"\t\t\t\"12,5\"\r\n"
                     "Ende\t\r\n"
                     "\r\nTeil 2\r\n\r\n"
                     "\"x\ty\"\r\n")));

    tsv.ShowFile();
    // Only this writer was asked to show its file, so the CSV file written earlier must not be in
    // the list.
    EXPECT_EQ(Opened, QStringList{dir + QStringLiteral("/t.txt")});
}

TEST_F(TableExport, QuotingRule)
{
    // Comma, apostrophe, quote, tab and line break cause quoting under any separator here, while
    // the bar does so only when it is the separator itself. Quotes inside the text are doubled.
    const struct { const char *cell; char sep; const char *quoted; } cases[] = {
        {"plain 12", ';', "plain 12"},
        {"a;b", ';', "\"a;b\""},
        {"a,b", ';', "\"a,b\""},
        {"it's", ';', "\"it's\""},
        {"x\"y", ';', "\"x\"\"y\""},
        {"a\tb", ';', "\"a\tb\""},
        {"a\nb", ';', "\"a\nb\""},
        {"a|b", '|', "\"a|b\""},
        {"a|b", ';', "a|b"},
        {"Ωμέγα €", ';', "Ωμέγα €"}, // nothing above U+00FF causes quoting
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCsvTableExport::QuotedCell(QString::fromUtf8(c.cell), QLatin1Char(c.sep)), QString::fromUtf8(c.quoted)) << c.cell;
    // Only the separator's low byte counts: U+2009 shares it with TAB.
    EXPECT_EQ(TCsvTableExport::QuotedCell(QStringLiteral("a\u2009b"), QChar(0x2009)), QStringLiteral("a\u2009b"));
    EXPECT_EQ(TCsvTableExport::QuotedCell(QStringLiteral("a\tb"), QChar(0x2009)), QStringLiteral("\"a\tb\""));
}

TEST_F(TableExport, HtmlIsByteExact)
{
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/t.htm");
    THtmlTableExport html;
    // The footer holds the time to the minute. The minute may change while Feed runs, so the time
    // is taken before and after it and either one is accepted.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
    Feed(html, file);
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
    // The ampersand of the title is escaped, and the style text stands trimmed inside its comment.
    const QByteArray head =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
        "<html>\r\n"
        "<head>\r\n"
        "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
        "  <title>Blutdruck &amp; Puls</title>\r\n"
        "  <style type=\"text/css\"><!--\r\n"
        "td { color: red }\r\n"
        "  --></style>\r\n"
        "</head>\r\n"
        "\r\n"
        "<body>\r\n"
        "\r\n"
        "\r\n";
    // Umlauts become hexadecimal references such as &#x00FC; for ü, while the apostrophe stays as
    // it is. Numbers, also the empty ones, get the class "right". The tags of rows and cells are
    // not closed, which HTML 4.01 permits.
    const QByteArray body =
        "<h1>Messungen</h1>\r\n"
        "<table>\r\n"
        "<tr>\r\n"
        "  <th>Name\r\n"
        "  <th>Bemerkung\r\n"
        "  <th>Sys\r\n"
        "  <th>Gewicht\r\n"
        "<tr>\r\n"
        "  <td>M&#x00FC;ller, J&#x00FC;rgen\r\n"
        "  <td>sagt &quot;gut&quot;; m&#x00FC;de\r\nzweite Zeile\r\n"
        "  <td class=\"right\">135\r\n"
        "  <td class=\"right\">72,5\r\n"
        "<tr>\r\n"
        "  <td>O'Neil\r\n"
        "  <td>\r\n"
        "  <td class=\"right\">\r\n"
        "  <td class=\"right\">12,5\r\n"
        "<tr>\r\n"
        "  <td>Ende\r\n"
        "</table>\r\n"
        "<h2>Teil 2</h2>\r\n"
        "<table>\r\n"
        "<tr>\r\n"
        "  <td>x\ty\r\n"
        "</table>\r\n";
    auto foot = [](const QString &date) {
        return "\r\n<p style=\"font-size: 80%; margin-top: 2em\">" + date.toLatin1() + "</p>\r\n</body>\r\n</html>\r\n\r\n";
    };
    const QByteArray written = ReadFile(file);
    EXPECT_TRUE(written == head + body + foot(before) || written == head + body + foot(after)) << written.toStdString();

    // Without cells: the head, no table, the footer.
    THtmlTableExport empty;
    // Writes to the same file again, so the checks below also show that the old content was
    // replaced.
    empty.CreateFile(file);
    empty.WriteProlog(QStringLiteral("t"), QString());
    empty.WriteEpilog();
    const QByteArray e = ReadFile(file);
    EXPECT_TRUE(e.contains("<title>t</title>\r\n</head>"));
    EXPECT_FALSE(e.contains("<table>"));
    // An empty style text leaves out the whole style block, not just its content.
    EXPECT_FALSE(e.contains("<style"));
    EXPECT_TRUE(e.endsWith("</p>\r\n</body>\r\n</html>\r\n\r\n"));
}

TEST_F(TableExport, ClipboardAndStringTables)
{
    TClipboardTableExport clip;
    // The clipboard takes no file, hence the empty name.
    Feed(clip, QString());
    const QString expected = QStringLiteral("Name\tBemerkung\tSys\tGewicht\r\n"
                                            "\"Müller, Jürgen\"\t\"sagt \"\"gut\"\"; müde\r\nzweite Zeile\"\t135\t\"72,5\"\r\n"
                                            "\"O'Neil\"\t\t\t\"12,5\"\r\n"
                                            "Ende\t\r\n"
                                            "\"x\ty\"\r\n");
    // Same cells and quoting as the tab separated file, but the headlines and their blank lines
    // are left out.
    EXPECT_EQ(clip.Text, expected);
    // WriteEpilog at the end of Feed has put the finished text on the system clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    clip.ShowFile();
    EXPECT_TRUE(Opened.isEmpty());

    TDynStringTable table;
    RecordingExport rec;
    rec.WriteDynStringTable(table, true); // no rows: nothing
    EXPECT_EQ(rec.Text, QString());
    // Here the row comes first, then the column, both from 0, unlike the cells of the Excel
    // wrapper.
    table.SetCell(0, 0, QStringLiteral("A"));
    table.SetCell(0, 1, QStringLiteral("B"));
    table.SetCell(1, 0, QStringLiteral("1"));
    table.SetCell(2, 2, QStringLiteral("z"));
    rec.WriteDynStringTable(table, true);
    // The cell at row 2, column 2 makes the table 3 by 3, so the shorter rows are filled up with
    // empty cells.
    EXPECT_EQ(rec.Text, QStringLiteral("A\tB\t\r\n1\t\t\r\n\t\tz\r\n")); // every row with all columns
    // Only the three cells of the first row count as titles, the empty third one included.
    EXPECT_EQ(rec.Headers, QList<bool>({true, true, true, false, false, false, false, false, false}));
}

TEST_F(TableExport, SpreadsheetReadBack)
{
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/t.xlsx");
    {
        TExcelTableExport xls;
        // The spreadsheet writer does not use the name it is given; its file is made when it is
        // shown.
        Feed(xls, QStringLiteral("ignored.xls"));
        EXPECT_EQ(xls.Filename(), QString());
        // A copy at a known place for the reader, saved before ShowFile hands the workbook over.
        xls.ExcelWrapper()->SaveWorkbookAs(file);
        xls.ShowFile();
    }
    ASSERT_EQ(Opened.size(), 1); // shown once, not again when freed

    const TXlsxSheet s = ReadXlsx(file).Sheets.value(0);
    // The headline takes row 1 and row 2 stays blank, so titles start in row 3 and data in row 4.
    // The second headline follows in row 8 after another blank row, its data in row 10. Texts have
    // the format "@", which keeps Excel from reading them as numbers.
    const struct { const char *ref, *value, *format; bool bold; const char *fill; } cells[] = {
        {"A1", "Messungen", "General", true, ""},
        {"A3", "Name", "@", true, "CCCCCC"},
        {"D3", "Gewicht", "@", true, "CCCCCC"},
        {"A4", "Müller, Jürgen", "@", false, ""},
        {"B4", "sagt \"gut\"; müde\r\nzweite Zeile", "@", false, ""},
        {"C4", "135", "General", false, ""},
        {"D4", "72.5", "0.00", false, ""},
        {"A5", "O'Neil", "@", false, ""},
        {"C5", "0", "0.0", false, ""},    // zero stays a number here
        {"D5", "12.5", "0.0", false, ""}, // number text read with the decimal comma
        {"A6", "Ende", "@", false, ""},
        {"A8", "Teil 2", "General", true, ""},
        {"A10", "x\ty", "@", false, ""},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(c.ref);
        ASSERT_TRUE(s.Cells.contains(QLatin1String(c.ref)));
        const TXlsxCell &cell = s.Cells[QLatin1String(c.ref)];
        EXPECT_EQ(cell.Value, QString::fromUtf8(c.value));
        EXPECT_EQ(cell.NumberFormat, QLatin1String(c.format));
        EXPECT_EQ(cell.Bold, c.bold);
        EXPECT_EQ(cell.Fill, QLatin1String(c.fill));
    }
    // A null cell is left out altogether, whereas the text formats write it as an empty field.
    EXPECT_FALSE(s.Cells.contains(QStringLiteral("B5"))); // the null cell
    // Widths from the first data row on: the headline above does not widen column A.
    EXPECT_NEAR(s.ColWidths.value(1) - 5.0 / 7, 15.5, 0.1); // "Müller, Jürgen"
    // The first line has 16 characters, the second 12; 16 + 1.5 gives 17.5.
    EXPECT_NEAR(s.ColWidths.value(2) - 5.0 / 7, 17.5, 0.1); // the longer line of B4
}

TEST_F(TableExport, RegistryOrderAndLookups)
{
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    TTableExportClassList &list = TableExportClasses();
    QStringList codes;
    for (const TTableDataFormat &f : list.AsDataFormats())
        codes << f.Code;
    // The order matters: the dialog shows its rows in it, and the spreadsheet in front is its
    // default.
    EXPECT_EQ(codes, QStringList({"XLS", "HTML", "CSV", "TSV", "CLP"}));

    QStringList lines;
    QList<TTableExportClassNode *> nodes;
    // Fills both lists in parallel: line i describes the format of node i.
    list.FillStrings(lines, &nodes);
    EXPECT_EQ(lines, QStringList({"MS Excel Document", "HTML (*.htm)", "CSV (Comma Separated Values) (*.csv)",
                                  "TSV (Tab separated Text) (*.txt)", "Clipboard"}));
    ASSERT_EQ(nodes.size(), 5);
    EXPECT_EQ(nodes[2]->ExportClass(), ExportClassOf<TCsvTableExport>());
    // Formats without an extension, the spreadsheet and the clipboard, get * as their pattern.
    EXPECT_EQ(list.FilterString(), QStringLiteral("MS Excel Document (*)|*|HTML (*.htm)|*.htm|CSV (Comma Separated Values) (*.csv)|*.csv|"
                                                  "TSV (Tab separated Text) (*.txt)|*.txt|Clipboard (*)|*"));

    // Codes are found without regard to case, and the result is the list's own node, not a copy.
    EXPECT_EQ(list.GetNodeByCode(QStringLiteral("cSv")), list.FindNode(ExportClassOf<TCsvTableExport>()));
    EXPECT_EQ(list.GetNodeByCode(QStringLiteral("PDF")), nullptr);
    EXPECT_EQ(list.GetClassByExtension(QStringLiteral(".CSV")), ExportClassOf<TCsvTableExport>());
    // An empty extension fits two formats, spreadsheet and clipboard; the spreadsheet stands first
    // and is returned. An unknown extension gives a null class.
    EXPECT_EQ(list.GetClassByExtension(QString()), ExportClassOf<TExcelTableExport>());
    EXPECT_EQ(list.GetClassByExtension(QStringLiteral(".pdf")), nullptr);

    // A class reference makes writers of its class; the names follow the language.
    const std::unique_ptr<TTableExport> w = ExportClassOf<TTsvTableExport>()->Create();
    EXPECT_EQ(w->DescribeSelf().Code, QStringLiteral("TSV"));
    EXPECT_NE(dynamic_cast<TTsvTableExport *>(w.get()), nullptr);
    DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    // The node is the same as before the switch, so its name must be looked up on each call and
    // not kept.
    EXPECT_NE(list.Node(0)->Name(), QStringLiteral("MS Excel Document"));
}

TEST_F(TableExport, FileErrorsAndUnfinishedExports)
{
    const QString dir = TestEnv::NewTempDir();
    TCsvTableExport bad;
    // The folder is not created on demand: a missing one makes CreateFile throw, before a cell is
    // written.
    EXPECT_THROW(bad.CreateFile(dir + QStringLiteral("/missing/t.csv")), EFOpenError);
    {
        // The inner block destroys the writer with one row written and no epilog, as happens when
        // an export is broken off by an exception.
        TCsvTableExport unfinished;
        unfinished.CreateFile(dir + QStringLiteral("/u.csv"));
        unfinished.WriteCell(QStringLiteral("a"), true, true, false, -1);
    } // freed without WriteEpilog: no half-written file
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/u.csv")));
}
