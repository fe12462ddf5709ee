// A full 24-hour SpO2 recording (86,400 samples, 230,400 stream bytes) from the recorder
// simulator to the charts: read-out over a pseudo-terminal, storing with its events into an
// embedded copy of the product database, recompute, and the chart curves at averaging factors
// 1 and 5. Prints the time of each step.
//
//   build/benchmarks/spo2_bench [path of vitalog5.fdb]

#include "qvu/db/QvuFBStatement.h"
#include "support/CMS50FSimulator.h"
#include "vitalog/devices/BibCMS50F.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/devices/UntDMDeviceHost.h"

#include <QApplication>
#include <QChart>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Shared stopwatch for all steps. Each Step call restarts it, so a printed time runs from the
// previous Step, or from an explicit restart in main.
QElapsedTimer gClock;
// The readers' default transaction, as the data module keeps one.
TFBTransaction *gDefault = nullptr;

// The clock is read first and restarted last, so printing is not charged to the next step.
// Building Detail happens before the call and does count towards the current step.
void Step(const char *What, const QString &Detail = QString())
{
    std::printf("%-44s %8.1f ms  %s\n", What, double(gClock.nsecsElapsed()) / 1e6, qPrintable(Detail));
    std::fflush(stdout);
    gClock.restart();
}

// A night: SpO2 around 95 with a desaturation every 10 minutes, a short gap every hour.
QList<TCMS50FSimulator::TSample> Night()
{
    QList<TCMS50FSimulator::TSample> samples;
    samples.reserve(O2MaxSeconds);
    for (int s = 0; s < O2MaxSeconds; ++s) {
        // The gap comes first in the chain: seconds 0 to 19 of every hour give 127/255. A dip
        // fills seconds 300 to 319 of every 600, so it never meets a gap. Second 301 gives SpO2 86
        // + 1 = 87 and pulse 70 + 1 = 71; outside both, the values stay within 94 to 97 and 60 to
        // 70.
        if (s % 3600 < 20)
            samples.append({127, 255});
        else if (s % 600 >= 300 && s % 600 < 320)
            samples.append({quint8(86 + s % 3), quint8(70 + s % 5)});
        else
            samples.append({quint8(94 + s % 4), quint8(60 + s % 11)});
    }
    return samples;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set
    // before. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString shipped = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VITALOG_SHIPPED_DB);
    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its directory is deleted.
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("vitalog5.fdb"));
    if (!QFile::copy(shipped, dbPath)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(shipped));
        return 1;
    }
    // QFile::copy takes over the permissions of the source, and a read-only copy could not be
    // written to.
    QFile::setPermissions(dbPath, QFile::ReadOwner | QFile::WriteOwner);
    // The embedded engine runs in this process and takes its lock directory from the environment,
    // so this has to precede Connect.
    qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock")).toLocal8Bit());

    TCMS50FSimulator sim;
    sim.SetRecording(QDateTime(QDate(2024, 3, 4), QTime(21, 30, 0)), Night());
    sim.Start();

    TFBConnection db;
    db.SetDatabase(dbPath);
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.Connect();
    // Has to follow db, because it refers to the connection and must be destroyed first.
    TFBTransaction defaultTransaction(db);
    // The program's device host with the bench's default transaction.
    struct TBenchHost : TDMDeviceHost
    {
        // Reads the pointer at the time of the call, so the host can be registered before gDefault
        // is set.
        TFBTransaction *DefaultTransaction() override { return gDefault; }
    } host;
    SetDeviceHost(&host);
    gDefault = &defaultTransaction;
    // SaveToDB further down stores the recording under this pa_id, so the row has to exist by
    // then.
    db.ExecuteImmediate(QStringLiteral("insert into patients (pa_id, pa_no, name) values (900001, 'bench', 'Bench')"));

    gClock.start();
    TDevCMS50F dev;
    dev.Channel()->Connect(sim.SlavePath(), 115200, 8, paNone, sb1);
    dev.AskForStartTime();
    Step("start time (one 100 ms exchange)");
    dev.AskForStorageData();
    // Taken before Step, which would reset the clock. The detail text subtracts the two fixed
    // waits from it, leaving the time that depends on the amount of data.
    const double readMs = double(gClock.nsecsElapsed()) / 1e6;
    Step("read-out (incl. the 1000 ms end silence)",
         QStringLiteral("%1 bytes, %2 samples; %3 ms without the silence")
             .arg(dev.Buf().size())
             .arg(dev.Measures().size())
             .arg(readMs - dev.Timing().SilenceEnd - dev.Timing().ReplyWait, 0, 'f', 1));
    // An incomplete read-out would make the times of all later steps incomparable, so the bench
    // stops here.
    if (dev.Measures().size() != size_t(O2MaxSeconds)) {
        std::fprintf(stderr, "read %zu samples\n", dev.Measures().size());
        return 1;
    }

    const int peId = dev.SaveToDB(db, 900001);
    Step("store (statistics, blob, events, commit)");
    {
        TFBTransaction tr(db);
        TFBStatement st(tr, QStringLiteral("select count(*) from o2events where pe_id = :pe_id"));
        st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(peId);
        st.Execute();
        std::printf("  %d events stored\n", st.Fields(0).AsInteger());
    }
    // Drops the time spent counting and printing the events, which would otherwise be added to
    // "load blob".
    gClock.restart();

    TO2RawData raw;
    {
        TFBTransaction tr(db);
        LoadO2RawData(tr, peId, raw);
    }
    Step("load blob");
    {
        // Events and summary are written in one transaction: the statistics returned by the
        // recompute go straight into the period row, and one commit makes both visible together.
        TFBTransaction tr(db, TFBIsolation::Snapshot);
        const TO2Statistics stats = RecalcO2Events(tr, peId, raw);
        UpdateO2Period(peId, raw, tr, stats);
        tr.Commit();
    }
    Step("recompute events and summary, update, commit");

    // Has to be the same moment as the one given to SetRecording, since the curves are placed on
    // the time axis from it.
    const TDateTime start = EncodeDateTime(2024, 3, 4, 21, 30, 0);
    for (int factor : {1, 5}) {
        const TO2Curve o2 = O2Curve(raw, o2cO2, start, factor);
        const TO2Curve puls = O2Curve(raw, o2cPuls, start, factor);
        Step(factor == 1 ? "curves SpO2 + pulse, factor 1" : "curves SpO2 + pulse, factor 5",
             QStringLiteral("%1 + %2 points in %3 + %4 pieces")
                 .arg(o2.PointCount())
                 .arg(puls.PointCount())
                 .arg(o2.Pieces.size())
                 .arg(puls.Pieces.size()));
        // The whole filler as the SpO2 view calls it: blob, curves, limit line, event bars.
        QChart crtO2, crtPuls;
        // Charts and lists are new in each pass, so the series count printed for factor 5 holds
        // none from factor 1.
        TLinkList o2List, pulsList;
        if (factor == 1)
            FillSpO2Charts(o2List, pulsList, peId, nullptr, &crtPuls, &crtO2, start);
        else
            FillSpO2ChartsAveraged(factor, o2List, pulsList, peId, nullptr, &crtPuls, &crtO2, start);
        Step(factor == 1 ? "  FillSpO2Charts into two charts" : "  FillSpO2ChartsAveraged into two charts",
             QStringLiteral("%1 series").arg(crtO2.series().size() + crtPuls.series().size()));
    }
    return 0;
}
