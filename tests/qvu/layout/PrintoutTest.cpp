// The printout base, the layout printout and the PDF output: the page loop with its copies on a
// recording device, the job settings, multi-part printouts, the replace hooks, and PDF files
// checked with the poppler tools.
#include "LayoutSupport.h"

#include "qvu/layout/QvuPrint.h"
#include "qvu/layout/QvuPrintFormQsf.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Draws a text per page and remembers which pages it drew.
class TCountingPrintout : public TPrintout
{
public:
    // A new printout has the range 1..0, so a test must also call SetToPage before Print draws
    // anything.
    explicit TCountingPrintout(int Pages, const QString &Name = "Test")
    {
        SetPages(Pages);
        SetJobName(Name);
    }
    // Records the call and nothing else, so Begun can be compared with Ended to see that a page
    // opened was also closed.
    void BeginPage(int PageInd1) override { Begun << PageInd1; }
    void DrawPage(int PageInd1, QPainter &DC) override
    {
        // Noted before the drawing, so the list shows the order in which DrawPage was called, with
        // a page once for each time it was drawn.
        Drawn << PageInd1;
        // Lengths are tenths of a millimetre: 200 is 20 mm from the paper edge, and an A4 sheet is
        // 2100 by 2970.
        DrawTextRect(DC, 200, 200, 1900, 400, QStringLiteral("%1 Seite %2").arg(JobName()).arg(PageInd1),
                     MakeTenthMmFont("Arial", 14), 0, clrBlack, chaLeft, cvaTop, false, false);
    }
    void EndPage(int PageInd1) override { Ended << PageInd1; }
    QList<int> Begun, Drawn, Ended;
};

// A device that records what the page loop asks of it.
class TRecordingDevice : public TPrintDevice
{
public:
    // This and the next two answers come from public flags, so a test can take an ability away
    // from the device before it calls Print.
    bool IsPrinter() const override { return Printer; }
    bool CanCopies() const override { return Copies; }
    // The sizes are compared by measure and not by name. Everything except A3 is accepted, and A3
    // depends on the flag.
    bool HasPaperSize(const QPageSize &Size) const override { return !Size.isEquivalentTo(QPageSize(QPageSize::A3)) || A3; }
    // The parameter Copies hides the flag of the same name: the int is what the page loop asks of
    // the device, the bool is what the device says it can do.
    bool BeginDoc(const QString &DocName, const QString &PrintToFile, int Copies, bool Collate) override
    {
        Doc = DocName;
        DeviceCopies = Copies;
        return true;
    }
    // One mode is kept per page started, so the list size is also the number of sheets the loop
    // asked for.
    bool StartPage(const TDeviceMode &Mode) override
    {
        Modes << Mode;
        return true;
    }
    // The same painter serves every page. It draws on a tiny image that no test looks at; only the
    // recorded calls count.
    QPainter &Painter() override { return FPainter; }
    void EndPage() override {}
    void EndDoc() override { Ended = true; }

    bool Printer = true;
    bool Copies = true;
    bool A3 = true;
    QString Doc;
    int DeviceCopies = 0;
    QList<TDeviceMode> Modes;
    bool Ended = false;

private:
    // Must stay declared before FPainter: members are built in this order, and the painter needs a
    // finished image. They are destroyed in reverse, so the painter also ends before its image
    // goes.
    QImage FImage = PaperImage(10, 10);
    QPainter FPainter{&FImage};
};

// Text of a PDF (pdftotext) or the output of pdfinfo / pdffonts.
QString Poppler(const QString &Tool, const QStringList &Args)
{
    QProcess p;
    // The arguments go to the tool as a list, without a shell, so a path with blanks needs no
    // quoting.
    p.start(Tool, Args);
    // False after 20 seconds, and also when the tool cannot be started. The caller then gets an
    // empty text, so a check that something is absent needs another beside it that something is
    // present.
    if (!p.waitForFinished(20000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfInfo(const QString &File) { return Poppler("pdfinfo", {File}); }
// The final "-" sends the text to standard output, which is what Poppler reads, instead of to a
// file beside the PDF.
QString PdfText(const QString &File) { return Poppler("pdftotext", {"-layout", File, "-"}); }

// A layout with two pages: "Hoch" (portrait) and "Quer" (landscape).
QByteArray SmallLayout()
{
    // The IDs cover the ways to a hook: "#205" is a number and goes to the int overload, while
    // "#0", "#X" and "name" go to the string overload. "#999" sits on a line and reaches no hook.
    // Both pages give the paper as 2100 by 2970, and only the orientation turns the second one.
    return QByteArray(
        "<qsf><pages>"
        "<page name=\"Hoch\" paperwidth=\"2100\" paperlength=\"2970\" orientation=\"Portrait\">"
        "<textrect><bounds x1=\"200\" y1=\"200\" x2=\"1900\" y2=\"300\"/><text>Titel</text></textrect>"
        "<textrect><bounds x1=\"200\" y1=\"400\" x2=\"1900\" y2=\"500\"/><text>vorher</text><id>#205</id></textrect>"
        "<textrect><bounds x1=\"200\" y1=\"500\" x2=\"1900\" y2=\"600\"/><id>#0</id></textrect>"
        "<rect><bounds x1=\"200\" y1=\"600\" x2=\"1900\" y2=\"700\"/><id>#X</id></rect>"
        "<ellipse><bounds x1=\"200\" y1=\"700\" x2=\"1900\" y2=\"800\"/><id>name</id></ellipse>"
        "<line><bounds x1=\"200\" y1=\"800\" x2=\"1900\" y2=\"900\"/><id>#999</id></line>"
        "<area><bounds x1=\"200\" y1=\"1000\" x2=\"1900\" y2=\"1500\"/><id>Tabelle</id></area>"
        "<group id=\"MODUL\"><textrect><bounds x1=\"0\" y1=\"0\" x2=\"500\" y2=\"100\"/><id>#301</id></textrect></group>"
        "</page>"
        "<page name=\"Quer\" paperwidth=\"2100\" paperlength=\"2970\" orientation=\"Landscape\">"
        "<textrect><bounds x1=\"200\" y1=\"200\" x2=\"2700\" y2=\"300\"/><text>Querformat</text></textrect>"
        "</page></pages></qsf>");
}

class TTestQsfPrintout : public TPrintoutQsf
{
public:
    TTestQsfPrintout()
    {
        // ASSERT_TRUE cannot be used in a constructor, so a layout that fails to load is reported
        // here and the test still runs on.
        EXPECT_TRUE(GrFile().LoadFromBytes(SmallLayout()));
        SetPages(2);
    }
    void InitPage(int PageInd1, QString &PageName) override
    {
        // With PageFor empty the name stays as it came in. Page numbers start at 1 and the list at
        // 0; value() gives an empty name past the end instead of failing.
        if (!PageFor.isEmpty())
            PageName = PageFor.value(PageInd1 - 1);
    }
    void ReplaceText(int PageInd1, int ID, QString &Text) override
    {
        // Logged before the text is replaced, so the entry shows what the layout held:
        // "1:205=vorher", while "Nummer 205" is printed.
        Calls << QStringLiteral("%1:%2=%3").arg(PageInd1).arg(ID).arg(Text);
        Text = QStringLiteral("Nummer %1").arg(ID);
    }
    void ReplaceText(int PageInd1, const QString &ID, QString &Text) override
    {
        // Text is left alone here, so whatever the layout holds for such an ID stays.
        Calls << QStringLiteral("%1:'%2'").arg(PageInd1).arg(ID);
    }
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override
    {
        Calls << QStringLiteral("%1:area %2 %3,%4-%5,%6").arg(PageInd1).arg(AreaName).arg(X1).arg(Y1).arg(X2).arg(Y2);
        // Painting the module at the area's top left corner runs its own text through ReplaceText,
        // which is why "1:301=" follows the area in the log. The layout writes the group as
        // "MODUL", so this also relies on a lookup that ignores case.
        PaintModule(GrFile().FindModule("modul"), DC, X1, Y1);
    }
    QStringList PageFor;
    QStringList Calls;
};

} // namespace

TEST(Printout, CopiesAndCollation)
{
    // "drawn" is the order of the DrawPage calls and "made" the copies left to the device. The two
    // multiply to the whole job: in the fourth case 2 pages drawn times 3 device copies are the 6
    // sheets of 2 pages in 3 copies.
    const struct { int pages, copies; bool collate, deviceCopies; QList<int> drawn; int made; } cases[] = {
        {2, 3, true, true, {1, 2, 1, 2, 1, 2}, 1},  // collated: the whole range three times
        {1, 3, true, true, {1}, 3},                 // one page: the device copies
        {2, 3, false, false, {1, 1, 1, 2, 2, 2}, 1}, // each page three times in a row
        {2, 3, false, true, {1, 2}, 3},             // the device copies each page
        {2, 2, true, false, {1, 2, 1, 2}, 1},
    };
    for (const auto &c : cases) {
        TCountingPrintout printout(c.pages);
        printout.SetCopies(c.copies);
        printout.SetCollate(c.collate);
        printout.SetFromPage(1);
        printout.SetToPage(c.pages);
        TRecordingDevice device;
        device.Copies = c.deviceCopies;
        EXPECT_TRUE(printout.Print(device));
        EXPECT_EQ(printout.Drawn, c.drawn) << c.pages << " pages, " << c.copies << " copies";
        EXPECT_EQ(device.DeviceCopies, c.made);
        EXPECT_EQ(device.Doc, "Test");
        EXPECT_TRUE(device.Ended);
    }
    // ForceCollate collates whatever was chosen.
    TCountingPrintout forced(2);
    forced.SetCopies(2);
    // The device makes no copies here, so the loop has to repeat pages itself; uncollated, the
    // order would be 1, 1, 2, 2.
    forced.SetForceCollate(true);
    forced.SetToPage(2);
    TRecordingDevice device;
    device.Copies = false;
    forced.Print(device);
    EXPECT_EQ(forced.Drawn, (QList<int>{1, 2, 1, 2}));
}

TEST(Printout, JobSettings)
{
    TCountingPrintout fresh(3);
    EXPECT_EQ(fresh.FromPage(), 1);
    EXPECT_EQ(fresh.ToPage(), 0);
    TRecordingDevice device;
    // The range 1..0 is empty, and an empty job counts as a success.
    EXPECT_TRUE(fresh.Print(device));
    EXPECT_TRUE(fresh.Drawn.isEmpty()); // a new printout prints nothing

    TRecordingDevice noPrinter;
    noPrinter.Printer = false;
    // The range is filled first, so that the false below comes from the device and not from an
    // empty job.
    fresh.SetToPage(3);
    EXPECT_FALSE(fresh.Print(noPrinter));
    EXPECT_TRUE(fresh.Drawn.isEmpty());
    // A printer without an output file does not start: no exception, false.
    QPrinter unusable(QPrinter::HighResolution);
    TQPrinterDevice unusableDevice(unusable);
    EXPECT_FALSE(fresh.Print(unusableDevice));

    // A3 on a printer without A3: 71 % for the rest of the printout's life.
    TCountingPrintout a3(1);
    a3.SetToPage(1);
    a3.SetPaperSize(2970, 4200, poPortrait);
    TRecordingDevice noA3;
    noA3.A3 = false;
    a3.Print(noA3);
    // A3 is 2970 wide and A4 2100: 2100 / 2970 = 0.707, rounded to 71 %.
    EXPECT_EQ(a3.Scale(), 71);
    a3.SetPaperSize(2100, 2970, poPortrait);
    a3.Print(noA3);
    // The device does have A4, yet the scale does not return to 100.
    EXPECT_EQ(a3.Scale(), 71);
    TCountingPrintout withA3(1);
    withA3.SetToPage(1);
    withA3.SetPaperSize(2970, 4200, poPortrait);
    withA3.Print(device);
    EXPECT_EQ(withA3.Scale(), 100);

    // A user size, duplex and colour as the page set-up gives them to the device.
    TCountingPrintout user(1);
    user.SetToPage(1);
    user.SetPaperSize(1000, 1500, poLandscape);
    user.SetDuplex(dpVertical);
    user.SetPrintColor(pcMonochrome);
    // The one sheet printed is both page 1 and the first copy. Both of those settings name bin 2,
    // and they win over the general bin 7.
    user.SetPaperBin(7);
    user.SetPaperBinPage1(2);
    user.SetPaperBinCopy1(2);
    TRecordingDevice recorder;
    user.Print(recorder);
    // ASSERT, because the lines below index the first entry.
    ASSERT_EQ(recorder.Modes.size(), 1);
    // Width and length stay those of the upright sheet; landscape is passed on as the orientation
    // and does not swap them.
    EXPECT_EQ(recorder.Modes[0].PaperWidth, 1000);
    EXPECT_EQ(recorder.Modes[0].PaperLength, 1500);
    EXPECT_EQ(recorder.Modes[0].Orientation, poLandscape);
    EXPECT_EQ(recorder.Modes[0].Duplex, dpVertical);
    EXPECT_EQ(recorder.Modes[0].PaperBin, 2); // page 1 from its own bin
    EXPECT_TRUE(PageSizeOfPaper(1000, 1500).size(QPageSize::Millimeter) == QSizeF(100, 150));
    EXPECT_EQ(PageSizeOfPaper(2100, 2970).id(), QPageSize::A4);
    EXPECT_EQ(PageSizeOfPaper(2970, 4200).id(), QPageSize::A3);

    TPaperBinList bins{{"Oben", 1}, {"Unten", 2}};
    // The number is a position in the list counted from 0, not a bin: position 1 is "Unten" with
    // bin 2. A position outside the list gives bin 0.
    user.SetPaperBin(bins, 1);
    EXPECT_EQ(user.PaperBin(), 2);
    user.SetPaperBin(bins, 5);
    EXPECT_EQ(user.PaperBin(), 0);
    EXPECT_EQ(user.CreateIC(), &MeasureContext());
}

TEST(Printout, PrintDialog)
{
    TCountingPrintout printout(5);
    printout.SetCopies(2);
    QPrinter printer;
    QPrintDialog dialog(&printer);
    // The selection runs from page 3 to page 3. The number of copies is handed to the printer
    // behind the dialog.
    printout.PreparePrintDialog(dialog, 3, 3);
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintSelection));
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintToFile));
    EXPECT_EQ(dialog.maxPage(), 5);
    EXPECT_EQ(printer.copyCount(), 2);
    TCountingPrintout one(1);
    // The same dialog is used again, so options switched on by the first call have to be switched
    // off here.
    one.PreparePrintDialog(dialog, 0, 0);
    EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintSelection)); // no selection 0..0
    EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintPageRange)); // one page: no page numbers

    TPrintDialogAnswer answer;
    answer.Copies = 3;
    answer.Range = TPrintDialogAnswer::Selection;
    // For a selection, the range comes from the two arguments and not from the page fields of the
    // answer.
    printout.ApplyPrintDialog(answer, 4, 4);
    EXPECT_EQ(QPoint(printout.FromPage(), printout.ToPage()), QPoint(4, 4));
    EXPECT_EQ(printout.Copies(), 3);
    EXPECT_FALSE(printout.Collate());
    answer.Range = TPrintDialogAnswer::PageNumbers;
    answer.FromPage = 2;
    answer.ToPage = 3;
    answer.PrintToFile = true;
    answer.Collate = true;
    // The selection 4..4 is passed again but has no effect, because the answer asks for page
    // numbers.
    printout.ApplyPrintDialog(answer, 4, 4);
    EXPECT_EQ(QPoint(printout.FromPage(), printout.ToPage()), QPoint(2, 3));
    EXPECT_EQ(printout.PrintToFile(), "FILE:");
    EXPECT_TRUE(printout.Collate());
    answer.Range = TPrintDialogAnswer::AllPages;
    answer.PrintToFile = false;
    printout.SetPrintToFile("/tmp/out.ps");
    // All pages means 1 to Pages(), here 1..5.
    printout.ApplyPrintDialog(answer, 0, 0);
    EXPECT_EQ(QPoint(printout.FromPage(), printout.ToPage()), QPoint(1, 5));
    EXPECT_EQ(printout.PrintToFile(), "/tmp/out.ps"); // not cleared
}

TEST(Printout, MultiPrintoutForwardsToItsParts)
{
    TMultiPrintout multi;
    EXPECT_EQ(multi.Pages(), 0);
    auto *first = new TCountingPrintout(2, "Erster");
    auto *second = new TCountingPrintout(3, "Zweiter");
    second->SetPaperSize(2100, 2970, poLandscape);
    second->SetDuplex(dpHorizontal);
    multi.SetJobName("");
    multi.AddPrintout(first);
    multi.AddPrintout(second);
    EXPECT_EQ(multi.Pages(), 5);
    EXPECT_EQ(first->PageOffset(), 0);
    EXPECT_EQ(second->PageOffset(), 2);
    // The first part joined when there were only 2 pages, so adding the second must also update
    // the total of the parts already there.
    EXPECT_EQ(first->TotalPages(), 5);
    EXPECT_EQ(second->TotalPages(), 5);
    // Name and date of the whole job are taken from the first part.
    EXPECT_EQ(multi.JobName(), "Erster");
    EXPECT_EQ(multi.DateTime(), first->DateTime());
    // Page 3 less the second part's offset of 2 is its page 1. Beginning it also makes the
    // multi-printout take over that part's orientation and duplex, checked below.
    multi.BeginPage(3);
    EXPECT_EQ(second->Begun, QList<int>{1});
    EXPECT_EQ(multi.Orientation(), poLandscape);
    EXPECT_EQ(multi.Duplex(), dpHorizontal);
    multi.BeginPage(6); // no part holds it
    QImage image = PaperImage(10, 10);
    QPainter p(&image);
    // The part is found from the page number alone, without a BeginPage for that page: 2 stays
    // page 2 of the first part, 5 - 2 is page 3 of the second.
    multi.DrawPage(2, p);
    multi.DrawPage(5, p);
    EXPECT_EQ(first->Drawn, QList<int>{2});
    EXPECT_EQ(second->Drawn, QList<int>{3});
}

TEST(Printout, LayoutPrintoutHooks)
{
    TTestQsfPrintout printout;
    printout.BeginPage(1); // no page chosen: the first page of the layout
    // ASSERT, because the next line uses the pointer.
    ASSERT_TRUE(printout.CurPage());
    EXPECT_EQ(printout.CurPage()->Name(), "Hoch");
    QImage image = PaperImage();
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        SetupPaperDC(p);
        printout.DrawPage(1, p);
    }
    // The hooks run in the order of the layout. The line's "#999" is missing as expected, and the
    // module's text comes last because it is painted from within the area hook.
    EXPECT_EQ(printout.Calls, (QStringList{"1:205=vorher", "1:'#0'", "1:'#X'", "1:'name'",
                                           "1:area Tabelle 200,1000-1900,1500", "1:301="}));
    // The layout text prints only where the hook leaves it: "Titel" has no ID and reaches none.
    EXPECT_FALSE(InkBox(image.copy(200, 200, 1700, 100)).isNull());

    // An unknown page name draws an empty page on the paper so far.
    printout.PageFor = {"Hoch", "Quer", "Gibt es nicht"};
    // BeginPage picks the layout page and takes over its orientation. This must come before page
    // 3, which is expected to keep landscape from here.
    printout.BeginPage(2);
    EXPECT_EQ(printout.Orientation(), poLandscape);
    printout.BeginPage(3);
    EXPECT_EQ(printout.CurPage(), nullptr);
    EXPECT_EQ(printout.Orientation(), poLandscape);
    // Drops the calls of page 1, so that only those of page 3 would show.
    printout.Calls.clear();
    QImage empty = PaperImage();
    {
        QPainter p(&empty);
        printout.DrawPage(3, p);
    }
    EXPECT_TRUE(printout.Calls.isEmpty());
    EXPECT_TRUE(InkBox(empty).isNull());
}

TEST(Printout, PdfFiles)
{
    const QString dir = TestEnv::NewTempDir();
    TTestQsfPrintout printout;
    // A layout page may be used more than once, so the printout has three pages although the
    // layout holds two.
    printout.PageFor = {"Hoch", "Quer", "Hoch"};
    printout.SetPages(3);
    printout.SetJobName("Muster Ausdruck");
    printout.SetFromPage(2);
    printout.SetToPage(2);
    const QString file = dir + "/printout_sample.pdf";
    // The title is left empty, so the job name is expected in its place.
    PrintToPdf(printout, file, TPdfInfo{QString(), "Dr. Müller", "Betreff", "Blutdruck"});
    const QString info = PdfInfo(file);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +3\\n"))) << info.toStdString(); // the range is ignored
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +Muster Ausdruck\\n"))) << info.toStdString();
    // Qt writes page boxes in whole points: A4 is 595 × 842, landscape 842 × 595.
    const QString boxes = Poppler("pdfinfo", {"-f", "1", "-l", "2", file});
    EXPECT_TRUE(boxes.contains(QRegularExpression("Page +1 size: +595 x 842 pts"))) << boxes.toStdString();
    EXPECT_TRUE(boxes.contains(QRegularExpression("Page +2 size: +842 x 595 pts"))) << boxes.toStdString();
    const QString meta = Poppler("pdfinfo", {"-meta", file});
    EXPECT_TRUE(meta.contains("Telvar"));
    EXPECT_TRUE(meta.contains("Dr. Müller"));
    EXPECT_TRUE(meta.contains("Blutdruck"));
    const QString fonts = Poppler("pdffonts", {file});
    // This check also guards the next one, which would pass on an empty output if pdffonts had not
    // run.
    EXPECT_TRUE(fonts.contains("LiberationSans")) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QRegularExpression(" no +no "))) << fonts.toStdString(); // embedded subsets
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains("Titel"));
    EXPECT_TRUE(text.contains("Nummer 205"));
    EXPECT_TRUE(text.contains("Querformat"));
    const QString shots = TestEnv::BinaryDir() + "/screenshots";
    QDir().mkpath(shots);
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(shots + "/printout_sample.pdf");
    EXPECT_TRUE(QFile::copy(file, shots + "/printout_sample.pdf"));

    // Every page opened is closed, also when a title is given.
    TCountingPrintout counting(2, "Zähler");
    PrintToPdf(counting, dir + "/counting.pdf", TPdfInfo{});
    EXPECT_EQ(counting.Begun, (QList<int>{1, 2}));
    EXPECT_EQ(counting.Ended, (QList<int>{1, 2}));
    EXPECT_TRUE(PdfInfo(dir + "/counting.pdf").contains(QRegularExpression("Title: +Zähler\\n")));
}

TEST(Printout, PdfFailuresKeepTheOlderFile)
{
    const QString dir = TestEnv::NewTempDir();
    const QString file = dir + "/bericht.pdf";
    ASSERT_TRUE(TestEnv::PutFile(file, "older"));
    TCountingPrintout none(0);
    // The failure must come before the target is touched: the existing file keeps its content, and
    // below no new file appears.
    EXPECT_THROW(PrintToPdf(none, file, TPdfInfo{}), EPdfNoPagesError);
    EXPECT_EQ(TestEnv::GetFile(file), "older");
    EXPECT_THROW(PrintToPdf(none, dir + "/new.pdf", TPdfInfo{}), EPdfNoPagesError);
    EXPECT_FALSE(QFile::exists(dir + "/new.pdf"));

    TCountingPrintout some(1);
    // A try block instead of EXPECT_THROW, because the message is checked too: it has to name the
    // path that could not be written.
    try {
        PrintToPdf(some, dir + "/missing/folder/x.pdf", TPdfInfo{});
        FAIL();
    } catch (const EPdfWriteError &e) {
        EXPECT_TRUE(e.Message().contains(dir + "/missing/folder/x.pdf"));
    }
    // A folder that cannot be written to.
    const QString locked = TestEnv::NewTempDir();
    ASSERT_TRUE(TestEnv::PutFile(locked + "/bericht.pdf", "older"));
    // Without the write right no file can be created or replaced in the folder, while the older
    // one can still be read for the comparison.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root writes anywhere
        EXPECT_THROW(PrintToPdf(some, locked + "/bericht.pdf", TPdfInfo{}), EPdfWriteError);
        EXPECT_EQ(TestEnv::GetFile(locked + "/bericht.pdf"), "older");
    }
    // Gives the write right back, so that the folder can be cleared away.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A drawing that fails leaves no file either.
    struct TFailing : TCountingPrintout
    {
        TFailing() : TCountingPrintout(2) {}
        void DrawPage(int PageInd1, QPainter &DC) override
        {
            // Page 1 succeeds first, so the error strikes when part of the document has already
            // been produced.
            if (PageInd1 == 2)
                throw EQvuError("kaputt");
        }
    } failing;
    EXPECT_THROW(PrintToPdf(failing, file, TPdfInfo{}), EQvuError);
    EXPECT_EQ(TestEnv::GetFile(file), "older");
    // Page 2 is closed although its drawing threw.
    EXPECT_EQ(failing.Ended, (QList<int>{1, 2}));
}

TEST(Printout, PrintsOnAPdfPrinter)
{
    const QString file = TestEnv::NewTempDir() + "/printed.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The output file name is what lets this printer start, in contrast to the one without a file
    // in JobSettings.
    printer.setOutputFileName(file);
    TQPrinterDevice device(printer);
    TTestQsfPrintout printout;
    printout.PageFor = {"Hoch", "Quer"};
    printout.SetFromPage(1);
    // Here the range counts, unlike in PrintToPdf: this job goes through the page loop of Print.
    printout.SetToPage(2);
    EXPECT_TRUE(printout.Print(device));
    const QString info = PdfInfo(file);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\\n"))) << info.toStdString();
    EXPECT_TRUE(PdfText(file).contains("Nummer 205"));
    // The second page is landscape, so the orientation has to change in the middle of the job.
    EXPECT_TRUE(Poppler("pdfinfo", {"-f", "2", "-l", "2", file}).contains(QRegularExpression("842 x 595")));
}
