/*
 * Runs a program as a child process in a folder tree of its own and follows it through a log file.
 * The constructor creates the folders and fills Environment; Start hands that environment to the
 * process, so later changes to it do not reach the child. AwaitLog polls the log file, and
 * EndsOnSigterm ends the program and judges how it went. Start and AwaitLog leave the reason for a
 * false result in FFailure.
 */
#include "support/ProgramRun.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace TestEnv {

TProgramRun::TProgramRun(const QString &Program) : FProgram(BinaryDir() + QStringLiteral("/bin/") + Program)
{
    const QString base = NewTempDir(Program);
    const std::pair<QString *, const char *> folders[] = {
        {&Data, "data"}, {&Config, "config"}, {&Machine, "machine"}, {&Runtime, "runtime"}};
    for (const auto &[folder, name] : folders) {
        *folder = base + QLatin1Char('/') + QLatin1String(name);
        // mkpath leaves the mode to the umask, while a runtime folder has to be accessible to its
        // owner alone, hence the chmod to 0700.
        QDir().mkpath(*folder);
        ::chmod(QFile::encodeName(*folder).constData(), 0700);
    }
    BoxLog = base + QStringLiteral("/boxes.txt");
    // The child inherits what the test process has set; the inserts below replace only their own
    // variables.
    Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("XDG_DATA_HOME"), Data);
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Config);
    Environment.insert(QStringLiteral("QVU_MACHINE_SETTINGS_DIR"), Machine);
    Environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // This path lets Qt find the plugin that QT_QPA_GENERIC_PLUGINS names in the next insert; the
    // two belong together.
    Environment.insert(QStringLiteral("QT_PLUGIN_PATH"), BinaryDir() + QStringLiteral("/tests/plugins"));
    Environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("boxanswer"));
    Environment.insert(QStringLiteral("QVU_TEST_BOX_LOG"), BoxLog);
}

TProgramRun::~TProgramRun()
{
    // A test that stops halfway must not leave its program running.
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished(10000);
    }
}

bool TProgramRun::Start(const QStringList &Arguments)
{
    Process.setProcessEnvironment(Environment);
    // The child's output goes straight to the output of the test, so reading it through Process
    // yields nothing.
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start(FProgram, Arguments);
    if (Process.waitForStarted(10000))
        return true;
    FFailure = FProgram + QStringLiteral(" did not start: ") + Process.errorString();
    return false;
}

QByteArray TProgramRun::Log() const
{
    QFile f(BoxLog);
    // A log that does not exist yet reads as empty, which is normal until the program has written
    // its first entry.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TProgramRun::AwaitLog(const QByteArray &Text, int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The log is searched before the process state is looked at, so a program that wrote Text and
    // has already ended still counts as a success.
    while (!Log().contains(Text)) {
        if (Process.state() == QProcess::NotRunning) {
            FFailure = QStringLiteral("the program ended (exit code %1) before \"%2\"; its log:\n")
                           .arg(Process.exitCode())
                           .arg(QString::fromUtf8(Text)) +
                       QString::fromUtf8(Log());
            return false;
        }
        if (timer.elapsed() > TimeoutMs) {
            FFailure = QStringLiteral("no \"%1\" within %2 s; the log:\n").arg(QString::fromUtf8(Text)).arg(TimeoutMs / 1000) +
                       QString::fromUtf8(Log());
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

::testing::AssertionResult TProgramRun::EndsOnSigterm(int TimeoutMs, bool NormalEndOnly)
{
    // An earlier end is a failure even with exit code 0, because the signal then proved nothing.
    if (Process.state() == QProcess::NotRunning)
        return ::testing::AssertionFailure() << "the program had ended before SIGTERM, exit code " << Process.exitCode();
    QElapsedTimer timer;
    timer.start();
    Process.terminate();
    if (!Process.waitForFinished(TimeoutMs)) {
        // Killed and waited for, so that the log quoted below is final and no child is left
        // behind.
        Process.kill();
        Process.waitForFinished(10000);
        return ::testing::AssertionFailure() << "still running " << TimeoutMs / 1000.0 << " s after SIGTERM; the log:\n"
                                             << Log().constData();
    }
    if (Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0)
        return ::testing::AssertionSuccess() << "ended after " << timer.elapsed() << " ms";
    // QProcess reports a death by signal as CrashExit, and that includes the default action of
    // SIGTERM.
    if (!NormalEndOnly && Process.exitStatus() == QProcess::CrashExit)
        return ::testing::AssertionSuccess() << "ended by the signal after " << timer.elapsed() << " ms";
    // The exit code is printed only for a program that exited by itself; after a signal it has no
    // meaning.
    return ::testing::AssertionFailure() << "ended abnormally: "
                                         << (Process.exitStatus() == QProcess::CrashExit ? "by a signal" : "exit code ")
                                         << (Process.exitStatus() == QProcess::CrashExit ? QByteArray() : QByteArray::number(Process.exitCode())).constData();
}

} // namespace TestEnv
