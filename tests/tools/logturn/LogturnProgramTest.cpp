// The Logturn program itself, run as a child process: exit codes and console lines.

#include "qvu/core/QvuDateTime.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QCryptographicHash>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

using TestEnv::GetFile;
using TestEnv::PutFile;

// Starts the program named by the environment variable LOGTURN_PROGRAM as a child process and
// judges it from outside: by exit code, console lines, log files and the files left in a folder.
// Most tests build a fresh temporary folder, run the program through RunLogturn, and compare the
// result with the help of Plain and Files. A successful move takes the source away, so tests that
// run several times write it again. The last test starts its process itself, because it has to
// watch the copy grow and kill it on the way.
struct TResult
{
    // Stays -1 for a crashed run, which no expected exit code equals.
    int exitCode = -1;
    QStringList lines; // standard output
    QString errors;    // standard error
};

// The default program is read from the environment at each call; a test can pass another path to
// run a copy of the program instead.
TResult RunLogturn(const QStringList &args, const QString &program = QString::fromLocal8Bit(qgetenv("LOGTURN_PROGRAM")))
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    // A run that hangs for 30 seconds is reported as a failure here, but the function still goes
    // on and returns what it has.
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    TResult r;
    // After a crash the exit code means nothing, so it is replaced by -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The split leaves an empty string after the final line break: "a\n" becomes "a" and "", and
    // the empty one is removed below. Empty lines inside the output are kept, which the usage test
    // relies on.
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (r.lines.last().isEmpty())
        r.lines.removeLast();
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The console lines without the type letter and time ("I: 14:35:02.117: Done" -> "I Done").
QStringList Plain(const QStringList &lines)
{
    // Built once and kept. The captured letter is the line type; the time is matched but dropped,
    // as it differs from run to run.
    static const QRegularExpression prefix(QStringLiteral("^([ISREA$PW]): \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: "));
    QStringList out;
    for (const QString &line : lines) {
        const auto m = prefix.match(line);
        // A line without the prefix, such as the banner, passes unchanged. The pattern is anchored
        // at the start, so the captured length is also the offset of the text.
        out << (m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + line.mid(m.capturedLength()) : line);
    }
    return out;
}

// Sorted by name, so results can be compared with literal lists. Subfolders and hidden files are
// left out; a log folder inside the test folder therefore does not disturb the comparison.
QStringList Files(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Expected as the first console line of every run that is checked for it, and also in the log, so
// a change of the program's title or version must be made here too.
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
    // The second case shows that /? wins over a stray parameter and an unknown option: usage is
    // printed and the exit code is 0, not 1.
    for (const QStringList &args : {QStringList(), QStringList{QStringLiteral("x"), QStringLiteral("/?"), QStringLiteral("/foo")}}) {
        const TResult r = RunLogturn(args);
        EXPECT_EQ(r.exitCode, 0);
        // Compares the whole output in order, so an added, missing or reworded line fails.
        EXPECT_EQ(r.lines, usage);
    }
}

// Each case has one command line and the message it must end with; the same source file serves
// them all, since no run may touch it.
TEST(LogturnProgram, CommandLineErrorsEndWithOne)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk");
    PutFile(src, "keep me");
    const QString dest = dir + QStringLiteral("/db*.fbk");
    const struct {
        QStringList args;
        // Without the type letter and "ERROR: ", which the comparison below adds.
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
        {{src, dest, QStringLiteral("/days:100000000")}, "/DAYS must be a whole number from 0 to 1000"},
        {{src, dest, QStringLiteral("/hours:7"), QStringLiteral("/years:2147483647")}, "/YEARS must be a whole number from 0 to 1000"},
    };
    for (const auto &c : cases) {
        const TResult r = RunLogturn(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        // Exactly two lines: nothing about moving or deleting may come before the error.
        EXPECT_EQ(Plain(r.lines), QStringList({Banner, QStringLiteral("E ERROR: ") + QLatin1String(c.message)}))
            << r.lines.join(QLatin1Char('\n')).toStdString();
        // The source is still the only file, so the run neither moved it nor created a target.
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
    // Years older than the rotation time given below, so /days:7 must delete it.
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old");
    // /asif fixes the rotation time, which makes the target name predictable.
    const TResult r = RunLogturn({src, dir + QStringLiteral("/db*.fbk"), QStringLiteral("/days:7"),
                                  QStringLiteral("/log:") + dir + QStringLiteral("/logs"), QStringLiteral("/asif:2015-09-01-1435")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // One name proves two things: the source was moved away and the old backup was deleted.
    EXPECT_EQ(Files(dir), QStringList{QStringLiteral("db2015-09-01-1435.fbk")});
    EXPECT_EQ(GetFile(dir + QStringLiteral("/db2015-09-01-1435.fbk")), "tonight");
    const QStringList plain = Plain(r.lines);
    // Only the first five lines have a fixed order here; the deletion is looked for anywhere in
    // the output.
    EXPECT_EQ(plain.mid(0, 5), QStringList({Banner, QStringLiteral("I Source File  : ") + src,
                                            QStringLiteral("I Destination  : ") + dir + QStringLiteral("/db*.fbk"),
                                            QStringLiteral("I Rotation Time: 2015-09-01 14:35:00"),
                                            QStringLiteral("A Moving ") + src + QStringLiteral(" to ") + dir
                                                + QStringLiteral("/db2015-09-01-1435.fbk")}));
    EXPECT_TRUE(plain.contains(QStringLiteral("I Deleting db2000-01-01-0000.fbk")));
    // Uses the raw line, not the one from Plain, because the time stamp's own format is checked
    // here.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^I: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: Done$")).match(r.lines.value(5)).hasMatch());

    // The log is named after the real current date, not after the one given with /asif.
    const QString logName = dir + QStringLiteral("/logs/Logturn-") + QDate::currentDate().toString(u"yyyy-MM-dd") + QStringLiteral(".log");
    const QString log = QString::fromUtf8(GetFile(logName));
    // A new log opens with a separator of 80 equals signs between blank lines. The banner has a
    // type letter here but no time, whereas on the console it has neither.
    EXPECT_TRUE(log.startsWith(QStringLiteral("\n\n") + QString(80, u'=') + QStringLiteral("\n\n\nI: ") + Banner + QLatin1Char('\n')))
        << logName.toStdString() << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(": Deleting db2000-01-01-0000.fbk\n")));
}

TEST(LogturnProgram, AsIfTimesAndIgnoredKeepCounts)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk");
    const QString dest = dir + QStringLiteral("/db*.fbk");
    // Must outlive every run below: without effective keep counts nothing may be deleted.
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old");
    // Taken before the runs, so it is yesterday's date if midnight passes while they go on.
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
    // The source was moved by the run before, so each round starts by writing it again.
    for (const auto &c : cases) {
        PutFile(src, "x");
        // Counts without a value count as 0: nothing is deleted.
        const TResult r = RunLogturn({src, dest, c.option, QStringLiteral("/days:"), QStringLiteral("/weeks")});
        EXPECT_EQ(r.exitCode, 0) << c.option.toStdString();
        QStringList stamps = c.stamps;
        // Adds the same time with the date as it is after the run. mid(10) cuts the ten characters
        // of the date, which leaves for example "-0700".
        stamps << QDate::currentDate().toString(u"yyyy-MM-dd") + c.stamps[0].mid(10);
        // Removing the file both proves that it was there and cleans up for the next round; after
        // the first success no other name is tried.
        bool found = false;
        for (const QString &stamp : stamps)
            found = found || QFile::remove(dir + QStringLiteral("/db") + stamp + QStringLiteral(".fbk"));
        EXPECT_TRUE(found) << c.option.toStdString() << ": " << Files(dir).join(QLatin1Char(' ')).toStdString();
        // Counts that read as 0 are not announced either.
        EXPECT_TRUE(Plain(r.lines).filter(QStringLiteral("Keep")).isEmpty());
        // With the new backup removed, only the old one may remain: the source was moved and
        // nothing else was written.
        EXPECT_EQ(Files(dir), QStringList{QStringLiteral("db2000-01-01-0000.fbk")});
    }
}

// A keep count with a typo never reads as 0: the run is refused before any file is moved or
// deleted, where /days:0 /weeks:1 would delete the daily backups.
TEST(LogturnProgram, KeepCountsOutOfRangeAreRefusedBeforeAnyFileIsTouched)
{
    // Source and backups lie in separate folders, so the backup folder can be compared as a whole
    // before and after each run.
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/src.fbk");
    PutFile(src, "tonight");
    QDir().mkpath(dir + QStringLiteral("/dst"));
    // Six daily backups within one short span: a count of 0 days with /weeks:1 would thin them
    // out, so a misread value would show.
    for (int day = 1; day <= 6; ++day)
        PutFile(dir + QStringLiteral("/dst/db2024-01-0%1-2300.fbk").arg(day), "daily");
    const QStringList before = Files(dir + QStringLiteral("/dst"));
    // Covers numbers too large for 32 and for 64 bits, the first value above the limit, signs,
    // trailing characters, an inner space, exponent and hexadecimal notation, and a digit seven
    // from the Arabic script, which is a digit in Unicode but not accepted here.
    for (const char *days : {"30000000000", "99999999999999999999", "1001", "-3", "+5", "7x", "7 x", "abc", "1e3", "0x10", "\u0667"}) {
        SCOPED_TRACE(days);
        const TResult r = RunLogturn({src, dir + QStringLiteral("/dst/db*.fbk"), QStringLiteral("/asif:2024-01-07"),
                                      QStringLiteral("/days:") + QString::fromUtf8(days), QStringLiteral("/weeks:1")});
        EXPECT_EQ(r.exitCode, 1);
        // The message is the same for every bad value, whether it is too large or no number at
        // all.
        EXPECT_EQ(Plain(r.lines), QStringList({Banner, QStringLiteral("E ERROR: /DAYS must be a whole number from 0 to 1000")}))
            << r.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Files(dir + QStringLiteral("/dst")), before);
        // The source must also still be in place with its content, as the check comes before the
        // move.
        EXPECT_EQ(GetFile(src), "tonight");
    }
    // Within the range, leading zeros and the bounds themselves are counts.
    for (const char *days : {"1000", "0007", "0"}) {
        PutFile(src, "tonight");
        const TResult r = RunLogturn({src, dir + QStringLiteral("/dst/db*.fbk"), QStringLiteral("/asif:2024-01-07"),
                                      QStringLiteral("/days:") + QLatin1String(days), QStringLiteral("/weeks:1")});
        EXPECT_EQ(r.exitCode, 0) << days;
        // The count is shown in decimal, at least three characters wide: "0007" appears as "  7",
        // while "1000" takes four.
        EXPECT_TRUE(Plain(r.lines).contains(QStringLiteral("I Keep Days    : ") + QString::number(QByteArray(days).toInt()).rightJustified(3)))
            << days << "\n" << r.lines.join(QLatin1Char('\n')).toStdString();
        // The fixed rotation time gives each round the same target name, and a move onto an
        // existing file fails, so it has to go first.
        QFile::remove(dir + QStringLiteral("/dst/db2024-01-07-0000.fbk"));
    }
}

TEST(LogturnProgram, SecondMoveInTheSameMinuteFailsCopyReplaces)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk");
    const QString dest = dir + QStringLiteral("/db*.fbk");
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old"); // would go with /days:1
    // The fixed time makes all three runs aim at the same target file.
    const QStringList args{src, dest, QStringLiteral("/asif:2015-09-01-1435"), QStringLiteral("/days:1")};

    PutFile(src, "first");
    EXPECT_EQ(RunLogturn(args).exitCode, 0);
    EXPECT_EQ(Files(dir), QStringList{QStringLiteral("db2015-09-01-1435.fbk")});
    // Put back because the first run deleted it; it now shows whether a failed move still deletes
    // old backups.
    PutFile(dir + QStringLiteral("/db2000-01-01-0000.fbk"), "old");

    PutFile(src, "second");
    const TResult failed = RunLogturn(args);
    // 2 stands for a failure during the work, as opposed to 1 for a wrong command line.
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(Plain(failed.lines).last(), QStringLiteral("E ERROR: File exists"));
    // After the failure everything is still there: the source, the old backup and the first
    // target.
    EXPECT_EQ(Files(dir), QStringList({QStringLiteral("db.fbk"), QStringLiteral("db2000-01-01-0000.fbk"),
                                       QStringLiteral("db2015-09-01-1435.fbk")}));
    EXPECT_EQ(GetFile(dir + QStringLiteral("/db2015-09-01-1435.fbk")), "first");

    // Works on the source "second", which the failed move left in place. The arguments are copied
    // because the list is const.
    const TResult copied = RunLogturn(QStringList(args) << QStringLiteral("/copy"));
    EXPECT_EQ(copied.exitCode, 0);
    EXPECT_EQ(GetFile(dir + QStringLiteral("/db2015-09-01-1435.fbk")), "second");
    // This run succeeded, so the old backup is now deleted, while /copy keeps the source.
    EXPECT_EQ(Files(dir), QStringList({QStringLiteral("db.fbk"), QStringLiteral("db2015-09-01-1435.fbk")}));
}

// /log without a folder: the folder Logs beside the program, one file per day, appended to.
TEST(LogturnProgram, DefaultLogFolderBesideTheProgram)
{
    const QString dir = TestEnv::NewTempDir();
    const QString program = dir + QStringLiteral("/bin/Logturn");
    QDir().mkpath(dir + QStringLiteral("/bin"));
    // The program is copied so that the folder beside it lies in the test folder and not in the
    // build tree. Nothing below makes sense without the copy, hence ASSERT.
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(qgetenv("LOGTURN_PROGRAM")), program));
    const QString src = dir + QStringLiteral("/db.fbk");
    // Two different minutes, since a second move within the same one would fail on the existing
    // target.
    for (const char *stamp : {"2015-09-01-1435", "2015-09-01-1436"}) {
        PutFile(src);
        const TResult r = RunLogturn({src, dir + QStringLiteral("/db*.fbk"), QStringLiteral("/log"),
                                      QStringLiteral("/asif:") + QLatin1String(stamp)},
                                     program);
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    }
    const QStringList logs = QDir(dir + QStringLiteral("/bin/Logs")).entryList(QDir::Files);
    // Both runs must share one file. ASSERT, because logs[0] is used next.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Logturn-\\d{4}-\\d\\d-\\d\\d\\.log$")).match(logs[0]).hasMatch()) << logs[0].toStdString();
    const QString log = QString::fromUtf8(GetFile(dir + QStringLiteral("/bin/Logs/") + logs[0]));
    // Two banners and two closing lines show that the second run appended and did not overwrite.
    EXPECT_EQ(log.count(QStringLiteral("I: ") + Banner), 2);
    EXPECT_EQ(log.count(QStringLiteral(": Done\n")), 2);
}

// A file name with a line break or other control characters cannot forge a line of the
// console or the log: they are written escaped.
TEST(LogturnProgram, ControlCharactersOfNamesAreEscaped)
{
    const QString dir = TestEnv::NewTempDir();
    // The part after the line break looks like a genuine closing line of the program, and the
    // escape sequence would clear a terminal.
    const QString src = dir + QStringLiteral("/db\nI: 00:00:00.000: Done\x1b[2J.fbk");
    PutFile(src, "x");
    const TResult r = RunLogturn({src, dir + QStringLiteral("/bk*.fbk"), QStringLiteral("/days:1000")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QStringList plain = Plain(r.lines);
    EXPECT_EQ(plain.count(QStringLiteral("I Done")), 1) << r.lines.join(QLatin1Char('\n')).toStdString();
    // The break must appear as the four characters \x0A within one line. contains compares whole
    // lines, so a real line break would split the entry and find no match.
    EXPECT_TRUE(plain.contains(QStringLiteral("I Source File  : ") + dir + QStringLiteral("/db\\x0AI: 00:00:00.000: Done\\x1B[2J.fbk")))
        << r.lines.join(QLatin1Char('\n')).toStdString();
}

namespace {

// The size of the file a running Logturn copies into: the file it holds open in Dir other
// than Source (an unnamed file until it is whole). -1 while it holds none.
qint64 CopyInProgress(qint64 Pid, const QString &Dir, const QString &Source)
{
    // Each entry here is a link to a file the process holds open.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(Pid);
    // QDir::System is needed because the link of an unnamed file leads to a name that does not
    // exist, and Qt lists such broken links only with this flag.
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
        char target[4096];
        // readlink adds no terminating zero; the length n is what bounds the text below.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        // The descriptor may have been closed between listing and reading it.
        if (n <= 0)
            continue;
        const QString path = QFile::decodeName(QByteArray(target, n));
        struct stat st;
        // The source lies in the same folder and is open as well, so it is excluded. stat goes
        // through the link in /proc, which reaches the open file even when it has no name.
        if (path.startsWith(Dir + QLatin1Char('/')) && path != Source && ::stat(link.constData(), &st) == 0)
            return st.st_size;
    }
    return -1;
}

// Reads the file through the hash without loading it whole; a file that cannot be read gives an
// empty array, which no real digest equals.
QByteArray Md5Of(const QString &File)
{
    QFile f(File);
    QCryptographicHash hash(QCryptographicHash::Md5);
    return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
}

} // namespace

// A copy killed at any point of its progress leaves the target either absent or whole, and
// no hidden half copy beside it.
TEST(LogturnProgram, KilledCopiesLeaveNothingBehind)
{
    const QString dir = TestEnv::NewTempDir();
    // Only a file system with unnamed files can promise this.
    const int probe = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0)
        GTEST_SKIP() << "no unnamed files (O_TMPFILE) on " << dir.toStdString();
    ::close(probe);
    const QString src = dir + QStringLiteral("/db.fbk");
    // 64 MiB, large enough that the copy takes a while and can be caught part way.
    QByteArray data(64 << 20, '\0');
    // Marks the first byte of each 4096-byte block with the block number modulo 256: block 257
    // gets 1.
    for (qsizetype i = 0; i < data.size(); i += 4096)
        data[i] = char(i / 4096); // not all alike, so a hole or a shifted block shows
    PutFile(src, data);
    const QByteArray srcMd5 = Md5Of(src);
    int killedMidway = 0;
    // The kill comes once the copy has reached an eighth, two eighths, ... of the source, and
    // last once it is whole (while it is synced and named).
    for (int eighths = 0; eighths <= 8; ++eighths) {
        SCOPED_TRACE(eighths);
        // RunLogturn would wait for the end, so the process is started directly here.
        QProcess p;
        // /copy leaves the source in place for the next round.
        p.start(QString::fromLocal8Bit(qgetenv("LOGTURN_PROGRAM")), {src, dir + QStringLiteral("/bk*.fbk"), QStringLiteral("/copy")});
        ASSERT_TRUE(p.waitForStarted());
        // For 4 eighths this is 33,554,432 bytes. For 0 it is raised to 1, so that the kill waits
        // until something has been written.
        const qint64 threshold = std::max<qint64>(1, data.size() * eighths / 8);
        qint64 seen = -1;
        while (p.state() == QProcess::Running && seen < threshold) {
            // Keeps the largest size seen, since the function returns -1 again once the file is
            // closed.
            seen = std::max(seen, CopyInProgress(p.processId(), dir, src));
            // Zeroed, because waitid with WNOHANG also succeeds while the child is running; si_pid
            // then tells the two cases apart.
            siginfo_t ended{};
            // QProcess notices the end only in its own wait functions or an event loop, so state()
            // alone would keep this loop spinning. WNOWAIT leaves the exit status for
            // waitForFinished.
            if (::waitid(P_PID, id_t(p.processId()), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
                break; // ended by itself (left for QProcess to reap)
        }
        p.kill();
        // The folder is looked at only after the process is gone, so nothing can change during the
        // checks.
        p.waitForFinished();
        // Counts only kills with part of the data written; a copy seen whole, or never seen, does
        // not count.
        if (seen > 0 && seen < data.size())
            ++killedMidway;
        // Hidden and special entries are listed too, as a leftover half copy could be one of them.
        // Complete copies from earlier rounds may also be here and are checked again.
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (name == QLatin1String("db.fbk"))
                continue;
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
            EXPECT_TRUE(name.startsWith(QLatin1String("bk")) && name.endsWith(QLatin1String(".fbk"))) << name.toStdString();
            // A named copy is a whole copy.
            const QString copy = dir + QLatin1Char('/') + name;
            // A cut copy shows in the size; the digest below also finds holes and shifted blocks
            // of the right total length.
            EXPECT_EQ(QFileInfo(copy).size(), data.size()) << name.toStdString();
            EXPECT_EQ(Md5Of(copy), srcMd5) << name.toStdString();
        }
    }
    // Keeps the test from passing without having tested anything, for instance when every copy
    // finished before its kill.
    EXPECT_GT(killedMidway, 0) << "no kill came while the copy was under way";
}
