/*
 * Paints the body outline into an image of fixed size and works out where that image fits in a
 * panel. The two parts share just the width and height constants: the path uses absolute pixel
 * coordinates, so changing the constants moves the placement but doesn't scale the drawing.
 */
#include "vitalog/abi/UntAbiBody.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QImage DrawBody()
{
    QImage image(AbiBodyWidth, AbiBodyHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 110), 3));
    p.setBrush(QColor(235, 232, 226));

    // Head and neck.
    p.drawEllipse(QRectF(96, 6, 56, 68));
    // The two sides mirror each other about the middle of the width, so 50 pairs with 197 and 30
    // with 217. A point moved on one side needs its partner moved too.
    QPainterPath body;
    body.moveTo(112, 72);
    body.lineTo(112, 88);
    // Shoulders, arms hanging beside the trunk, hands.
    body.cubicTo(80, 92, 56, 96, 50, 120);
    body.lineTo(30, 270);
    body.cubicTo(26, 292, 24, 300, 28, 306);
    body.lineTo(42, 306);
    body.lineTo(50, 280);
    body.lineTo(72, 160);
    // Trunk and left-hand side of the hips down to the feet.
    body.lineTo(76, 290);
    body.lineTo(84, 540);
    body.cubicTo(70, 552, 72, 558, 80, 558);
    body.lineTo(116, 558);
    body.lineTo(118, 320);
    body.lineTo(124, 300);
    // Mirror image of the other side.
    body.lineTo(130, 320);
    body.lineTo(131, 558);
    body.lineTo(167, 558);
    body.cubicTo(175, 558, 177, 552, 163, 540);
    body.lineTo(171, 290);
    body.lineTo(175, 160);
    body.lineTo(197, 280);
    body.lineTo(205, 306);
    body.lineTo(219, 306);
    body.cubicTo(223, 300, 221, 292, 217, 270);
    body.lineTo(197, 120);
    body.cubicTo(191, 96, 167, 92, 135, 88);
    body.lineTo(135, 72);
    body.closeSubpath();
    p.drawPath(body);
    return image;
}

} // namespace

const QImage &AbiBodyPicture()
{
    // Painted on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QImage picture = DrawBody();
    return picture;
}

QRect AbiBodyRect(int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        return {};
    const double ratio = double(AbiBodyWidth) / AbiBodyHeight;
    // A 247 x 800 panel is narrower than the figure's aspect, so the height becomes 563 and the
    // top (800 - 563) / 2 = 118. A 600 x 563 panel takes the other way, with width 247 and left
    // edge 176.
    if (double(Width) / Height <= ratio) {
        const int h = int(std::lround(Width / ratio));
        return QRect(0, (Height - h) / 2, Width, h);
    }
    const int w = int(std::lround(Height * ratio));
    return QRect((Width - w) / 2, 0, w, Height);
}
