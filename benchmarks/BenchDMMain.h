#pragma once

// Shared by the benchmarks of the main program's pages: its data module on a private copy of
// the shipped database, and a step measured with the statements it runs.

#include "BenchMeasures.h"
#include "BenchServer.h"
#include "vitalog/core/UntDMMain.h"

#include <QApplication>

namespace BenchMeasures {

// Before the QApplication of a page benchmark: the offscreen platform unless another is
// chosen, the runtime folder in Dir.
inline void PrepareGuiBench(const QTemporaryDir &Dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path()));
}

// The benchmarks' patient 99001 ("B-1"), SizeCm tall (0: no height).
inline void AddBenchPatient(TDMMain &Dm, int SizeCm = 0)
{
    Dm.Connection().ExecuteImmediate(
        QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size) values (99001, 'B-1', 'Bench', %1)")
            .arg(SizeCm > 0 ? QString::number(SizeCm) : QStringLiteral("null")));
}

// True when the arguments hold "--server": the database is a copy on the test server.
inline bool ServerArg(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--server")
            return true;
    return false;
}

// The data module connected to a copy of the shipped database in Dir (OnServer: in the test
// server's data folder, through the server), its per-user settings in Dir; null when the copy
// failed or no test server is set.
inline TDMMain *StartDMMain(const QTemporaryDir &Dir, bool OnServer = false)
{
    const BenchServer::TServer server;
    if (OnServer && !server.Usable()) {
        std::fprintf(stderr, "--server: VITALOG_TEST_FB_SERVER and VITALOG_TEST_FB_DATA are not set\n");
        return nullptr;
    }
    QString db = CopyShippedDb(Dir);
    if (db.isEmpty())
        return nullptr;
    if (OnServer) {
        const QString remote = server.NewPath(QStringLiteral("dmmain"));
        if (!QFile::rename(db, remote)) {
            std::fprintf(stderr, "cannot move the database to %s\n", qPrintable(remote));
            return nullptr;
        }
        db = remote;
    }
    const QString folder = Dir.path() + QLatin1Char('/');
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("config")));
    InitDMMainUnit(folder);
    auto *dm = new TDMMain;
    if (OnServer) {
        server.Use(dm->Connection(), db);
    } else {
        dm->Connection().SetDatabase(db);
        dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
    }
    dm->Connection().Connect();
    return dm;
}

// A page benchmark's start: the offscreen platform in a folder of its own, the application, the
// --runs argument and the data module on a copy of the shipped database (with --server on the
// test server; null when that failed); the data module ends with it.
class TPageBench
{
public:
    TPageBench(int &argc, char **argv, int DefaultRuns)
        : FFolder(), App(argc, argv), Runs(RunsArg(argc, argv, DefaultRuns)), OnServer(ServerArg(argc, argv)),
          Dm(StartDMMain(FFolder.Dir, OnServer))
    {
    }
    ~TPageBench()
    {
        if (Dm && OnServer) {
            const QString path = Dm->Connection().Database();
            delete Dm;
            QFile::remove(path);
        } else {
            delete Dm;
        }
        FinalizeDMMainUnit();
    }

private:
    struct TFolder
    {
        QTemporaryDir Dir;
        TFolder() { PrepareGuiBench(Dir); }
    } FFolder;

public:
    QApplication App;
    const int Runs;
    const bool OnServer;
    TDMMain *const Dm;
};

// The values of the I-th self-measurement reading of a benchmark: parameters s, d, m and p of
// its insert statement.
inline void BindBenchReading(TFBStatement &St, int I)
{
    St.ParamByName(QStringLiteral("s")).SetAsInteger(120 + I * 7 % 30);
    St.ParamByName(QStringLiteral("d")).SetAsInteger(75 + I * 3 % 15);
    St.ParamByName(QStringLiteral("m")).SetAsInteger(92 + I % 10);
    St.ParamByName(QStringLiteral("p")).SetAsInteger(60 + I % 25);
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
