/*
 * Gives a test process its private folders and lets a test change surroundings such as the desktop
 * opener, the format settings or its thread's capabilities for a limited time. Those guard objects
 * note the old state when built and put it back when destroyed, so nested ones have to end in
 * reverse order. The folder helpers build on the process folder, which has to be set before the
 * first of them is called. Two further helpers bound waiting: one runs the event loop up to a
 * time-out, the other runs an action on a thread of its own, on demand or after a delay.
 */
#include "support/TestEnv.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace TestEnv {

namespace {
QString gProcessDir;
QAtomicInt gCounter;
} // namespace

void SetProcessDir(const QString &dir) { gProcessDir = dir; }

QString ProcessDir() { return gProcessDir; }

QString NewTempDir(const QString &hint)
{
    // The counter keeps folders with equal hints apart: "opener" may give "t0-opener", and an
    // empty hint then gives "t1".
    const QString name = QStringLiteral("t%1%2").arg(gCounter.fetchAndAddRelaxed(1)).arg(hint.isEmpty() ? QString() : QLatin1Char('-') + hint);
    const QString path = gProcessDir + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

bool PutFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as failure too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray GetFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TStubOpener::TStubOpener(int ExitCode, int HoldSeconds)
    : FFolder(NewTempDir(QStringLiteral("opener"))), FSaved(qgetenv("QVU_DESKTOP_OPENER")),
      FWasSet(qEnvironmentVariableIsSet("QVU_DESKTOP_OPENER"))
{
    const QString script = FFolder + QStringLiteral("/opener");
    // Each run appends its first argument and its shell's process id before it sleeps, so both can
    // be read while it is still running. The "%s" is left alone by arg(), which replaces only
    // numbered places.
    PutFile(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1/targets'\necho $$ >> '%1/pids'\n"
                                   "sleep %2\nexit %3\n")
                        .arg(FFolder)
                        .arg(HoldSeconds)
                        .arg(ExitCode)
                        .toUtf8());
    // The script is started as a program, so it needs the execute right.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QVU_DESKTOP_OPENER", QFile::encodeName(script));
}

TStubOpener::~TStubOpener()
{
    // A variable that was set but empty is restored as empty, not removed; FSaved alone could not
    // tell the two apart.
    if (FWasSet)
        qputenv("QVU_DESKTOP_OPENER", FSaved);
    else
        qunsetenv("QVU_DESKTOP_OPENER");
}

QStringList TStubOpener::Targets() const
{
    QFile f(FFolder + QStringLiteral("/targets"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

QList<qint64> TStubOpener::Pids() const
{
    QList<qint64> pids;
    QFile f(FFolder + QStringLiteral("/pids"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                pids << line.toLongLong();
    return pids;
}

// The members have copied the old settings by their initializers before this body changes them.
TFormatLanguage::TFormatLanguage(const QString &Tag) { ApplyFormatLanguage(Tag); }

TFormatLanguage::~TFormatLanguage()
{
    // The default copy is saved from the current settings, so the old default is made current
    // first and the old current settings come back last.
    SetFormatSettings(FDefault);
    SaveDefaultFormatSettings();
    SetFormatSettings(FCurrent);
}

QString SourceDir() { return QStringLiteral(QVU_TEST_SOURCE_DIR); }
QString BinaryDir() { return QStringLiteral(QVU_TEST_BINARY_DIR); }

} // namespace TestEnv

bool TestEnv::ProcessEventsUntil(const std::function<bool()> &Condition, int TimeoutMilliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < TimeoutMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Condition())
            return true;
        QThread::msleep(1);
    }
    // Looks once more, since the condition may have come true during the last sleep; with a
    // time-out of 0 this is the only look.
    return Condition();
}

struct TestEnv::TLateAction::TState
{
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Go = false;
    std::thread Helper;
};

TestEnv::TLateAction::TLateAction(std::function<void()> Action, int Seconds) : FState(std::make_unique<TState>())
{
    // The thread uses the heap state, not this object, and the join in Now keeps that state alive
    // until the thread has ended.
    TState *state = FState.get();
    state->Helper = std::thread([state, Action = std::move(Action), Seconds] {
        {
            std::unique_lock<std::mutex> lock(state->Mutex);
            // The predicate ignores spurious wake-ups and returns at once when Go was set before
            // the wait began.
            state->Wake.wait_for(lock, std::chrono::seconds(Seconds), [state] { return state->Go; });
        }
        // Runs after the lock is released, so Now can set Go while the action is still going.
        Action();
    });
}

TestEnv::TLateAction::~TLateAction()
{
    Now();
}

void TestEnv::TLateAction::Now()
{
    // After the first join the helper is no longer joinable, so the destructor does nothing after
    // an explicit Now.
    if (!FState->Helper.joinable())
        return;
    {
        // Setting Go under the mutex keeps the wake-up from falling between the helper's check and
        // its wait.
        std::lock_guard<std::mutex> lock(FState->Mutex);
        FState->Go = true;
    }
    FState->Wake.notify_all();
    FState->Helper.join();
}

namespace {
// What root may do beyond a user's file rights: write and read past them, change the mode or
// times of others' files, give files to any user and group.
constexpr unsigned FileRightCapabilities =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_CHOWN);
} // namespace

TestEnv::TFilePermissionsApply::TFilePermissionsApply()
{
    // Process id 0 means the calling thread, so the object has to be destroyed on the thread that
    // built it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // All four capabilities have numbers below 32 and so lie in the first of the two data words.
    const unsigned held = data[0].effective & FileRightCapabilities;
    if (held == 0)
        return;
    // Only the effective set shrinks; the permitted set keeps the bits, which is what lets the
    // destructor raise them again.
    data[0].effective &= ~held;
    if (::syscall(SYS_capset, &header, data) == 0)
        FDropped = held;
}

TestEnv::TFilePermissionsApply::~TFilePermissionsApply()
{
    if (FDropped == 0)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // Reads the current sets afresh and adds only the dropped bits, so other changes made
    // meanwhile stay.
    if (::syscall(SYS_capget, &header, data) == 0) {
        data[0].effective |= FDropped;
        ::syscall(SYS_capset, &header, data);
    }
}
