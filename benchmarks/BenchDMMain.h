#pragma once

// Shared by the benchmarks of the main program's pages: its data module on a private copy of
// the shipped database, and a step measured with the statements it runs.

#include "BenchMeasures.h"
#include "vitalog/core/UntDMMain.h"

namespace BenchMeasures {

// The data module connected to a copy of the shipped database in Dir, its per-user settings
// in Dir too; null when the copy failed.
inline TDMMain *StartDMMain(const QTemporaryDir &Dir)
{
    const QString db = CopyShippedDb(Dir);
    if (db.isEmpty())
        return nullptr;
    const QString folder = Dir.path() + QLatin1Char('/');
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("config")));
    InitDMMainUnit(folder);
    auto *dm = new TDMMain;
    dm->Connection().SetDatabase(db);
    dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
    dm->Connection().Connect();
    return dm;
}

struct TStep
{
    double Ms = 0;
    qint64 Statements = 0;
};

// The best time of Runs runs of Work, after one warming run (prepared plans, fonts, the layout
// file's first load) whose statements are counted.
inline TStep MeasureStatements(int Runs, const std::function<void()> &Work)
{
    TStep s;
    const qint64 before = FBStatementsRun();
    Work();
    s.Statements = FBStatementsRun() - before;
    s.Ms = Best(Runs, Work);
    return s;
}

} // namespace BenchMeasures
