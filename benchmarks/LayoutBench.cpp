// Layout documents: loading a 15-page layout of about 100 nodes a page, painting its pages onto a
// 254-dpi image, and breaking long texts into lines. Prints the times; exits with 1 when the
// caches grow while repainting or wrapping does not scale linearly.
#include "qvu/layout/QvuFormQsf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// Returns a layout that the caller owns. Node kinds repeat every five indices, so each page holds
// 20 plain nodes, 20 lines, 20 ellipses and 40 texts.
TGrFile *BuildLayout()
{
    auto *file = new TGrFile;
    file->Clear();
    for (int p = 1; p <= 15; ++p) {
        auto *page = new TGrPage(QStringLiteral("Seite%1").arg(p), file, 2100, 2970, poPortrait, 200);
        file->Add(page);
        for (int i = 0; i < 100; ++i) {
            // Four columns of 25 rows keep each node on the page: index 99 starts at x 1540, y
            // 2740 and ends at 1990, 2840, inside 2100 by 2970.
            const int x = 100 + (i % 4) * 480, y = 100 + (i / 4) * 110;
            TGrNode *n = nullptr;
            switch (i % 5) {
            case 0: n = TGrNode::Create(page); break;
            case 1: n = TGrLine::Create(page); break;
            case 2: n = TGrEllipse::Create(page); break;
            default: n = TGrText::Create(page); break;
            }
            page->Add(n);
            n->SetBounds(x, y, x + 450, y + 100);
            if (i % 5 != 1)
                n->SetText(QStringLiteral("Messwert %1: systolisch und diastolisch, mit einem längeren Text").arg(i));
            n->SetWordWrap(i % 3 == 0);
            // The size and the bold flag both follow from i % 4, so the whole file asks for just
            // four fonts: 8 and 10 regular, 9 and 11 bold.
            n->SetFont(file->Fonts().Font(8 + i % 4, QStringLiteral("Arial"), i % 2 ? TFontStyles{fsBold} : TFontStyles(), 0));
            if (i % 7 == 0)
                n->SetID(QStringLiteral("#%1").arg(200 + i));
        }
    }
    return file;
}

double Seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int failures = 0;

    std::unique_ptr<TGrFile> built(BuildLayout());
    const QByteArray bytes = built->SaveToBytes();
    QElapsedTimer t;
    t.start();
    TGrFile file;
    // Loads into the same object each time. A failed load ends the run with 2, which keeps it
    // apart from the 1 of a missed limit.
    for (int i = 0; i < 100; ++i)
        if (!file.LoadFromBytes(bytes))
            return 2;
    std::printf("load of %lld KB, 1500 nodes: %.2f ms\n", bytes.size() / 1024, Seconds(t) * 1000 / 100);

    QImage image(2100, 2970, QImage::Format_RGB32);
    // 10,000 dots per metre is 254 dpi, so one pixel is a tenth of a millimetre and the image is
    // an A4 sheet.
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    int replaced = 0;
    file.SetOnReplaceText([&replaced](TGrNode *, QString &Text) { ++replaced; Text = QStringLiteral("123"); });
    // The first painting makes the handles; repaints must not add any resource.
    const auto paintAll = [&](int times) {
        TGrPage *page;
        file.StartScan(page);
        while (file.Scan(page))
            for (int i = 0; i < times; ++i) {
                image.fill(Qt::white);
                QPainter p(&image);
                // Painter settings end with the painter, so each repaint has to set up its new one
                // again.
                SetupPaperDC(p);
                page->Paint(p, false);
            }
    };
    paintAll(1);
    const int resources = file.Pens().Count() + file.Brushes().Count() + file.Fonts().Count();
    t.restart();
    paintAll(100);
    // 100 rounds over 15 pages are 1,500 page paintings.
    std::printf("paint of one page (100 nodes): %.2f ms\n", Seconds(t) * 1000 / 1500);
    const int after = file.Pens().Count() + file.Brushes().Count() + file.Fonts().Count();
    std::printf("resources before repainting %d, after %d\n", resources, after);
    if (after != resources)
        ++failures;

    const QFont font = MakeTenthMmFont(QStringLiteral("Arial"), 10);
    const QString words = QStringLiteral("Blutdruckmessung über 24 Stunden mit Tag- und Nachtphase, ");
    double previous = 0;
    // Each length doubles the one before, which lets the loop compare a text with one of half its
    // size.
    for (int n : {10000, 20000, 40000}) {
        QString text;
        while (text.size() < n)
            text += words;
        text.truncate(n);
        // The best of five rounds of 20, so that a busy machine does not decide.
        QString wrapped;
        double s = 1e9;
        for (int round = 0; round < 5; ++round) {
            t.restart();
            for (int i = 0; i < 20; ++i)
                wrapped = WrapTextLines(font, text, 1700);
            s = qMin(s, Seconds(t) / 20);
        }
        std::printf("wrap %d characters: %.2f ms (%lld lines)\n", n, s * 1000, wrapped.count(QLatin1Char('\n')) + 1);
        // Linear wrapping doubles the time per step and quadratic wrapping quadruples it; 2.5
        // leaves room for noise. With 1.0 ms before, 2.6 ms fails. The first length has nothing to
        // compare with.
        if (previous > 0 && s > previous * 2.5) {
            std::printf("  more than 2.5 times the time of half the text\n");
            ++failures;
        }
        previous = s;
    }
    return failures ? 1 : 0;
}
