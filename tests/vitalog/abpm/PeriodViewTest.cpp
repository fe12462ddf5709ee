// The period view the recording frame draws, on the frame host: the requests of the profile
// pages (time window, additional series, axis alignment), the SpO2 overlay of a stored oximeter
// recording, the night the clocks go forward, the two printouts, and pictures of the six charts.

#include "Abpm2430EditFixture.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QXYSeries>

#include <ctime>

using namespace Abpm;
using namespace VitalogTest;

namespace {

QString Artifacts()
{
    const QString dir = TestEnv::BinaryDir() + QStringLiteral("/artifacts/abpm/");
    QDir().mkpath(dir);
    return dir;
}

QDateTime Local(const QString &When)
{
    return QDateTime::fromString(When, QStringLiteral("yyyy-MM-dd HH:mm"));
}

TDateTime At(const QString &When)
{
    return QDateTimeToDateTime(Local(When));
}

// Counts the window messages of one number posted or sent to a widget.
class TMessageCounter : public QObject
{
public:
    TMessageCounter(QObject *Target, int Msg) : FMsg(Msg) { Target->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() >= QEvent::User && E->type() <= QEvent::User + 0xFF && static_cast<TWindowMessage *>(E)->Msg() == FMsg)
            ++Count;
        return false;
    }

private:
    int FMsg;
};

class PeriodView : public Abpm2430EditTest
{
protected:
    void TearDown() override
    {
        Abpm2430EditTest::TearDown();
        if (FZoneSet) {
            if (FHadZone)
                qputenv("TZ", FOldZone);
            else
                qunsetenv("TZ");
            tzset();
        }
    }
    // The local time zone for the rest of the test.
    void UseZone(const char *Zone)
    {
        FZoneSet = true;
        FHadZone = qEnvironmentVariableIsSet("TZ");
        FOldZone = qgetenv("TZ");
        qputenv("TZ", Zone);
        tzset();
    }

    // An oximeter recording of a patient stored as the read-out stores it: SpO2 of each second
    // from Start (Value(second)), pulse 60.
    int AddSpO2(int PaId, const QString &Start, int Seconds, const std::function<int(int)> &Value)
    {
        TO2MeasArray m;
        const TDateTime start = At(Start);
        for (int s = 0; s < Seconds; ++s)
            m.push_back({quint8(Value(s)), 60, start + s / 86400.0});
        const int peId = O2SaveRecording(Dm->Connection(), PaId, m);
        Dm->Transaction().CommitRetaining();
        return peId;
    }
    // The visible SpO2 curve pieces of a chart (the overlay of the current period).
    static QList<QLineSeries *> O2Pieces(const TLinkList &List)
    {
        QList<QLineSeries *> s;
        for (TListNode *n = List.First(); n; n = n->Next())
            s << static_cast<TO2Serie *>(n)->Serie();
        return s;
    }
    static QList<QAbstractSeries *> EventBars(const QChart *Chart)
    {
        QList<QAbstractSeries *> bars;
        for (QAbstractSeries *s : Chart->series())
            if (ObjectTag(s) == O2EventBarTag)
                bars << s;
        return bars;
    }
    // Chooses an additional series in a page as the user does.
    void ChooseAdditional(TFra2430Profile *Frame, TO2AdditionalSeries Kind)
    {
        Frame->CmbAdditional->setCurrentIndex(Frame->CmbAdditional->findData(int(Kind)));
        emit Frame->CmbAdditional->activated(Frame->CmbAdditional->currentIndex());
        Deliver();
    }
    void ChooseTimeWindow(TFra2430Profile *Frame, int Window)
    {
        Frame->CmbTimeWindow->setCurrentIndex(Frame->CmbTimeWindow->findData(Window));
        emit Frame->CmbTimeWindow->activated(Frame->CmbTimeWindow->currentIndex());
        Deliver();
    }
    // PDF output into a folder of its own, no printer; the "Show" box answered.
    QString PdfOutput()
    {
        const QString dir = TestEnv::NewTempDir("pdf");
        Seed("insert into settings (name, content) values ('DEST_PRINTER', 'NO');"
             "insert into settings (name, content) values ('DEST_PDF', 'YES');"
             "insert into settings (name, content) values ('PDFPATH', '" + dir + "');");
        return dir + "/";
    }
    // Answers the "Show" box that follows a written PDF.
    static void AnswerShowBox()
    {
        AnswerModal(
            [](QWidget *W) {
                ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
                static_cast<QDialog *>(W)->accept();
            },
            3000);
    }
    static QString Run(const QString &Program, const QStringList &Args)
    {
        QProcess p;
        p.start(Program, Args);
        EXPECT_TRUE(p.waitForFinished(30000)) << Program.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << Program.toStdString() << " " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The pixels of the first page of a PDF that are clearly blue (the diastolic points).
    static int BluePixels(const QString &Pdf)
    {
        const QString png = TestEnv::NewTempDir("page") + "/page";
        Run("pdftoppm", {"-r", "100", "-f", "1", "-l", "1", "-singlefile", "-png", Pdf, png});
        const QImage page(png + ".png");
        EXPECT_FALSE(page.isNull()) << Pdf.toStdString();
        int blue = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                blue += c.blue() > 150 && c.red() < 110 && c.green() < 110;
            }
        return blue;
    }

private:
    bool FZoneSet = false;
    bool FHadZone = false;
    QByteArray FOldZone;
};

} // namespace

TEST_F(PeriodView, PagesRequestsReachTheOtherPagesWithoutNewPosts)
{
    AddPeriod(90, RecordingDay());
    Select(90);
    CreateFrames();
    TMessageCounter windows(Edit, WM_2430_TIME_WINDOW), kinds(Edit, WM_ADDITIONAL_SERIES_KIND);
    const qsizetype mainBefore = Main.Messages.size();

    // One day chosen in the MAP page: the other two pages follow, all six axes show the first
    // day from the period's start.
    ChooseTimeWindow(Map, 1);
    EXPECT_EQ(windows.Count, 1);
    for (TFra2430Profile *f : Frames())
        EXPECT_EQ(f->CmbTimeWindow->currentData().toInt(), 1);
    for (QChart *c : SixCharts()) {
        EXPECT_EQ(ChartTimeAxis(c)->min(), TimeAxisX(At("2024-05-06 07:00")));
        EXPECT_EQ(ChartTimeAxis(c)->max(), TimeAxisX(At("2024-05-07 07:00")));
        EXPECT_DOUBLE_EQ(TimeAxisIncrement(ChartTimeAxis(c)), 1.0 / 12);
    }
    // A sender that is none of the pages changes no page.
    SendWindowMessage(Edit, WM_2430_TIME_WINDOW, 0, 0);
    Deliver();
    for (TFra2430Profile *f : Frames())
        EXPECT_EQ(f->CmbTimeWindow->currentData().toInt(), 1);
    ChooseTimeWindow(SysDia, 0);
    EXPECT_EQ(windows.Count, 3);
    for (QChart *c : SixCharts())
        EXPECT_EQ(ChartTimeAxis(c)->max(), TimeAxisX(At("2024-05-07 09:00")));

    // No additional series chosen in the PP page: copied into the other two, and only the
    // page's own post reaches the frame and the main window.
    ChooseAdditional(PP, TO2AdditionalSeries::asNone);
    EXPECT_EQ(kinds.Count, 1);
    for (TFra2430Profile *f : Frames())
        EXPECT_EQ(f->AdditionalSeries(), TO2AdditionalSeries::asNone);
    int relayed = 0;
    for (qsizetype i = mainBefore; i < Main.Messages.size(); ++i)
        relayed += Main.Messages[i].Msg == WM_ADD_SERIES_2430_CHANGED - WM_USER_BASE;
    EXPECT_EQ(relayed, 1);
    ChooseAdditional(Map, TO2AdditionalSeries::asPuls);
    EXPECT_EQ(kinds.Count, 2);
    EXPECT_EQ(SysDia->AdditionalSeries(), TO2AdditionalSeries::asPuls);
    EXPECT_TRUE(Edit->SerPuls()->isVisible());

    // A chart drawn at another range: the other five axes take it, once each, and stay there
    // when the charts repaint and post their own alignment.
    QCategoryAxis *from = ChartTimeAxis(Map->LowerChart());
    const qreal min = TimeAxisX(At("2024-05-06 12:00")), max = TimeAxisX(At("2024-05-06 18:00"));
    SetTimeAxisRange(from, min, max);
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QChart *c : SixCharts())
        spies << std::make_shared<QSignalSpy>(ChartTimeAxis(c), &QValueAxis::rangeChanged);
    SendWindowMessage(Edit, WM_ALIGN_TIME_AXES, qintptr(Map->LowerChart()), qintptr(Map));
    Deliver();
    for (int i = 0; i < 6; ++i) {
        QCategoryAxis *x = ChartTimeAxis(SixCharts()[i]);
        EXPECT_EQ(x->min(), min) << i;
        EXPECT_EQ(x->max(), max) << i;
        EXPECT_EQ(spies[i]->count(), x == from ? 0 : 1) << i;
    }
}

TEST_F(PeriodView, SpO2OverlayOfTheEarliestOverlappingRecordingOnlyWithSpO2)
{
    Seed("insert into patients (pa_id, pa_no, name) values (601, '2430-2', 'Winter');");
    AddPeriod(91, {{"2024-05-06 08:00"}, {"2024-05-06 23:00", 110, 70, 60, 1}, {"2024-05-07 08:30"}});
    // Before the period, another patient's, the earliest overlapping (96 with a 20-second dip
    // to 85, one event), a later overlapping one.
    AddSpO2(600, "2024-05-05 22:00", 600, [](int) { return 90; });
    AddSpO2(601, "2024-05-06 07:30", 600, [](int) { return 91; });
    AddSpO2(600, "2024-05-06 22:00", 3600, [](int s) { return s >= 1800 && s < 1820 ? 85 : 96; });
    AddSpO2(600, "2024-05-07 01:00", 600, [](int) { return 93; });
    Select(91);
    CreateFrames();
    ASSERT_EQ(SysDia->AdditionalSeries(), TO2AdditionalSeries::asPuls);
    const QList<QLineSeries *> pieces = O2Pieces(Edit->O2SeriesList());
    ASSERT_FALSE(pieces.isEmpty());
    QList<qreal> values;
    for (QLineSeries *s : pieces) {
        EXPECT_EQ(s->chart(), SysDia->LowerChart());
        for (const QPointF &p : s->points())
            if (!values.contains(p.y()))
                values << p.y();
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values.first(), 85);
    EXPECT_EQ(values.last(), 96);
    EXPECT_GE(pieces.first()->at(0).x(), TimeAxisX(At("2024-05-06 22:00")));
    EXPECT_LE(pieces.last()->points().last().x(), TimeAxisX(At("2024-05-06 23:00")));

    struct TCase
    {
        TO2AdditionalSeries Kind;
        bool SpO2;
    } cases[] = {{TO2AdditionalSeries::asPuls, false}, {TO2AdditionalSeries::asO2, true}, {TO2AdditionalSeries::asPuls, false}};
    for (const TCase &c : cases) {
        if (c.Kind != SysDia->AdditionalSeries())
            ChooseAdditional(SysDia, c.Kind);
        for (QLineSeries *s : pieces)
            EXPECT_EQ(s->isVisible(), c.SpO2);
        const QList<QAbstractSeries *> bars = EventBars(SysDia->LowerChart());
        ASSERT_EQ(bars.size(), 1);
        EXPECT_EQ(bars[0]->isVisible(), c.SpO2);
        EXPECT_EQ(Edit->SerLmtSpO2()->isVisible(), c.SpO2);
        EXPECT_EQ(Edit->SerPuls()->isVisible(), !c.SpO2);
        EXPECT_EQ(Edit->SerLmtPulsNight()->isVisible(), !c.SpO2);
        for (TFra2430Profile *f : Frames())
            EXPECT_EQ(LeftAxis(f->LowerChart())->titleText(), c.SpO2 ? "SpO2 [%]" : "Puls [1/min]");
        // The legend names no curve and no event bar, however often they were switched.
        const QStringList limits = c.SpO2 ? QStringList{"SpO2 Limit      :  88"}
                                          : QStringList({"PUL Limit Day   : 110", "PUL Limit Night : 100"});
        for (QLegendMarker *m : SysDia->LowerChart()->legend()->markers())
            if (m->isVisible()) {
                EXPECT_TRUE(limits.contains(m->series()->name())) << m->series()->name().toStdString();
            }
        if (c.SpO2) {
            EXPECT_EQ(LeftAxis(SysDia->LowerChart())->min(), 60);
            EXPECT_EQ(LeftAxis(SysDia->LowerChart())->max(), 100);
        }
    }
    // A click on the event bar: start and end as times of day, the 20-second dip as a duration
    // (never a time of day with AM or PM).
    {
        const TFormatSettings saved = FormatSettings();
        SetFormatSettings(FormatSettingsForLanguage("en-US"));
        auto *bar = qobject_cast<QXYSeries *>(EventBars(SysDia->LowerChart()).value(0));
        ASSERT_TRUE(bar);
        emit bar->clicked(bar->at(0));
        SetFormatSettings(saved);
        const QString hint = Edit->BalloonHint()->text();
        EXPECT_TRUE(hint.contains(QRegularExpression(" - .* \\[00:00:2[01]\\]$"))) << hint.toStdString();
        EXPECT_TRUE(hint.contains("10:30:")) << hint.toStdString();
        Edit->BalloonHint()->hide();
    }
    SysDia->LowerChart()->scene()->views().first()->grab().save(Screenshots() + "abpm_spo2_overlay.png");

    // A click on an event bar names it in the program's language.
    Dm->siLangDispatcher()->SetActiveLanguage(1);
    auto *bar = static_cast<QLineSeries *>(EventBars(SysDia->LowerChart()).value(0));
    ASSERT_TRUE(bar);
    emit bar->clicked(bar->at(0));
    Dm->siLangDispatcher()->SetActiveLanguage(2);
    EXPECT_TRUE(Edit->BalloonHint()->text().startsWith("<b>Ereignis</b><br>")) << Edit->BalloonHint()->text().toStdString();
    Edit->BalloonHint()->hide();

    // The overlay of a period without an overlapping recording: none.
    AddPeriod(92, {{"2024-06-01 08:00"}}, "2024-06-01 07:00", "2024-06-02 07:00");
    Dm->Qry2430Periods->Refresh();
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(92));
    EXPECT_FALSE(Edit->O2SeriesList().IsFilled());
    EXPECT_TRUE(EventBars(SysDia->LowerChart()).isEmpty());
}

TEST_F(PeriodView, SpringForwardNightReadingAndSpO2SampleShareOneX)
{
    UseZone("Europe/Berlin");
    // 26 March 2023: the clocks go from 02:00 to 03:00. The recording runs from 23:00; the
    // reading of 03:30 was taken 3.5 hours later, when the oximeter's second 12,599 was taken,
    // its value 91 among values of 97.
    const int sampleAt = int(3.5 * 3600) - 1;
    AddPeriod(93, {{"2023-03-25 22:00", 120, 80, 70, 1}, {"2023-03-26 01:00", 110, 70, 60, 1},
                   {"2023-03-26 03:30", 112, 72, 62, 1}, {"2023-03-26 07:00", 130, 85, 75}},
              "2023-03-25 22:00", "2023-03-26 08:00");
    Exec("update periods set daystart = '2000-01-01 06:00' where pe_id = 93");
    AddSpO2(600, "2023-03-25 23:00", 8 * 3600, [sampleAt](int s) { return s == sampleAt ? 91 : 97; });
    AppRegSettings()->WrInteger("SPO2\rCompressFactor", 1);
    Select(93);
    CreateFrames();
    QXYSeries *sys = Series(SysDia->UpperChart(), "Sys");
    ASSERT_TRUE(sys);
    ASSERT_EQ(sys->count(), 4);
    const qreal readingX = sys->at(2).x();
    EXPECT_EQ(readingX - sys->at(1).x(), 1.5 * 3600000); // 01:00 to 03:30 took 1.5 hours
    int found = 0;
    for (QLineSeries *s : O2Pieces(Edit->O2SeriesList()))
        for (const QPointF &p : s->points())
            if (p.x() == readingX) {
                ++found;
                EXPECT_EQ(p.y(), 91);
            }
    EXPECT_EQ(found, 1);

    // The first day: labels every two hours in local time; there is no 02:00 that night.
    ChooseTimeWindow(SysDia, 1);
    QCategoryAxis *x = ChartTimeAxis(SysDia->UpperChart());
    QStringList labels;
    for (const QString &l : x->categoriesLabels())
        labels << QString(l).remove(QChar(0x200B));
    const auto label = [](const char *When) { return FormatDateTime(FormatSettings().ShortTimeFormat, At(When)); };
    EXPECT_TRUE(labels.contains(label("2023-03-26 00:00"))) << labels.join(",").toStdString();
    EXPECT_FALSE(labels.contains(FormatDateTime(FormatSettings().ShortTimeFormat, 2.0 / 24)));
    ASSERT_TRUE(labels.contains(label("2023-03-26 04:00")));
    for (const QString &l : x->categoriesLabels())
        if (QString(l).remove(QChar(0x200B)) == label("2023-03-26 04:00")) {
            EXPECT_EQ(x->endValue(l), TimeAxisX(At("2023-03-26 04:00")));
        }
    // The day limit starts at 06:00 local time, 7 hours after 22:00.
    ASSERT_TRUE(Edit->SerLmtPulsNight());
    EXPECT_EQ(Edit->SerLmtPulsNight()->at(0).x() - sys->at(0).x(), 7 * 3600000.0);
}

TEST_F(PeriodView, PrintsTheReadingsTableAndTheProfileSheet)
{
    AddPeriod(94, RecordingDay());
    AddPeriod(95, {}, "2024-06-03 07:00", "2024-06-04 07:00");
    Select(94);
    DrawCover = false;
    DrawLimits = false;
    CreateFrames();
    const QString pdf = PdfOutput();

    // The readings table: every counted reading with its time and values.
    AnswerShowBox();
    Edit->ActPrint->trigger();
    ASSERT_TRUE(QFile::exists(pdf + "tm_2430-1_20240506_070000_m.pdf"));
    const QString text = Run("pdftotext", {"-layout", pdf + "tm_2430-1_20240506_070000_m.pdf", "-"}).simplified();
    for (const TReading &r : RecordingDay()) {
        if (r.Exclude)
            continue;
        const QString line = Local(r.When).toString("HH:mm") + QStringLiteral(" %1 %2 %3").arg(r.Sys).arg(r.Dia).arg(r.Pulse);
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    }
    EXPECT_TRUE(Boxes().isEmpty());

    // The profile sheet in point mode: the connectors carry SYS and DIA, their blue points
    // are on the page; a period without readings has none.
    AnswerShowBox();
    SysDia->BtnPrint->click();
    Deliver();
    ASSERT_TRUE(QFile::exists(pdf + "tm_2430-1_20240506_070000_sys.pdf"));
    const int withReadings = BluePixels(pdf + "tm_2430-1_20240506_070000_sys.pdf");
    ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(95));
    AnswerShowBox();
    SysDia->BtnPrint->click();
    Deliver();
    ASSERT_TRUE(QFile::exists(pdf + "tm_2430-1_20240603_070000_sys.pdf"));
    const int without = BluePixels(pdf + "tm_2430-1_20240603_070000_sys.pdf");
    EXPECT_GT(withReadings, without + 20) << withReadings << " " << without;
    QFile::remove(Artifacts() + "tm_2430-1_20240506_070000_sys.pdf");
    QFile::copy(pdf + "tm_2430-1_20240506_070000_sys.pdf", Artifacts() + "tm_2430-1_20240506_070000_sys_points.pdf");
}

// Pictures of the six charts, and in them the curves where the readings stand: at each
// reading's time and value (of the period, of the reference period laid onto its days, and the
// SpO2 overlay's seconds) the picture shows the curve's colour.
TEST_F(PeriodView, PicturesOfTheSixCharts)
{
    const QList<TReading> day = RecordingDay();
    // Reference values clear of the period's curves and limit lines at the same times.
    const QList<TReading> reference = {
        {"2024-04-02 09:00", 160, 100, 88}, {"2024-04-02 15:00", 150, 96, 80}, {"2024-04-03 01:00", 128, 78, 66, 1}};
    AddPeriod(96, day);
    AddPeriod(97, reference, "2024-04-02 08:00", "2024-04-03 08:00");
    auto spo2 = [](int s) { return s % 3600 < 30 ? 84 : 94 + s / 1800 % 4; };
    AddSpO2(600, "2024-05-06 22:00", 8 * 3600, spo2);
    Select(96);
    CreateFrames();
    SendWindowMessage(Edit, WM_2430_REFERENCE_PERIOD, 97, qintptr(SysDia));
    Deliver();
    ChooseAdditional(SysDia, TO2AdditionalSeries::asO2);

    // What each curve must show: chart index, series title and tag, (time, value) points.
    struct TCurve
    {
        int Chart;
        QString Title;
        int Tag;
        QList<QPair<TDateTime, int>> Points;
    };
    QList<TCurve> curves = {{0, "Sys", 0, {}}, {0, "Dia", 0, {}}, {2, "MAP", 0, {}}, {4, "PP", 0, {}},
                            {0, "Sys", -1, {}}, {0, "Dia", -1, {}}, {2, "MAP", -1, {}}, {4, "PP", -1, {}},
                            {1, "", 0, {}}};
    auto add = [&curves](int First, const TReading &R, TDateTime When) {
        const int values[4] = {R.Sys, R.Dia, R.Dia + int(std::lround((R.Sys - R.Dia) / 3.0)), R.Sys - R.Dia};
        for (int k = 0; k < 4; ++k)
            curves[First + k].Points << qMakePair(When, values[k]);
    };
    for (const TReading &r : day)
        if (r.Exclude == 0)
            add(0, r, At(r.When));
    const TDateTime shift = At("2024-05-06 00:00") - At("2024-04-02 00:00"); // the reference laid onto the period's days
    for (const TReading &r : reference)
        add(4, r, At(r.When) + shift);
    for (int s = 15 * 60; s < 8 * 3600; s += 30 * 60) // mid-way between the SpO2 steps
        curves[8].Points << qMakePair(At("2024-05-06 22:00") + s / 86400.0, spo2(s));

    const QString names[] = {"sysdia_upper", "sysdia_lower", "map_upper", "map_lower", "pp_upper", "pp_lower"};
    QImage pictures[6];
    for (int i = 0; i < 6; ++i) {
        QChart *c = SixCharts()[i];
        ASSERT_FALSE(c->scene()->views().isEmpty());
        const QString file = Artifacts() + "period_view_" + names[i] + ".png";
        QFile::remove(file);
        QGraphicsView *view = c->scene()->views().first();
        view->resize(1100, 420);
        pictures[i] = view->grab().toImage();
        EXPECT_TRUE(pictures[i].save(file)) << file.toStdString();
    }
    for (const TCurve &curve : curves) {
        SCOPED_TRACE(QStringLiteral("chart %1, %2 %3").arg(names[curve.Chart], curve.Title).arg(curve.Tag).toStdString());
        QChart *c = SixCharts()[curve.Chart];
        QXYSeries *series = Series(c, curve.Title, curve.Tag);
        ASSERT_TRUE(series && series->isVisible());
        QGraphicsView *view = c->scene()->views().first();
        const QImage &picture = pictures[curve.Chart];
        const qreal scale = picture.devicePixelRatio();
        const QColor colour = series->pen().color();
        int shown = 0;
        for (const auto &[when, value] : curve.Points) {
            const qreal x = TimeAxisX(when);
            if (x < ChartTimeAxis(c)->min() || x > ChartTimeAxis(c)->max())
                continue; // outside the time window
            ++shown;
            const QPoint at = view->mapFromScene(c->mapToScene(c->mapToPosition(QPointF(x, value), series)));
            // The curve's colour within two pixels of the point: a pixel whose channels stand as
            // the colour's do (red over green and blue for red, red and blue over green for
            // purple), also where a thin line is smoothed against the white ground.
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const QColor p = picture.pixelColor(QPoint(int((at.x() + dx) * scale), int((at.y() + dy) * scale)));
                    const int want[3] = {colour.red(), colour.green(), colour.blue()};
                    const int got[3] = {p.red(), p.green(), p.blue()};
                    found = true;
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b)
                            if (want[a] - want[b] >= 100 && got[a] - got[b] < 40)
                                found = false;
                }
            EXPECT_TRUE(found) << FormatDateTime("yyyy-mm-dd hh:nn:ss", when).toStdString() << " " << value << " at "
                               << at.x() << "," << at.y();
        }
        EXPECT_GE(shown, 3);
    }
}
