/*
 * Draws a chart's connectors and converts between axis values and chart positions. AxisRanges
 * supplies the limits to ChartPositionOf, which paint calls for both ends of each connector at
 * every repaint; a changed axis range therefore needs just an update(), while a changed plotting
 * area goes through Relayout. The free functions find the connector items among the chart's child
 * items, so no separate register has to be kept in step.
 */
#include "vitalog/views/UntConnectorItem.h"

#include "vitalog/core/UntDMMainCharts.h"

#include <QCategoryAxis>
#include <QChart>
#include <QPainter>
#include <QValueAxis>
#include <QXYSeries>

namespace {

// The bottom and left value ranges of a chart; false without both axes.
bool AxisRanges(const QChart *Chart, qreal &MinX, qreal &MaxX, qreal &MinY, qreal &MaxY)
{
    // Takes the first bottom axis and the first left axis found. A false result can leave MinX and
    // MaxX already written, when it is the left axis that has no numeric range.
    QAbstractAxis *bottom = nullptr;
    QAbstractAxis *left = nullptr;
    for (QAbstractAxis *a : Chart->axes(Qt::Horizontal))
        if (a->alignment() == Qt::AlignBottom) {
            bottom = a;
            break;
        }
    for (QAbstractAxis *a : Chart->axes(Qt::Vertical))
        if (a->alignment() == Qt::AlignLeft) {
            left = a;
            break;
        }
    auto range = [](QAbstractAxis *A, qreal &Min, qreal &Max) {
        if (auto *v = qobject_cast<QValueAxis *>(A)) { // QCategoryAxis is a QValueAxis
            Min = v->min();
            Max = v->max();
            return true;
        }
        return false;
    };
    return bottom && left && range(bottom, MinX, MaxX) && range(left, MinY, MaxY);
}

} // namespace

TConnectorItem::TConnectorItem(QChart *Chart, const QColor &TopColor, const QColor &BottomColor, bool Pointers)
    : QGraphicsObject(Chart), FChart(Chart), FTopColor(TopColor), FBottomColor(BottomColor), FPointers(Pointers)
{
    setObjectName(QStringLiteral("Connectors"));
    setZValue(10); // over the series' own items
    connect(Chart, &QChart::plotAreaChanged, this, &TConnectorItem::Relayout);
    // The axes attached to the chart by now are the ones watched, so attach them before making the
    // item if range changes are to repaint it. With this as context, the connections end with the
    // item.
    for (QAbstractAxis *a : Chart->axes())
        if (auto *v = qobject_cast<QValueAxis *>(a))
            connect(v, &QValueAxis::rangeChanged, this, [this] { update(); });
    Relayout();
}

void TConnectorItem::SetConnectors(const QList<TConnector> &Connectors)
{
    FConnectors = Connectors;
    update();
}

void TConnectorItem::Relayout()
{
    // Has to come before FArea changes: boundingRect is derived from FArea, and the scene must be
    // told while the old rectangle still holds.
    prepareGeometryChange();
    FArea = FChart->plotArea();
    update();
}

QRectF TConnectorItem::boundingRect() const
{
    // The margin leaves room for end points on the edge of the area: a circle of radius 1.5 plus
    // half its pen reaches about 2 beyond it, which is also what the clip in paint lets through.
    return FArea.adjusted(-3, -3, 3, 3);
}

void TConnectorItem::paint(QPainter *Painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (FConnectors.isEmpty())
        return;
    Painter->save();
    Painter->setClipRect(FChart->plotArea().adjusted(-2, -2, 2, 2));
    Painter->setRenderHint(QPainter::Antialiasing);
    QPen line(QColor(0x80, 0x80, 0x80));
    line.setStyle(Qt::DotLine);
    line.setWidth(1);
    const QPen pointer(QColor(0x80, 0x80, 0x80));
    for (const TConnector &c : FConnectors) {
        const QPointF top = ChartPositionOf(FChart, {c.X, c.Top});
        const QPointF bottom = ChartPositionOf(FChart, {c.X, c.Bottom});
        Painter->setPen(line);
        Painter->drawLine(top, bottom);
        if (FPointers) {
            Painter->setPen(pointer);
            Painter->setBrush(FTopColor);
            Painter->drawEllipse(top, 1.5, 1.5);
            Painter->setBrush(FBottomColor);
            Painter->drawEllipse(bottom, 1.5, 1.5);
        } else {
            Painter->setPen(QPen(FTopColor, 2));
            Painter->drawPoint(top);
            Painter->setPen(QPen(FBottomColor, 2));
            Painter->drawPoint(bottom);
        }
    }
    Painter->restore();
}

QList<TConnectorItem *> ChartConnectors(const QChart *Chart)
{
    QList<TConnectorItem *> items;
    if (!Chart)
        return items;
    for (QGraphicsItem *i : Chart->childItems())
        if (auto *c = qobject_cast<TConnectorItem *>(i->toGraphicsObject()))
            items << c;
    return items;
}

void FreeConnectors(QChart *Chart, bool OnlyTag1)
{
    // ChartConnectors returns a list of its own, so deleting an item, which takes it off the
    // chart's child items, does not disturb this loop.
    for (TConnectorItem *c : ChartConnectors(Chart))
        if (!OnlyTag1 || ObjectTag(c) == -1)
            delete c;
}

bool ChartPointExtent(const QChart *Chart, qreal &MinX, qreal &MaxX, qreal &MaxY, qreal *MinY)
{
    // The first point seeds the extent, so the starting 0 of minY never competes with real values.
    // A series point at 70 and a connector from 120 to 80 give 70 to 120. Without a point the
    // caller's variables stay untouched.
    bool any = false;
    qreal minY = 0;
    auto take = [&](qreal X, qreal Low, qreal High) {
        if (!any) {
            MinX = MaxX = X;
            minY = Low;
            MaxY = High;
            any = true;
            return;
        }
        MinX = std::min(MinX, X);
        MaxX = std::max(MaxX, X);
        minY = std::min(minY, Low);
        MaxY = std::max(MaxY, High);
    };
    for (QAbstractSeries *s : Chart->series())
        if (auto *xy = qobject_cast<QXYSeries *>(s); xy && xy->isVisible())
            for (const QPointF &p : xy->points())
                take(p.x(), p.y(), p.y());
    for (TConnectorItem *c : ChartConnectors(Chart))
        for (const TConnector &p : c->Connectors())
            take(p.X, std::min(p.Top, p.Bottom), std::max(p.Top, p.Bottom));
    if (any && MinY)
        *MinY = minY;
    return any;
}

bool ChartHasContent(const QChart *Chart)
{
    // Hidden series and items without connectors count here, unlike in ChartPointExtent.
    return !Chart->series().isEmpty() || !ChartConnectors(Chart).isEmpty();
}

QPointF ChartValueAt(const QChart *Chart, const QPointF &Position)
{
    qreal minX = 0, maxX = 1, minY = 0, maxY = 1;
    const QRectF area = Chart->plotArea();
    if (!AxisRanges(Chart, minX, maxX, minY, maxY) || area.width() <= 0 || area.height() <= 0)
        return {};
    // Positions grow downwards, so y is measured up from the bottom edge: with an axis of 0 to 200
    // and an area from 10 to 410, position 210 gives (410 - 210) / 400 * 200 = 100.
    return {minX + (Position.x() - area.left()) / area.width() * (maxX - minX),
            minY + (area.bottom() - Position.y()) / area.height() * (maxY - minY)};
}

QPointF ChartPositionOf(const QChart *Chart, const QPointF &Value)
{
    qreal minX = 0, maxX = 1, minY = 0, maxY = 1;
    // An empty range would divide by zero, so it yields (0, 0), as missing axes do. With the
    // numbers in ChartValueAt, value 100 maps back to 410 - 100 / 200 * 400 = 210.
    if (!AxisRanges(Chart, minX, maxX, minY, maxY) || maxX <= minX || maxY <= minY)
        return {};
    const QRectF area = Chart->plotArea();
    return {area.left() + (Value.x() - minX) / (maxX - minX) * area.width(),
            area.bottom() - (Value.y() - minY) / (maxY - minY) * area.height()};
}
