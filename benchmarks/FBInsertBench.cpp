// Insert benchmark of the Firebird client layer: rows shaped like single_measures, stored in one
// transaction through the layer's prepared statement and through a bare OO API loop, embedded
// and over the loopback test server; rows per second and the layer's share of the bare rate.
//
// Over the server the layer runs once more as the programs run it: with the waiter that serves
// the windows while a call waits and the answer check; that run must reach 90 % of the bare rate.
//
// usage: fb_insert_bench [--rows N] [--runs R] [--no-isql] [--no-embedded]
//   the server part uses VITALOG_TEST_FB_SERVER, VITALOG_TEST_FB_DATA and
//   VITALOG_TEST_FB_PASSWORD (as ./test.sh sets them) and is skipped without them.
#include "qvu/core/QvuDateTime.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"
#include "BenchServer.h"
#include "FBInsertLoop.h"

#include <firebird/Interface.h>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <ctime>
#include <unistd.h>

using namespace Firebird;

using namespace FBInsertLoop;

namespace {

// Stores the same generated rows through the database layer and through the bare Firebird
// interface and compares the rates. Each measurement gets a new database, whose contents are
// checked outside the timed part before it is dropped. The variants run in changing order, and the
// best times over all runs are reported. An isql-fb script serves as a further yardstick for the
// embedded target, and the server target adds a run with the programs' waiter. The exit code
// depends on the layer's wall-clock shares only.
const char *const InsertPositional =
    "insert into single_measures (me_id, pe_id, sys, dia, map, ihb, pulse, exclude, date_time, nightflag, remarks,"
    " ismanually) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Describes where databases are created, so that one measuring routine serves both the embedded
// engine and the server.
struct TTarget
{
    QString Name;     // "embedded" or "server"
    QString Server;   // empty for embedded
    QString Password;
    // Must give an unused path on each call, since a database is created there. The functions
    // stored here refer to local variables of main, so a target must not outlive them.
    std::function<QString(const QString &)> NewPath; // a fresh database path
};

// Returns an open connection to a new database that already holds the schema. The caller owns it.
// An empty server name selects the embedded engine, so the settings have to be made before the
// database is created.
std::unique_ptr<TFBConnection> CreateDatabase(const TTarget &target, const QString &hint)
{
    auto db = std::make_unique<TFBConnection>();
    db->SetServer(target.Server);
    db->SetDatabase(target.NewPath(hint));
    db->SetUserName(QStringLiteral("SYSDBA"));
    db->SetPassword(target.Password);
    db->CreateDatabase();
    CreateSchema(*db);
    return db;
}

// Compares row count and sum of sys with values computed afresh, which requires Reading to give
// the same row for the same index every time. A mismatch ends the program with code 3, so no rate
// is reported for wrong contents.
void CheckCount(TFBConnection &db, int rows)
{
    TFBTransaction tr(db);
    TFBStatement st(tr, QStringLiteral("select count(*), sum(sys) from single_measures"));
    st.Execute();
    qint64 sum = 0;
    for (int i = 0; i < rows; ++i)
        sum += Reading(i).Sys;
    if (st.Fields(0).AsInteger() != rows || st.Fields(1).AsInt64() != sum) {
        std::fprintf(stderr, "wrong contents: %d rows\n", st.Fields(0).AsInteger());
        std::exit(3);
    }
}

// The layer as a casual caller writes it: ParamByName on every row.
TTimes RunLayerByName(TFBConnection &db, int rows)
{
    // Started before the transaction and read after the commit, so preparing and committing count
    // here as they do in the bare loop.
    const TStopwatch watch;
    TFBTransaction tr(db, TFBIsolation::Snapshot);
    TFBStatement st(tr, QString::fromLatin1(InsertNamed));
    // Converted once, so the loop does not pay for it on each row.
    const QString remark = QString::fromUtf8(RemarkText);
    for (int i = 0; i < rows; ++i) {
        const TReading r = Reading(i);
        // The lookup by name is repeated for every parameter of every row on purpose: its cost is
        // what this variant shows beside RunLayer.
        st.ParamByName(QStringLiteral("me_id")).SetAsInteger(i + 1);
        st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(1);
        st.ParamByName(QStringLiteral("sys")).SetAsInteger(r.Sys);
        st.ParamByName(QStringLiteral("dia")).SetAsInteger(r.Dia);
        st.ParamByName(QStringLiteral("map")).SetAsInteger(r.Map);
        st.ParamByName(QStringLiteral("ihb")).SetAsInteger(r.Ihb);
        st.ParamByName(QStringLiteral("pulse")).SetAsInteger(r.Pulse);
        st.ParamByName(QStringLiteral("exclude")).SetAsInteger(r.Exclude);
        st.ParamByName(QStringLiteral("date_time")).SetAsDateTime(r.DateTime);
        st.ParamByName(QStringLiteral("nightflag")).SetAsInteger(r.NightFlag);
        // Each row sets either the text or null, so no row depends on what the one before left in
        // the parameter.
        if (r.HasRemark)
            st.ParamByName(QStringLiteral("remarks")).SetAsString(remark);
        else
            st.ParamByName(QStringLiteral("remarks")).SetNull();
        st.ParamByName(QStringLiteral("ismanually")).SetAsInteger(0);
        st.Execute();
    }
    tr.Commit();
    return watch.Elapsed();
}

// The bare OO API: the statement's own input message filled by offsets, one execute per row.
TTimes RunBare(TFBConnection &db, int rows)
{
    IMaster *master = fb_get_master_interface();
    IUtil *util = master->getUtilInterface();
    IStatus *raw = master->getStatus();
    CheckStatusWrapper st(raw);
    IAttachment *att = db.Attachment();

    const TStopwatch watch;
    // A writing snapshot transaction that waits on conflicts. Snapshot is also the isolation of
    // the by-name run, so both do comparable work in the engine.
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
    ITransaction *tra = att->startTransaction(&st, sizeof(tpb), tpb);
    BenchServer::CheckBare(&st);
    IStatement *stmt = att->prepare(&st, tra, 0, InsertPositional, 3, IStatement::PREPARE_PREFETCH_METADATA);
    BenchServer::CheckBare(&st);
    // The statement's own message layout is used as it is, so the engine has no other layout to
    // convert from.
    IMessageMetadata *meta = stmt->getInputMetadata(&st);
    const unsigned count = meta->getCount(&st);
    std::vector<unsigned> offset(count), nullOffset(count);
    // Offsets are fetched once before the loop, which then writes straight into the buffer without
    // further metadata calls.
    for (unsigned i = 0; i < count; ++i) {
        offset[i] = meta->getOffset(&st, i);
        nullOffset[i] = meta->getNullOffset(&st, i);
    }
    std::vector<unsigned char> buffer(meta->getMessageLength(&st), 0);
    unsigned char *buf = buffer.data();
    // Writes four bytes, so the index must belong to an integer parameter. The flag 0 marks the
    // value as not null.
    auto setInt = [&](unsigned index, int value) {
        *reinterpret_cast<ISC_LONG *>(buf + offset[index]) = value;
        *reinterpret_cast<short *>(buf + nullOffset[index]) = 0;
    };
    // TDateTime counts days from 30 December 1899. The engine's number for that day is fetched
    // once, and adding whole days to it gives the engine's date.
    const ISC_DATE day0 = util->encodeDate(1899, 12, 30);
    for (int i = 0; i < rows; ++i) {
        const TReading r = Reading(i);
        // The indexes follow the column list of InsertPositional: 8 is date_time and 10 is
        // remarks. Changing the column list means changing the numbers here.
        setInt(0, i + 1);
        setInt(1, 1);
        setInt(2, r.Sys);
        setInt(3, r.Dia);
        setInt(4, r.Map);
        setInt(5, r.Ihb);
        setInt(6, r.Pulse);
        setInt(7, r.Exclude);
        ISC_TIMESTAMP *ts = reinterpret_cast<ISC_TIMESTAMP *>(buf + offset[8]);
        // Splits the value into day and fraction. For 45292.5 the day part is 45292, which is 1
        // January 2024, and the rest is 0.5.
        int days = int(r.DateTime);
        ts->timestamp_date = day0 + days;
        // The engine counts time in tenths of a millisecond: 0.5 of a day is 43,200,000 ms, times
        // 10 is 432,000,000, which is noon. Rounding to whole milliseconds first removes the error
        // of the floating-point fraction.
        ts->timestamp_time = ISC_TIME(qRound64((r.DateTime - days) * 86400000.0)) * 10;
        *reinterpret_cast<short *>(buf + nullOffset[8]) = 0;
        setInt(9, r.NightFlag);
        if (r.HasRemark) {
            ISC_QUAD id;
            // The row holds only the id of a blob, so the blob is written first, in the same
            // transaction as the insert, and closed before its id goes into the message.
            IBlob *blob = att->createBlob(&st, tra, &id, 0, nullptr);
            blob->putSegment(&st, unsigned(RemarkText.size()), RemarkText.constData());
            blob->close(&st);
            BenchServer::CheckBare(&st);
            std::memcpy(buf + offset[10], &id, sizeof(id));
            *reinterpret_cast<short *>(buf + nullOffset[10]) = 0;
        } else {
            *reinterpret_cast<short *>(buf + nullOffset[10]) = -1;
        }
        setInt(11, 0);
        // The null arguments stand for the output message, as an insert without a returning clause
        // delivers no row.
        stmt->execute(&st, tra, meta, buf, nullptr, nullptr);
        BenchServer::CheckBare(&st);
    }
    tra->commit(&st);
    BenchServer::CheckBare(&st);
    // Taken after the commit but before the interfaces are released, so the cleaning up is not
    // measured.
    const TTimes times = watch.Elapsed();
    meta->release();
    stmt->free(&st);
    raw->dispose();
    return times;
}

// isql-fb running a script of the same inserts on a fresh embedded database.
double RunIsql(const TTarget &target, int rows)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    // A result of -1 means that there is no measurement; the caller then prints that isql-fb was
    // not run.
    if (isql.isEmpty())
        return -1;
    QString path;
    {
        // Only the path leaves this block. The connection is destroyed at its end, before isql-fb
        // opens the file from another process.
        auto db = CreateDatabase(target, QStringLiteral("isql"));
        path = db->Database();
    }
    const QString scriptPath = path + QStringLiteral(".sql");
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly))
        return -1;
    for (int i = 0; i < rows; ++i) {
        const TReading r = Reading(i);
        const QDateTime dt = DateTimeToQDateTime(r.DateTime);
        // The remark is put between single quotes unchanged, so RemarkText must not contain one.
        // It is also the last argument, so nothing in its text can be taken for a placeholder of a
        // later arg() call.
        script.write(QStringLiteral("INSERT INTO SINGLE_MEASURES (ME_ID, PE_ID, SYS, DIA, MAP, IHB, PULSE, EXCLUDE, "
                                    "DATE_TIME, NIGHTFLAG, REMARKS, ISMANUALLY) VALUES (%1, 1, %2, %3, %4, %5, %6, %7, "
                                    "'%8', %9, %10, 0);\n")
                         .arg(i + 1)
                         .arg(r.Sys)
                         .arg(r.Dia)
                         .arg(r.Map)
                         .arg(r.Ihb)
                         .arg(r.Pulse)
                         .arg(r.Exclude)
                         .arg(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                         .arg(r.NightFlag)
                         .arg(r.HasRemark ? QLatin1Char('\'') + QString::fromUtf8(RemarkText) + QLatin1Char('\'')
                                          : QStringLiteral("NULL"))
                         .toUtf8());
    }
    // Part of the timed script, matching the commit inside the other measurements.
    script.write("COMMIT;\n");
    script.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Writing the script is not timed, but starting isql-fb, attaching and parsing each statement
    // are.
    QElapsedTimer timer;
    timer.start();
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                   QStringLiteral("SYSDBA"), QStringLiteral("-i"), scriptPath, path});
    // Without a time limit, because a large number of rows may take longer than the 30 seconds Qt
    // waits by default.
    p.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "isql-fb: %s\n", p.readAll().constData());
        return -1;
    }
    // A new connection checks the rows that isql-fb committed, outside the measured time.
    TFBConnection db;
    db.SetDatabase(path);
    db.Connect();
    CheckCount(db, rows);
    return seconds;
}

// The best wall-clock and the best CPU time over the runs.
struct TBest
{
    // 0 means that no run has been added yet, so the first time is taken whatever it is.
    double Wall = 0;
    double Cpu = 0;
    // The two minima are kept apart and may come from different runs: 2.0 s wall with 1.5 s CPU,
    // then 1.8 s with 1.6 s, leaves 1.8 s and 1.5 s.
    void Add(const TTimes &t)
    {
        if (Wall == 0 || t.Wall < Wall)
            Wall = t.Wall;
        if (Cpu == 0 || t.Cpu < Cpu)
            Cpu = t.Cpu;
    }
};

void Report(const char *label, int rows, const TBest &best)
{
    std::printf("  %-34s %8.3f s %9.0f rows/s   CPU %7.3f s %9.0f rows/s\n", label, best.Wall, rows / best.Wall,
                best.Cpu, rows / best.Cpu);
}

// The share of the bare rate the layer must reach, without and with the programs' waiter.
constexpr double LayerShare = 0.8;
constexpr double WaiterShare = 0.9;

// Returns true when the layer, and on a server also the layer with the waiter, reaches its share.
// The by-name loop, the CPU shares and isql-fb are printed for comparison and do not affect the
// result.
bool RunTarget(const TTarget &target, int rows, int runs, bool isql)
{
    TBest bare, layer, byName, waiter;
    const bool remote = !target.Server.isEmpty();
    // One measurement from creating the database to dropping it. Only the function passed in takes
    // times. The waiter is switched off again before the contents are checked, and its cost thus
    // shows in the measured inserts alone.
    auto measure = [&](const char *hint, TBest &best, TTimes (*run)(TFBConnection &, int), bool programWaiter = false) {
        auto db = CreateDatabase(target, QString::fromLatin1(hint));
        BenchServer::UseProgramWaiter(programWaiter, {db.get()});
        best.Add(run(*db, rows));
        BenchServer::UseProgramWaiter(false, {db.get()});
        CheckCount(*db, rows);
        db->DropDatabase();
    };
    for (int run = 0; run < runs; ++run) {
        // Alternating order, so that neither path always runs first.
        if (run % 2 == 0) {
            measure("bare", bare, RunBare);
            measure("layer", layer, RunLayer);
            measure("byname", byName, RunLayerByName);
            if (remote)
                measure("waiter", waiter, RunLayer, true);
        } else {
            if (remote)
                measure("waiter", waiter, RunLayer, true);
            measure("byname", byName, RunLayerByName);
            measure("layer", layer, RunLayer);
            measure("bare", bare, RunBare);
        }
    }
    // Rates are the inverse of times, so the layer's share of the bare rate is bare time over
    // layer time: 1.8 s against 2.0 s gives 90 %.
    const double ratio = bare.Wall / layer.Wall;
    const double cpuRatio = bare.Cpu / layer.Cpu;
    std::printf("%s (best of %d runs, %d rows, one transaction, commit included; wall clock and this "
                "process's CPU time):\n",
                qPrintable(target.Name), runs, rows);
    Report("bare OO API loop", rows, bare);
    Report("layer, prepared statement", rows, layer);
    Report("layer, ParamByName on every row", rows, byName);
    if (remote)
        Report("layer with the programs' waiter", rows, waiter);
    std::printf("  layer / bare rate: %.1f %% by wall clock (%s), %.1f %% by CPU time\n", ratio * 100.0,
                ratio >= LayerShare ? "at least 80 %" : "BELOW 80 %", cpuRatio * 100.0);
    // Without a server there is no such run. The value 1.0 then lets the final comparison pass and
    // avoids dividing by a time of 0.
    const double waiterRatio = remote ? bare.Wall / waiter.Wall : 1.0;
    if (remote)
        std::printf("  layer with the programs' waiter / bare rate: %.1f %% by wall clock (%s), %.1f %% by CPU time\n",
                    waiterRatio * 100.0, waiterRatio >= WaiterShare ? "at least 90 %" : "BELOW 90 %",
                    bare.Cpu / waiter.Cpu * 100.0);
    if (isql) {
        const double s = RunIsql(target, rows);
        // Excludes the -1 of a run that did not take place.
        if (s > 0) {
            std::printf("  %-34s %8.3f s %9.0f rows/s\n", "isql-fb script of the same inserts", s, rows / s);
            std::printf("  the layer is %.1f times as fast as the isql-fb script\n", s / layer.Wall);
        } else {
            std::printf("  isql-fb: not run\n");
        }
    }
    // Shows the finished part at once, even when the output goes to a pipe and the next target
    // takes long.
    std::fflush(stdout);
    return ratio >= LayerShare && waiterRatio >= WaiterShare;
}

} // namespace

// Exit codes: 0 when the shares are reached or nothing was measured, 1 for wrong arguments, no
// temporary directory or a database error, 2 when a share is missed. CheckCount ends with 3.
int main(int argc, char **argv)
{
    // The programs' waiter serves windows: an application of the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rows = 100000;
    int runs = 3;
    bool isql = true;
    bool embeddedToo = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-isql"))
            isql = false;
        else if (args[i] == QLatin1String("--no-embedded"))
            embeddedToo = false;
        else {
            std::fprintf(stderr, "usage: %s [--rows N] [--runs R] [--no-isql] [--no-embedded]\n", argv[0]);
            return 1;
        }
    }

    bool ok = true;
    try {
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        // Both path functions use this counter by reference, so every database of the process gets
        // a number of its own.
        int counter = 0;
        // These databases, and the isql-fb script beside them, lie in the temporary directory and
        // go with it when it is destroyed.
        TTarget embedded{QStringLiteral("embedded"), QString(), QString(),
                         [&](const QString &hint) {
                             return dir.path() + QStringLiteral("/%1-%2.fdb").arg(hint).arg(counter++);
                         }};
        if (embeddedToo)
            ok = RunTarget(embedded, rows, runs, isql) && ok;

        const QString server = qEnvironmentVariable("VITALOG_TEST_FB_SERVER");
        const QString data = qEnvironmentVariable("VITALOG_TEST_FB_DATA");
        if (server.isEmpty() || data.isEmpty()) {
            std::printf("server: skipped (VITALOG_TEST_FB_SERVER and VITALOG_TEST_FB_DATA are not set)\n");
        } else {
            // The path is one on the server's machine, outside the temporary directory. The
            // process id keeps two benchmarks that run at the same time from using the same name.
            TTarget remote{QStringLiteral("server ") + server, server, qEnvironmentVariable("VITALOG_TEST_FB_PASSWORD"),
                           [&](const QString &hint) {
                               return data + QStringLiteral("/bench-%1-%2-%3.fdb").arg(hint).arg(::getpid()).arg(counter++);
                           }};
            // RunTarget stands left of the && so that the server is measured even when the
            // embedded part has missed its share. isql-fb is left out here because RunIsql passes
            // on a bare path, without server or password.
            ok = RunTarget(remote, rows, runs, false) && ok;
        }
    } catch (const EQvuError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return ok ? 0 : 2;
}
