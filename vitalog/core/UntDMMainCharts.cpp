#include "vitalog/core/UntDMMainCharts.h"

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QBoxPlotSeries>
#include <QChart>
#include <QLabel>
#include <QPieSeries>
#include <QXYSeries>

#include <functional>

namespace {

void FreeSeriesWhere(QChart *Chart, const std::function<bool(QAbstractSeries *)> &Match)
{
    if (!Chart)
        return;
    const QList<QAbstractSeries *> series = Chart->series();
    for (qsizetype i = series.size() - 1; i >= 0; --i) {
        if (Match(series[i])) {
            Chart->removeSeries(series[i]);
            delete series[i];
        }
    }
}

} // namespace

int ObjectTag(const QObject *Object)
{
    return Object ? Object->property("Tag").toInt() : 0;
}

void SetObjectTag(QObject *Object, int Tag)
{
    if (Object)
        Object->setProperty("Tag", Tag);
}

void SetPanelLabelsVisible(QWidget *Panel, bool Visible)
{
    if (!Panel)
        return;
    for (QLabel *label : Panel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        label->setVisible(ObjectTag(label) == -1 && Visible);
}

void FreeAllSeries(QChart *Chart)
{
    FreeSeriesWhere(Chart, [](QAbstractSeries *) { return true; });
}

void FreeSeriesTag1(QChart *Chart)
{
    FreeSeriesWhere(Chart, [](QAbstractSeries *s) { return ObjectTag(s) == -1; });
}

void FreeSeriesTag2(QChart *Chart)
{
    FreeSeriesWhere(Chart, [](QAbstractSeries *s) { return ObjectTag(s) == -2; });
}

void ClearAllSeries(QChart *Chart)
{
    if (!Chart)
        return;
    for (QAbstractSeries *s : Chart->series()) {
        if (auto *xy = qobject_cast<QXYSeries *>(s))
            xy->clear();
        else if (auto *bars = qobject_cast<QAbstractBarSeries *>(s))
            bars->clear();
        else if (auto *pie = qobject_cast<QPieSeries *>(s))
            pie->clear();
        else if (auto *box = qobject_cast<QBoxPlotSeries *>(s))
            box->clear();
    }
}

void MoveSeriesToChart(QAbstractSeries *Series, QChart *Chart)
{
    if (!Series || !Chart || Series->chart() == Chart)
        return;
    QList<Qt::Alignment> places;
    for (const QAbstractAxis *axis : Series->attachedAxes())
        places << axis->alignment();
    if (QChart *old = Series->chart())
        old->removeSeries(Series);
    Chart->addSeries(Series);
    auto attach = [&](Qt::Orientation Orientation) {
        const QList<QAbstractAxis *> axes = Chart->axes(Orientation);
        if (axes.isEmpty())
            return;
        QAbstractAxis *chosen = axes.constFirst();
        for (QAbstractAxis *axis : axes)
            if (places.contains(axis->alignment())) {
                chosen = axis;
                break;
            }
        Series->attachAxis(chosen);
    };
    attach(Qt::Horizontal);
    attach(Qt::Vertical);
}
