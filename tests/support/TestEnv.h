#pragma once

#include "qvu/core/QvuStrings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Per-process test environment, prepared by the shared test main before any test runs.
namespace TestEnv {

// A private folder of this test process (removed at exit unless QVU_KEEP_TEST_DIRS is set).
QString ProcessDir();

// A fresh, empty folder below ProcessDir() for one test.
QString NewTempDir(const QString &hint = QString());

// Writes Data into a new or emptied file, making its folder when missing; false when it cannot.
bool PutFile(const QString &path, const QByteArray &data = QByteArray("x"));
// The whole file, or "<missing>" when it cannot be read.
QByteArray GetFile(const QString &path);

// Runs the event loop (posted calls from other threads included) until Condition holds or the
// time-out has passed; whether it holds.
bool ProcessEventsUntil(const std::function<bool()> &Condition, int TimeoutMilliseconds = 3000);

// While it lives, file permissions bind the calling thread even when the tests run as root
// (the capabilities that override them are dropped from the thread's effective set and given
// back at the end): a file made read-only is read-only for this thread, a file without read
// rights cannot be read, and a file can be given only to its owner's own user and groups.
class TFilePermissionsApply
{
public:
    TFilePermissionsApply();
    ~TFilePermissionsApply();
    TFilePermissionsApply(const TFilePermissionsApply &) = delete;
    TFilePermissionsApply &operator=(const TFilePermissionsApply &) = delete;

private:
    unsigned FDropped = 0; // the capability bits dropped
};

// Runs Action once on a helper thread: when Now() is called, else at the latest after Seconds.
// A test that holds something the code under test waits for (a locked row) gives it back this
// way, so that a wait without limit shows as a slow failure, not as a hang.
class TLateAction
{
public:
    TLateAction(std::function<void()> Action, int Seconds);
    // Now(), when it has not run yet.
    ~TLateAction();
    TLateAction(const TLateAction &) = delete;
    TLateAction &operator=(const TLateAction &) = delete;
    // Runs the action (still on the helper thread) and returns when it is done.
    void Now();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The format settings (dates, times, decimal separator) of one language, default copy included,
// for as long as the object lives. The tests run under the German system locale as well as C:
// a test that expects one language's formats states it with this.
class TFormatLanguage
{
public:
    explicit TFormatLanguage(const QString &Tag);
    ~TFormatLanguage();
    TFormatLanguage(const TFormatLanguage &) = delete;
    TFormatLanguage &operator=(const TFormatLanguage &) = delete;

private:
    TFormatSettings FDefault = DefaultFormatSettings();
    TFormatSettings FCurrent = FormatSettings();
};

// Project source and build folders.
QString SourceDir();
QString BinaryDir();

// The desktop's opener (ShellOpen) replaced, while the object lives, by a script that notes
// each target and ends with ExitCode (0: opened; xdg-open's 3: no application set up for it);
// with HoldSeconds it first stays running that long, as an opener that runs the application.
class TStubOpener
{
public:
    explicit TStubOpener(int ExitCode, int HoldSeconds = 0);
    ~TStubOpener();
    TStubOpener(const TStubOpener &) = delete;
    TStubOpener &operator=(const TStubOpener &) = delete;
    // The targets it was started with, in order.
    QStringList Targets() const;
    // The process ids of its runs (to look at a run that is still going).
    QList<qint64> Pids() const;

private:
    QString FFolder;
    QByteArray FSaved;
    bool FWasSet = false;
};

} // namespace TestEnv
