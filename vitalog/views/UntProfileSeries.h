#pragma once

// The series the editor frames draw into the charts of their profile pages: a quantity as a
// curve or as points on the chart's bottom time axis and left value axis, kept out of the
// legend unless asked; and the two axis rules the editors share (the time range of one chart
// taken by all, a value axis scaled to what a chart shows).

#include <QColor>
#include <QList>
#include <QString>

class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QXYSeries;

// The grey outline of the points of the profile charts.
inline const QColor clProfilePointPen(0x80, 0x80, 0x80);

// The chart's left value axis (null when it has none).
QValueAxis *ChartLeftAxis(const QChart *Chart);
// Adds the series to the chart on its bottom time axis and its left axis.
void AttachProfileSeries(QChart *Chart, QXYSeries *Series, bool InLegend);
// A line of the given colour and width, pointers hidden.
QLineSeries *NewProfileLine(QChart *Chart, const QString &Title, const QColor &Color, int Width, bool InLegend = false);
// A line of a quantity: NewProfileLine whose points show while they all stand at one moment
// (a single reading), where the line would have nothing to connect.
QLineSeries *NewProfileCurve(QChart *Chart, const QString &Title, const QColor &Color, int Width);
// Circles 3 x 3 of the given colour with a grey outline, not in the legend.
QScatterSeries *NewProfilePoints(QChart *Chart, const QString &Title, const QColor &Color);
// The points of a quantity as a curve (Curve, NewProfileCurve) or as points.
QXYSeries *NewProfileQuantity(bool Curve, QChart *Chart, const QString &Title, const QColor &Color, int Width);

// The bottom axes of Charts take the range of Drawn's bottom axis; nothing when Drawn is none
// of Charts.
void AlignChartTimeAxes(const QList<QChart *> &Charts, const QChart *Drawn);
// Chart's left axis at round ticks from Min (or the smallest value shown on From, when lower) to
// 1.05 times the largest value shown on From (its visible series and connectors, the limit lines
// among them); a From without a value above 0 leaves the axis as it is. True when scaled.
bool ScaleValueAxis(QChart *Chart, qreal Min, const QChart *From);
