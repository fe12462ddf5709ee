#include "qvu/ui/QvuGraphics.h"

#include <QPainter>

#include <cmath>

QColor ColorFromBGR(quint32 Value)
{
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

void DrawPercentBar(QPainter &Canvas, const QRect &Rect, const QColor &BgColor, const QString &Text,
                    const QColor &TextColor, const QColor &FrameColor, const QColor &BarColor, double Percent)
{
    QRect inner = Rect;
    if (FrameColor.isValid()) {
        Canvas.fillRect(Rect.left(), Rect.top(), Rect.width(), 1, FrameColor);
        Canvas.fillRect(Rect.left(), Rect.bottom(), Rect.width(), 1, FrameColor);
        Canvas.fillRect(Rect.left(), Rect.top(), 1, Rect.height(), FrameColor);
        Canvas.fillRect(Rect.right(), Rect.top(), 1, Rect.height(), FrameColor);
        inner = Rect.adjusted(1, 1, -1, -1);
    }
    const double percent = qBound(0.0, Percent, 100.0);
    const int w = int(std::lround(inner.width() * percent / 100.0));
    Canvas.fillRect(QRect(inner.left(), inner.top(), w, inner.height()), BarColor);
    Canvas.fillRect(QRect(inner.left() + w, inner.top(), inner.width() - w, inner.height()), BgColor);
    if (!Text.isEmpty() && TextColor.isValid()) {
        if (TextColor != clDefault)
            Canvas.setPen(TextColor);
        Canvas.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, Text);
    }
}
