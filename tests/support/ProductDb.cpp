/*
 * Provides throwaway copies of the shipped database and runs Firebird's command-line tools on them
 * as child processes. The two copy functions differ only in where the copy goes: a temporary
 * folder or the server's data folder. Isql and Extract only build argument lists; RunTool does the
 * work and turns a failing tool into a std::runtime_error. ShippedExtract chains a copy and an
 * extraction.
 */
#include "support/ProductDb.h"

#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace ProductDb {

QString ShippedPath() { return TestEnv::BinaryDir() + QStringLiteral("/bin/vitalog5.fdb"); }

QString CopyShipped(const QString &hint)
{
    const QString copy = TestEnv::NewTempDir(hint.isEmpty() ? QStringLiteral("productdb") : hint) + QStringLiteral("/vitalog5.fdb");
    if (!QFile::copy(ShippedPath(), copy))
        throw std::runtime_error("cannot copy the shipped database " + ShippedPath().toStdString());
    // QFile::copy takes over the permissions of the source, so a read-only build file would
    // otherwise give a copy that no test can write.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

QString CopyShippedToServer(const QString &hint)
{
    const QString copy = TestDb::NewRemotePath(hint.isEmpty() ? QStringLiteral("productdb") : hint);
    if (!QFile::copy(ShippedPath(), copy))
        throw std::runtime_error("cannot copy the shipped database to " + copy.toStdString());
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

QString RunTool(const QString &program, const QStringList &arguments, const QString &input)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(30000))
        throw std::runtime_error(program.toStdString() + " does not start");
    process.write(input.toUtf8());
    // End of input is what lets a tool that reads its script from standard input finish.
    process.closeWriteChannel();
    process.waitForFinished(300000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Text on standard error counts as failure even when the exit code is 0; white space alone
    // does not.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !err.trimmed().isEmpty())
        throw std::runtime_error(QStringLiteral("%1 %2 failed (%3):\n%4\n%5")
                                     .arg(program, arguments.join(QLatin1Char(' ')))
                                     .arg(process.exitCode())
                                     .arg(err, out)
                                     .toStdString());
    return out;
}

QString Isql(const QString &database, const QString &input)
{
    return RunTool(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"),
                                               QStringLiteral("SYSDBA"), database},
                   input);
}

QString Extract(const QString &database)
{
    QString text = RunTool(QStringLiteral("isql-fb"), {QStringLiteral("-x"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    static const QRegularExpression fileLine(QStringLiteral("^/\\* CREATE DATABASE '[^\\n]*' "), QRegularExpression::MultilineOption);
    return text.replace(fileLine, QStringLiteral("/* CREATE DATABASE <file> "));
}

QString ShippedExtract()
{
    // If the extraction throws, the static stays uninitialised and the next call tries again.
    static const QString extract = Extract(CopyShipped(QStringLiteral("shipped")));
    return extract;
}

} // namespace ProductDb
