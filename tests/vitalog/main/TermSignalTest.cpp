// The program blocks SIGTERM in its threads; the programs it starts must not inherit that.

#include "qvu/core/QvuWin32.h"
#include "support/TestEnv.h"
#include "vitalog/main/UntProgram.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <thread>

namespace {

// Whether the "SigBlk:" line of /proc/<pid>/status, as a child printed it, has SIGTERM.
bool TermBlockedIn(const QString &StatusLine)
{
    const QString hex = StatusLine.section(QLatin1Char(':'), 1).trimmed();
    bool ok = false;
    const qulonglong mask = hex.toULongLong(&ok, 16);
    EXPECT_TRUE(ok) << StatusLine.toStdString();
    // Signal n is bit n - 1 of the mask: SIGTERM is 15 on Linux, so a mask of 0000000000004000
    // shifted right by 14 leaves 1.
    return (mask >> (SIGTERM - 1)) & 1;
}

// Reads the calling thread's own mask, since each thread has its own; /proc/self would show the
// main thread's. An empty result fails the number check in TermBlockedIn.
QString OwnBlockedLine()
{
    QFile status(QStringLiteral("/proc/thread-self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:"))
            return QString::fromLatin1(line);
    return QString();
}

} // namespace

TEST(TermSignal, ProgramsStartedWhileItIsBlockedRunWithItUnblocked)
{
    const QString detachedOut = TestEnv::NewTempDir(QStringLiteral("term")) + QStringLiteral("/detached.txt");
    QString ownLine, consoleOut;
    bool started = false;
    // A thread of its own: the test process keeps its own mask.
    std::thread([&] {
        sigset_t set;
        BlockTermSignal(set);
        ownLine = OwnBlockedLine();

        QProcess detached;
        detached.setProgram(QStringLiteral("grep"));
        // grep opens /proc/self itself, so the line it prints is the mask it was started with, not
        // the test's.
        detached.setArguments({QStringLiteral("SigBlk:"), QStringLiteral("/proc/self/status")});
        detached.setStandardOutputFile(detachedOut);
        started = detached.startDetached();

        int exitCode = -1, lastError = 0;
        QString errMsg;
        RunConsoleApp(QStringLiteral("grep"), {QStringLiteral("SigBlk:"), QStringLiteral("/proc/self/status")},
                      exitCode, [&](const QString &Data, bool &) { consoleOut += Data; }, lastError, errMsg);
    }).join();

    // The precondition of both checks: had the starting thread not blocked SIGTERM, an unblocked
    // child would prove nothing.
    ASSERT_TRUE(TermBlockedIn(ownLine));
    EXPECT_FALSE(TermBlockedIn(consoleOut.trimmed())) << "RunConsoleApp";

    ASSERT_TRUE(started);
    QFile file(detachedOut);
    QElapsedTimer t;
    t.start();
    QByteArray line;
    // Nothing waits for a detached process, so its output file is polled for up to 10 s. The
    // closing newline tells a complete line from an empty or half-written file.
    while (t.elapsed() < 10000) {
        if (file.open(QIODevice::ReadOnly)) {
            line = file.readAll();
            file.close();
            if (line.endsWith('\n'))
                break;
        }
        QThread::msleep(20);
    }
    ASSERT_TRUE(line.startsWith("SigBlk:")) << line.constData();
    EXPECT_FALSE(TermBlockedIn(QString::fromLatin1(line).trimmed())) << "QProcess::startDetached";
}
