// The SpO2 events page with its profile and statistics pages on the frame host: what the period
// view shows and enables for no period, a period without events and one with events, the chart
// title of a recording without pulse, the compression factor, the time axes following each
// other, deleting a period and the grid texts.

#include "SpO2PagesFixture.h"
#include "qvu/ui/UiTestHelpers.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChartView>
#include <QXYSeries>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace SpO2;
using namespace VitalogTest;

namespace {

QString Stamp(TDateTime Value)
{
    const TFormatSettings &fs = DefaultFormatSettings();
    return FormatDateTime(fs.ShortDateFormat, Value) + " " + FormatDateTime(fs.ShortTimeFormat, Value);
}

QPair<qreal, qreal> Range(const QChart *Chart)
{
    const QCategoryAxis *axis = ChartTimeAxis(Chart);
    return axis ? qMakePair(axis->min(), axis->max()) : qMakePair(qreal(0), qreal(0));
}

// A point of a chart (chart coordinates) in its view's viewport.
QPoint InView(QChartView *View, const QPointF &ChartPoint)
{
    return View->mapFromScene(View->chart()->mapToScene(ChartPoint));
}

// The left mouse button pressed at From, moved to To in a few steps and released there.
void Drag(QChartView *View, const QPoint &From, const QPoint &To)
{
    QWidget *w = View->viewport();
    const auto send = [w](QEvent::Type Type, const QPoint &At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
        QMouseEvent e(Type, At, w->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, From + (To - From) * i / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
}

// The point of the plotting area at the fractions X (from the left) and Y (from the top).
QPoint PlotPoint(QChartView *View, qreal X, qreal Y)
{
    const QRectF plot = View->chart()->plotArea();
    return InView(View, QPointF(plot.left() + plot.width() * X, plot.top() + plot.height() * Y));
}

class SpO2Edit : public SpO2PagesTest
{
protected:
    // What the period view enabled: delete, remarks, print, GDT, the two pages' print buttons.
    QList<bool> Enabled() const
    {
        return {Edit->ActDeletePeriod->isEnabled(), Edit->ActRemarks->isEnabled(), Edit->ActPrint->isEnabled(),
                Gdt->isEnabled(), Profile->BtnPrint->isEnabled(), Statistics->BtnPrint->isEnabled()};
    }
};

} // namespace

TEST_F(SpO2Edit, PeriodViewShowsAndEnablesByPeriodAndEvents)
{
    const int withEvent = Store(WithEvent());
    const int without = Store({{96, 60, 300}}, Start + 1);
    PermanentGdtExport = true;
    CreateFrames();
    QChart *spo2 = Profile->CrtSpO2->chart();
    QChart *puls = Profile->CrtPuls->chart();

    // A patient without SpO2 periods: nothing to show, nothing to do.
    Select(0, 701);
    EXPECT_EQ(spo2->title(), "-");
    EXPECT_FALSE(Edit->LblNoEvents->isVisible());
    EXPECT_EQ(Enabled(), QList<bool>({false, false, false, false, false, false}));
    EXPECT_FALSE(Edit->BtnGdtExport->isEnabled());
    EXPECT_TRUE(spo2->series().isEmpty());
    EXPECT_TRUE(puls->series().isEmpty());
    EXPECT_EQ(Edit->O2SeriesList().Count(), 0);

    // A period without events: the list says so, only the event list cannot be printed.
    Select(without);
    EXPECT_TRUE(Edit->LblNoEvents->isVisible());
    EXPECT_EQ(Enabled(), QList<bool>({true, true, false, true, true, true}));
    EXPECT_FALSE(Edit->ActEventEdit->isEnabled());
    EXPECT_EQ(spo2->title(), Stamp(Start + 1) + " - " + Stamp(Start + 1 + 299 / 86400.0));
    EXPECT_EQ(Points(puls), 300 / 5); // the stored default factor 5
    EXPECT_EQ(Edit->O2SeriesList().Count(), 1);
    EXPECT_EQ(Edit->PulsSeriesList().Count(), 1);
    Tabs->setCurrentWidget(Edit);
    Tabs->grab().save(Screenshots() + "spo2_events_none.png");

    // A period with an event: listed with its duration as a time, everything enabled, the bar drawn.
    Select(withEvent);
    EXPECT_FALSE(Edit->LblNoEvents->isVisible());
    EXPECT_EQ(Enabled(), QList<bool>({true, true, true, true, true, true}));
    EXPECT_TRUE(Edit->ActEventEdit->isEnabled());
    EXPECT_EQ(Edit->GrdSpO2Events->model()->rowCount(), 1);
    const int seconds = Dm->SelectOneInt(QStringLiteral("select datediff(second, start_time, end_time) from o2events where pe_id = %1")
                                             .arg(withEvent));
    ASSERT_GT(seconds, 0);
    QAbstractItemModel *events = Edit->GrdSpO2Events->model();
    bool durationShown = false;
    for (int c = 0; c < events->columnCount(); ++c)
        durationShown |= events->index(0, c).data().toString() == TFraSpO2Edit::DurationText(seconds);
    EXPECT_TRUE(durationShown);
    int bars = 0;
    for (QAbstractSeries *s : spo2->series())
        bars += s->property("Tag").toInt() == O2EventBarTag;
    EXPECT_EQ(bars, 1);
    // Both charts show the whole recording.
    EXPECT_EQ(Range(spo2), Range(puls));
    EXPECT_LT(Range(spo2).first, Range(spo2).second);
    // The period list shows its dates and times whole and stays inside the frame.
    EXPECT_EQ(CutCells(Edit->GrdSpO2Periods), QStringList());
    EXPECT_TRUE(InsideOf(Edit->GrdSpO2Periods, Edit));
    EXPECT_TRUE(InsideOf(Edit->BtnTransferData, Edit));
    Tabs->grab().save(Screenshots() + "spo2_events.png");
    Tabs->setCurrentWidget(Profile);
    Deliver();
    Tabs->grab().save(Screenshots() + "spo2_profile.png");

    // Without the permanent export only the requested patient may be exported.
    PermanentGdtExport = false;
    ImportPatient = TImportPatient();
    Dm->SrcSpO2Periods->DataChange();
    EXPECT_FALSE(Gdt->isEnabled());
}

TEST_F(SpO2Edit, RecordingWithoutPulseTitlesStartMinusOneSecondTwice)
{
    const int peId = Store({{96, 0, 120}});
    CreateFrames();
    Select(peId);
    const QString minusOne = Stamp(Start - 1 / 86400.0);
    EXPECT_EQ(Profile->CrtSpO2->chart()->title(), minusOne + " - " + minusOne);
    EXPECT_EQ(Points(Profile->CrtPuls->chart()), 0);
}

TEST_F(SpO2Edit, CompressFactorIsStoredDrawnAndBounded)
{
    AppRegSettings()->WrInteger("SPO2\rCompressFactor", 7);
    const int peId = Store(WithEvent()); // 1230 seconds with values
    CreateFrames();
    EXPECT_EQ(Profile->UpDown->Position(), 7); // the stored factor, not the design value
    EXPECT_EQ(Profile->EdtFactor->text(), "7");
    Select(peId);
    QChart *spo2 = Profile->CrtSpO2->chart();
    QChart *puls = Profile->CrtPuls->chart();
    EXPECT_EQ(Points(puls), 1230 / 7 + 1); // block means; the last block is partly filled

    // Second by second, then block means again; the factor is stored each time.
    for (const auto &[factor, points] : {std::pair{1, 1230}, {2, 615}, {10, 123}}) {
        SendWindowMessage(Edit, WM_SPO2_COMPRESS_FACTOR, factor);
        EXPECT_EQ(Points(puls), points) << factor;
        EXPECT_EQ(Points(spo2), points) << factor;
        EXPECT_EQ(AppRegSettings()->RdInteger("SPO2\rCompressFactor\r5"), factor);
    }

    // The up-down asks the editor; at its ends it posts nothing.
    FrameHost::TMessageRecorder recorder;
    FraSpO2EditHandle = &recorder;
    Profile->UpDown->SetPosition(10);
    Profile->UpDown->BtnUp->click();
    Deliver();
    EXPECT_TRUE(recorder.Requests().isEmpty());
    EXPECT_EQ(Profile->UpDown->Position(), 10);
    Profile->UpDown->BtnDown->click();
    Deliver();
    EXPECT_EQ(recorder.Requests(), QList<int>({WM_SPO2_COMPRESS_FACTOR - WM_USER_BASE}));
    EXPECT_EQ(recorder.Last(WM_SPO2_COMPRESS_FACTOR - WM_USER_BASE).WParam, 9);
    EXPECT_EQ(recorder.Last(WM_SPO2_COMPRESS_FACTOR - WM_USER_BASE).LParam, qintptr(Profile));
    Profile->UpDown->SetPosition(1);
    Profile->UpDown->BtnDown->click();
    Profile->BtnPrint->click();
    Statistics->BtnPrint->click();
    Deliver();
    const int print = WM_SPO2_PRINT_PROFILE - WM_USER_BASE;
    EXPECT_EQ(recorder.Requests(), QList<int>({WM_SPO2_COMPRESS_FACTOR - WM_USER_BASE, print, print}));
    FraSpO2EditHandle = Edit;

    // Without a period a new factor draws nothing.
    Select(0, 701);
    SendWindowMessage(Edit, WM_SPO2_COMPRESS_FACTOR, 3);
    EXPECT_TRUE(spo2->series().isEmpty());
    EXPECT_TRUE(puls->series().isEmpty());
}

TEST_F(SpO2Edit, ZoomingOneChartMovesTheOther)
{
    const int peId = Store(WithEvent());
    CreateFrames();
    Tabs->setCurrentWidget(Profile);
    Select(peId);
    QChart *spo2 = Profile->CrtSpO2->chart();
    QChart *puls = Profile->CrtPuls->chart();
    const auto [min, max] = Range(spo2);
    for (QChart *zoomed : {puls, spo2}) {
        QChart *other = zoomed == puls ? spo2 : puls;
        const qreal from = min + (max - min) * (zoomed == puls ? 0.25 : 0.5), to = max - (max - min) * 0.1;
        FollowTimeAxisRange(ChartTimeAxis(zoomed), from, to);
        // The chart is drawn, tells the editor, and the other one follows; then both rest.
        ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return Range(other) == qMakePair(from, to); }));
        Deliver();
        EXPECT_EQ(Range(zoomed), qMakePair(from, to));
    }
}

// A rectangle drawn from left to right zooms into its time range, again within the zoom; one
// drawn from right to left or upwards shows the whole recording again, also in the chart that
// only followed the zoom; the other chart follows each time.
TEST_F(SpO2Edit, RectangleZoomsInAndDrawnBackwardsShowsTheWhole)
{
    const int peId = Store(WithEvent());
    CreateFrames();
    Tabs->setCurrentWidget(Profile);
    Select(peId);
    QChartView *spo2 = Profile->CrtSpO2;
    QChartView *puls = Profile->CrtPuls;
    const auto whole = Range(spo2->chart());
    const auto followed = [&] {
        return TestEnv::ProcessEventsUntil([&] { return Range(puls->chart()) == Range(spo2->chart()); });
    };
    const auto width = [](QPair<qreal, qreal> R) { return R.second - R.first; };

    Drag(spo2, PlotPoint(spo2, 0.2, 0.5), PlotPoint(spo2, 0.6, 0.5));
    const auto zoomed = Range(spo2->chart());
    EXPECT_NEAR(zoomed.first, whole.first + width(whole) * 0.2, width(whole) * 0.01);
    EXPECT_NEAR(zoomed.second, whole.first + width(whole) * 0.6, width(whole) * 0.01);
    ASSERT_TRUE(followed());
    // Further in, in the pulse chart; a move too short to be a drag changes nothing.
    Drag(puls, PlotPoint(puls, 0.5, 0.3), PlotPoint(puls, 1.0, 0.8));
    const auto closer = Range(puls->chart());
    EXPECT_NEAR(closer.first, zoomed.first + width(zoomed) * 0.5, width(zoomed) * 0.01);
    EXPECT_NEAR(closer.second, zoomed.second, width(zoomed) * 0.01);
    ASSERT_TRUE(followed());
    Drag(puls, PlotPoint(puls, 0.5, 0.5), PlotPoint(puls, 0.5, 0.5) + QPoint(1, 0));
    EXPECT_EQ(Range(puls->chart()), closer);

    const struct
    {
        QChartView *View;
        qreal ToX, ToY;
    } backwards[] = {{puls, 0.1, 0.5}, {spo2, 0.9, 0.1}}; // to the left; to the right but upwards
    for (const auto &b : backwards) {
        SCOPED_TRACE(b.View->objectName().toStdString());
        // In again first, in the other chart: this one only follows, and still knows the whole.
        QChartView *other = b.View == puls ? spo2 : puls;
        Drag(other, PlotPoint(other, 0.3, 0.5), PlotPoint(other, 0.4, 0.5));
        ASSERT_TRUE(followed());
        ASSERT_NE(Range(spo2->chart()), whole);
        Drag(b.View, PlotPoint(b.View, 0.5, 0.6), PlotPoint(b.View, b.ToX, b.ToY));
        EXPECT_EQ(Range(b.View->chart()), whole);
        ASSERT_TRUE(followed());
        EXPECT_EQ(Range(spo2->chart()), whole);
    }
}

// A click on an event bar (no drag) shows its hint; Escape in the SpO2 chart hides it. The times
// over the SpO2 charts name the second: the hint's, and the pointer's read-out.
TEST_F(SpO2Edit, EventBarClickShowsTheHintAndEscapeHidesIt)
{
    const int peId = Store(WithEvent());
    CreateFrames();
    Tabs->setCurrentWidget(Profile);
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage("de"));
    Select(peId);
    QChartView *view = Profile->CrtSpO2;
    QXYSeries *bar = nullptr;
    for (QAbstractSeries *s : view->chart()->series())
        if (s->property("Tag").toInt() == O2EventBarTag)
            bar = qobject_cast<QXYSeries *>(s);
    ASSERT_NE(bar, nullptr);
    const QPoint at = InView(view, view->chart()->mapToPosition((bar->at(0) + bar->at(1)) / 2, bar));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    const QString readout = Profile->findChild<QLabel *>("LblSpO2XPos")->text();
    SetFormatSettings(saved);
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} 22:10:[0-3]\\d$").match(readout).hasMatch())
        << readout.toStdString();
    EXPECT_TRUE(Profile->BalloonHint->isVisible());
    EXPECT_EQ(Profile->BalloonHint->Title(), "Event");
    EXPECT_EQ(Profile->BalloonHint->Description(), "22:10:00 - 22:10:30 [00:00:30]");
    QTest::keyClick(Profile->CrtSpO2, Qt::Key_Escape);
    EXPECT_FALSE(Profile->BalloonHint->isVisible());
}

TEST_F(SpO2Edit, DeletingAPeriodAsksAndTakesItsEvents)
{
    const TestEnv::TFormatLanguage german(QStringLiteral("de")); // the dates and times of the question
    const int peId = Store(WithEvent());
    const int other = Store({{96, 60, 300}}, Start + 1.5 / 24); // the same night, 23:30
    CreateFrames();
    Select(peId);
    const QString events = QStringLiteral("select count(*) from o2events where pe_id = %1").arg(peId);
    ASSERT_EQ(Dm->SelectOneInt(events), 1);

    // Start and end with their times tell the two periods of the night apart.
    Answers() << -2; // "No"
    Edit->ActDeletePeriod->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().last().Text, "Deleting Period");
    EXPECT_EQ(Boxes().last().Text2, "Do you really want to delete period 04.03.2024 22:00 - 04.03.2024 22:20?");
    EXPECT_EQ(Dm->SelectOneInt(QStringLiteral("select count(*) from periods where pe_id = %1").arg(peId)), 1);

    Answers() << -1; // "Yes"
    Edit->ActDeletePeriod->trigger();
    Deliver();
    EXPECT_EQ(Dm->SelectOneInt(QStringLiteral("select count(*) from periods where pe_id = %1").arg(peId)), 0);
    EXPECT_EQ(Dm->SelectOneInt(events), 0);
    EXPECT_EQ(Dm->QrySpO2Periods->FieldByName("PE_ID").AsInteger(), other);
    EXPECT_TRUE(Edit->LblNoEvents->isVisible());
}

TEST(SpO2EditTexts, DeviceAndDuration)
{
    EXPECT_EQ(TFraSpO2Edit::DeviceText("O"), "QX71");
    EXPECT_EQ(TFraSpO2Edit::DeviceText("O2"), "QX71");
    EXPECT_EQ(TFraSpO2Edit::DeviceText("3"), "?");
    EXPECT_EQ(TFraSpO2Edit::DeviceText(""), "");
    // A duration in the long time format; 0 as the number.
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage("de"));
    EXPECT_EQ(TFraSpO2Edit::DurationText(0), "0");
    EXPECT_EQ(TFraSpO2Edit::DurationText(75), "00:01:15");
    EXPECT_EQ(TFraSpO2Edit::DurationText(3725), "01:02:05");
    SetFormatSettings(saved);
}
