// Printing from the SpO2 pages: the event list by the events page's print action and the
// profile sheet on the profile page's request, written as PDF files under their names. The
// recording, the statistics page and both PDFs are left in build/artifacts/spo2/ for checks
// with the command-line tools (isql-fb, pdftotext).

#include "SpO2PagesFixture.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/TestEnv.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>

using namespace SpO2;

namespace {

void Replace(const QString &From, const QString &To)
{
    QFile::remove(To);
    ASSERT_TRUE(QFile::copy(From, To)) << From.toStdString();
}

// The text of a PDF file (pdftotext).
QString PdfText(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
    return p.waitForFinished() && p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Accepts the next "... created" box with its "Show" check box.
void AnswerShow()
{
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
        static_cast<QDialog *>(W)->accept();
    });
}

} // namespace

TEST_F(SpO2PagesTest, PrintEventListAndProfileAsPdf)
{
    // Events of 20, 30 and 45 seconds.
    const int peId = Store({{96, 60, 600}, {85, 70, 20}, {96, 60, 600}, {84, 72, 30}, {96, 60, 600}, {83, 75, 45},
                            {96, 60, 600}});
    CreateFrames();
    Select(peId);
    const QString pdfDir = PdfOnly();
    int dialogs = 0;
    PrintHooks().PrintDialog = [&dialogs](TPrintout &, QWidget *) { return ++dialogs, false; };
    PrintHooks().Preview = [&dialogs](TPrintout &, QWidget *) { ++dialogs; };
    AnswerShow();
    Edit->ActPrint->trigger();
    AnswerShow();
    Profile->BtnPrint->click();
    Deliver();
    PrintHooks() = DefaultPrintHooks();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(QDir(pdfDir).entryList(QDir::Files), (QStringList{"o2_O2-7_20240304_220000_e.pdf", "o2_O2-7_20240304_220000_stat.pdf"}));
    EXPECT_TRUE(VitalogTest::Boxes().isEmpty());

    // The artifacts: the database, the statistics page and both PDFs.
    Statistics->SetStatistics(peId);
    QFile page(Artifacts() + "statistics.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(Statistics->PageText().toUtf8());
    page.close();
    EXPECT_TRUE(Statistics->PageText().contains("00:00:31")); // (20 + 30 + 45) / 3 s
    Replace(pdfDir + "/o2_O2-7_20240304_220000_e.pdf", Artifacts() + "events.pdf");
    Replace(pdfDir + "/o2_O2-7_20240304_220000_stat.pdf", Artifacts() + "profile.pdf");
    Dm->Transaction().Commit();
    Dm->Connection().Disconnect();
    Replace(Dm->Connection().Database(), Artifacts() + "spo2.fdb");
    QFile pe(Artifacts() + "pe_id.txt");
    ASSERT_TRUE(pe.open(QIODevice::WriteOnly));
    pe.write(QByteArray::number(peId) + "\n");
}

// Two recordings of one night: the printouts of each period keep files of their own, named by
// the period's start, each with that period's events.
TEST_F(SpO2PagesTest, TwoPeriodsOfOneNightPrintToTwoFiles)
{
    const int first = Store(WithEvent()); // 22:00, an event of 30 seconds
    const int second = Store({{96, 60, 600}, {84, 70, 40}, {96, 60, 600}}, Start + 1.5 / 24); // 23:30, 40 seconds
    CreateFrames();
    const QString pdfDir = PdfOnly();
    for (const int peId : {first, second}) {
        Select(peId);
        AnswerShow();
        Edit->ActPrint->trigger();
        AnswerShow();
        Profile->BtnPrint->click();
        Deliver();
    }
    EXPECT_EQ(QDir(pdfDir).entryList(QDir::Files),
              (QStringList{"o2_O2-7_20240304_220000_e.pdf", "o2_O2-7_20240304_220000_stat.pdf", "o2_O2-7_20240304_233000_e.pdf",
                           "o2_O2-7_20240304_233000_stat.pdf"}));
    EXPECT_TRUE(VitalogTest::Boxes().isEmpty());
    const QString events22 = PdfText(pdfDir + "/o2_O2-7_20240304_220000_e.pdf");
    const QString events23 = PdfText(pdfDir + "/o2_O2-7_20240304_233000_e.pdf");
    EXPECT_TRUE(events22.contains("00:00:30") && !events22.contains("00:00:40")) << events22.toStdString();
    EXPECT_TRUE(events23.contains("00:00:40") && !events23.contains("00:00:30")) << events23.toStdString();
}
