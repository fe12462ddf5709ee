#include "vitalog/selfmeasure/UntTonaraView.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/views/UntConnectorItem.h"
#include "vitalog/views/UntProfileSeries.h"

#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QCoreApplication>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

static void InitTonaraViewResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_selfmeasure_view);
        return true;
    }();
    (void)done;
}

namespace {

const QColor clRed(0xFF, 0x00, 0x00);
const QColor clBlue(0x00, 0x00, 0xFF);

// 23:30 of a day: where the time axis of a partial range ends on its last day.
constexpr double LastHalfHour = 0.9791666666666666;
// The tag of the flat limit lines.
constexpr int LimitTag = -2;

QString Txt(const char *Id)
{
    // The table follows the data module's language dispatcher and dies with it.
    static QPointer<TSiLang> table;
    if (!table) {
        InitTonaraViewResources();
        table = NewProgramLang(QStringLiteral(":/vitalog/selfmeasure/lang/UntTonaraView.lang"),
                               DMMain ? static_cast<QObject *>(DMMain) : QCoreApplication::instance());
    }
    return table->GetTextOrDefault(QLatin1String(Id));
}

// The time scopes of CmbTimeScope: the label increment (days, 0 automatic), the format and the
// span from the period's start (days; 0 up to the period's end).
struct TTimeScope
{
    double Increment;
    QString Format;
    double Span;
};

TTimeScope TimeScope(int Scope)
{
    const TFormatSettings &f = FormatSettings();
    switch (Scope) {
    case 1: return {1.0 / 12, f.ShortTimeFormat, 1};
    case 2: return {1, f.ShortDateFormat, 7};
    case 3: return {7, f.ShortDateFormat, 30};
    case 4: return {15, f.ShortDateFormat, 90};
    case 5: return {60, f.ShortDateFormat, 365};
    default: return {0, QString(), 0};
    }
}

// One select over the readings or the weights (Table) that the run draws: those of the period,
// or in the partial view those of the patient's self-measurement periods in the range; never
// excluded ones; with a filter only those of its part of the day.
QString DrawnRowsSql(const TTonaraDrawArgs &Args, const QString &Columns, const QString &Table)
{
    QString sql = QStringLiteral("select %1, r.date_time from %2 r ").arg(Columns, Table);
    if (Args.Partial)
        sql += QStringLiteral("join periods pe on pe.pe_id = r.pe_id where pe.pa_id = :pa and pe.device in ('C', 'U', 'L', 'S') "
                              "and r.date_time between :ds and :de ");
    else
        sql += QStringLiteral("where r.pe_id = :pe ");
    sql += QStringLiteral("and r.exclude = 0 ");
    if (Args.Filter == 1 || Args.Filter == 2)
        sql += QStringLiteral("and r.nightflag = :nf ");
    return sql + QStringLiteral("order by r.date_time");
}

void BindDrawnRows(TFBStatement &St, const TTonaraDrawArgs &Args)
{
    if (Args.Partial) {
        St.ParamByName(QStringLiteral("pa")).SetAsInteger(Args.PaId);
        St.ParamByName(QStringLiteral("ds")).SetAsDateTime(std::floor(Args.From));
        St.ParamByName(QStringLiteral("de")).SetAsDateTime(std::floor(Args.To) + 1);
    } else {
        St.ParamByName(QStringLiteral("pe")).SetAsInteger(Args.PeId);
    }
    if (Args.Filter == 1 || Args.Filter == 2)
        St.ParamByName(QStringLiteral("nf")).SetAsInteger(Args.Filter - 1);
}

// The limit lines: the settings rows TON_LIMIT_<Quantity>_<TOTAL|DAY|NIGHT> and their own
// defaults by filter (all, morning, afternoon).
struct TLimitLine
{
    const char *Quantity;
    int Defaults[3];
    QColor Color;
};

const TLimitLine LimitLines[] = {
    {"SYS", {135, 135, 135}, clRed}, {"DIA", {85, 85, 85}, clBlue},    {"MAP", {110, 110, 100}, clRed},
    {"PP", {110, 50, 50}, clBlue},   {"PULS", {110, 100, 100}, clRed},
};

int LimitValue(const TLimitLine &Line, int Filter)
{
    static const char *const columns[] = {"TOTAL", "DAY", "NIGHT"};
    const int column = Filter == 1 || Filter == 2 ? Filter : 0;
    bool ok = false;
    const int value =
        ReadDbSetting(QStringLiteral("TON_LIMIT_%1_%2").arg(QLatin1String(Line.Quantity), QLatin1String(columns[column])))
            .trimmed()
            .toInt(&ok);
    return ok ? value : Line.Defaults[column];
}

} // namespace

TTonaraView::TTonaraView(TFraTonProfileSysDia *SysDia, TFraTonProfileMap *Map, TFraTonProfilePP *PP)
    : FSysDia(SysDia), FMap(Map), FPP(PP)
{
}

QList<TFraTonProfile *> TTonaraView::Frames() const
{
    QList<TFraTonProfile *> frames;
    for (TFraTonProfile *frame : {static_cast<TFraTonProfile *>(FSysDia.data()), static_cast<TFraTonProfile *>(FMap.data()),
                                  static_cast<TFraTonProfile *>(FPP.data())})
        if (frame)
            frames << frame;
    return frames;
}

QList<QChart *> TTonaraView::Charts() const
{
    QList<QChart *> charts;
    for (TFraTonProfile *frame : Frames())
        charts << frame->UpperChart() << frame->LowerChart();
    return charts;
}

QList<QAbstractSeries *> TTonaraView::SharedSeries() const
{
    QList<QAbstractSeries *> list;
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSerPuls, FSerWeight, FSerBMI, FSerPtPuls, FSerLmtPuls,
                                                                       FSerPtWeight, FSerPtBMI})
        if (s)
            list << s;
    return list;
}

void TTonaraView::Clear()
{
    for (QChart *c : Charts()) {
        FreeAllSeries(c);
        FreeConnectors(c);
    }
    // Until Draw sets them again: no time labels and no read-out of what was drawn before.
    for (TFraTonProfile *f : Frames())
        f->ShowNothing();
    FSerPuls = FSerWeight = FSerBMI = FSerLmtPuls = nullptr;
    FSerPtPuls = FSerPtWeight = FSerPtBMI = nullptr;
    FDrawnSpan.reset();
}

// The lower chart of the frame that asked for the run, else the Sys/Dia frame's.
static QChart *LowerChartOf(const QList<TFraTonProfile *> &Frames, const QWidget *Sender)
{
    for (TFraTonProfile *f : Frames)
        if (Sender && f == Sender)
            return f->LowerChart();
    return Frames.isEmpty() ? nullptr : Frames.first()->LowerChart();
}

void TTonaraView::Draw(const TTonaraDrawArgs &Args)
{
    if (!FSysDia || !FMap || !FPP || Args.PeId == 0)
        return;
    TFBTransaction &tr = RequireDMMain().Transaction();
    for (QChart *c : Charts())
        if (QValueAxis *y = ChartLeftAxis(c))
            y->setLabelFormat(QStringLiteral("%.0f"));
    const TAdditionalSeries a = FSysDia->AdditionalSeries();
    SetPulseAxis(a);

    // The series of the run; the lower chart's series go to the asking frame's lower chart.
    const bool curve = Args.DrawCover;
    QChart *sysDia = FSysDia->UpperChart();
    QChart *lower = LowerChartOf(Frames(), Args.Sender);
    QXYSeries *sys = curve ? NewProfileCurve(sysDia, QStringLiteral("Sys"), clRed, 2) : nullptr;
    QXYSeries *dia = curve ? NewProfileCurve(sysDia, QStringLiteral("Dia"), clBlue, 2) : nullptr;
    QXYSeries *map = NewProfileQuantity(curve, FMap->UpperChart(), QStringLiteral("MAP"), clRed, 2);
    QXYSeries *pp = NewProfileQuantity(curve, FPP->UpperChart(), QStringLiteral("PP"), clBlue, 2);
    QXYSeries *puls = NewProfileQuantity(curve, lower, Txt("IDS_87"), clRed, 2);
    QXYSeries *weight = NewProfileQuantity(curve, lower, Txt("IDS_123"), clBlue, 2);
    QXYSeries *bmi = NewProfileQuantity(curve, lower, QStringLiteral("BMI"), clBlue, 2);
    if (curve) {
        FSerPuls = static_cast<QLineSeries *>(puls);
        FSerWeight = static_cast<QLineSeries *>(weight);
        FSerBMI = static_cast<QLineSeries *>(bmi);
    } else {
        FSerPtPuls = static_cast<QScatterSeries *>(puls);
        FSerPtWeight = static_cast<QScatterSeries *>(weight);
        FSerPtBMI = static_cast<QScatterSeries *>(bmi);
    }
    SetSeriesVisible(puls, a == asPuls);
    SetSeriesVisible(weight, a == asWeight);
    SetSeriesVisible(bmi, a == asBMI);
    TTimeAxisMapper times;

    // The readings and the weights in time order; the weights with the BMI of the patient's
    // height (0 without one).
    QList<QPointF> sysPts, diaPts, mapPts, pulsPts, ppPts, weightPts, bmiPts;
    QList<TConnector> connectors;
    {
        TFBStatement st(tr, DrawnRowsSql(Args, QStringLiteral("r.sys, r.dia, r.map, r.pulse"), QStringLiteral("single_measures")));
        BindDrawnRows(st, Args);
        st.Open();
        while (st.Next()) {
            const int s = st.Fields(0).AsInteger(), d = st.Fields(1).AsInteger();
            const qreal x = times.X(st.Fields(4).AsDateTime());
            sysPts << QPointF(x, s);
            diaPts << QPointF(x, d);
            mapPts << QPointF(x, st.Fields(2).AsInteger());
            pulsPts << QPointF(x, st.Fields(3).AsInteger());
            ppPts << QPointF(x, s - d);
            connectors << TConnector{x, qreal(s), qreal(d)};
        }
        st.Close();
    }
    {
        TFBStatement st(tr, DrawnRowsSql(Args, QStringLiteral("r.weight"), QStringLiteral("weights")));
        BindDrawnRows(st, Args);
        st.Open();
        while (st.Next()) {
            const double kg = st.Fields(0).AsDouble();
            const qreal x = times.X(st.Fields(1).AsDateTime());
            weightPts << QPointF(x, kg);
            bmiPts << QPointF(x, CalcBmi(Args.PaSize, kg));
        }
        st.Close();
    }

    // The time axes first: the charts lay out the points once, when they come. Both lists are
    // in time order.
    FDrawnSpan.reset();
    for (const QList<QPointF> *pts : {&sysPts, &weightPts})
        if (!pts->isEmpty())
            FDrawnSpan = FDrawnSpan ? std::pair(std::min(FDrawnSpan->first, pts->constFirst().x()),
                                                std::max(FDrawnSpan->second, pts->constLast().x()))
                                    : std::pair(pts->constFirst().x(), pts->constLast().x());
    SetTimeAxes(Args);

    // Into the series in one step each and one connector item.
    if (curve) {
        sys->replace(sysPts);
        dia->replace(diaPts);
    }
    map->replace(mapPts);
    puls->replace(pulsPts);
    pp->replace(ppPts);
    if (!connectors.isEmpty())
        (new TConnectorItem(sysDia, clRed, clBlue, !curve))->SetConnectors(connectors);
    weight->replace(weightPts);
    bmi->replace(bmiPts);

    DrawLimitLines(Args);
    SetValueAxes();
}

void TTonaraView::SetPulseAxis(TAdditionalSeries Series)
{
    QString title;
    qreal max = 0;
    switch (Series) {
    case asPuls:
        title = Txt("IDS_87") + QStringLiteral(" [1/min]");
        max = 160;
        break;
    case asWeight:
        title = Txt("IDS_123") + QStringLiteral(" [kg]");
        max = 160;
        break;
    case asBMI:
        title = QStringLiteral("BMI");
        max = 45;
        break;
    default:
        return;
    }
    for (TFraTonProfile *f : Frames())
        if (QValueAxis *y = ChartLeftAxis(f->LowerChart())) {
            y->setTitleText(title);
            SetRoundAxisRange(y, 0, max);
        }
}

void TTonaraView::SetTimeAxes(const TTonaraDrawArgs &Args)
{
    if (!FSysDia)
        return;
    qreal min = 0, max = 0;
    TTimeScope scope{0, QString(), 0};
    if (Args.Partial) {
        min = TimeAxisX(std::floor(Args.From));
        max = TimeAxisX(std::floor(Args.To) + LastHalfHour);
    } else {
        const QComboBox *box = FSysDia->CmbTimeScope;
        scope = TimeScope(box->currentIndex() < 0 ? 0 : box->currentData().toInt());
        min = TimeAxisX(Args.PeriodStart);
        max = TimeAxisX(scope.Span > 0 ? Args.PeriodStart + scope.Span : Args.PeriodEnd);
        // The whole period reaches over the readings drawn where its dates do not cover them; a
        // period of no length (made for manual entries, it holds the midnight of the day it was
        // made) spans just its readings.
        if (scope.Span <= 0 && FDrawnSpan) {
            const bool noLength = max <= min;
            min = noLength ? FDrawnSpan->first : std::min(min, FDrawnSpan->first);
            max = noLength ? FDrawnSpan->second : std::max(max, FDrawnSpan->second);
        }
    }
    for (QChart *c : Charts())
        if (QCategoryAxis *x = ChartTimeAxis(c)) {
            SetTimeAxisIncrement(x, scope.Increment);
            SetTimeAxisFormat(x, scope.Format);
            SetTimeAxisRange(x, min, max);
        }
}

void TTonaraView::DrawLimitLines(const TTonaraDrawArgs &Args)
{
    for (QChart *c : Charts())
        FreeSeriesTag2(c);
    FSerLmtPuls = nullptr;
    if (!Args.DrawLimits || !FSysDia || !FMap || !FPP)
        return;
    // The lines span the drawn readings of the Sys/Dia chart.
    qreal x0 = 0, x1 = 0, maxY = 0;
    if (!ChartPointExtent(FSysDia->UpperChart(), x0, x1, maxY))
        return;
    // Readings of a single moment: the lines span the chart, a line of no length shows nothing.
    if (x0 == x1 && !TimeAxisWholeRange(ChartTimeAxis(FSysDia->UpperChart()), x0, x1))
        return;
    QChart *const charts[] = {FSysDia->UpperChart(), FSysDia->UpperChart(), FMap->UpperChart(), FPP->UpperChart(),
                              LowerChartOf(Frames(), Args.Sender)};
    for (int i = 0; i < 5; ++i) {
        const TLimitLine &line = LimitLines[i];
        const int limit = LimitValue(line, Args.Filter);
        QLineSeries *s = NewProfileLine(charts[i], QString(), line.Color, 2);
        SetObjectTag(s, LimitTag);
        s->replace({QPointF(x0, limit), QPointF(x1, limit)});
        if (i == 4) {
            FSerLmtPuls = s;
            SetSeriesVisible(s, FSysDia->AdditionalSeries() == asPuls);
        }
    }
}

void TTonaraView::SetValueAxes()
{
    if (!FSysDia || !FMap || !FPP)
        return;
    // The upper charts scale to what they show, else back to the range they were designed with.
    const std::pair<QChart *, qreal> upper[] = {{FSysDia->UpperChart(), 240}, {FMap->UpperChart(), 200}, {FPP->UpperChart(), 150}};
    for (const auto &[chart, designMax] : upper)
        if (!ScaleValueAxis(chart, 0, chart))
            if (QValueAxis *y = ChartLeftAxis(chart))
                SetRoundAxisRange(y, 0, designMax);
    // The lower charts scale to the active series of the chart that holds them; without a value
    // they keep what SetPulseAxis set.
    const QList<QAbstractSeries *> shared = SharedSeries();
    QChart *from = shared.isEmpty() ? FSysDia->LowerChart() : shared.first()->chart();
    for (TFraTonProfile *f : Frames())
        ScaleValueAxis(f->LowerChart(), 0, from);
}

void TTonaraView::SetAdditionalSeries(TAdditionalSeries Series)
{
    if (Series != asPuls && Series != asWeight && Series != asBMI)
        return;
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSerPuls, FSerPtPuls, FSerLmtPuls})
        SetSeriesVisible(s, Series == asPuls);
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSerWeight, FSerPtWeight})
        SetSeriesVisible(s, Series == asWeight);
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSerBMI, FSerPtBMI})
        SetSeriesVisible(s, Series == asBMI);
    SetPulseAxis(Series);
}

void TTonaraView::AlignTimeAxes(QChart *Chart)
{
    AlignChartTimeAxes(Charts(), Chart);
}

void TTonaraView::MoveLowerSeries(QChart *Chart)
{
    for (QAbstractSeries *s : SharedSeries())
        MoveSeriesToChart(s, Chart);
}
