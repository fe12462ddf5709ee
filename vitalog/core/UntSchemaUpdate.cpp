/*
 * Brings a database up to the current schema by picking the update scripts still due, loading each
 * from the compiled-in resources and running it on a new connection, with the version reached as
 * the result.
 */
#include "vitalog/core/UntSchemaUpdate.h"

#include "qvu/db/QvuFBScript.h"

#include <QFile>

// The resources of a static library are registered only on request (outside any namespace).
static void InitSchemaScripts()
{
    // The initialiser of a function-local static runs once, so later calls cost nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(SchemaScripts);
        return true;
    }();
    Q_UNUSED(done);
}

const QList<TSchemaUpdateScript> &SchemaUpdateScripts()
{
    static const QList<TSchemaUpdateScript> scripts = {
        {50, 51, QStringLiteral("ScrUpdate50To51")},
        {51, 52, QStringLiteral("ScrUpdate51To52")},
        {52, 53, QStringLiteral("ScrUpdate52To53")},
    };
    return scripts;
}

QString SchemaUpdateScriptText(const TSchemaUpdateScript &script)
{
    InitSchemaScripts();
    // Both numbers go into the path: 50 and 51 give ":/db/update50to51.sql".
    QFile file(QStringLiteral(":/db/update%1to%2.sql").arg(script.FromVersion).arg(script.ToVersion));
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Schema update: script %1 missing").arg(script.Name));
    return QString::fromUtf8(file.readAll());
}

void RunSchemaUpdate(const TFBConnection &connection, const TSchemaUpdateScript &script)
{
    FBRunScriptOnNewConnection(connection, SchemaUpdateScriptText(script), true);
}

int UpdateSchema(const TFBConnection &connection, int version,
                 const std::function<void(const TSchemaUpdateScript &)> &onScript)
{
    int reached = version;
    for (const TSchemaUpdateScript &script : SchemaUpdateScripts()) {
        // Skips steps already behind the database: version 51 passes over 50 to 51 and runs the
        // other two; 53 runs none.
        if (version >= script.ToVersion)
            continue;
        if (onScript)
            onScript(script);
        RunSchemaUpdate(connection, script);
        reached = script.ToVersion;
    }
    return reached;
}
