// Storing and loading an ABI measure: four cuffs of 600 oscillation samples, 40 transit times
// per arm and four full pulse-wave blobs (8192 samples each), saved in one transaction and
// loaded into four profiles with charts; embedded and over the loopback test server. Prints
// each step's time beside the layer's single-row insert time measured in the same run, and the
// bound the save must keep: 1.5 x rows x that time. The embedded database is left behind for
// isql-fb (the command to look at it is printed).
//
// usage: abi_store_bench [--runs R]   (the shipped database: ../bin/vitalog5.fdb)
//   the server part uses VITALOG_TEST_FB_SERVER, VITALOG_TEST_FB_DATA and
//   VITALOG_TEST_FB_PASSWORD (as ./test.sh sets them) and is skipped without them.

#include "BenchMeasures.h"
#include "qvu/db/QvuFBStatement.h"
#include "support/FakeAbiDevice.h"
#include "vitalog/devices/UntOszProfile.h"

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>
#include <unistd.h>

using F = TFakeAbiDevice;

namespace {

constexpr int Samples = 600;
constexpr int TransitTimes = 40;
constexpr TPosition Positions[] = {poTopLeft, poTopRight, poBottomLeft, poBottomRight};
constexpr F::TCuff Wire[] = {F::LeftArm, F::RightArm, F::LeftLeg, F::RightLeg};

double Ms(QElapsedTimer &T)
{
    const double ms = double(T.nsecsElapsed()) / 1e6;
    T.restart();
    return ms;
}

// Four finished cuffs with their samples, transit times and pulse-wave records.
void Fill(std::unique_ptr<TOszProfile> (&Cuffs)[4], int MeID)
{
    for (int c = 0; c < 4; ++c) {
        TOszProfile &p = *Cuffs[c];
        p.Init(false);
        p.ME_ID = MeID;
        p.PA_ID = 900001;
        for (int i = 0; i < Samples; ++i)
            p.HandleData(0x50, F::Sample(Wire[c], 200 - i / 5, 1 + (i * 7) % 90, 8 + i % 20));
        p.HandleData(0x80, F::Result(Wire[c], 45, 82, 70, 97));
        if (IsArm(Positions[c]))
            for (int i = 0; i < TransitTimes; ++i)
                p.HandlePWVData(0x60, F::TransitTime(Wire[c], 0x12, 0x30 + i, 100 + i % 20));
        for (int r = 0; r * 20 < TOszProfile::PWADataSize; ++r) {
            QList<int> s;
            for (int i = 0; i < 20; ++i)
                s << (r * 20 + i) % 4096;
            p.HandlePWAData(F::PwaRecord(Wire[c], s));
        }
    }
}

// The time of one prepared single-row insert into osz_profiles of a stored measure, in one
// transaction (committed: rows rolled back would leave garbage for the next run to clean up), in
// ms. The rows carry the position "ZZ", apart from the measure's own.
double SingleRowInsertMs(TFBConnection &Db, int MeID, int Rows)
{
    TFBTransaction tr(Db, TFBIsolation::Snapshot);
    TFBStatement ins(tr, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) "
                                        "values (:prid, :meid, :pos, :pl, :pt, :pr)"));
    ins.ParamByName(QStringLiteral("meid")).SetAsInteger(MeID);
    ins.ParamByName(QStringLiteral("pos")).SetAsString(QStringLiteral("ZZ"));
    ins.Prepare();
    const int first = int(Db.GenId(QStringLiteral("gen_profile_id"), Rows)) - Rows;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Rows; ++i) {
        ins.ParamByName(QStringLiteral("prid")).SetAsInteger(first + 1 + i);
        ins.ParamByName(QStringLiteral("pl")).SetAsInteger(i % 90);
        ins.ParamByName(QStringLiteral("pt")).SetAsDouble(0.125);
        ins.ParamByName(QStringLiteral("pr")).SetAsInteger(150);
        ins.Execute();
    }
    const double perRow = double(t.nsecsElapsed()) / 1e6 / Rows;
    tr.Commit();
    return perRow;
}

bool Run(const QString &Name, TFBConnection &Db, int Runs)
{
    Db.ExecuteImmediate(QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size) "
                                       "values (900001, 'bench', 'Bench', 175)"));
    std::unique_ptr<QChart> charts[4];
    std::unique_ptr<TOszProfile> cuffs[4];
    for (int c = 0; c < 4; ++c) {
        charts[c] = std::make_unique<QChart>();
        cuffs[c] = std::make_unique<TOszProfile>(Positions[c], charts[c].get());
    }
    const int rows = 4 + 4 * Samples + 2 * TransitTimes;
    std::printf("%s: a measure of %d rows (4 cuffs of %d samples, %d transit times per arm, 4 blobs of %d samples)\n",
                qPrintable(Name), rows, Samples, TransitTimes, TOszProfile::PWADataSize);
    bool ok = true;
    for (int run = 0; run < Runs; ++run) {
        const int meId = 1000 + run;
        Fill(cuffs, meId);
        QElapsedTimer t;
        t.start();
        TFBTransaction tr(Db, TFBIsolation::Snapshot);
        for (auto &c : cuffs)
            c->SaveToDB(tr);
        cuffs[0]->SaveCfPwvToDb(tr, cuffs[1]->PWV20());
        const double saveMs = Ms(t);
        tr.Commit();
        const double commitMs = Ms(t);
        TFBTransaction rd(Db);
        for (auto &c : cuffs)
            c->LoadFromDB(rd, meId);
        const double loadMs = Ms(t);
        rd.Commit();
        const double insertMs = SingleRowInsertMs(Db, meId, 4 * Samples);
        const double bound = 1.5 * rows * insertMs;
        ok = ok && saveMs <= bound;
        std::printf("  run %d: single-row insert %.4f ms; save %.1f ms (bound 1.5 x rows x insert = %.1f ms: %s), "
                    "commit %.1f ms; load into 4 charts %.1f ms (4 queries, 4 fills; %d bars)\n",
                    run + 1, insertMs, saveMs, bound, saveMs <= bound ? "kept" : "EXCEEDED", commitMs, loadMs,
                    cuffs[0]->Bars->Count() + cuffs[1]->Bars->Count() + cuffs[2]->Bars->Count() +
                        cuffs[3]->Bars->Count());
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = BenchMeasures::RunsArg(argc, argv, 3);
    PatientSizeProc = [] { return 175.0; };
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vitalog5.fdb");
    bool ok = true;
    try {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/abi_store_bench.fdb");
        QFile::remove(path);
        if (!QFile::copy(shipped, path)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(shipped));
            return 1;
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            TFBConnection db;
            db.SetDatabase(path);
            db.SetUserName(QStringLiteral("SYSDBA"));
            db.Connect();
            ok = Run(QStringLiteral("embedded"), db, runs) && ok;
        }
        std::printf("  left for isql-fb: echo \"select pos, count(*) from osz_profiles group by pos; "
                    "select pos, count(*) from pwts group by pos; select me_id, octet_length(pwa_left_top), "
                    "octet_length(pwa_right_top), octet_length(pwa_left_bottom), octet_length(pwa_right_bottom) "
                    "from measures;\" | isql-fb -u SYSDBA %s\n",
                    qPrintable(path));

        const QString server = qEnvironmentVariable("VITALOG_TEST_FB_SERVER");
        const QString data = qEnvironmentVariable("VITALOG_TEST_FB_DATA");
        if (server.isEmpty() || data.isEmpty()) {
            std::printf("server: skipped (VITALOG_TEST_FB_SERVER and VITALOG_TEST_FB_DATA are not set)\n");
        } else {
            const QString remotePath = data + QStringLiteral("/abi-bench-%1.fdb").arg(::getpid());
            if (!QFile::copy(shipped, remotePath)) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(shipped));
                return 1;
            }
            QFile::setPermissions(remotePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::WriteGroup);
            {
                TFBConnection db;
                db.SetServer(server);
                db.SetDatabase(remotePath);
                db.SetUserName(QStringLiteral("SYSDBA"));
                db.SetPassword(qEnvironmentVariable("VITALOG_TEST_FB_PASSWORD"));
                db.Connect();
                ok = Run(QStringLiteral("server ") + server, db, runs) && ok;
            }
            QFile::remove(remotePath);
        }
    } catch (const EQvuError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return ok ? 0 : 2;
}
