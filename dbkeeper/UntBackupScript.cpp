/*
 * Builds the text of a sh script that backs up one database, and the mailer calls in it; nothing
 * is run here. In MakeBackupScript a step is usually a pair of lines: run() captures the command's
 * output in a shell variable, and noted() hands its exit status to the script's step function,
 * which collects the messages. The backup function's return value then decides whether the error
 * function runs, and that one mails the collected messages. Values pass through Q() on their way
 * into a command, so a new one must do so too.
 */
#include "dbkeeper/UntBackupScript.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/dbadmin/QvuFirebird.h"

namespace {

// Quotes one value for the script: O'Neil becomes 'O'\''Neil'.
QString Q(const QString &Value)
{
    return QuotedCmdValue(Value, ctBatchScript);
}

// The extension of a file name with its dot (empty without one).
QString ExtOf(const QString &Path)
{
    // The folder is cut off first, so that a dot in it does not count: "/data.d/base" has no
    // extension, "/data/a.tar.gz" has ".gz".
    const QString name = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// An empty folder stays empty; with a slash added it would mean the root directory.
QString WithSlash(const QString &Folder)
{
    return Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// A text for a comment line: line breaks would end the comment.
QString OneLine(QString Text)
{
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

// Assignments in front of a command hold for that command only. The final blank lets the program
// follow directly.
QString Credentials(const QString &User, const QString &Password)
{
    return QStringLiteral("ISC_USER=") + Q(User) + QStringLiteral(" ISC_PASSWORD=") + Q(Password) + QLatin1Char(' ');
}

// The Logturn line for one file: stamped copies beside it or in the rotation folder.
QString RotationLine(const TBackupScriptOptions &O, const QString &Source, bool Copy)
{
    // For /bak/db.fbk without a rotation folder the pattern is '/bak/db-*.fbk'. The star stands
    // inside the quotes, so the shell does not expand it and Logturn receives it as written.
    const QString folder = O.RotateToFolder ? WithSlash(O.RotateFolder) : FileFolder(Source);
    QString line = Q(O.Logturn) + QLatin1Char(' ') + Q(Source) + QLatin1Char(' ') +
                   Q(folder + ExtractFileNameNoExt(Source) + QStringLiteral("-*") + ExtOf(Source));
    const std::pair<const char *, int> counts[] = {{" /days:", O.RotateDays},
                                                   {" /weeks:", O.RotateWeeks},
                                                   {" /months:", O.RotateMonths},
                                                   {" /quarters:", O.RotateQuarters},
                                                   {" /years:", O.RotateYears}};
    // A count of 0 leaves its option out: the default options give /days:7 /weeks:4 /months:3
    // /quarters:2 and no /years.
    for (const auto &[option, count] : counts) {
        if (count > 0)
            line += QString::fromLatin1(option) + QString::number(count);
    }
    if (Copy)
        line += QStringLiteral(" /copy");
    return line;
}

} // namespace

QString FileFolder(const QString &Path)
{
    // Without a slash lastIndexOf gives -1, so left(0) returns the empty text.
    return Path.left(Path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString QuotedCmdValue(const QString &Value, TCommandTarget CmdTarget)
{
    if (CmdTarget == ctDirect)
        return Value;
    QString quoted = Value;
    // The quote is closed, an escaped quote follows and the quoting opens again, since sh knows no
    // escape inside single quotes.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Option and value form one element, and no shell reads it, so the value stays unquoted.
// Expression is not looked at here: it has a meaning only in ScriptText.
QStringList TCmdLine::Arguments() const
{
    QStringList out;
    for (const TCmdArg &a : Args)
        out << (a.HasValue ? a.Option + QuotedCmdValue(a.Value, ctDirect) : a.Option);
    return out;
}

QString TCmdLine::ScriptText() const
{
    QString line = Q(Program);
    // The option is written bare, so it must be a plain sh word. sh joins it with the quoted value
    // after it into one argument, as in -subject:'Backup ok'.
    for (const TCmdArg &a : Args)
        line += QLatin1Char(' ') + (a.HasValue ? a.Option + (a.Expression ? a.Value : Q(a.Value)) : a.Option);
    return line;
}

TCmdLine MailCommand(const TMailSetup &Setup, const QString &Recipients, const QString &Subject, const QString &BodyText,
                     const QString &BodyFile, const QString &Attachment, bool Verbose)
{
    TCmdLine cmd;
    cmd.Program = Setup.Mailer;
    const QString host = GetSplitPart(Setup.SmtpServer, QStringLiteral(":"), 1);
    const QString port = GetSplitPart(Setup.SmtpServer, QStringLiteral(":"), 2);
    QString recipients = Recipients.trimmed();
    recipients.replace(QLatin1Char(';'), QLatin1Char(','));
    cmd.Add(QStringLiteral("-server:"), host);
    if (!port.isEmpty())
        cmd.Add(QStringLiteral("-port:"), port);
    if (!Setup.SmtpUser.isEmpty())
        cmd.Add(QStringLiteral("-user:"), Setup.SmtpUser);
    // The mailer takes its SMTP password on its command line: that is its interface.
    if (!Setup.SmtpPassword.isEmpty())
        cmd.Add(QStringLiteral("-password:"), Setup.SmtpPassword);
    if (Setup.Tls)
        cmd.Add(QStringLiteral("-tls"));
    cmd.Add(QStringLiteral("-from:"), Setup.Sender);
    cmd.Add(QStringLiteral("-to:"), recipients);
    cmd.Add(QStringLiteral("-subject:"), Subject);
    if (!BodyText.isEmpty())
        cmd.Add(QStringLiteral("-body:"), BodyText);
    if (!BodyFile.isEmpty())
        cmd.Add(QStringLiteral("-bodyfile:"), BodyFile);
    if (BodyText.isEmpty() && BodyFile.isEmpty())
        cmd.Add(QStringLiteral("-body:"), Subject);
    if (!Attachment.isEmpty())
        cmd.Add(QStringLiteral("-attach:"), Attachment);
    // The star is part of the value and reaches the mailer unexpanded, for /bak/db.fbk as
    // /bak/db-Mail-*.log.
    cmd.Add(QStringLiteral("-logfile:"),
            FileFolder(Setup.BackupTarget) + ExtractFileNameNoExt(Setup.BackupTarget) + QStringLiteral("-Mail-*.log"));
    if (Verbose)
        cmd.Add(QStringLiteral("-v"));
    return cmd;
}

QString IdentCharsOnly(const QString &Text)
{
    QString out;
    for (const QChar c : Text) {
        // Compared by ASCII range because QChar's own letter test would also let umlauts through,
        // which are not portable in sh function names.
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_')
            out += c;
    }
    return out;
}

QString ScriptLabelPrefix(const QString &Typed)
{
    // "2 Db-1" becomes "2db1", then "2db1_" and finally "_2db1_". A text without a usable
    // character gives an empty prefix, and the functions are then called just "backup", "error"
    // and so on.
    QString prefix = IdentCharsOnly(Typed.toLower());
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('_')))
        prefix += QLatin1Char('_');
    if (!prefix.isEmpty() && prefix.front().isDigit())
        prefix.prepend(QLatin1Char('_'));
    return prefix;
}

// "srv/3051:/data/a.fdb" gives the service "srv/3051:service_mgr" and the database "/data/a.fdb".
void ScriptServiceTarget(const QString &Database, QString &Service, QString &ServerDatabase)
{
    QString server, port, path;
    SplitDatabaseString(Database, server, port, path);
    // A text without server is served by the local engine's own service manager.
    Service = server.isEmpty() ? QStringLiteral("service_mgr")
                               : ConcatWithSep(server, port, QStringLiteral("/")) + QStringLiteral(":service_mgr");
    ServerDatabase = path;
}

QStringList MakeBackupScript(const TBackupScriptOptions &O)
{
    const QString &T = O.DestFile;
    const QString D = FileFolder(T), N = ExtractFileNameNoExt(T);
    // For the target /bak/db.fbk the log is /bak/db.log, the error log /bak/db-Backup-Error.log
    // and the working file /bak/db.fbk.part. The working file shares the target's folder, so the
    // later mv is a rename and not a copy.
    const QString L = D + N + QStringLiteral(".log");
    const QString E = D + N + QStringLiteral("-Backup-Error.log");
    // gbak writes to a new name beside the target, moved over it only after a good backup: a
    // failing gbak (which removes the file it was writing) leaves the previous backup as it was.
    const QString W = T + QStringLiteral(".part");
    const QString &P = O.LabelPrefix;
    // Set by a step after the backup that failed: no success mail then, the error steps run.
    const QString failed = P + QStringLiteral("failed");
    const QString out = P + QStringLiteral("out"), messages = P + QStringLiteral("messages"), note = P + QStringLiteral("note");
    const QString body = P + QStringLiteral("body"), step = P + QStringLiteral("step");
    // A step runs with both its streams taken into memory ($out): gbak writes its messages into
    // its log, Logturn its errors to standard output, and on a full disk no file can hold them.
    const auto run = [&](const QString &Command) { return out + QStringLiteral("=$(") + Command + QStringLiteral(" 2>&1)"); };
    // This line must directly follow the one from run(): $? is the status of the last command, and
    // an assignment from $(...) passes on the status of the command inside.
    const auto noted = [&](const char *Title) { return step + QLatin1Char(' ') + Q(QString::fromLatin1(Title)) + QStringLiteral(" $?"); };
    const QString rule = QStringLiteral("# ") + QString(70, QLatin1Char('='));

    QStringList s;
    s << QStringLiteral("#!/bin/sh") << rule << QStringLiteral("# Backup ") + OneLine(O.Database) << rule << QString();

    // A step that printed nothing and succeeded leaves no note. Text with status 0, such as the
    // end of gbak's log, is noted without a status. Some entries end inside an open double quote,
    // so the line break between two entries belongs to the shell string; joining or splitting them
    // changes the message. 2>/dev/null stands before >> so that a failure to open the error log is
    // silenced too. Returning $2 lets the caller go on with ||.
    s << QStringLiteral("# Notes what the step named $1 printed, and its exit status $2 when it failed, for the")
      << QStringLiteral("# failure mail and in the error log (when that can be written); returns that status.")
      << step + QStringLiteral("() {") << QStringLiteral("[ -n \"$") + out + QStringLiteral("\" ] || [ \"$2\" != 0 ] || return 0")
      << note + QStringLiteral("=\"--- $1\"")
      << QStringLiteral("[ \"$2\" = 0 ] || ") + note + QStringLiteral("=\"$") + note + QStringLiteral(" (exit status $2)\"")
      << QStringLiteral("[ -z \"$") + out + QStringLiteral("\" ] || ") + note + QStringLiteral("=\"$") + note
      << QStringLiteral("$") + out + QStringLiteral("\"") << messages + QStringLiteral("=\"$") + messages + QStringLiteral("$") + note
      << QStringLiteral("\"") << QStringLiteral("printf '%s\\n' \"$") + note + QStringLiteral("\" 2>/dev/null >> ") + Q(E)
      << QStringLiteral("return \"$2\"") << QStringLiteral("}") << QString();

    // Leftovers of an earlier run go first: gbak does not write its -y output into a file that
    // exists. The messages start empty whatever the environment holds.
    s << P + QStringLiteral("backup() {") << QStringLiteral("# --- Database Backup (gbak)")
      << QStringLiteral("rm -f ") + Q(L) + QLatin1Char(' ') + Q(W) + QLatin1Char(' ') + Q(E) << messages + QLatin1Char('=');
    QString gbak = Credentials(O.User, O.Password) + Q(O.Gbak) + QStringLiteral(" -t -v -z ");
    // -g keeps gbak from collecting garbage during the backup, as the sweep below does that work
    // afterwards.
    if (O.Sweep)
        gbak += QStringLiteral("-g ");
    QString database = O.Database;
    // -service already names the server, so gbak then gets the bare path. gfix further down
    // connects by itself and keeps the full text.
    if (O.ServiceManager) {
        QString service;
        ScriptServiceTarget(O.Database, service, database);
        gbak += QStringLiteral("-service ") + Q(service) + QLatin1Char(' ');
    }
    gbak += QStringLiteral("-y ") + Q(L) + QLatin1Char(' ') + Q(database) + QLatin1Char(' ') + Q(W);
    // A failing gbak has said why in its log: its end goes with what it printed.
    s << run(gbak)
      << noted("Database Backup (gbak)") + QStringLiteral(" || { rm -f ") + Q(W) + QStringLiteral("; ") + out +
             QStringLiteral("=$(tail -n 40 ") + Q(L) + QStringLiteral(" 2>/dev/null); ") + step + QLatin1Char(' ') +
             Q(QStringLiteral("End of ") + L) + QStringLiteral(" 0; return 1; }")
      << run(QStringLiteral("mv -f ") + Q(W) + QLatin1Char(' ') + Q(T)) << noted("Backup file in place") + QStringLiteral(" || return 1");
    // The variable is cleared only when a step can set it, and the test at the end of these steps
    // is written under the same condition. BackupSecurity is not in the list because it writes
    // nothing but comment lines.
    const bool laterSteps = O.Sweep || O.DateFile || O.Rotate || O.BackupConf;
    if (laterSteps)
        s << failed + QLatin1Char('=');
    // Records the failure and lets the next step run, whereas a failed gbak or mv leaves the
    // function at once.
    const QString orFailed = QStringLiteral(" || ") + failed + QStringLiteral("=1");

    if (O.Sweep)
        s << QString() << QStringLiteral("# --- Database Sweep (gfix)")
          << run(Credentials(O.User, O.Password) + Q(O.Gfix) + QLatin1Char(' ') + Q(O.Database) + QStringLiteral(" -sweep -z"))
          << noted("Database Sweep (gfix)") + orFailed;
    // Not built with run(), because the order of the redirections matters: 2>&1 first sends errors
    // into the variable, then > sends the date into the file. The other way round the errors would
    // land in the file.
    if (O.DateFile)
        s << QString() << QStringLiteral("# --- Create text file on success")
          << out + QStringLiteral("=$(date '+%Y-%m-%d %H:%M:%S' 2>&1 > ") + Q(O.DateFileName) + QLatin1Char(')')
          << noted("Create text file on success") + orFailed;
    // The backup gets /copy only when it goes to the rotation folder. The log gets it in either
    // case, because the mails below may still attach it from its usual place.
    if (O.Rotate)
        s << QString() << QStringLiteral("# --- File Archive (Rotation)") << run(RotationLine(O, T, O.RotateToFolder))
          << noted("File Archive (Rotation)") + orFailed << run(RotationLine(O, L, true))
          << noted("File Archive (Rotation)") + orFailed;
    // *.conf stands outside the quotes so that the shell expands it, while the folder before it
    // may contain blanks.
    if (O.BackupConf)
        s << QString() << QStringLiteral("# --- Copy Firebird Configuration Files")
          << run(QStringLiteral("cp ") + Q(WithSlash(O.FirebirdFolder)) + QStringLiteral("*.conf ") + Q(O.ConfTargetFolder))
          << noted("Copy Firebird Configuration Files") + orFailed;
    if (O.BackupSecurity)
        s << QString() << QStringLiteral("# --- Firebird User Database Backup")
          << QStringLiteral("# Left out: a running Firebird 3 server refuses a backup of its security database both")
          << QStringLiteral("# through its service manager (RemoteAccess = false for it) and by gbak on the file,")
          << QStringLiteral("# which the server holds open. Back it up with gbak while the server is stopped.");
    // Leaves before the success mail, and the status 1 brings in the error function although the
    // new backup is already in place.
    if (laterSteps)
        s << QString() << QStringLiteral("[ -z \"$") + failed + QStringLiteral("\" ] || return 1");
    // Without LogOnSuccess the attachment is empty and MailCommand drops the option. A mail that
    // can't be sent counts as a failure as well.
    if (O.MailOnSuccess)
        s << QString() << QStringLiteral("# --- Send Success Mail")
          << run(MailCommand(O.Mail, O.Recipients, O.SubjectSuccess, O.Database, QString(), O.LogOnSuccess ? L : QString(), false)
                     .ScriptText())
          << noted("Send Success Mail") + QStringLiteral(" || return 1");
    // Steps that succeeded but printed something have written to the error log too, so it is
    // removed once everything went well.
    s << QString() << QStringLiteral("rm -f ") + Q(E) << QStringLiteral("return 0") << QStringLiteral("}");

    s << QString() << P + QStringLiteral("error() {") << QStringLiteral("# --- Error Management");
    if (O.MailOnFail) {
        // The body: the database, then the steps' messages (their end, within what one
        // argument may hold).
        TCmdLine mail = MailCommand(O.Mail, O.Recipients, O.SubjectFail, O.Database, QString(), O.LogOnFail ? L : QString(), false);
        // MailCommand has put in a -body: argument in any case, from the database text or the
        // subject. Its value becomes "$body", and Expression keeps ScriptText from putting it in
        // single quotes, where the variable would not be expanded.
        for (TCmdArg &a : mail.Args) {
            if (a.Option == QLatin1String("-body:")) {
                a.Value = QStringLiteral("\"$") + body + QLatin1Char('"');
                a.Expression = true;
            }
        }
        s << QString() << QStringLiteral("# --- Send Error Mail")
          << body + QStringLiteral("=$(printf '%s\\n\\n' ") + Q(O.Database) + QStringLiteral("; printf '%s' \"$") + messages +
                 QStringLiteral("\" | tail -c 60000)")
          << mail.ScriptText();
    } else {
        // A sh function needs at least one command, and a comment is none; ":" does nothing. The
        // finish function below uses it for the same reason.
        s << QStringLiteral(":");
    }
    s << QStringLiteral("}");

    s << QString() << P + QStringLiteral("finish() {");
    // This runs after both mails, so a log to be attached is still there. Without rotation, or
    // with a rotation folder, the log stays beside the target.
    if (O.Rotate && !O.RotateToFolder)
        s << QStringLiteral("rm -f ") + Q(L);
    else
        s << QStringLiteral(":");
    s << QStringLiteral("}");

    // The braces run in the current shell, so the assignment outlives them. backup_failed carries
    // no prefix on purpose of being shared: with several scripts in one file the last test still
    // sees a failure of the first. The form ${backup_failed-} also works when the variable was
    // never set, and as the last command its status becomes that of the script.
    s << QString() << P + QStringLiteral("backup || { ") + P + QStringLiteral("error; backup_failed=1; }")
      << P + QStringLiteral("finish")
      << QStringLiteral("# The exit status: not 0 when a backup of this file failed (cron and systemd see it).")
      << QStringLiteral("[ -z \"${backup_failed-}\" ]");
    s << QString() << QStringLiteral("# --- Done ") + QString(61, QLatin1Char('-'));
    return s;
}
