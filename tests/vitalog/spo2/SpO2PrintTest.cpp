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
#include <QPushButton>

using namespace SpO2;

namespace {

void Replace(const QString &From, const QString &To)
{
    QFile::remove(To);
    ASSERT_TRUE(QFile::copy(From, To)) << From.toStdString();
}

} // namespace

TEST_F(SpO2PagesTest, PrintEventListAndProfileAsPdf)
{
    // Events of 20, 30 and 45 seconds.
    const int peId = Store({{96, 60, 600}, {85, 70, 20}, {96, 60, 600}, {84, 72, 30}, {96, 60, 600}, {83, 75, 45},
                            {96, 60, 600}});
    CreateFrames();
    Select(peId);
    const QString pdfDir = TestEnv::NewTempDir("o2pdf");
    Seed("insert into settings (name, content) values ('DEST_PRINTER', 'NO');"
         "insert into settings (name, content) values ('DEST_PDF', 'yes');"
         "insert into settings (name, content) values ('PDFPATH', '" + pdfDir + "');");
    int dialogs = 0;
    PrintHooks().PrintDialog = [&dialogs](TPrintout &, QWidget *) { return ++dialogs, false; };
    PrintHooks().Preview = [&dialogs](TPrintout &, QWidget *) { ++dialogs; };
    const auto answerShow = [] {
        AnswerModal([](QWidget *W) {
            ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
            static_cast<QDialog *>(W)->accept();
        });
    };
    answerShow();
    Edit->ActPrint->trigger();
    answerShow();
    Profile->BtnPrint->click();
    Deliver();
    PrintHooks() = DefaultPrintHooks();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(QDir(pdfDir).entryList(QDir::Files), (QStringList{"o2_O2-7_20240304_e.pdf", "o2_O2-7_20240304_stat.pdf"}));
    EXPECT_TRUE(VitalogTest::Boxes().isEmpty());

    // The artifacts: the database, the statistics page and both PDFs.
    Statistics->SetStatistics(peId);
    QFile page(Artifacts() + "statistics.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(Statistics->PageText().toUtf8());
    page.close();
    EXPECT_TRUE(Statistics->PageText().contains("00:00:31")); // (20 + 30 + 45) / 3 s
    Replace(pdfDir + "/o2_O2-7_20240304_e.pdf", Artifacts() + "events.pdf");
    Replace(pdfDir + "/o2_O2-7_20240304_stat.pdf", Artifacts() + "profile.pdf");
    Dm->Transaction().Commit();
    Dm->Connection().Disconnect();
    Replace(Dm->Connection().Database(), Artifacts() + "spo2.fdb");
    QFile pe(Artifacts() + "pe_id.txt");
    ASSERT_TRUE(pe.open(QIODevice::WriteOnly));
    pe.write(QByteArray::number(peId) + "\n");
}
