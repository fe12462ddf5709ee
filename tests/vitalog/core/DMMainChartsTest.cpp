// Chart series and panel label helpers of the views.

#include "vitalog/core/UntDMMainCharts.h"
#include "support/ChartChecks.h"

#include <gtest/gtest.h>

#include "qvu/core/QvuStrings.h"

#include <QCategoryAxis>
#include <QValueAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QLineSeries>
#include <QWidget>

#include <ctime>

TEST(DMMainCharts, SeriesAreFreedByTagOrEmptied)
{
    QChart chart;
    const int tags[] = {0, -1, -2, -1};
    for (int tag : tags) {
        auto *s = new QLineSeries;
        s->append(1, 2);
        SetObjectTag(s, tag);
        chart.addSeries(s);
    }
    FreeSeriesTag1(&chart);
    ASSERT_EQ(chart.series().size(), 2);
    EXPECT_EQ(ObjectTag(chart.series()[1]), -2);
    ClearAllSeries(&chart);
    ASSERT_EQ(chart.series().size(), 2);
    EXPECT_EQ(static_cast<QLineSeries *>(chart.series()[0])->count(), 0);
    FreeSeriesTag2(&chart);
    EXPECT_EQ(chart.series().size(), 1);
    FreeAllSeries(&chart);
    EXPECT_TRUE(chart.series().isEmpty());
    FreeAllSeries(nullptr);
    EXPECT_EQ(ObjectTag(nullptr), 0);
}

TEST(DMMainCharts, TaggedLabelsOfAPanel)
{
    QWidget panel;
    auto *tagged = new QLabel(&panel);
    SetObjectTag(tagged, -1);
    auto *plain = new QLabel(&panel);
    auto *nested = new QLabel(new QWidget(&panel));
    SetObjectTag(nested, -1);
    nested->hide();
    panel.show();
    SetPanelLabelsVisible(&panel, true);
    EXPECT_TRUE(tagged->isVisible());
    EXPECT_FALSE(plain->isVisible());
    EXPECT_FALSE(nested->isVisible()); // not a direct child
    SetPanelLabelsVisible(&panel, false);
    EXPECT_FALSE(tagged->isVisible());
}

namespace {

// The labels of a time axis with their places as local date-times.
QStringList TimeLabels(QCategoryAxis *Axis)
{
    QStringList labels;
    for (const QString &l : Axis->categoriesLabels())
        labels << QString(l).remove(QChar(0x200B)) + "@" + FormatDateTime("dd hh:nn", TimeAxisDateTime(Axis->endValue(l)));
    return labels;
}

// A chart with a time axis in a view of the given width, German formats.
class TimeAxis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSaved = FormatSettings();
        SetFormatSettings(FormatSettingsForLanguage("de-DE"));
        View.resize(1200, 300);
        View.setChart(Chart);
        Axis = AddTimeAxis(Chart);
        View.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { SetFormatSettings(FSaved); }
    void Range(TDateTime From, TDateTime To) { SetTimeAxisRange(Axis, TimeAxisX(From), TimeAxisX(To)); }

    QChartView View;
    QChart *Chart = new QChart;
    QCategoryAxis *Axis = nullptr;

private:
    TFormatSettings FSaved;
};

} // namespace

TEST_F(TimeAxis, LabelsAtMultiplesOfTheIncrement)
{
    SetTimeAxisIncrement(Axis, 2.0 / 24);
    Range(EncodeDateTime(2024, 5, 6, 7, 10, 0), EncodeDateTime(2024, 5, 6, 19, 50, 0));
    EXPECT_EQ(TimeLabels(Axis), QStringList({"08:00@06 08:00", "10:00@06 10:00", "12:00@06 12:00", "14:00@06 14:00",
                                             "16:00@06 16:00", "18:00@06 18:00"}));
    // Recomputed on a change of the range (a pan).
    Range(EncodeDateTime(2024, 5, 6, 21, 30, 0), EncodeDateTime(2024, 5, 7, 2, 30, 0));
    // Over midnight the first label of each day carries its date.
    EXPECT_EQ(TimeLabels(Axis),
              QStringList({"06.05.2024 22:00@06 22:00", "07.05.2024 00:00@07 00:00", "02:00@07 02:00"}));
    // A range is set only when it differs: the charts that follow each other come to rest.
    QSignalSpy changed(Axis, &QValueAxis::rangeChanged);
    EXPECT_FALSE(SetTimeAxisRange(Axis, Axis->min(), Axis->max()));
    EXPECT_TRUE(SetTimeAxisRange(Axis, Axis->min(), Axis->max() + 1));
    EXPECT_EQ(changed.count(), 1);

    // Too narrow for every two hours: every n-th of them (still multiples of two), never crowded.
    View.resize(300, 300);
    QCoreApplication::processEvents();
    Range(EncodeDateTime(2024, 5, 6, 0, 0, 0), EncodeDateTime(2024, 5, 7, 0, 0, 0));
    const QStringList narrow = TimeLabels(Axis);
    EXPECT_LT(narrow.size(), 13);
    for (const QString &l : narrow)
        EXPECT_EQ(l.mid(9, 2).toInt() % 2, 0) << l.toStdString();
    // Automatic over two weeks: whole days at midnight, in the date format; the afternoon the
    // range starts with is named at its start.
    SetTimeAxisIncrement(Axis, 0);
    View.resize(1200, 300);
    QCoreApplication::processEvents();
    Range(EncodeDateTime(2024, 5, 6, 12, 0, 0), EncodeDateTime(2024, 5, 20, 12, 0, 0));
    const QStringList days = TimeLabels(Axis);
    ASSERT_GE(days.size(), 4);
    EXPECT_LE(days.size(), 15);
    EXPECT_TRUE(QRegularExpression("^06\\.05\\.2024@06 1\\d:\\d\\d$").match(days[0]).hasMatch()) << days[0].toStdString();
    for (const QString &l : days.mid(1))
        EXPECT_TRUE(QRegularExpression("^\\d\\d\\.05\\.2024@\\d\\d 00:00$").match(l).hasMatch()) << l.toStdString();
    EXPECT_DOUBLE_EQ(TimeAxisIncrement(Axis), 0);
    EXPECT_EQ(ChartTimeAxis(Chart), Axis);
}

// A single moment (one reading, one SpO2 sample) is drawn in the hour around it, labelled; the
// zoom returns to that hour. A range of an hour or more stays as it is.
TEST_F(TimeAxis, SingleMomentGetsTheHourAroundIt)
{
    const TDateTime at = EncodeDateTime(2026, 12, 18, 4, 54, 0);
    Range(at, at);
    QStringList everyFive;
    for (QTime t(4, 25); t <= QTime(5, 20); t = t.addSecs(300))
        everyFive << t.toString("hh:mm") + "@18 " + t.toString("hh:mm");
    EXPECT_EQ(TimeLabels(Axis), everyFive);
    qreal min = 0, max = 0;
    ASSERT_TRUE(TimeAxisWholeRange(Axis, min, max));
    EXPECT_EQ(min, TimeAxisX(EncodeDateTime(2026, 12, 18, 4, 24, 0)));
    EXPECT_EQ(max, TimeAxisX(EncodeDateTime(2026, 12, 18, 5, 24, 0)));
    EXPECT_EQ(Axis->min(), min);
    Range(at, at + 1.0 / 24);
    EXPECT_EQ(Axis->min(), TimeAxisX(at));
    EXPECT_EQ(Axis->max(), TimeAxisX(at + 1.0 / 24));
}

// A chart left with nothing to show: no labels and no whole view, also when its plotting area
// changes or another chart's range is followed; drawn again, even over the same range, it is
// labelled as before.
TEST_F(TimeAxis, ClearedAxisShowsNothingUntilDrawnAgain)
{
    SetTimeAxisIncrement(Axis, 2.0 / 24);
    Range(EncodeDateTime(2024, 5, 6, 7, 10, 0), EncodeDateTime(2024, 5, 6, 19, 50, 0));
    const QStringList drawn = TimeLabels(Axis);
    ASSERT_EQ(drawn.size(), 6);

    ClearTimeAxis(Axis);
    EXPECT_EQ(TimeLabels(Axis), QStringList());
    qreal min = 0, max = 0;
    EXPECT_FALSE(TimeAxisWholeRange(Axis, min, max));
    View.resize(900, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FollowTimeAxisRange(Axis, TimeAxisX(EncodeDateTime(2024, 5, 7, 8, 0, 0)), TimeAxisX(EncodeDateTime(2024, 5, 7, 12, 0, 0))));
    EXPECT_EQ(TimeLabels(Axis), QStringList());

    View.resize(1200, 300);
    QCoreApplication::processEvents();
    Range(EncodeDateTime(2024, 5, 6, 7, 10, 0), EncodeDateTime(2024, 5, 6, 19, 50, 0));
    EXPECT_EQ(TimeLabels(Axis), drawn);
    ClearTimeAxis(Axis);
    EXPECT_TRUE(SetTimeAxisRange(Axis, Axis->min(), Axis->max())); // the same range: labelled again
    EXPECT_EQ(TimeLabels(Axis), drawn);
    EXPECT_TRUE(TimeAxisWholeRange(Axis, min, max));
}

TEST_F(TimeAxis, LocalTimeAcrossAClockChange)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // The night the clocks go forward: no 02:00; 01:00 and 03:00 are one hour apart, as the
    // readings and an SpO2 curve (milliseconds since the epoch) are.
    SetTimeAxisIncrement(Axis, 1.0 / 24);
    Range(EncodeDateTime(2024, 3, 31, 0, 0, 0), EncodeDateTime(2024, 3, 31, 4, 0, 0));
    EXPECT_EQ(TimeLabels(Axis), QStringList({"00:00@31 00:00", "01:00@31 01:00", "03:00@31 03:00", "04:00@31 04:00"}));
    EXPECT_EQ(TimeAxisX(EncodeDateTime(2024, 3, 31, 3, 0, 0)) - TimeAxisX(EncodeDateTime(2024, 3, 31, 1, 0, 0)), 3600000.0);
    // A drawing run's mapper gives the same x on ordinary days and on both days the clocks
    // change, every 7 minutes 13 seconds and 5 ms over them.
    TTimeAxisMapper mapper;
    for (const TDateTime day : {EncodeDateTime(2024, 3, 30, 0, 0, 0), EncodeDateTime(2024, 10, 26, 0, 0, 0)})
        for (TDateTime t = day; t < day + 3; t += (7 * 60 + 13.005) / 86400)
            ASSERT_EQ(mapper.X(t), TimeAxisX(t)) << FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t).toStdString();
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

// A time axis over one day, 13 days and 400 days, starting in the morning, at eight and late in
// the evening, at the window's widths and the printout's: the first label of every day shown
// names the date, and where labels stand a day apart or closer every day is named, also the part
// of a day before the first midnight that begins in the morning (where days are many, every label
// is a date); 13 days from a morning stand a day apart on a wide window; no label is cut or
// overlaps another, measured in the fonts of this machine. An axis given the time format (the 24-hour pages) keeps the times of day over
// two days.
TEST_F(TimeAxis, EveryDayNamedAndNoLabelCut)
{
    const QRegularExpression date("^\\d\\d\\.\\d\\d\\.\\d{4}");
    for (const TDateTime start : {EncodeDateTime(2026, 11, 20, 7, 30, 0), EncodeDateTime(2026, 11, 28, 8, 0, 0),
                                  EncodeDateTime(2026, 11, 20, 21, 10, 0)})
        for (const int days : {1, 13, 400})
            for (const int width : {1600, 1176, 700}) {
                SCOPED_TRACE(QStringLiteral("%1 days from %2, %3 px")
                                 .arg(days).arg(FormatDateTime("dd.mm.yyyy hh:nn", start)).arg(width).toStdString());
                View.resize(width, 300);
                QCoreApplication::processEvents();
                Range(start, start + days);
                QCoreApplication::processEvents();
                const QStringList labels = Axis->categoriesLabels();
                ASSERT_GE(labels.size(), 3) << labels.join(" | ").toStdString();
                EXPECT_TRUE(ChartChecks::TimeLabelsWhole(Chart));
                QDate day;
                QSet<QDate> named;
                for (const QString &l : labels) {
                    const TDateTime when = TimeAxisDateTime(Axis->endValue(l));
                    const QDate at = DateTimeToQDate(when);
                    // The first label of a day names it; the very first one may leave the year to
                    // the next label.
                    if (at != day) {
                        EXPECT_TRUE(l.startsWith(FormatDateTime(&l == &labels.first() ? "dd.mm." : "dd.mm.yyyy", when)))
                            << l.toStdString();
                        named << at;
                    }
                    day = at;
                }
                const bool daily = Axis->endValue(labels[2]) - Axis->endValue(labels[1]) <= MSecsPerDay;
                if (days == 13 && width == 1600 && TimeOf(start) < 0.5) { // a day apart on a wide window
                    EXPECT_TRUE(daily) << labels.join(" | ").toStdString();
                }
                if (daily) { // from the morning's first day; an evening's few hours may stay unnamed
                    for (QDate d = DateTimeToQDate(start + (TimeOf(start) < 0.5 ? 0 : 1)); d <= DateTimeToQDate(start + days - 1e-6);
                         d = d.addDays(1))
                        EXPECT_TRUE(named.contains(d)) << d.toString("dd.MM.yyyy").toStdString() << " not in "
                                                       << labels.join(" | ").toStdString();
                } else {
                    EXPECT_EQ(labels.filter(date).size(), labels.size()) << labels.join(" | ").toStdString();
                }
            }
    const TDateTime start = EncodeDateTime(2026, 11, 28, 8, 0, 0);
    SetTimeAxisFormat(Axis, "hh:nn");
    Range(start, start + 1.5);
    QCoreApplication::processEvents();
    EXPECT_GE(Axis->categoriesLabels().size(), 6);
    for (const QString &l : Axis->categoriesLabels())
        EXPECT_TRUE(QRegularExpression("^\\d\\d:00\\x{200B}*$").match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(ChartChecks::TimeLabelsWhole(Chart));
}

// Value axes tick at round numbers: the smallest step of 1, 2 or 5 × 10^n giving few enough
// intervals; a round axis covers what it is given from tick to tick, and chooses a coarser round
// step where the chart is too low for its labels, never cutting them.
TEST(DMMainCharts, RoundValueAxes)
{
    struct TCase
    {
        double Min, Max;
        int Intervals;
        double Step;
    } const cases[] = {{0, 240, 12, 20},  {0, 240, 10, 50}, {40, 262.5, 12, 20}, {0, 163.8, 12, 20},
                       {60, 100, 12, 5},  {0, 27.8, 12, 5}, {0, 0.4, 12, 1},     {-12, 7, 4, 10}};
    for (const TCase &c : cases)
        EXPECT_EQ(RoundAxisStep(c.Min, c.Max, c.Intervals), c.Step) << c.Min << ".." << c.Max;
    EXPECT_EQ(NextRoundStep(20), 50);
    EXPECT_EQ(NextRoundStep(50), 100);
    EXPECT_EQ(NextRoundStep(2.5), 5); // not round: doubled

    ChartChecks::TRoundAxisChart round;
    QChartView &view = round.View;
    QValueAxis *y = round.Y;
    view.show();
    for (const int height : {700, 250, 150}) {
        SCOPED_TRACE(height);
        view.resize(400, height);
        QCoreApplication::processEvents();
        SetRoundAxisRange(y, 40, 1.05 * 223);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ChartChecks::RoundAxisCovers(y, 40, 1.05 * 223));
        EXPECT_FALSE(y->labelsTruncated());
    }
    EXPECT_GT(y->tickInterval(), 20); // coarser at 150 px than at 700
}

// Two charts one above the other keep the same plotting edges although the lower one's axis
// labels are narrower; a hidden partner does not count.
TEST(DMMainCharts, SharedPlotEdges)
{
    ChartChecks::TChartPair pair;
    QWidget &window = pair.Window;
    const QList<QChart *> &charts = pair.Charts;
    window.resize(900, 600);
    window.show();
    QCoreApplication::processEvents();
    const qreal ownLeft = charts[0]->plotArea().left();
    ASSERT_GT(ownLeft - charts[1]->plotArea().left(), 5); // the shift the sharing mends
    SharePlotEdges(charts);
    QCoreApplication::processEvents();
    EXPECT_EQ(PlotEdgePartners(charts[0]), QList<QChart *>{charts[1]});
    EXPECT_NEAR(charts[0]->plotArea().left(), charts[1]->plotArea().left(), 1);
    EXPECT_NEAR(charts[0]->plotArea().right(), charts[1]->plotArea().right(), 1);
    EXPECT_DOUBLE_EQ(charts[0]->plotArea().left(), ownLeft);
    // The wider axis hidden, the other chart takes its own room again.
    window.layout()->itemAt(0)->widget()->hide();
    QCoreApplication::processEvents();
    charts[1]->resize(charts[1]->size() + QSizeF(0, 1)); // a layout of the shown chart
    QCoreApplication::processEvents();
    EXPECT_LT(charts[1]->plotArea().left(), ownLeft - 5);
}
