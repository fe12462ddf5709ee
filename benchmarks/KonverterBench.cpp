// Benchmark of the converter: an NX 5.3 source of 500 patients, 2,000 periods, 200,000
// readings, 20,000 weights, 2,000 oxygen events and 1,000 ABI measures with cuff profiles and
// pulse-wave transit times, migrated twice into a copy of the shipped database (embedded). It
// prints the rows per second of each run, the statements each run prepared, and the rate of
// the database layer's insert loop in the same process; a run should reach a fifth of it (a
// migrated row costs a lookup, perhaps a generator value, and the "update or insert").
//
// With --server the target is a copy of the shipped database on the test server
// (VITALOG_TEST_FB_SERVER, ..._DATA, ..._PASSWORD): the migration into a fresh copy runs in
// alternating rounds with and without the programs' waiter and answer check, and the bench
// fails when the medians differ by more than 1.2 times.
//
// usage: konverter_bench [--patients N] [--server] [--rounds N]   (--patients scales every count;
//        default 500, with --server 100; --rounds default 3)

#include "BenchServer.h"
#include "FBInsertLoop.h"
#include "konverter/UntConvertHost.h"
#include "konverter/UntConvertVlNx.h"
#include "konverter/UntDM.h"
#include "qvu/db/QvuFBScript.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The run's questions answered without a window: the log is counted, not kept.
class TBenchHost : public TConvertHost
{
public:
    // Hands the id back as the text, so no translations are needed and a warning may show an id.
    QString Text(const QString &Id) const override { return Id; }
    void Log(const QString &) override { ++LogLines; }
    void SetProgressMax(int) override {}
    void SetProgress(int) override {}
    void ShowCurrentPatient(const QString &) override {}
    void SetDecideError() override { ++Skipped; }
    void SetGlobalError() override {}
    // Answers at once with 1 and adds up the length of the list, so a run never waits for a user.
    int ExecutePatientList(const QStringList &List) override
    {
        Listed += List.size();
        return 1;
    }
    void ShowWarning(const QString &Text, const QString &Text2) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(Text), qPrintable(Text2));
    }
    int LogLines = 0;
    int Skipped = 0;
    int Listed = 0;
};

// Runs a script from the source tree's db folder on a connection of its own; MakeSource therefore
// closes Db before the scripts and opens it after them. A file that cannot be opened throws.
void RunScript(TFBConnection &Db, const QString &Name)
{
    QFile file(QStringLiteral(VITALOG_SOURCE_DIR "/db/") + Name);
    if (!file.open(QIODevice::ReadOnly))
        throw EQvuError(QStringLiteral("missing ") + file.fileName());
    FBRunScriptOnNewConnection(Db, QString::fromUtf8(file.readAll()));
}

// Day counts from 1 January 2020. Minute may exceed a day: At(0, 1500) is 2 January, 01:00. UTC
// keeps the steps even, with no hour lost or doubled by summer time, and the cast keeps the
// product with 60 out of int range trouble.
QDateTime At(int Day, int Minute)
{
    return QDateTime(QDate(2020, 1, 1).addDays(Day), QTime(0, 0), Qt::UTC).addSecs(qint64(Minute) * 60);
}

// The source database; returns the number of rows a run writes.
qint64 MakeSource(const QString &Path, int Patients)
{
    TFBConnection db;
    db.SetDatabase(Path);
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.CreateDatabase();
    db.Disconnect();
    // Each update script builds on the schema left by the one before, so the four must run in this
    // order.
    RunScript(db, QStringLiteral("schema50.sql"));
    RunScript(db, QStringLiteral("update50to51.sql"));
    RunScript(db, QStringLiteral("update51to52.sql"));
    RunScript(db, QStringLiteral("update52to53.sql"));
    db.Connect();
    // Clears patients that the scripts may have left, so that ids from 1 are free and the returned
    // count holds. It comes before tr because a snapshot transaction sees only what was committed
    // before it started.
    db.ExecuteImmediate(QStringLiteral("delete from patients"));

    TFBTransaction tr(db, TFBIsolation::Snapshot);
    // Each statement is prepared once and executed many times. The numbers given to Params follow
    // the order of the question marks, starting at 0, so a changed column list shifts them.
    TFBStatement patient(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, pa_size, weight) "
                                            "values (?, ?, ?, ?, 'f', ?, 168, 70)"));
    TFBStatement measure(tr, QStringLiteral("insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, sys_right_top, "
                                            "dia_right_top, bapwv_l, bapwv_r, cfpwv, pwa_left_top, err_left_top) "
                                            "values (?, ?, ?, 120, 80, 122, 81, 11.5, 12.0, 7.663, ?, NULL)"));
    TFBStatement profile(tr, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (?, ?, ?, 1, 0.5, 100)"));
    TFBStatement pwt(tr, QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (?, ?, ?, 1, 1, 0.1)"));
    TFBStatement period(tr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart, remarks) "
                                           "values (?, ?, ?, ?, ?, ?, ?, 'Messung')"));
    TFBStatement reading(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, ihb, pulse, exclude, date_time, "
                                            "nightflag, remarks, ismanually) values (?, ?, ?, 80, 95, 0, 70, 0, ?, 0, NULL, 0)"));
    TFBStatement weight(tr, QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, remarks, exclude, ismanually, nightflag) "
                                           "values (?, ?, 70.5, ?, NULL, 0, 1, 0)"));
    TFBStatement event(tr, QStringLiteral("insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min, remarks) "
                                          "values (?, ?, ?, ?, 88.5, 85, NULL)"));
    // positions and sides are read with the same index, one profile and one transit time per step;
    // devices has one entry for each of the four periods. The loop bounds below must match these
    // lengths.
    const char *positions[] = {"LT", "RT", "LB", "RB"};
    const char *sides[] = {"AL", "AR", "AL", "AR"};
    const char *devices[] = {"3", "C", "O", "C"};
    const QByteArray curve(2048, 'x');
    qint64 rows = 0;
    // childId runs through all child tables, while measures and periods count on their own. For
    // patient 1 the profiles take 1 to 8, the first period's readings 9 to 108, its weights 109 to
    // 118 and its event 119.
    int meId = 0, peId = 0, childId = 0;
    for (int p = 1; p <= Patients; ++p) {
        patient.Params(0).SetAsInteger(p);
        patient.Params(1).SetAsString(QString::number(1000 + p));
        patient.Params(2).SetAsString(QStringLiteral("Name%1").arg(p));
        patient.Params(3).SetAsString(QStringLiteral("Vorname%1").arg(p));
        patient.Params(4).SetAsDate(QDate(1940, 1, 1).addDays(p * 17));
        patient.Execute();
        ++rows;
        for (int m = 0; m < 2; ++m) { // 2 ABI measures, 4 profiles and 4 transit times each
            measure.Params(0).SetAsInteger(++meId);
            measure.Params(1).SetAsInteger(p);
            // The two measures of a patient lie 30 days apart, and the minute differs from patient
            // to patient.
            measure.Params(2).SetAsQDateTime(At(m * 30, p));
            measure.Params(3).SetAsBytes(curve);
            measure.Execute();
            ++rows;
            for (int i = 0; i < 4; ++i) {
                profile.Params(0).SetAsInteger(++childId);
                profile.Params(1).SetAsInteger(meId);
                profile.Params(2).SetAsString(QLatin1String(positions[i]));
                profile.Execute();
                // Takes the id of the profile just written without raising it; the two rows are in
                // different tables, so the keys do not clash.
                pwt.Params(0).SetAsInteger(childId);
                pwt.Params(1).SetAsInteger(meId);
                pwt.Params(2).SetAsString(QLatin1String(sides[i]));
                pwt.Execute();
                rows += 2;
            }
        }
        for (int e = 0; e < 4; ++e) { // 4 periods: 100 readings, 10 weights, 1 event each
            // The periods start on days 100, 110, 120 and 130 and each ends a day after its start,
            // so those of one patient do not overlap.
            const QDateTime start = At(100 + e * 10, 0);
            period.Params(0).SetAsInteger(++peId);
            period.Params(1).SetAsInteger(p);
            period.Params(2).SetAsQDateTime(start);
            period.Params(3).SetAsQDateTime(start.addDays(1));
            period.Params(4).SetAsString(QLatin1String(devices[e]));
            period.Params(5).SetAsQDateTime(start.addSecs(7 * 3600));
            period.Params(6).SetAsQDateTime(start.addSecs(22 * 3600));
            period.Execute();
            ++rows;
            for (int r = 0; r < 100; ++r) {
                reading.Params(0).SetAsInteger(++childId);
                reading.Params(1).SetAsInteger(peId);
                reading.Params(2).SetAsInteger(110 + r % 40);
                // Steps of 900 seconds give every reading of a period its own quarter hour.
                reading.Params(3).SetAsQDateTime(start.addSecs(r * 900));
                reading.Execute();
            }
            for (int w = 0; w < 10; ++w) {
                weight.Params(0).SetAsInteger(++childId);
                weight.Params(1).SetAsInteger(peId);
                // One minute past the hour, so a weight never shares its time with a reading of
                // the period.
                weight.Params(2).SetAsQDateTime(start.addSecs(w * 3600 + 60));
                weight.Execute();
            }
            event.Params(0).SetAsInteger(++childId);
            event.Params(1).SetAsInteger(peId);
            event.Params(2).SetAsQDateTime(start.addSecs(3 * 3600));
            event.Params(3).SetAsQDateTime(start.addSecs(3 * 3600 + 30));
            event.Execute();
            // The period itself is already counted above; this adds its readings, weights and
            // event. It has to follow the loop bounds.
            rows += 100 + 10 + 1;
        }
    }
    // Migrate reads the source through another connection, which sees these rows only once they
    // are committed.
    tr.Commit();
    return rows;
}

// Result of one migration: the wall time of the conversion, the statements prepared during it and
// the log lines the host counted.
struct TRun
{
    double Seconds = 0;
    qint64 Prepares = 0;
    int LogLines = 0;
};

// Target on the server when Server is given; ProgramWaiter: the calls as the programs make them.
TRun Migrate(const QString &Source, const QString &Target, const BenchServer::TServer *Server = nullptr,
             bool ProgramWaiter = false)
{
    // Every call gets its own TDM and host, so connections and counters start anew with each run.
    TDM dm(QDir::tempPath() + QLatin1Char('/'));
    dm.ConnSrcVlNx5.SetDatabase(Source);
    dm.ConnSrcVlNx5.SetUserName(QStringLiteral("SYSDBA"));
    if (Server) {
        Server->Use(dm.ConnDest, Target);
    } else {
        dm.ConnDest.SetDatabase(Target);
        dm.ConnDest.SetUserName(QStringLiteral("SYSDBA"));
    }
    dm.ConnSrcVlNx5.Connect();
    dm.ConnDest.Connect();
    // Set after both connections are open and before the clock starts, so that switching it does
    // not count in the measured time.
    BenchServer::UseProgramWaiter(ProgramWaiter, {&dm.ConnSrcVlNx5, &dm.ConnDest});
    TBenchHost host;
    // The counter keeps running across runs, so its value before the conversion is taken off
    // afterwards. Statements prepared while connecting are left out.
    const qint64 prepares = FBPrepareCount();
    const FBInsertLoop::TStopwatch watch;
    {
        // The inner block destroys the converter before the clock is read, so its clean-up counts
        // in the run, and dm and host outlive it.
        TConvertVlNx run(dm, host, 53, nullptr);
        run.ConvertVlNx53();
    }
    TRun result;
    result.Seconds = watch.Elapsed().Wall;
    result.Prepares = FBPrepareCount() - prepares;
    result.LogLines = host.LogLines;
    // Takes back the setting made above while both connections are still open; the release of the
    // run and the disconnects follow outside the measured time.
    BenchServer::UseProgramWaiter(false, {&dm.ConnSrcVlNx5, &dm.ConnDest});
    dm.ReleaseRun();
    dm.ConnDest.Disconnect();
    dm.ConnSrcVlNx5.Disconnect();
    return result;
}

} // namespace

// Exit codes: 0 when the bound is kept, 2 when a measured rate or ratio misses it, and 1 for wrong
// arguments, missing server settings, no temporary folder or an exception.
int main(int argc, char **argv)
{
    // Must happen before QApplication is constructed, which picks the platform then. The bench so
    // runs without a display, and a value already set by the caller stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // 0 stands for not given. The parser cannot produce it, because qMax raises 0 and text that is
    // no number to 1.
    int patients = 0;
    int rounds = 3;
    bool onServer = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option that needs a value but comes last fails this test and ends in the usage
        // message.
        if (args[i] == QLatin1String("--patients") && i + 1 < args.size()) {
            patients = qMax(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = qMax(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--server")) {
            onServer = true;
        } else {
            std::fprintf(stderr, "usage: %s [--patients N] [--server] [--rounds N]\n", argv[0]);
            return 1;
        }
    }
    // Chosen only after all arguments are read, since --server may stand anywhere among them.
    if (patients == 0)
        patients = onServer ? 100 : 500;
    const BenchServer::TServer server;
    if (onServer && !server.Usable()) {
        std::fprintf(stderr, "--server: VITALOG_TEST_FB_SERVER and VITALOG_TEST_FB_DATA are not set\n");
        return 1;
    }
    try {
        // Holds the source, the embedded target and the loop's database, and removes them when the
        // try block is left.
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        const QString source = dir.path() + QStringLiteral("/nx53.fdb");
        const QString target = dir.path() + QStringLiteral("/target.fdb");
        const FBInsertLoop::TStopwatch making;
        const qint64 rows = MakeSource(source, patients);
        std::printf("source: %lld rows of %d patients made in %.1f s\n", rows, patients, making.Elapsed().Wall);
        if (onServer) {
            // Into fresh copies on the server, with and without the programs' waiter in turn.
            auto freshTarget = [&] {
                // QFile::copy does not overwrite, so each call needs a path where no file exists
                // yet. The copy is a plain file operation, so the server's folder must be
                // reachable from this process.
                const QString path = server.NewPath(QStringLiteral("konverter"));
                if (!QFile::copy(QStringLiteral(VITALOG_SHIPPED_DB), path))
                    throw EQvuError(QStringLiteral("cannot copy the shipped database to ") + path);
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
                return path;
            };
            // Index 0 collects the seconds without the waiter, index 1 those with it.
            std::vector<double> times[2];
            for (int r = 0; r < rounds; ++r)
                for (int k = 0; k < 2; ++k) {
                    // Swaps the order from round to round: 0, 1, then 1, 0, then 0, 1. A warm
                    // cache or a drift of the machine's load then does not always favour the same
                    // variant.
                    const int v = (k + r) % 2;
                    const QString path = freshTarget();
                    const TRun run = Migrate(source, path, &server, v == 1);
                    // Migrate has disconnected by now. Each run starts on a new copy, so all of
                    // them insert and none updates rows of an earlier one.
                    QFile::remove(path);
                    times[v].push_back(run.Seconds);
                    std::printf("round %d, %s the programs' waiter: %.2f s, %.0f rows/s\n", r + 1, v ? "with" : "without",
                                run.Seconds, rows / run.Seconds);
                }
            // The median keeps a single slow round from deciding the result.
            const double without = BenchServer::Median(times[0]);
            const double with = BenchServer::Median(times[1]);
            // For example, 12.0 s with and 10.5 s without give 1.14, which is kept; 12.9 s would
            // give 1.23 and exit code 2.
            const double ratio = with / without;
            std::printf("into a server database, %d alternating rounds, medians: %.2f s without the programs' waiter, "
                        "%.2f s with it: %.2fx (bound 1.2x: %s)\n",
                        rounds, without, with, ratio, ratio <= 1.2 ? "kept" : "EXCEEDED");
            return ratio <= 1.2 ? 0 : 2;
        }
        // Copied once for both runs below, so the second finds the rows of the first and updates
        // them.
        if (!QFile::copy(QStringLiteral(VITALOG_SHIPPED_DB), target))
            throw EQvuError(QStringLiteral("cannot copy the shipped database"));
        // The copy takes over the permissions of the shipped file; if that is read-only, the
        // migration could not write to it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);

        // The layer's insert loop in this process, as many rows as a run's readings.
        double bareRate = 0;
        {
            // The loop has a database file of its own, so its rows do not end up in the target,
            // and the block closes it before the migrations start.
            TFBConnection db;
            db.SetDatabase(dir.path() + QStringLiteral("/loop.fdb"));
            db.SetUserName(QStringLiteral("SYSDBA"));
            db.CreateDatabase();
            FBInsertLoop::CreateSchema(db);
            // 4 periods with 100 readings each make 400 per patient, so 500 patients give 200,000
            // rows. It must change together with the loops in MakeSource.
            const int loopRows = patients * 400;
            bareRate = loopRows / FBInsertLoop::RunLayer(db, loopRows).Wall;
            std::printf("layer insert loop: %.0f rows/s\n", bareRate);
        }

        // Both runs must reach the bound; one slow run turns this false for good, but the second
        // is still measured and printed.
        bool ok = true;
        for (int run = 1; run <= 2; ++run) {
            const TRun r = Migrate(source, target);
            const double rate = rows / r.Seconds;
            // With a loop rate of 50,000 rows/s a run needs 10,000 rows/s, so 233,500 rows may
            // take at most 23.35 s.
            const bool fast = rate >= bareRate / 5;
            ok = ok && fast;
            std::printf("run %d (%s): %.1f s, %.0f rows/s = %.0f %% of the insert loop (%s), %lld statements prepared, %d log lines\n",
                        run, run == 1 ? "insert" : "update", r.Seconds, rate, 100.0 * rate / bareRate,
                        fast ? "at least a fifth" : "BELOW A FIFTH", r.Prepares, r.LogLines);
        }
        return ok ? 0 : 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
