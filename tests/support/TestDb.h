#pragma once

#include "qvu/db/QvuFBClient.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// Database fixtures of the tests. Every test uses databases of its own: embedded ones in a
// fresh temporary folder, remote ones under a unique name in the private server's data
// folder. A file is never opened embedded and through the server at once.
namespace TestDb {

// A fresh path (the file does not exist yet) in a new temporary folder.
QString NewLocalPath(const QString &hint = QStringLiteral("test"));
// Creates a fresh embedded database (UTF8, page size 8192) and returns the attached connection.
std::unique_ptr<TFBConnection> CreateLocal(const QString &hint = QStringLiteral("test"));
// The rows of a query as "a|b|c" lines (NULL as "<null>"), read in a transaction of their own.
QStringList Rows(TFBConnection &Db, const QString &Sql);

// The private Firebird server that ./test.sh starts: VITALOG_TEST_FB_SERVER ("127.0.0.1/port"),
// VITALOG_TEST_FB_DATA (a folder the server may create databases in) and
// VITALOG_TEST_FB_PASSWORD (SYSDBA's password).
QString ServerHost();
QString ServerDataDir();
QString ServerPassword();
// Why server tests cannot run: a text when none of the three variables is set (a test binary
// started by hand), else empty. When some are set, server tests run and fail on what is missing.
QString ServerSkipReason();
// A fresh database path in the server's data folder (unique across processes).
QString NewRemotePath(const QString &hint = QStringLiteral("test"));
// Points a connection (not attached) at `path` on the test server, as SYSDBA.
void UseServer(TFBConnection &Db, const QString &path);
// A connection (not yet attached) to `path` on the test server as SYSDBA.
std::unique_ptr<TFBConnection> RemoteConnection(const QString &path);
// Creates a fresh database on the test server and returns the attached connection.
std::unique_ptr<TFBConnection> CreateRemote(const QString &hint = QStringLiteral("test"));

// A Firebird server of one test's own: tools/fbserver.sh on a free port of its own, its state
// in a fresh folder, SYSDBA with a password of its own. For tests that freeze the server
// (SIGSTOP) or end it, which the shared test server must never see. The destructor resumes
// and stops it.
class TOwnServer
{
public:
    // SysdbaPassword: the server's SYSDBA password (empty: one of its own).
    explicit TOwnServer(const QString &SysdbaPassword = QString());
    ~TOwnServer();
    TOwnServer(const TOwnServer &) = delete;
    TOwnServer &operator=(const TOwnServer &) = delete;

    // Empty when the server runs; else why it could not be started (the test fails on it).
    const QString &Error() const { return FError; }
    QString Host() const;               // "127.0.0.1/port"
    const QString &DataDir() const { return FDataDir; }
    const QString &Password() const { return FPassword; }
    // Points a connection (not attached) at `path` on this server, as SYSDBA.
    void Use(TFBConnection &Db, const QString &path) const;
    // A fresh database path in the server's data folder.
    QString NewPath(const QString &hint);
    // Stops the server process where it stands (SIGSTOP): it keeps its connections and
    // answers nothing; Thaw (SIGCONT) lets it go on.
    void Freeze();
    void Thaw();
    // The server's process id (0 when it does not run).
    qint64 Pid() const;
    // Ends the server process (its connections with it) and starts it again on the same port.
    bool Stop();
    bool Start();

private:
    bool Run(const QString &command);

    QString FBase;
    QString FDataDir;
    QString FPassword;
    int FPort = 0;
    bool FFrozen = false;
    int FCounter = 0;
    QString FError;
};

// Resumes a frozen server after a while, whatever the test does meanwhile: a call that would
// wait for it for ever ends in a failed test instead of a hung one.
class TSafetyThaw
{
public:
    explicit TSafetyThaw(qint64 Pid, int Seconds = 25);
    ~TSafetyThaw();
    TSafetyThaw(const TSafetyThaw &) = delete;
    TSafetyThaw &operator=(const TSafetyThaw &) = delete;

private:
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

} // namespace TestDb

// First line of a server-mode test: skips with a clear message when ./test.sh did not set up a
// server (nothing configured); a configured but unreachable server makes the test fail.
#define QVU_REQUIRE_FB_SERVER()                                        \
    do {                                                               \
        const QString qvuSkipReason = TestDb::ServerSkipReason();      \
        if (!qvuSkipReason.isEmpty())                                  \
            GTEST_SKIP() << qvuSkipReason.toStdString();               \
    } while (0)
