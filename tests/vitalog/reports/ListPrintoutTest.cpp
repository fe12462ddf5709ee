// The reading, weight and billing lists on databases seeded by the test.
#include "ReportFixture.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "qvu/layout/QvuRepTable.h"
#include "vitalog/reports/BibListPrintouts.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

// The rows of every day table of a list, and the days' headlines.
struct TListed
{
    QStringList Headlines;
    int Rows = 0;
};

// Walks the chain, one node per day, and adds up the rows of all pages of each table, so a day
// that breaks across pages still counts in full. Table pages are numbered from 1. The cast
// requires a chain made of report nodes only.
TListed Listed(const TTonListPrintout &P)
{
    TListed listed;
    TChainNode *n;
    P.Chain().StartScan(n);
    while (P.Chain().Scan(n)) {
        listed.Headlines << n->Headline();
        const TRepTable *t = static_cast<TChainNodeReport *>(n)->RepTable();
        for (int page = 1; page <= t->Pages(); ++page)
            listed.Rows += t->Page(page)->Count();
    }
    return listed;
}

// Uses the external pdftotext with "-" for standard output; -layout keeps a label and its figure
// side by side. If the tool cannot be started the text is empty, and the checks for contained text
// fail.
QString PdfText(const QString &File)
{
    QProcess p;
    p.start("pdftotext", {"-layout", File, "-"});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ListReportTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        AddPatient(800, "T-800", "Sommer", "Eva");
        // A self-measurement period with readings on three days, mornings and afternoons.
        AddPeriod(80, 800, "C", "2024-05-06 07:00");
        // Raised before use, so the readings are 8001 to 8006 and the excluded one 8007. The
        // remark "Bem. 8001" looked for in the PDF comes from the first of them.
        int id = 8000;
        for (const char *day : {"2024-05-06", "2024-05-07", "2024-05-08"}) {
            AddReading(++id, 80, QString(day) + " 07:30", 128, 82, 0);
            AddReading(++id, 80, QString(day) + " 19:15", 135, 88, 1);
        }
        AddReading(++id, 80, "2024-05-08 20:00", 190, 120, 1, 1); // excluded
        // Comes after the inserts because it opens the queries and then has to find the patient in
        // them.
        SelectPatient(800);
    }
};

} // namespace

TEST_F(ListReportTest, ReadingsOneTablePerDay)
{
    TTonMeasPrintout all(TTonListArgs{80, rgTotal});
    const TListed listed = Listed(all);
    EXPECT_EQ(listed.Headlines, (QStringList{"Mo, 06.05.2024", "Di, 07.05.2024", "Mi, 08.05.2024"}));
    EXPECT_EQ(listed.Rows, 6); // the excluded reading is not listed
    EXPECT_EQ(all.Pages(), 1);
    EXPECT_EQ(all.JobName(), "Patientenmessung");
    const QString pdf = Shots() + "/report_ton_measures.pdf";
    PrintToPdf(all, pdf, TPdfInfo{});
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Mo, 06.05.2024"));
    EXPECT_TRUE(text.contains("19:15"));
    EXPECT_TRUE(text.contains("Sommer, Eva"));
    EXPECT_TRUE(text.contains("Bem. 8001"));

    // The flag given to AddReading decides the half of the day. The excluded reading is flagged 1,
    // so it would raise the second figure to four if it slipped in.
    EXPECT_EQ(Listed(TTonMeasPrintout(TTonListArgs{80, rgMorning})).Rows, 3);
    EXPECT_EQ(Listed(TTonMeasPrintout(TTonListArgs{80, rgEvening})).Rows, 3);

    AddPeriod(81, 800, "C", "2024-06-01 07:00");
    TTonMeasPrintout empty(TTonListArgs{81, rgTotal});
    EXPECT_EQ(empty.Pages(), 0); // no readings: no page
}

TEST_F(ListReportTest, PartialRangeOfAllSelfMeasurementPeriods)
{
    AddPeriod(82, 800, "U", "2024-05-09 07:00");
    AddReading(8100, 82, "2024-05-09 23:30", 140, 90, 1);
    AddReading(8101, 82, "2024-05-10 00:01", 141, 91, 0); // the day after dTo
    AddPeriod(83, 800, "3", "2024-05-09 07:00");          // an ambulatory recording
    AddReading(8102, 83, "2024-05-09 12:00", 150, 95, 0);
    // With period id 0 and the range switched on, the list covers several periods of the patient.
    // The last date counts as a whole day, and the readings of 6 May fall before the first.
    const TTonListArgs args{0, rgTotal, true, EncodeDate(2024, 5, 7), EncodeDate(2024, 5, 9)};
    const TListed listed = Listed(TTonMeasPrintout(args));
    EXPECT_EQ(listed.Headlines, (QStringList{"Di, 07.05.2024", "Mi, 08.05.2024", "Do, 09.05.2024"}));
    EXPECT_EQ(listed.Rows, 5); // two, two, and 23:30 on the last day; never device 3
}

TEST_F(ListReportTest, WeightsList)
{
    // 81.25 is chosen to show the rounding: the list prints one decimal with a German comma, hence
    // "81,3" below.
    Exec("insert into weights (we_id, pe_id, weight, date_time, remarks, exclude, ismanually, nightflag) "
         "values (1, 80, 81.25, '2024-05-06 07:00', 'vor dem Frühstück', 0, 1, 0)");
    Exec("insert into weights (we_id, pe_id, weight, date_time, remarks, exclude, ismanually, nightflag) "
         "values (2, 80, 80.5, '2024-05-07 07:00', null, 0, 1, 0)");
    TTonWeightsListPrintout weights(TTonListArgs{80, rgTotal});
    EXPECT_EQ(Listed(weights).Rows, 2);
    const QString pdf = Shots() + "/report_ton_weights.pdf";
    PrintToPdf(weights, pdf, TPdfInfo{});
    EXPECT_TRUE(PdfText(pdf).contains("81,3"));
}

TEST_F(ListReportTest, BillingList)
{
    // The empty first name is stored as null; the list must still print the surname.
    AddPatient(801, "T-801", "Winter", "");
    for (int i = 0; i < 3; ++i)
        Exec(QStringLiteral("insert into measures (me_id, pa_id, date_pre) values (%1, 800, '2024-05-0%2 10:00')").arg(90 + i).arg(i + 1));
    Exec("insert into measures (me_id, pa_id, date_pre) values (95, 801, '2024-05-31 23:59:30')"); // the last half minute
    // The first moment of June must stay out, while the row above still belongs to May. The
    // expected sum is therefore 3 + 1 = 4.
    Exec("insert into measures (me_id, pa_id, date_pre) values (96, 801, '2024-06-01 00:00')");
    AddPeriod(84, 801, "3", "2024-05-15 08:00");

    TCalcListPrintout abi(TCalcListArgs{true, EncodeDate(2024, 5, 1), EncodeDate(2024, 5, 31)});
    EXPECT_EQ(abi.Sum(), 4);
    EXPECT_EQ(abi.Pages(), 1);
    QString t;
    abi.ReplaceText(1, 102, t);
    EXPECT_EQ(t, "ABI-Messung");
    abi.ReplaceText(1, 103, t);
    EXPECT_EQ(t, "01.05.2024 - 31.05.2024");
    // False switches from ABI measures to ambulatory periods. Period 80 also starts in May, but
    // its device is "C", so only period 84 counts.
    TCalcListPrintout ambulatory(TCalcListArgs{false, EncodeDate(2024, 5, 1), EncodeDate(2024, 5, 31)});
    EXPECT_EQ(ambulatory.Sum(), 1);
    TCalcListPrintout none(TCalcListArgs{true, EncodeDate(2023, 1, 1), EncodeDate(2023, 1, 31)});
    EXPECT_EQ(none.Sum(), 0);
    EXPECT_EQ(none.Table().Page(1)->Count(), 1); // only the total row

    const QString pdf = Shots() + "/report_billing_list.pdf";
    PrintToPdf(abi, pdf, TPdfInfo{});
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Sommer, Eva"));
    EXPECT_TRUE(text.contains("Winter"));
    // The sum printed is the database's own count of the range.
    delete DMMain;
    // The pointer would dangle after the delete. Helpers such as Exec and AddReading use it and
    // cannot be called from here on.
    Dm = nullptr;
    // The prefix marks the figure among whatever else isql prints. The open upper end at 1 June
    // selects the same rows as the printout's range up to and including 31 May.
    const QString counted = ProductDb::Isql(FPath, "select 'COUNT=' || count(*) from measures "
                                                   "where date_pre >= '2024-05-01' and date_pre < '2024-06-01';\n");
    const QRegularExpressionMatch m = QRegularExpression("COUNT=(\\d+)").match(counted);
    ASSERT_TRUE(m.hasMatch()) << counted.toStdString();
    // The word boundary keeps a sum of 4 from matching a printed 41.
    EXPECT_TRUE(text.contains(QRegularExpression("Summe\\s+" + m.captured(1) + "\\b"))) << text.toStdString();
}
