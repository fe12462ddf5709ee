/*
 * Worksheets are printed through TExcelWrapper into PDF files, which pdfinfo and pdftotext then
 * read back, so the checks concern the pages as drawn and not the cell data. The printer factory
 * and the preview runner are static hooks on TExcelWrapper: a test swaps one in, prints, and has
 * to put the former one back, or later tests in the same process would inherit it. The last two
 * tests do without a printer and compare the text of FormatExcelNumber for given values, formats
 * and language settings.
 */
#include "qvu/export/QvuExcel.h"
#include "qvu/export/QvuExcelFormat.h"
#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuDmLang.h"

#include "ExcelTestSupport.h"
#include "support/TestEnv.h"

#include "QStringPrint.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDialog>
#include <QFile>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Directs the printout into a PDF file (A4 portrait) for one test.
class ScopedPdfPrinter
{
public:
    explicit ScopedPdfPrinter(const QString &file)
    {
        // SetPrinterFactory hands back the factory it replaces, which the destructor reinstates.
        // The file name is captured by value because the lambda outlives this constructor.
        FOld = TExcelWrapper::SetPrinterFactory([file] {
            // A new printer is built per call, so a second print in the same test writes the same
            // file again and the PDF read afterwards is the latest one.
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(file);
            printer->setPageSize(QPageSize(QPageSize::A4));
            printer->setPageOrientation(QPageLayout::Portrait);
            return printer;
        });
    }
    ~ScopedPdfPrinter() { TExcelWrapper::SetPrinterFactory(FOld); }

private:
    TExcelWrapper::TPrinterFactory FOld;
};

// Returns the program's standard output; on failure it records a test failure and returns an empty
// string, so callers go on with no text instead of stopping.
QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // waitForFinished also returns false when the program cannot be started, so a missing tool
    // fails here after at most 30 seconds. The exit code is looked at only once the process has
    // ended.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives -1 when the output has no page line, as after a failed run, so a comparison with an
// expected count fails too.
int PageCount(const QString &pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of one page (0: all pages), in its layout.
QString PdfText(const QString &pdf, int page = 0)
{
    QStringList args = {QStringLiteral("-layout")};
    // First and last page are set to the same number, which limits the output to that one page.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The final dash makes pdftotext write to standard output, where Run collects it.
    return Run(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}


} // namespace

TEST(ExcelPrint, SheetPrintsWithTheTextsItShows)
{
    ScopedOpener opener;
    GermanFormats formats;
    const QString pdf = TestEnv::NewTempDir() + QStringLiteral("/sheet.pdf");
    ScopedPdfPrinter printer(pdf);

    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    xl.NewWorkbook(1);
    xl.SetCell(1, 1, QStringLiteral("Blutdruckprotokoll von Jürgen Müller, erste Woche"));
    // Coordinates are column first, then row. GetCellRange picks the range that the Range calls
    // after it work on, so it has to come before them.
    xl.GetCellRange(1, 1);
    xl.RangeFont(14, TExcelFontStyle::fsBold, QString(), clExcelDefault);
    const char *heads[] = {"Datum", "Systole", "Diastole", "Anteil"};
    for (int c = 0; c < 4; ++c)
        xl.SetCell(c + 1, 3, QString::fromUtf8(heads[c]));
    xl.GetCellRange(1, 3, 4, 3);
    xl.RangeCellColor(0xCCCCCC);
    xl.RangeBorderWidth(xlThin, true, true, true, true);
    xl.SetCellValue(1, 4, QDate(2024, 3, 5));
    // 135.25 is exact in binary, so 0.0 meets a true half: the expected 135,3 shows that halves
    // round away from zero, not to the even digit.
    xl.SetCellValue(2, 4, 135.25);
    xl.SetNumberFormat(2, 4, QStringLiteral("0.0"));
    xl.SetCellValue(3, 4, 85);
    xl.SetCellValue(4, 4, 0.125);
    xl.SetNumberFormat(4, 4, QStringLiteral("0.0%"));
    xl.SetCellValue(1, 5, QDate(2024, 3, 6));
    xl.SetCellValue(2, 5, 250);
    // The fit covers columns 1 to 4 in rows 3 to 5. The long title in row 1 therefore does not
    // widen column 1, and column 5 keeps its width, too narrow for the 1.234.567,89 set below.
    xl.GetCellRange(1, 3, 4, 5);
    xl.RangeAutoFitColumns();
    xl.SetCell(1, 7, QStringLiteral("Zusammen"));
    xl.GetCellRange(1, 7, 3, 7);
    xl.RangeMergeCells();
    xl.RangeHorzAlign(xlCenter);
    xl.SetCellValue(5, 5, 1234567.891);
    xl.SetNumberFormat(5, 5, QStringLiteral("#,##0.00")); // wider than its column: ###

    EXPECT_TRUE(xl.PrintWorksheet(false));
    EXPECT_EQ(PageCount(pdf), 1);
    const QString text = PdfText(pdf);
    for (const char *shown : {"Blutdruckprotokoll von Jürgen Müller, erste Woche", "Datum", "Systole", "Diastole", "05.03.2024",
                              "135,3", "85", "12,5%", "06.03.2024", "Zusammen"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    // A number that does not fit is filled with hash signs; no other cell here contains one, so a
    // run of four can only come from column 5.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("#{4,}")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("1.234.567"))) << text.toStdString(); // never a part of its digits

    // Comma-separated text shows the dates as the sheet does, not their format codes.
    const QString csv = TestEnv::NewTempDir() + QStringLiteral("/sheet.csv");
    ASSERT_TRUE(xl.SaveWorkbookAsCsv(csv));
    // The date stays in German form, but 135.25 is written as 135.3 with a point, since a decimal
    // comma would split the field.
    EXPECT_TRUE(TestEnv::GetFile(csv).contains("\r\n05.03.2024,135.3,85,")) << TestEnv::GetFile(csv).toStdString();

    // Rows the auto filter hides are not printed.
    xl.SetAutofilter(2, QStringLiteral(">200"));
    // The filter on column 2 keeps 250 in row 5 and hides 135.25 in row 4, so the date of row 4
    // must vanish from the new PDF.
    EXPECT_TRUE(xl.PrintWorksheet(false));
    const QString filtered = PdfText(pdf);
    EXPECT_FALSE(filtered.contains(QLatin1String("05.03.2024"))) << filtered.toStdString();
    EXPECT_TRUE(filtered.contains(QLatin1String("06.03.2024"))) << filtered.toStdString();
}

// Columns that do not fit go to further pages, rows break at the page's end; pages run
// down first, then across.
TEST(ExcelPrint, LargeSheetSplitsOverPages)
{
    ScopedOpener opener;
    const QString pdf = TestEnv::NewTempDir() + QStringLiteral("/wide.pdf");
    ScopedPdfPrinter printer(pdf);

    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    xl.NewWorkbook(1);
    // Ten columns fitted to 31 characters: two fit across A4 portrait (whichever font
    // stands in for the spreadsheet's); 60 rows of 15 points: 48 fit down.
    for (int c = 1; c <= 10; ++c) {
        xl.SetCell(c, 1, QString(31, QChar('A' + c - 1)));
        // Each text names its own place: Z48S1 is row 48, column 1. A page's text thus tells which
        // cells landed on it.
        for (int r = 2; r <= 60; ++r)
            xl.SetCell(c, r, QStringLiteral("Z%1S%2").arg(r).arg(c));
    }
    xl.GetCellRange(1, 1, 10, 1);
    xl.RangeAutoFitColumns();
    EXPECT_TRUE(xl.PrintWorksheet(false));
    // Ten columns at two a page make five strips, and 60 rows at 48 a page make two pages per
    // strip: 5 * 2 = 10.
    EXPECT_EQ(PageCount(pdf), 10);
    // The pairs probe both sides of a page break. Page 3 starts the second strip with columns 3
    // and 4, so it has Z2S3 but not Z2S5; page 10 holds rows 49 to 60 of columns 9 and 10.
    const struct { int page; const char *has, *lacks; } pages[] = {
        {1, "Z48S1", "Z49S1"}, {1, "Z2S2", "Z2S3"}, {2, "Z49S1", "Z48S1"}, {2, "Z60S2", "Z60S3"},
        {3, "Z2S3", "Z2S5"}, {9, "Z2S9", "Z2S8"}, {10, "Z60S10", "Z48S10"},
    };
    for (const auto &p : pages) {
        const QString text = PdfText(pdf, p.page);
        EXPECT_TRUE(text.contains(QLatin1String(p.has))) << p.page << " " << p.has;
        EXPECT_FALSE(text.contains(QLatin1String(p.lacks))) << p.page << " " << p.lacks;
    }
}

TEST(ExcelPrint, PreviewPrintsOnlyWhenTheUserPrints)
{
    ScopedOpener opener;
    const QString pdf = TestEnv::NewTempDir() + QStringLiteral("/preview.pdf");
    ScopedPdfPrinter printer(pdf);
    // Stays -1 until the runner has seen a preview, which tells "not called" from a preview of
    // zero pages.
    int previewPages = -1;
    bool print = false;
    // The runner stands in for showing the dialog to a user. It refers to local variables of this
    // test, so the old runner must be back before they go out of scope.
    const auto oldRunner = TExcelWrapper::SetPreviewRunner([&](QPrintPreviewDialog &dialog) {
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        if (!preview)
            return int(QDialog::Rejected);
        // The dialog is not shown here, so the pages are rendered explicitly; the page count is
        // meaningful only after that.
        preview->updatePreview();
        previewPages = preview->pageCount();
        if (!print)
            return int(QDialog::Rejected);
        preview->print(); // what the dialog's print button does
        return int(QDialog::Accepted);
    });

    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    xl.NewWorkbook(1);
    EXPECT_FALSE(xl.PrintWorksheet(true)); // nothing on the sheet: nothing to print
    EXPECT_EQ(previewPages, -1);
    xl.SetCell(1, 1, QStringLiteral("Vorschau"));
    // Row 100 stretches the printed area: at 48 rows a page the breaks fall after rows 48 and 96,
    // which puts this text on page 3.
    xl.SetCell(1, 100, QStringLiteral("Ende"));

    EXPECT_FALSE(xl.PrintWorksheet(true));
    EXPECT_EQ(previewPages, 3);
    // Drawing the preview and then rejecting it must not create the output file.
    EXPECT_FALSE(QFile::exists(pdf));

    // The runner sees this variable by reference, so the same runner now takes the printing path.
    print = true;
    EXPECT_TRUE(xl.PrintWorksheet(true));
    EXPECT_EQ(PageCount(pdf), 3);
    EXPECT_TRUE(PdfText(pdf, 1).contains(QLatin1String("Vorschau")));
    EXPECT_TRUE(PdfText(pdf, 3).contains(QLatin1String("Ende")));
    TExcelWrapper::SetPreviewRunner(oldRunner);
}

// Without a printer nothing is reported as printed.
TEST(ExcelPrint, NoPrinterIsAnError)
{
    ScopedOpener opener;
    TExcelWrapper xl;
    xl.SetQuitAndSave(true);
    // Before a workbook exists the error is about the missing worksheet, not the printer.
    EXPECT_EQ(ErrorOf([&] { xl.PrintWorksheet(false); }), EWorksheetIsNotAssigned);
    xl.NewWorkbook(1);
    xl.SetCell(1, 1, QStringLiteral("x"));

    const auto old = TExcelWrapper::SetPrinterFactory([] { return std::make_unique<QPrinter>(); }); // no name, no file
    // The message is compared as English text, so language 2 is active during the checks and
    // language 1 is selected after them.
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    for (bool preview : {false, true}) {
        try {
            xl.PrintWorksheet(preview);
            ADD_FAILURE() << "no error";
        } catch (const EExcelAutomationError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("No printer is set up; the worksheet cannot be printed."));
        }
    }
    TExcelWrapper::SetPrinterFactory(nullptr);
    // With a null factory just the exception type is checked, not its message.
    EXPECT_THROW(xl.PrintWorksheet(false), EExcelAutomationError);
    DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    TExcelWrapper::SetPrinterFactory(old);
    // The system's default printer, where there is none.
    if (QPrinterInfo::defaultPrinterName().isEmpty()) {
        // Skipped where a default printer exists, as the call could then send a real page to it.
        EXPECT_THROW(xl.PrintWorksheet(false), EExcelAutomationError);
    }
}

// The texts numbers show under their formats, as they are printed.
TEST(ExcelPrint, NumberFormats)
{
    const TFormatSettings de = FormatSettingsForLanguage(QStringLiteral("de-DE"));
    const TFormatSettings us = FormatSettingsForLanguage(QStringLiteral("en-US"));
    // Formats are written with a point for decimals and a comma for thousands whatever the
    // language; the settings decide the signs shown, so #,##0.00 gives 1.234.567,89 in German. A
    // second section brings its own sign: -5 under 0.0;(0.0) becomes (5,0) without a minus.
    const struct
    {
        double value;
        const char *format;
        const TFormatSettings &settings;
        const char *shown;
    } cases[] = {
        {1234.5, "0.00", de, "1234,50"},
        {1234567.891, "#,##0.00", de, "1.234.567,89"},
        {1234567.891, "#,##0.00", us, "1,234,567.89"},
        {-5, "0.0", de, "-5,0"},
        {-5, "0.0;(0.0)", de, "(5,0)"},
        {0, "0;-0;\"null\"", de, "null"},
        {0.125, "0.0%", de, "12,5%"},
        {0.5, "#.00", de, ",50"},
        {2.5, "0.0#", de, "2,5"},
        {120.5, "0.0 \"mmHg\"", de, "120,5 mmHg"},
        {7, "[Red]0\\ \\k\\g", de, "7 kg"},
        {12345.678, "0.00E+00", de, "1,23E+04"},
        {3.14159, "General", de, "3,14159"},
        {1e20, "", us, "1E+20"},
        {45356.5, "dd.mm.yyyy hh:mm", de, "05.03.2024 12:00"},
        {45356, "d. mmmm yyyy", de, "5. März 2024"},
        {45356, "mmm-yy", us, "Mar-24"},
        {45356, "mm-dd-yy", de, "05.03.2024"}, // the built-in short date
        {45356.75, "h:mm AM/PM", us, "6:00 PM"},
        {1.5, "[h]:mm", de, "36:00"},
        {0.9999999, "hh:mm:ss", de, "00:00:00"},
        {0.0000116, "mm:ss.0", de, "00:01,0"},
    };
    // Dates are day counts with the time as fraction: 45356.5 is noon on 5 March 2024, and 1.5
    // days under [h] are 36 hours. 0.9999999 of a day is 86399.99 seconds, which rounds up to a
    // full day and shows as 00:00:00.
    for (const auto &c : cases)
        EXPECT_EQ(FormatExcelNumber(c.value, QString::fromUtf8(c.format), c.settings), QString::fromUtf8(c.shown)) << c.format;
}

// The number formats made from the format settings of each language the program knows show a
// date and time as the program writes it; a time of day takes the short time format, and a
// duration counts its hours on past a day, without AM/PM.
TEST(ExcelPrint, DateFormatsOfTheSettings)
{
    const struct
    {
        const char *Tag, *Date, *TimeOfDay, *Duration, *Shown;
    } cases[] = {
        {"de-DE", "dd.mm.yyyy", "hh:mm", "[hh]:mm:ss", "26:05:09"},
        {"en-US", "m/d/yyyy", "h:mm AM/PM", "[h]:mm:ss", "26:05:09"},
        {"fi-FI", "d.m.yyyy", "h.mm", "[h].mm.ss", "26.05.09"},
        {"hu-HU", "yyyy. mm. dd.", "h:mm", "[h]:mm:ss", "26:05:09"},
        {"da-DK", "dd-mm-yyyy", "hh:mm", "[hh]:mm:ss", "26:05:09"},
        {"zh-CN", "yyyy/m/d", "h:mm", "[h]:mm:ss", "26:05:09"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Tag);
        const TFormatSettings fs = FormatSettingsForLanguage(QLatin1String(c.Tag));
        EXPECT_EQ(ExcelDateFormat(fs), QString::fromUtf8(c.Date));
        EXPECT_EQ(ExcelTimeFormat(fs.ShortTimeFormat, fs), QString::fromUtf8(c.TimeOfDay));
        EXPECT_EQ(ExcelDurationFormat(fs), QString::fromUtf8(c.Duration));
        // The value is one day plus 7509 seconds, that is 2:05:09, so the bracketed hours must
        // read 24 + 2 = 26.
        EXPECT_EQ(FormatExcelNumber(1 + (2 * 3600 + 5 * 60 + 9) / 86400.0, ExcelDurationFormat(fs), fs), QString::fromUtf8(c.Shown));
    }
    for (const char *tag : {"de-DE", "en-US", "es-ES", "fr-FR", "it-IT", "cs-CZ", "hu-HU", "sk-SK", "ru-RU", "zh-CN", "sl-SI",
                            "fi-FI", "da-DK", "pl-PL", "id-ID", "de-AT", "de-CH", "en-GB"}) {
        SCOPED_TRACE(tag);
        const TFormatSettings fs = FormatSettingsForLanguage(QLatin1String(tag));
        // One moment has a single-digit day and hour, the other falls in the evening, so missing
        // or surplus leading zeros and a wrong AM/PM both show up.
        for (const TDateTime when : {EncodeDateTime(2026, 10, 9, 7, 47, 5), EncodeDateTime(2026, 12, 24, 19, 3, 0)}) {
            // The expected text comes from FormatDateTime with the language's own patterns, so the
            // translated format must yield the same characters.
            EXPECT_EQ(FormatExcelNumber(when, ExcelDateTimeFormat(fs.LongTimeFormat, fs), fs),
                      FormatDateTime(fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat, when, fs));
            // The number carries the time of day alone, while FormatDateTime gets the whole
            // moment; the short time pattern must make both read alike.
            EXPECT_EQ(FormatExcelNumber(TimeOf(when), ExcelTimeFormat(fs.ShortTimeFormat, fs), fs),
                      FormatDateTime(fs.ShortTimeFormat, when, fs));
        }
    }
}
