// The Logturn program itself, run as a child process: exit codes and console lines.

#include "qvu/core/QvuDateTime.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using TestEnv::GetFile;
using TestEnv::PutFile;

struct TResult
{
    int exitCode = -1;
    QStringList lines; // standard output
    QString errors;    // standard error
};

TResult RunLogturn(const QStringList &args, const QString &program = QString::fromLocal8Bit(qgetenv("LOGTURN_PROGRAM")))
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    TResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (r.lines.last().isEmpty())
        r.lines.removeLast();
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The console lines without the type letter and time ("I: 14:35:02.117: Done" -> "I Done").
QStringList Plain(const QStringList &lines)
{
    static const QRegularExpression prefix(QStringLiteral("^([ISREA$PW]): \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: "));
    QStringList out;
    for (const QString &line : lines) {
        const auto m = prefix.match(line);
        out << (m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + line.mid(m.capturedLength()) : line);
    }
    return out;
}

QStringList Files(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

const QString Banner = QStringLiteral("Telvar logturn Backup File Rotation 1.0.2");

} // namespace

TEST(LogturnProgram, UsageWithoutArgumentsOrWithQuestionMark)
{
    const QStringList usage{
        Banner,
        QString(),
        QStringLiteral("Move a backup file to another location and rename it, including the current"),
        QStringLiteral("date and time in the destination filename. Delete old backup files."),
        QString(),
        QStringLiteral("Syntax: logturn <source> <dest> [<options>]"),
        QStringLiteral("        <source>   A (one) source file"),
        QStringLiteral("        <dest>     Destination path and file name, containing an asterisk (*)"),
        QStringLiteral("                   that will be replaced with the rotation date/time"),
        QStringLiteral("Options:"),
        QStringLiteral("    /hours:n       Number of hours that files will be kept"),
        QStringLiteral("    /days:n        Number of days that files will be kept"),
        QStringLiteral("    /weeks:n       Number of weeks that files will be kept"),
        QStringLiteral("    /months:n      Number of months that files will be kept"),
        QStringLiteral("    /quarters:n    Number of quarters that files will be kept"),
        QStringLiteral("    /years:n       Number of years that files will be kept"),
        QStringLiteral("    /copy          Copy file (instead of moving it)"),
        QStringLiteral("    /asif:hhmm     Use HH:MM as the rotation time"),
        QStringLiteral("    /log[:folder]  Log output to folder. Folder name may start with :exe\\"),
        QStringLiteral("                   Default: :exe\\Logs"),
        QStringLiteral("logturn will keep one (the latest) file per time range."),
        QStringLiteral("When no time parameters are specified, no files will be deleted."),
        QString(),
        QStringLiteral("Examples:"),
        QStringLiteral("    logturn D:\\DB\\db.fbk D:\\Bkup\\db*.fbk /days:7 /weeks:4 /months:6 /years:2"),
        QStringLiteral("    logturn D:\\DB\\db.fbk D:\\Bkup\\db*.fbk /hours:24 /days:7 /months:6"),
    };
    for (const QStringList &args : {QStringList(), QStringList{QStringLiteral("x"), QStringLiteral("/?"), QStringLiteral("/foo")}}) {
        const TResult r = RunLogturn(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.lines, usage);
    }
}

TEST(LogturnProgram, CommandLineErrorsEndWithOne)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk");
    PutFile(src, "keep me");
    const QString dest = dir + QStringLiteral("/db*.fbk");
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{src, dest, QStringLiteral("/foo"), QStringLiteral("/days:1"), QStringLiteral("/bar:2")}, "Unknown options: /FOO and /BAR"},
        {{QStringLiteral("/days:7")}, "Source file specification is missing"},
        {{dir + QStringLiteral("/none.fbk"), dest}, "Source file not found"},
        {{dir, dest}, "Source file not found"}, // a folder is no source file
        {{src}, "Destination file specification is missing"},
        {{src, dir + QStringLiteral("/missing/db*.fbk")}, "Destination folder not found"},
        {{src, dir + QStringLiteral("/db.fbk.bak")}, "Asterisk (*) in destination file specification is missing"},
        {{src, dir + QStringLiteral("/db*-*.fbk")}, "Too many asterisks (*) in destination filename. Must be exactly one."},
        {{src, dest, QStringLiteral("third")}, "Too many parameters"},
        {{src, dest, QStringLiteral("/asif:2015-9-1")}, "Wrong /ASIF format. Must be YYYY-MM-DD or YYYY-MM-DD-HHNN"},
        // keep counts that would build millions of time ranges
        {{src, dest, QStringLiteral("/days:100000000")}, "/DAYS above 1000"},
        {{src, dest, QStringLiteral("/hours:7"), QStringLiteral("/years:2147483647")}, "/YEARS above 1000"},
    };
    for (const auto &c : cases) {
        const TResult r = RunLogturn(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_EQ(Plain(r.lines), QStringList({Banner, QStringLiteral("E ERROR: ") + QLatin1String(c.message)}))
            << r.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Files(dir), QStringList{QStringLiteral("db.fbk")});
    }
}

// The command line of a nightly script with POSIX paths: the "/" inside the paths never
// makes them options, and /log takes a path as its parameter.
TEST(LogturnProgram, MovesWithPosixPathsAndLogsToTheGivenFolder)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk");
    PutFile(src, "tonight");
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old");
    const TResult r = RunLogturn({src, dir + QStringLiteral("/db*.fbk"), QStringLiteral("/days:7"),
                                  QStringLiteral("/log:") + dir + QStringLiteral("/logs"), QStringLiteral("/asif:2015-09-01-1435")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(Files(dir), QStringList{QStringLiteral("db2015-09-01-1435.fbk")});
    EXPECT_EQ(GetFile(dir + QStringLiteral("/db2015-09-01-1435.fbk")), "tonight");
    const QStringList plain = Plain(r.lines);
    EXPECT_EQ(plain.mid(0, 5), QStringList({Banner, QStringLiteral("I Source File  : ") + src,
                                            QStringLiteral("I Destination  : ") + dir + QStringLiteral("/db*.fbk"),
                                            QStringLiteral("I Rotation Time: 2015-09-01 14:35:00"),
                                            QStringLiteral("A Moving ") + src + QStringLiteral(" to ") + dir
                                                + QStringLiteral("/db2015-09-01-1435.fbk")}));
    EXPECT_TRUE(plain.contains(QStringLiteral("I Deleting db2000-01-01-0000.fbk")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^I: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: Done$")).match(r.lines.value(5)).hasMatch());

    const QString logName = dir + QStringLiteral("/logs/Logturn-") + QDate::currentDate().toString(u"yyyy-MM-dd") + QStringLiteral(".log");
    const QString log = QString::fromUtf8(GetFile(logName));
    EXPECT_TRUE(log.startsWith(QStringLiteral("\n\n") + QString(80, u'=') + QStringLiteral("\n\n\nI: ") + Banner + QLatin1Char('\n')))
        << logName.toStdString() << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(": Deleting db2000-01-01-0000.fbk\n")));
}

TEST(LogturnProgram, AsIfTimesAndIgnoredKeepCounts)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk");
    const QString dest = dir + QStringLiteral("/db*.fbk");
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old");
    const QString dayBefore = QDate::currentDate().toString(u"yyyy-MM-dd");
    const struct {
        QString option;
        QStringList stamps; // any of these (today may turn while the test runs)
    } cases[] = {
        {QStringLiteral("/asif:0700"), {dayBefore + QStringLiteral("-0700")}},
        {QStringLiteral("/ASIF:2015-09-01"), {QStringLiteral("2015-09-01-0000")}},
        {QStringLiteral("/asif:2015-09-01-1435"), {QStringLiteral("2015-09-01-1435")}},
        {QStringLiteral("/asif:2599"), {dayBefore + QStringLiteral("-0000")}},          // no valid time: today 00:00
        {QStringLiteral("/asif:2015-02-30"), {QStringLiteral("1899-12-30-0000")}},      // no valid date: day 0
    };
    for (const auto &c : cases) {
        PutFile(src, "x");
        // Counts that are no number or below 0 count as 0: nothing is deleted.
        const TResult r = RunLogturn({src, dest, c.option, QStringLiteral("/days:abc"), QStringLiteral("/weeks:-3")});
        EXPECT_EQ(r.exitCode, 0) << c.option.toStdString();
        QStringList stamps = c.stamps;
        stamps << QDate::currentDate().toString(u"yyyy-MM-dd") + c.stamps[0].mid(10);
        bool found = false;
        for (const QString &stamp : stamps)
            found = found || QFile::remove(dir + QStringLiteral("/db") + stamp + QStringLiteral(".fbk"));
        EXPECT_TRUE(found) << c.option.toStdString() << ": " << Files(dir).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(Plain(r.lines).filter(QStringLiteral("Keep")).isEmpty());
        EXPECT_EQ(Files(dir), QStringList{QStringLiteral("db2000-01-01-0000.fbk")});
    }
}

TEST(LogturnProgram, SecondMoveInTheSameMinuteFailsCopyReplaces)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk");
    const QString dest = dir + QStringLiteral("/db*.fbk");
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old"); // would go with /days:1
    const QStringList args{src, dest, QStringLiteral("/asif:2015-09-01-1435"), QStringLiteral("/days:1")};

    PutFile(src, "first");
    EXPECT_EQ(RunLogturn(args).exitCode, 0);
    EXPECT_EQ(Files(dir), QStringList{QStringLiteral("db2015-09-01-1435.fbk")});
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old");

    PutFile(src, "second");
    const TResult failed = RunLogturn(args);
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(Plain(failed.lines).last(), QStringLiteral("E ERROR: File exists"));
    EXPECT_EQ(Files(dir), QStringList({QStringLiteral("db.fbk"), QStringLiteral("db2000-01-01-0000.fbk"),
                                       QStringLiteral("db2015-09-01-1435.fbk")}));
    EXPECT_EQ(GetFile(dir + QStringLiteral("/db2015-09-01-1435.fbk")), "first");

    const TResult copied = RunLogturn(QStringList(args) << QStringLiteral("/copy"));
    EXPECT_EQ(copied.exitCode, 0);
    EXPECT_EQ(GetFile(dir + QStringLiteral("/db2015-09-01-1435.fbk")), "second");
    EXPECT_EQ(Files(dir), QStringList({QStringLiteral("db.fbk"), QStringLiteral("db2015-09-01-1435.fbk")}));
}

// /log without a folder: the folder Logs beside the program, one file per day, appended to.
TEST(LogturnProgram, DefaultLogFolderBesideTheProgram)
{
    const QString dir = TestEnv::NewTempDir();
    const QString program = dir + QStringLiteral("/bin/Logturn");
    QDir().mkpath(dir + QStringLiteral("/bin"));
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(qgetenv("LOGTURN_PROGRAM")), program));
    const QString src = dir + QStringLiteral("/db.fbk");
    for (const char *stamp : {"2015-09-01-1435", "2015-09-01-1436"}) {
        PutFile(src);
        const TResult r = RunLogturn({src, dir + QStringLiteral("/db*.fbk"), QStringLiteral("/log"),
                                      QStringLiteral("/asif:") + QLatin1String(stamp)},
                                     program);
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    }
    const QStringList logs = QDir(dir + QStringLiteral("/bin/Logs")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Logturn-\\d{4}-\\d\\d-\\d\\d\\.log$")).match(logs[0]).hasMatch()) << logs[0].toStdString();
    const QString log = QString::fromUtf8(GetFile(dir + QStringLiteral("/bin/Logs/") + logs[0]));
    EXPECT_EQ(log.count(QStringLiteral("I: ") + Banner), 2);
    EXPECT_EQ(log.count(QStringLiteral(": Done\n")), 2);
}

// A file name with a line break or other control characters cannot forge a line of the
// console or the log: they are written escaped.
TEST(LogturnProgram, ControlCharactersOfNamesAreEscaped)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db\nI: 00:00:00.000: Done\x1b[2J.fbk");
    PutFile(src, "x");
    const TResult r = RunLogturn({src, dir + QStringLiteral("/bk*.fbk"), QStringLiteral("/days:1000")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QStringList plain = Plain(r.lines);
    EXPECT_EQ(plain.count(QStringLiteral("I Done")), 1) << r.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("I Source File  : ") + dir + QStringLiteral("/db\\x0AI: 00:00:00.000: Done\\x1B[2J.fbk")))
        << r.lines.join(QLatin1Char('\n')).toStdString();
}

// A copy killed half-way leaves no hidden half copy on the backup disk.
TEST(LogturnProgram, KilledCopiesLeaveNothingBehind)
{
    const QString dir = TestEnv::NewTempDir();
    // Only a file system with unnamed files can promise this.
    const int probe = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0)
        GTEST_SKIP() << "no unnamed files (O_TMPFILE) on " << dir.toStdString();
    ::close(probe);
    const QString src = dir + QStringLiteral("/db.fbk");
    PutFile(src, QByteArray(64 << 20, 'x'));
    for (int kill = 0; kill < 10; ++kill) {
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("LOGTURN_PROGRAM")), {src, dir + QStringLiteral("/bk*.fbk"), QStringLiteral("/copy")});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(20 + 15 * kill);
        p.kill();
        p.waitForFinished();
    }
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}
