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
#include <QGraphicsScene>
#include <QGraphicsView>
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
// the range, the labels' font or the chart's plotting area changes.
class TTimeAxisState : public QObject
{
public:
    TTimeAxisState(QCategoryAxis *Axis, QChart *Chart) : QObject(Axis), FAxis(Axis), FChart(Chart)
    {
        setObjectName(QStringLiteral("TimeAxisState"));
        connect(Axis, &QValueAxis::rangeChanged, this, [this] { Relabel(); });
        connect(Axis, &QAbstractAxis::labelsFontChanged, this, [this] { Relabel(); });
        connect(Chart, &QChart::plotAreaChanged, this, [this] { Relabel(); });
    }
    double Increment = 0; // days, 0: automatic
    QString Format;
    bool HasWhole = false; // the range the axis was drawn with (SetTimeAxisRange)
    bool Empty = false;    // ClearTimeAxis: no labels until a range is set again
    qreal WholeMin = 0;
    qreal WholeMax = 0;
    void Relabel();

    struct TLabel
    {
        QDateTime When;
        qreal X;
        QString Text;
        bool DateOnly = false; // the label naming the first day shown
    };

private:
    QList<TLabel> Moments(qint64 Step, qreal Min, qreal Max) const;
    void Name(QList<TLabel> &Labels, qint64 Step, bool SeveralDays) const;
    void NameFirstDay(QList<TLabel> &Labels, qint64 Step) const;
    bool Fits(QList<TLabel> &Labels, qint64 Step, bool SeveralDays) const;

    QCategoryAxis *FAxis;
    QChart *FChart;
    bool FRelabelling = false;
};

constexpr int MaxTimeLabels = 500;
// What a label of the time axis needs beside its text: the chart's padding on both sides of a
// label and a gap to the next one.
constexpr qreal TimeLabelRoom = 12;
// The plotting width a chart not yet laid out is labelled for (it is labelled again once it is).
constexpr qreal UnlaidTimeAxisWidth = 1000;

TTimeAxisState *TimeAxisState(const QAbstractAxis *Axis)
{
    return Axis ? Axis->findChild<TTimeAxisState *>(QStringLiteral("TimeAxisState"), Qt::FindDirectChildrenOnly) : nullptr;
}

// The steps of an automatic increment, in seconds: up to a week for a day's or a recording's
// range, whole weeks up to a year for ranges of months and years (a partial range of the
// self-measurements), so that such a range gets a dozen labels and not hundreds.
const qint64 AutoSteps[] = {60,     120,    300,    600,    900,     1800,    3600,    7200,    10800,    21600,   43200,
                            86400,  172800, 259200, 604800, 1209600, 2419200, 4838400, 7862400, 15724800, 31449600};

// The local moments at the multiples of Step seconds within Min..Max: every Step from each
// midnight, or each midnight of a day whose number is a multiple of whole-day steps.
QList<TTimeAxisState::TLabel> TTimeAxisState::Moments(qint64 Step, qreal Min, qreal Max) const
{
    QList<TLabel> labels;
    const QDate first = QDateTime::fromMSecsSinceEpoch(qint64(Min)).date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(qint64(Max)).date();
    const qint64 stepDays = Step / 86400;
    for (QDate d = first; d.isValid() && d <= last && labels.size() <= MaxTimeLabels; d = d.addDays(1)) {
        if (stepDays >= 1 && d.toJulianDay() % stepDays != 0)
            continue;
        for (qint64 s = 0; s < 86400; s += (stepDays >= 1 ? 86400 : Step)) {
            const QDateTime t(d, QTime(0, 0).addSecs(int(s)));
            if (!t.isValid()) // the hour the clocks skip
                continue;
            const qreal x = qreal(t.toMSecsSinceEpoch());
            if (x >= Min && x <= Max)
                labels.append({t, x, QString()});
        }
    }
    return labels;
}

// The labels' texts: the axis' own format; else the date for whole-day steps, the time of day
// within one day, and over several days the time with the date on the first label of each day.
void TTimeAxisState::Name(QList<TLabel> &Labels, qint64 Step, bool SeveralDays) const
{
    const TFormatSettings &f = FormatSettings();
    QDate day;
    for (TLabel &l : Labels) {
        if (l.DateOnly) { // named by NameFirstDay
            day = l.When.date();
            continue;
        }
        QString format = Format;
        if (format.isEmpty()) {
            if (Step >= 86400)
                format = f.ShortDateFormat;
            else if (SeveralDays && l.When.date() != day)
                format = f.ShortDateFormat + QLatin1Char(' ') + f.ShortTimeFormat;
            else
                format = f.ShortTimeFormat;
        }
        day = l.When.date();
        l.Text = FormatDateTime(format, QDateTimeToDateTime(l.When));
    }
}

// Whether the labels stand whole side by side: the chart gives every label of a category axis
// the same share of the axis' width; a label that would reach over the chart's edge is left
// out (the first label of its day then carries the date).
bool TTimeAxisState::Fits(QList<TLabel> &Labels, qint64 Step, bool SeveralDays) const
{
    const QFontMetricsF metrics(FAxis->labelsFont());
    const QRectF area = FChart->plotArea();
    const qreal width = area.width() > 0 ? area.width() : UnlaidTimeAxisWidth;
    if (area.width() > 0) {
        const qreal span = FAxis->max() - FAxis->min();
        const qreal chartWidth = FChart->size().width();
        for (int pass = 0; pass < 2; ++pass) {
            Name(Labels, Step, SeveralDays);
            Labels.removeIf([&](const TLabel &l) {
                const qreal at = area.left() + (span > 0 ? (l.X - FAxis->min()) / span * area.width() : 0);
                const qreal half = metrics.horizontalAdvance(l.Text) / 2 + 1;
                return at - half < 0 || at + half > chartWidth;
            });
        }
    }
    Name(Labels, Step, SeveralDays);
    // Labels that name days (the default, or a date format of the axis' own) name the first too.
    if (SeveralDays && (Format.isEmpty() || Format.contains(QLatin1Char('d'), Qt::CaseInsensitive)))
        NameFirstDay(Labels, Step);
    qreal widest = 0;
    for (const TLabel &l : Labels)
        widest = std::max(widest, metrics.horizontalAdvance(l.Text));
    return (Labels.size() + 1) * (widest + TimeLabelRoom) <= width;
}

// A short date format without its year ("dd.MM.yyyy" -> "dd.MM.", "M/d/yyyy" -> "M/d").
QString DayMonthFormat(const QString &ShortDate)
{
    QString format = QString(ShortDate).remove(QLatin1Char('y')).trimmed();
    while (!format.isEmpty() && !format.front().isLetter())
        format.remove(0, 1);
    while (!format.isEmpty() && !format.back().isLetter() && format.back() != QLatin1Char('.'))
        format.chop(1);
    return format;
}

// The first day shown is named too where no label falls on it (the part of a day before the first
// midnight of day steps, or before the first multiple of shorter ones): a label with its date (in
// the axis' own date format, if it has one) stands at the start of the range, or as little right of it as it needs to stand whole within
// the chart; where that leaves the next label no room and labels stand a day apart or closer, the
// date without its year (the next label, a day later at most, gives it). Where neither has room (an evening's few hours), a step of a day or less leaves the
// part of a day unnamed rather than naming fewer days; a step of several days (which names not
// every day) leaves out the labels the date crowds, or the date itself where it cannot stand on
// its day.
void TTimeAxisState::NameFirstDay(QList<TLabel> &Labels, qint64 Step) const
{
    const qreal min = FAxis->min(), span = FAxis->max() - min;
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(qint64(min)).date();
    if (!Labels.isEmpty() && Labels.constFirst().When.date() == firstDay)
        return;
    const QFontMetricsF metrics(FAxis->labelsFont());
    const QRectF area = FChart->plotArea();
    const bool laidOut = area.width() > 0 && span > 0;
    const qreal width = laidOut ? area.width() : UnlaidTimeAxisWidth;
    auto at = [&](qreal X) { return (laidOut ? area.left() : 0) + (span > 0 ? (X - min) / span * width : 0); };
    const QDateTime nextDay(firstDay.addDays(1), QTime(0, 0));
    const qreal dayEnd = nextDay.isValid() ? qreal(nextDay.toMSecsSinceEpoch()) : FAxis->max();
    // The label with Text where it stands whole; false where that is past its day.
    auto place = [&](const QString &Text, TLabel &First) {
        First = {QDateTime(firstDay, QTime(0, 0)), min, Text, true};
        const qreal half = metrics.horizontalAdvance(Text) / 2 + 1;
        if (laidOut && at(min) < half)
            First.X = min + (half + 0.5 - area.left()) / area.width() * span;
        return First.X <= FAxis->max() && First.X < dayEnd;
    };
    auto clear = [&](const TLabel &First) {
        return Labels.isEmpty()
               || at(Labels.constFirst().X) - at(First.X)
                      >= (metrics.horizontalAdvance(First.Text) + metrics.horizontalAdvance(Labels.constFirst().Text)) / 2 + 2
                             + TimeLabelRoom;
    };
    const QString dateFormat = Format.isEmpty() ? FormatSettings().ShortDateFormat : Format;
    const TDateTime day = QDateToDateTime(firstDay);
    QStringList texts = {FormatDateTime(dateFormat, day)};
    const QString dayMonth = DayMonthFormat(dateFormat);
    if (!dayMonth.isEmpty() && Step <= 86400)
        texts << FormatDateTime(dayMonth, day);
    TLabel first;
    for (const QString &text : texts)
        if (place(text, first) && clear(first)) {
            Labels.prepend(first);
            return;
        }
    if (Step <= 86400 || !place(texts.constFirst(), first))
        return;
    while (!clear(first))
        Labels.removeFirst();
    Labels.prepend(first);
}

void TTimeAxisState::Relabel()
{
    if (FRelabelling)
        return;
    FRelabelling = true;
    const qreal min = FAxis->min(), max = FAxis->max();
    const qreal span = max - min;
    QList<TLabel> labels;
    if (!Empty && span >= 0 && std::isfinite(min) && std::isfinite(max)) {
        // Over several days: the range reaches past the midnight after its start.
        const bool severalDays = span > 0
                                 && QDateTime::fromMSecsSinceEpoch(qint64(min)).date()
                                        != QDateTime::fromMSecsSinceEpoch(qint64(max) - 1).date();
        // The steps to try, finest first: the automatic ones, or the multiples of a fixed
        // increment that divide a day or are whole days (so the labels keep their times from day
        // to day).
        QList<qint64> steps;
        const qint64 fixed = qint64(std::llround(Increment * 86400));
        if (fixed <= 0 || span / (fixed * 1000.0) > MaxTimeLabels) {
            steps = QList<qint64>(std::begin(AutoSteps), std::end(AutoSteps));
        } else {
            for (qint64 n = 1; n <= 10000; ++n) {
                const qint64 candidate = n * fixed;
                if (86400 % candidate == 0 || candidate % 86400 == 0)
                    steps << candidate;
                if (candidate >= 366LL * 86400)
                    break;
            }
        }
        // No label is narrower than a time of day: steps giving more labels than that fits are
        // not tried.
        const qreal width = FChart->plotArea().width() > 0 ? FChart->plotArea().width() : UnlaidTimeAxisWidth;
        const qreal narrowest = QFontMetricsF(FAxis->labelsFont()).horizontalAdvance(QStringLiteral("00:00")) + TimeLabelRoom;
        for (qint64 step : steps) {
            if ((span / (step * 1000.0)) * narrowest > width)
                continue;
            QList<TLabel> candidate = Moments(step, min, max);
            if (candidate.size() > MaxTimeLabels)
                continue;
            const bool fits = Fits(candidate, step, severalDays);
            if (fits || step == steps.constLast()) {
                // Where not even the coarsest step fits, no label rather than cut ones.
                if (fits)
                    labels = candidate;
                break;
            }
        }
    }
    QList<QPair<QString, qreal>> texts;
    for (const TLabel &l : labels)
        texts.append({l.Text, l.X});
    FAxis->setStartValue(min);
    SetCategoryLabels(FAxis, texts);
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
    // A single moment (one reading, or all in one minute) gets room around it: an empty range
    // would draw nothing and label nothing.
    if (Max - Min < MinTimeAxisSpan) {
        const qreal middle = Min / 2 + Max / 2;
        Min = middle - MinTimeAxisSpan / 2;
        Max = middle + MinTimeAxisSpan / 2;
    }
    TTimeAxisState *state = TimeAxisState(Axis);
    const bool wasEmpty = state && state->Empty;
    if (state) {
        state->HasWhole = true;
        state->WholeMin = Min;
        state->WholeMax = Max;
        state->Empty = false;
    }
    if (FollowTimeAxisRange(Axis, Min, Max))
        return true;
    // The same range as before it was emptied: its labels come back all the same.
    if (wasEmpty)
        state->Relabel();
    return wasEmpty;
}

void ClearTimeAxis(QCategoryAxis *Axis)
{
    if (TTimeAxisState *state = TimeAxisState(Axis)) {
        state->HasWhole = false;
        state->Empty = true;
        state->Relabel();
    }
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

bool IsRoundStep(double Step)
{
    if (!(Step > 0) || !std::isfinite(Step))
        return false;
    const double mantissa = Step / std::pow(10.0, std::floor(std::log10(Step) + 1e-9));
    for (double m : {1.0, 2.0, 5.0})
        if (std::abs(mantissa - m) < 1e-6)
            return true;
    return false;
}

// The range of a round axis for a step: Min down and Max up to multiples of it.
void CoverAtStep(QValueAxis *Axis, double Min, double Max, double Step)
{
    const double lo = std::floor(Min / Step + 1e-9) * Step;
    double hi = std::ceil(Max / Step - 1e-9) * Step;
    if (hi <= lo)
        hi = lo + Step;
    Axis->setTickType(QValueAxis::TicksDynamic);
    Axis->setTickAnchor(0);
    Axis->setTickInterval(Step);
    Axis->setRange(lo, hi);
}

// What a round axis keeps: the values it is asked to cover, and the chart whose plotting area
// gives it its length; a child object of the axis.
class TRoundAxisState : public QObject
{
public:
    TRoundAxisState(QValueAxis *Axis, QChart *Chart) : QObject(Axis), FAxis(Axis), FChart(Chart)
    {
        setObjectName(QStringLiteral("RoundAxisState"));
        Min = Axis->min();
        Max = Axis->max();
        connect(Chart, &QChart::plotAreaChanged, this, [this] { Fit(); });
        connect(Axis, &QAbstractAxis::labelsFontChanged, this, [this] { Fit(); });
    }
    double Min = 0;
    double Max = 1;
    bool Held = false; // the range held (TRoundAxesHold)
    double HeldMin = 0;
    double HeldMax = 1;

    void Fit()
    {
        if (FFitting)
            return;
        FFitting = true;
        if (Held) {
            FitHeld();
            FFitting = false;
            return;
        }
        // A label needs its height and the chart's padding above and below it; the chart gives
        // each tick of the axis the same share of its length.
        const QRectF area = FChart->plotArea();
        const qreal length = FAxis->orientation() == Qt::Horizontal ? area.width() : area.height();
        const qreal room = LabelRoom();
        const int intervals = length > 0 ? std::clamp(int(length / room) - 1, 1, MaxRoundAxisIntervals) : MaxRoundAxisIntervals;
        CoverAtStep(FAxis, Min, Max, RoundAxisStep(Min, Max, intervals));
        FFitting = false;
    }

private:
    // What a label needs along the axis.
    qreal LabelRoom() const
    {
        const QFontMetricsF metrics(FAxis->labelsFont());
        return FAxis->orientation() == Qt::Horizontal
                   ? metrics.horizontalAdvance(QString::number(std::max(std::abs(Min), std::abs(Max)), 'f', 0)) + 12
                   : metrics.height() + 8;
    }

    // The held range with the finest round step whose labels have their room: the chart gives
    // each label of an axis the same share of its length, as on the screen (at most
    // MaxRoundAxisIntervals + 1 labels).
    void FitHeld()
    {
        const QRectF area = FChart->plotArea();
        const qreal length = FAxis->orientation() == Qt::Horizontal ? area.width() : area.height();
        const int labels = length > 0 ? std::min(int(length / LabelRoom()), MaxRoundAxisIntervals + 1) : MaxRoundAxisIntervals + 1;
        double step = 1;
        for (int i = 0; i < 400; ++i, step = NextRoundStep(step))
            if (std::floor(HeldMax / step + 1e-9) - std::ceil(HeldMin / step - 1e-9) + 1 <= std::max(labels, 1))
                break;
        FAxis->setTickType(QValueAxis::TicksDynamic);
        FAxis->setTickAnchor(0);
        FAxis->setTickInterval(step);
        FAxis->setRange(HeldMin, HeldMax);
    }

    QValueAxis *FAxis;
    QChart *FChart;
    bool FFitting = false;
};

TRoundAxisState *RoundAxisState(const QAbstractAxis *Axis)
{
    return Axis ? Axis->findChild<TRoundAxisState *>(QStringLiteral("RoundAxisState"), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

double RoundAxisStep(double Min, double Max, int MaxIntervals, double MinStep)
{
    MaxIntervals = std::max(1, MaxIntervals);
    if (!std::isfinite(Min) || !std::isfinite(Max))
        return std::max(1.0, MinStep);
    MinStep = std::max(MinStep, 1e-9);
    double step = std::pow(10.0, std::floor(std::log10(MinStep)));
    while (step < MinStep * (1 - 1e-9))
        step = NextRoundStep(step);
    for (int i = 0; i < 400; ++i, step = NextRoundStep(step)) {
        const double intervals = std::ceil(Max / step - 1e-9) - std::floor(Min / step + 1e-9);
        if (intervals <= MaxIntervals)
            break;
    }
    return step;
}

double NextRoundStep(double Step)
{
    if (!IsRoundStep(Step))
        return Step * 2;
    const double power = std::pow(10.0, std::floor(std::log10(Step) + 1e-9));
    const double mantissa = std::round(Step / power);
    return mantissa == 1 ? 2 * power : mantissa == 2 ? 5 * power : 10 * power;
}

void MakeRoundAxis(QChart *Chart, QValueAxis *Axis)
{
    if (!Chart || !Axis || RoundAxisState(Axis))
        return;
    (new TRoundAxisState(Axis, Chart))->Fit();
}

void SetRoundAxisRange(QValueAxis *Axis, qreal Min, qreal Max)
{
    if (!Axis)
        return;
    if (Max < Min)
        std::swap(Min, Max);
    if (TRoundAxisState *state = RoundAxisState(Axis)) {
        state->Min = Min;
        state->Max = Max;
        state->Fit();
        return;
    }
    CoverAtStep(Axis, Min, Max, RoundAxisStep(Min, Max, MaxRoundAxisIntervals));
}

TRoundAxesHold::TRoundAxesHold(QChart *Chart)
{
    if (!Chart)
        return;
    for (QAbstractAxis *a : Chart->axes())
        if (TRoundAxisState *state = RoundAxisState(a); state && !state->Held) {
            auto *axis = static_cast<QValueAxis *>(a);
            state->Held = true;
            state->HeldMin = axis->min();
            state->HeldMax = axis->max();
            FAxes << axis;
        }
}

TRoundAxesHold::~TRoundAxesHold()
{
    for (const QPointer<QValueAxis> &axis : FAxes)
        if (TRoundAxisState *state = RoundAxisState(axis)) {
            state->Held = false;
            state->Fit();
        }
}

// ---- Charts one above the other ----------------------------------------------------------------

struct TPlotEdgeGroup
{
    QList<QPointer<QChart>> Charts;
    int Held = 0;
    bool Aligning = false;
    void Align();
};

namespace {

// What a chart of a group keeps: the group and its own margins.
class TPlotEdges : public QObject
{
public:
    TPlotEdges(QChart *Chart, std::shared_ptr<TPlotEdgeGroup> Group)
        : QObject(Chart), FGroup(std::move(Group))
    {
        Base = Chart->margins();
        setObjectName(QStringLiteral("PlotEdges"));
        connect(Chart, &QChart::plotAreaChanged, this, [this] { FGroup->Align(); });
    }
    const std::shared_ptr<TPlotEdgeGroup> &Group() const { return FGroup; }
    // The chart's own margins; what its margins have beyond them is the sharing's.
    QMargins Base;

private:
    std::shared_ptr<TPlotEdgeGroup> FGroup;
};

TPlotEdges *PlotEdges(const QChart *Chart)
{
    return Chart ? Chart->findChild<TPlotEdges *>(QStringLiteral("PlotEdges"), Qt::FindDirectChildrenOnly) : nullptr;
}

// A chart the user sees: laid out in a shown view.
bool ChartShown(const QChart *Chart)
{
    if (!Chart || !Chart->isVisible() || !Chart->scene() || Chart->plotArea().width() <= 0)
        return false;
    for (const QGraphicsView *view : Chart->scene()->views())
        if (view->isVisible())
            return true;
    return false;
}

} // namespace

void TPlotEdgeGroup::Align()
{
    if (Held > 0 || Aligning)
        return;
    Aligning = true;
    QList<QChart *> shown;
    qreal left = 0, right = 0;
    for (QChart *c : Charts)
        if (ChartShown(c)) {
            shown << c;
            const QPair<qreal, qreal> own = OwnPlotInsets(c);
            left = std::max(left, own.first);
            right = std::max(right, own.second);
        }
    // A chart shown alone takes its own room.
    for (QChart *c : shown)
        SetPlotInsets(c, left, right);
    Aligning = false;
}

void SharePlotEdges(const QList<QChart *> &Charts)
{
    auto group = std::make_shared<TPlotEdgeGroup>();
    for (QChart *c : Charts)
        if (c && !PlotEdges(c)) {
            group->Charts << c;
            new TPlotEdges(c, group);
        }
    group->Align();
}

QList<QChart *> PlotEdgePartners(const QChart *Chart)
{
    QList<QChart *> partners;
    if (const TPlotEdges *edges = PlotEdges(Chart))
        for (QChart *c : edges->Group()->Charts)
            if (c && c != Chart)
                partners << c;
    return partners;
}

QPair<qreal, qreal> OwnPlotInsets(const QChart *Chart)
{
    if (!Chart)
        return {0, 0};
    const TPlotEdges *edges = PlotEdges(Chart);
    const QMargins extra = edges ? Chart->margins() - edges->Base : QMargins();
    const QRectF area = Chart->plotArea();
    return {area.left() - extra.left(), Chart->size().width() - area.right() - extra.right()};
}

void SetPlotInsets(QChart *Chart, qreal Left, qreal Right)
{
    TPlotEdges *edges = PlotEdges(Chart);
    if (!edges)
        return;
    const QPair<qreal, qreal> own = OwnPlotInsets(Chart);
    const QMargins margins = edges->Base + QMargins(std::max(0, int(std::lround(Left - own.first))), 0,
                                                    std::max(0, int(std::lround(Right - own.second))), 0);
    if (margins != Chart->margins())
        Chart->setMargins(margins);
}

TPlotEdgesHold::TPlotEdgesHold(QChart *Chart)
{
    if (const TPlotEdges *edges = PlotEdges(Chart)) {
        FGroup = edges->Group();
        ++FGroup->Held;
    }
}

TPlotEdgesHold::~TPlotEdgesHold()
{
    if (FGroup && --FGroup->Held == 0)
        FGroup->Align();
}

// The labels of the chart's category axes (a time axis relabels itself when laid out).
static QStringList CategoryLabels(const QChart *Chart)
{
    QStringList labels;
    for (QAbstractAxis *a : Chart->axes(Qt::Horizontal))
        if (auto *c = qobject_cast<QCategoryAxis *>(a))
            labels << c->categoriesLabels();
    return labels;
}

void LayOutChart(QChart *Chart)
{
    if (!Chart || !Chart->layout())
        return;
    for (int round = 0; round < 4; ++round) {
        const QRectF area = Chart->plotArea();
        const QStringList labels = CategoryLabels(Chart);
        Chart->layout()->invalidate();
        Chart->layout()->activate();
        if (round > 0 && Chart->plotArea() == area && CategoryLabels(Chart) == labels)
            return;
    }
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

// Fewer labels: the next round interval (twice one that is not round), or the ticks halved
// keeping both ends; false when nothing is left to leave out.
bool Coarsen(QValueAxis *Axis)
{
    if (Axis->tickType() == QValueAxis::TicksDynamic) {
        if (Axis->tickInterval() <= 0 || Axis->tickInterval() >= Axis->max() - Axis->min())
            return false;
        Axis->setTickInterval(NextRoundStep(Axis->tickInterval()));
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

} // namespace

void FitAxisLabels(QChart *Chart)
{
    if (!Chart)
        return;
    const QList<QValueAxis *> axes = LabelledValueAxes(Chart);
    if (axes.isEmpty())
        return;
    LayOutChart(Chart);
    // Each round halves the labels of the axes still cut; a handful of rounds reach the ends.
    for (int round = 0; round < 8; ++round) {
        bool changed = false;
        for (QValueAxis *a : axes)
            if (a->labelsTruncated() && Coarsen(a))
                changed = true;
        if (!changed)
            return;
        LayOutChart(Chart);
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
