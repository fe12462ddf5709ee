#pragma once

// Drawing helpers of the library's controls.

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

// Colour "none" (nothing is drawn) and "default" (the painter's current pen colour).
inline const QColor clNone = QColor();
inline const QColor clDefault = QColor::fromRgba(0x20000000);

// A colour value with red in the lowest byte ($00BBGGRR).
QColor ColorFromBGR(quint32 Value);

// A flat percentage bar over Rect: a 1 px frame in FrameColor (none: no frame), the left
// Percent (0..100) of the inside in BarColor, the rest in BgColor, and Text centred over it in
// TextColor (none: no text).
void DrawPercentBar(QPainter &Canvas, const QRect &Rect, const QColor &BgColor, const QString &Text,
                    const QColor &TextColor, const QColor &FrameColor, const QColor &BarColor, double Percent);
