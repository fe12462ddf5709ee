#pragma once

#include "qvu/db/QvuFBClient.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>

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

} // namespace TestDb

// First line of a server-mode test: skips with a clear message when ./test.sh did not set up a
// server (nothing configured); a configured but unreachable server makes the test fail.
#define QVU_REQUIRE_FB_SERVER()                                        \
    do {                                                               \
        const QString qvuSkipReason = TestDb::ServerSkipReason();      \
        if (!qvuSkipReason.isEmpty())                                  \
            GTEST_SKIP() << qvuSkipReason.toStdString();               \
    } while (0)
