#pragma once

// The text of a nightly backup script for one database (POSIX sh) and the command lines of
// the outside mailer, built from the backup-script dialog's values. No widgets here.
//
// The script keeps the order of its steps: the gbak backup with its log, written to a new name
// beside the target and moved over it only after it succeeded (a failure keeps the previous
// backup), then only after a good backup the sweep, the date file, the rotation with Logturn
// and the copy of the server's configuration files, each run even when one before failed;
// then the success mail, only when every step succeeded. A failing gbak or a failed later
// step runs the error steps; the closing steps run in either case. What each step prints on
// either stream is kept in memory (and written to the error log beside the target when that
// can be written), with the end of gbak's log when gbak failed: the failure mail carries it
// as its body, so the cause reaches the mail also on a full disk and without the attached
// log. The security-database backup is left out with a comment saying why: a running
// Firebird 3 server refuses it both through its service manager and on the file. The steps
// live in shell functions named by the label prefix (prefix + "step", "backup", "error",
// "finish"; their variables carry it too), so scripts of several databases can stand in one
// file; the script's exit status is not 0 when any of its backups failed. gbak and gfix get
// user and password as ISC_USER / ISC_PASSWORD assignments in front of their line, never as
// arguments.

#include <QList>
#include <QString>
#include <QStringList>

// Where a quoted value goes: an argument vector (taken as it is) or the script (sh quoting).
enum TCommandTarget { ctDirect, ctBatchScript };

// ctBatchScript: the value in single quotes, an inner quote written '\''; ctDirect: unchanged.
QString QuotedCmdValue(const QString &Value, TCommandTarget CmdTarget);

// One argument of a tool's command line: an option and, when HasValue, its value written
// right after it ("-server:" + value); a value is quoted for the script.
struct TCmdArg
{
    QString Option;
    QString Value;
    bool HasValue = false;
    // The value is a shell expression (a quoted variable), written into the script as it is.
    bool Expression = false;
};

// A program with its arguments.
struct TCmdLine
{
    QString Program;
    QList<TCmdArg> Args;

    void Add(const QString &Option) { Args.append({Option, QString(), false}); }
    void Add(const QString &Option, const QString &Value) { Args.append({Option, Value, true}); }
    // The argument vector (without the program).
    QStringList Arguments() const;
    // The script line: the quoted program and the arguments, each value quoted.
    QString ScriptText() const;
};

// The SMTP side of the mails, shared by the script and the test mail.
struct TMailSetup
{
    QString Mailer;     // path of the mailer program
    QString SmtpServer; // host, or host ":" port
    QString SmtpUser;
    QString SmtpPassword;
    bool Tls = false;
    QString Sender;
    QString BackupTarget; // the backup target file: its folder and name give the mailer's log file
};

// The mailer's command line for one mail. The recipients are trimmed and ";" becomes ",";
// without body text and body file the subject is the body.
TCmdLine MailCommand(const TMailSetup &Setup, const QString &Recipients, const QString &Subject, const QString &BodyText,
                     const QString &BodyFile, const QString &Attachment, bool Verbose);

// The label prefix of a typed text: lower case, only 0-9, A-Z, a-z and "_", and a final "_"
// when not empty. A shell function name must not start with a digit: such a prefix gets a
// leading "_".
QString ScriptLabelPrefix(const QString &Typed);
// Only the characters 0-9, A-Z, a-z and "_" of a text.
QString IdentCharsOnly(const QString &Text);

// The values of one script.
struct TBackupScriptOptions
{
    QString Database; // as typed: [server[/port]:]path or alias
    QString User;
    QString Password;
    QString Gbak;
    QString Gfix;
    QString Logturn;
    QString DestFile; // the backup target file
    bool ServiceManager = true;
    bool Sweep = true;
    bool DateFile = false;
    QString DateFileName;
    bool Rotate = false;
    int RotateDays = 7;
    int RotateWeeks = 4;
    int RotateMonths = 3;
    int RotateQuarters = 2;
    int RotateYears = 0;
    bool RotateToFolder = false;
    QString RotateFolder;
    bool BackupConf = true;
    QString FirebirdFolder;
    QString ConfTargetFolder;
    bool BackupSecurity = false;
    QString SecurityDb; // [server[/port]:]path
    QString SecurityDestFile;
    QString SysdbaPassword;
    bool MailOnSuccess = false;
    bool LogOnSuccess = false;
    QString SubjectSuccess;
    bool MailOnFail = false;
    bool LogOnFail = true;
    QString SubjectFail;
    QString Recipients;
    TMailSetup Mail;
    QString LabelPrefix; // already reduced (ScriptLabelPrefix)
};

// The script's lines.
QStringList MakeBackupScript(const TBackupScriptOptions &Options);

// The folder part of a path with its trailing "/" (empty for a bare file name).
QString FileFolder(const QString &Path);

// The service-manager name of a database text's server ("host[/port]:service_mgr"; without a
// server the local "service_mgr") and the database as the server sees it.
void ScriptServiceTarget(const QString &Database, QString &Service, QString &ServerDatabase);
