// The main window in server mode (the test server, the real ABI application) when the
// workstation's attachment is cut at the server between two commands: every kind of command
// attaches again by itself and works at the first try, without a box and without a restart.

#include "MainTestUtil.h"
#include "qvu/io/QvuHid.h"
#include "qvu/ui/QvuShellOpen.h"
#include "support/FakeAbiDevice.h"
#include "support/TestEnv.h"
#include "vitalog/abi/FraAbiProfiles.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/FrmPatient.h"
#include "vitalog/main/UntAbiPages.h"
#include "vitalog/settings/FrmSettings.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace VitalogTest;

namespace {

class MainServer : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        QVU_REQUIRE_FB_SERVER();
        const QString path = ProductDb::CopyShippedToServer(QStringLiteral("mainserver"));
        Other = TestDb::RemoteConnection(path);
        Other->Connect();
        Other->ExecuteImmediate("insert into patients (pa_id, pa_no, name, pa_size, weight) values (900, '900', 'Abi', 170, 70)");
        for (int i = 1; i <= 2; ++i)
            Other->ExecuteImmediate(QStringLiteral("insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, "
                                                   "sys_left_bottom, sys_right_bottom, current_pa_size) values (%1, 900, "
                                                   "'2019-03-0%1 08:00', 131, 120, 140, 130, 170)")
                                        .arg(i));
        FPdfDir = TestEnv::NewTempDir();
        for (const auto &s : {std::pair{"PDFPATH", FPdfDir}, {"DEST_PRINTER", "NO"}, {"DEST_PDF", "YES"}})
            Other->ExecuteImmediate(QStringLiteral("update or insert into settings (name, content) values ('%1', '%2') "
                                                   "matching (name)")
                                        .arg(QLatin1String(s.first), s.second));
        {
            TIniSettings ini(FProgramFolder + "vitalognx5.ini", false);
            WriteServerLogin(ini, {TestDb::ServerHost(), path, QStringLiteral("SYSDBA"), TestDb::ServerPassword()});
        }
        UseServerMode();
        SetUserValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("DontAskForConverter"), 1));
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
        SetHidTransport(&Fake);
        RegisterAbiPages();
        TStubPages::Register(app2430);
        SetApps(1 | 2);
        FSavedOpener = SetShellOpener([](const QString &) { return true; });
        FSavedSave = SaveDialogProc;
    }
    void TearDown() override
    {
        MainStart::TearDown();
        SetShellOpener(FSavedOpener);
        SaveDialogProc = FSavedSave;
        AbiMeasPrintoutProc = nullptr;
        SetHidTransport(nullptr);
        Other.reset();
    }

    QVariant OtherValue(const QString &Sql) { return TestDb::Rows(*Other, Sql).value(0); }
    // Answers the box of a written file ("load to editor", "created successfully").
    static void AcceptFileBox()
    {
        AnswerModal([](QWidget *W) {
            ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
            W->findChild<QCheckBox *>("ChkDsa")->setChecked(false);
            static_cast<QDialog *>(W)->accept();
        });
    }

    TFakeAbiDevice Fake;
    std::unique_ptr<TFBConnection> Other;
    QString FPdfDir;
    TShellOpener FSavedOpener;
    TSaveDialogProc FSavedSave;
};

} // namespace

TEST_F(MainServer, EveryKindOfCommandWorksAtTheFirstTryAfterTheAttachmentWasCut)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(900));
    TFraMeas *meas = FrameIn<TFraMeas>(f->TshMeasures);
    TFraAbiProfiles *profiles = FrameIn<TFraAbiProfiles>(f->TshProfiles);
    ASSERT_TRUE(meas && profiles);
    const QString csv = TestEnv::NewTempDir() + "/measures.csv";
    auto toPage = [f](QWidget *Sheet) {
        return [f, Sheet] {
            if (f->PgcMain->currentWidget() != Sheet) {
                ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(Sheet)));
            }
        };
    };

    const struct
    {
        const char *Kind;
        std::function<void()> Before; // on the whole attachment
        std::function<void()> Run;
        std::function<void()> Check;
    } cases[] = {
        {"the patient dialog's OK", toPage(f->TshPatient),
         [&] {
             AnswerModal([](QWidget *W) {
                 auto *d = qobject_cast<TFrmPatient *>(W);
                 ASSERT_NE(d, nullptr);
                 d->EdtCity->setText(QStringLiteral("Köln"));
                 d->BtnOK->click();
             });
             f->ActEditPatient->trigger();
         },
         [&] { EXPECT_EQ(OtherValue("select city from patients where pa_id = 900").toString(), QStringLiteral("Köln")); }},
        {"a frame button (the remarks of an ABI measure)", toPage(f->TshMeasures),
         [&] {
             AnswerModal([](QWidget *W) {
                 auto *d = qobject_cast<TFrmMeasRemarks *>(W);
                 ASSERT_NE(d, nullptr);
                 d->MmoRemarks->setPlainText(QStringLiteral("in Ruhe gemessen"));
                 d->BtnOK->click();
             });
             meas->BtnEditRemarks->click();
         },
         [&] {
             EXPECT_EQ(OtherValue("select count(*) from measures where pa_id = 900 and remarks = 'in Ruhe gemessen'").toInt(), 1);
         }},
        {"a tab change", toPage(f->TshPatient), toPage(f->TshProfiles),
         [&] {
             EXPECT_EQ(profiles->PaId(), 900);
             EXPECT_EQ(TFraAbiProfiles::BarSeries(profiles->CrtABILeft->chart())->barSets()[0]->count(), 2);
         }},
        {"print to PDF", toPage(f->TshProfiles),
         [&] {
             AcceptFileBox();
             profiles->BtnPrintGraph->click();
         },
         [&] { EXPECT_FALSE(QDir(FPdfDir).entryList(QDir::Files).isEmpty()); }},
        {"an export", toPage(f->TshMeasures),
         [&] {
             SaveDialogProc = [&](QWidget *, const QString &, const QString &, const QString &) { return csv; };
             AcceptFileBox();
             f->ActExportCSV->trigger();
         },
         [&] { EXPECT_TRUE(TestEnv::GetFile(csv).contains("DATE_PRE")); }},
        {"the settings", [] {},
         [&] {
             AnswerModal([](QWidget *W) {
                 ASSERT_NE(qobject_cast<TFrmSettings *>(W), nullptr);
                 W->findChild<QPushButton *>("BtnOK")->click();
             });
             f->ActSettings->trigger();
         },
         [&] { EXPECT_EQ(OtherValue("select content from settings where name = 'DEST_PDF'").toString(), "YES"); }},
        {"the application switch", [] {}, [&] { f->ActDevExecute(app2430); },
         [&] { EXPECT_TRUE(TabShown(f, f->Tsh2430Measures)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Kind);
        c.Before();
        const int mine = Value("select current_connection from rdb$database").toInt();
        Other->ExecuteImmediate(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1").arg(mine));
        Boxes().clear();
        c.Run();
        QStringList boxes;
        for (const TBox &b : Boxes())
            boxes << b.Text + " " + b.Text2;
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        c.Check();
        EXPECT_NE(Value("select current_connection from rdb$database").toInt(), mine);
    }
}
