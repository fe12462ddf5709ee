// The 24-hour reports on periods seeded by the test: the readings table (day tables, limit
// colours, the night mark, no readings) and the profile sheet (its statistics ids, the edge
// cases of parts without readings, the page without pulse chart, the charts' time axes).

#include "ReportFixture.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "qvu/layout/QvuRepTable.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/reports/Bib2430Printouts.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QChart>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace {

// A cell of a readings table: its text and colour.
struct TCellSeen
{
    QString Text;
    TColor Color;
};

// The headlines and, per table, the cells of its rows (row by row, column by column).
struct TTables
{
    QStringList Headlines;
    QList<QList<QList<TCellSeen>>> Rows;
};

TTables Tables(const T2430MeasPrintout &P)
{
    TTables seen;
    TChainNode *n;
    P.Chain().StartScan(n);
    while (P.Chain().Scan(n)) {
        seen.Headlines << n->Headline();
        seen.Rows.append(QList<QList<TCellSeen>>());
        const TRepTable *t = static_cast<TChainNodeReport *>(n)->RepTable();
        for (int page = 1; page <= t->Pages(); ++page) {
            TListNode *r;
            t->Page(page)->StartScan(r);
            while (t->Page(page)->Scan(r)) {
                QList<TCellSeen> cells;
                TListNode *c;
                static_cast<TRepRow *>(r)->StartScan(c);
                while (static_cast<TRepRow *>(r)->Scan(c))
                    cells.append({static_cast<TRepCell *>(c)->Text, static_cast<TRepCell *>(c)->TextColor});
                seen.Rows.last().append(cells);
            }
        }
    }
    return seen;
}

T2430MeasArgs MeasArgs(int PeId)
{
    T2430MeasArgs a;
    a.PeId = PeId;
    return a;
}

T2430ProfileArgs Args(int PeId, const QString &Profile, const QString &AddSeries, const QString &Filter,
                      TO2AdditionalSeries AddS = TO2AdditionalSeries::asPuls)
{
    T2430ProfileArgs a;
    a.PeId = PeId;
    a.Profile = Profile;
    a.AddSeries = AddSeries;
    a.Fltr = Filter;
    a.AddS = AddS;
    return a;
}

class Abpm2430Report : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        AddPatient(900, "24-900", "Winter", "Paul");
        SelectPatient(900);
    }
    static QString Text(TReportPrintout &P, int Id, const QString &Layout = QString())
    {
        QString t = Layout;
        P.ReplaceText(1, Id, t);
        return t;
    }
    // Draws the page once (the profile sheet reads its statistics for it).
    static void Draw(TPrintout &P)
    {
        QImage page(210, 297, QImage::Format_RGB32);
        QPainter painter(&page);
        painter.setWindow(0, 0, 2100, 2970);
        P.DrawPage(1, painter);
    }
};

} // namespace

TEST_F(Abpm2430Report, ReadingsTable)
{
    AddPeriod(91, 900, "3", "2024-05-06 08:00");
    AddReading(9101, 91, "2024-05-06 08:00", 125, 80, 0);
    AddReading(9102, 91, "2024-05-06 23:30", 125, 80, 1);  // night: above the night's 120
    AddReading(9103, 91, "2024-05-07 01:00", 120, 86, 1);  // 120 equal to the limit: black
    AddReading(9104, 91, "2024-05-07 09:00", 136, 85, 0);
    AddReading(9105, 91, "2024-05-08 07:00", 118, 70, 0);
    AddReading(9106, 91, "2024-05-09 07:00", 190, 95, 0, 1); // a day of excluded readings only
    T2430MeasPrintout p(MeasArgs(91));
    EXPECT_EQ(p.JobName(), "2430-Messung");
    const TTables t = Tables(p);
    EXPECT_EQ(t.Headlines, QStringList({"Montag, 6. Mai 2024", "Dienstag, 7. Mai 2024", "Mittwoch, 8. Mai 2024"}));
    ASSERT_EQ(t.Rows.size(), 3);
    ASSERT_EQ(t.Rows[0].size(), 2);
    // Columns: night mark, time, SYS, DIA, pulse, MAP, PP, remark.
    EXPECT_EQ(t.Rows[0][0][0].Text, "");
    EXPECT_EQ(t.Rows[0][0][1].Text, "08:00");
    EXPECT_EQ(t.Rows[0][0][2].Text, "125");
    EXPECT_EQ(t.Rows[0][0][2].Color, clrBlack);
    EXPECT_EQ(t.Rows[0][1][0].Text, "M");
    EXPECT_EQ(t.Rows[0][1][2].Color, clrRed);
    EXPECT_EQ(t.Rows[0][1][7].Text, "Bem. 9102");
    EXPECT_EQ(t.Rows[1][0][2].Color, clrBlack);  // 120 at night: not above 120
    EXPECT_EQ(t.Rows[1][0][3].Color, clrRed);    // DIA 86 above 85
    EXPECT_EQ(t.Rows[1][1][2].Color, clrRed);    // 136 by day above 135
    EXPECT_EQ(t.Rows[1][1][6].Text, "51");       // PP
    EXPECT_EQ(t.Rows[1][1][6].Color, clrBlack);  // PP limit 110 by day
    EXPECT_EQ(p.Pages(), 1);
    EXPECT_EQ(Text(p, 344), "männlich");
    PrintToPdf(p, Shots() + "/report_2430_readings.pdf", TPdfInfo{});

    // A colour limit from the settings; a row that is no number keeps the colouring default.
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_DAY', '124')");
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_NIGHT', 'x')");
    T2430MeasPrintout q(MeasArgs(91));
    EXPECT_EQ(q.Limits().Day.Sys, 124);
    EXPECT_EQ(q.Limits().Night.Sys, 120);
    EXPECT_EQ(Tables(q).Rows[0][0][2].Color, clrRed);

    // No counted reading: no table, no page, and no PDF (the writer says so).
    AddPeriod(92, 900, "3", "2024-05-06 08:00");
    T2430MeasPrintout empty(MeasArgs(92));
    EXPECT_EQ(empty.Pages(), 0);
    EXPECT_TRUE(Tables(empty).Headlines.isEmpty());
    const QString pdf = Shots() + "/report_2430_readings_empty.pdf";
    QFile::remove(pdf);
    VitalogTest::Boxes().clear();
    EXPECT_FALSE(WriteReportPdf(empty, pdf, nullptr));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(VitalogTest::Boxes().size(), 1);
}

TEST_F(Abpm2430Report, ProfileSheet)
{
    AddPeriod(93, 900, "3", "2024-05-06 08:00");
    Exec("update periods set end_date = '2024-05-07 06:00' where pe_id = 93");
    // Night readings only, one excluded: no day part.
    AddReading(9301, 93, "2024-05-06 23:00", 118, 72, 1);
    AddReading(9302, 93, "2024-05-07 01:00", 110, 70, 1);
    AddReading(9303, 93, "2024-05-07 03:00", 150, 90, 1, 1);
    T2430ProfilePrintout p(Args(93, "SYS/DIA", "Puls", "[FILTER ±30 mmHg]"));
    EXPECT_EQ(p.CurPage()->Name(), "Rpt2430Profile");
    Draw(p);
    EXPECT_EQ(Text(p, 219), "SYS/DIA [FILTER ±30 mmHg]");
    EXPECT_EQ(Text(p, 330), "Puls [FILTER ±30 mmHg]");
    EXPECT_EQ(Text(p, 220), " Messung(en): 2 (\u2259 66,7%)");
    EXPECT_EQ(Text(p, 221), "06.05.2024 08:00 - 07.05.2024 06:00");
    EXPECT_EQ(Text(p, 222), "110");  // SYS minimum
    EXPECT_EQ(Text(p, 227), "114,0"); // SYS average
    EXPECT_EQ(Text(p, 237), "5,7");   // SYS deviation
    EXPECT_EQ(Text(p, 242), "0,0%");  // SYS above 135
    EXPECT_EQ(Text(p, 250), " Messung(en): 0");
    EXPECT_EQ(Text(p, 251), " - ");
    EXPECT_EQ(Text(p, 252), "");      // no day reading: no minimum
    EXPECT_EQ(Text(p, 257), "0,0");
    EXPECT_EQ(Text(p, 281), "06.05.2024 23:00  -  07.05.2024 01:00");
    for (int id : {311, 312, 313})
        EXPECT_EQ(Text(p, id), "0,0%") << id;
    for (int id : {314, 315})
        EXPECT_EQ(Text(p, id), "") << id;
    EXPECT_EQ(Text(p, 310), "-"); // no morning: no surge, never one of 0
    EXPECT_EQ(Text(p, 354, "Bemerkungen"), "Bemerkungen");
    EXPECT_EQ(Text(p, 102), "Winter, Paul");

    // Day and night: the differences with their direction; remarks as lines.
    AddReading(9304, 93, "2024-05-07 07:00", 142, 86, 0);
    AddReading(9305, 93, "2024-05-07 08:00", 138, 84, 0);
    Exec("update periods set remarks = 'Schlecht geschlafen' || ascii_char(13) || ascii_char(10) || 'Arbeitstag' where pe_id = 93");
    T2430ProfilePrintout q(Args(93, "MAP", "Ausgeblendet", "", TO2AdditionalSeries::asNone));
    EXPECT_EQ(q.CurPage()->Name(), "Rpt2430PrfNoPulse");
    Draw(q);
    EXPECT_EQ(Text(q, 311), "18,6%  Abfall in der Nacht"); // (140 - 114) / 140
    EXPECT_EQ(Text(q, 354), "Schlecht geschlafen\r\nArbeitstag");
    EXPECT_EQ(Text(q, 310), "26,0 mmHg");                 // 140 - (118 + 110) / 2
    EXPECT_EQ(Text(q, 272), "100,0%");                    // SYS by day above 135
}

TEST_F(Abpm2430Report, ProfileSheetReadsOncePerPageAndTakesDefaultLimits)
{
    AddPeriod(94, 900, "3", "2024-05-06 08:00");
    AddReading(9401, 94, "2024-05-06 09:00", 150, 90, 0); // MAP 110, PP 60
    AddReading(9402, 94, "2024-05-06 10:00", 153, 90, 0); // MAP 111, PP 63
    T2430ProfilePrintout p(Args(94, "SYS/DIA", "Puls", ""));
    // Without limit rows the statistics defaults apply (not 0): MAP above 110 by day once,
    // above 100 in the whole twice; PP above 50.
    EXPECT_EQ(p.Limits().Day.Map, 110);
    Draw(p);
    EXPECT_EQ(Text(p, 275), "50,0%");
    EXPECT_EQ(Text(p, 245), "100,0%");
    EXPECT_EQ(Text(p, 246), "100,0%");
    EXPECT_EQ(Text(p, 244), "0,0%"); // pulse 70 below 100
    // The texts come from what the drawing read: no statement of their own.
    const qint64 before = FBStatementsRun();
    for (int id = 220; id <= 315; ++id)
        Text(p, id);
    EXPECT_EQ(FBStatementsRun(), before);
    // A page drawn again reads the figures again, in the same number of statements.
    Draw(p);
    const qint64 once = FBStatementsRun() - before;
    AddReading(9403, 94, "2024-05-06 11:00", 120, 80, 0);
    const qint64 before2 = FBStatementsRun();
    Draw(p);
    EXPECT_EQ(FBStatementsRun() - before2, once);
    EXPECT_EQ(Text(p, 220).left(16), " Messung(en): 3 ");
}

TEST_F(Abpm2430Report, ProfileSheetChartsKeepTheirAxes)
{
    AddPeriod(95, 900, "3", "2024-05-06 08:00");
    AddReading(9501, 95, "2024-05-06 09:00", 130, 80, 0);
    QChart profile, pulse;
    for (QChart *c : {&profile, &pulse}) {
        AddTimeAxis(c);
        SetTimeAxisIncrement(ChartTimeAxis(c), 0);
        SetTimeAxisRange(ChartTimeAxis(c), TimeAxisX(EncodeDateTime(2024, 5, 6, 8, 0, 0)),
                         TimeAxisX(EncodeDateTime(2024, 5, 7, 8, 0, 0)));
    }
    SetTimeAxisIncrement(ChartTimeAxis(&pulse), 0.25);
    {
        T2430ProfileArgs args = Args(95, "SYS/DIA", "Puls", "");
        args.CrtProfile = &profile;
        args.CrtPuls = &pulse;
        T2430ProfilePrintout p(args);
        // Two-hour labels while the sheet lives.
        EXPECT_DOUBLE_EQ(TimeAxisIncrement(ChartTimeAxis(&profile)), 1.0 / 12);
        EXPECT_DOUBLE_EQ(TimeAxisIncrement(ChartTimeAxis(&pulse)), 1.0 / 12);
        PrintToPdf(p, Shots() + "/report_2430_profile.pdf", TPdfInfo{});
    }
    EXPECT_DOUBLE_EQ(TimeAxisIncrement(ChartTimeAxis(&profile)), 0);
    EXPECT_DOUBLE_EQ(TimeAxisIncrement(ChartTimeAxis(&pulse)), 0.25);
}
