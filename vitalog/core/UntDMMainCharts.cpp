#include "vitalog/core/UntDMMainCharts.h"

#include "qvu/core/QvuStrings.h"

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QBoxPlotSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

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

// What a time axis keeps beside its range: a child object of the axis that relabels it whenever
// the range or the chart's plotting area changes.
class TTimeAxisState : public QObject
{
public:
    TTimeAxisState(QCategoryAxis *Axis, QChart *Chart) : QObject(Axis), FAxis(Axis), FChart(Chart)
    {
        setObjectName(QStringLiteral("TimeAxisState"));
        connect(Axis, &QValueAxis::rangeChanged, this, [this] { Relabel(); });
        connect(Chart, &QChart::plotAreaChanged, this, [this] { Relabel(); });
    }
    double Increment = 0; // days, 0: automatic
    QString Format;
    bool HasWhole = false; // the range the axis was drawn with (SetTimeAxisRange)
    qreal WholeMin = 0;
    qreal WholeMax = 0;
    void Relabel();

private:
    QCategoryAxis *FAxis;
    QChart *FChart;
    bool FRelabelling = false;
};

constexpr int MaxTimeLabels = 500;

TTimeAxisState *TimeAxisState(const QAbstractAxis *Axis)
{
    return Axis ? Axis->findChild<TTimeAxisState *>(QStringLiteral("TimeAxisState"), Qt::FindDirectChildrenOnly) : nullptr;
}

// The steps of an automatic increment, in seconds: up to a week for a day's or a recording's
// range, whole weeks up to a year for ranges of months and years (a partial range of the
// self-measurements), so that such a range gets a dozen labels and not hundreds.
const qint64 AutoSteps[] = {60,     120,     300,     600,     900,     1800,    3600,     7200,    10800, 21600,
                            43200,  86400,   172800,  604800,  1209600, 2419200, 4838400, 7862400, 15724800, 31449600};

void TTimeAxisState::Relabel()
{
    if (FRelabelling)
        return;
    FRelabelling = true;
    const qreal min = FAxis->min(), max = FAxis->max();
    const qreal span = max - min;
    // As many labels as fit side by side with a gap: a wide label of the format measured.
    const QString sample = FormatDateTime(!Format.isEmpty() ? Format : FormatSettings().ShortTimeFormat,
                                          EncodeDateTime(2000, 12, 28, 22, 58, 58));
    const qreal labelWidth = QFontMetricsF(FAxis->labelsFont()).horizontalAdvance(sample) + 16;
    const qreal width = FChart->plotArea().width();
    const int maxLabels = width > 0 ? std::max(2, int(width / labelWidth)) : 12;
    qint64 step = qint64(std::llround(Increment * 86400));
    if (step <= 0 || span / (step * 1000.0) > MaxTimeLabels) {
        step = AutoSteps[std::size(AutoSteps) - 1];
        for (qint64 s : AutoSteps)
            if (span / (s * 1000.0) <= maxLabels) {
                step = s;
                break;
            }
    } else {
        // A fixed increment: every n-th multiple when all of them would crowd (a multiple that
        // divides a day or is whole days, so the labels keep their times from day to day).
        qint64 chosen = step;
        for (qint64 n = 1; n <= 10000; ++n) {
            const qint64 candidate = n * step;
            if (86400 % candidate != 0 && candidate % 86400 != 0)
                continue;
            chosen = candidate;
            if (span / (candidate * 1000.0) <= maxLabels)
                break;
        }
        step = chosen;
    }
    const QString format = !Format.isEmpty()                 ? Format
                           : step >= 86400 ? FormatSettings().ShortDateFormat
                                            : FormatSettings().ShortTimeFormat;
    QList<QPair<QString, qreal>> labels;
    if (span >= 0 && std::isfinite(min) && std::isfinite(max)) {
        const QDate first = QDateTime::fromMSecsSinceEpoch(qint64(min)).date();
        const QDate last = QDateTime::fromMSecsSinceEpoch(qint64(max)).date();
        const qint64 stepDays = step / 86400;
        for (QDate d = first; d.isValid() && d <= last && labels.size() <= MaxTimeLabels; d = d.addDays(1)) {
            if (stepDays >= 1 && d.toJulianDay() % stepDays != 0)
                continue;
            for (qint64 s = 0; s < 86400; s += (stepDays >= 1 ? 86400 : step)) {
                const QDateTime t(d, QTime(0, 0).addSecs(int(s)));
                if (!t.isValid()) // the hour the clocks skip
                    continue;
                const qreal x = qreal(t.toMSecsSinceEpoch());
                if (x >= min && x <= max)
                    labels.append({FormatDateTime(format, QDateTimeToDateTime(t)), x});
            }
        }
    }
    FAxis->setStartValue(min);
    SetCategoryLabels(FAxis, labels);
    FRelabelling = false;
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

namespace {

const char *const NotInLegendProperty = "NotInLegend";

// Qt shows a series' markers again when the series is shown or added to a chart.
void KeepOutOfLegend(QAbstractSeries *Series)
{
    if (Series->chart() && Series->property(NotInLegendProperty).toBool())
        for (QLegendMarker *m : Series->chart()->legend()->markers(Series))
            m->setVisible(false);
}

} // namespace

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
    KeepOutOfLegend(Series);
}

void HideFromLegend(QAbstractSeries *Series)
{
    if (!Series)
        return;
    Series->setProperty(NotInLegendProperty, true);
    KeepOutOfLegend(Series);
}

void SetSeriesVisible(QAbstractSeries *Series, bool Visible)
{
    if (!Series)
        return;
    Series->setVisible(Visible);
    KeepOutOfLegend(Series);
}

void SetCategoryLabels(QCategoryAxis *Axis, const QList<QPair<QString, qreal>> &Labels)
{
    if (!Axis)
        return;
    for (const QString &l : Axis->categoriesLabels())
        Axis->remove(l);
    QSet<QString> used;
    for (const auto &label : Labels) {
        QString l = label.first;
        while (used.contains(l))
            l += QChar(0x200B);
        used.insert(l);
        Axis->append(l, label.second);
    }
}

qreal TimeAxisX(TDateTime Value)
{
    return qreal(DateTimeToQDateTime(Value).toMSecsSinceEpoch());
}

qreal TTimeAxisMapper::X(TDateTime Value)
{
    const QDate date = DateTimeToQDate(Value);
    const qint64 day = date.toJulianDay();
    const qint64 start = Midnight(day);
    if (Midnight(day + 1) - start != qint64(MSecsPerDay))
        return TimeAxisX(Value);
    return qreal(start + DateTimeToQTime(Value).msecsSinceStartOfDay());
}

qint64 TTimeAxisMapper::Midnight(qint64 JulianDay)
{
    const auto found = FMidnights.constFind(JulianDay);
    if (found != FMidnights.constEnd())
        return *found;
    const qint64 x = QDateTime(QDate::fromJulianDay(JulianDay), QTime(0, 0)).toMSecsSinceEpoch();
    FMidnights.insert(JulianDay, x);
    return x;
}

TDateTime TimeAxisDateTime(qreal X)
{
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(X))));
}

QCategoryAxis *AddTimeAxis(QChart *Chart)
{
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineVisible(false);
    Chart->addAxis(axis, Qt::AlignBottom);
    new TTimeAxisState(axis, Chart);
    return axis;
}

QCategoryAxis *ChartTimeAxis(const QChart *Chart)
{
    if (!Chart)
        return nullptr;
    for (QAbstractAxis *axis : Chart->axes(Qt::Horizontal))
        if (TimeAxisState(axis))
            return static_cast<QCategoryAxis *>(axis);
    return nullptr;
}

void SetTimeAxisIncrement(QCategoryAxis *Axis, double Days)
{
    if (TTimeAxisState *state = TimeAxisState(Axis)) {
        state->Increment = std::max(0.0, Days);
        state->Relabel();
    }
}

double TimeAxisIncrement(const QCategoryAxis *Axis)
{
    const TTimeAxisState *state = TimeAxisState(Axis);
    return state ? state->Increment : 0;
}

void SetTimeAxisFormat(QCategoryAxis *Axis, const QString &Format)
{
    if (TTimeAxisState *state = TimeAxisState(Axis)) {
        state->Format = Format;
        state->Relabel();
    }
}

bool SetTimeAxisRange(QCategoryAxis *Axis, qreal Min, qreal Max)
{
    if (TTimeAxisState *state = TimeAxisState(Axis)) {
        state->HasWhole = true;
        state->WholeMin = Min;
        state->WholeMax = Max;
    }
    return FollowTimeAxisRange(Axis, Min, Max);
}

bool FollowTimeAxisRange(QCategoryAxis *Axis, qreal Min, qreal Max)
{
    if (!Axis || (Axis->min() == Min && Axis->max() == Max))
        return false;
    Axis->setRange(Min, Max);
    return true;
}

bool TimeAxisWholeRange(const QCategoryAxis *Axis, qreal &Min, qreal &Max)
{
    const TTimeAxisState *state = TimeAxisState(Axis);
    if (!state || !state->HasWhole)
        return false;
    Min = state->WholeMin;
    Max = state->WholeMax;
    return true;
}

namespace {

// The steps of an axis: the interval of dynamic ticks, else the tick count.
double Step(const QValueAxis *Axis)
{
    return Axis->tickType() == QValueAxis::TicksDynamic ? Axis->tickInterval() : Axis->tickCount();
}

void SetStep(QValueAxis *Axis, double Step)
{
    if (Axis->tickType() == QValueAxis::TicksDynamic)
        Axis->setTickInterval(Step);
    else
        Axis->setTickCount(int(Step));
}

// Every other label: twice the interval, or the ticks halved keeping both ends; false when
// nothing is left to leave out.
bool Coarsen(QValueAxis *Axis)
{
    if (Axis->tickType() == QValueAxis::TicksDynamic) {
        if (Axis->tickInterval() <= 0 || Axis->tickInterval() >= Axis->max() - Axis->min())
            return false;
        Axis->setTickInterval(Axis->tickInterval() * 2);
        return true;
    }
    if (Axis->tickCount() <= 2)
        return false;
    Axis->setTickCount(std::max(2, (Axis->tickCount() + 1) / 2));
    return true;
}

QList<QValueAxis *> LabelledValueAxes(const QChart *Chart)
{
    QList<QValueAxis *> axes;
    for (QAbstractAxis *a : Chart->axes())
        if (auto *v = qobject_cast<QValueAxis *>(a);
            v && !qobject_cast<QCategoryAxis *>(a) && v->isVisible() && v->labelsVisible())
            axes << v; // a category axis has a label per category: none to leave out
    return axes;
}

void LayOut(QChart *Chart)
{
    if (Chart->layout()) {
        Chart->layout()->invalidate();
        Chart->layout()->activate();
    }
}

} // namespace

void FitAxisLabels(QChart *Chart)
{
    if (!Chart)
        return;
    const QList<QValueAxis *> axes = LabelledValueAxes(Chart);
    if (axes.isEmpty())
        return;
    LayOut(Chart);
    // Each round halves the labels of the axes still cut; a handful of rounds reach the ends.
    for (int round = 0; round < 8; ++round) {
        bool changed = false;
        for (QValueAxis *a : axes)
            if (a->labelsTruncated() && Coarsen(a))
                changed = true;
        if (!changed)
            return;
        LayOut(Chart);
    }
}

void KeepAxisLabelsWhole(QChart *Chart)
{
    if (!Chart || Chart->property("KeepAxisLabelsWhole").toBool())
        return;
    Chart->setProperty("KeepAxisLabelsWhole", true);
    QList<QPair<QPointer<QValueAxis>, double>> own;
    for (QValueAxis *a : LabelledValueAxes(Chart))
        own.append({a, Step(a)});
    // Whenever the plot area changes (the chart's size, its legend, its series), once the
    // layout is done; the plot area the fitting left behind starts nothing again.
    auto fitted = std::make_shared<QRectF>();
    auto busy = std::make_shared<bool>(false);
    QObject::connect(Chart, &QChart::plotAreaChanged, Chart, [Chart, own, fitted, busy](const QRectF &Area) {
        if (*busy || Area == *fitted)
            return;
        *busy = true;
        QTimer::singleShot(0, Chart, [Chart, own, fitted, busy] {
            for (const auto &a : own)
                if (a.first)
                    SetStep(a.first, a.second);
            FitAxisLabels(Chart);
            *fitted = Chart->plotArea();
            *busy = false;
        });
    });
}
