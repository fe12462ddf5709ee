// Storing benchmark of the device read-outs: a full new-format RI-2430 read-out (570 readings)
// stored as a new period, and a 1,000-record Tonara read-out merged into a period that already
// holds half of it, each into a copy of the shipped database (embedded). The read-outs come from
// the device simulators over a pseudo-terminal; only the storing is timed. Prints the time per
// read-out beside the time the serial transfer of the same read-out takes at the device's baud
// rate (8 data bits, 2 stop bits: 11 bits a character).
//
// usage: device_store_bench [--runs R]   (the shipped database: ../bin/vitalog5.fdb)

#include "BenchMeasures.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuComPort.h"
#include "support/RI2430Simulator.h"
#include "support/TonaraSimulator.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/UntDMDeviceHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

TDateTime BenchNow()
{
    return EncodeDateTime(2024, 12, 31, 23, 0, 0);
}

double TransferSeconds(qint64 Characters, int Baud)
{
    return double(Characters) * 11.0 / Baud;
}

void Exec(TFBConnection &Db, const QString &Sql)
{
    TFBTransaction tr(Db);
    TFBStatement st(tr, Sql);
    st.Execute();
    tr.Commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = BenchMeasures::RunsArg(argc, argv, 5);
    QTemporaryDir dir;
    const QString path = BenchMeasures::CopyShippedDb(dir);
    if (path.isEmpty())
        return 1;
    TFBConnection db;
    db.SetDatabase(path);
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.Connect();
    Exec(db, QStringLiteral("insert into patients (pa_id, pa_no, name) values (1000, '1000-B', 'Bench')"));
    // The program's device host with the bench patient as the current one.
    struct TBenchHost : TDMDeviceHost
    {
        int CurrentPatient() override { return 1000; }
    } host;
    SetDeviceHost(&host);

    // RI-2430: 570 readings, every 2.5 minutes from 08:00.
    TRI2430Simulator recorder;
    TSimPlan2430 plan;
    plan.ID = 1000;
    recorder.SetPlan(plan);
    QList<TSimReading2430> readings;
    const QDateTime first(QDate(2024, 3, 5), QTime(8, 0));
    for (int i = 0; i < 570; ++i) {
        TSimReading2430 r;
        r.Sys = 110 + i % 50;
        r.Dia = 70 + i % 20;
        r.Puls = 60 + i % 30;
        r.Err = i % 37 == 0 ? 3 : 0;
        r.Event = i % 41 == 0 ? 1 : 0;
        r.IHB = i % 13 == 0 ? 1 : 0;
        r.DateTime = first.addSecs(i * 150);
        r.ID = 1000;
        readings << r;
    }
    recorder.SetReadings(readings);
    recorder.Start();
    TDevRI2430 ri;
    TComPort *port = ri.SetChannel(std::make_unique<TComPort>());
    port->Connect(recorder.SlavePath(), 9600, 8, paNone, sb2);
    TCond2430 cond;
    ri.GetCondition2(cond);
    ri.ReadData2();
    port->Disconnect();
    recorder.Stop();
    if (ri.Measures().size() != 570) {
        std::fprintf(stderr, "read-out gave %d readings\n", int(ri.Measures().size()));
        return 1;
    }
    TCond2430 limits;
    limits.StartTime1 = 7;
    limits.StartTime2 = 22;
    ri.SetTimeLimits(limits);
    double riMs = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        if (ri.MeasuresToDB(db) == 0) {
            std::fprintf(stderr, "RI-2430 store failed\n");
            return 1;
        }
        riMs += double(t.nsecsElapsed()) / 1e6;
    }
    riMs /= runs;
    const qint64 riChars = 570 * 30 + 16;
    std::printf("RI-2430 read-out, 570 readings (new format): store %.1f ms per read-out; "
                "serial transfer at 9600 baud %.1f s (store = %.2f %% of it)\n",
                riMs, TransferSeconds(riChars, 9600), riMs / 10.0 / TransferSeconds(riChars, 9600));

    // Tonara: 1,000 records, one every 3 hours back from the end of the year.
    TTonaraSimulator monitor;
    QList<TSimReadingTon> records;
    const QDateTime last(QDate(2024, 12, 31), QTime(20, 0));
    for (int i = 999; i >= 0; --i) {
        const QDateTime at = last.addSecs(-qint64(i) * 3 * 3600);
        TSimReadingTon r;
        r.Sys = 115 + i % 40;
        r.Dia = 72 + i % 18;
        r.Puls = 58 + i % 25;
        r.Err = i % 53 == 0 ? 2 : 0;
        r.IHB = i % 17 == 0 ? 1 : 0;
        r.Month = at.date().month();
        r.Day = at.date().day();
        r.Hour = at.time().hour();
        r.Minute = at.time().minute();
        records << r;
    }
    TDevTonara ton;
    TTonaraTiming timing;
    timing.NowProc = &BenchNow;
    ton.SetTiming(timing);
    auto readTonara = [&](const QList<TSimReadingTon> &Records) {
        monitor.SetReadings(Records);
        monitor.Start();
        ton.SetChannel(std::make_unique<TComPort>())->Connect(monitor.SlavePath(), 4800, 8, paNone, sb2);
        ton.ReadData();
        monitor.Stop();
    };
    double tonMs = 0;
    for (int r = 0; r < runs; ++r) {
        // A period holding every second record, then the whole read-out merged into it.
        QList<TSimReadingTon> half;
        for (int i = 0; i < records.size(); i += 2)
            half << records.at(i);
        readTonara(half);
        const int pe = ton.MeasuresToDB(db);
        readTonara(records);
        if (pe == 0 || ton.Measures().size() != 1000) {
            std::fprintf(stderr, "Tonara set-up failed (%d readings)\n", int(ton.Measures().size()));
            return 1;
        }
        QElapsedTimer t;
        t.start();
        if (!ton.UpdatePE(db, pe)) {
            std::fprintf(stderr, "Tonara merge failed\n");
            return 1;
        }
        tonMs += double(t.nsecsElapsed()) / 1e6;
    }
    tonMs /= runs;
    const qint64 tonChars = 1000 * 32 + 10;
    std::printf("Tonara merge, 1,000 records (500 updated, 500 inserted): %.1f ms per read-out; "
                "serial transfer at 4800 baud %.1f s (merge = %.2f %% of it)\n",
                tonMs, TransferSeconds(tonChars, 4800), tonMs / 10.0 / TransferSeconds(tonChars, 4800));
    db.Disconnect();
    return 0;
}
