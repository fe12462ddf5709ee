// The SpO2 statistics page: its figures against the period row and a plain SELECT of the
// events, read by the given period and not the data module's current row; a period without
// events; the German page; the no-data page; and the figures of the statistics service.

#include "SpO2PagesFixture.h"
#include "qvu/core/QvuStrings.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibStatistics.h"

#include <QDir>
#include <QFile>

using namespace SpO2;
using namespace VitalogTest;

namespace {

// The value cell of a row of the page.
QString Cell(const QString &Page, const QString &Label)
{
    const qsizetype at = Page.indexOf(">" + Label + "</td>");
    if (at < 0)
        return "<no row " + Label + ">";
    const qsizetype from = Page.indexOf("<td class=\"data\">", at) + 17;
    return Page.mid(from, Page.indexOf("</td>", from) - from);
}

class SpO2Statistics : public SpO2PagesTest
{
protected:
    // Start and end of the events of a period, as a SELECT gives them.
    QList<QPair<QDateTime, QDateTime>> Events(int PeId)
    {
        QList<QPair<QDateTime, QDateTime>> e;
        TFBStatement st(Dm->Transaction(), QStringLiteral("select start_time, end_time from o2events where pe_id = :pe"));
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        st.Open();
        while (st.Next())
            e.append({st.Fields(0).AsQDateTime(), st.Fields(1).AsQDateTime()});
        return e;
    }
    static QString Hms(qint64 Seconds)
    {
        return QStringLiteral("%1:%2:%3")
            .arg(Seconds / 3600, 2, 10, QLatin1Char('0'))
            .arg(Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(Seconds % 60, 2, 10, QLatin1Char('0'));
    }
};

} // namespace

TEST_F(SpO2Statistics, PageOfTheGivenPeriodAgainstItsRowAndEvents)
{
    // Two drops: events of 25 and 42 seconds, a mean of 33.5 s.
    const int peId = Store({{96, 60, 600}, {84, 70, 25}, {96, 60, 600}, {83, 70, 42}, {97, 60, 900}});
    const int other = Store({{98, 60, 100}}, Start + 3);
    Dm->OpenQueries();
    ASSERT_TRUE(Dm->QryPatients->LocateKey(700));
    ASSERT_TRUE(Dm->QrySpO2Periods->LocateKey(other)); // the current row is another period

    // German formats: durations as "00:00:33", a decimal comma.
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage("de"));
    TFraSpO2Statistics frame;
    frame.resize(900, 600);
    frame.SetStatistics(peId);
    const QString page = frame.PageText();
    SetFormatSettings(saved);

    const auto events = Events(peId);
    ASSERT_EQ(events.size(), 2);
    double sum = 0;
    for (const auto &e : events)
        sum += e.first.secsTo(e.second);
    const double avgO2 = Dm->SelectOneString(QStringLiteral("select avg_o2 from periods where pe_id = %1").arg(peId)).toDouble();
    const int count88 = Dm->SelectOneInt(QStringLiteral("select count_88 from periods where pe_id = %1").arg(peId));
    const int minAbs = Dm->SelectOneInt(QStringLiteral("select min_abs from periods where pe_id = %1").arg(peId));
    const double artRate = Dm->SelectOneString(QStringLiteral("select art_rate from periods where pe_id = %1").arg(peId)).toDouble();
    EXPECT_EQ(minAbs, 83);
    EXPECT_EQ(count88, 67);
    EXPECT_EQ(sum, 67);

    EXPECT_EQ(Cell(page, strCSpO2EvCount), "2");
    // The mean duration as a time of day: its half second is cut off, not rounded.
    EXPECT_EQ(Cell(page, strCSpO2MiddleEvDur), "00:00:33");
    EXPECT_EQ(Cell(page, strCSpO2Min), "83%");
    EXPECT_EQ(Cell(page, strCSpO2Dur88), Hms(count88));
    EXPECT_EQ(Cell(page, strCSpO2Avg), QString::number(avgO2, 'f', 1).replace('.', ',') + "%");
    EXPECT_EQ(Cell(page, strCSpO2ArtRate), QString::number(artRate, 'f', 1).replace('.', ',') + "%");
    EXPECT_EQ(Cell(page, strCSpO2DurationTotal), Hms(600 + 25 + 600 + 42 + 900 - 1));
    EXPECT_TRUE(page.contains(strCSpO2Period + ": 04.03.2024 22:00 - 04.03.2024 22:36")) << page.toStdString();
    EXPECT_FALSE(page.contains("[#"));
    QFile keep(Artifacts() + "statistics_en.html");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write(page.toUtf8());
    frame.grab().save(Screenshots() + "spo2_statistics.png");
}

TEST_F(SpO2Statistics, NoEventsGermanAndNoDataPages)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    const int peId = Store({{95, 60, 2}, {96, 60, 1}}); // mean 95.33 %, no event
    Dm->OpenQueries();
    TFraSpO2Statistics frame;
    frame.SetStatistics(peId);
    EXPECT_EQ(Cell(frame.PageText(), strCSpO2EvCount), "0");
    EXPECT_EQ(Cell(frame.PageText(), strCSpO2Avg), "95.3%");

    // German: decimal comma, the percent sign as it stands; no events last 00:00:00.
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage("de"));
    frame.SetStatistics(peId);
    EXPECT_EQ(Cell(frame.PageText(), strCSpO2Avg), "95,3%");
    EXPECT_EQ(Cell(frame.PageText(), strCSpO2MiddleEvDur), "00:00:00");
    SetFormatSettings(saved);

    // No period, or one that is gone: the no-data page.
    for (int id : {0, 999999}) {
        frame.SetStatistics(id);
        EXPECT_TRUE(frame.PageText().contains("<h1>SpO2 measurement statistics</h1>")) << id;
        EXPECT_TRUE(frame.PageText().contains("<p>No data available.</p>")) << id;
    }
}

TEST_F(SpO2Statistics, FiguresOfAPeriod)
{
    const int normal = Store(WithEvent());
    const int noPulse = Store({{96, 0, 30}}, Start + 1);
    const int invalid = Store({{127, 60, 30}}, Start + 2); // no valid SpO2: NULL summary
    TFBTransaction &tr = Dm->Transaction();

    const TO2PeriodFigures f = ReadO2PeriodFigures(tr, normal);
    EXPECT_TRUE(f.Found);
    EXPECT_EQ(f.EventCount, 1);
    EXPECT_GT(f.AvgEventDuration, 0);
    EXPECT_DOUBLE_EQ(f.First, Start);
    EXPECT_NEAR(f.Last, Start + 1229 / 86400.0, 1e-9);
    EXPECT_EQ(f.MinAbs, 85);

    const TO2PeriodFigures p = ReadO2PeriodFigures(tr, noPulse);
    EXPECT_NEAR(p.First, Start + 1 - 1 / 86400.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.First, p.Last);
    EXPECT_EQ(p.EventCount, 0);
    EXPECT_EQ(p.AvgEventDuration, 0);

    const TO2PeriodFigures n = ReadO2PeriodFigures(tr, invalid);
    EXPECT_TRUE(n.Found);
    EXPECT_FALSE(n.AvgO2.has_value());
    EXPECT_FALSE(n.MinAbs.has_value() && *n.MinAbs < 100);

    EXPECT_FALSE(ReadO2PeriodFigures(tr, 424242).Found);
}
