// The print preview: its view arithmetic, and the window offscreen: paging, zooming, the PDF
// command answered through the message-box hook, printing on a PDF printer, the trace line.
#include "LayoutSupport.h"

#include "qvu/io/QvuUdp.h"
#include "qvu/layout/QvuFrmPreview.h"
#include "qvu/layout/QvuPrint.h"
#include "qvu/ui/QvuShellOpen.h"
#include "support/TestEnv.h"
#include "support/UdpListener.h"
#include "support/UdpTraceOn.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QProcess>
#include <QPrinter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Draws simple pages and records the BeginPage and EndPage calls, so a test can compare the pages
// opened with the pages closed.
class TPagesPrintout : public TPrintout
{
public:
    explicit TPagesPrintout(int Pages, const QString &Name = "Vorschau-Test")
    {
        SetPages(Pages);
        SetJobName(Name);
    }
    void BeginPage(int PageInd1) override
    {
        Begun << PageInd1;
        // The size is given as for portrait; poLandscape turns it, so page 2 is 2970 wide.
        SetPaperSize(2100, 2970, PageInd1 == 2 ? poLandscape : poPortrait);
    }
    void DrawPage(int PageInd1, QPainter &DC) override
    {
        DC.setBrush(QColor(220, 230, 255));
        DC.drawRect(200, 200, 1700, 300);
        DrawTextRect(DC, 250, 250, 1850, 450, QStringLiteral("Seite %1 von %2").arg(PageInd1).arg(Pages()),
                     MakeTenthMmFont("Arial", 24), 0, clrBlack, chaCenter, cvaMiddle, true, false);
    }
    void EndPage(int PageInd1) override { Ended << PageInd1; }
    QList<int> Begun, Ended;
};

// A preview shown offscreen with its first page up.
struct TShownPreview
{
    // Closing ends the page on show, so the printout has to outlive this object and must be
    // declared before it.
    ~TShownPreview() { Preview.close(); }
    explicit TShownPreview(TPrintout *Printout) : Preview(Printout)
    {
        Preview.resize(800, 600);
        Preview.show();
        // The first page may come up only once events are processed. The wait gives up after 50
        // rounds of 10 ms without failing; a missing page then shows in the test's own checks.
        for (int i = 0; i < 50 && Preview.CurPage() == 0; ++i)
            QTest::qWait(10);
    }
    TFrmPreview Preview;
};

class PreviewTest : public SharedLanguage
{
};

} // namespace

TEST(PreviewView, Views)
{
    TPreviewView v;
    v.SetArea(0, 0); // no extent counts as 1
    EXPECT_EQ(QPoint(v.Wcx(), v.Wcy()), QPoint(1, 1));
    v.ZoomPage();
    v.SetArea(1000, 1000);
    v.SetPage(2100, 2970);
    v.ClearHistory();
    // The margins explain the numbers: the whole page needs 2970 + 2 * 50 = 3070, and X = (2100 -
    // 3070) / 2 = -485 centres it. The page width needs 2100 + 2 * 30 = 2160. Zoom11 takes the
    // extent of the area, 1000.
    const struct { void (TPreviewView::*zoom)(); TViewRect view; } views[] = {
        {&TPreviewView::ZoomPage, {-485, -50, 3070, 3070}},
        {&TPreviewView::ZoomWidth, {-30, -30, 2160, 2160}},
        {&TPreviewView::Zoom11, {-30, -30, 1000, 1000}},
    };
    for (const auto &c : views) {
        (v.*c.zoom)();
        EXPECT_EQ(v.View(), c.view) << c.view.X << "," << c.view.Y << " " << c.view.CX;
    }
    EXPECT_EQ(v.HistoryCount(), 2); // the views before each change of extent (the page view was shown already)
    EXPECT_FALSE(v.SetView(-30, -30, 1000, 1000)); // unchanged
    EXPECT_EQ(v.HistoryCount(), 2);
    EXPECT_TRUE(v.SetView(0, 0, 1000, 1000)); // only moved: nothing kept
    EXPECT_EQ(v.HistoryCount(), 2);
    // Scrolling takes the position for the middle of the view: 1000 - 1000 / 2 = 500 and 200 - 500
    // = -300.
    v.ScrollH(1000);
    v.ScrollV(200);
    EXPECT_EQ(v.View(), (TViewRect{500, -300, 1000, 1000}));
    // The frame is centred on the given point, 500 - 400 / 2 = 300; the view's origin does not
    // enter.
    EXPECT_EQ(v.ZoomRect(500, 500), (TViewRect{300, 300, 400, 400}));
    v.SetArea(2000, 1000);
    EXPECT_TRUE(v.SetView(0, 0, 0, 500)); // a zero extent follows the area's aspect
    EXPECT_EQ(v.View().CX, 1000);
    v.ForgetExtent(); // as when a page is shown: the unknown view is not kept
    const int kept = v.HistoryCount();
    v.ZoomPage();
    EXPECT_EQ(v.HistoryCount(), kept);
    EXPECT_EQ(v.HMax, 2100);
    EXPECT_EQ(v.VMax, 2970);
}

TEST(PreviewView, ZoomLimitsAndHistory)
{
    TPreviewView v;
    v.SetArea(1000, 1000);
    v.ZoomPage();
    v.ClearHistory();
    int larger = 0;
    while (v.ZoomLarger())
        ++larger;
    // A step takes the extent to 8/10 and is refused once the extent is below 50: 55 still goes to
    // 44, and 44 stays.
    EXPECT_LT(v.View().CX, 50);
    EXPECT_GE(v.View().CX * 10 / 8, 50);
    EXPECT_EQ(v.HistoryCount(), 10); // at most ten views are kept
    EXPECT_GT(larger, 11);
    int back = 0;
    while (v.LastView())
        ++back;
    EXPECT_EQ(back, 10);
    while (v.ZoomSmaller()) {
    }
    // Zooming out works the same way with 12/10 and 6000: 5500 goes to 6600, and there it ends.
    EXPECT_GT(v.View().CX, 6000);
    EXPECT_LE(v.View().CX * 10 / 12, 6000);

    v.ZoomPage();
    v.ClearHistory();
    const TViewRect page = v.View();
    // Eleven steps offer eleven views to a history of ten. The oldest, the page view, drops out,
    // so ten steps back end at the view after the first zoom.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(v.ZoomLarger());
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(v.LastView());
    EXPECT_FALSE(v.LastView());
    EXPECT_NE(v.View(), page); // the eleventh step back is gone
    // Slash, colon and the eight special characters at the end become one underscore each; the
    // spaces and the umlaut stay.
    EXPECT_EQ(PdfFileNameOf("Bericht 1/2: Müller*?\"<>|;\\"), "Bericht 1_2_ Müller________.pdf");
}

TEST_F(PreviewTest, PagingAndKeys)
{
    // The printout sits outside the block, so its record can be read after the preview has been
    // closed and destroyed.
    TPagesPrintout single(1);
    {
        TShownPreview shown(&single);
        TFrmPreview &p = shown.Preview;
        EXPECT_EQ(p.CurPage(), 1);
        EXPECT_FALSE(p.PageGroupShown());
        for (QAction *a : {p.ActFirstPage, p.ActPrevPage, p.ActNextPage, p.ActLastPage, p.ActGotoPage})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Vorschau \u2013 Vorschau-Test"));
    }
    EXPECT_EQ(single.Ended, QList<int>{1}); // closed when the window went

    TPagesPrintout three(3);
    TShownPreview shown(&three);
    TFrmPreview &p = shown.Preview;
    EXPECT_TRUE(p.PageGroupShown());
    EXPECT_EQ(p.PnlPageNr->text(), "1 / 3");
    const QString dir = TestEnv::BinaryDir() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(p.grab().save(dir + "/preview.png"));
    QTest::keyClick(&p, Qt::Key_PageDown);
    EXPECT_EQ(p.CurPage(), 2);
    EXPECT_EQ(p.View().Pcx(), 2970); // landscape
    EXPECT_TRUE(p.ActLastPage->isEnabled());
    EXPECT_TRUE(p.ActGotoPage->isEnabled());
    QTest::keyClick(&p, Qt::Key_PageDown);
    QTest::keyClick(&p, Qt::Key_PageDown); // beyond the last page: stays
    EXPECT_EQ(p.CurPage(), 3);
    EXPECT_FALSE(p.ActNextPage->isEnabled());
    EXPECT_TRUE(p.ActGotoPage->isEnabled());
    // The third key press ends page 3 and opens it again, so 3 is in Begun twice; its second
    // opening is not ended yet, as the preview still shows it.
    EXPECT_EQ(three.Begun, (QList<int>{1, 2, 3, 3}));
    EXPECT_EQ(three.Ended, (QList<int>{1, 2, 3}));

    // The whole page is on show here. V goes back one view and 0 zooms to the page, so both have
    // to return to this view.
    const TViewRect whole = p.View().View();
    QTest::keyClick(&p, Qt::Key_Plus);
    EXPECT_LT(p.View().View().CX, whole.CX);
    QTest::keyClick(&p, Qt::Key_V);
    EXPECT_EQ(p.View().View(), whole);
    QTest::keyClick(&p, Qt::Key_2);
    EXPECT_EQ(p.View().View().X, -30);
    QTest::keyClick(&p, Qt::Key_0);
    EXPECT_EQ(p.View().View(), whole);
    const int y = p.View().View().Y;
    QTest::keyClick(&p, Qt::Key_Down);
    EXPECT_GT(p.View().View().Y, y);
    QTest::keyClick(&p, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(p.GridOn());

}

// The view and page buttons show pictures that are drawn, each its own, whatever fonts the
// machine has (a glyph the font lacks shows as an empty box).
TEST_F(PreviewTest, ToolBarPicturesAreDrawnWithoutFonts)
{
    TPagesPrintout three(3);
    // Each call builds a new preview, so the icons are made under the application font set at that
    // moment. One image format for all lets them be compared and their alpha read.
    const auto pictures = [&three] {
        TFrmPreview p(&three);
        QList<QImage> images;
        for (QAction *a : {p.ActZoomPageHeight, p.ActZoomPageWidth, p.ActZoomLarger, p.ActZoomSmaller, p.ActZoom,
                           p.ActFirstPage, p.ActPrevPage, p.ActNextPage, p.ActLastPage})
            images << a->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        return images;
    };
    const QList<QImage> shown = pictures();
    for (int i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        int inked = 0;
        for (int y = 0; y < shown[i].height(); ++y)
            for (int x = 0; x < shown[i].width(); ++x)
                inked += qAlpha(shown[i].pixel(x, y)) > 128;
        EXPECT_GT(inked, 10);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(shown[i], shown[j]) << j;
    }
    const QFont font = QApplication::font();
    QApplication::setFont(QFont("Liberation Serif", 20));
    const QList<QImage> other = pictures();
    // The font goes back before the comparison, as it applies to the whole application and would
    // reach later tests.
    QApplication::setFont(font);
    EXPECT_EQ(other, shown);
}

TEST_F(PreviewTest, PageCounts)
{
    TPagesPrintout many(1000);
    TShownPreview shown(&many);
    // No spaces around the slash here, unlike "1 / 3": a count this long takes the compact form.
    EXPECT_EQ(shown.Preview.PnlPageNr->text(), "1/1000");
    TPagesPrintout none(0);
    TShownPreview empty(&none);
    EXPECT_EQ(empty.Preview.CurPage(), 1);
    EXPECT_EQ(empty.Preview.PnlPageNr->text(), "1 / 0");
    EXPECT_FALSE(empty.Preview.PageGroupShown());
}

TEST_F(PreviewTest, PdfCommand)
{
    const QString dir = TestEnv::NewTempDir();
    QStringList opened;
    // Records the file to be opened instead of starting a viewer. The opener is global, so the
    // saved one is put back below.
    const TShellOpener saved = SetShellOpener([&opened](const QString &Target) {
        opened << Target;
        return true;
    });
    // Sets up the answer to the save dialog. It must be called before the action is triggered,
    // since the modal dialog holds up trigger() until it is closed.
    const auto answerSaveDialog = [](const QString &File, const QString &RemoveFolder = QString()) {
        AnswerModal([File, RemoveFolder](QWidget *W) {
            auto *dialog = qobject_cast<QFileDialog *>(W);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->selectedFiles().value(0).section('/', -1), "Bericht_ 1_2.pdf");
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_TRUE(name);
            name->setText(File);
            // The folder goes only now, with the dialog open, so that a file can still be chosen
            // and the writing then fails.
            if (!RemoveFolder.isEmpty())
                QDir(RemoveFolder).removeRecursively();
            // QFileDialog::accept is protected; through QDialog the call is allowed and still
            // reaches the override.
            static_cast<QDialog *>(dialog)->accept();
        });
    };

    TPagesPrintout three(3, "Bericht: 1/2");
    TShownPreview shown(&three);
    {
        // -2 presses the second button, which opens the file; -1 further down is OK.
        TScriptedMsgBoxes boxes({-2});
        answerSaveDialog(dir + "/bericht.pdf");
        shown.Preview.ActPrintPdf->trigger();
        ASSERT_EQ(boxes.Calls().size(), 1);
        EXPECT_EQ(boxes.Calls()[0].Text, "Die PDF-Datei wurde erstellt.");
        EXPECT_EQ(boxes.Calls()[0].Text2, dir + "/bericht.pdf");
        EXPECT_EQ(boxes.Calls()[0].Flags & MB_DEFMASK, MB_DEFBUTTON2);
        EXPECT_EQ(opened, QStringList{dir + "/bericht.pdf"});
        EXPECT_TRUE(PdfViewDefault);
        EXPECT_EQ(LastPdfDir, dir);
        EXPECT_GT(QFile(dir + "/bericht.pdf").size(), 1000);
        EXPECT_EQ(shown.Preview.CurPage(), 1);
    }
    {
        TScriptedMsgBoxes boxes({-1});
        answerSaveDialog(dir + "/zweiter.pdf");
        shown.Preview.ActPrintPdf->trigger();
        EXPECT_FALSE(PdfViewDefault); // "OK" makes OK the default next time
        PdfViewDefault = true;
    }
    {
        // A folder that is gone when the file is written: the file cannot be written.
        const QString gone = TestEnv::NewTempDir();
        TScriptedMsgBoxes boxes;
        answerSaveDialog(gone + "/x.pdf", gone);
        shown.Preview.ActPrintPdf->trigger();
        ASSERT_EQ(boxes.Calls().size(), 1);
        EXPECT_EQ(boxes.Calls()[0].Text, "Fehler beim Erstellen der PDF-Datei");
        EXPECT_TRUE(boxes.Calls()[0].Text2.endsWith("(sie ist wahrscheinlich in einem PDF-Betrachter geöffnet)."))
            << boxes.Calls()[0].Text2.toStdString();
        EXPECT_EQ(boxes.Calls()[0].Flags & MB_ICONMASK, MB_ICONWARNING);
    }
    SetShellOpener(saved);

    // A printout without pages writes nothing and says so.
    TPagesPrintout none(0, "Bericht: 1/2");
    TShownPreview empty(&none);
    TScriptedMsgBoxes boxes;
    answerSaveDialog(dir + "/leer.pdf");
    empty.Preview.ActPrintPdf->trigger();
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text, "Fehler beim Erstellen der PDF-Datei");
    EXPECT_TRUE(boxes.Calls()[0].Text2.contains("keine Seiten"));
    EXPECT_FALSE(QFile::exists(dir + "/leer.pdf"));
}

TEST_F(PreviewTest, PrintsOnThePdfPrinterAndTraces)
{
    TUdpListener listener;
    // Trace lines go to the listener's port until the override is set to 0 at the end.
    SetUdpTracePortOverride(listener.Port());
    const QString file = TestEnv::NewTempDir() + "/gedruckt.pdf";
    // The shared printer is set up beforehand; the print dialog below is accepted without changes,
    // so the output goes to this file.
    QPrinter &printer = CurrentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);

    TPagesPrintout three(3);
    {
        TShownPreview quiet(&three); // without the user's trace entry: no diagnostic lines
        quiet.Preview.grab();
        listener.Settle();
        EXPECT_TRUE(listener.Datagrams().isEmpty());
    }
    TUdpTraceOn trace;
    TShownPreview shown(&three);
    shown.Preview.grab(); // a paint: its diagnostic line
    listener.Settle();
    bool traced = false;
    for (const QByteArray &d : listener.Datagrams())
        traced |= d.startsWith("I: WindowExt: ") && d.contains(" LU  --Mapped--> ViewPortExt: ") && d.contains("  rpx: ");
    EXPECT_TRUE(traced);

    // Page 2 is put on show so that the check after printing can tell that the preview still shows
    // it, not the first or last page printed.
    QTest::keyClick(&shown.Preview, Qt::Key_PageDown);
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(qobject_cast<QPrintDialog *>(W));
        static_cast<QDialog *>(W)->accept();
    });
    TScriptedMsgBoxes boxes;
    shown.Preview.ActPrint->trigger();
    EXPECT_TRUE(boxes.Calls().isEmpty());
    EXPECT_EQ(three.FromPage(), 1); // the dialog offers all pages
    EXPECT_EQ(three.ToPage(), 3);
    EXPECT_EQ(printer.outputFileName(), file);
    EXPECT_EQ(shown.Preview.CurPage(), 2);
    ASSERT_TRUE(QFile::exists(file));
    QProcess info;
    // Needs the pdfinfo tool on the machine; without it the output is empty and the check fails.
    // The blanks in the expected text are the tool's column layout.
    info.start("pdfinfo", {file});
    info.waitForFinished();
    const QByteArray pages = info.readAllStandardOutput();
    EXPECT_TRUE(pages.contains("Pages:           3")) << pages.toStdString();

    // A printer that cannot be started is reported, not silently skipped.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QString());
    AnswerModal([](QWidget *W) { static_cast<QDialog *>(W)->accept(); });
    shown.Preview.ActPrint->trigger();
    // The message box is expected only where no usable printer exists. boxes has recorded nothing
    // so far, so the one call comes from this attempt.
    if (!TQPrinterDevice(printer).IsPrinter()) {
        ASSERT_EQ(boxes.Calls().size(), 1);
        EXPECT_TRUE(boxes.Calls()[0].Text.startsWith("Der Ausdruck konnte nicht gedruckt werden"));
    }
    SetUdpTracePortOverride(0);
}
