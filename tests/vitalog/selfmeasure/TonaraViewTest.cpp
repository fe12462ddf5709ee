// The drawing of the self-measurement profile pages on the frame host: the series of a period
// in curve and point mode, the morning/afternoon filter with its limit rows, the partial range,
// the time scopes, the BMI without a height, the lower series in the asking page's chart, an
// empty period, and pictures of the three pages.

#include "TonaraFixture.h"
#include "support/ChartChecks.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/UntTonaraView.h"
#include "vitalog/views/UntConnectorItem.h"
#include "vitalog/views/UntProfileSeries.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>

using namespace Tonara;
using ChartChecks::RoundAxisCovers;

namespace {

TDateTime At(const QString &When)
{
    return QDateTimeToDateTime(QDateTime::fromString(When, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

qreal X(const QString &When)
{
    return TimeAxisX(At(When));
}

QList<qreal> Ys(const QAbstractSeries *Series)
{
    QList<qreal> y;
    for (const QPointF &p : static_cast<const QXYSeries *>(Series)->points())
        y << p.y();
    return y;
}

QList<qreal> Xs(const QAbstractSeries *Series)
{
    QList<qreal> x;
    for (const QPointF &p : static_cast<const QXYSeries *>(Series)->points())
        x << p.x();
    return x;
}

// The series of a chart with the given name and tag.
QXYSeries *Named(const QChart *Chart, const QString &Name, int Tag = 0)
{
    for (QAbstractSeries *s : Chart->series())
        if (s->name() == Name && ObjectTag(s) == Tag)
            return static_cast<QXYSeries *>(s);
    return nullptr;
}

// The flat limit line of a chart (tag -2) and its height; -1 without one.
qreal LimitOf(const QChart *Chart)
{
    for (QAbstractSeries *s : Chart->series())
        if (ObjectTag(s) == -2)
            return static_cast<QXYSeries *>(s)->at(0).y();
    return -1;
}

QValueAxis *Left(const QChart *Chart)
{
    return ChartLeftAxis(Chart);
}

// The three pages in one window, the view drawing their charts.
struct TPages
{
    QWidget Window;
    TFraTonProfileSysDia *SysDia = new TFraTonProfileSysDia(&Window);
    TFraTonProfileMap *Map = new TFraTonProfileMap(&Window);
    TFraTonProfilePP *PP = new TFraTonProfilePP(&Window);
    TTonaraView View{SysDia, Map, PP};

    TPages()
    {
        Window.resize(1250, 700);
        for (TFraTonProfile *f : View.Frames())
            f->setGeometry(0, 0, 1250, 700);
        Window.show();
    }
};

class TonaraView : public TonaraTest
{
protected:
    void SetUp() override
    {
        TonaraTest::SetUp();
        if (HasFatalFailure())
            return;
        Pages = std::make_unique<TPages>();
        SysDia = Pages->SysDia;
        Map = Pages->Map;
        PP = Pages->PP;
        View = &Pages->View;
        // The limit lines at their own defaults unless a test writes a row.
        Exec("delete from settings where name starting with 'TON_LIMIT_'");
    }
    void TearDown() override
    {
        Pages.reset();
        TonaraTest::TearDown();
    }

    // What the editor hands over for the period PeId selected in the data module.
    TTonaraDrawArgs ArgsOf(int PeId)
    {
        Select(PeId);
        TTonaraDrawArgs a;
        a.PeId = PeId;
        a.PeriodStart = Dm->QryTonaraPeriods->FieldByName(QStringLiteral("START_DATE")).AsDateTime();
        a.PeriodEnd = Dm->QryTonaraPeriods->FieldByName(QStringLiteral("END_DATE")).AsDateTime();
        a.PaId = 610;
        a.PaSize = 172;
        return a;
    }
    void Draw(const TTonaraDrawArgs &Args)
    {
        View->Clear();
        View->Draw(Args);
    }
    static void ChooseAdditional(TFraTonProfile *F, TAdditionalSeries Kind)
    {
        F->CmbAdditional->setCurrentIndex(F->CmbAdditional->findData(int(Kind)));
    }
    void ChooseScope(int Scope) { SysDia->CmbTimeScope->setCurrentIndex(SysDia->CmbTimeScope->findData(Scope)); }
    int SeriesCount() const
    {
        int n = 0;
        for (QChart *c : View->Charts())
            n += int(c->series().size() + ChartConnectors(c).size());
        return n;
    }
    static QCategoryAxis *TimeAxis(const QChart *Chart) { return ChartTimeAxis(Chart); }

    std::unique_ptr<TPages> Pages;
    TFraTonProfileSysDia *SysDia = nullptr;
    TFraTonProfileMap *Map = nullptr;
    TFraTonProfilePP *PP = nullptr;
    TTonaraView *View = nullptr;
};

} // namespace

// Curves and points of the period's counted readings and weights: the excluded reading and
// weight are drawn nowhere, the SYS and DIA values of each reading stand in the one connector
// item, whose pointers show only in point mode, and BMI follows the height.
TEST_F(TonaraView, CurvesAndPointsOfThePeriod)
{
    AddFixture();
    const QList<TReading> counted = Readings(50, -1);
    const QList<TWeight> weights = WeightsOf(50, -1);
    ASSERT_EQ(counted.size(), 22);
    ASSERT_EQ(weights.size(), 5);
    QList<qreal> sys, dia, pulse, pp, x, kg, bmi;
    for (const TReading &r : counted) {
        sys << r.Sys;
        dia << r.Dia;
        pulse << r.Pulse;
        pp << r.Sys - r.Dia;
        x << X(r.When);
    }
    for (const TWeight &w : weights) {
        kg << w.Kg;
        bmi << CalcBmi(172, w.Kg);
    }
    ChooseAdditional(SysDia, asPuls);
    TTonaraDrawArgs args = ArgsOf(50);
    for (const bool curve : {true, false}) {
        SCOPED_TRACE(curve ? "curves" : "points");
        args.DrawCover = curve;
        Draw(args);
        QChart *upper = SysDia->UpperChart();
        if (curve) {
            ASSERT_TRUE(Named(upper, "Sys") && Named(upper, "Dia"));
            EXPECT_EQ(Ys(Named(upper, "Sys")), sys);
            EXPECT_EQ(Ys(Named(upper, "Dia")), dia);
            EXPECT_EQ(Xs(Named(upper, "Sys")), x);
            EXPECT_EQ(Named(upper, "Sys")->pen().color(), QColor(Qt::red));
            EXPECT_EQ(Named(upper, "Sys")->pen().width(), 2);
            ASSERT_TRUE(View->SerPuls() && View->SerWeight() && View->SerBMI());
            EXPECT_FALSE(View->SerPtPuls() || View->SerPtWeight() || View->SerPtBMI());
        } else {
            EXPECT_FALSE(Named(upper, "Sys") || Named(upper, "Dia"));
            ASSERT_TRUE(View->SerPtPuls() && View->SerPtWeight() && View->SerPtBMI());
            EXPECT_FALSE(View->SerPuls() || View->SerWeight() || View->SerBMI());
            EXPECT_TRUE(qobject_cast<QScatterSeries *>(Named(Map->UpperChart(), "MAP")));
        }
        const QList<TConnectorItem *> connectors = ChartConnectors(upper);
        ASSERT_EQ(connectors.size(), 1);
        EXPECT_EQ(connectors[0]->PointersVisible(), !curve);
        ASSERT_EQ(connectors[0]->Connectors().size(), counted.size());
        for (qsizetype i = 0; i < counted.size(); ++i) {
            EXPECT_EQ(connectors[0]->Connectors()[i].X, x[i]);
            EXPECT_EQ(connectors[0]->Connectors()[i].Top, sys[i]);
            EXPECT_EQ(connectors[0]->Connectors()[i].Bottom, dia[i]);
        }
        EXPECT_EQ(Ys(Named(PP->UpperChart(), "PP")), pp);
        ASSERT_EQ(View->SharedSeries().size(), 4); // pulse, weight, BMI, pulse limit
        const QList<QAbstractSeries *> lower =
            curve ? QList<QAbstractSeries *>{View->SerPuls(), View->SerWeight(), View->SerBMI(), View->SerLmtPuls()}
                  : QList<QAbstractSeries *>{View->SerPtPuls(), View->SerPtWeight(), View->SerPtBMI(), View->SerLmtPuls()};
        EXPECT_EQ(Ys(lower[0]), pulse);
        EXPECT_EQ(Ys(lower[1]), kg);
        for (qsizetype i = 0; i < bmi.size(); ++i)
            EXPECT_NEAR(Ys(lower[2])[i], bmi[i], 1e-9);
        EXPECT_TRUE(lower[0]->isVisible());
        EXPECT_FALSE(lower[1]->isVisible());
        EXPECT_FALSE(lower[2]->isVisible());
        EXPECT_FALSE(Ys(lower[0]).contains(99)); // the excluded reading's pulse
        EXPECT_FALSE(Ys(lower[1]).contains(95.0)); // the excluded weight
        for (QAbstractSeries *s : lower)
            EXPECT_EQ(s->chart(), SysDia->LowerChart());
        // The upper axes from 0 to 1.05 times their largest value (the limit line's among them),
        // at round ticks.
        EXPECT_TRUE(RoundAxisCovers(Left(upper), 0, 1.05 * std::max(*std::max_element(sys.begin(), sys.end()), 135.0)));
        EXPECT_EQ(Left(upper)->min(), 0);
    }
    // Redrawn, the charts hold as many series as before: one connector item, no series per reading.
    const int n = SeriesCount();
    Draw(args);
    EXPECT_EQ(SeriesCount(), n);
    EXPECT_EQ(n, 5 + 5 + 1); // MAP, PP and the three lower series as points, five limit lines, the connectors
}

// Morning and afternoon draw only their readings and weights and take the limits of the DAY
// and NIGHT rows; a missing row gives the line's own default, not the statistics' one.
TEST_F(TonaraView, FilterDrawsItsPartWithItsLimitRows)
{
    AddFixture();
    for (const auto &[name, value] : {std::pair{"SYS_TOTAL", 141}, {"SYS_DAY", 142}, {"SYS_NIGHT", 143}, {"DIA_DAY", 81},
                                      {"PULS_NIGHT", 95}, {"MAP_TOTAL", 0}})
        Exec(QStringLiteral("insert into settings (name, content) values ('TON_LIMIT_%1', '%2')").arg(name).arg(value));
    Exec("insert into settings (name, content) values ('TON_LIMIT_DIA_NIGHT', 'abc')");
    struct TCase
    {
        int Filter, Part;
        int Sys, Dia, MapLine, PP, Puls;
    } const cases[] = {
        {0, -1, 141, 85, 0, 110, 110},
        {1, 0, 142, 81, 110, 50, 100},
        {2, 1, 143, 85, 100, 50, 95},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Filter);
        TTonaraDrawArgs args = ArgsOf(50);
        args.Filter = c.Filter;
        Draw(args);
        QList<qreal> sys, kg;
        for (const TReading &r : Readings(50, c.Part))
            sys << r.Sys;
        for (const TWeight &w : WeightsOf(50, c.Part))
            kg << w.Kg;
        EXPECT_EQ(Ys(Named(SysDia->UpperChart(), "Sys")), sys);
        EXPECT_EQ(Ys(View->SerWeight()), kg);
        QList<qreal> limits;
        for (QAbstractSeries *s : SysDia->UpperChart()->series())
            if (ObjectTag(s) == -2)
                limits << static_cast<QXYSeries *>(s)->at(0).y();
        EXPECT_EQ(limits, QList<qreal>({qreal(c.Sys), qreal(c.Dia)}));
        EXPECT_EQ(LimitOf(Map->UpperChart()), c.MapLine);
        EXPECT_EQ(LimitOf(PP->UpperChart()), c.PP);
        ASSERT_TRUE(View->SerLmtPuls());
        EXPECT_EQ(View->SerLmtPuls()->at(0).y(), c.Puls);
        // The lines span the drawn readings.
        EXPECT_EQ(View->SerLmtPuls()->at(0).x(), X(Readings(50, c.Part).first().When));
        EXPECT_EQ(View->SerLmtPuls()->at(1).x(), X(Readings(50, c.Part).last().When));
    }
    // Without limit lines none is drawn, and DrawLimitLines alone takes them away.
    TTonaraDrawArgs args = ArgsOf(50);
    View->DrawLimitLines(args);
    args.DrawLimits = false;
    View->DrawLimitLines(args);
    for (QChart *c : View->Charts())
        EXPECT_EQ(LimitOf(c), -1);
    EXPECT_FALSE(View->SerLmtPuls());
}

// The partial range 1 to 31 March: every self-measurement period's readings up to 1 April 00:00,
// the 24-hour recording's never; the time axis ends on 31 March at 23:30.
TEST_F(TonaraView, PartialRangeUpToTheNextMidnight)
{
    AddFixture();
    TTonaraDrawArgs args = ArgsOf(50);
    args.Partial = true;
    args.From = At("2025-03-01 00:00:00");
    args.To = At("2025-03-31 00:00:00");
    Draw(args);
    const QList<TReading> counted = Readings(0, -1, "2025-03-01 00:00:00", "2025-04-01 00:00:00");
    QList<qreal> x;
    for (const TReading &r : counted)
        x << X(r.When);
    const QXYSeries *sys = Named(SysDia->UpperChart(), "Sys");
    ASSERT_TRUE(sys);
    EXPECT_EQ(Xs(sys), x);
    EXPECT_TRUE(Xs(sys).contains(X("2025-03-31 23:59:59")));
    EXPECT_FALSE(Ys(sys).contains(190)); // the RI-2430 reading
    EXPECT_FALSE(Ys(sys).contains(170)); // 1 April 00:00:01
    EXPECT_EQ(Ys(View->SerWeight()).size(), 5); // period 50's; period 51's lies on 1 April 07:00
    for (QChart *c : View->Charts()) {
        QCategoryAxis *axis = TimeAxis(c);
        ASSERT_TRUE(axis);
        EXPECT_EQ(axis->min(), X("2025-03-01 00:00:00"));
        EXPECT_EQ(axis->max(), X("2025-03-31 23:30:00"));
    }
}

// The time scopes: "Week" from a start on 3 May 08:00 ends on 10 May 08:00 with a label a day,
// the first day named at the start; "Total" spans the period with automatic labels.
TEST_F(TonaraView, TimeScopes)
{
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values "
         "(60, 610, 'C', '2025-05-03 08:00', '2025-06-20 19:00');"
         "insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, nightflag) values "
         "(60001, 60, 130, 85, 100, 70, 0, '2025-05-03 09:00', 0);"
         "insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, nightflag) values "
         "(60002, 60, 140, 90, 107, 72, 0, '2025-06-20 18:00', 1);");
    const TTonaraDrawArgs args = ArgsOf(60);
    struct TCase
    {
        int Scope;
        QString End;
        double Increment;
    } const cases[] = {
        {2, "2025-05-10 08:00:00", 1},      {1, "2025-05-04 08:00:00", 1.0 / 12}, {3, "2025-06-02 08:00:00", 7},
        {0, "2025-06-20 19:00:00", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Scope);
        ChooseScope(c.Scope);
        Draw(args);
        for (QChart *chart : View->Charts()) {
            QCategoryAxis *axis = TimeAxis(chart);
            EXPECT_EQ(axis->min(), X("2025-05-03 08:00:00"));
            EXPECT_EQ(axis->max(), X(c.End));
            EXPECT_EQ(TimeAxisIncrement(axis), c.Increment);
        }
    }
    // The week: 3 May named where the week starts, one label at each midnight from 4 to 10 May, in
    // the short date format.
    ChooseScope(2);
    View->SetTimeAxes(args);
    QCoreApplication::processEvents();
    QStringList labels;
    for (const QString &l : TimeAxis(SysDia->UpperChart())->categoriesLabels())
        labels << QString(l).remove(QChar(0x200B));
    QStringList days;
    for (int d = 3; d <= 10; ++d)
        days << FormatDateTime(FormatSettings().ShortDateFormat, EncodeDateTime(2025, 5, d, 0, 0, 0));
    EXPECT_EQ(labels, days);
}

// The 13-day period with the BMI below, on the Sys/Dia page as the user sees it: the time axes
// name the days and cut no label, the value axes tick at round numbers covering readings and
// limit lines, and the BMI chart's plotting area stands exactly under the one above.
TEST_F(TonaraView, ThirteenDaysWithTheBmiUnderTheChartAbove)
{
    QString script = "insert into periods (pe_id, pa_id, device, start_date, end_date) values "
                     "(70, 610, 'C', '2026-11-28 08:00', '2026-12-11 08:00');";
    for (int d = 0; d < 13; ++d) {
        const QString day = FormatDateTime("yyyy-mm-dd", EncodeDateTime(2026, 11, 28, 0, 0, 0) + d);
        script += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, "
                                 "nightflag) values (%1, 70, %2, %3, 100, 70, 0, '%4 09:00', 0);")
                      .arg(70000 + d)
                      .arg(150 + d % 5 * 3)
                      .arg(80 + d % 3)
                      .arg(day);
        script += QStringLiteral("insert into weights (we_id, pe_id, weight, exclude, date_time, nightflag) values "
                                 "(%1, 70, %2, 0, '%3 07:00', 0);")
                      .arg(70000 + d)
                      .arg(80 - d * 0.3)
                      .arg(day);
    }
    Seed(script);
    // The German program's formats (a short time narrower than a date).
    const struct TGermanFormats
    {
        TFormatSettings Saved = FormatSettings();
        TGermanFormats() { SetFormatSettings(FormatSettingsForLanguage("de-DE")); }
        ~TGermanFormats() { SetFormatSettings(Saved); }
    } german;
    ChooseAdditional(SysDia, asBMI);
    for (TFraTonProfile *f : View->Frames())
        PostWindowMessage(f, WM_SHOW_ADDITIONAL_SERIES);
    Deliver();
    SysDia->raise();
    Draw(ArgsOf(70));
    QChart *upper = SysDia->UpperChart(), *lower = SysDia->LowerChart();
    for (const QSize size : {QSize(1600, 1000), SysDia->minimumSize()}) {
        SCOPED_TRACE(size.width());
        Pages->Window.resize(size);
        SysDia->setGeometry(QRect(QPoint(0, 0), size));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (QChart *c : {upper, lower}) {
            EXPECT_TRUE(ChartChecks::TimeLabelsWhole(c));
            const QStringList labels = TimeAxis(c)->categoriesLabels();
            ASSERT_GE(labels.size(), 6);
            for (const QString &l : labels) // a day or more apart: each names its day
                EXPECT_TRUE(l.startsWith(FormatDateTime(FormatSettings().ShortDateFormat, TimeAxisDateTime(TimeAxis(c)->endValue(l)))))
                    << l.toStdString();
        }
        EXPECT_TRUE(RoundAxisCovers(Left(upper), 0, 1.05 * 162));
        EXPECT_TRUE(RoundAxisCovers(Left(lower), 0, 1.05 * CalcBmi(172, 80)));
        EXPECT_NEAR(upper->plotArea().left(), lower->plotArea().left(), 1);
        EXPECT_NEAR(upper->plotArea().right(), lower->plotArea().right(), 1);
    }
}

// A patient without a height: every BMI is 0 and the lower axis keeps the BMI range.
TEST_F(TonaraView, BmiWithoutHeightIsZero)
{
    AddFixture();
    ChooseAdditional(SysDia, asBMI);
    TTonaraDrawArgs args = ArgsOf(50);
    args.PaSize = 0;
    Draw(args);
    ASSERT_TRUE(View->SerBMI());
    EXPECT_EQ(Ys(View->SerBMI()), QList<qreal>(5, 0.0));
    EXPECT_TRUE(View->SerBMI()->isVisible());
    EXPECT_FALSE(View->SerPuls()->isVisible());
    EXPECT_FALSE(View->SerLmtPuls()->isVisible());
    for (TFraTonProfile *f : View->Frames()) {
        EXPECT_EQ(Left(f->LowerChart())->min(), 0);
        EXPECT_EQ(Left(f->LowerChart())->max(), 45);
        EXPECT_TRUE(RoundAxisCovers(Left(f->LowerChart()), 0, 45));
        EXPECT_EQ(Left(f->LowerChart())->titleText(), "BMI");
    }
    // With the height the BMI axis scales to the values; a switch to the weight shows its curve.
    args.PaSize = 172;
    Draw(args);
    const QList<qreal> bmi = Ys(View->SerBMI());
    EXPECT_TRUE(RoundAxisCovers(Left(Map->LowerChart()), 0, 1.05 * *std::max_element(bmi.begin(), bmi.end())));
    EXPECT_LT(Left(Map->LowerChart())->max(), 45);
    View->SetAdditionalSeries(asWeight);
    EXPECT_TRUE(View->SerWeight()->isVisible());
    EXPECT_FALSE(View->SerBMI()->isVisible());
    EXPECT_EQ(Left(SysDia->LowerChart())->titleText(), "Weight [kg]");
    View->SetAdditionalSeries(asNone);
    EXPECT_TRUE(View->SerWeight()->isVisible());
}

// A request of the MAP page draws the lower series and the pulse limit into its lower chart and
// scales the lower axes from there; a redraw without a sender puts them back on the Sys/Dia page.
TEST_F(TonaraView, LowerSeriesInTheAskingPagesChart)
{
    AddFixture();
    ChooseAdditional(SysDia, asPuls);
    TTonaraDrawArgs args = ArgsOf(50);
    args.Sender = Map;
    Draw(args);
    ASSERT_EQ(View->SharedSeries().size(), 4);
    for (QAbstractSeries *s : View->SharedSeries())
        EXPECT_EQ(s->chart(), Map->LowerChart());
    EXPECT_TRUE(SysDia->LowerChart()->series().isEmpty());
    const QList<qreal> pulse = Ys(View->SerPuls());
    const qreal top = 1.05 * std::max(*std::max_element(pulse.begin(), pulse.end()), 110.0);
    for (TFraTonProfile *f : View->Frames())
        EXPECT_TRUE(RoundAxisCovers(Left(f->LowerChart()), 0, top));
    args.Sender = nullptr;
    Draw(args);
    for (QAbstractSeries *s : View->SharedSeries())
        EXPECT_EQ(s->chart(), SysDia->LowerChart());
    // The print commands move them; the time axes follow the chart the user drew.
    View->MoveLowerSeries(PP->LowerChart());
    for (QAbstractSeries *s : View->SharedSeries())
        EXPECT_EQ(s->chart(), PP->LowerChart());
    EXPECT_TRUE(RoundAxisCovers(Left(PP->LowerChart()), 0, top));
    SetTimeAxisRange(TimeAxis(Map->UpperChart()), X("2025-03-10 00:00:00"), X("2025-03-12 00:00:00"));
    View->AlignTimeAxes(Map->UpperChart());
    for (QChart *c : View->Charts())
        EXPECT_EQ(TimeAxis(c)->max(), X("2025-03-12 00:00:00"));
}

// A period without readings and weights: the series exist but are empty, no connectors and no
// limit lines, the time axis spans the period and the value axes keep their design ranges.
TEST_F(TonaraView, EmptyPeriod)
{
    AddFixture();
    Draw(ArgsOf(50)); // scales the axes first
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values "
         "(53, 610, 'C', '2025-05-01 00:00', '2025-05-01 12:00');");
    Draw(ArgsOf(53));
    EXPECT_EQ(SeriesCount(), 7);
    for (QChart *c : View->Charts()) {
        for (QAbstractSeries *s : c->series())
            EXPECT_TRUE(Ys(s).isEmpty()) << s->name().toStdString();
        EXPECT_TRUE(ChartConnectors(c).isEmpty());
        EXPECT_EQ(TimeAxis(c)->min(), X("2025-05-01 00:00:00"));
        EXPECT_EQ(TimeAxis(c)->max(), X("2025-05-01 12:00:00"));
    }
    EXPECT_EQ(View->SharedSeries().size(), 3);
    EXPECT_TRUE(RoundAxisCovers(Left(SysDia->UpperChart()), 0, 240));
    EXPECT_TRUE(RoundAxisCovers(Left(Map->UpperChart()), 0, 200));
    EXPECT_TRUE(RoundAxisCovers(Left(PP->UpperChart()), 0, 150));
    EXPECT_TRUE(RoundAxisCovers(Left(PP->LowerChart()), 0, 160));
    EXPECT_LT(Left(PP->UpperChart())->max(), 200);
    // Cleared, nothing is left and the fields are empty.
    View->Clear();
    EXPECT_EQ(SeriesCount(), 0);
    EXPECT_TRUE(View->SharedSeries().isEmpty());
}

// Whether the chart shows Color (within a small tolerance) near the point P of Series on screen.
bool ShowsColourAt(QChart *Chart, const QXYSeries *Series, const QPointF &P, const QColor &Color)
{
    QCoreApplication::processEvents();
    QGraphicsView *view = Chart->scene() && !Chart->scene()->views().isEmpty() ? Chart->scene()->views().first() : nullptr;
    if (!view)
        return false;
    const QImage image = view->grab().toImage();
    const QPoint at = view->mapFromScene(Chart->mapToScene(Chart->mapToPosition(P, const_cast<QXYSeries *>(Series))));
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint q = at + QPoint(dx, dy) * image.devicePixelRatio();
            const QColor c = image.valid(q) ? image.pixelColor(q) : QColor();
            if (std::abs(c.red() - Color.red()) < 40 && std::abs(c.green() - Color.green()) < 40 && std::abs(c.blue() - Color.blue()) < 40)
                return true;
        }
    return false;
}

// A period made for a manual entry holds its day (start and end at midnight) and one reading
// at 04:54: every chart's time axis is a readable range around the reading, each curve shows
// the lone reading as a visible point (no line to connect), and the limit lines span the chart.
TEST_F(TonaraView, SingleReadingOnEveryChart)
{
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values "
         "(54, 610, 'C', '2025-05-02 00:00', '2025-05-02 00:00', '2000-01-01 00:00', '2000-01-01 12:00');\n"
         "insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, date_time, nightflag) "
         "values (54001, 54, 135, 85, 102, 70, 0, 0, '2025-05-02 04:54', 0);");
    const qreal x = X("2025-05-02 04:54:00");
    ChooseAdditional(SysDia, asPuls);
    TTonaraDrawArgs args = ArgsOf(54);
    args.DrawLimits = true;
    for (const bool curve : {true, false}) {
        SCOPED_TRACE(curve ? "curves" : "points");
        args.DrawCover = curve;
        Draw(args);
        for (QChart *c : View->Charts()) {
            QCategoryAxis *axis = TimeAxis(c);
            EXPECT_LT(axis->min(), x);
            EXPECT_GT(axis->max(), x);
            EXPECT_GE(axis->max() - axis->min(), 3600.0 * 1000); // an hour at least
            EXPECT_GE(axis->categoriesLabels().size(), 2) << "a readable axis";
        }
        const QList<std::pair<QChart *, QXYSeries *>> quantities{
            {SysDia->UpperChart(), Named(SysDia->UpperChart(), "Sys")},
            {SysDia->UpperChart(), Named(SysDia->UpperChart(), "Dia")},
            {Map->UpperChart(), Named(Map->UpperChart(), "MAP")},
            {PP->UpperChart(), Named(PP->UpperChart(), "PP")},
            {SysDia->LowerChart(), curve ? static_cast<QXYSeries *>(View->SerPuls()) : View->SerPtPuls()}};
        for (const auto &[chart, series] : quantities) {
            if (!curve && chart == SysDia->UpperChart())
                continue; // the connectors carry SYS and DIA
            ASSERT_TRUE(series);
            SCOPED_TRACE(series->name().toStdString());
            ASSERT_EQ(series->count(), 1);
            EXPECT_EQ(series->at(0).x(), x);
            EXPECT_TRUE(series->pointsVisible());
            EXPECT_TRUE(ShowsColourAt(chart, series, series->at(0), series->color()));
        }
        for (QChart *c : {SysDia->UpperChart(), Map->UpperChart(), PP->UpperChart()})
            for (QAbstractSeries *s : c->series())
                if (ObjectTag(s) == -2) {
                    const auto *line = static_cast<QXYSeries *>(s);
                    EXPECT_EQ(line->at(0).x(), TimeAxis(c)->min());
                    EXPECT_EQ(line->at(1).x(), TimeAxis(c)->max());
                    EXPECT_FALSE(line->pointsVisible());
                }
    }
    // A curve of several moments keeps its points hidden.
    AddFixture();
    TTonaraDrawArgs several = ArgsOf(50);
    several.DrawCover = true;
    Draw(several);
    EXPECT_FALSE(Named(SysDia->UpperChart(), "Sys")->pointsVisible());
}

// A period with a length of its own and a reading entered after its end: the whole period's
// axis reaches from the period's start to that reading.
TEST_F(TonaraView, WholePeriodAxisKeepsItsStartAndReachesALaterReading)
{
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values "
         "(55, 610, 'C', '2025-05-01 00:00', '2025-05-03 00:00', '2000-01-01 00:00', '2000-01-01 12:00');\n"
         "insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, date_time, nightflag) "
         "values (55001, 55, 135, 85, 102, 70, 0, 0, '2025-05-02 08:00', 0);\n"
         "insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, date_time, nightflag) "
         "values (55002, 55, 140, 88, 105, 72, 0, 0, '2025-05-05 09:00', 0);");
    Draw(ArgsOf(55));
    for (QChart *c : View->Charts()) {
        QCategoryAxis *axis = TimeAxis(c);
        EXPECT_LE(axis->min(), X("2025-05-01 00:00:00"));
        EXPECT_GE(axis->max(), X("2025-05-05 09:00:00"));
    }
}

// Pictures of the three pages in curve and point mode (build/artifacts/selfmeasure/).
TEST_F(TonaraView, PicturesOfTheThreePages)
{
    AddFixture();
    ChooseAdditional(SysDia, asPuls);
    for (TFraTonProfile *f : View->Frames())
        PostWindowMessage(f, WM_SHOW_ADDITIONAL_SERIES);
    Deliver();
    for (const bool curve : {true, false}) {
        TTonaraDrawArgs args = ArgsOf(50);
        args.DrawCover = curve;
        for (TFraTonProfile *f : View->Frames()) {
            args.Sender = f;
            Draw(args);
            f->raise();
            QCoreApplication::processEvents();
            const QString file = Artifacts() + QStringLiteral("tonara_%1_%2.png").arg(f->ProfileTitle().remove('/').toLower(),
                                                                                      curve ? "curves" : "points");
            QFile::remove(file);
            EXPECT_TRUE(f->grab().save(file)) << file.toStdString();
            EXPECT_GT(QFileInfo(file).size(), 1000) << file.toStdString();
        }
    }
}
