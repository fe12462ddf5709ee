/*
 * Creates line and scatter series, hooks them to the axes a chart already has, and adjusts axis
 * ranges across charts. The factory functions set up a series and hand it to AttachProfileSeries,
 * so the axes should be in the chart beforehand: one that is missing is passed over without an
 * error. The two range functions work on existing axes and change nothing when what they need is
 * absent.
 */
#include "vitalog/views/UntProfileSeries.h"

#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/views/UntConnectorItem.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>

QValueAxis *ChartLeftAxis(const QChart *Chart)
{
    // The first left-aligned axis decides: if it is no QValueAxis the cast gives null and the
    // search does not go on.
    for (QAbstractAxis *a : Chart->axes(Qt::Vertical))
        if (a->alignment() == Qt::AlignLeft)
            return qobject_cast<QValueAxis *>(a);
    return nullptr;
}

void AttachProfileSeries(QChart *Chart, QXYSeries *Series, bool InLegend)
{
    // The series has to be in the chart before an axis can be attached to it. The chart owns it
    // from here on.
    Chart->addSeries(Series);
    if (QCategoryAxis *x = ChartTimeAxis(Chart))
        Series->attachAxis(x);
    if (QValueAxis *y = ChartLeftAxis(Chart))
        Series->attachAxis(y);
    if (!InLegend)
        HideFromLegend(Series);
}

QLineSeries *NewProfileLine(QChart *Chart, const QString &Title, const QColor &Color, int Width, bool InLegend)
{
    auto *s = new QLineSeries(Chart);
    s->setName(Title);
    QPen pen(Color);
    pen.setWidth(Width);
    s->setPen(pen);
    s->setPointsVisible(false);
    AttachProfileSeries(Chart, s, InLegend);
    return s;
}

QLineSeries *NewProfileCurve(QChart *Chart, const QString &Title, const QColor &Color, int Width)
{
    QLineSeries *s = NewProfileLine(Chart, Title, Color, Width);
    // The marker grows with the line so that a lone point stands out: width 2 gives size 7.
    s->setMarkerSize(5 + Width);
    // Checked again on every change of the points: the series are filled in bulk.
    const auto showLone = [s] {
        const QList<QPointF> pts = s->points();
        // Two values at 8:00 show their markers; a further one at 9:00 hides them again, since
        // there is now a line to see. An empty series counts as no moment, because all_of alone
        // would be true for it.
        const bool oneMoment = !pts.isEmpty() && std::all_of(pts.cbegin(), pts.cend(), [&pts](const QPointF &p) {
            return p.x() == pts.constFirst().x();
        });
        s->setPointsVisible(oneMoment);
    };
    // The series is also the context object, so the connections end with it and the captured
    // pointer is not used afterwards.
    QObject::connect(s, &QXYSeries::pointsReplaced, s, showLone);
    QObject::connect(s, &QXYSeries::pointAdded, s, showLone);
    QObject::connect(s, &QXYSeries::pointRemoved, s, showLone);
    QObject::connect(s, &QXYSeries::pointsRemoved, s, showLone);
    return s;
}

QScatterSeries *NewProfilePoints(QChart *Chart, const QString &Title, const QColor &Color)
{
    auto *s = new QScatterSeries(Chart);
    s->setName(Title);
    s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    s->setMarkerSize(5);
    s->setColor(Color);
    s->setBorderColor(clProfilePointPen);
    AttachProfileSeries(Chart, s, false);
    return s;
}

QXYSeries *NewProfileQuantity(bool Curve, QChart *Chart, const QString &Title, const QColor &Color, int Width)
{
    if (Curve)
        return NewProfileCurve(Chart, Title, Color, Width);
    return NewProfilePoints(Chart, Title, Color);
}

void AlignChartTimeAxes(const QList<QChart *> &Charts, const QChart *Drawn)
{
    if (!Drawn || !Charts.contains(const_cast<QChart *>(Drawn)))
        return;
    const QCategoryAxis *from = ChartTimeAxis(Drawn);
    if (!from)
        return;
    // Copied before the loop, because Drawn is in Charts itself and its own axis is set there too.
    const qreal min = from->min(), max = from->max();
    for (QChart *c : Charts)
        if (QCategoryAxis *x = ChartTimeAxis(c))
            FollowTimeAxisRange(x, min, max);
}

bool ScaleValueAxis(QChart *Chart, qreal Min, const QChart *From)
{
    qreal minX = 0, maxX = 0, maxY = 0, minY = 0;
    QValueAxis *y = Chart ? ChartLeftAxis(Chart) : nullptr;
    if (!y || !From || !ChartPointExtent(From, minX, maxX, maxY, &minY) || maxY <= 0)
        return false;
    // With Min 40 and shown values from 35 to 180 the range asked for is 35 to 189; with a
    // smallest value of 62 it starts at 40.
    SetRoundAxisRange(y, std::min(Min, minY), 1.05 * maxY);
    return true;
}
