/*
 * Runs real child programs through RunConsoleApp and compares the system helpers with what the
 * running machine reports. The process tests go through RunChild, which turns the callback
 * interface into one TRun record of output pieces, call count, exit code, error number and
 * message. They use sh, printf, seq, sleep and /proc, so they need a Linux system. Code page,
 * application version and CLIENTNAME are process-wide; tests that change them restore or unset
 * them before they end.
 */
#include "qvu/core/QvuWin32.h"

#include "qvu/core/QvuStrings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <signal.h>
#include <sys/resource.h>

namespace {

// The start values are ones no run here yields: 12345 lies outside the exit status range 0 to 255,
// so a result that RunConsoleApp left unwritten fails a comparison instead of passing as 0 or
// empty.
struct TRun
{
    int ExitCode = 12345;
    int LastError = 12345;
    QString ErrMsg = QStringLiteral("unset");
    QStringList Pieces;
    int Calls = 0;
    QString Text() const { return Pieces.join(QString()); }
};

// The hook runs after the current piece was stored, so it can look at the whole output so far.
// Setting its bool asks for the run to be cancelled.
TRun RunChild(const QString &program, const QStringList &args,
         const std::function<void(TRun &, const QString &, bool &)> &hook = {},
         const QStringList &env = {})
{
    TRun r;
    RunConsoleApp(program, args, r.ExitCode,
                  [&](const QString &data, bool &cancel) {
                      ++r.Calls;
                      // An empty call is a sign of life, not output. It counts in Calls but not in
                      // Pieces, whose size therefore tells how many deliveries carried text.
                      if (!data.isEmpty())
                          r.Pieces << data;
                      if (hook)
                          hook(r, data, cancel);
                  },
                  r.LastError, r.ErrMsg, env);
    return r;
}

// User plus system time of this process alone. RUSAGE_SELF leaves children out, so a difference of
// two calls measures the waiting, not the program waited for.
double CpuSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// A process that is gone, or only waits to be reaped by its new parent.
bool ProcessEnded(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name may itself hold blanks or parentheses, so the last ')' is the fixed point.
    // In "123 (sleep) Z 1" it is at index 10, and index 12 holds the state letter.
    const qsizetype paren = line.lastIndexOf(')');
    return paren > 0 && line.mid(paren + 2, 1) == "Z";
}

} // namespace

TEST(RunConsoleApp, ExitCodesArgumentsAndStreams)
{
    // Arguments reach the program verbatim: no shell interprets them.
    TRun r = RunChild(QStringLiteral("printf"), {QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("it's"), QStringLiteral("$(x);*")});
    EXPECT_EQ(r.Text(), QStringLiteral("a b|it's|$(x);*|"));
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.LastError, 0);
    EXPECT_TRUE(r.ErrMsg.isEmpty());

    // Standard error is captured with standard output; the exit code passes through.
    r = RunChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")});
    EXPECT_EQ(r.Text(), QStringLiteral("out\nerr\n"));
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_EQ(r.LastError, 0);

    // Standard input is /dev/null: a program that reads it ends at once.
    r = RunChild(QStringLiteral("cat"), {});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Text().isEmpty());

    // Extra environment entries reach the child (the way secrets are passed).
    r = RunChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"$QVU_SECRET/$HOME\"")}, {},
            {QStringLiteral("QVU_SECRET=p w"), QStringLiteral("HOME=/nowhere")});
    // HOME is normally inherited, so "/nowhere" also shows that an extra entry replaces an
    // existing one.
    EXPECT_EQ(r.Text(), QStringLiteral("p w//nowhere"));

    // Text in the system ANSI code page: a UTF-8 character split between two reads, or a
    // Windows-1252 byte.
    r = RunChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf 'Gr\\303'; sleep 0.3; printf '\\274\\303\\237e'")});
    EXPECT_EQ(r.Text(), QStringLiteral("Gr\u00fc\u00dfe"));
    // The pause splits ü (octal 303 274). Two pieces mean the text before it came at once, while
    // the lone first byte waited for its second.
    EXPECT_GE(r.Pieces.size(), 2);
    // Octal 344 is ä in Windows-1252 but an incomplete sequence in UTF-8. The code page is put
    // back before the check.
    const int codePage = SystemAnsiCodePage();
    SetSystemAnsiCodePage(1252);
    r = RunChild(QStringLiteral("printf"), {QStringLiteral("\\344")});
    SetSystemAnsiCodePage(codePage);
    EXPECT_EQ(r.Text(), QStringLiteral("\u00e4"));
}

TEST(RunConsoleApp, BurstLargerThanBufferArrivesWhole)
{
    QString expected;
    for (int i = 1; i <= 8000; ++i)
        expected += QString::number(i) + QLatin1Char('\n');
    // 9 x 2 + 90 x 3 + 900 x 4 + 7001 x 5 = 38893 characters, line ends included.
    ASSERT_GT(expected.size(), 30000);
    const TRun r = RunChild(QStringLiteral("seq"), {QStringLiteral("1"), QStringLiteral("8000")});
    EXPECT_EQ(r.Text(), expected);
    EXPECT_GE(r.Pieces.size(), 2);
    EXPECT_EQ(r.ExitCode, 0);
}

TEST(RunConsoleApp, OutputJustBeforeTheEndIsDrained)
{
    // The first (empty) call takes long enough for the program to write its last words and
    // end; they are still delivered after the end is seen.
    bool slept = false;
    const TRun r = RunChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2; printf last-words")},
                       [&](TRun &, const QString &, bool &) {
                           if (!slept) {
                               slept = true;
                               QThread::msleep(900);
                           }
                       });
    EXPECT_EQ(r.Text(), QStringLiteral("last-words"));
    EXPECT_EQ(r.ExitCode, 0);
}

TEST(RunConsoleApp, MissingProgramReportsItsStartError)
{
    // One absolute path and one bare name that has to be searched for; both must end in the same
    // error.
    for (const QString &program : {QStringLiteral("/nonexistent/program"), QStringLiteral("qvu-no-such-program")}) {
        const TRun r = RunChild(program, {QStringLiteral("x")});
        EXPECT_EQ(r.ExitCode, -1) << program.toStdString();
        EXPECT_EQ(r.LastError, ENOENT);
        EXPECT_EQ(r.ErrMsg, SysErrorText(ENOENT));
        // A cancelled run also has exit code -1, so the message is what tells the two apart.
        EXPECT_NE(r.ErrMsg, QStringLiteral("Cancelled"));
        EXPECT_EQ(r.Calls, 0);
    }
    // QFile creates files without execute permission, so the file exists but cannot be started.
    const QString plain = TestEnv::NewTempDir() + QStringLiteral("/not-executable");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const TRun r = RunChild(plain, {});
    EXPECT_EQ(r.ExitCode, -1);
    EXPECT_EQ(r.LastError, EACCES);
}

TEST(RunConsoleApp, CancelEndsTheProgramAndWhatItStarted)
{
    QElapsedTimer t;
    t.start();
    QString childPid;
    const TRun r = RunChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $!; wait")},
                       [&](TRun &run, const QString &, bool &cancel) {
                           childPid = run.Text().trimmed();
                           // After the pid no more output comes, so cancelling relies on the calls
                           // with empty data.
                           if (!childPid.isEmpty() && t.elapsed() > 200)
                               cancel = true;
                       });
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(r.ExitCode, -1);
    EXPECT_EQ(r.ErrMsg, QStringLiteral("Cancelled"));
    EXPECT_EQ(r.LastError, 0);
    ASSERT_FALSE(childPid.isEmpty());
    QElapsedTimer w;
    w.start();
    // The background sleep ends on its own schedule after the run returned, so it is polled for up
    // to 5 s.
    while (!ProcessEnded(childPid) && w.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(ProcessEnded(childPid));
}

TEST(RunConsoleApp, WaitingCostsAlmostNoCpu)
{
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    const TRun r = RunChild(QStringLiteral("sleep"), {QStringLiteral("2")});
    const qint64 ms = t.elapsed();
    const double cpu = CpuSeconds() - cpu0;
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_GE(ms, 1900);
    EXPECT_LT(cpu, 0.1) << "CPU seconds while waiting 2 s: " << cpu;
    // The caller is still called regularly (to keep its window alive), not thousands of times.
    EXPECT_GE(r.Calls, 10);
    // 10 to 200 calls in 2 s means one every 200 to 10 ms on average.
    EXPECT_LE(r.Calls, 200);
}

TEST(Win32, ErrorTextsNamesAndVersions)
{
    EXPECT_EQ(SysErrorText(ENOENT), QStringLiteral("No such file or directory"));
    EXPECT_EQ(SysErrorText(987654), QStringLiteral("Error Code: 987654"));

    EXPECT_FALSE(GetWindowsUserName().isEmpty());
    EXPECT_FALSE(GetComputerNameStr().isEmpty());
    EXPECT_FALSE(GetComputerNameStr().contains(QLatin1Char('.')));
    qputenv("CLIENTNAME", "REMOTE-PC");
    EXPECT_EQ(GetClientOrComputerName(), QStringLiteral("REMOTE-PC"));
    qunsetenv("CLIENTNAME");
    EXPECT_EQ(GetClientOrComputerName(), GetComputerNameStr());
    EXPECT_EQ(IsWow64(), false);

    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("5.0.2"));
    // Three numbers are filled up to four.
    EXPECT_EQ(GetFileVersionStr(), QStringLiteral("5.0.2.0"));
    EXPECT_EQ(GetFileVersionStr(QCoreApplication::applicationFilePath()), QStringLiteral("5.0.2.0"));
    QCoreApplication::setApplicationVersion(saved);

    const QString dir = TestEnv::NewTempDir();
    // Both files are empty, so the version can come only from the name. The link leads to
    // libfbclient.so.3.0.11, which gives 3.0.11.0.
    for (const char *name : {"libfbclient.so.3.0.11", "plain.txt"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/libfbclient.so.3.0.11"), dir + QStringLiteral("/libfbclient.so")));
    EXPECT_EQ(GetFileVersionStr(dir + QStringLiteral("/libfbclient.so")), QStringLiteral("3.0.11.0"));
    EXPECT_EQ(GetFileVersionStr(dir + QStringLiteral("/plain.txt")), QString());
    EXPECT_EQ(GetFileVersionStr(dir + QStringLiteral("/missing")), QString());
}
