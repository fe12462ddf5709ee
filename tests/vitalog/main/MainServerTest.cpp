// The main window in server mode (the test server, the real ABI application) when the
// workstation's attachment is cut at the server between two commands: every kind of command
// attaches again by itself and works at the first try, without a box and without a restart.
// And on a server of the test's own, with every application, stopped while the user moves to
// another patient: no page shows the patient shown before, and the pages fill once it is back;
// and on one that freezes: ending the program asks nothing more of it.

#include "MainTestUtil.h"
#include "qvu/io/QvuHid.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuShellOpen.h"
#include "support/FakeAbiDevice.h"
#include "support/TestEnv.h"
#include "vitalog/abi/FraAbiProfiles.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/abpm/Fra2430Edit.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/FrmPatient.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/main/Unt2430Pages.h"
#include "vitalog/main/UntAbiPages.h"
#include "vitalog/main/UntSpO2Pages.h"
#include "vitalog/main/UntTonaraPages.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"
#include "vitalog/selfmeasure/FraTonaraEdit.h"
#include "vitalog/settings/FrmSettings.h"
#include "vitalog/spo2/FraSpO2Edit.h"
#include "vitalog/spo2/FraSpO2Profile.h"
#include "vitalog/spo2/FraSpO2Statistics.h"
#include "vitalog/views/UntStatPage.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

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

// ---- Pages of another patient while the server is stopped ----------------------------------

namespace {

// The main window in server mode on a server of the test's own, with every application: two
// patients with measurements in each. The server is stopped while the user moves to the second
// patient and started again afterwards.
class MainServerStopped : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        ASSERT_TRUE(Server.Error().isEmpty()) << Server.Error().toStdString();
        const QString path = Server.NewPath(QStringLiteral("pages"));
        ASSERT_TRUE(QFile::copy(ProductDb::ShippedPath(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            TFBConnection db;
            Server.Use(db, path);
            db.Connect();
            QString sql;
            for (const auto &[paId, sys, n] : {std::tuple{801, 131, 2}, std::tuple{802, 151, 3}}) {
                sql += QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size, weight) values (%1, '%1', 'P%1', 170, 70);"
                                      "insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, sys_left_bottom, "
                                      "sys_right_bottom, current_pa_size, remarks) values (%1, %1, '2019-03-01 08:00', %2, 120, "
                                      "140, 130, 170, 'Bemerkung %1');"
                                      "insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                                      "values (%1, %1, '3', '2024-05-0%3 09:00', '2024-05-0%3 21:00', '2000-01-01 07:00', "
                                      "'2000-01-01 22:00');"
                                      "insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                                      "values (%4, %1, 'C', '2024-06-0%3 08:00', '2024-06-0%3 20:00', '2000-01-01 05:00', "
                                      "'2000-01-01 13:00');")
                           .arg(paId).arg(sys).arg(n).arg(paId + 100);
                // n readings in the 24-hour and in the self-measurement period.
                for (int i = 0; i < n; ++i)
                    for (int pe : {paId, paId + 100})
                        sql += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, "
                                              "nightflag) values (%1, %2, %3, 80, 100, 70, 0, '2024-0%4-0%5 1%6:00', 0);")
                                   .arg(pe * 10 + i).arg(pe).arg(sys).arg(pe == paId ? 5 : 6).arg(n).arg(i);
            }
            // Patient 803 with two periods in each application: 2 and 3 readings.
            sql += "insert into patients (pa_id, pa_no, name, pa_size, weight) values (803, '803', 'P803', 170, 70);";
            for (const auto &[pe, device, n] : {std::tuple{803, '3', 2}, std::tuple{804, '3', 3}, std::tuple{903, 'C', 2},
                                                std::tuple{904, 'C', 3}}) {
                const int day = pe % 100 - 2;
                sql += QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                                      "values (%1, 803, '%2', '2024-08-0%3 08:00', '2024-08-0%3 20:00', '2000-01-01 07:00', "
                                      "'2000-01-01 22:00');")
                           .arg(pe).arg(QChar::fromLatin1(device)).arg(day);
                for (int i = 0; i < n; ++i)
                    sql += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, "
                                          "nightflag) values (%1, %2, 140, 80, 100, 70, 0, '2024-08-0%3 1%4:00', 0);")
                               .arg(pe * 10 + i).arg(pe).arg(day).arg(i);
            }
            db.ExecuteImmediate("execute block as begin " + sql + " end");
            for (const auto &[paId, minutes] : {std::pair{801, 10}, std::pair{802, 20}, std::pair{803, 10}, std::pair{803, 20}}) {
                TO2MeasArray night;
                const TDateTime start = EncodeDateTime(2024, 7, paId == 803 ? 2 + minutes / 10 : paId - 800, 22, 0, 0);
                for (int s = 0; s < minutes * 60; ++s)
                    night.push_back({96, 60, start + s / 86400.0});
                O2SaveRecording(db, paId, night);
            }
        }
        {
            TIniSettings ini(FProgramFolder + "vitalognx5.ini", false);
            WriteServerLogin(ini, {Server.Host(), path, QStringLiteral("SYSDBA"), Server.Password()});
        }
        UseServerMode();
        SetUserValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("DontAskForConverter"), 1));
        SetHidTransport(&Fake);
        RegisterAbiPages();
        Register2430Pages();
        RegisterTonaraPages();
        RegisterSpO2Pages();
        SetApps(AppAbi | App2430 | AppTonara | AppSpO2);
    }
    void TearDown() override
    {
        MainStart::TearDown();
        SetHidTransport(nullptr);
    }

    // The page change to Sheet, as the user makes it.
    static void ToPage(TFrmMain *F, QWidget *Sheet)
    {
        if (F->PgcMain->currentWidget() != Sheet) {
            ASSERT_TRUE(F->PgcMain->UserChangeTo(F->PgcMain->indexOf(Sheet)));
        }
    }
    // What the statistics page of application Id shows (the self-measurement one's two tabs
    // joined by '|').
    static QString StatText(TFrmMain *F, TAppId Id)
    {
        if (Id == app2430)
            return FrameIn<TFra2430Statistics>(F->Tsh2430Statistics)->WebBrowser->toPlainText();
        if (Id == appTonara) {
            auto *stat = FrameIn<TFraTonStatistics>(F->TshTonStatistics);
            return stat->BrwsPressure->toPlainText() + '|' + stat->BrwsWeight->toPlainText();
        }
        return FrameIn<TFraSpO2Statistics>(F->TshSpO2Statistics)->WebBrowser->toPlainText();
    }

    TestDb::TOwnServer Server;
    TFakeAbiDevice Fake;
};

} // namespace

// Another patient clicked while the server is stopped: the box says so once, and every page
// of the applications shows nothing of the patient shown before (no values, its commands off)
// under the new patient's name, its lists saying that they could not be read; once the server is back, the next change of the page reads the
// new patient's measurements.
TEST_F(MainServerStopped, APageWhoseReadFailedShowsNoOtherPatientAndReadsAgain)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    f->show();
    auto *meas = FrameIn<TFraMeas>(f->TshMeasures);
    auto *profiles = FrameIn<TFraAbiProfiles>(f->TshProfiles);
    auto *abpm = FrameIn<TFra2430Edit>(f->Tsh2430Measures);
    auto *ton = FrameIn<TFraTonaraEdit>(f->TshTonMeasures);
    auto *spo2 = FrameIn<TFraSpO2Edit>(f->TshSpO2Measures);
    auto *spo2Profile = FrameIn<TFraSpO2Profile>(f->TshSpO2Profiles);
    ASSERT_TRUE(meas && profiles && abpm && ton && spo2 && spo2Profile);
    const auto rows = [](QAbstractItemView *Grid) { return Grid->model() ? Grid->model()->rowCount() : 0; };
    // An empty list that could not be read says so, not "no data".
    const auto notRead = [](TQxcGridTableView *Grid) { return QString::number(Grid->EmptyText() == TQxcGridTableView::NotReadText()); };
    // The SpO2 chart's title starts with the recording's first day.
    const auto day = [](int Day) { return FormatDateTime(DefaultFormatSettings().ShortDateFormat, EncodeDate(2024, 7, Day)); };
    const struct
    {
        const char *App;
        TAppId Id;
        QWidget *Sheet;
        std::function<QStringList()> Shown; // what the page shows of a patient
        QStringList Of801, Of802;
        // The application's statistics page and a figure of each patient there.
        QWidget *StatSheet = nullptr;
        QString Stat801, Stat802;
    } cases[] = {
        {"ABI", appAbi, f->TshMeasures,
         [&] {
             return QStringList{meas->LblSysLeftTop->text(), meas->Label19->text(),
                                QString::number(meas->BtnEditRemarks->isEnabled()), QString::number(meas->BtnPrintMeas->isEnabled()),
                                QString::number(rows(meas->GrdMeasures))};
         },
         {"131", "Bemerkung 801", "1", "1", "1"}, {"151", "Bemerkung 802", "1", "1", "1"}},
        {"ABI profiles", appAbi, f->TshProfiles,
         [&] {
             QStringList abi;
             if (QBarSeries *bars = TFraAbiProfiles::BarSeries(profiles->CrtABILeft->chart()))
                 for (int i = 0; i < bars->barSets()[0]->count(); ++i)
                     abi << QString::number(bars->barSets()[0]->at(i), 'f', 2);
             auto *dates = qobject_cast<QCategoryAxis *>(profiles->CrtABILeft->chart()->axes(Qt::Horizontal).value(0));
             return QStringList{abi.join(','), QString::number(dates ? dates->categoriesLabels().size() : -1),
                                QString::number(profiles->BtnPrintGraph->isEnabled())};
         },
         {"1.07", "1", "1"}, {"0.93", "1", "1"}},
        {"24-hour", app2430, f->Tsh2430Measures,
         [&] {
             return QStringList{QString::number(rows(abpm->GrdPeriods)), QString::number(rows(abpm->Grd2430Measures)),
                                QString::number(abpm->ActDeletePeriod->isEnabled()), QString::number(f->ActPrintCfg->isEnabled()),
                                notRead(abpm->GrdPeriods) + notRead(abpm->Grd2430Measures)};
         },
         {"1", "2", "1", "1", "00"}, {"1", "3", "1", "1", "00"},
         f->Tsh2430Statistics, "131", "151"},
        {"self-measurement", appTonara, f->TshTonMeasures,
         [&] {
             return QStringList{QString::number(rows(ton->GrdPeriods)), QString::number(rows(ton->GrdTonMeasures)),
                                QString::number(ton->ActDeletePeriod->isEnabled()), QString::number(f->ActPrintCfg->isEnabled()),
                                notRead(ton->GrdPeriods) + notRead(ton->GrdTonMeasures)};
         },
         {"1", "2", "1", "1", "00"}, {"1", "3", "1", "1", "00"},
         f->TshTonStatistics, "131", "151"},
        {"SpO2", appSpO2, f->TshSpO2Measures,
         [&] {
             return QStringList{QString::number(rows(spo2->GrdSpO2Periods)), QString::number(spo2->ActDeletePeriod->isEnabled()),
                                QString::number(f->ActPrintCfg->isEnabled()),
                                QString::number(spo2Profile->CrtSpO2->chart()->series().size() > 0),
                                spo2Profile->CrtSpO2->chart()->title().section(' ', 0, 0),
                                QString::number(spo2->LblNoEvents->isVisibleTo(spo2) &&
                                                spo2->LblNoEvents->text() == TQxcGridTableView::NotReadText())};
         },
         {"1", "1", "1", "1", day(1), "0"}, {"1", "1", "1", "1", day(2), "0"},
         f->TshSpO2Statistics, day(1), day(2)},
    };
    // A statistics page without figures says that they could not be read (both pages of the
    // self-measurement application), not "no data", and shows no figure of the other patient.
    const auto statNotRead = [](const QString &Page, const QString &Other) {
        return Page.count(TQxcGridTableView::NotReadText()) == (Page.contains('|') ? 2 : 1) && !Page.contains(Other);
    };
    const auto stat = [f](TAppId Id) { return StatText(f, Id); };
    const QStringList nothingAbi = {"-", "", "0", "0", "0"};
    const auto toPage = [f](QWidget *Sheet) { ToPage(f, Sheet); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.App);
        f->ActDevExecute(c.Id);
        toPage(f->TshPatient);
        ASSERT_TRUE(DMMain->QryPatients->LocateKey(801));
        if (c.StatSheet) {
            toPage(c.StatSheet);
            ASSERT_TRUE(stat(c.Id).contains(c.Stat801)) << stat(c.Id).toStdString();
        }
        toPage(c.Sheet);
        ASSERT_EQ(c.Shown(), c.Of801);

        toPage(f->TshPatient);
        ASSERT_TRUE(Server.Stop());
        Boxes().clear();
        try {
            ASSERT_TRUE(DMMain->QryPatients->LocateKey(802));
        } catch (const EFBError &e) {
            DMMain->HandleFBException(e);
        }
        // One box for all the lists that could not be read.
        EXPECT_EQ(Boxes().size(), 1);
        EXPECT_EQ(f->LblPatName->text(), "P802");
        toPage(c.Sheet);
        const QStringList nothing = c.Sheet == f->TshMeasures   ? nothingAbi
                                    : c.Sheet == f->TshProfiles ? QStringList{"", "0", "0"}
                                    : c.Id == appSpO2           ? QStringList{"0", "0", "0", "0", "-", "1"}
                                                                : QStringList{"0", "0", "0", "0", "11"};
        EXPECT_EQ(c.Shown(), nothing);
        const QString shots = TestEnv::BinaryDir() + "/screenshots/";
        QDir().mkpath(shots);
        f->grab().save(shots + QStringLiteral("server_stopped_%1.png").arg(QString::fromLatin1(c.App).replace(' ', '_')));
        if (c.StatSheet) {
            toPage(c.StatSheet);
            EXPECT_TRUE(statNotRead(stat(c.Id), c.Stat801)) << stat(c.Id).toStdString();
        }

        ASSERT_TRUE(Server.Start());
        QTest::qWait(1100); // the user reads the box
        Boxes().clear();
        toPage(f->TshPatient);
        toPage(c.Sheet);
        EXPECT_TRUE(TestEnv::ProcessEventsUntil([&] { return c.Shown() == c.Of802; })) << c.Shown().join('|').toStdString();
        if (c.StatSheet) {
            toPage(c.StatSheet);
            EXPECT_TRUE(stat(c.Id).contains(c.Stat802) && !stat(c.Id).contains(TQxcGridTableView::NotReadText()))
                << stat(c.Id).toStdString();
        }
        EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    }
}

// Another period of the same patient clicked while the server is stopped: its readings cannot
// be read. The page says so in place of its readings (not "no data", which a user takes for
// readings gone), and what needs them is off on every page of the application (delete, remarks,
// manual data, print, the statistics' print and change), so nothing prints another period's or
// an empty list; once the server is back, the next change of the page reads them and the
// commands come back.
TEST_F(MainServerStopped, APeriodWhoseReadingsCouldNotBeReadSaysSoAndLeavesItsCommandsOff)
{
    SetMachineValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("ActiveLanguage"), 1)); // German
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    f->resize(1400, 900);
    f->show();
    auto *abpm = FrameIn<TFra2430Edit>(f->Tsh2430Measures);
    auto *abpmStat = FrameIn<TFra2430Statistics>(f->Tsh2430Statistics);
    auto *ton = FrameIn<TFraTonaraEdit>(f->TshTonMeasures);
    auto *tonStat = FrameIn<TFraTonStatistics>(f->TshTonStatistics);
    auto *spo2 = FrameIn<TFraSpO2Edit>(f->TshSpO2Measures);
    auto *spo2Stat = FrameIn<TFraSpO2Statistics>(f->TshSpO2Statistics);
    ASSERT_TRUE(abpm && abpmStat && ton && tonStat && spo2 && spo2Stat);
    const QString notRead = QStringLiteral("< Nicht gelesen – keine Verbindung zur Datenbank >");
    ASSERT_EQ(TQxcGridTableView::NotReadText(), notRead);
    const auto on = [](const QList<QObject *> &Commands) {
        QString states;
        for (QObject *c : Commands)
            states += qobject_cast<QAction *>(c) ? QChar('0' + qobject_cast<QAction *>(c)->isEnabled())
                                                 : QChar('0' + qobject_cast<QWidget *>(c)->isEnabled());
        return states;
    };
    const struct
    {
        const char *App;
        TAppId Id;
        QWidget *Sheet, *StatSheet;
        QTableView *Periods;
        TFBDataset *PeriodList;
        std::function<QString()> Readings; // what the page shows in place of the readings
        QList<QObject *> Commands, StatCommands;
    } cases[] = {
        {"24-hour", app2430, f->Tsh2430Measures, f->Tsh2430Statistics, abpm->GrdPeriods, DMMain->Qry2430Periods,
         [&] {
             return abpm->Grd2430Measures->RecordCount() > 0 ? QString::number(abpm->Grd2430Measures->RecordCount())
                                                              : abpm->Grd2430Measures->EmptyText();
         },
         {abpm->ActDeletePeriod, abpm->ActRemarks, abpm->ActManualData, abpm->ActPrint, f->ActPrintCfg},
         {abpmStat->BtnPrint, abpmStat->BtnModifyPeriod}},
        {"self-measurement", appTonara, f->TshTonMeasures, f->TshTonStatistics, ton->GrdPeriods, DMMain->QryTonaraPeriods,
         [&] {
             return ton->GrdTonMeasures->RecordCount() > 0 ? QString::number(ton->GrdTonMeasures->RecordCount())
                                                            : ton->GrdTonMeasures->EmptyText();
         },
         {ton->ActDeletePeriod, ton->ActManualData, ton->ActIntervalLimits, ton->ActPrint, f->ActPrintCfg},
         {tonStat->BtnPrint}},
        {"SpO2", appSpO2, f->TshSpO2Measures, f->TshSpO2Statistics, spo2->GrdSpO2Periods, DMMain->QrySpO2Periods,
         [&] { return spo2->LblNoEvents->isVisibleTo(spo2) ? spo2->LblNoEvents->text() : QStringLiteral("-"); },
         {spo2->ActDeletePeriod, spo2->ActRemarks, f->ActPrintCfg},
         {spo2Stat->BtnPrint}},
    };
    const auto toPage = [f](QWidget *Sheet) { ToPage(f, Sheet); };
    // The readings of the periods: 2 in the first one of each application, 3 in the second.
    const auto readingsOf = [](int PeId, TAppId Id) {
        if (Id == appSpO2)
            return QStringLiteral("Keine Events vorhanden.");
        return QString::number(PeId % 2 ? 2 : 3);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.App);
        f->ActDevExecute(c.Id);
        toPage(f->TshPatient);
        ASSERT_TRUE(DMMain->QryPatients->LocateKey(803));
        toPage(c.Sheet);
        ASSERT_EQ(c.PeriodList->RecordCount(), 2);
        const int other = 1 - c.PeriodList->RowIndex();
        ASSERT_EQ(on(c.Commands), QString(c.Commands.size(), '1'));

        ASSERT_TRUE(Server.Stop());
        Boxes().clear();
        const QRect row = c.Periods->visualRect(c.Periods->model()->index(other, 1));
        QTest::mouseClick(c.Periods->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_EQ(c.PeriodList->RowIndex(), other);
        EXPECT_EQ(Boxes().size(), 1);
        EXPECT_EQ(c.Readings(), notRead);
        EXPECT_EQ(on(c.Commands), QString(c.Commands.size(), '0'));
        const QString shots = TestEnv::BinaryDir() + "/screenshots/";
        QDir().mkpath(shots);
        const QString app = QString::fromLatin1(c.App).replace(' ', '_');
        f->grab().save(shots + QStringLiteral("de_period_not_read_%1.png").arg(app));
        toPage(c.StatSheet);
        EXPECT_EQ(on(c.StatCommands), QString(c.StatCommands.size(), '0'));
        // Its statistics say that they could not be read (both pages of the self-measurement
        // application), not "no data".
        const QString stat = StatText(f, c.Id);
        EXPECT_EQ(stat.count(notRead), c.Id == appTonara ? 2 : 1) << stat.toStdString();
        EXPECT_FALSE(stat.contains("Keine Daten")) << stat.toStdString();
        f->grab().save(shots + QStringLiteral("de_period_not_read_%1_statistics.png").arg(app));

        ASSERT_TRUE(Server.Start());
        QTest::qWait(1100); // the user reads the box
        Boxes().clear();
        toPage(c.Sheet);
        // The list read again may stand on its first period again: the readings are those of the
        // period it shows.
        const auto current = [&] { return readingsOf(c.PeriodList->FieldByName(QStringLiteral("PE_ID")).AsInteger(), c.Id); };
        EXPECT_TRUE(TestEnv::ProcessEventsUntil([&] { return c.Readings() == current(); })) << c.Readings().toStdString();
        EXPECT_EQ(on(c.Commands), QString(c.Commands.size(), '1'));
        toPage(c.StatSheet);
        EXPECT_EQ(on(c.StatCommands), QString(c.StatCommands.size(), '1'));
        EXPECT_FALSE(StatText(f, c.Id).contains(notRead) || StatText(f, c.Id).contains("Keine Daten"))
            << StatText(f, c.Id).toStdString();
        EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    }
}

// The server stopped after the readings were read: the statistics page that cannot read its
// figures says so (not "no data") beside the box, and shows them once the server is back.
TEST_F(MainServerStopped, AStatisticsPageWhoseFiguresCouldNotBeReadSaysSo)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    f->show();
    const QString day1 = FormatDateTime(DefaultFormatSettings().ShortDateFormat, EncodeDate(2024, 7, 1));
    const struct
    {
        const char *App;
        TAppId Id;
        QWidget *Sheet, *StatSheet;
        QString Of801; // a figure of the patient's statistics
        int Pages;
    } cases[] = {
        {"24-hour", app2430, f->Tsh2430Measures, f->Tsh2430Statistics, "131", 1},
        {"self-measurement", appTonara, f->TshTonMeasures, f->TshTonStatistics, "131", 2},
        {"SpO2", appSpO2, f->TshSpO2Measures, f->TshSpO2Statistics, day1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.App);
        f->ActDevExecute(c.Id);
        ToPage(f, f->TshPatient);
        ASSERT_TRUE(DMMain->QryPatients->LocateKey(801));
        ToPage(f, c.Sheet);

        ASSERT_TRUE(Server.Stop());
        Boxes().clear();
        ToPage(f, c.StatSheet);
        EXPECT_EQ(Boxes().size(), 1);
        const QString stat = StatText(f, c.Id);
        EXPECT_EQ(stat.count(TQxcGridTableView::NotReadText()), c.Pages) << stat.toStdString();
        EXPECT_FALSE(stat.contains(c.Of801)) << stat.toStdString();

        ASSERT_TRUE(Server.Start());
        QTest::qWait(1100); // the user reads the box
        Boxes().clear();
        ToPage(f, c.Sheet);
        ToPage(f, c.StatSheet);
        EXPECT_TRUE(StatText(f, c.Id).contains(c.Of801)) << StatText(f, c.Id).toStdString();
        EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    }
}

// ---- Ending the program while the server does not answer -----------------------------------

namespace {

// The same main window on a server that the test freezes (SIGSTOP) instead.
class MainFrozenServer : public MainServerStopped
{
protected:
    void TearDown() override
    {
        Server.Thaw();
        MainServerStopped::TearDown();
    }
};

} // namespace

// "Beenden" -> "Ja" while the server does not answer, after the box that said so: the
// program ends at once; it attaches to the server no more and says nothing more.
TEST_F(MainFrozenServer, EndingWhileTheServerDoesNotAnswerAsksNothingMoreOfIt)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(801));
    TFBConnection &db = DMMain->Connection();
    db.SetAnswerCheck(1, 2); // the program's bound, shortened for the test
    Server.Freeze();
    TestDb::TSafetyThaw safety(Server.Pid(), 40);
    Boxes().clear();
    try {
        DMMain->QryPatients->Refresh();
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
    }
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.trimmed().startsWith("The database server does not answer.")) << Boxes()[0].Text.toStdString();
    QTest::qWait(1100); // the user reads the box

    const int attaches = db.AttachCount();
    Answers() = {IDYES};
    QElapsedTimer clock;
    clock.start();
    f->close();
    EXPECT_FALSE(f->isVisible());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(db.AttachCount(), attaches);
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes()[1].Text, "Quit program?");
    EXPECT_FALSE(db.Connected());
}

// ---- Another patient clicked while the server does not answer ------------------------------

namespace {

// What the window shows of the patient, "<highlighted rows> | <header name>": noted whenever
// the patient list or the header's name is painted, and while a box is up.
class TListAndHeaderWatch : public QObject
{
public:
    explicit TListAndHeaderWatch(TFrmMain *Form) : FForm(Form)
    {
        Form->GrdPatients->viewport()->installEventFilter(this);
        Form->LblPatName->installEventFilter(this);
        Current = this;
    }
    ~TListAndHeaderWatch() override { Current = nullptr; }

    void Note()
    {
        const TFBDataset &q = *DMMain->QryPatients;
        QStringList highlighted;
        for (const QModelIndex &row : FForm->GrdPatients->selectionModel()->selectedRows())
            highlighted << q.Value(row.row(), q.FieldIndex(QStringLiteral("NAME"))).toString();
        Seen << highlighted.join(',') + " | " + FForm->LblPatName->text();
    }
    // The box routine of the test: notes what the window shows behind the box.
    static int NoteAtBox(const QString &Text, unsigned Flags, QWidget *Owner)
    {
        if (Current)
            Current->Note();
        return RecordBox(Text, Flags, Owner);
    }

    QStringList Seen;

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            Note();
        return false;
    }

private:
    TFrmMain *FForm;
    static inline TListAndHeaderWatch *Current = nullptr;
};

} // namespace

// A click on another patient in the list while the server is frozen, and while it is stopped:
// whenever the list or the header is painted while the new patient's reads wait for the server,
// and while the box says that the server does not answer, the list's highlight and the header
// name the same patient, the clicked one.
TEST_F(MainFrozenServer, TheListAndTheHeaderShowOnePatientWhileTheReadsWait)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    ASSERT_EQ(f->PgcMain->currentWidget(), f->TshPatient);
    DMMain->Connection().SetAnswerCheck(1, 2); // the program's bound, shortened for the test
    const TMsgBoxProc savedBox = std::exchange(MsgBoxProc, TListAndHeaderWatch::NoteAtBox);
    const auto restoreBox = qScopeGuard([savedBox] { MsgBoxProc = savedBox; });
    const struct
    {
        const char *Server;
        std::function<void()> Away, Back;
    } cases[] = {{"frozen", [this] { Server.Freeze(); }, [this] { Server.Thaw(); }},
                 {"stopped", [this] { ASSERT_TRUE(Server.Stop()); }, [this] { ASSERT_TRUE(Server.Start()); }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Server);
        ASSERT_TRUE(DMMain->QryPatients->LocateKey(801));
        const TFBDataset &q = *DMMain->QryPatients;
        int row802 = -1;
        for (int r = 0; r < q.RecordCount(); ++r)
            if (q.Value(r, q.FieldIndex(QStringLiteral("PA_ID"))).toInt() == 802)
                row802 = r;
        ASSERT_GE(row802, 0);
        QCoreApplication::processEvents();

        TListAndHeaderWatch watch(f);
        c.Away();
        TestDb::TSafetyThaw safety(Server.Pid(), 40);
        Boxes().clear();
        const QRect cell = f->GrdPatients->visualRect(f->GrdPatients->model()->index(row802, 0));
        QTest::mouseClick(f->GrdPatients->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(Boxes().size(), 1) << SaidBoxes();
        EXPECT_EQ(DMMain->QryPatients->FieldByName("PA_ID").AsInteger(), 802);
        f->repaint();
        ASSERT_FALSE(watch.Seen.isEmpty());
        for (const QString &seen : watch.Seen)
            EXPECT_EQ(seen, "P802 | P802");
        c.Back();
        QTest::qWait(1100); // the user reads the box
    }
}
