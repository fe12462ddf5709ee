#pragma once

// Shared pieces of the layout tests: a fixed-width measuring context and small helpers.

#include "qvu/layout/QvuFormQsf.h"
#include "qvu/ui/UiTestHelpers.h" // PrintTo(QString), message-box answers
#include "qvu/ui/QvuGraphics.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Readable bytes in test failures.
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << QByteArray(b).replace("\r", "\\r").replace("\n", "\\n\n").toStdString() << '"';
}

// Every character 10 units wide; ascent 28, descent 7 (height 35), external leading 5.
class TFixedMeasure : public TTextMeasure
{
public:
    TTextMetric Metric(const QFont &) override { return TTextMetric{28, 7, 35, 5}; }
    qreal Advance(const QFont &, QStringView) override { return 10; }
};

// Installs the fixed-width context for the lifetime of the object.
class TFixedMeasureScope
{
public:
    TFixedMeasureScope() { SetMeasureContext(&FMeasure); }
    ~TFixedMeasureScope() { SetMeasureContext(nullptr); }

private:
    TFixedMeasure FMeasure;
};

// Lines joined with CR LF, each ended by one (the writer's form).
inline QByteArray CrLfLines(const QStringList &Lines)
{
    QByteArray out;
    for (const QString &l : Lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// A white A4 page at 254 dpi (one pixel = 0.1 mm).
inline QImage PaperImage(int Width = 2100, int Height = 2970)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    image.fill(Qt::white);
    return image;
}

// The bounding box of the non-white pixels; null when the image is white.
QRect InkBox(const QImage &Image);
