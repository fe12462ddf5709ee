#pragma once

// The connectors of a blood-pressure chart: for each reading a dotted vertical line from its
// systolic value (top point) down to its diastolic value (bottom point). All connectors of a
// chart are one item, however many readings it holds, drawn over the plotting area from the
// chart's bottom time axis and left value axis; it is laid out anew whenever the plotting area
// or an axis range changes, so it follows the chart also when a printout draws the chart at
// another size. The item belongs to the chart and dies with it; the "Tag" property marks a
// reference period's item (-1), as it does a series.

#include <QColor>
#include <QGraphicsObject>
#include <QList>

class QChart;

struct TConnector
{
    qreal X = 0;      // time-axis x of the reading (TimeAxisX)
    qreal Top = 0;    // systolic value
    qreal Bottom = 0; // diastolic value
};

class TConnectorItem : public QGraphicsObject
{
    Q_OBJECT
public:
    // A new item on Chart: top points in TopColor, bottom points in BottomColor; Pointers: small
    // circles with a grey pen at both ends.
    TConnectorItem(QChart *Chart, const QColor &TopColor, const QColor &BottomColor, bool Pointers);

    QChart *Chart() const { return FChart; }
    // Replaces the connectors in one step.
    void SetConnectors(const QList<TConnector> &Connectors);
    const QList<TConnector> &Connectors() const { return FConnectors; }
    QColor TopColor() const { return FTopColor; }
    QColor BottomColor() const { return FBottomColor; }
    bool PointersVisible() const { return FPointers; }

    QRectF boundingRect() const override;
    void paint(QPainter *Painter, const QStyleOptionGraphicsItem *Option, QWidget *Widget) override;

private:
    void Relayout();

    QChart *FChart;
    QColor FTopColor;
    QColor FBottomColor;
    bool FPointers;
    QList<TConnector> FConnectors;
    QRectF FArea;
};

// The connector items of a chart, in creation order.
QList<TConnectorItem *> ChartConnectors(const QChart *Chart);
// Frees the connector items of a chart: all of them, or only those tagged -1 (reference).
void FreeConnectors(QChart *Chart, bool OnlyTag1 = false);

// The x range and the largest y (and, when asked, the smallest y) of a chart's points: its visible
// XY series and its connectors. False when the chart shows no point.
bool ChartPointExtent(const QChart *Chart, qreal &MinX, qreal &MaxX, qreal &MaxY, qreal *MinY = nullptr);
// Whether a chart shows any series or connector item.
bool ChartHasContent(const QChart *Chart);
// The value at a chart position by the chart's present bottom and left axes, and back.
QPointF ChartValueAt(const QChart *Chart, const QPointF &Position);
QPointF ChartPositionOf(const QChart *Chart, const QPointF &Value);
