// The gbak backup and restore dialogs: their argument vectors, checks, the copied line, and
// real backups and restores (embedded and through the service manager).
#include "dbkeeper/QvuFrmGbakBackup.h"
#include "dbkeeper/QvuFrmGbakRestore.h"

#include "DbkeeperTestSupport.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuDmLang.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>

using namespace DbkeeperTest;

namespace {

// Shared ground for the gbak tests: Boxes records the dialogs' messages, SetUp selects language 2
// for the expected texts and gives the test a temporary folder, Dir, for its databases, backups
// and logs.
struct TGbakFixture : ::testing::Test
{
    TBoxes Boxes;
    QString Dir;
    void SetUp() override
    {
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        InitAppSettings(QStringLiteral("Software/Telvar/Dbkeeper"));
        Dir = TestEnv::NewTempDir(QStringLiteral("gbak"));
    }
    void TearDown() override
    {
        FreeAppSettings();
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    }
};

// Counts the rows of T over a connection of its own, opened in this process. Statement,
// transaction and connection end in that order on return, so the call leaves no handle on the
// file. Server databases are counted with isql instead.
int Count(const QString &Database)
{
    TFBConnection db;
    db.SetDatabase(Database);
    db.Connect();
    TFBTransaction tr(db);
    TFBStatement st(tr, QStringLiteral("select count(*) from T"));
    st.Execute();
    return st.Fields(0).AsInteger();
}

} // namespace

// No gbak runs here: CommandLine() builds the command from the controls, and the test compares its
// program, arguments and environment. An empty command means that a check refused the input, with
// the reason in the last recorded box.
TEST_F(TGbakFixture, BackupArguments)
{
    TFrmGbakBackup dlg;
    // The server part holds a port and the path holds a drive colon, so splitting the text at the
    // wrong colon would show. The blanks in the password and in the gbak path matter for the
    // quoting of the copied line.
    dlg.SetControls(QStringLiteral("srv/3051:D:\\db\\x.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("s3cret pw"), 0);
    dlg.EdtGbak->setText(QStringLiteral("/opt/fire bird/gbak"));
    dlg.EdtDestFile->setText(Dir + QStringLiteral("/x.fbk"));
    struct TCase
    {
        const char *name;
        bool service, garbage, ignore, metadata;
        // A file name to be put behind Dir, or an empty text for a run without a log file.
        const char *log;
        QStringList expected;
    };
    const QString target = Dir + QStringLiteral("/x.fbk");
    // The garbage flag works in reverse: gbak's -g switches garbage collection off, so it appears
    // when the box is not ticked. With the service manager the database text is cut at its first
    // colon: srv/3051 goes into the -service argument and D:\db\x.fdb stays as the database.
    const TCase cases[] = {
        {"default", false, false, false, false, "", {"-t", "-v", "-z", "-g", "srv/3051:D:\\db\\x.fdb", target}},
        {"garbage collection", false, true, false, false, "", {"-t", "-v", "-z", "srv/3051:D:\\db\\x.fdb", target}},
        {"service manager", true, true, true, true, "",
         {"-t", "-v", "-z", "-ig", "-m", "-service", "srv/3051:service_mgr", "D:\\db\\x.fdb", target}},
        {"log file", false, true, false, false, "/log.txt",
         {"-t", "-v", "-z", "-y", Dir + "/log.txt", "srv/3051:D:\\db\\x.fdb", target}},
    };
    for (const TCase &c : cases) {
        // The loop sets all four boxes and the log field on every pass, because the same dialog
        // serves the cases and would otherwise carry a tick over to the next one.
        dlg.ChkUseServiceManager->setChecked(c.service);
        dlg.ChkGarbageCollect->setChecked(c.garbage);
        dlg.ChkIgnoreChecksum->setChecked(c.ignore);
        dlg.ChkMetadataOnly->setChecked(c.metadata);
        // *c.log is the first character, which is zero for an empty text; the field is then
        // cleared and no -y is expected.
        dlg.EdtLogFile->setText(*c.log ? Dir + QString::fromLatin1(c.log) : QString());
        const TGbakCommand cmd = dlg.CommandLine();
        EXPECT_EQ(cmd.Program, QStringLiteral("/opt/fire bird/gbak")) << c.name;
        EXPECT_EQ(cmd.Arguments, c.expected) << c.name;
        // User and password travel in the environment, because the arguments of a running process
        // can be seen in the process list.
        EXPECT_EQ(cmd.Environment, (QStringList{"ISC_USER=SYSDBA", "ISC_PASSWORD=s3cret pw"})) << c.name;
        // Searching the joined arguments also finds the password as a part of a longer one.
        EXPECT_FALSE(cmd.Arguments.join(QLatin1Char(' ')).contains(QLatin1String("s3cret"))) << c.name;
    }
    // A database text without ":" goes to the local server.
    TFrmGbakBackup local;
    local.SetControls(QStringLiteral("employee"), QStringLiteral("SYSDBA"), QStringLiteral("pw"), 0);
    local.EdtGbak->setText(QStringLiteral("gbak"));
    local.EdtDestFile->setText(target);
    local.ChkUseServiceManager->setChecked(true);
    EXPECT_TRUE(local.CommandLine().Arguments.contains(QStringLiteral("localhost:service_mgr")));

    // The copied line: sh quoting, "rm -f" for the log file, the password as an assignment.
    dlg.ChkUseServiceManager->setChecked(false);
    // The dialog still has garbage collection ticked from the last case, so the line expected
    // below goes from -z straight to -y without -g. The blank in the log name forces quotes in the
    // rm line.
    dlg.EdtLogFile->setText(Dir + QStringLiteral("/my log.txt"));
    dlg.BtnCopyCmdLine->click();
    // The first line removes the old log, and what follows the line break is the gbak call. SYSDBA
    // needs no quotes there, while the password and the program path do because of their blanks.
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("rm -f '") + Dir + QStringLiteral("/my log.txt'"));
    EXPECT_TRUE(text.section(QLatin1Char('\n'), 1).startsWith(
        QStringLiteral("ISC_USER=SYSDBA ISC_PASSWORD='s3cret pw' '/opt/fire bird/gbak' -t -v -z -y")))
        << text.toStdString();
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("The command line has been copied to the clipboard."));

    // The checks.
    dlg.EdtDestFile->setText(Dir + QStringLiteral("/missing/x.fbk"));
    EXPECT_TRUE(dlg.CommandLine().IsEmpty());
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("The folder \"") + Dir + QStringLiteral("/missing\" does not exist."));
    dlg.EdtDestFile->clear();
    EXPECT_TRUE(dlg.CommandLine().IsEmpty());
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("Please enter the target file."));
}

TEST_F(TGbakFixture, RestoreArgumentsAndChecks)
{
    TFrmGbakRestore dlg;
    dlg.SetControls();
    dlg.EdtGbak->setText(QStringLiteral("/usr/bin/gbak"));
    dlg.EdtBackupFile->setText(Dir + QStringLiteral("/x.fbk"));
    dlg.EdtDatabase->setText(QStringLiteral("srv/3051:/data/new.fdb"));
    dlg.EdtUsername->setText(QStringLiteral("SYSDBA"));
    dlg.EdtPassword->setText(QStringLiteral("pw"));
    // "Fill pages entirely" only with a read-only database.
    EXPECT_FALSE(dlg.ChkUseAllSpace->isEnabled());
    dlg.ChkReadOnly->setChecked(true);
    EXPECT_TRUE(dlg.ChkUseAllSpace->isEnabled());
    // Taking the read-only tick away has to clear this box as well as disable it; otherwise a
    // hidden tick could still reach the command. Both are ticked again afterwards for the argument
    // list below.
    dlg.ChkUseAllSpace->setChecked(true);
    dlg.ChkReadOnly->setChecked(false);
    EXPECT_FALSE(dlg.ChkUseAllSpace->isChecked());
    dlg.ChkReadOnly->setChecked(true);
    dlg.ChkUseAllSpace->setChecked(true);
    dlg.ChkInactive->setChecked(true);
    dlg.ChkNewPagesize->setChecked(true);
    dlg.ChkFixUnicodeFss->setChecked(true);
    dlg.ChkUseServiceManager->setChecked(true);
    EXPECT_EQ(dlg.CmbFixCharset->currentText(), QStringLiteral("ISO8859_1"));
    // The one character set combo box feeds both -fix_fss options. The order is options, page
    // size, service, backup file, new database, and the database has lost its server part because
    // -service carries it.
    EXPECT_EQ(dlg.CommandLine().Arguments,
              (QStringList{"-c", "-v", "-z", "-inactive", "-mode", "read_only", "-use_all_space", "-fix_fss_data", "ISO8859_1",
                           "-fix_fss_metadata", "ISO8859_1", "-page_size", "16384", "-service", "srv/3051:service_mgr",
                           Dir + "/x.fbk", "/data/new.fdb"}));
    // A missing backup file is refused before anything runs.
    dlg.BtnStart->click();
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("The backup file \"") + Dir + QStringLiteral("/x.fbk\" does not exist."));
    // The values were remembered; the password not in clear.
    TFrmGbakRestore again;
    // A second dialog shows what the first one stored, even though its start was refused.
    again.SetControls();
    EXPECT_EQ(again.EdtDatabase->text(), QStringLiteral("srv/3051:/data/new.fdb"));
    EXPECT_EQ(again.EdtPassword->text(), QStringLiteral("pw"));
    dlg.EdtPassword->clear();
    EXPECT_TRUE(dlg.CommandLine().IsEmpty());
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("Please enter the password for the target database."));
}

// Real backups and restores through the dialogs: embedded, and through the server's service manager.
TEST_F(TGbakFixture, BackupAndRestoreWithGbak)
{
    // Database and Restored are the texts typed into the dialogs, so the server's entry has the
    // host in front. The embedded entry has an empty password.
    struct TTarget
    {
        QString Database, Restored, User, Password;
        bool Service;
    };
    // No restore remembered yet: the restore dialog offers the last backup.
    AppRegSettings()->DelSection(QStringLiteral("Firebird\\GBAK Restore"));
    QList<TTarget> targets;
    {
        // The source is closed when this block ends, which the run needs: gbak is another process
        // and cannot open a local file that this one holds. The rows come from rdb$relations, so T
        // is filled without a fixed number to expect.
        auto db = TestDb::CreateLocal(QStringLiteral("source"));
        db->ExecuteImmediate(QStringLiteral("create table T (ID integer)"));
        db->ExecuteImmediate(QStringLiteral("insert into T select rdb$relation_id from rdb$relations"));
        targets << TTarget{db->Database(), Dir + QStringLiteral("/restored.fdb"), QStringLiteral("SYSDBA"), QString(), false};
    }
    // Without a test server the list keeps its embedded entry and the test still runs.
    if (TestDb::ServerSkipReason().isEmpty()) {
        auto remote = TestDb::CreateRemote(QStringLiteral("gbaksrc"));
        remote->ExecuteImmediate(QStringLiteral("create table T (ID integer)"));
        remote->ExecuteImmediate(QStringLiteral("insert into T select rdb$relation_id from rdb$relations"));
        targets << TTarget{TestDb::ServerHost() + QLatin1Char(':') + remote->Database(),
                           TestDb::ServerHost() + QLatin1Char(':') + TestDb::NewRemotePath(QStringLiteral("restored")),
                           QStringLiteral("SYSDBA"), TestDb::ServerPassword(), true};
    }
    for (const TTarget &t : targets) {
        // Through the service manager the server process writes the backup, so the file must lie
        // in a folder that the server can reach and the test can look into. The process id keeps
        // simultaneous runs apart.
        const QString backup = t.Service ? TestDb::ServerDataDir() + QStringLiteral("/b-%1.fbk").arg(::getpid())
                                         : Dir + QStringLiteral("/local.fbk");
        const QString log = Dir + QStringLiteral("/backup-%1.log").arg(t.Service);
        TFrmGbakBackup dlg;
        dlg.SetControls(t.Database, t.User, t.Password, 0);
        ASSERT_FALSE(dlg.EdtGbak->text().isEmpty());
        dlg.EdtDestFile->setText(backup);
        dlg.EdtLogFile->setText(log); // runs without a window, the dialog waits
        dlg.ChkUseServiceManager->setChecked(t.Service);
        TBoxes::Shown.clear();
        dlg.BtnStartClick();
        ASSERT_TRUE(QFile::exists(backup)) << TestEnv::GetFile(log).toStdString();
        // The result, naming the log with the offer to open it.
        EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("The backup has finished.\r\n\r\nDo you want to load the log file \"") +
                                            log + QStringLiteral("\"?"));
        // Needed on each pass: the restore of the pass before has remembered its own values, and
        // those would hide the offer of the last backup that is checked next.
        AppRegSettings()->DelSection(QStringLiteral("Firebird\\GBAK Restore"));

        TFrmGbakRestore restore;
        restore.SetControls();
        EXPECT_EQ(restore.EdtBackupFile->text(), backup) << "the last backup is offered";
        restore.EdtDatabase->setText(t.Restored);
        restore.EdtUsername->setText(t.User);
        // The restore dialog refuses an empty password, as the test above shows. The embedded
        // engine does not check passwords, so a placeholder gets past the dialog.
        restore.EdtPassword->setText(t.Password.isEmpty() ? QStringLiteral("x") : t.Password);
        restore.EdtLogFile->setText(Dir + QStringLiteral("/restore-%1.log").arg(t.Service));
        restore.ChkUseServiceManager->setChecked(t.Service);
        TBoxes::Answers2 = {-1};
        restore.BtnStartClick();
        EXPECT_TRUE(TBoxes::Shown.last().startsWith(QStringLiteral("The restore has finished.\r\n\r\n")))
            << TBoxes::Shown.last().toStdString();
        if (!t.Service) {
            EXPECT_EQ(Count(t.Restored), Count(t.Database));
        } else {
            // The count the server gives for the restored table, against the source's.
            const QString sql = QStringLiteral("set list on; select count(*) as N from T;\n");
            // With "set list on" isql prints the column name and its value on one line, so "N
            // 57" gives 57. Output without such a line gives -1.
            auto count = [&](const QString &Database) {
                const QString out = ProductDb::RunTool(QStringLiteral("isql-fb"),
                                                       {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                        QStringLiteral("-password"), t.Password, Database},
                                                       sql);
                const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("N\\s+(\\d+)")).match(out);
                return m.hasMatch() ? m.captured(1).toInt() : -1;
            };
            // Must stand beside the comparison: if both calls failed, -1 would equal -1 and the
            // comparison alone would pass.
            EXPECT_GT(count(t.Database), 0);
            EXPECT_EQ(count(t.Restored), count(t.Database));
        }
    }
}

// A backup that fails is reported with gbak's exit code, and a local database this program
// holds open is backed up through its own engine (gbak from outside cannot open the file).
TEST_F(TGbakFixture, FailedBackupsAreReportedAndAnOpenLocalDatabaseIsBackedUp)
{
    // This connection stays open through the first two runs. It is what makes the outside gbak
    // fail and the program's own engine necessary.
    auto db = TestDb::CreateLocal(QStringLiteral("heldopen"));
    db->ExecuteImmediate(QStringLiteral("create table T (ID integer)"));
    db->ExecuteImmediate(QStringLiteral("insert into T select rdb$relation_id from rdb$relations"));
    const QString backup = Dir + QStringLiteral("/held.fbk"), log = Dir + QStringLiteral("/held.log");
    // Runs one backup with a fresh dialog and returns the text of its last box. The old file is
    // removed first, so that a backup found afterwards comes from this run. value() yields an
    // empty text when no box was shown, where last() would not be allowed.
    auto run = [&](bool HeldOpen, const QString &Database) {
        QFile::remove(backup);
        TFrmGbakBackup dlg;
        dlg.SetControls(Database, QStringLiteral("SYSDBA"), QString(), 0, HeldOpen);
        dlg.EdtDestFile->setText(backup);
        dlg.EdtLogFile->setText(log);
        TBoxes::Shown.clear();
        dlg.BtnStartClick();
        return TBoxes::Shown.value(TBoxes::Shown.size() - 1);
    };
    const QString logQuestion = QStringLiteral("\r\n\r\nDo you want to load the log file \"") + log + QStringLiteral("\"?");

    // gbak, another process, is refused the file this process's engine holds: a failure, said.
    const QString refused = run(false, db->Database());
    // The pattern wants a code that starts with 1 to 9, so "code 0." would not count as a reported
    // failure.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^The backup failed: gbak ended with code [1-9]\\d*\\.")).match(refused).hasMatch())
        << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(logQuestion)) << refused.toStdString();

    // The program's own engine backs it up while it stays open; its report is the log.
    EXPECT_EQ(run(true, db->Database()), QStringLiteral("The backup has finished.") + logQuestion);
    ASSERT_TRUE(QFile::exists(backup));
    EXPECT_TRUE(TestEnv::GetFile(log).contains("T")) << TestEnv::GetFile(log).toStdString();
    const int rows = Count(db->Database());
    db->Disconnect();
    const QString restored = Dir + QStringLiteral("/held-restored.fdb");
    // The restore is done by the gbak tool, which shows that a backup written by the program's own
    // engine is an ordinary one that others can read.
    ProductDb::RunTool(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), backup, restored});
    EXPECT_EQ(Count(restored), rows);

    // A database the engine cannot open: the engine's answer.
    const QString missing = run(true, Dir + QStringLiteral("/missing.fdb"));
    EXPECT_TRUE(missing.startsWith(QStringLiteral("The backup failed:\r\n"))) << missing.toStdString();
    EXPECT_TRUE(missing.contains(QStringLiteral("missing.fdb"))) << missing.toStdString();
    // run() removed the earlier backup, so a file here would be a leftover of the failed attempt.
    EXPECT_FALSE(QFile::exists(backup));

    // On the server: a database it does not have fails through its service manager as well.
    if (TestDb::ServerSkipReason().isEmpty()) {
        TFrmGbakBackup dlg;
        // The path is merely a new name on the server; no database is created there.
        dlg.SetControls(TestDb::ServerHost() + QStringLiteral(":") + TestDb::NewRemotePath(QStringLiteral("nothere")),
                        QStringLiteral("SYSDBA"), TestDb::ServerPassword(), 0);
        dlg.EdtDestFile->setText(TestDb::ServerDataDir() + QStringLiteral("/nothere-%1.fbk").arg(::getpid()));
        dlg.ChkUseServiceManager->setChecked(true);
        dlg.EdtLogFile->setText(log);
        TBoxes::Shown.clear();
        dlg.BtnStartClick();
        EXPECT_TRUE(TBoxes::Shown.last().startsWith(QStringLiteral("The backup failed: gbak ended with code ")))
            << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    }
}

// A backup over an existing file that fails after it began to write (a damaged database)
// leaves that file byte for byte and nothing beside it: gbak, this program's own engine, and
// the server's service manager. One that succeeds replaces it.
TEST_F(TGbakFixture, AFailedBackupLeavesThePreviousOneAsItWas)
{
    // Host goes in front of the database path and is empty for the local cases, so one call serves
    // the three routes. Each case has a folder of its own, which keeps the file listings below
    // free of another case's files.
    struct TCase
    {
        const char *Name;
        QString Folder, Host, Password;
        bool HeldOpen, Service;
    };
    QList<TCase> cases{{"gbak", Dir + QStringLiteral("/gbak"), QString(), QString(), false, false},
                       {"own engine", Dir + QStringLiteral("/own"), QString(), QString(), true, false}};
    // This folder lies in the server's data directory because the server itself has to open the
    // damaged database and write the backup.
    if (TestDb::ServerSkipReason().isEmpty())
        cases.append({"service manager", TestDb::ServerDataDir() + QStringLiteral("/previous-%1").arg(::getpid()),
                      TestDb::ServerHost() + QLatin1Char(':'), TestDb::ServerPassword(), false, true});
    const QByteArray previous = "the previous backup, which must survive\n";
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QDir().mkpath(c.Folder));
        const QString damaged = c.Folder + QStringLiteral("/damaged.fdb"), backup = c.Folder + QStringLiteral("/praxis.fbk");
        ASSERT_TRUE(MakeDamagedDatabase(damaged));
        ASSERT_TRUE(TestEnv::PutFile(backup, previous));
        // The existing backup is deliberately left in place here, so the dialog asks about
        // overwriting. The answer is set anew on each run because MsgBox2 takes it off the list;
        // without it the box would return -2 and cancel.
        auto run = [&](const QString &Database) {
            TFrmGbakBackup dlg;
            dlg.SetControls(c.Host + Database, QStringLiteral("SYSDBA"), c.Password, 0, c.HeldOpen);
            dlg.EdtDestFile->setText(backup);
            dlg.EdtLogFile->setText(c.Folder + QStringLiteral("/praxis.log"));
            dlg.ChkUseServiceManager->setChecked(c.Service);
            TBoxes::Shown.clear();
            TBoxes::Answers2 = {-1}; // overwrite
            dlg.BtnStartClick();
            return TBoxes::Shown.value(TBoxes::Shown.size() - 1);
        };
        const QString failed = run(damaged);
        EXPECT_TRUE(failed.startsWith(QStringLiteral("The backup failed"))) << failed.toStdString();
        // The message has to say that the old file is still there, and the checks below hold it to
        // that by content and by folder listing.
        EXPECT_TRUE(failed.contains(QStringLiteral("The previous backup file \"") + backup + QStringLiteral("\" is unchanged.")))
            << failed.toStdString();
        const QByteArray log = TestEnv::GetFile(c.Folder + QStringLiteral("/praxis.log"));
        // It failed on the damaged page, after it began to write (the service's log ends there).
        EXPECT_TRUE(log.contains("wrong page type") || log.contains("writing data")) << log.toStdString();
        EXPECT_EQ(TestEnv::GetFile(backup), previous);
        // The star also catches a partial file that has a suffix after the backup's name. The log
        // and the database in the same folder do not match the pattern.
        EXPECT_EQ(QDir(c.Folder).entryList({QStringLiteral("praxis.fbk*")}, QDir::Files), QStringList{"praxis.fbk"});
        if (c.Service)
            continue; // successful runs through the service manager: the test above
        // A database that is whole: its backup replaces the previous one.
        auto whole = TestDb::CreateLocal(QStringLiteral("whole"));
        whole->ExecuteImmediate(QStringLiteral("create table T (ID integer)"));
        // The path is copied before reset() destroys the connection object. The database has to be
        // closed by then, because the gbak case opens it from another process.
        const QString wholePath = whole->Database();
        whole.reset();
        EXPECT_TRUE(run(wholePath).startsWith(QStringLiteral("The backup has finished.")));
        // The text planted as the previous backup is 40 bytes long, so a size above 1000 shows
        // that a real backup has taken its place, even for an empty table.
        EXPECT_GT(TestEnv::GetFile(backup).size(), 1000);
        EXPECT_EQ(QDir(c.Folder).entryList({QStringLiteral("praxis.fbk*")}, QDir::Files), QStringList{"praxis.fbk"});
    }
}
