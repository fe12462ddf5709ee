// Benchmark of the metadata model: a schema of N tables (10 columns and one foreign key each)
// read with N = 50 and N = 500, printing the time per table of both (no step may grow with the
// schema), the times of Dump, DifferenceReport and GetTableCreationOrder at 500, and the read of
// a copy of the shipped product database.
//
// usage: structure_bench   (the shipped database: ../bin/vitalog5.fdb)

#include "qvu/dbadmin/QvuDbStructure.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/db/QvuFBScript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Builds a chain: each table references the one before it. For 50 tables that is T0000 to T0049
// with 49 foreign keys, as T0000 has no parent. The parent comes first in the script, so every
// reference finds its table.
QString Schema(int Tables)
{
    QStringList lines;
    for (int t = 0; t < Tables; ++t) {
        QStringList cols{QStringLiteral("ID integer not null primary key")};
        if (t > 0)
            cols << QStringLiteral("PARENT_ID integer references T%1 (ID)").arg(t - 1, 4, 10, QLatin1Char('0'));
        // Starts at the number of columns already there, so each table ends with ten: T0000 gets
        // C1 to C9 after ID, the others C2 to C9 after ID and PARENT_ID.
        for (int c = cols.size(); c < 10; ++c)
            cols << QStringLiteral("C%1 varchar(%2)").arg(c).arg(10 + c);
        lines << QStringLiteral("create table T%1 (%2);").arg(t, 4, 10, QLatin1Char('0')).arg(cols.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

// Creates the database file at Path and returns the open connection, which the caller then owns.
// The transaction refers to the connection object itself, and that stays in place when the pointer
// is handed out.
std::unique_ptr<TFBConnection> Build(const QString &Path, int Tables)
{
    auto db = std::make_unique<TFBConnection>();
    db->SetDatabase(Path);
    db->CreateDatabase();
    TFBTransaction tr(*db, TFBIsolation::Snapshot);
    TFBScript script(tr);
    script.SetAutoDdl(true);
    script.Execute(Schema(Tables));
    // With automatic DDL commits there may be no open transaction left after the last statement,
    // so the commit is conditional.
    if (tr.InTransaction())
        tr.Commit();
    return db;
}

// Fills Model in a transaction of its own and returns the seconds taken. The timer starts after
// the transaction is set up, so only Read is measured.
double ReadSeconds(TFBConnection &Db, TFbStructure &Model)
{
    TFBTransaction tr(Db);
    tr.SetReadOnly(true);
    QElapsedTimer timer;
    timer.start();
    Model.Read({}, false, QString(), &tr);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    double perTable[2] = {0, 0};
    const int sizes[2] = {50, 500};
    // Model and connection of the larger schema outlive the loop, because the steps after it work
    // on them.
    std::unique_ptr<TFbStructure> big;
    std::unique_ptr<TFBConnection> bigDb;
    for (int i = 0; i < 2; ++i) {
        auto db = Build(dir.filePath(QStringLiteral("s%1.fdb").arg(sizes[i])), sizes[i]);
        auto model = std::make_unique<TFbStructure>(TDbIbc::Class());
        // The result is thrown away; only the second read counts.
        ReadSeconds(*db, *model); // warm the engine's caches
        const double seconds = ReadSeconds(*db, *model);
        perTable[i] = seconds / sizes[i];
        std::printf("read %d tables: %.3f s, %.2f ms per table\n", sizes[i], seconds, perTable[i] * 1000);
        if (i == 1) {
            big = std::move(model);
            bigDb = std::move(db);
        }
    }
    // Cost that is linear in the number of tables gives 1.0. With 0.05 s for 50 tables and 0.75 s
    // for 500, the values are 1 ms and 1.5 ms per table, a ratio of 1.5. The bound is only printed
    // and does not change the exit code.
    std::printf("per-table ratio 500/50: %.2f (needs <= 1.5)\n", perTable[1] / perTable[0]);

    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    big->Dump(lines);
    std::printf("Dump: %.1f ms, %lld lines\n", timer.nsecsElapsed() / 1e6, static_cast<long long>(lines.size()));
    // A second model of the same database, so the report compares two equal schemas of 500 tables.
    // Its read is finished before the timer restarts.
    auto other = std::make_unique<TFbStructure>(TDbIbc::Class());
    ReadSeconds(*bigDb, *other);
    timer.restart();
    QStringList report;
    big->DifferenceReport(report, *other);
    std::printf("DifferenceReport: %.1f ms, %lld lines\n", timer.nsecsElapsed() / 1e6, static_cast<long long>(report.size()));
    timer.restart();
    // The chain of foreign keys makes this the deepest dependency 500 tables can have.
    const QList<TTableNode *> order = big->GetTableCreationOrder();
    std::printf("GetTableCreationOrder: %.1f ms, %lld tables\n", timer.nsecsElapsed() / 1e6, static_cast<long long>(order.size()));

    // Relative to the program's directory, not the working directory. If the copy fails, this step
    // is left out and the bench still ends with 0.
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vitalog5.fdb");
    const QString copy = dir.filePath(QStringLiteral("vitalog5.fdb"));
    if (QFile::copy(shipped, copy)) {
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        TFBConnection db;
        db.SetDatabase(copy);
        db.Connect();
        TFbStructure model(TDbIbc::Class());
        // A single read without a warm-up, so it includes the cost of cold caches.
        std::printf("product database read: %.3f s (needs well under 1 s)\n", ReadSeconds(db, model));
    }
    return 0;
}
