// The backup-script generator: golden scripts (each passing sh -n and shellcheck), the scripts
// run with stub tools (order, the failure branch, values arriving intact), the field and mail
// checks, the test mail, saving and appending owner-only, refused server versions, and a real
// backup on the private server that gbak restores.
#include "dbkeeper/UntFrmBackupScript2.h"

#include "DbkeeperTestSupport.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmRunConsoleApp.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <memory>

using namespace DbkeeperTest;

namespace {

// Declared ahead of its definition because OpenWithStubs in the fixture below already calls it.
void WriteStub(const QString &Path, bool Gbak);

// Shared ground for the dialog tests. SetUp pins the language, the settings and the server
// version, so a script depends on the fields a test sets and not on the machine. A test then opens
// a dialog with Open or OpenWithStubs, fills in the target file, and takes the script from Make to
// compare, lint or run it.
struct TBackupScriptFixture : ::testing::Test
{
    // The messages the dialog shows are read back through the static list TBoxes::Shown. Tests
    // that expect several rounds of messages clear that list or take entries off it between
    // rounds.
    TBoxes Boxes;
    // The test's own temporary folder, without a trailing slash, which is why every path built
    // from it adds one.
    QString Dir;
    void SetUp() override
    {
        // The expected messages and mail subjects are the texts of language 2, so it has to be
        // active before a dialog is built and filled. TearDown switches back to language 1 for the
        // tests that follow.
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        InitAppSettings(QStringLiteral("Software/Telvar/Dbkeeper"));
        Dir = TestEnv::NewTempDir(QStringLiteral("bscript"));
        // The lookup is a static hook that Prepare consults. Answering Firebird 3.0 for any
        // arguments lets the tests open databases such as /data/praxis.fdb that do not exist and
        // need no server. The version also matters for the output: it is the reason the scripts
        // leave out the backup of the security database.
        TFrmBackupScript2::SetServerVersionLookup([](const QString &, const QString &, const QString &) { return svFirebird30; });
    }
    void TearDown() override
    {
        // The hook belongs to the class and would outlive this test. An empty function brings back
        // the real query, which the test with the private server also relies on.
        TFrmBackupScript2::SetServerVersionLookup({});
        FreeAppSettings();
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    }

    // The dialog opened for Database as SYSDBA with every option off.
    std::unique_ptr<TFrmBackupScript2> Open(const QString &Database, const QString &Password = QStringLiteral("masterkey"))
    {
        // Prepare fills the dialog with its defaults, and the lines after it override them. The
        // order matters: values set before Prepare could be replaced by those defaults. A refusal
        // is recorded as a failed expectation, but the dialog is still returned.
        auto dlg = std::make_unique<TFrmBackupScript2>();
        EXPECT_TRUE(dlg->Prepare(Database, QStringLiteral("SYSDBA"), Password));
        // These three are the options a freshly prepared dialog has switched on, as
        // OldOrUnknownServersAreRefused checks. The loop therefore clears just them; a further
        // option that starts switched on would have to be added here.
        for (QCheckBox *c : {dlg->ChkServiceManager, dlg->ChkSweep, dlg->ChkBackupFirebirdConf})
            c->setChecked(false);
        // Fixed tool paths replace whatever the dialog proposes, so the golden scripts read the
        // same on each machine. Nothing has to exist at these places unless the test runs the
        // script.
        dlg->EdtGbak->setText(QStringLiteral("/usr/bin/gbak"));
        dlg->EdtGfix->setText(QStringLiteral("/usr/bin/gfix"));
        dlg->EdtMailpost->setText(QStringLiteral("/opt/dbkeeper/Mailpost"));
        dlg->EdtLogturn->setText(QStringLiteral("/opt/dbkeeper/Logturn"));
        dlg->EdtFirebirdFolder->setText(QStringLiteral("/etc/firebird/3.0/"));
        return dlg;
    }

    // Every option on, with the tools and files below Folder.
    void AllOn(TFrmBackupScript2 &Dlg, const QString &Folder)
    {
        // AllOn does not fill in the target file, the target folder of the configuration files or
        // the target of the security backup. The caller sets the first, and for the other two
        // either calls DestFileChosen, sets them by hand or switches the option off. Otherwise the
        // field checks refuse to make the script.
        for (QCheckBox *c : {Dlg.ChkServiceManager, Dlg.ChkSweep, Dlg.ChkDateFile, Dlg.ChkRotate, Dlg.ChkRotateTargetFolder,
                             Dlg.ChkBackupFirebirdConf, Dlg.ChkBackupSecurity, Dlg.ChkMailOnSuccess, Dlg.ChkLogOnSuccess,
                             Dlg.ChkMailOnFail, Dlg.ChkLogOnFail})
            c->setChecked(true);
        Dlg.EdtDateFile->setText(Folder + QStringLiteral("/last.txt"));
        Dlg.EdtRotateTargetFolder->setText(Folder + QStringLiteral("/archive"));
        Dlg.EdtSecurityDb->setText(QStringLiteral("localhost:/var/lib/firebird/3.0/system/security3.fdb"));
        Dlg.EdtSysdbaPassword->setText(QStringLiteral("s3cret"));
        Dlg.EdtMailSender->setText(QStringLiteral("backup@praxis.example"));
        // Recipients are typed with semicolons and reach the mailer with commas: "a@x;b@y" becomes
        // -to:a@x,b@y, and a blank after the semicolon is kept.
        Dlg.EdtMailRecipients->setText(QStringLiteral("arzt@praxis.example; it@praxis.example"));
        // One field holds host and port. It is split at the colon into
        // -server:'mail.praxis.example' and -port:'587'; without a port in the field the -port
        // option is left out.
        Dlg.EdtSmtpServer->setText(QStringLiteral("mail.praxis.example:587"));
        Dlg.EdtSmtpUsername->setText(QStringLiteral("backup"));
        Dlg.EdtSmtpPassword->setText(QStringLiteral("smtp pw"));
        // Entry 1 of the list is the one that puts -tls on the mailer's command line.
        Dlg.CmbSmtpSecurity->setCurrentIndex(1);
    }

    // The dialog with every option on and stub tools (WriteStub) in Dir.
    std::unique_ptr<TFrmBackupScript2> OpenWithStubs()
    {
        // The second argument is true for gbak alone, since that stub must also write a log and a
        // backup file. The other three just record their call.
        for (const char *tool : {"gbak", "gfix", "Logturn", "Mailpost"})
            WriteStub(Dir + QLatin1Char('/') + QString::fromLatin1(tool), QByteArray(tool) == "gbak");
        // Open and AllOn come first because Open sets the fixed tool paths, which the loop below
        // then replaces by the stubs in Dir. The caller still has to set the target file.
        auto dlg = Open(QStringLiteral("/data/praxis.fdb"));
        AllOn(*dlg, Dir);
        for (auto [edit, tool] : {std::pair{dlg->EdtGbak, "gbak"}, std::pair{dlg->EdtGfix, "gfix"},
                                  std::pair{dlg->EdtLogturn, "Logturn"}, std::pair{dlg->EdtMailpost, "Mailpost"}})
            edit->setText(Dir + QLatin1Char('/') + QString::fromLatin1(tool));
        return dlg;
    }

    // The script the dialog makes, as saved.
    QString Make(TFrmBackupScript2 &Dlg)
    {
        // The click runs the field checks first. When one of them refuses, the dialog shows a
        // message and the old script text stays, so Make then returns the previous script and not
        // an empty one. Tests that expect a refusal look at TBoxes::Shown instead.
        Dlg.BtnMakeBatchClick();
        return Dlg.ScriptText();
    }

    // sh -n and shellcheck on the script; their complaints, empty when none.
    QString Lint(const QString &Script)
    {
        const QString file = Dir + QStringLiteral("/lint.sh");
        TestEnv::PutFile(file, Script.toUtf8());
        QString out;
        // sh -n only parses, and shellcheck is told to judge the text as plain sh, so constructs
        // of other shells are reported as well.
        for (const QStringList &cmd : {QStringList{"sh", "-n", file}, QStringList{"shellcheck", "-s", "sh", file}}) {
            QProcess p;
            // Both output streams are joined so that a complaint is caught on whichever one a
            // checker uses.
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(cmd[0], cmd.mid(1));
            // A checker that is not installed cannot start, so waitForFinished returns false and
            // its errorString ends up in the result. A missing shellcheck thus fails the test and
            // does not pass as "no complaints". The exit status is looked at before the exit code
            // because a crashed process has no meaningful code.
            if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                out += cmd[0] + QStringLiteral(": ") + QString::fromUtf8(p.readAll()) + p.errorString();
        }
        return out;
    }
};

// A tool that logs its name, ISC_USER, ISC_PASSWORD and each argument to $STUB_LOG; the tool
// named by $FAIL_TOOL then fails with an error line. gbak writes its -y log file and some
// error output and ends with $GBAK_EXIT; it writes "new backup" to its backup file (the last
// argument), and when it fails removes the file it began to write, as gbak does.
void WriteStub(const QString &Path, bool Gbak)
{
    // One call is logged as "== gbak", a line with the two variables, then one "[argument]" per
    // argument. The brackets make blanks and wrongly split arguments visible. ${ISC_USER-<unset>}
    // without a colon tells an unset variable from an empty one. The log is appended to, so a test
    // that runs two scripts removes it in between. The entry is written before the failure check,
    // so a failing tool still shows up.
    QByteArray text = "#!/bin/sh\n"
                      "{ echo \"== ${0##*/}\"; echo \"ISC_USER=${ISC_USER-<unset>} ISC_PASSWORD=${ISC_PASSWORD-<unset>}\";\n"
                      "  for a in \"$@\"; do echo \"[$a]\"; done; } >> \"$STUB_LOG\"\n"
                      "if [ \"${FAIL_TOOL-}\" = \"${0##*/}\" ]; then echo \"${0##*/} failed\" >&2; exit 1; fi\n";
    // The loop keeps the previous argument in prev. When that is -y, the current argument is the
    // log file and gets its line. After the loop prev holds the last argument, which is the backup
    // file: with "-y a.log x.fdb b.part" the stub writes a.log and then b.part. The log is written
    // even when the stub is told to fail, as the failure mail quotes its end.
    if (Gbak)
        text += "prev=\nfor a in \"$@\"; do [ \"$prev\" = -y ] && echo 'gbak log' > \"$a\"; prev=$a; done\n"
                "echo 'gbak error output' >&2\necho 'new backup' > \"$prev\"\n"
                "[ \"${GBAK_EXIT:-0}\" = 0 ] || rm -f \"$prev\"\nexit \"${GBAK_EXIT:-0}\"\n";
    // A fatal assertion leaves only this function, which must return void for it. The calling test
    // runs on and fails later at the missing tool.
    ASSERT_TRUE(TestEnv::PutFile(Path, text));
    // The scripts start the tools by path, so the stub needs the execute right.
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs a script with sh; its exit code (-1 when it did not finish).
int RunScript(const QString &Script, const QString &Folder, const QString &StubLog, int GbakExit,
              const QString &FailTool = QString())
{
    // The script goes to the same run.sh each time and is passed to sh as an argument, so the file
    // needs no execute right.
    const QString file = Folder + QStringLiteral("/run.sh");
    TestEnv::PutFile(file, Script.toUtf8());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Credentials in the developer's own environment would be inherited by each tool. With both
    // variables removed, a stub that logs one of them can only have got it from the script.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    env.insert(QStringLiteral("STUB_LOG"), StubLog);
    env.insert(QStringLiteral("GBAK_EXIT"), QString::number(GbakExit));
    // An empty name matches no tool, so by default no stub takes the failing branch. gbak's result
    // is steered separately through GBAK_EXIT, because gbak must first write its files and then
    // fail.
    env.insert(QStringLiteral("FAIL_TOOL"), FailTool);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("sh"), {file});
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitCode();
}

// The name filter of a file stamped by Logturn: "praxis-YYYY-MM-DD-HHNN" and the extension.
QString StampedName(const QString &Ext)
{
    // Each digit is spelled out as a wildcard set, giving groups of four, two, two and four
    // digits. A plain "praxis-*.log" would also match praxis-Backup-Error.log and the
    // praxis-Mail-*.log files, and the count of stamped logs would be wrong.
    const QString d = QStringLiteral("[0-9]");
    return QStringLiteral("praxis-") + d.repeated(4) + QLatin1Char('-') + d.repeated(2) + QLatin1Char('-') + d.repeated(2) +
           QLatin1Char('-') + d.repeated(4) + Ext;
}

// Empty lines are dropped and an argument that contains line breaks is spread over several
// entries. That suits looking for single arguments and for the "== " lines; the mail body needs
// MailBody.
QStringList LogLines(const QString &StubLog)
{
    return QString::fromUtf8(TestEnv::GetFile(StubLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The body text of the last mail in a stub log (an argument of several lines).
QString MailBody(const QString &StubLog)
{
    const QString text = QString::fromUtf8(TestEnv::GetFile(StubLog));
    // The search runs from the end, so with several mails in the log the last one counts. The
    // leading line break ties the match to the start of a logged argument.
    const qsizetype from = text.lastIndexOf(QStringLiteral("\n[-body:"));
    if (from < 0)
        return QStringLiteral("<no body>");
    // The 8 skips the marker just found: one line break and the seven characters of "[-body:". The
    // body ends at the "]" that is followed by a new line starting with "[", which needs another
    // argument after the body. The scripts provide one, since -logfile follows it.
    const qsizetype start = from + 8;
    return text.mid(start, text.indexOf(QStringLiteral("]\n["), start) - start);
}

} // namespace

// ---- Golden scripts -----------------------------------------------------------------------------

TEST_F(TBackupScriptFixture, AllOptionsOff)
{
    // The smallest script: no service manager, no later steps and no mail. The functions whose
    // content is optional then hold a lone ":", because sh does not accept a function with an
    // empty body.
    auto dlg = Open(QStringLiteral("/data/praxis.fdb"));
    // setText alone does not trigger the proposals that DestFileChosen makes, so the prefix stays
    // empty and the functions are plainly called step, backup, error and finish. The log, the
    // .part file and the error log are all named after this path.
    dlg->EdtDestFile->setText(QStringLiteral("/bak/praxis.fbk"));
    const QString script = Make(*dlg);
    // In the script, $? after out=$(...) is the exit status of the command inside, which is how
    // step learns of a failure. gbak writes to a .part file that mv puts in place after success,
    // so a failed run leaves the earlier backup alone. In step, 2>/dev/null stands before >> so
    // that an error log that cannot be opened raises no message. The closing test of backup_failed
    // gives the script its exit status.
    EXPECT_EQ(script.toStdString(), R"sh(#!/bin/sh
# ======================================================================
# Backup /data/praxis.fdb
# ======================================================================

# Notes what the step named $1 printed, and its exit status $2 when it failed, for the
# failure mail and in the error log (when that can be written); returns that status.
step() {
[ -n "$out" ] || [ "$2" != 0 ] || return 0
note="--- $1"
[ "$2" = 0 ] || note="$note (exit status $2)"
[ -z "$out" ] || note="$note
$out"
messages="$messages$note
"
printf '%s\n' "$note" 2>/dev/null >> '/bak/praxis-Backup-Error.log'
return "$2"
}

backup() {
# --- Database Backup (gbak)
rm -f '/bak/praxis.log' '/bak/praxis.fbk.part' '/bak/praxis-Backup-Error.log'
messages=
out=$(ISC_USER='SYSDBA' ISC_PASSWORD='masterkey' '/usr/bin/gbak' -t -v -z -y '/bak/praxis.log' '/data/praxis.fdb' '/bak/praxis.fbk.part' 2>&1)
step 'Database Backup (gbak)' $? || { rm -f '/bak/praxis.fbk.part'; out=$(tail -n 40 '/bak/praxis.log' 2>/dev/null); step 'End of /bak/praxis.log' 0; return 1; }
out=$(mv -f '/bak/praxis.fbk.part' '/bak/praxis.fbk' 2>&1)
step 'Backup file in place' $? || return 1

rm -f '/bak/praxis-Backup-Error.log'
return 0
}

error() {
# --- Error Management
:
}

finish() {
:
}

backup || { error; backup_failed=1; }
finish
# The exit status: not 0 when a backup of this file failed (cron and systemd see it).
[ -z "${backup_failed-}" ]

# --- Done -------------------------------------------------------------
)sh");
    EXPECT_EQ(Lint(script), QString());
}

TEST_F(TBackupScriptFixture, EveryOptionOn)
{
    auto dlg = Open(QStringLiteral("127.0.0.1/3051:/srv/db/praxis.fdb"));
    AllOn(*dlg, QStringLiteral("/bak"));
    dlg->EdtRotateWeeks->SetAsInteger(0); // a keep count of 0 leaves its option out
    // The chosen target proposes the configuration target, the security target and the prefix.
    dlg->EdtDestFile->setText(QStringLiteral("/bak/praxis.fbk"));
    dlg->DestFileChosen();
    EXPECT_EQ(dlg->EdtFileTargetFolder->text(), QStringLiteral("/bak/"));
    // The name is made from the security database, security3.fdb, and the folder of the chosen
    // target.
    EXPECT_EQ(dlg->EdtDestFileSecurity->text(), QStringLiteral("/bak/security3.fbk"));
    EXPECT_EQ(dlg->EdtLabelPrefix->text(), QStringLiteral("praxis"));
    // The label in brackets is the upper-case name of the database file and not of the backup:
    // FailureMailNamesGbaksError has missing.fdb with the target praxis.fbk and gets [MISSING].
    EXPECT_EQ(dlg->EdtSubjectSuccess->text(), QStringLiteral("[PRAXIS] Database Backup OK"));
    const QString script = Make(*dlg);
    // The security-database step is left out with its reason, and the dialog says so.
    EXPECT_EQ(TBoxes::Shown, QStringList{QStringLiteral(
                                 "The backup of the Firebird security database is not in the script: a running Firebird 3 "
                                 "server allows it neither through its service manager nor by gbak on the file. Back the file "
                                 "up with gbak while the server is stopped.")});
    // A failing step after the backup sets praxis_failed and lets the next steps run; one test
    // before the success mail then returns 1. For the date file, 2>&1 stands before the > so that
    // errors go into praxis_out and the date into the file. The failure mail's body is the
    // database, a blank line and at most the last 60000 bytes of the collected messages.
    // backup_failed carries no prefix because all scripts in one file share it.
    EXPECT_EQ(script.toStdString(), R"sh(#!/bin/sh
# ======================================================================
# Backup 127.0.0.1/3051:/srv/db/praxis.fdb
# ======================================================================

# Notes what the step named $1 printed, and its exit status $2 when it failed, for the
# failure mail and in the error log (when that can be written); returns that status.
praxis_step() {
[ -n "$praxis_out" ] || [ "$2" != 0 ] || return 0
praxis_note="--- $1"
[ "$2" = 0 ] || praxis_note="$praxis_note (exit status $2)"
[ -z "$praxis_out" ] || praxis_note="$praxis_note
$praxis_out"
praxis_messages="$praxis_messages$praxis_note
"
printf '%s\n' "$praxis_note" 2>/dev/null >> '/bak/praxis-Backup-Error.log'
return "$2"
}

praxis_backup() {
# --- Database Backup (gbak)
rm -f '/bak/praxis.log' '/bak/praxis.fbk.part' '/bak/praxis-Backup-Error.log'
praxis_messages=
praxis_out=$(ISC_USER='SYSDBA' ISC_PASSWORD='masterkey' '/usr/bin/gbak' -t -v -z -g -service '127.0.0.1/3051:service_mgr' -y '/bak/praxis.log' '/srv/db/praxis.fdb' '/bak/praxis.fbk.part' 2>&1)
praxis_step 'Database Backup (gbak)' $? || { rm -f '/bak/praxis.fbk.part'; praxis_out=$(tail -n 40 '/bak/praxis.log' 2>/dev/null); praxis_step 'End of /bak/praxis.log' 0; return 1; }
praxis_out=$(mv -f '/bak/praxis.fbk.part' '/bak/praxis.fbk' 2>&1)
praxis_step 'Backup file in place' $? || return 1
praxis_failed=

# --- Database Sweep (gfix)
praxis_out=$(ISC_USER='SYSDBA' ISC_PASSWORD='masterkey' '/usr/bin/gfix' '127.0.0.1/3051:/srv/db/praxis.fdb' -sweep -z 2>&1)
praxis_step 'Database Sweep (gfix)' $? || praxis_failed=1

# --- Create text file on success
praxis_out=$(date '+%Y-%m-%d %H:%M:%S' 2>&1 > '/bak/last.txt')
praxis_step 'Create text file on success' $? || praxis_failed=1

# --- File Archive (Rotation)
praxis_out=$('/opt/dbkeeper/Logturn' '/bak/praxis.fbk' '/bak/archive/praxis-*.fbk' /days:7 /months:3 /quarters:2 /copy 2>&1)
praxis_step 'File Archive (Rotation)' $? || praxis_failed=1
praxis_out=$('/opt/dbkeeper/Logturn' '/bak/praxis.log' '/bak/archive/praxis-*.log' /days:7 /months:3 /quarters:2 /copy 2>&1)
praxis_step 'File Archive (Rotation)' $? || praxis_failed=1

# --- Copy Firebird Configuration Files
praxis_out=$(cp '/etc/firebird/3.0/'*.conf '/bak/' 2>&1)
praxis_step 'Copy Firebird Configuration Files' $? || praxis_failed=1

# --- Firebird User Database Backup
# Left out: a running Firebird 3 server refuses a backup of its security database both
# through its service manager (RemoteAccess = false for it) and by gbak on the file,
# which the server holds open. Back it up with gbak while the server is stopped.

[ -z "$praxis_failed" ] || return 1

# --- Send Success Mail
praxis_out=$('/opt/dbkeeper/Mailpost' -server:'mail.praxis.example' -port:'587' -user:'backup' -password:'smtp pw' -tls -from:'backup@praxis.example' -to:'arzt@praxis.example, it@praxis.example' -subject:'[PRAXIS] Database Backup OK' -body:'127.0.0.1/3051:/srv/db/praxis.fdb' -attach:'/bak/praxis.log' -logfile:'/bak/praxis-Mail-*.log' 2>&1)
praxis_step 'Send Success Mail' $? || return 1

rm -f '/bak/praxis-Backup-Error.log'
return 0
}

praxis_error() {
# --- Error Management

# --- Send Error Mail
praxis_body=$(printf '%s\n\n' '127.0.0.1/3051:/srv/db/praxis.fdb'; printf '%s' "$praxis_messages" | tail -c 60000)
'/opt/dbkeeper/Mailpost' -server:'mail.praxis.example' -port:'587' -user:'backup' -password:'smtp pw' -tls -from:'backup@praxis.example' -to:'arzt@praxis.example, it@praxis.example' -subject:'[PRAXIS] ERROR during Database Backup' -body:"$praxis_body" -attach:'/bak/praxis.log' -logfile:'/bak/praxis-Mail-*.log'
}

praxis_finish() {
:
}

praxis_backup || { praxis_error; backup_failed=1; }
praxis_finish
# The exit status: not 0 when a backup of this file failed (cron and systemd see it).
[ -z "${backup_failed-}" ]

# --- Done -------------------------------------------------------------
)sh");
    EXPECT_EQ(Lint(script), QString());
}

TEST_F(TBackupScriptFixture, RotationInItsOwnFolderAndTypedPrefix)
{
    // A blank in the database and backup names shows whether each path stays one quoted word in
    // the script. For a database without a host the service name is plain service_mgr.
    auto dlg = Open(QStringLiteral("/data/my db.fdb"));
    dlg->ChkServiceManager->setChecked(true);
    dlg->ChkRotate->setChecked(true);
    // With all these counts at 0 Logturn gets no /days, /weeks, /months or /quarters option at
    // all.
    dlg->EdtRotateDays->SetAsInteger(0);
    dlg->EdtRotateWeeks->SetAsInteger(0);
    dlg->EdtRotateMonths->SetAsInteger(0);
    dlg->EdtRotateQuarters->SetAsInteger(0);
    dlg->EdtDestFile->setText(QStringLiteral("/bak/my db.fbk"));
    // Typed in place of the proposal: "My-DB x" becomes mydbx_ in front of the function and
    // variable names, while the file names keep the target's own spelling.
    dlg->EdtLabelPrefix->setText(QStringLiteral("My-DB x"));
    const QString script = Make(*dlg);
    // Without a separate rotation folder the stamped files lie beside the backup. The backup is
    // then handed to Logturn without /copy, but its log with /copy, so praxis-style logs stay
    // available to the steps after the rotation until the finish function removes them.
    EXPECT_EQ(script.toStdString(), R"sh(#!/bin/sh
# ======================================================================
# Backup /data/my db.fdb
# ======================================================================

# Notes what the step named $1 printed, and its exit status $2 when it failed, for the
# failure mail and in the error log (when that can be written); returns that status.
mydbx_step() {
[ -n "$mydbx_out" ] || [ "$2" != 0 ] || return 0
mydbx_note="--- $1"
[ "$2" = 0 ] || mydbx_note="$mydbx_note (exit status $2)"
[ -z "$mydbx_out" ] || mydbx_note="$mydbx_note
$mydbx_out"
mydbx_messages="$mydbx_messages$mydbx_note
"
printf '%s\n' "$mydbx_note" 2>/dev/null >> '/bak/my db-Backup-Error.log'
return "$2"
}

mydbx_backup() {
# --- Database Backup (gbak)
rm -f '/bak/my db.log' '/bak/my db.fbk.part' '/bak/my db-Backup-Error.log'
mydbx_messages=
mydbx_out=$(ISC_USER='SYSDBA' ISC_PASSWORD='masterkey' '/usr/bin/gbak' -t -v -z -service 'service_mgr' -y '/bak/my db.log' '/data/my db.fdb' '/bak/my db.fbk.part' 2>&1)
mydbx_step 'Database Backup (gbak)' $? || { rm -f '/bak/my db.fbk.part'; mydbx_out=$(tail -n 40 '/bak/my db.log' 2>/dev/null); mydbx_step 'End of /bak/my db.log' 0; return 1; }
mydbx_out=$(mv -f '/bak/my db.fbk.part' '/bak/my db.fbk' 2>&1)
mydbx_step 'Backup file in place' $? || return 1
mydbx_failed=

# --- File Archive (Rotation)
mydbx_out=$('/opt/dbkeeper/Logturn' '/bak/my db.fbk' '/bak/my db-*.fbk' 2>&1)
mydbx_step 'File Archive (Rotation)' $? || mydbx_failed=1
mydbx_out=$('/opt/dbkeeper/Logturn' '/bak/my db.log' '/bak/my db-*.log' /copy 2>&1)
mydbx_step 'File Archive (Rotation)' $? || mydbx_failed=1

[ -z "$mydbx_failed" ] || return 1

rm -f '/bak/my db-Backup-Error.log'
return 0
}

mydbx_error() {
# --- Error Management
:
}

mydbx_finish() {
rm -f '/bak/my db.log'
}

mydbx_backup || { mydbx_error; backup_failed=1; }
mydbx_finish
# The exit status: not 0 when a backup of this file failed (cron and systemd see it).
[ -z "${backup_failed-}" ]

# --- Done -------------------------------------------------------------
)sh");
    EXPECT_EQ(Lint(script), QString());
}

// The prefix names shell functions: only identifier characters, lower case, a final "_", and
// never a leading digit (sh refuses such a function name).
TEST(BackupScript, LabelPrefix)
{
    // The pairs are typed text and resulting prefix. "praxis_" does not get a second underscore,
    // "-- " has no usable character and gives no prefix at all, "2024 Archiv" gets an underscore
    // in front because of its digit, and the umlaut of "Ärzte" is dropped and not replaced by a
    // plain letter.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""}, {"My-DB x", "mydbx_"}, {"praxis_", "praxis_"}, {"-- ", ""}, {"2024 Archiv", "_2024archiv_"}, {"Ärzte", "rzte_"},
    };
    for (const auto &[typed, prefix] : cases)
        EXPECT_EQ(ScriptLabelPrefix(QString::fromUtf8(typed)), QString::fromUtf8(prefix)) << typed;
}

// ---- The scripts at work ------------------------------------------------------------------------

TEST_F(TBackupScriptFixture, SuccessBranchRunsInOrderWithValuesIntact)
{
    // The folder name holds a blank, a single quote, a dollar sign and a percent sign. Each would
    // change or split a value that the script does not quote properly, and because all tools and
    // files lie below this folder, each command is put to that test.
    const QString f = Dir + QStringLiteral("/a b'c$d%e");
    const QString log = Dir + QStringLiteral("/stub.log");
    for (const char *tool : {"gbak", "gfix", "Logturn", "Mailpost"})
        WriteStub(f + QLatin1Char('/') + QString::fromLatin1(tool), QByteArray(tool) == "gbak");
    // These two folders are made by hand because the test puts no file into them beforehand.
    QDir().mkpath(f + QStringLiteral("/archive"));
    QDir().mkpath(f + QStringLiteral("/conf copy"));
    // notes.txt is the counterexample: the copy step takes *.conf, so this file must not arrive in
    // the target folder.
    for (const char *name : {"firebird.conf", "databases.conf", "notes.txt"})
        TestEnv::PutFile(f + QStringLiteral("/fb/") + QString::fromLatin1(name));
    const QString db = QStringLiteral("/data/x y'$%.fdb"), password = QStringLiteral("p w'$%x");

    auto dlg = Open(db, password);
    // The real tool paths must be set after this call's companion Open, which leaves fixed ones
    // behind; AllOn itself places last.txt and the archive folder below f.
    AllOn(*dlg, f);
    for (auto [edit, tool] : {std::pair{dlg->EdtGbak, "gbak"}, std::pair{dlg->EdtGfix, "gfix"},
                              std::pair{dlg->EdtLogturn, "Logturn"}, std::pair{dlg->EdtMailpost, "Mailpost"}})
        edit->setText(f + QLatin1Char('/') + QString::fromLatin1(tool));
    // Given without a trailing slash, unlike the /etc/firebird/3.0/ set by Open. The copy step has
    // to find the files in both forms.
    dlg->EdtFirebirdFolder->setText(f + QStringLiteral("/fb"));
    dlg->EdtFileTargetFolder->setText(f + QStringLiteral("/conf copy"));
    // The security fields are filled because the checks ask for them while the option is on. The
    // step itself is left out of the script, so the expected log shows gbak once.
    dlg->EdtSysdbaPassword->setText(QStringLiteral("sys'pw$"));
    dlg->EdtDestFileSecurity->setText(f + QStringLiteral("/sec.fbk"));
    dlg->EdtSubjectSuccess->setText(QStringLiteral("[X] 100% 'ok'"));
    dlg->EdtMailRecipients->setText(QStringLiteral("a@x;b@y"));
    dlg->EdtSmtpServer->setText(QStringLiteral("smtp.x:2525"));
    dlg->EdtSmtpPassword->setText(QStringLiteral("m p%w"));
    // Counts of 0 drop /weeks and /quarters, and the 1 adds /years:1. Together with the untouched
    // defaults this gives /days:7 /months:3 /years:1.
    dlg->EdtRotateWeeks->SetAsInteger(0);
    dlg->EdtRotateQuarters->SetAsInteger(0);
    dlg->EdtRotateYears->SetAsInteger(1);
    const QString target = f + QStringLiteral("/back up.fbk"), L = f + QStringLiteral("/back up.log");
    dlg->EdtDestFile->setText(target);
    ASSERT_EQ(RunScript(Make(*dlg), Dir, log, 0), 0);

    // The script puts the credentials in front of the single gbak or gfix command and does not
    // export them. Logturn and Mailpost must therefore see neither variable.
    const QString none = QStringLiteral("ISC_USER=<unset> ISC_PASSWORD=<unset>");
    const QString dbUser = QStringLiteral("ISC_USER=SYSDBA ISC_PASSWORD=") + password;
    // The password is expected in the environment line and in none of the arguments, where other
    // users could read it in the process list.
    QStringList expected{"== gbak", dbUser, "[-t]", "[-v]", "[-z]", "[-g]", "[-service]", "[service_mgr]", "[-y]",
                         "[" + L + "]", "[" + db + "]", "[" + target + ".part]",
                         "== gfix", dbUser, "[" + db + "]", "[-sweep]", "[-z]"};
    // right(4) takes the extension, .fbk for the backup and .log for its log, so the two Logturn
    // calls differ just in source and pattern. Both carry /copy because a separate rotation folder
    // is in use.
    for (const QString &source : {target, L})
        expected << "== Logturn" << none << "[" + source + "]"
                 << "[" + f + "/archive/back up-*" + source.right(4) + "]"
                 << "[/days:7]" << "[/months:3]" << "[/years:1]" << "[/copy]";
    expected << "== Mailpost" << none << "[-server:smtp.x]" << "[-port:2525]" << "[-user:backup]" << "[-password:m p%w]"
             << "[-tls]" << "[-from:backup@praxis.example]" << "[-to:a@x,b@y]" << "[-subject:[X] 100% 'ok']"
             << "[-body:" + db + "]" << "[-attach:" + L + "]" << "[-logfile:" + f + "/back up-Mail-*.log]";
    // Comparing the whole list covers the order of the tools, each argument and the absence of
    // further calls in one step.
    EXPECT_EQ(LogLines(log), expected);

    // The date file, the configuration files alone, gbak's error output removed after a good backup.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n$"))
                    .match(QString::fromUtf8(TestEnv::GetFile(f + QStringLiteral("/last.txt"))))
                    .hasMatch());
    EXPECT_EQ(QDir(f + QStringLiteral("/conf copy")).entryList(QDir::Files, QDir::Name),
              (QStringList{"databases.conf", "firebird.conf"}));
    // The stub printed a line even though it succeeded, so step did create this file; the last
    // lines of the backup function remove it.
    EXPECT_FALSE(QFile::exists(f + QStringLiteral("/back up-Backup-Error.log")));
    EXPECT_TRUE(QFile::exists(L)); // copied to the rotation folder, so kept
    EXPECT_EQ(TestEnv::GetFile(target), "new backup\n"); // written beside it, then moved over it
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
}

TEST_F(TBackupScriptFixture, FailingGbakSendsTheErrorMailAndCloses)
{
    const QString log = Dir + QStringLiteral("/stub.log");
    auto dlg = OpenWithStubs();
    dlg->ChkRotateTargetFolder->setChecked(false); // the closing step then removes gbak's log
    dlg->ChkBackupFirebirdConf->setChecked(false);
    // Only needed to get past the field check, as the security option stays on here.
    dlg->EdtDestFileSecurity->setText(Dir + QStringLiteral("/sec.fbk"));
    dlg->EdtDestFile->setText(Dir + QStringLiteral("/praxis.fbk"));
    // Stands for yesterday's backup. The stub writes its own content to the file it is given and
    // removes that file on failure, so this text survives only if gbak was not pointed at it.
    ASSERT_TRUE(TestEnv::PutFile(Dir + QStringLiteral("/praxis.fbk"), "the previous backup\n"));
    EXPECT_EQ(RunScript(Make(*dlg), Dir, log, 1), 1); // cron and systemd see the failure
    // The previous backup as it was, and nothing beside it.
    EXPECT_EQ(TestEnv::GetFile(Dir + QStringLiteral("/praxis.fbk")), "the previous backup\n");
    // The pattern with the star would also list praxis.fbk.part, so this checks that the
    // unfinished file is gone.
    EXPECT_EQ(QDir(Dir).entryList({QStringLiteral("praxis.fbk*")}, QDir::Files), QStringList{"praxis.fbk"});

    const QStringList lines = LogLines(log);
    // When gbak fails the backup function returns at once. Neither gfix nor Logturn is called, and
    // no date file is written.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^== "))), (QStringList{"== gbak", "== Mailpost"}));
    const QString E = Dir + QStringLiteral("/praxis-Backup-Error.log");
    EXPECT_TRUE(lines.contains(QStringLiteral("[-subject:[PRAXIS] ERROR during Database Backup]")));
    // The attachment still exists when the mail goes out, because the error function runs before
    // the finish function that deletes the log.
    EXPECT_TRUE(lines.contains("[-attach:" + Dir + "/praxis.log]"));
    // The body: the database, what gbak printed, and the end of its log.
    const QString messages = "--- Database Backup (gbak) (exit status 1)\ngbak error output\n--- End of " + Dir +
                             "/praxis.log\ngbak log\n";
    // The script builds the body with $(...), which strips the line break at the end, hence
    // chopped(1). The error log is written directly and keeps it.
    EXPECT_EQ(MailBody(log), "/data/praxis.fdb\n\n" + messages.chopped(1));
    EXPECT_EQ(QString::fromUtf8(TestEnv::GetFile(E)), messages);
    EXPECT_FALSE(QFile::exists(Dir + QStringLiteral("/last.txt")));
    EXPECT_FALSE(QFile::exists(Dir + QStringLiteral("/praxis.log"))); // the closing steps ran
}

// gbak itself fails (a database that is missing, a backup folder that holds no file, as on a
// full disk): the failure mail, sent by the mailer found first in PATH, carries gbak's own
// error in its body, also when the log is not attached and the error log cannot be written.
TEST_F(TBackupScriptFixture, FailureMailNamesGbaksError)
{
    // Open leaves the database tool at /usr/bin/gbak, so this test runs the real one. Only the
    // mailer is replaced.
    const QString bin = Dir + QStringLiteral("/bin"), mail = Dir + QStringLiteral("/mail.txt");
    QDir().mkpath(bin);
    // The stand-in mailer keeps the mail's body (its text, then the body file's) and the first
    // line of each argument.
    ASSERT_TRUE(TestEnv::PutFile(bin + QStringLiteral("/Mailpost"), R"(#!/bin/sh
: > "$MAIL_OUT"; : > "$MAIL_OUT.body"
for a in "$@"; do
  case $a in
  -body:*) printf '%s\n' "${a#-body:}" >> "$MAIL_OUT.body" ;;
  -bodyfile:*) cat "${a#-bodyfile:}" >> "$MAIL_OUT.body" ;;
  esac
  printf '%s\n' "$a" | head -n 1 >> "$MAIL_OUT"
done
)"));
    QFile::setPermissions(bin + QStringLiteral("/Mailpost"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A plain file in the place of a folder makes opening anything below it fail, for root too,
    // which removed write rights would not achieve.
    ASSERT_TRUE(TestEnv::PutFile(Dir + QStringLiteral("/file"), "a file, no folder"));
    const QString db = Dir + QStringLiteral("/missing.fdb");
    // In the first case gbak can write its log, so the body also quotes the end of it. In the
    // second the log cannot be opened; tail then yields nothing, step has nothing to note, and
    // gbak's own complaint is all there is.
    const struct
    {
        const char *Name;
        QString Target;
        QStringList Says;
    } cases[] = {
        {"missing database", Dir + QStringLiteral("/bak/praxis.fbk"),
         {"I/O error during \"open\" operation for file \"" + db + "\"", "No such file or directory", "End of " + Dir + "/bak/praxis.log"}},
        {"folder that holds no file", Dir + QStringLiteral("/file/praxis.fbk"),
         {"cannot open status and error output file " + Dir + "/file/praxis.log"}},
    };
    QDir().mkpath(Dir + QStringLiteral("/bak"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto dlg = Open(db);
        dlg->ChkMailOnFail->setChecked(true);
        // Without the attachment the error text has to be in the body itself. The check for a
        // missing -attach at the end belongs to this.
        dlg->ChkLogOnFail->setChecked(false);
        // A bare name without a folder makes the shell search PATH for the mailer.
        dlg->EdtMailpost->setText(QStringLiteral("Mailpost"));
        dlg->EdtMailSender->setText(QStringLiteral("backup@praxis.example"));
        dlg->EdtMailRecipients->setText(QStringLiteral("arzt@praxis.example"));
        dlg->EdtSmtpServer->setText(QStringLiteral("mail.praxis.example"));
        dlg->EdtDestFile->setText(c.Target);
        TestEnv::PutFile(Dir + QStringLiteral("/run.sh"), Make(*dlg).toUtf8());
        // Otherwise the mail of the first case would still lie there and hide that the second sent
        // none.
        QFile::remove(mail);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("MAIL_OUT"), mail);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("sh"), {Dir + QStringLiteral("/run.sh")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1) << p.readAll().toStdString();
        const QString sent = QString::fromUtf8(TestEnv::GetFile(mail));
        ASSERT_TRUE(sent.contains(QStringLiteral("-subject:[MISSING] ERROR during Database Backup"))) << sent.toStdString();
        const QString text = QString::fromUtf8(TestEnv::GetFile(mail + QStringLiteral(".body")));
        EXPECT_TRUE(text.startsWith(db + QStringLiteral("\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("--- Database Backup (gbak) (exit status 1)"))) << text.toStdString();
        for (const QString &say : c.Says)
            EXPECT_TRUE(text.contains(say)) << say.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(sent.contains(QStringLiteral("-attach:")));
    }
}

// A step after a good backup that fails: the remaining steps still run, no success mail goes,
// the failure mail carries the step's error, and the script's exit status says so, also when
// a good backup of another database follows in the same file.
TEST_F(TBackupScriptFixture, FailingLaterStepSendsNoSuccessMail)
{
    const QString log = Dir + QStringLiteral("/stub.log");
    auto dlg = OpenWithStubs();
    // Both options would ask for target fields that this test does not fill in.
    dlg->ChkBackupFirebirdConf->setChecked(false);
    dlg->ChkBackupSecurity->setChecked(false);
    QDir().mkpath(Dir + QStringLiteral("/archive"));
    dlg->EdtDestFile->setText(Dir + QStringLiteral("/praxis.fbk"));
    const QString first = Make(*dlg);
    dlg->EdtDestFile->setText(Dir + QStringLiteral("/other.fbk"));
    // The second script gets its own function and variable names, because it is put into one file
    // with the first. The variable backup_failed is still common to both.
    dlg->EdtLabelPrefix->setText(QStringLiteral("other"));
    const QString second = Make(*dlg);
    const QString E = Dir + QStringLiteral("/praxis-Backup-Error.log");
    const QString subjects = QStringLiteral("^\\[-subject:");

    // gbak succeeds here and gfix fails. The list below shows that both rotation calls still
    // follow, and that the one mail sent is the failure mail.
    EXPECT_EQ(RunScript(first, Dir, log, 0, QStringLiteral("gfix")), 1);
    QStringList lines = LogLines(log);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^== "))),
              (QStringList{"== gbak", "== gfix", "== Logturn", "== Logturn", "== Mailpost"}));
    EXPECT_EQ(lines.filter(QRegularExpression(subjects)), QStringList{"[-subject:[PRAXIS] ERROR during Database Backup]"});
    // step notes whatever a command printed, even with status 0. The harmless gbak line therefore
    // comes first, without an exit status, followed by the line of the failed sweep.
    const QString messages = QStringLiteral("--- Database Backup (gbak)\ngbak error output\n"
                                            "--- Database Sweep (gfix) (exit status 1)\ngfix failed\n");
    EXPECT_EQ(MailBody(log), "/data/praxis.fdb\n\n" + messages.chopped(1));
    EXPECT_EQ(QString::fromUtf8(TestEnv::GetFile(E)), messages);
    EXPECT_TRUE(QFile::exists(Dir + QStringLiteral("/last.txt"))); // the steps after it ran

    // Both scripts in one file: the failure of the first decides the exit status.
    QFile::remove(log);
    // The four line breaks are the same separator that AppendScriptToFile writes, so this is the
    // file a user gets by appending.
    EXPECT_EQ(RunScript(first + QStringLiteral("\n\n\n\n") + second, Dir, log, 0, QStringLiteral("Logturn")), 1);
    EXPECT_EQ(LogLines(log).filter(QRegularExpression(subjects)),
              (QStringList{"[-subject:[PRAXIS] ERROR during Database Backup]", "[-subject:[PRAXIS] ERROR during Database Backup]"}));
    // The stubs append to their log, and old entries would be counted with the new run.
    QFile::remove(log);
    EXPECT_EQ(RunScript(first + QStringLiteral("\n\n\n\n") + second, Dir, log, 0), 0);
    EXPECT_EQ(LogLines(log).filter(QRegularExpression(subjects)),
              (QStringList{"[-subject:[PRAXIS] Database Backup OK]", "[-subject:[PRAXIS] Database Backup OK]"}));
    // The failed runs left this file behind, and the good run removes it.
    EXPECT_FALSE(QFile::exists(E));
}

// The failure mail carries what the failing step printed on either stream: the real Logturn,
// whose rotation folder is missing, says so on standard output.
TEST_F(TBackupScriptFixture, FailureMailCarriesWhatTheFailingStepPrinted)
{
    const QString log = Dir + QStringLiteral("/stub.log");
    auto dlg = OpenWithStubs();
    dlg->ChkBackupFirebirdConf->setChecked(false);
    dlg->ChkBackupSecurity->setChecked(false);
    // The program from the build folder and not a stub, because the point is the wording and the
    // stream of its real message.
    dlg->EdtLogturn->setText(TestEnv::BinaryDir() + QStringLiteral("/bin/Logturn"));
    // This folder is deliberately not created.
    dlg->EdtRotateTargetFolder->setText(Dir + QStringLiteral("/no archive"));
    dlg->EdtDestFile->setText(Dir + QStringLiteral("/praxis.fbk"));
    EXPECT_EQ(RunScript(Make(*dlg), Dir, log, 0), 1);

    const QString E = Dir + QStringLiteral("/praxis-Backup-Error.log");
    const QStringList lines = LogLines(log);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\[-subject:"))),
              QStringList{"[-subject:[PRAXIS] ERROR during Database Backup]"});
    // gfix printed nothing and succeeded, so the body goes straight from gbak's output to the
    // rotation.
    const QString body = MailBody(log);
    EXPECT_TRUE(body.startsWith(QStringLiteral("/data/praxis.fdb\n\n--- Database Backup (gbak)\ngbak error output\n"
                                               "--- File Archive (Rotation) (exit status 1)\n")))
        << body.toStdString();
    EXPECT_EQ(body.count(QStringLiteral("ERROR: Destination folder not found")), 2) << body.toStdString(); // the backup and its log
    // section("\n\n", 1) is all that follows the first blank line, which cuts off the database
    // name at the head of the mail. The added line break is the one lost when the script built the
    // body.
    EXPECT_EQ(QString::fromUtf8(TestEnv::GetFile(E)), body.section(QStringLiteral("\n\n"), 1) + QLatin1Char('\n'));
}

// ---- Checks -------------------------------------------------------------------------------------

TEST_F(TBackupScriptFixture, FieldAndMailChecks)
{
    auto dlg = Open(QStringLiteral("/data/praxis.fdb"));
    AllOn(*dlg, QStringLiteral("/bak"));
    dlg->EdtDestFile->setText(QStringLiteral("/bak/praxis.fbk"));
    dlg->DestFileChosen();
    // The complete form has to yield a script first. It serves as the text that must stay
    // unchanged through each refused attempt.
    const QString good = Make(*dlg);
    ASSERT_EQ(TBoxes::Shown.size(), 1) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString(); // the security step's note
    TBoxes::Shown.clear();

    // One case empties a field, expects a message and puts the field back. Field is also used to
    // find the tab page that should be in front.
    struct TCase
    {
        QWidget *Field;
        const char *Message;
        std::function<void()> Break, Mend;
    };
    // The text is read when Break runs and not when the case is built. The two closures share it
    // through a shared_ptr, since each is copied into its own std::function and a plain captured
    // string would leave Mend with an empty copy.
    auto clear = [](QLineEdit *E) {
        auto kept = std::make_shared<QString>();
        return TCase{E, "",
                     [E, kept] {
                         *kept = E->text();
                         E->clear();
                     },
                     [E, kept] { E->setText(*kept); }};
    };
    auto with = [](TCase C, const char *Message) {
        C.Message = Message;
        return C;
    };
    // The edit field inside the combo box is used, so that the database can be emptied and
    // restored like the other fields.
    QLineEdit *database = dlg->CmbDatabase->lineEdit();
    const TCase cases[] = {
        with(clear(database), "Please specify the database for the backup."),
        with(clear(dlg->EdtUsername), "Please specify the user name."),
        with(clear(dlg->EdtPassword), "Please specify the database password."),
        with(clear(dlg->EdtGbak), "Please specify the path of the GBAK tool."),
        with(clear(dlg->EdtGfix), "Please specify the path of the GFIX tool."),
        with(clear(dlg->EdtMailpost), "Please specify the path of the Mailpost tool."),
        with(clear(dlg->EdtLogturn), "Please specify the path of the logturn tool."),
        with(clear(dlg->EdtDestFile), "Please enter the target file for the database backup."),
        with(clear(dlg->EdtDateFile), "Please enter the target file for date and time of the backup."),
        with(clear(dlg->EdtRotateTargetFolder), "Please enter the target folder for the backup rotation."),
        with(clear(dlg->EdtFirebirdFolder), "Please enter the file of the Firebird installation."),
        with(clear(dlg->EdtFileTargetFolder), "Please enter the target folder for the configuration files."),
        with(clear(dlg->EdtSecurityDb), "Please enter the path of the Firebird security database."),
        with(clear(dlg->EdtDestFileSecurity), "Please enter the target file for the backup of the Firebird security database."),
        with(clear(dlg->EdtSysdbaPassword), "Please enter the password for the SYSDBA user of Firebird."),
        with(clear(dlg->EdtSubjectSuccess), "Please enter the subject line for successful backups"),
        with(clear(dlg->EdtSubjectFail), "Please enter the subject line for failed backups."),
        with(clear(dlg->EdtMailSender), "Please enter the sender address for the e-mails."),
        with(clear(dlg->EdtMailRecipients), "Please enter recipient(s) for the e-mails"),
        with(clear(dlg->EdtSmtpServer), "Please enter the SMTP server's host name or IP address"),
    };
    for (const TCase &c : cases) {
        c.Break();
        dlg->BtnMakeBatchClick();
        // The field is restored before anything is checked, so the next case starts from a
        // complete form and its message can only come from its own field.
        c.Mend();
        ASSERT_FALSE(TBoxes::Shown.isEmpty()) << c.Message;
        // takeLast removes the message again. If a case showed more than one, the rest would stay
        // in the list and fail the isEmpty check at the end of the test.
        EXPECT_EQ(TBoxes::Shown.takeLast(), QString::fromUtf8(c.Message));
        // The field's page is shown and the script stays as it was.
        QWidget *page = c.Field;
        // QTabWidget keeps its pages in an inner stacked widget, so a page is the grandchild of
        // PgcMain. The loop climbs until the grandparent is PgcMain; for a field nested in group
        // boxes it passes them on the way up.
        while (page && page->parentWidget() && page->parentWidget()->parentWidget() != dlg->PgcMain)
            page = page->parentWidget();
        EXPECT_EQ(dlg->PgcMain->currentWidget(), page) << c.Message;
        EXPECT_EQ(dlg->ScriptText(), good) << c.Message;
    }
    // Options that are off need none of their fields.
    for (QCheckBox *c : {dlg->ChkSweep, dlg->ChkMailOnSuccess, dlg->ChkMailOnFail, dlg->ChkRotate, dlg->ChkDateFile,
                         dlg->ChkBackupFirebirdConf, dlg->ChkBackupSecurity})
        c->setChecked(false);
    for (QLineEdit *e : {dlg->EdtGfix, dlg->EdtMailpost, dlg->EdtLogturn, dlg->EdtDateFile, dlg->EdtFirebirdFolder,
                         dlg->EdtSecurityDb, dlg->EdtMailSender, dlg->EdtSmtpServer})
        e->clear();
    // With the security option off, its note does not appear either, so no message at all is
    // expected.
    dlg->BtnMakeBatchClick();
    EXPECT_TRUE(TBoxes::Shown.isEmpty()) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TBackupScriptFixture, TestMailRunsFromAnArgumentVector)
{
    const QString log = Dir + QStringLiteral("/stub.log");
    WriteStub(Dir + QStringLiteral("/Mailpost"), false);
    // The dialog starts the mailer itself and takes no environment from the test, so the stub's
    // log path has to be set in this process. It is removed after the run so that later tests do
    // not inherit it.
    qputenv("STUB_LOG", log.toUtf8());
    auto dlg = Open(QStringLiteral("/data/praxis.fdb"));
    dlg->EdtMailpost->setText(Dir + QStringLiteral("/Mailpost"));
    // The target is not needed for sending, but the name of the mail log, /bak/praxis-Mail-*.log,
    // is derived from it.
    dlg->EdtDestFile->setText(QStringLiteral("/bak/praxis.fbk"));
    dlg->EdtMailSender->setText(QStringLiteral("backup@praxis.example"));
    dlg->EdtSmtpServer->setText(QStringLiteral("mail.praxis.example"));
    dlg->EdtSmtpPassword->setText(QStringLiteral("50%off"));
    dlg->EdtMailRecipients->setText(QStringLiteral("arzt@praxis.example"));
    // Setting the text from code moves no focus, so the handler for leaving the field is called by
    // hand.
    dlg->EdtMailRecipientsExit(); // copied into the empty test recipient
    EXPECT_TRUE(dlg->BtnTestMail->isEnabled());
    // The run happens inside the window's event handling: poll from the event loop, close after it.
    WhenModal<TFrmRunConsoleApp>([](TFrmRunConsoleApp *w) {
        // The timer is a child of the window and ends with it. It closes the window once the run
        // is finished; without that, BtnTestMailClick below would not return from the modal
        // window.
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [w] {
            if (w->FraRun->RunStatus() == rsFinished)
                w->close();
        });
        poll->start(20);
    });
    dlg->BtnTestMailClick();
    qunsetenv("STUB_LOG");
    // No shell is involved, so "50%off" must arrive unquoted and unchanged. Options whose fields
    // are empty are missing: no port, no user and no -tls.
    EXPECT_EQ(LogLines(log), (QStringList{"== Mailpost", "ISC_USER=<unset> ISC_PASSWORD=<unset>", "[-server:mail.praxis.example]",
                                          "[-password:50%off]", "[-from:backup@praxis.example]", "[-to:arzt@praxis.example]",
                                          "[-subject:Dbkeeper Test-Mail]", "[-body:Test Mail for Dbkeeper Backup Script]",
                                          "[-logfile:/bak/praxis-Mail-*.log]", "[-v]"}));
    // With no recipient the dialog stops at a message and opens no window, so no second WhenModal
    // is needed.
    dlg->EdtTestMailRcpt->clear();
    dlg->BtnTestMailClick();
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("Please enter the recipient for the test mail."));
}

// ---- Output -------------------------------------------------------------------------------------

TEST_F(TBackupScriptFixture, SavedAndAppendedScriptsAreOwnerOnly)
{
    auto dlg = Open(QStringLiteral("/data/praxis.fdb"));
    dlg->EdtDestFile->setText(QStringLiteral("/bak/praxis.fbk"));
    const QString script = Make(*dlg);
    const QString saved = Dir + QStringLiteral("/DB-Backup.sh");
    // The file exists already and others may read it. Saving has to replace the content and also
    // narrow the rights, because the script holds the database password in plain text.
    ASSERT_TRUE(TestEnv::PutFile(saved, "old"));
    QFile::setPermissions(saved, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    dlg->SaveScriptToFile(saved);
    // Owner-only; the owner is this user.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                           QFile::ExeUser;
    EXPECT_EQ(TestEnv::GetFile(saved), script.toUtf8()); // UTF-8, no byte order mark, no code-page line
    EXPECT_TRUE(script.startsWith(QStringLiteral("#!/bin/sh\n")));
    // For a file of the current user Qt reports the User flags besides the Owner flags, so both
    // sets are in the expected value. The execute right is included so that the script can be
    // started directly.
    EXPECT_EQ(QFile::permissions(saved), ownerOnly);

    const QString other = Dir + QStringLiteral("/nightly.sh");
    ASSERT_TRUE(TestEnv::PutFile(other, "#!/bin/sh\necho first\n"));
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    dlg->AppendScriptToFile(other);
    // Five line breaks in a row: one ends "echo first", and four are the separator in front of the
    // appended script.
    EXPECT_EQ(TestEnv::GetFile(other), "#!/bin/sh\necho first\n\n\n\n\n" + script.toUtf8());
    // Appending puts the password into a file that others could read before, so its rights are
    // narrowed too.
    EXPECT_EQ(QFile::permissions(other), ownerOnly);
    dlg->AppendScriptToFile(Dir + QStringLiteral("/new.sh")); // a missing file is created
    // The separator is written even when there is nothing before it, so the #! line is then not
    // the first line of the new file.
    EXPECT_EQ(TestEnv::GetFile(Dir + QStringLiteral("/new.sh")), "\n\n\n\n" + script.toUtf8());
}

// ---- Opening ------------------------------------------------------------------------------------

TEST_F(TBackupScriptFixture, OldOrUnknownServersAreRefused)
{
    // An empty text means that the version is accepted. The border lies between Firebird 1.0,
    // which is refused, and 1.5. The "|" belongs to a single message, because separate messages
    // are joined with a line break further down.
    const std::pair<TServerVersion, const char *> cases[] = {
        {svUnknown, "Unable to connect to database|Unable to retrieve server version"},
        {svInterBase60, "Server version not supported|This server version is not suppoted."},
        {svFirebird10, "Server version not supported|This server version is not suppoted."},
        {svFirebird15, ""},
        {svFirebird30, ""},
    };
    const QString db = Dir + QStringLiteral("/praxis.fdb");
    TestEnv::PutFile(db);
    for (const auto &[version, message] : cases) {
        // The init capture copies the version into the function. That is needed because the hook
        // is kept beyond this statement, and because C++17 does not let a lambda capture a
        // structured binding by name.
        TFrmBackupScript2::SetServerVersionLookup([v = version](const QString &, const QString &, const QString &) { return v; });
        TBoxes::Shown.clear();
        TFrmBackupScript2 dlg;
        // !*message is true for the empty text, so Prepare must return true exactly for the
        // versions without a message.
        EXPECT_EQ(dlg.Prepare(db, QStringLiteral("sysdba"), QStringLiteral("pw")), !*message) << message;
        EXPECT_EQ(TBoxes::Shown.join(QLatin1Char('\n')), QString::fromUtf8(message));
        if (*message)
            continue;
        // The defaults of an opened dialog.
        EXPECT_EQ(dlg.DbFolder(), Dir + QLatin1Char('/'));
        EXPECT_EQ(dlg.EdtSysdbaPassword->text(), QStringLiteral("pw")); // the user is SYSDBA
        // The name was passed in lower case and is shown in upper case.
        EXPECT_EQ(dlg.EdtUsername->text(), QStringLiteral("SYSDBA"));
        EXPECT_EQ(dlg.EdtSubjectFail->text(), QStringLiteral("[PRAXIS] ERROR during Database Backup"));
        // These defaults are the reason why Open in the fixture switches three options off.
        EXPECT_TRUE(dlg.ChkServiceManager->isChecked() && dlg.ChkSweep->isChecked() && dlg.ChkBackupFirebirdConf->isChecked());
        EXPECT_EQ(dlg.EdtRotateDays->AsInteger(), 7);
        // Fields that belong to an option stay disabled while it is off.
        EXPECT_FALSE(dlg.EdtDateFile->isEnabled());
        EXPECT_FALSE(dlg.EdtSmtpServer->isEnabled());
    }
}

// ---- A real backup ------------------------------------------------------------------------------

// The script for a database on the private server, with the service manager, rotation, the
// (left out) security backup and mails, run with the real gbak, gfix and Logturn: a stamped
// backup that gbak restores and the success mail. A gbak that fails for real on a damaged
// database: exit status 1, the failure mail, no success mail, and the previous backup kept.
TEST_F(TBackupScriptFixture, RealBackupOnTheServerRestores)
{
    QVU_REQUIRE_FB_SERVER();
    QString path;
    int rows = 0;
    {
        // The block ends the statement, the transaction and the connection, in that order, before
        // the backup starts. Only the path and the number of rows are carried out of it.
        auto db = TestDb::CreateRemote(QStringLiteral("scripted"));
        db->ExecuteImmediate(QStringLiteral("create table T (ID integer)"));
        // The system tables always have entries in rdb$relations, so T gets rows without any test
        // data. A restored empty table would prove little, hence the check that rows is above 0.
        db->ExecuteImmediate(QStringLiteral("insert into T select rdb$relation_id from rdb$relations"));
        TFBTransaction tr(*db);
        TFBStatement st(tr, QStringLiteral("select count(*) from T"));
        st.Execute();
        rows = st.Fields(0).AsInteger();
        path = db->Database();
    }
    ASSERT_GT(rows, 0);
    // Through the service manager it is the server that writes the backup, so the folder must be
    // one the server can reach. The process number keeps parallel runs apart.
    const QString folder = TestDb::ServerDataDir() + QStringLiteral("/scripted-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(folder));
    TFrmBackupScript2::SetServerVersionLookup({}); // asks the server
    TFrmBackupScript2 dlg;
    ASSERT_TRUE(dlg.Prepare(TestDb::ServerHost() + QLatin1Char(':') + path, QStringLiteral("SYSDBA"), TestDb::ServerPassword()))
        << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    // Here the paths found by Prepare are used as they are, since the script is going to run these
    // tools.
    ASSERT_FALSE(dlg.EdtGbak->text().isEmpty());
    ASSERT_FALSE(dlg.EdtGfix->text().isEmpty());
    dlg.EdtLogturn->setText(TestEnv::BinaryDir() + QStringLiteral("/bin/Logturn"));
    ASSERT_TRUE(QFile::exists(dlg.EdtLogturn->text()));
    // Rotation without a folder of its own: the backup is renamed to a stamped file in the same
    // folder and the plain log is removed at the end, as the checks after the run expect.
    dlg.ChkRotate->setChecked(true);
    dlg.ChkBackupFirebirdConf->setChecked(false);
    dlg.EdtDestFile->setText(folder + QStringLiteral("/praxis.fbk"));
    // Fills in the target of the security backup, which the checks demand because that option is
    // switched on below.
    dlg.DestFileChosen();
    const QString mailLog = folder + QStringLiteral("/mails.log");
    WriteStub(folder + QStringLiteral("/Mailpost"), false);
    dlg.EdtMailpost->setText(folder + QStringLiteral("/Mailpost"));
    for (QCheckBox *c : {dlg.ChkMailOnSuccess, dlg.ChkMailOnFail, dlg.ChkBackupSecurity})
        c->setChecked(true);
    dlg.EdtSecurityDb->setText(TestDb::ServerHost() + QStringLiteral(":security.db"));
    dlg.EdtMailSender->setText(QStringLiteral("backup@praxis.example"));
    dlg.EdtMailRecipients->setText(QStringLiteral("arzt@praxis.example"));
    dlg.EdtSmtpServer->setText(QStringLiteral("mail.praxis.example"));
    dlg.BtnMakeBatchClick();
    ASSERT_EQ(TBoxes::Shown.size(), 1) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString(); // the security step's note
    const QString script = folder + QStringLiteral("/backup.sh");
    dlg.SaveScriptToFile(script);
    // Keeps the output, unlike RunScript, so that a failing real tool can be read in the test
    // report, and allows more time. The tools here need no stub variables apart from the mailer's
    // log path.
    auto runScript = [&](const QString &File) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STUB_LOG"), mailLog);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("sh"), {File});
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAll())};
    };
    const QString subjects = QStringLiteral("^\\[-subject:");

    const auto [code, output] = runScript(script);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_EQ(LogLines(mailLog).filter(QRegularExpression(subjects)), QStringList{"[-subject:" + dlg.EdtSubjectSuccess->text() + "]"});
    const QStringList stamped = QDir(folder).entryList({StampedName(QStringLiteral(".fbk"))}, QDir::Files);
    ASSERT_EQ(stamped.size(), 1) << QDir(folder).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(folder).entryList({StampedName(QStringLiteral(".log"))}, QDir::Files).size(), 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/praxis.log")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/praxis-Backup-Error.log")));

    const QString restored = TestDb::NewLocalPath(QStringLiteral("restored"));
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    gbak.setProcessEnvironment(env);
    // The restore goes to a path without a host, which Firebird opens embedded, so a user name
    // without a password is enough. The stamped file is used, because the rotation moved
    // praxis.fbk away.
    gbak.start(dlg.EdtGbak->text(), {QStringLiteral("-c"), folder + QLatin1Char('/') + stamped.first(), restored});
    ASSERT_TRUE(gbak.waitForFinished(120000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAll().toStdString();
    TFBConnection copy;
    copy.SetDatabase(restored);
    copy.Connect();
    TFBTransaction tr(copy);
    TFBStatement st(tr, QStringLiteral("select count(*) from T"));
    st.Execute();
    // The row count taken before the backup is compared with the restored copy, which shows that
    // data and not just the structure came through.
    EXPECT_EQ(st.Fields(0).AsInteger(), rows);

    // A damaged database over an existing backup: gbak fails for real after it began to write,
    // and the previous backup stays as it was.
    QFile::remove(mailLog);
    ASSERT_TRUE(MakeDamagedDatabase(folder + QStringLiteral("/damaged.fdb")));
    const QByteArray previous = TestEnv::GetFile(folder + QLatin1Char('/') + stamped.first());
    // The rotation renamed the first backup, so its content is put back under the target name.
    // That gives the failing run something it could destroy.
    ASSERT_TRUE(TestEnv::PutFile(folder + QStringLiteral("/praxis.fbk"), previous));
    // Only the database changes. Target, options and mail fields stay, so the second script works
    // on the same files as the first.
    dlg.CmbDatabase->setCurrentText(TestDb::ServerHost() + QLatin1Char(':') + folder + QStringLiteral("/damaged.fdb"));
    dlg.BtnMakeBatchClick();
    const QString failing = folder + QStringLiteral("/failing.sh");
    dlg.SaveScriptToFile(failing);
    const auto [failedCode, failedOutput] = runScript(failing);
    // Both scripts stay in build/artifacts/dbkeeper/ for a look.
    const QString artifacts = TestEnv::BinaryDir() + QStringLiteral("/artifacts/dbkeeper");
    QDir().mkpath(artifacts);
    for (const QString &f : {script, failing}) {
        // QFile::copy does not overwrite, so the file of an earlier run has to go first. The
        // copies are made before the checks below, so that they exist even if one of those fails.
        QFile::remove(artifacts + QLatin1Char('/') + QFileInfo(f).fileName());
        QFile::copy(f, artifacts + QLatin1Char('/') + QFileInfo(f).fileName());
    }
    EXPECT_EQ(failedCode, 1) << failedOutput.toStdString();
    const QStringList mails = LogLines(mailLog);
    EXPECT_EQ(mails.filter(QRegularExpression(subjects)), QStringList{"[-subject:" + dlg.EdtSubjectFail->text() + "]"});
    EXPECT_TRUE(TestEnv::GetFile(folder + QStringLiteral("/praxis-Backup-Error.log")).contains("wrong page type"))
        << TestEnv::GetFile(folder + QStringLiteral("/praxis-Backup-Error.log")).toStdString();
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary backups into the
    // report.
    EXPECT_TRUE(TestEnv::GetFile(folder + QStringLiteral("/praxis.fbk")) == previous);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/praxis.fbk.part")));
}
