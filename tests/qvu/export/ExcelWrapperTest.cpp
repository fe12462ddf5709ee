#include "qvu/export/QvuExcel.h"
#include "qvu/export/QvuExcelRun.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuDmLang.h"

#include "ExcelTestSupport.h"
#include "support/XlsxReader.h"
#include "support/TestEnv.h"

#include "QStringPrint.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Permission bits of a file, such as 0600. The zeroed struct makes a failed stat yield 0, which
// matches none of the expected modes.
int Mode(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

// A stored column width holds the cell padding of 5 pixels (of 7 per character) too.
void ExpectWidth(double stored, double width)
{
    // The padding is 5 / 7, about 0.71 characters, so an expected width of 21.5 stands for a
    // stored width near 22.21.
    EXPECT_NEAR(stored - 5.0 / 7, width, 0.1);
}

} // namespace

TEST(ExcelWrapper, CellReferences)
{
    // Columns count from 1 in base 26 without a zero digit: 52 = 1 * 26 + 26 gives AZ, 53 = 2 * 26
    // + 1 gives BA, and 702 = 26 * 26 + 26 gives ZZ, the last reference of two letters.
    const struct { int col, row; const char *ref; } cases[] = {
        {1, 1, "A1"}, {26, 3, "Z3"}, {27, 1, "AA1"}, {52, 7, "AZ7"}, {53, 1, "BA1"}, {702, 10, "ZZ10"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExcelCellRef(c.col, c.row), QLatin1String(c.ref)) << c.col;

    // Declared before the wrapper so that it is destroyed after it: whatever the wrapper's
    // destructor opens still reaches this opener and not the desktop.
    ScopedOpener opener;
    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    xl.NewWorkbook(1);
    // Column 703 and column 0 make no valid reference; the sheet refuses them.
    EXPECT_THROW(xl.GetRange(ExcelCellRef(703, 1), QString()), EExcelAutomationError);
    EXPECT_THROW(xl.GetRange(ExcelCellRef(0, 1), QString()), EExcelAutomationError);
    // Zero for the end column and row means a range of the one start cell.
    const TExcelRange single = xl.GetCellRange(3, 4, 0, 0);
    EXPECT_EQ(single.StartCol, 3);
    EXPECT_EQ(single.EndCol, 3);
    EXPECT_EQ(single.StartRow, 4);
    EXPECT_EQ(single.EndRow, 4);
    // The corners may come in any order and in lower case: C5 and a1 are sorted into A1:C5, so the
    // start column is 1 and the end row 5.
    const TExcelRange r = xl.GetRange(QStringLiteral("C5"), QStringLiteral("a1"));
    EXPECT_EQ(r.StartCol, 1);
    EXPECT_EQ(r.EndRow, 5);
}

// Three sheets written through the wrapper, read back by an independent reader.
TEST(ExcelWrapper, WorkbookReadBackCellByCell)
{
    ScopedOpener opener;
    // Copies of both sets, because the language switch below changes global settings that other
    // tests read too.
    const TFormatSettings oldDefault = DefaultFormatSettings(), oldCurrent = FormatSettings();
    ApplyFormatLanguage(QStringLiteral("de-DE")); // dates as dd.mm.yyyy
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/book.xlsx");
    {
        // The block ends the wrapper's life before the file is read, so the check of the opener
        // after it covers the destructor as well.
        TExcelWrapper xl;
        xl.SetQuitAndSave(true);
        xl.NewWorkbook(3);
        EXPECT_EQ(xl.WorkSheets(), QStringList({"Sheet1", "Sheet2", "Sheet3"}));

        // Sheet 1: a header row in bold on grey, numbers with formats, a date.
        xl.SetWorksheetName(QStringLiteral("Müller, Jürgen"));
        xl.SetCell(1, 1, QStringLiteral("Name"));
        xl.SetCell(2, 1, QStringLiteral("Systole"));
        xl.SetCell(3, 1, QStringLiteral("Datum"));
        // Makes A1:C1 the current range; the two calls that follow act on it and take no cells
        // themselves.
        xl.GetCellRange(1, 1, 3, 1);
        xl.RangeFontStyle(true, false, false);
        xl.RangeCellColor(0xCCCCCC);
        xl.SetCell(1, 2, QStringLiteral("Ölberg-Straße Nr. 12"));
        xl.SetCellValue(2, 2, 135.25);
        // Number formats are set per cell and do not need the current range, which is still the
        // header row here.
        xl.SetNumberFormat(2, 2, QStringLiteral("0.00"));
        // A date is stored as a day number with a date format taken from the active language: 2
        // January 2024 becomes 45293 shown as dd.mm.yyyy.
        xl.SetCellValue(3, 2, QDate(2024, 1, 2));
        xl.SetCellValue(2, 3, 7);
        xl.SetCellValue(1, 3, QVariant()); // null stays empty
        // The range must be widened to all three rows first, or only the header texts would count
        // for the widths.
        xl.GetCellRange(1, 1, 3, 3);
        xl.RangeAutoFitColumns();

        // Sheet 2: the same patient name again must still give a valid, unique sheet.
        xl.SetWorkSheet(QStringLiteral("sheet2"));
        // Sheet names must be unique within a workbook, so the repeated name gets " (2)" appended
        // instead of failing.
        xl.SetWorksheetName(QStringLiteral("Müller, Jürgen"));
        xl.SetCell(1, 1, QStringLiteral("zweiter"));
        xl.GetCellRange(1, 1);
        // Colours are passed with red in the lowest byte but stored as RRGGBB: 0x000080FF has red
        // FF, green 80 and blue 00 and is read back as FF8000.
        xl.RangeFontColor(0x000080FF); // $00BBGGRR: orange
        xl.RangeCellColor(0x00FF0000); // $00BBGGRR: blue

        // Sheet 3: a 40-character name with a colon and other refused characters.
        xl.SetWorkSheet(QStringLiteral("Sheet3"));
        // The characters : [ ] / ? are dropped, which leaves 36; the rest is cut to the 31 that a
        // sheet name may have, so the digits end at 4.
        xl.SetWorksheetName(QStringLiteral("Abcdefghij:Klmnopqrst[Uvwxyz]0123456789/?"));
        xl.SetCellValue(1, 1, true);
        xl.SetCell(2, 1, QStringLiteral("a\nlonger second line"));
        xl.GetCellRange(1, 1, 2, 1);
        xl.RangeAutoFitColumns();

        // The list follows the order of the sheets and shows the names as adjusted, not as passed.
        EXPECT_EQ(xl.WorkSheets(), QStringList({"Müller, Jürgen", "Müller, Jürgen (2)", "AbcdefghijKlmnopqrstUvwxyz01234"}));
        EXPECT_TRUE(xl.SaveWorkbookAs(file));
    }
    EXPECT_TRUE(opener.Opened.isEmpty());

    const TXlsxBook book = ReadXlsx(file);
    // Asserted, not just expected, because the sheets are indexed directly from here on.
    ASSERT_EQ(book.Sheets.size(), 3);
    EXPECT_EQ(book.ActiveSheet, 2); // the sheet made current last
    const TXlsxSheet &s1 = book.Sheets[0];
    EXPECT_EQ(s1.Name, QStringLiteral("Müller, Jürgen"));
    // Texts carry the type "s", while numbers and dates have an empty type and differ only in
    // their format. Fill is RRGGBB, or empty where no colour was set.
    const struct { const char *ref, *type, *value, *format; bool bold; const char *fill; } cells[] = {
        {"A1", "s", "Name", "General", true, "CCCCCC"},
        {"B1", "s", "Systole", "General", true, "CCCCCC"},
        {"C1", "s", "Datum", "General", true, "CCCCCC"},
        {"A2", "s", "Ölberg-Straße Nr. 12", "General", false, ""},
        {"B2", "", "135.25", "0.00", false, ""},
        {"C2", "", "45293", "dd.mm.yyyy", false, ""},
        {"B3", "", "7", "General", false, ""},
    };
    // The exact count also proves that the null value written to A3 left no cell behind.
    EXPECT_EQ(s1.Cells.size(), int(std::size(cells)));
    for (const auto &c : cells) {
        SCOPED_TRACE(c.ref);
        ASSERT_TRUE(s1.Cells.contains(QLatin1String(c.ref)));
        const TXlsxCell &cell = s1.Cells[QLatin1String(c.ref)];
        EXPECT_EQ(cell.Type, QLatin1String(c.type));
        EXPECT_EQ(cell.Value, QString::fromUtf8(c.value));
        EXPECT_EQ(cell.NumberFormat, QLatin1String(c.format));
        EXPECT_EQ(cell.Bold, c.bold);
        EXPECT_EQ(cell.Fill, QLatin1String(c.fill));
    }
    // Widths fitted from the texts: the longest text of each column, bold counted wider.
    ExpectWidth(s1.ColWidths.value(1), 21.5); // "Ölberg-Straße Nr. 12"
    // The expected widths equal the character count plus 1.5, with bold characters counted as 1.1:
    // 20 + 1.5 = 21.5 for the address, 7 * 1.1 + 1.5 = 9.2 here, 10 + 1.5 = 11.5 for the date.
    ExpectWidth(s1.ColWidths.value(2), 9.2);  // "Systole" in bold
    ExpectWidth(s1.ColWidths.value(3), 11.5); // the date as dd.mm.yyyy

    const TXlsxSheet &s2 = book.Sheets[1];
    EXPECT_EQ(s2.Name, QStringLiteral("Müller, Jürgen (2)"));
    EXPECT_EQ(s2.Cells[QStringLiteral("A1")].FontColor, QStringLiteral("FF8000"));
    EXPECT_EQ(s2.Cells[QStringLiteral("A1")].Fill, QStringLiteral("0000FF"));
    // Widths are stored only for fitted columns, and RangeAutoFitColumns was not called on this
    // sheet.
    EXPECT_TRUE(s2.ColWidths.isEmpty());

    const TXlsxSheet &s3 = book.Sheets[2];
    EXPECT_EQ(s3.Name, QStringLiteral("AbcdefghijKlmnopqrstUvwxyz01234"));
    // A boolean is a type of its own in the file, with the value 1 for true.
    EXPECT_EQ(s3.Cells[QStringLiteral("A1")].Type, QStringLiteral("b"));
    EXPECT_EQ(s3.Cells[QStringLiteral("A1")].Value, QStringLiteral("1"));
    EXPECT_EQ(s3.Cells[QStringLiteral("B1")].Value, QStringLiteral("a\nlonger second line"));
    // "longer second line" has 18 characters, hence 18 + 1.5; counting the whole text with its
    // line break would give more.
    ExpectWidth(s3.ColWidths.value(2), 19.5); // the longest line counts

    // The default set is restored by way of the current one, so the current settings have to be
    // put back last.
    SetFormatSettings(oldDefault);
    SaveDefaultFormatSettings();
    SetFormatSettings(oldCurrent);
}

TEST(ExcelWrapper, CellValuesInMemory)
{
    ScopedOpener opener;
    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    // Before NewWorkbook there is neither sheet nor workbook; cell access reports the missing
    // sheet, saving reports the missing workbook.
    EXPECT_EQ(ErrorOf([&] { xl.SetCell(1, 1, QStringLiteral("x")); }), EWorksheetIsNotAssigned);
    EXPECT_EQ(ErrorOf([&] { xl.SaveWorkbookAs(QStringLiteral("/tmp/x.xlsx")); }), EWorkbookIsNotAssigned);
    xl.NewWorkbook(1);
    // Cell arguments are column first, then row, both from 1: this is B3.
    xl.SetCell(2, 3, QStringLiteral("0012"));
    EXPECT_EQ(xl.GetCell(2, 3), QStringLiteral("0012")); // text stays text
    EXPECT_EQ(xl.GetCellValue(2, 3), QVariant(QStringLiteral("0012")));
    // A cell that was never written reads as an empty text, an invalid variant and the General
    // format, not as an error.
    EXPECT_EQ(xl.GetCell(9, 9), QString());
    EXPECT_FALSE(xl.GetCellValue(9, 9).isValid());
    EXPECT_EQ(xl.GetNumberFormat(9, 9), QStringLiteral("General"));
    EXPECT_EQ(xl.GetHyperLink(2, 3), QString());
    // A formula without a leading "=" is kept as an ordinary text; one with "=" is refused, as
    // LiveApplicationOperationsFailCleanly checks.
    xl.SetFormula(1, 1, QStringLiteral("plain"));
    EXPECT_EQ(xl.GetFormula(1, 1), QStringLiteral("plain"));
    // Still 3 rows and 2 columns, set by A1 and B3: reading I9 above did not create a cell.
    EXPECT_EQ(xl.UsedRows(), 3);
    EXPECT_EQ(xl.UsedCols(), 2);
    // The active sheet's values as comma-separated text.
    const QString csv = TestEnv::NewTempDir() + QStringLiteral("/sheet.csv");
    xl.SetCellValue(1, 3, 2.5);
    xl.SetCell(2, 1, QStringLiteral("a, \"b\""));
    EXPECT_TRUE(xl.SaveWorkbookAsCsv(csv));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The used area A1:B3 is written in full. Row 2 has no values but keeps its comma, quotes
    // inside a quoted text are doubled, and 2.5 has a decimal point.
    EXPECT_EQ(f.readAll(), QByteArray("plain,\"a, \"\"b\"\"\"\r\n,\r\n2.5,0012\r\n"));

    // Column 0, an unknown sheet name and a workbook of no sheets each raise the automation error
    // instead of being adjusted.
    EXPECT_THROW(xl.SetCell(0, 1, QStringLiteral("x")), EExcelAutomationError);
    EXPECT_THROW(xl.SetWorkSheet(QStringLiteral("nope")), EExcelAutomationError);
    EXPECT_THROW(xl.NewWorkbook(0), EExcelAutomationError);
}

TEST(ExcelWrapper, RangeInsertDeleteAndMerge)
{
    ScopedOpener opener;
    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    xl.NewWorkbook(1);
    EXPECT_THROW(xl.RangeSelect(), EExcelAutomationError); // no range yet
    xl.RangeFontStyle(true, false, false);                  // ignored without a range
    // Each cell holds its own address as text, so a shifted cell tells where it came from.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            xl.SetCell(c, r, QStringLiteral("%1%2").arg(QChar('A' + c - 1)).arg(r));

    xl.GetRange(QStringLiteral("A2"), QStringLiteral("B2")); // wider than high: shift down
    // A2:B2 become blank and the cells below move down one row; column C lies outside the range
    // and stays.
    xl.RangeInsert();
    EXPECT_EQ(xl.GetCell(1, 2), QString());
    EXPECT_EQ(xl.GetCell(1, 3), QStringLiteral("A2"));
    EXPECT_EQ(xl.GetCell(3, 2), QStringLiteral("C2"));
    // The range is still A2:B2 after the insertion, so this removes exactly the blank cells. A3
    // returns to row 3 and row 4 is empty again.
    xl.RangeDelete(); // and back up
    EXPECT_EQ(xl.GetCell(1, 2), QStringLiteral("A2"));
    EXPECT_EQ(xl.GetCell(1, 4), QString());

    xl.GetRange(QStringLiteral("B1"), QStringLiteral("B3")); // higher than wide: shift left
    // B1:B3 is one column wide and three rows high, so column C moves into B.
    xl.RangeDelete();
    EXPECT_EQ(xl.GetCell(2, 1), QStringLiteral("C1"));
    EXPECT_EQ(xl.GetCell(3, 1), QString());

    xl.GetRange(QStringLiteral("A1"), QStringLiteral("B2"));
    // Only the top left value survives a merge; B2, which held "C2" after the shift, is emptied.
    xl.RangeMergeCells();
    EXPECT_EQ(xl.GetCell(1, 1), QStringLiteral("A1"));
    EXPECT_EQ(xl.GetCell(2, 2), QString());
    xl.RangeClear();
    EXPECT_EQ(xl.GetCell(1, 1), QString());
}

TEST(ExcelWrapper, AutofilterHidesRowsThatDoNotMatch)
{
    ScopedOpener opener;
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/filter.xlsx");
    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    xl.NewWorkbook(1);
    EXPECT_FALSE(xl.SetAutofilter(1, QString())); // an empty sheet has nothing to filter
    // Row 1 holds the titles and is not filtered. The second column gets 0, 10, 20, 30, 40 in rows
    // 1 to 5.
    const char *names[] = {"Name", "Meier", "Müller", "meier", "Schulz"};
    for (int r = 0; r < 5; ++r) {
        xl.SetCell(1, r + 1, QString::fromUtf8(names[r]));
        xl.SetCellValue(2, r + 1, r * 10);
    }
    // Columns outside the two used ones, 0 and 3, are answered with false and not with an
    // exception.
    EXPECT_FALSE(xl.SetAutofilter(0, QStringLiteral("Meier")));
    EXPECT_FALSE(xl.SetAutofilter(3, QStringLiteral("Meier")));
    // The pattern ignores case and takes * as a wildcard: rows 2 and 4 (Meier, meier) match, rows
    // 3 and 5 are hidden.
    EXPECT_TRUE(xl.SetAutofilter(1, QStringLiteral("mei*")));
    xl.SaveWorkbookAs(file);
    TXlsxSheet s = ReadXlsx(file).Sheets.value(0);
    EXPECT_EQ(s.AutoFilter, QStringLiteral("A1:B5"));
    EXPECT_EQ(s.HiddenRows.keys(), QList<int>({3, 5}));

    // A new filter replaces the old one. Only row 2 with its 10 is below 20, and rows 3 and 5 are
    // visible again.
    EXPECT_TRUE(xl.SetAutofilter(2, QStringLiteral(">=20")));
    xl.SaveWorkbookAs(file);
    s = ReadXlsx(file).Sheets.value(0);
    EXPECT_EQ(s.HiddenRows.keys(), QList<int>({2}));
}

TEST(ExcelWrapper, LiveApplicationOperationsFailCleanly)
{
    ScopedOpener opener;
    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    // Without a workbook the missing sheet is reported first, not the missing Excel.
    EXPECT_EQ(ErrorOf([&] { xl.PrintWorksheet(false); }), EWorksheetIsNotAssigned);
    xl.NewWorkbook(1);
    // Sending keys and evaluating formulas need a running Excel, which the wrapper does without,
    // so both report it as not present.
    EXPECT_EQ(ErrorOf([&] { xl.SendKeys(QStringLiteral("%{F4}")); }), EExcelNotPresent);
    EXPECT_EQ(ErrorOf([&] { xl.SetFormula(1, 1, QStringLiteral("=SUM(A2:A3)")); }), EExcelNotPresent);
    EXPECT_EQ(ErrorOf([&] { xl.SaveWorkbook(); }), EWorkbookCanNotBeSaved); // never saved: no name
    EXPECT_EQ(ErrorOf([&] { xl.SaveWorkbookAs(QStringLiteral("/nonexistent-dir/x.xlsx")); }), EWorkbookCanNotBeSaved);
    // The message follows the active language.
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    EXPECT_EQ(EExcelWrapperError(EExcelNotPresent).Message(), QStringLiteral("Excel is not present on this machine"));
    EXPECT_EQ(EExcelWrapperError(EWorksheetIsNotAssigned).Message(), QStringLiteral("Worksheet is not assigned"));
    // Language 1 is the one other tests start from, so it is set back here, which also shows that
    // the text is looked up anew.
    DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    EXPECT_NE(EExcelWrapperError(EExcelNotPresent).Message(), QStringLiteral("Excel is not present on this machine"));
    EXPECT_EQ(xl.WorkSheets().size(), 1); // the workbook is untouched
}

TEST(ExcelWrapper, HandingOverSavesPrivatelyAndOpens)
{
    {
        ScopedOpener opener;
        { TExcelWrapper unused; } // nothing built: nothing to show
        {
            TExcelWrapper quit;
            quit.NewWorkbook(1);
            quit.SetCell(1, 1, QStringLiteral("x"));
            // Set after the cell was written and still in time: the flag is read when the wrapper
            // is destroyed.
            quit.SetQuitAndSave(true);
        }
        EXPECT_TRUE(opener.Opened.isEmpty());

        {
            TExcelWrapper xl;
            xl.NewWorkbook(2);
            xl.SetCell(1, 1, QStringLiteral("Blutdruck"));
            // Writes the workbook into the hand-over folder under a generated name and passes that
            // path to the opener.
            xl.SetVisible(true);
            EXPECT_TRUE(xl.Visible());
            xl.SetVisible(true); // already shown: not a second time
        }
        // One entry covers three chances to open: both SetVisible calls and the destructor.
        ASSERT_EQ(opener.Opened.size(), 1);
        const QString file = opener.Opened[0];
        EXPECT_EQ(QFileInfo(file).absolutePath(), TExcelWrapper::HandOverFolder());
        EXPECT_TRUE(file.endsWith(QLatin1String(".xlsx")));
        // Only the owner may enter the folder or read the file, since the workbooks can hold
        // patient data.
        EXPECT_EQ(Mode(TExcelWrapper::HandOverFolder()), 0700);
        EXPECT_EQ(Mode(file), 0600);
        EXPECT_EQ(ReadXlsx(file).Sheets.value(0).Cells.value(QStringLiteral("A1")).Value, QStringLiteral("Blutdruck"));

        { // freed without SetVisible: shown by the destructor, with a name of its own
            TExcelWrapper xl;
            xl.NewWorkbook(1);
            xl.SetCell(1, 1, QStringLiteral("y"));
        }
        ASSERT_EQ(opener.Opened.size(), 2);
        EXPECT_NE(opener.Opened[1], file);
    }
    const QString folder = TExcelWrapper::HandOverFolder();
    // The listing is compared after the failing case below, so a second copy written there would
    // show up as an extra file.
    const QStringList handedOver = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    {
        // No application opens workbooks: the workbook is written all the same, once, and the
        // error names the file.
        ScopedOpener failing(false);
        TExcelWrapper xl;
        xl.NewWorkbook(1);
        xl.SetCell(1, 1, QStringLiteral("z"));
        try {
            xl.SetVisible(true);
            // Reached only when SetVisible did not throw; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EWorkbookNotOpenedError &e) {
            ASSERT_EQ(e.FileNames().size(), 1);
            const QString file = e.FileNames()[0];
            EXPECT_EQ(QFileInfo(file).absolutePath(), folder);
            EXPECT_EQ(ReadXlsx(file).Sheets.value(0).Cells.value(QStringLiteral("A1")).Value, QStringLiteral("z"));
            EXPECT_EQ(Mode(file), 0600);
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + file + QLatin1Char('"'))) << e.Message().toStdString();
            // Removes the one file that was expected, so that the folder must match the earlier
            // listing again.
            QFile::remove(file);
        }
        // The workbook counts as shown although opening failed, and that keeps the destructor from
        // handing it over again.
        EXPECT_TRUE(xl.Visible());
        // the destructor writes no second copy
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), handedOver);

    // the next hand-over removes the workbooks older than a day, and only those
    const auto age = [](const QString &File, qint64 Seconds) {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-Seconds), QFileDevice::FileModificationTime));
    };
    // Both workbook names carry a day in 2023, so the removal has to go by the modification time:
    // at 25 hours the first goes, at 23 hours the second stays. The text file is older than both
    // but is no workbook.
    const QString old = folder + QStringLiteral("/Workbook-20230101-101010-abcdef.xlsx");
    const QString recent = folder + QStringLiteral("/Workbook-20230101-111111-abcdef.xlsx");
    const QString other = folder + QStringLiteral("/notes.txt");
    for (const QString &f : {old, recent, other})
        ASSERT_TRUE(TestEnv::PutFile(f));
    age(old, 25 * 3600);
    age(recent, 23 * 3600);
    age(other, 48 * 3600);
    {
        ScopedOpener opener;
        TExcelWrapper xl;
        // The hand-over takes place in this wrapper's destructor, and the clearing of the folder
        // with it.
        xl.NewWorkbook(1);
        xl.SetCell(1, 1, QStringLiteral("w"));
    }
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_TRUE(QFile::exists(other));
}

// The desktop's opener decides: a workbook it hands to an application is opened without a word;
// when it ends with "no application" (xdg-open's 3), a box names the kept workbook and says that
// its folder is cleared of workbooks a day old.
namespace {
// At namespace scope because the message box replacement is a lambda that captures nothing and so
// cannot reach a local list.
QStringList gBoxes;
} // namespace

TEST(ExcelWrapper, TheDesktopOpenersAnswerDecides)
{
    QStringList &boxes = gBoxes;
    const TMsgBoxProc saved = MsgBoxProc;
    MsgBoxProc = [](const QString &Text, unsigned, QWidget *) {
        gBoxes << Text;
        return IDOK;
    };
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    // 0 is an opener that succeeds, 3 one that finds no application.
    for (const int exitCode : {0, 3}) {
        SCOPED_TRACE(exitCode);
        boxes.clear();
        TestEnv::TStubOpener opener(exitCode);
        TExcelWrapper xl;
        // True in both rounds: a workbook that was saved but not opened still counts as a finished
        // export, and the box tells the user where it is.
        EXPECT_TRUE(RunExcelExport(xl, nullptr, [&xl] {
            xl.NewWorkbook(1);
            xl.SetCell(1, 1, QStringLiteral("Blutdruck"));
            xl.SetVisible(true);
        }, [](TExcelError) { return QStringLiteral("failed"); }));
        ASSERT_EQ(opener.Targets().size(), 1);
        const QString file = opener.Targets().first();
        EXPECT_EQ(QFileInfo(file).absolutePath(), TExcelWrapper::HandOverFolder());
        EXPECT_EQ(ReadXlsx(file).Sheets.value(0).Cells.value(QStringLiteral("A1")).Value, QStringLiteral("Blutdruck"));
        if (exitCode == 0)
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        else
            EXPECT_EQ(boxes, QStringList{"The workbook has been saved as the file \"" + file +
                                         "\". No application is set up to open workbooks (.xlsx). Workbooks older than "
                                         "a day are removed from that folder: copy the file elsewhere to keep it."});
        // The file would otherwise stay in the real hand-over folder after the test.
        QFile::remove(file);
    }
    DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    MsgBoxProc = saved;
}
