/*
 * Scans an image pixel by pixel for the box around its drawing, so tests can check positions.
 */
#include "LayoutSupport.h"

QRect InkBox(const QImage &Image)
{
    int l = Image.width(), t = Image.height(), r = -1, b = -1;
    for (int y = 0; y < Image.height(); ++y) {
        // Reading rows as QRgb needs a 32-bit format, such as PaperImage makes.
        const QRgb *line = reinterpret_cast<const QRgb *>(Image.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF) {
                l = qMin(l, x);
                r = qMax(r, x);
                t = qMin(t, y);
                b = qMax(b, y);
            }
    }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}
