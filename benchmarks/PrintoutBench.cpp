// Printouts: a layout printout of 20 and of 200 pages (150 text nodes a page) written as PDF,
// and one preview page repainted 100 times offscreen. Prints the times; exits with 1 when the
// time per PDF page at 200 pages is more than 20 % above that at 20 pages, or a repaint adds
// pens, brushes or fonts.
#include "qvu/layout/QvuFrmPreview.h"
#include "qvu/layout/QvuPrintFormQsf.h"
#include "qvu/layout/QvuPrintPdf.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Keeps a single layout page however many pages are printed, so the work per page stays the same
// and times for different page counts can be compared.
class TBenchPrintout : public TPrintoutQsf
{
public:
    explicit TBenchPrintout(int Pages)
    {
        TGrFile &f = GrFile();
        f.Clear();
        auto *page = new TGrPage(QStringLiteral("Liste"), &f, 2100, 2970, poPortrait, 200);
        f.Add(page);
        for (int i = 0; i < 150; ++i) {
            TGrNode *n = TGrText::Create(page);
            page->Add(n);
            // Three columns of 50 rows: index 149 starts at x 1400, y 2795 and ends at 2000, 2845,
            // still on the page.
            const int x = 100 + (i % 3) * 650, y = 100 + (i / 3) * 55;
            n->SetBounds(x, y, x + 600, y + 50);
            n->SetFont(f.Fonts().Font(8 + i % 3, QStringLiteral("Arial"), TFontStyles(), 0));
            // Odd nodes get the IDs 101 to 249, even ones a fixed text.
            if (i % 2)
                n->SetID(QStringLiteral("#%1").arg(100 + i));
            else
                n->SetText(QStringLiteral("Messung %1: Blutdruck").arg(i));
        }
        SetPages(Pages);
        SetJobName(QStringLiteral("Bench"));
    }
    void ReplaceText(int PageInd1, int ID, QString &Text) override
    {
        // The text depends on both node and page: ID 101 on page 3 gives "141 / 81 mmHg (Seite
        // 3)".
        Text = QStringLiteral("%1 / %2 mmHg (Seite %3)").arg(120 + ID % 40).arg(80 + ID % 20).arg(PageInd1);
    }
    int Resources() { return GrFile().Pens().Count() + GrFile().Brushes().Count() + GrFile().Fonts().Count(); }
};

// The printout is built before the clock starts, so only the PDF output is timed.
double PdfSecondsPerPage(int Pages, const QString &Dir)
{
    TBenchPrintout printout(Pages);
    QElapsedTimer t;
    t.start();
    PrintToPdf(printout, Dir + QStringLiteral("/bench%1.pdf").arg(Pages), TPdfInfo{});
    return t.nsecsElapsed() / 1e9 / Pages;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    int failures = 0;

    PdfSecondsPerPage(5, dir.path()); // warm-up: fonts and glyph caches
    const double at20 = PdfSecondsPerPage(20, dir.path());
    const double at200 = PdfSecondsPerPage(200, dir.path());
    std::printf("PDF per page: %.2f ms at 20 pages, %.2f ms at 200 pages\n", at20 * 1000, at200 * 1000);
    // With 2.0 ms per page at 20 pages, up to 2.4 ms passes at 200.
    if (at200 > at20 * 1.2) {
        std::printf("  more than 20 %% slower per page at 200 pages\n");
        ++failures;
    }

    // The preview gets the printout's address; declared first, the printout is destroyed last.
    TBenchPrintout printout(3);
    TFrmPreview preview(&printout);
    preview.resize(1200, 900);
    preview.show();
    // Handles events until the preview reports a current page, but gives up after 100 rounds
    // rather than hang.
    for (int i = 0; i < 100 && preview.CurPage() == 0; ++i)
        QApplication::processEvents();
    // One untimed repaint creates what painting needs before the resources are counted.
    preview.PntArea->repaint();
    const int resources = printout.Resources();
    QElapsedTimer t;
    t.start();
    // repaint() paints at once, whereas update() calls could be merged into fewer paintings.
    for (int i = 0; i < 100; ++i)
        preview.PntArea->repaint();
    std::printf("preview repaint: %.2f ms\n", t.nsecsElapsed() / 1e6 / 100);
    std::printf("resources before repainting %d, after %d\n", resources, printout.Resources());
    if (printout.Resources() != resources)
        ++failures;
    preview.close();
    return failures ? 1 : 0;
}
