#pragma once

// Checks of the chart rules the profile pages share: a value axis at round ticks covering what it
// shows, and time-axis labels that stand whole in the room the chart gives them.

#include "vitalog/core/UntDMMainCharts.h"

#include <gtest/gtest.h>

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsRectItem>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace ChartChecks {

inline bool IsRound(double Step)
{
    const double power = std::pow(10.0, std::floor(std::log10(Step) + 1e-9));
    const double m = Step / power;
    return std::abs(m - 1) < 1e-9 || std::abs(m - 2) < 1e-9 || std::abs(m - 5) < 1e-9;
}

inline bool OnStep(double Value, double Step)
{
    return std::abs(Value / Step - std::round(Value / Step)) < 1e-9;
}

// The axis ticks at every multiple of a round step, its ends are ticks, and it covers Low..High.
inline ::testing::AssertionResult RoundAxisCovers(const QValueAxis *Axis, double Low, double High)
{
    if (!Axis)
        return ::testing::AssertionFailure() << "no axis";
    const double step = Axis->tickInterval();
    auto fail = [&] {
        return ::testing::AssertionFailure() << "axis " << Axis->min() << ".." << Axis->max() << " step " << step
                                             << " dynamic " << (Axis->tickType() == QValueAxis::TicksDynamic) << " for "
                                             << Low << ".." << High;
    };
    if (Axis->tickType() != QValueAxis::TicksDynamic || !(step >= 1) || !IsRound(step) || !OnStep(Axis->tickAnchor(), step))
        return fail();
    if (!OnStep(Axis->min(), step) || !OnStep(Axis->max(), step) || Axis->min() > Low || Axis->max() < High)
        return fail();
    if ((Axis->max() - Axis->min()) / step > MaxRoundAxisIntervals + 1e-9)
        return fail();
    return ::testing::AssertionSuccess();
}

// Every label of the chart's time axis stands whole: its text, in the axis' font, within the
// share of the axis the chart gives each label (the width divided by the labels plus one, less
// the padding on both sides), within the chart and clear of its neighbours; and the chart itself
// cuts none.
inline ::testing::AssertionResult TimeLabelsWhole(const QChart *Chart)
{
    QCategoryAxis *axis = ChartTimeAxis(Chart);
    if (!axis)
        return ::testing::AssertionFailure() << "no time axis";
    const QStringList labels = axis->categoriesLabels();
    const QRectF area = Chart->plotArea();
    const qreal share = area.width() / (labels.size() + 1) - 2 * 2;
    const QFontMetricsF metrics(axis->labelsFont());
    qreal previousEnd = -1e9;
    for (const QString &l : labels) {
        const qreal width = metrics.horizontalAdvance(l) + 2;
        const qreal at = area.left() + (axis->endValue(l) - axis->min()) / (axis->max() - axis->min()) * area.width();
        if (width > share || at - width / 2 < 0 || at + width / 2 > Chart->size().width())
            return ::testing::AssertionFailure() << "label \"" << l.toStdString() << "\" " << width << " px in a share of "
                                                 << share << " at " << at << " of " << Chart->size().width();
        if (at - width / 2 < previousEnd)
            return ::testing::AssertionFailure() << "label \"" << l.toStdString() << "\" at " << at << " overlaps the one before it in "
                                                 << labels.join(" | ").toStdString();
        previousEnd = at + width / 2;
    }
    if (axis->labelsTruncated())
        return ::testing::AssertionFailure() << "the chart cuts a label of " << labels.join(" | ").toStdString();
    return ::testing::AssertionSuccess();
}

// A chart in a view with a round value axis of whole numbers on the left.
struct TRoundAxisChart
{
    QChartView View;
    QChart *Chart = new QChart;
    QValueAxis *Y = new QValueAxis;

    TRoundAxisChart()
    {
        View.setChart(Chart);
        Y->setLabelFormat("%.0f");
        Chart->addAxis(Y, Qt::AlignLeft);
        MakeRoundAxis(Chart, Y);
    }
};

// An item inside a chart that notes, when the chart is drawn (on a page, say), how it is laid
// out there: its plotting area, its time axis' labels and whether they stand whole, and its left
// value axis' range, step and whether a label of it was cut.
class TDrawnLayout : public QGraphicsRectItem
{
public:
    explicit TDrawnLayout(QChart *Chart) : QGraphicsRectItem(0, 0, 1, 1, Chart), FChart(Chart) { setPen(Qt::NoPen); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        PlotArea = FChart->plotArea();
        Labels = ChartTimeAxis(FChart)->categoriesLabels();
        Whole = TimeLabelsWhole(FChart);
        for (QAbstractAxis *a : FChart->axes(Qt::Vertical))
            if (const auto *y = qobject_cast<const QValueAxis *>(a); y && a->alignment() == Qt::AlignLeft) {
                YMin = y->min();
                YMax = y->max();
                YStep = y->tickInterval();
                YCut = y->labelsTruncated();
                YFont = y->labelsFont();
            }
    }
    QRectF PlotArea;
    QStringList Labels;
    ::testing::AssertionResult Whole = ::testing::AssertionFailure() << "not drawn";
    qreal YMin = 0, YMax = 0, YStep = 0;
    bool YCut = true;
    QFont YFont;

private:
    QChart *FChart;
};

// A window with the two charts of a profile page one above the other, each with a time axis
// and a titled left axis: Sys/Dia from 0 to 240 above, the narrower BMI from 0 to 45 below.
struct TChartPair
{
    QWidget Window;
    QList<QChart *> Charts;

    TChartPair()
    {
        auto *layout = new QVBoxLayout(&Window);
        for (const auto &[title, max] : {std::pair{"Sys/Dia [mmHg]", 240}, std::pair{"BMI", 45}}) {
            auto *chart = new QChart;
            auto *y = new QValueAxis;
            y->setTitleText(title);
            y->setRange(0, max);
            chart->addAxis(y, Qt::AlignLeft);
            AddTimeAxis(chart);
            layout->addWidget(new QChartView(chart));
            Charts << chart;
        }
    }
};

} // namespace ChartChecks
