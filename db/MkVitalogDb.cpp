// Build tool: makes the shipped product database from the base script and the update
// scripts, through the same script runner the programs use.
//
//   vitalog_mkdb <output.fdb> <base.sql> [<update.sql> ...]
//
// The database is created next to the output under a temporary name (page size 8192,
// dialect 3, UTF8), each script runs on a connection and in a transaction of its own and is
// committed, and only a complete database is renamed to the output name, so a broken-off
// build never leaves half a database behind.

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuFBStatement.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QString ReadScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EQvuError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    UseCNumericLocale();
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vitalog_mkdb <output.fdb> <base.sql> [<update.sql> ...]\n");
        return 2;
    }
    const QString output = QFileInfo(args[0]).absoluteFilePath();
    const QString partial = output + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        TFBConnection connection;
        connection.SetDatabase(partial);
        connection.SetUserName(QStringLiteral("SYSDBA"));
        connection.SetPageSize(8192);
        connection.CreateDatabase();
        connection.Disconnect();
        for (const QString &script : args.mid(1)) {
            try {
                FBRunScriptOnNewConnection(connection, ReadScript(script));
            } catch (const EQvuError &e) {
                throw EQvuError(QStringLiteral("%1: %2").arg(script, e.Message()));
            }
        }
        connection.Connect();
        QString version;
        {
            TFBTransaction transaction(connection);
            TFBStatement query(transaction, QStringLiteral("select content from settings where upper(name) = 'SCHEMA_VERSION'"));
            query.Execute();
            version = query.Fields(0).AsString();
        }
        connection.Disconnect();
        FBShutdown();
        // rename() replaces the old file in one step.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(output).constData()) != 0)
            throw EQvuError(QStringLiteral("cannot rename %1 to %2").arg(partial, output));
        std::printf("%s: schema version %s\n", qPrintable(output), qPrintable(version));
        return 0;
    } catch (const EQvuError &e) {
        FBShutdown();
        QFile::remove(partial);
        std::fprintf(stderr, "vitalog_mkdb: %s\n", e.what());
        return 1;
    }
}
