#pragma once

#include <QString>

// The shipped product database in tests, and the Firebird command-line tools used to check
// databases from the outside (isql-fb, gbak). Each test works on a copy of its own.
namespace ProductDb {

// bin/vitalog5.fdb of the build. Tests never open it: the embedded engine of one process
// locks the file against all others, so tests of parallel processes work on copies.
QString ShippedPath();

// A copy of the shipped database in a fresh temporary folder; returns the copy's path.
QString CopyShipped(const QString &hint = QString());

// A copy of the shipped database in the test server's data folder (TestDb.h), for a server
// connection; returns its path as the server sees it.
QString CopyShippedToServer(const QString &hint = QString());

// Extract() of the shipped database (taken from a copy, once per process).
QString ShippedExtract();

// Runs isql-fb (embedded, as SYSDBA) on the database with `input` as its script and returns
// what it printed. Raises std::runtime_error when isql-fb reports an error.
QString Isql(const QString &database, const QString &input);

// The metadata of the database as "isql-fb -x" extracts it, without the line that names the
// database file.
QString Extract(const QString &database);

// Runs a Firebird tool (gbak, isql-fb, ...) with the arguments; raises std::runtime_error
// with its output when it fails. Returns standard output.
QString RunTool(const QString &program, const QStringList &arguments, const QString &input = QString());

} // namespace ProductDb
