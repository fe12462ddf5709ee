// Start-up of the main data module on real databases: single instance, local and server
// connection with the login dialog, server, on-disk structure and schema checks, the update
// offer.

#include "support/ProductDb.h"
#include "support/VitalogStart.h"
#include "vitalog/core/FrmABILogin.h"
#include "vitalog/core/FrmPatient.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace VitalogTest;

namespace {

// The start-up's message texts in English.
const QString Finished = QStringLiteral("The program now is finished.");

int LocalSchemaVersion()
{
    TFBConnection db;
    db.SetDatabase(LocalDatabasePath());
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.Connect();
    TFBTransaction tr(db);
    TFBStatement st(tr, QStringLiteral("select content from settings where name = 'SCHEMA_VERSION'"));
    st.Execute();
    return st.Fields(0).AsInteger();
}

// Closes any modal window that shows up within a short while; true when one did.
bool RejectAnyModal(const std::function<void()> &Run)
{
    bool shown = false;
    AnswerModal([&shown](QWidget *w) {
        if (w) {
            shown = true;
            w->close();
        }
    });
    Run();
    QTest::qWait(700); // let the answer above run out when no window came
    return shown;
}

} // namespace

class Startup : public VitalogStart
{
};

TEST_F(Startup, LocalSchema53StartsWithoutQuestion)
{
    CreateLocalSettingsDb(53);
    TDMMain *dm = NewDataModule();
    dm->DataModuleCreate();
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(StartAborted);
    EXPECT_TRUE(LocalMode);
    EXPECT_TRUE(dm->Connection().Connected());
    EXPECT_EQ(dm->Connection().Database(), LocalDatabasePath());
    EXPECT_EQ(dm->Connection().UserName(), "Sysdba");
    EXPECT_EQ(dm->Connection().Password(), "Wulk");
    EXPECT_EQ(dm->GetSchemaVersion(), 53);
    // No ActiveLanguage in the machine store: German everywhere.
    EXPECT_EQ(dm->siLangDispatcher()->LangTag(), "de-DE");
    EXPECT_EQ(DmLangQvu_NX()->LangDisp()->LangTag(), "de-DE");
    EXPECT_EQ(strStr10, "Gesamt");
}

TEST_F(Startup, SecondInstanceIsRefusedBeforeTheDatabase)
{
    UseEnglish();
    // Another instance: a process holding the lock file (no database exists at all here).
    TOtherInstance other;
    ASSERT_TRUE(other.Locked());

    TDMMain *dm = NewDataModule();
    dm->DataModuleCreate();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Orvana Vitalog NX is already started.");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
    EXPECT_TRUE(StartAborted);
    EXPECT_FALSE(dm->Connection().Connected());
    EXPECT_EQ(SingleInstanceMutex, -1);

    // The other instance dies: its lock is free again.
    other.Kill();
    EXPECT_FALSE(CheckSingleInstance());
    EXPECT_GE(SingleInstanceMutex, 0);
    EXPECT_FALSE(CheckSingleInstance()); // our own lock does not refuse us
}

TEST_F(Startup, MissingLocalDatabaseIsNotCaught)
{
    // The error reaches the program's handler; the start is not refused.
    TDMMain *dm = NewDataModule();
    try {
        dm->DataModuleCreate();
        FAIL() << "no error";
    } catch (const EFBError &e) {
        EXPECT_EQ(e.GdsCode(), FBErrorCodes::IoError) << e.what();
    }
    EXPECT_FALSE(StartAborted);
    EXPECT_FALSE(dm->Connection().Connected());
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(Startup, ErrorAfterConnectingLeavesTheDatabaseClosed)
{
    // A schema version that is no number: the checks cannot finish, so the program must not
    // work on this database.
    CreateLocalSettingsDb(-1);
    ExecuteOn(LocalDatabasePath(), QStringLiteral("insert into settings (name, content) values ('SCHEMA_VERSION', 'abc')"));
    TDMMain *dm = NewDataModule();
    EXPECT_THROW(dm->DataModuleCreate(), EDatabaseError);
    EXPECT_FALSE(StartAborted);
    EXPECT_FALSE(dm->Connection().Connected());
}

TEST_F(Startup, LanguageFromMachineStore)
{
    const struct
    {
        int Stored; // 0: none stored
        int Active;
        const char *BoxTag;
    } cases[] = {{-1, 1, "de-DE"}, {2, 2, "en-US"}, {10, 10, "zh-CN"}, {0, 0, "en-US"}, {16, 16, "en-US"}};
    ASSERT_EQ(TDmLangQvu_NX::Languages().size(), 15);
    EXPECT_EQ(DmLangQvu_NX()->LanguageIndex(QStringLiteral("ZH-cn")), 10);
    EXPECT_EQ(DmLangQvu_NX()->LanguageIndex(QStringLiteral("pt-BR")), 2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        if (c.Stored >= 0)
            SetMachineValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("ActiveLanguage"), quint32(c.Stored)));
        TDMMain *dm = NewDataModule();
        EXPECT_THROW(dm->DataModuleCreate(), EFBError); // no database: the language is set before
        EXPECT_EQ(dm->siLangDispatcher()->ActiveLanguage(), c.Active);
        EXPECT_EQ(DmLangQvu_NX()->LangDisp()->LangTag(), c.BoxTag);
        EXPECT_EQ(DmLangQvu_NX()->AppLangDisp(), dm->siLangDispatcher());
        if (c.Active == 10) { // no Chinese texts: English
            EXPECT_EQ(dm->Text(QStringLiteral("IDS_29")), "Orvana Vitalog NX is already started.");
        }
        delete dm;
        FinalizeDMMainUnit();
    }
}

// On a system locale that names no country (LC_ALL=C.UTF-8 for the single tests, see
// CMakeLists.txt; the whole executable runs under German) a German start reads and writes
// German dates, times and numbers, and Qt's own dialogs speak German; an English start the
// English ones.
#define SKIP_UNLESS_BARE_SYSTEM_LOCALE()                                                                               \
    if (QLocale::system().language() != QLocale::C)                                                                    \
    GTEST_SKIP() << "needs a system locale without a country (LC_ALL=C.UTF-8)"

TEST_F(Startup, BareSystemLocaleTakesTheProgramLanguage)
{
    SKIP_UNLESS_BARE_SYSTEM_LOCALE();
    const struct
    {
        int Language;
        const char *Date, *Time, *Number, *Print;
    } cases[] = {{1, "24.12.1948", "10:40", "82,5", "Drucken"}, {2, "12/24/1948", "10:40 AM", "82.5", "Print"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Language);
        ApplyFormatLanguage(QStringLiteral("en-US")); // what such a locale gave before the start
        SetMachineValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("ActiveLanguage"), quint32(c.Language)));
        TDMMain *dm = NewDataModule();
        EXPECT_THROW(dm->DataModuleCreate(), EFBError); // no database: the language is set before
        TDateTime date = 0;
        EXPECT_TRUE(TryStrToDate(QLatin1String(c.Date), date));
        EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), date), QLatin1String(c.Date));
        EXPECT_EQ(FormatDateTime(FormatSettings().ShortTimeFormat, EncodeTime(10, 40, 0, 0)), QLatin1String(c.Time));
        EXPECT_EQ(FloatToStrLocale(82.5, 1), QLatin1String(c.Number));
        EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QLatin1String(c.Print));
        delete dm;
        FinalizeDMMainUnit();
    }
}

// The German patient dialog on such a locale takes a German birthday.
TEST_F(Startup, PatientDialogOnABareSystemLocaleTakesAGermanDate)
{
    SKIP_UNLESS_BARE_SYSTEM_LOCALE();
    ApplyFormatLanguage(QStringLiteral("en-US")); // what such a locale gave before the start
    TDMMain *dm = StartOnShippedCopy(QStringLiteral("bare"));
    ASSERT_NE(dm, nullptr);
    dm->OpenQueries();
    int id = -1;
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmPatient *>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->LblDateFormat->text(), "DD.MM.YYYY");
        f->EdtName->setText(QStringLiteral("Weihnacht"));
        f->EdtBirthday->setText(QStringLiteral("24.12.1948"));
        f->BtnOK->click();
        if (f->isVisible()) // refused: leave the dialog all the same
            f->BtnCancel->click();
    });
    ASSERT_EQ(TFrmPatient::Execute(nullptr, dmNew, id), IDOK) << (Boxes().isEmpty() ? "" : Boxes()[0].Text.toStdString());
    EXPECT_TRUE(Boxes().isEmpty());
    TFBTransaction tr(dm->Connection(), TFBIsolation::ReadCommitted);
    TFBStatement st(tr, QStringLiteral("select date_of_birth from patients where pa_id = %1").arg(id));
    st.Execute();
    EXPECT_EQ(st.Fields(0).AsDate(), QDate(1948, 12, 24));
}

TEST_F(Startup, SchemaBelow50IsRefusedInGerman)
{
    UseEnglish(); // the fixed texts stay German in every language
    const struct
    {
        int Version; // -1: no SCHEMA_VERSION row
        const char *Found;
    } cases[] = {{49, "49"}, {-1, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Version);
        QFile::remove(LocalDatabasePath());
        CreateLocalSettingsDb(c.Version);
        Boxes().clear();
        TDMMain *dm = NewDataModule();
        dm->DataModuleCreate();
        EXPECT_TRUE(StartAborted);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Text, "Ungültiges Datenbank-Schema");
        EXPECT_EQ(Lf(Boxes()[0].Text2), QStringLiteral("Diese Version unterstützt nur Schemata >= 50. \nVorgefunden wurde Version ") +
                                             c.Found + ". \n\n" + Finished);
        EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
        delete dm;
        FinalizeDMMainUnit();
    }
}

TEST_F(Startup, ForeignOnDiskStructureIsRefused)
{
    UseEnglish();
    CreateLocalSettingsDb(53);
    OdsVersionProc = [](TFBConnection &) { return QStringLiteral("11.2"); };
    TDMMain *dm = NewDataModule();
    dm->DataModuleCreate();
    EXPECT_TRUE(StartAborted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Lf(Boxes()[0].Text), "You need OnDiskStructure (ODS) 12.0 to run this software. \nFound 11.2.\n"
                                   "Solution: run backup and restore. See manual.\n\n" + Finished);
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
}

TEST_F(Startup, Schema51OffersTheUpdate)
{
    UseEnglish();
    CreateLocalProductDb(51);
    // A mark that the update 50 to 51 would undo (it sets the body of this procedure).
    ExecuteOn(LocalDatabasePath(), QStringLiteral("alter procedure weight_stddev (pe_id integer, nf integer) "
                                                  "returns (we_stddev num15_6, bm_stddev num15_6) as "
                                                  "begin we_stddev = 4711; bm_stddev = 0; suspend; end"));

    // No and Cancel refuse and leave the database as it was.
    for (int answer : {IDNO, IDCANCEL}) {
        Boxes().clear();
        Answers() = {answer};
        TDMMain *dm = NewDataModule();
        dm->DataModuleCreate();
        EXPECT_TRUE(StartAborted);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Lf(Boxes()[0].Text),
                  "Format of database file not compatible <" + LocalDatabasePath() + ">\n"
                  "At least version 53 is needed. The version found was 51.\n\n"
                  "Vitalog can carry out an adjustment. Requirement is registration as administrator (SYSDBA) and "
                  "exclusive access to database.\n\nBefore modification we *strongly* recommend backing up data.\n\n"
                  "Do you want to make an automatic adjustment now?");
        EXPECT_EQ(Boxes()[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
        delete dm;
        FinalizeDMMainUnit();
        EXPECT_EQ(LocalSchemaVersion(), 51);
    }

    // Yes: 51 to 52 and 52 to 53 run, 50 to 51 does not; the connection is open again.
    Boxes().clear();
    Answers() = {IDYES};
    TDMMain *dm = NewDataModule();
    dm->DataModuleCreate();
    EXPECT_FALSE(StartAborted);
    EXPECT_EQ(Boxes().size(), 1);
    ASSERT_TRUE(dm->Connection().Connected());
    EXPECT_EQ(dm->GetSchemaVersion(), 53);
    EXPECT_EQ(dm->SelectOneInt(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = 'O2EVENTS'")), 1);
    EXPECT_EQ(dm->SelectOneInt(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'MEASURES' "
                                              "and rdb$field_name = 'ERR_RIGHT_BOTTOM'")),
              1);
    EXPECT_EQ(dm->SelectOneInt(QStringLiteral("select count(*) from settings where name = 'O2_PRN_CFG|Komplett'")), 1);
    EXPECT_EQ(dm->SelectOneInt(QStringLiteral("select we_stddev from weight_stddev(0, null)")), 4711);
}

TEST_F(Startup, FailedUpdateIsRolledBackAndRefused)
{
    UseEnglish();
    CreateLocalProductDb(52);
    // The update's last step, the new schema version, is refused by the database.
    ExecuteOn(LocalDatabasePath(), QStringLiteral("create exception no_update 'settings are frozen'"));
    ExecuteOn(LocalDatabasePath(), QStringLiteral("create trigger settings_frozen for settings before update as "
                                                  "begin exception no_update; end"));
    Answers() = {IDYES};
    TDMMain *dm = NewDataModule();
    dm->DataModuleCreate();
    EXPECT_TRUE(StartAborted);
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_TRUE(Lf(Boxes()[1].Text).startsWith("\nUnspecified database access conflict. \nMessage: ")) << Boxes()[1].Text.toStdString();
    EXPECT_TRUE(Boxes()[1].Text.contains("settings are frozen"));
    EXPECT_EQ(Boxes()[1].Flags, MB_ICONWARNING);
    delete dm;
    FinalizeDMMainUnit();
    EXPECT_EQ(LocalSchemaVersion(), 52);
}

// Server mode with an empty ini file: the login dialog opens with the failure text; the
// values that connected are kept for the next start, the password protected.
TEST_F(Startup, ServerLoginIsKeptForTheNextStart)
{
    QVU_REQUIRE_FB_SERVER();
    UseEnglish();
    UseServerMode();
    QString path;
    {
        auto db = TestDb::CreateRemote(QStringLiteral("login"));
        BuildProductDb(*db, 53);
        path = db->Database();
    }

    TDMMain *dm = NewDataModule();
    QString firstInfo, secondInfo;
    auto fill = [path](TFrmABILogin *login, const QString &password) {
        login->EdtServerName->setText(TestDb::ServerHost());
        login->EdtDBFile->setText(path);
        login->EdtUserName->setText(QStringLiteral("SYSDBA"));
        login->EdtPassword->setText(password);
        login->BtnLogin->click();
    };
    AnswerModal([&](QWidget *w) {
        auto *login = qobject_cast<TFrmABILogin *>(w);
        ASSERT_NE(login, nullptr);
        firstInfo = login->Info();
        login->BtnInfo->click();
        // A wrong password first: reported, then the dialog again.
        AnswerModal([&](QWidget *w2) {
            auto *again = qobject_cast<TFrmABILogin *>(w2);
            ASSERT_NE(again, nullptr);
            secondInfo = again->Info();
            EXPECT_EQ(again->EdtPassword->text(), "wrong");
            fill(again, TestDb::ServerPassword());
        });
        fill(login, QStringLiteral("wrong"));
    });
    dm->DataModuleCreate();
    ASSERT_FALSE(StartAborted);
    ASSERT_TRUE(dm->Connection().Connected());
    EXPECT_FALSE(LocalMode);
    EXPECT_FALSE(firstInfo.isEmpty());
    ASSERT_EQ(Boxes().size(), 2);
    // Without a server on this machine's default port the window says so, not "Login failed".
    EXPECT_TRUE(Boxes()[0].Text == "Login failed" ||
                Boxes()[0].Text.startsWith("The database server \"localhost\" cannot be reached"))
        << Boxes()[0].Text.toStdString();
    EXPECT_EQ(Boxes()[0].Text2, firstInfo);
    EXPECT_EQ(Lf(Boxes()[1].Text), "Connection to database could not be established\nInvalid user name or password was entered");
    EXPECT_FALSE(secondInfo.isEmpty());

    // The four values in the ini file (mode 0600), the password protected.
    const QString ini = FProgramFolder + "vitalognx5.ini";
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TIniSettings stored(ini, false);
    EXPECT_EQ(stored.RdString("Database\rServer"), TestDb::ServerHost());
    EXPECT_EQ(stored.RdString("Database\rPath"), path);
    EXPECT_EQ(stored.RdString("Database\rUserName"), "SYSDBA");
    EXPECT_NE(stored.RdString("Database\rPassword"), TestDb::ServerPassword());
    EXPECT_EQ(ReadServerLogin(stored).Password, TestDb::ServerPassword());
    delete dm;
    FinalizeDMMainUnit();

    // The next start connects without the dialog; so does one with a password that an older
    // version wrote in clear.
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        if (clear)
            stored.WrString("Database\rPassword", TestDb::ServerPassword());
        Boxes().clear();
        dm = NewDataModule();
        EXPECT_FALSE(RejectAnyModal([dm] { dm->DataModuleCreate(); }));
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_FALSE(StartAborted);
        EXPECT_TRUE(dm->Connection().Connected());
        delete dm;
        FinalizeDMMainUnit();
    }
}

// The practice made the ini file read-only for its users (the login written by hand, the
// password in clear): a start whose login works writes nothing and says nothing.
TEST_F(Startup, UnchangedLoginLeavesAReadOnlyIniAlone)
{
    QVU_REQUIRE_FB_SERVER();
    UseEnglish();
    UseServerMode();
    const QString path = ProductDb::CopyShippedToServer(QStringLiteral("readonlyini"));
    const QString ini = FProgramFolder + "vitalognx5.ini";
    const QByteArray content = "; written by the administrator\r\n[Database]\r\nServer=" + TestDb::ServerHost().toUtf8() +
                               "\r\nPath=" + path.toUtf8() + "\r\nUserName=SYSDBA\r\nPassword=" +
                               TestDb::ServerPassword().toUtf8() + "\r\n";
    ASSERT_TRUE(TestEnv::PutFile(ini, content));
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup));
    TestEnv::TFilePermissionsApply readOnly;

    TDMMain *dm = NewDataModule();
    EXPECT_FALSE(RejectAnyModal([dm] { dm->DataModuleCreate(); }));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    EXPECT_FALSE(StartAborted);
    EXPECT_TRUE(dm->Connection().Connected());
    EXPECT_EQ(TestEnv::GetFile(ini), content);
}

// The login written back by the login window keeps the ini file's mode, owner and group, so
// the practice's other users can still read it.
TEST_F(Startup, LoginWrittenBackKeepsTheFilesRights)
{
    QVU_REQUIRE_FB_SERVER();
    UseEnglish();
    UseServerMode();
    const QString path = ProductDb::CopyShippedToServer(QStringLiteral("sharedini"));
    const QString ini = FProgramFolder + "vitalognx5.ini";
    ASSERT_TRUE(TestEnv::PutFile(ini, "[Database]\r\nServer=" + TestDb::ServerHost().toUtf8() + "\r\nPath=" + path.toUtf8() +
                                          "\r\nUserName=SYSDBA\r\nPassword=wrong\r\n"));
    const QByteArray file = QFile::encodeName(ini);
    ASSERT_EQ(::chown(file.constData(), 12345, 12346), 0);
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);

    TDMMain *dm = NewDataModule();
    AnswerModal([](QWidget *w) {
        auto *login = qobject_cast<TFrmABILogin *>(w);
        ASSERT_NE(login, nullptr);
        login->EdtPassword->setText(TestDb::ServerPassword());
        login->BtnLogin->click();
    });
    dm->DataModuleCreate();
    ASSERT_FALSE(StartAborted);
    EXPECT_TRUE(dm->Connection().Connected());
    EXPECT_EQ(ReadServerLogin(*AppIniSettings()).Password, TestDb::ServerPassword());
    struct stat info;
    ASSERT_EQ(::stat(file.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 12346u);
}

// An ini file the user may not read: nothing is tried with the defaults it seems to give; the
// login window names the file, not a server that cannot be reached.
TEST_F(Startup, UnreadableIniIsNamedInTheLoginWindow)
{
    UseEnglish();
    UseServerMode();
    const QString ini = FProgramFolder + "vitalognx5.ini";
    ASSERT_TRUE(TestEnv::PutFile(ini, "[Database]\r\nServer=praxis-srv\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0200), 0);

    TDMMain *dm = NewDataModule();
    QString reason, info, infoBox;
    AnswerModal([&](QWidget *w) {
        auto *login = qobject_cast<TFrmABILogin *>(w);
        ASSERT_NE(login, nullptr);
        reason = login->Reason();
        info = login->Info();
        login->BtnInfo->click();
        infoBox = Boxes().value(0).Text;
        login->BtnCancel->click();
    });
    {
        TestEnv::TFilePermissionsApply asUser;
        dm->DataModuleCreate();
    }
    EXPECT_TRUE(StartAborted);
    EXPECT_EQ(reason, QStringLiteral("The file \"%1\" that holds the login cannot be read; no connection was tried yet. Please "
                                     "enter the login. The administrator must make the file readable for the users of the "
                                     "program (see \"Server mode\" in the manual).")
                          .arg(ini));
    EXPECT_EQ(infoBox, reason);
    EXPECT_EQ(info, ini + QStringLiteral(": Permission denied"));
    EXPECT_FALSE(dm->Connection().Connected());
}

// A server that took the connection but does not answer (stopped where it stands, a server of
// the test's own): the login window says that the server at that address did not answer, not
// that the login failed; once the server goes on, the window's login connects, and the
// unchanged login is not written back.
TEST_F(Startup, ServerThatDoesNotAnswerIsNamedInTheLoginWindow)
{
    UseEnglish();
    UseServerMode();
    TestDb::TOwnServer server;
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    const QString path = server.NewPath(QStringLiteral("noanswer"));
    ASSERT_TRUE(QFile::copy(ProductDb::ShippedPath(), path));
    {
        TIniSettings ini(FProgramFolder + "vitalognx5.ini", false);
        WriteServerLogin(ini, {server.Host(), path, QStringLiteral("SYSDBA"), server.Password()});
    }
    const QByteArray content = TestEnv::GetFile(FProgramFolder + "vitalognx5.ini");
    server.Freeze();

    TDMMain *dm = NewDataModule();
    dm->Connection().SetConnectTimeout(2);
    QString reason, info, infoBox;
    bool shown = false;
    AnswerModal([&](QWidget *w) {
        auto *login = qobject_cast<TFrmABILogin *>(w);
        ASSERT_NE(login, nullptr);
        reason = login->Reason();
        shown = login->LblReason->isVisibleTo(login) && login->LblReason->text() == reason;
        info = login->Info();
        login->BtnInfo->click();
        infoBox = Boxes().value(0).Text;
        server.Thaw();
        login->BtnLogin->click();
    });
    dm->DataModuleCreate();
    EXPECT_FALSE(StartAborted);
    EXPECT_TRUE(dm->Connection().Connected());
    EXPECT_EQ(reason, QStringLiteral("The database server \"%1\" did not answer within 2 seconds. It is not working properly "
                                     "or is overloaded; the login was not checked.")
                          .arg(server.Host()));
    EXPECT_TRUE(shown);
    EXPECT_EQ(infoBox, reason); // not "Login failed"
    EXPECT_FALSE(info.isEmpty());
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(TestEnv::GetFile(FProgramFolder + "vitalognx5.ini"), content);
}

// A user of the practice's own whose rights were not given yet: the start says in plain words
// that the user has no rights on the database, what the server refused, and ends.
TEST_F(Startup, UserWithoutRightsIsToldSoAndTheStartEnds)
{
    QVU_REQUIRE_FB_SERVER();
    UseEnglish();
    UseServerMode();
    const QString path = ProductDb::CopyShippedToServer(QStringLiteral("norights"));
    const QString user = QStringLiteral("NORIGHTS%1").arg(::getpid());
    auto admin = TestDb::RemoteConnection(path);
    admin->Connect();
    admin->ExecuteImmediate(QStringLiteral("create user %1 password 'pw1'").arg(user));
    const auto dropUser = qScopeGuard([&] { admin->ExecuteImmediate(QStringLiteral("drop user %1").arg(user)); });
    {
        TIniSettings ini(FProgramFolder + "vitalognx5.ini", false);
        WriteServerLogin(ini, {TestDb::ServerHost(), path, user, QStringLiteral("pw1")});
    }
    TDMMain *dm = NewDataModule();
    dm->DataModuleCreate();
    EXPECT_TRUE(StartAborted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, QStringLiteral("The database user \"%1\" has no rights on the database \"%2\" (the server says: "
                                              "no permission for SELECT access to TABLE SETTINGS). The administrator must give "
                                              "the user its rights or make it the owner of the database before the program is "
                                              "started (see \"Server mode\" in the manual). The program ends now.")
                                   .arg(user, path));
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
}

TEST_F(Startup, ClearPasswordsOfOlderFilesAreTakenAsTheyStand)
{
    // Even-length hexadecimal that unscrambles to printable text must not be taken as protected.
    for (const char *clear : {"1234", "2024", "00000000"}) {
        SCOPED_TRACE(clear);
        ASSERT_TRUE(TestEnv::PutFile(FProgramFolder + "vitalognx5.ini", QByteArray("[Database]\r\nPassword=") + clear + "\r\n"));
        TIniSettings ini(FProgramFolder + "vitalognx5.ini", false);
        EXPECT_EQ(ReadServerLogin(ini).Password, clear);
        SetMachineValue(QStringLiteral("Database"), TRegValue::String(QStringLiteral("LocalModePassword"), QString::fromLatin1(clear)));
        InitDMMainUnit(FProgramFolder);
        EXPECT_EQ(LocalModePassword(), clear);
        FinalizeDMMainUnit();
    }
}

TEST_F(Startup, CancelledLoginRefuses)
{
    // "loc" is not "LOC": server mode, and nothing to connect to.
    SetMachineValue(QStringLiteral("Database"), TRegValue::String(QStringLiteral("Mode"), QStringLiteral("loc")));
    TDMMain *dm = NewDataModule();
    QString info;
    AnswerModal([&info](QWidget *w) {
        auto *login = qobject_cast<TFrmABILogin *>(w);
        ASSERT_NE(login, nullptr);
        info = login->Info();
        EXPECT_EQ(login->EdtDBFile->text(), "vitalog5.fdb");
        login->BtnCancel->click();
    });
    dm->DataModuleCreate();
    EXPECT_FALSE(LocalMode);
    EXPECT_TRUE(StartAborted);
    EXPECT_FALSE(info.isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(QFile::exists(FProgramFolder + "vitalognx5.ini"));
}
