// The 24-hour statistics page: every figure of the page against the test's own computation
// over the period's readings, the edge cases of the figures, the pages in English and German
// against their golden files, the no-data page, and the artifacts of a recording day (the
// fixture database, both pages, the profile sheet as PDF) in build/artifacts/abpm/.

#include "Abpm2430Fixture.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/views/UntStatPage.h"

#include <QChart>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTextBrowser>

using namespace Abpm;
using namespace VitalogTest;

namespace {

// Checks the statistics page by working out its figures a second time and comparing the whole HTML
// text. A test stores readings as a period, selects it and calls SetStatistics; OwnValues then
// computes the expected figures through the same database transaction and OwnPage puts them into
// the frame's own template. Golden files pin the markup and wording that this comparison borrows
// from the frame. The order of Quantities and Parts is shared: it gives the columns and rows of
// TLimits, the indexes into TOwnStatistics and the pieces of page keys such as SYS_MIN_ALL.
const char *const Quantities[5] = {"SYS", "DIA", "PULS", "MAP", "PP"};
const char *const Parts[3] = {"ALL", "DAY", "NIGHT"};

QString D(double Value)
{
    return FloatToStrLocale(Value, 1);
}

// Creates the folder on every call, so a test can write there without preparing it. The result
// ends in a slash, and callers append the bare file name.
QString Artifacts()
{
    const QString dir = TestEnv::BinaryDir() + QStringLiteral("/artifacts/abpm/");
    QDir().mkpath(dir);
    return dir;
}

class StatisticsPage : public Abpm2430Test
{
protected:
    // The limits the test expects: the statistics defaults, then the rows it set.
    struct TLimits
    {
        // Rows follow Parts and columns follow Quantities. The one default that differs between
        // the parts is MAP, 110 by day and 100 otherwise.
        int Values[3][5] = {{135, 85, 100, 100, 50}, {135, 85, 100, 110, 50}, {135, 85, 100, 100, 50}};
    };

    // The page as the test computes it: the frame's template, every key replaced by the test's own
    // figures in the frame's texts.
    QMap<QString, QString> OwnValues(const TFra2430Statistics &F, int PeId, const TLimits &L)
    {
        const TOwnStatistics s = TOwnStatistics::Of(Dm->Transaction(), PeId, L.Values);
        QMap<QString, QString> v;
        const auto txt = [&F](const char *Id) { return F.siLang->GetTextOrDefault(QLatin1String(Id)); };
        v["2430_ACTIVE_FILTER"] = s.FilterRemark.isEmpty() ? QString() : "<p>" + s.FilterRemark + "</p>";
        v["PERIOD_START_END"] = F.PeriodStartEnd();
        for (int p = 0; p < 3; ++p) {
            const QString part = Parts[p];
            // The share of valid readings stands behind the count of the whole period alone: 23 of
            // 24 gives "23 (≙ 95.8%)", while day and night show the bare count.
            v["COUNT_" + part] = QString::number(s.Parts[p].Count) + (p == 0 ? " (\u2259 " + D(s.ValidRate) + "%)" : QString());
            for (int q = 0; q < 5; ++q) {
                const auto &x = s.Parts[p].Values[q];
                const QString k = QString(Quantities[q]) + "_";
                // A part without readings has no minimum or maximum, and the page prints 0 for it.
                v[k + "MIN_" + part] = QString::number(x.Min().value_or(0));
                v[k + "MAX_" + part] = QString::number(x.Max().value_or(0));
                v[k + "AVG_" + part] = D(x.Avg());
                v[k + "STDDEV_" + part] = D(x.StdDev());
                v[k + "LIMIT_" + part] = D(x.AboveLimit()) + "%";
            }
        }
        // No surge is a dash, which keeps it apart from a computed surge of 0.
        v["MBPS"] = s.Mbps ? D(*s.Mbps) + txt("IDS_271") : QString("-");
        for (int q = 0; q < 5; ++q) {
            const double d = s.Parts[1].Values[q].Avg(), n = s.Parts[2].Values[q].Avg();
            // The sign is dropped here, so the direction shows in the text alone. Averages of 135
            // by day and 0 at night give 100.0%. The test for d > 0 also avoids a division by zero
            // when there are no day readings.
            v[QString(Quantities[q]) + "_DIFF"] = D(d > 0 ? std::fabs((d - n) / d * 100) : 0) + "%";
            // Equal averages count as a rise, because d - n must be above 0 for a fall. Without a
            // day average the text stays empty.
            v[QString(Quantities[q]) + "_DIFF_TEXT"] = d > 0 ? txt(d - n > 0 ? "IDS_262" : "IDS_263") + txt("IDS_264") : QString();
        }
        // The first element has to name std::pair, since the type of the list is deduced from it;
        // the plain braces after it then convert.
        for (const auto &[key, id] : {std::pair{"2430_H1_TITLE", "IDS_293"}, {"2430_H2_TOTAL", "IDS_295"}, {"2430_H2_DAY", "IDS_297"},
                                      {"2430_H2_NIGHT", "IDS_299"}, {"2430_H2_MBPS", "IDS_301"}})
            v[key] = txt(id);
        return v;
    }
    QString OwnPage(const TFra2430Statistics &F, const QMap<QString, QString> &Values)
    {
        // Because the template comes from the frame, a wrong template would pass this comparison.
        // The golden files cover that.
        QString page = F.Template();
        for (auto it = Values.begin(); it != Values.end(); ++it)
            ReplaceStatKey(page, it.key(), it.value());
        // These three keys are replaced with the extra argument true, so they are kept out of the
        // map that OwnValues returns.
        ReplaceStatKey(page, "2430_P_MEAS", F.siLang->GetTextOrDefault("IDS_303"), true);
        ReplaceStatKey(page, "2430_TH_AVG", F.siLang->GetTextOrDefault("IDS_305"), true);
        ReplaceStatKey(page, "2430_TH_STDDEV", F.siLang->GetTextOrDefault("IDS_307"), true);
        return page;
    }
    static QString Golden(const QString &Name)
    {
        return QString::fromUtf8(TestEnv::GetFile(TestEnv::SourceDir() + "/tests/vitalog/abpm/golden/" + Name));
    }
    static void Keep(const QString &Name, const QString &Text) { TestEnv::PutFile(Artifacts() + Name, Text.toUtf8()); }
};

} // namespace

TEST_F(StatisticsPage, EdgeCasesAgainstOwnComputation)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    const struct
    {
        const char *Label;
        // A reading lists its time, Sys, Dia, Pulse, a flag that is 1 for the night readings, and
        // the exclude code; values at the end may be left out.
        QList<TReading> Readings;
        QList<QPair<QString, QString>> Rows; // settings rows
        // Figures written by hand that pin the test's own computation. They are compared with
        // OwnValues, and the page is tied to them through the comparison of the full text.
        QList<QPair<QString, QString>> Expect;
    } cases[] = {
        {"every reading excluded",
         {{"2024-05-06 08:00", 120, 80, 70, 0, 1}, {"2024-05-06 23:00", 110, 70, 60, 1, 1}},
         {},
         {{"COUNT_ALL", "0 (\u2259 0.0%)"}, {"COUNT_DAY", "0"}, {"SYS_MIN_ALL", "0"}, {"SYS_MAX_NIGHT", "0"}, {"SYS_AVG_ALL", "0.0"},
          {"DIA_STDDEV_ALL", "0.0"}, {"SYS_LIMIT_ALL", "0.0%"}, {"MBPS", "-"}, {"SYS_DIFF", "0.0%"},
          {"SYS_DIFF_TEXT", ""}, {"PP_DIFF", "0.0%"}}},
        {"readings only by day",
         {{"2024-05-06 08:00", 130, 85}, {"2024-05-06 09:00", 140, 90}},
         {},
         {{"SYS_DIFF", "100.0%"}, {"SYS_DIFF_TEXT", "Fall at night"}, {"COUNT_NIGHT", "0"}, {"SYS_AVG_NIGHT", "0.0"},
          {"COUNT_ALL", "2 (\u2259 100.0%)"}}},
        {"equal day and night averages",
         {{"2024-05-06 08:00", 120, 80}, {"2024-05-06 09:00", 130, 84}, {"2024-05-06 23:00", 125, 82, 70, 1},
          {"2024-05-07 01:00", 125, 82, 70, 1}},
         {},
         {{"SYS_DIFF", "0.0%"}, {"SYS_DIFF_TEXT", "Rise at night"}, {"DIA_DIFF_TEXT", "Rise at night"}}},
        {"a part of one reading",
         {{"2024-05-06 08:00", 120, 80}, {"2024-05-06 09:00", 150, 90}, {"2024-05-06 23:00", 110, 70, 60, 1}},
         {},
         {{"SYS_STDDEV_NIGHT", "0.0"}, {"SYS_MIN_NIGHT", "110"}, {"SYS_STDDEV_DAY", "21.2"}}},
        {"exclude 2 counts nowhere",
         {{"2024-05-06 08:00", 120, 80}, {"2024-05-06 09:00", 130, 80}, {"2024-05-06 10:00", 250, 80, 70, 0, 2}},
         {},
         {{"COUNT_ALL", "2 (\u2259 100.0%)"}, {"SYS_MAX_ALL", "130"}}},
        {"23 of 24 readings", RecordingDay(), {}, {{"COUNT_ALL", "23 (\u2259 95.8%)"}, {"MBPS", "37.5 mmHg"}}},
        // An afternoon and evening: no morning, so no surge (not a surge of 0).
        {"14:00 to 22:15 without a morning",
         {{"2024-12-10 14:00", 132, 84}, {"2024-12-10 17:00", 128, 82}, {"2024-12-10 20:00", 124, 80},
          {"2024-12-10 22:15", 118, 74, 66, 1}},
         {},
         {{"MBPS", "-"}, {"SYS_AVG_DAY", "128.0"}}},
        // A morning after the night: 07:00 and 08:30 (136) against the night's lowest 108 and its
        // neighbours 112 and 116 (112).
        {"a morning after the night",
         {{"2024-12-10 22:30", 116, 74, 66, 1}, {"2024-12-11 02:00", 108, 70, 60, 1}, {"2024-12-11 04:00", 112, 72, 62, 1},
          {"2024-12-11 07:00", 134, 86}, {"2024-12-11 08:30", 138, 88}, {"2024-12-11 10:00", 150, 90}},
         {},
         {{"MBPS", "24.0 mmHg"}}},
        {"a limit of 135: 136 above, 135 not",
         {{"2024-05-06 08:00", 135, 80}, {"2024-05-06 09:00", 136, 80}},
         {{"2430_LIMIT_SYS_TOTAL", "135"}, {"2430_LIMIT_SYS_DAY", "abc"}},
         {{"SYS_LIMIT_ALL", "50.0%"}, {"SYS_LIMIT_DAY", "50.0%"}}},
        // MAP 110 and 111 (150/90, 153/90): above the day's 110 once, above the whole's 100 twice;
        // PP 60 and 63 above 50; pulse 70 below 100.
        {"no limit rows: the defaults",
         {{"2024-05-06 08:00", 150, 90}, {"2024-05-06 09:00", 153, 90}},
         {},
         {{"MAP_LIMIT_DAY", "50.0%"}, {"MAP_LIMIT_ALL", "100.0%"}, {"PP_LIMIT_ALL", "100.0%"}, {"PULS_LIMIT_ALL", "0.0%"},
          {"DIA_LIMIT_ALL", "100.0%"}}},
    };
    // One frame serves all cases, so figures left over from the case before would show up as a
    // difference.
    TFra2430Statistics frame;
    // This text stays the same even for the cases in December: OwnValues reads it back from the
    // frame, so it need not match the readings.
    frame.SetPeriodStartEnd("5/6/2024-5/7/2024");
    int pe = 80;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        // Limit rows of an earlier case would otherwise still apply, and the case that expects the
        // defaults would fail.
        Exec("delete from settings where name starting with '2430_LIMIT_'");
        TLimits limits;
        for (const auto &row : c.Rows) {
            Exec("insert into settings (name, content) values ('" + row.first + "', '" + row.second + "')");
            bool ok = false;
            const int value = row.second.toInt(&ok);
            const int part = row.first.endsWith("TOTAL") ? 0 : row.first.endsWith("DAY") ? 1 : 2;
            // Mirrors how a settings row is expected to act: 2430_LIMIT_SYS_DAY goes to row 1,
            // column 0. The content "abc" leaves ok false, so the default of 135 stays in force.
            for (int q = 0; q < 5; ++q)
                if (ok && row.first.contains(QString("_") + Quantities[q] + "_"))
                    limits.Values[part][q] = value;
        }
        // A fresh id per case, starting at 81, keeps the readings of the cases apart. The limit
        // rows, the period and its selection must all be in place before SetStatistics draws the
        // page.
        AddPeriod(++pe, c.Readings);
        Select(pe);
        frame.SetStatistics(pe);
        const QMap<QString, QString> own = OwnValues(frame, pe, limits);
        EXPECT_EQ(frame.PageText(), OwnPage(frame, own));
        for (const auto &e : c.Expect)
            EXPECT_EQ(own.value(e.first), e.second) << e.first.toStdString();
        // A key that neither side fills would look the same in both pages and pass the comparison
        // above, so leftover key openings are searched for separately.
        EXPECT_FALSE(frame.PageText().contains("[#"));
    }
    // The start-time labels follow the current period row.
    EXPECT_EQ(frame.LblDayStart->text(), "07:00");
    EXPECT_EQ(frame.LblNightStart->text(), "22:00");
}

TEST_F(StatisticsPage, NoDataPageAndButtons)
{
    TFra2430Statistics frame;
    // A text unlike the period's 07:00, so that an overwritten label would be noticed.
    frame.LblDayStart->setText("06:30");
    frame.SetStatistics(0);
    EXPECT_EQ(frame.PageText(), Golden("Stat2430_nodata_en.html"));
    Keep("Stat2430_nodata_en.html", frame.PageText());
    EXPECT_EQ(frame.WebBrowser->toPlainText().trimmed(), "24-hour measurement statistics\nNo data available\nOrvana Vitalog NX");
    EXPECT_EQ(frame.LblDayStart->text(), "06:30"); // the labels keep their text
    EXPECT_FALSE(QFile::exists(StatPageFolder() + "vl4_stat.html"));

    frame.BtnModifyPeriod->click();
    frame.BtnPrint->click();
    // The clicks are checked through the messages they send, so these are delivered before the
    // editor's list is read. The list keeps the order of the clicks.
    Deliver();
    EXPECT_EQ(Editor.Requests(), QList<int>({0x13, 0x0A}));
    EXPECT_EQ(Editor.Messages[0].WParam, ptStatistics);
    EXPECT_EQ(Editor.Messages[1].WParam, ptStatistics);
    // The print request carries the frame's address as an integer, which is valid only as long as
    // the frame lives.
    EXPECT_EQ(Editor.Messages[1].LParam, qintptr(&frame));
}

// Readings that could not be read: the page says so in place of "no data" (the lists' text,
// shown as text), under the start times of the period row, or none without a row (no other
// patient's times).
TEST_F(StatisticsPage, NotReadPage)
{
    TFra2430Statistics frame;
    // 0 has to come first: once period 90 is selected there is a current row, and the case without
    // one could no longer be shown.
    for (const int pe : {0, 90}) {
        SCOPED_TRACE(pe);
        if (pe) {
            AddPeriod(pe, RecordingDay());
            Select(pe);
        }
        // Neither text matches an expected result, so a label that ShowNotRead left alone would
        // fail in both rounds.
        frame.LblDayStart->setText("06:30");
        frame.LblNightStart->setText("21:30");
        frame.ShowNotRead();
        EXPECT_EQ(frame.WebBrowser->toPlainText().trimmed(),
                  "24-hour measurement statistics\n< Not read \u2013 no connection to the database >\nOrvana Vitalog NX");
        EXPECT_EQ(frame.LblDayStart->text() + ' ' + frame.LblNightStart->text(), pe ? "07:00 22:00" : "--:-- --:--");
    }
}

TEST_F(StatisticsPage, GoldenPagesAndArtifacts)
{
    AddPeriod(90, RecordingDay(), "2024-05-06 07:00", "2024-05-07 09:00", "Patientin schlief schlecht.\r\nMessung am Arbeitsplatz.");
    Select(90);
    // English, then German (texts of the German tables, decimal comma).
    const TFormatSettings saved = FormatSettings();
    const struct
    {
        const char *Tag;
        int Language;
        const char *Period;
    } languages[] = {{"en", 2, "5/6/2024-5/7/2024"}, {"de", 1, "06.05.2024-07.05.2024"}};
    for (const auto &l : languages) {
        SCOPED_TRACE(l.Tag);
        // The format settings and the language are global. Both are switched before the frame is
        // built, and both are put back after the loop, so the profile sheet below is made in
        // English.
        SetFormatSettings(FormatSettingsForLanguage(l.Tag));
        Dm->siLangDispatcher()->SetActiveLanguage(l.Language);
        Dm->UpdateStrings();
        TFra2430Statistics frame;
        frame.SetPeriodStartEnd(l.Period);
        frame.resize(1200, 900);
        frame.SetStatistics(90);
        const QString name = QStringLiteral("Stat2430_%1.html").arg(l.Tag);
        // Kept before the comparison, so the page is there to look at when it differs from the
        // golden file.
        Keep(name, frame.PageText());
        EXPECT_EQ(frame.PageText(), Golden(name));
        // The default limits fit because this test inserts no 2430_LIMIT_ rows.
        EXPECT_EQ(frame.PageText(), OwnPage(frame, OwnValues(frame, 90, TLimits())));
        frame.grab().save(Screenshots() + QStringLiteral("abpm_statistics_%1.png").arg(l.Tag));
    }
    SetFormatSettings(saved);
    Dm->siLangDispatcher()->SetActiveLanguage(2);
    Dm->UpdateStrings();

    // The profile sheet of the Sys/Dia page as the program writes it, with the readings drawn as
    // the recording frame draws them.
    TFra2430ProfileSysDia sysDia;
    sysDia.resize(1250, 700);
    auto *sys = new QLineSeries, *dia = new QLineSeries, *pulse = new QLineSeries;
    sys->setColor(Qt::red);
    dia->setColor(Qt::blue);
    pulse->setColor(Qt::red);
    for (const TReading &r : RecordingDay())
        if (r.Exclude == 0) {
            // The points and the axis range below both go through TimeAxisX, so they share one
            // scale.
            const qreal x = TimeAxisX(QDateTimeToDateTime(QDateTime::fromString(r.When, "yyyy-MM-dd HH:mm")));
            sys->append(x, r.Sys);
            dia->append(x, r.Dia);
            pulse->append(x, r.Pulse);
        }
    for (auto [chart, series] : {std::pair{sysDia.UpperChart(), sys}, {sysDia.UpperChart(), dia}, {sysDia.LowerChart(), pulse}}) {
        // The chart takes ownership of the series here. This must precede attachAxis, which
        // refuses a series that is not in a chart.
        chart->addSeries(series);
        for (QAbstractAxis *a : chart->axes())
            series->attachAxis(a);
        // The range is that of the period, 07:00 to 09:00 the next day, not that of the readings.
        SetTimeAxisRange(ChartTimeAxis(chart), TimeAxisX(EncodeDateTime(2024, 5, 6, 7, 0, 0)), TimeAxisX(EncodeDateTime(2024, 5, 7, 9, 0, 0)));
    }
    sysDia.LblActiveFilter->setText("[FILTER ±40 mmHg]");
    Seed("insert into settings (name, content) values ('DEST_PRINTER', 'NO');"
         "insert into settings (name, content) values ('DEST_PDF', 'YES');"
         "insert into settings (name, content) values ('PDFPATH', '" + Artifacts() + "');");
    // A sheet left by an earlier run would make the check for the file pass without anything being
    // written.
    QFile::remove(Artifacts() + "tm_2430-1_20240506_070000_sys.pdf");
    // Prepared before the click, because the modal dialog holds up click() until it is answered.
    // The check box ChkDsa shows that the expected dialog is open.
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
        static_cast<QDialog *>(W)->accept();
    });
    sysDia.BtnPrint->click();
    EXPECT_TRUE(QFile::exists(Artifacts() + "tm_2430-1_20240506_070000_sys.pdf"));

    // The fixture database, closed.
    Dm->Connection().Disconnect();
    // QFile::copy does not overwrite and returns false when the target exists.
    QFile::remove(Artifacts() + "abpm_fixture.fdb");
    EXPECT_TRUE(QFile::copy(LocalDatabasePath(), Artifacts() + "abpm_fixture.fdb"));
}
