// The SpO2 event list and profile sheet on recordings stored as a read-out stores them.
#include "ReportFixture.h"

#include "qvu/layout/QvuPrintPdf.h"
#include "qvu/layout/QvuRepTable.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/reports/BibSpO2Printouts.h"

#include <QChart>
#include <QLineSeries>
#include <QProcess>

namespace {

const TDateTime Start = EncodeDateTime(2024, 3, 4, 22, 0, 0);

// Drops of 30 s to 85 % between ten-minute stretches at 96 %: one event each.
TO2MeasArray WithDrops(int Drops)
{
    TO2MeasArray m;
    const auto run = [&m](int O2, int Seconds) {
        for (int i = 0; i < Seconds; ++i)
            m.push_back({quint8(O2), 70, Start + double(m.size()) / 86400.0});
    };
    run(96, 600);
    for (int d = 0; d < Drops; ++d) {
        run(85, 30);
        run(96, 600);
    }
    return m;
}

QString Replaced(TReportPrintout &P, int Page, int Id, const QString &NodeText = QString())
{
    QString text = NodeText;
    P.ReplaceText(Page, Id, text);
    return text;
}

QString PdfText(const QString &File)
{
    QProcess p;
    p.start("pdftotext", {"-layout", File, "-"});
    p.waitForFinished();
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

class SpO2ReportTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        AddPatient(900, "O-900", "Luft", "Lena");
        SelectPatient(900);
    }
    int Store(const TO2MeasArray &M, const QString &Remarks = QString())
    {
        const int peId = O2SaveRecording(Dm->Connection(), 900, M);
        if (!Remarks.isEmpty())
            Exec(QStringLiteral("update periods set remarks = '%1' where pe_id = %2").arg(Remarks).arg(peId));
        Dm->Transaction().CommitRetaining();
        return peId;
    }
};

} // namespace

// No events: 0 and zero time; three remark lines print the first two under the label; the
// figures are those of the given period, German.
TEST_F(SpO2ReportTest, ProfileSheetFigures)
{
    const int other = Store(WithDrops(2));
    const int peId = Store(WithDrops(0), "Zeile 1\r\nZeile 2\r\nZeile 3");
    Dm->QrySpO2Periods->Refresh();
    ASSERT_TRUE(Dm->QrySpO2Periods->Locate(QStringLiteral("PE_ID"), other)); // another period is current

    QChart spo2, puls;
    TSpO2ProfilePrintout p(peId, &puls, &spo2);
    EXPECT_EQ(p.Pages(), 1);
    EXPECT_EQ(p.JobName(), "O2 Profile");
    EXPECT_EQ(Replaced(p, 1, 348), "0");
    EXPECT_EQ(Replaced(p, 1, 349), "00:00:00");
    EXPECT_EQ(Replaced(p, 1, 345), "00:09:59");
    EXPECT_EQ(Replaced(p, 1, 346), "96,0%");
    EXPECT_EQ(Replaced(p, 1, 347), "96%");
    EXPECT_EQ(Replaced(p, 1, 350), "00:00:00");
    EXPECT_EQ(Replaced(p, 1, 332), "Zeitraum: 04.03.2024 22:00 - 04.03.2024 22:09");
    EXPECT_EQ(Replaced(p, 1, 355, "Bemerkungen:\n"), "Bemerkungen:\nZeile 1\nZeile 2\n");
    EXPECT_EQ(Replaced(p, 1, 356, "x"), "Bemerkungen: ");
    EXPECT_EQ(Replaced(p, 1, 338, "x"), "Anzahl Events");

    // Two events of 30 s; without remarks neither lines nor label.
    TSpO2ProfilePrintout q(other, &puls, &spo2);
    EXPECT_EQ(Replaced(q, 1, 348), "2");
    EXPECT_EQ(Replaced(q, 1, 349), "00:00:30");
    EXPECT_EQ(Replaced(q, 1, 355, "n"), "n");
    EXPECT_EQ(Replaced(q, 1, 356, "x"), "x");
}

// A long list runs over pages of the same layout page, numbered; the "Total" line is the given
// period's time range; the PDF carries it.
TEST_F(SpO2ReportTest, EventListPages)
{
    const int empty = Store(WithDrops(0));
    TSpO2EventPrintout none(empty);
    EXPECT_EQ(none.JobName(), "O2 Event List");
    EXPECT_EQ(Replaced(none, 1, 331), "Total: 04.03.2024 22:00:00 - 04.03.2024 22:09:59");

    const int peId = Store(WithDrops(70));
    TSpO2EventPrintout p(peId);
    ASSERT_EQ(p.Pages(), 2);
    EXPECT_EQ(Replaced(p, 1, 216), "1/2");
    EXPECT_EQ(Replaced(p, 2, 216), "2/2");
    int rows = 0;
    for (int page = 1; page <= p.Table().Pages(); ++page)
        rows += p.Table().Page(page)->Count();
    EXPECT_EQ(rows, 70);

    const QString pdf = Shots() + "/report_spo2_events.pdf";
    PrintToPdf(p, pdf, TPdfInfo{});
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Total: 04.03.2024 22:00:00")) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains("22:10:00")); // the first event's start
    EXPECT_TRUE(text.contains("00:00:30"));
    EXPECT_TRUE(text.contains("2/2"));
    EXPECT_TRUE(text.contains("Luft, Lena"));
}
