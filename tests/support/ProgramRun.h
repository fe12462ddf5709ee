#pragma once

// One of the suite's programs (build/bin) run as a child process the way the desktop starts
// it: offscreen, with private data, settings and runtime folders, its windows and boxes logged
// by the test plugin boxanswer (tests/support/boxanswer) and its boxes answered with their
// default button unless the environment says otherwise (QVU_TEST_BOX_ANSWER, QVU_TEST_CLICK).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace TestEnv {

class TProgramRun
{
public:
    // Program: the file name in build/bin.
    explicit TProgramRun(const QString &Program);
    ~TProgramRun();
    TProgramRun(const TProgramRun &) = delete;
    TProgramRun &operator=(const TProgramRun &) = delete;

    // The folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME, the machine store, $XDG_RUNTIME_DIR) and
    // the log of the windows and boxes; Environment may be changed before Start.
    QString Data, Config, Machine, Runtime, BoxLog;
    QProcessEnvironment Environment;

    bool Start(const QStringList &Arguments = {});
    // Waits until the box log holds Text; false when the time ran out or the program ended
    // first (Failure() then says which, with the log).
    bool AwaitLog(const QByteArray &Text, int TimeoutMs = 60000);
    QString Failure() const { return FFailure; }
    QByteArray Log() const;

    // One SIGTERM; success when the program then ends within TimeoutMs with exit code 0 (or,
    // NormalEndOnly false, also ended by the signal itself, its default action). A program
    // still running then is killed.
    ::testing::AssertionResult EndsOnSigterm(int TimeoutMs, bool NormalEndOnly = true);

    QProcess Process;

private:
    QString FProgram;
    QString FFailure;
};

} // namespace TestEnv
