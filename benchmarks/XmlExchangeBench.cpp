// The patient XML exchange on a copy of the shipped database (embedded): export and import
// (parse included) of an SpO2 period of 86,400 samples and of one of 8,640, and of an ABI
// patient with 200 measures of 400 profile points each. Prints each time, and the ratio of the
// two SpO2 sizes each way (ten times the samples should take at most twelve times as long).
//
// usage: xml_exchange_bench [--runs R]   (the shipped database: ../bin/vitalog5.fdb)

#include "BenchMeasures.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/xml/QvuXmlBaum.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/main/UntXmlExport.h"
#include "vitalog/main/UntXmlImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The best of Runs timings of Work, in milliseconds.
double Best(int Runs, const std::function<void()> &Work)
{
    // Larger than any real timing, so the first run always replaces it. Runs has to be at least 1,
    // otherwise this start value is returned.
    double best = 1e18;
    for (int r = 0; r < Runs; ++r) {
        QElapsedTimer t;
        t.start();
        Work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Every existing patient number is stored anew.
int AnswerNewPatient(const QString &, const QString &, const QString &, unsigned, QWidget *)
{
    // Answers in place of a user, since an offscreen run has nobody to close a message box.
    return -2;
}

// PaID serves as patient id, patient number and period id alike, so it must be free in both
// tables. Both rows are committed together.
void AddSpO2Patient(TFBConnection &Db, int PaID, int Seconds)
{
    // Two bytes per second, SpO2 then pulse, so 86,400 seconds make 172,800 bytes. Second 10 puts
    // 90 + 1 = 91 into byte 20 and 60 + 10 = 70 into byte 21. All values stay below 128 and so fit
    // a signed char.
    QByteArray blob(2 * Seconds, '\0');
    for (int s = 0; s < Seconds; ++s) {
        blob[2 * s] = char(90 + s % 9);
        blob[2 * s + 1] = char(60 + s % 23);
    }
    TFBTransaction tr(Db, TFBIsolation::Snapshot);
    TFBStatement pa(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values (:id, :no, 'SpO2')"));
    pa.ParamByName(QStringLiteral("id")).SetAsInteger(PaID);
    pa.ParamByName(QStringLiteral("no")).SetAsString(QString::number(PaID));
    pa.Execute();
    TFBStatement pe(tr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, o2rawdata) "
                                       "values (:id, :id, '2024-03-04 21:30:00', '2024-03-05 21:29:59', 'O', :raw)"));
    pe.ParamByName(QStringLiteral("id")).SetAsInteger(PaID);
    pe.ParamByName(QStringLiteral("raw")).SetAsBytes(blob);
    pe.Execute();
    tr.Commit();
}

// Inserts Measures rows and Measures x Points profile rows, 80,000 for 200 x 400, in one
// transaction. The two statements are created once and only get new parameter values in the loops.
void AddAbiPatient(TFBConnection &Db, int PaID, int Measures, int Points)
{
    TFBTransaction tr(Db, TFBIsolation::Snapshot);
    TFBStatement pa(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size) values (:id, :no, 'ABI', 175)"));
    pa.ParamByName(QStringLiteral("id")).SetAsInteger(PaID);
    pa.ParamByName(QStringLiteral("no")).SetAsString(QString::number(PaID));
    pa.Execute();
    // The measure id is also the offset in minutes, which gives each measure its own date one
    // minute after the previous one. Id 500001 falls on 2024-12-13 13:21.
    TFBStatement me(tr, QStringLiteral("insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top) "
                                       "values (:me, :pa, dateadd(:me minute to timestamp '2024-01-01 08:00'), 120, 80)"));
    // The column pr is bound as :pr2, because :pr already carries the key pr_id.
    TFBStatement pr(tr, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (:pr, :me, 'LT', "
                                       ":pl, :pt, :pr2)"));
    // Runs on across all measures and is raised before use, so the keys are unique: 1000001 to
    // 1080000 for 200 x 400 points.
    int prId = 1000000;
    for (int m = 1; m <= Measures; ++m) {
        const int meId = 500000 + m; // above what the imports take from the generator
        me.ParamByName(QStringLiteral("me")).SetAsInteger(meId);
        me.ParamByName(QStringLiteral("pa")).SetAsInteger(PaID);
        me.Execute();
        for (int p = 0; p < Points; ++p) {
            pr.ParamByName(QStringLiteral("pr")).SetAsInteger(++prId);
            pr.ParamByName(QStringLiteral("me")).SetAsInteger(meId);
            pr.ParamByName(QStringLiteral("pl")).SetAsInteger(p);
            pr.ParamByName(QStringLiteral("pt")).SetAsDouble(p * 0.025);
            // Repeats from 40 to 159 every 120 points: point 130 gets 40 + 10 = 50.
            pr.ParamByName(QStringLiteral("pr2")).SetAsInteger(40 + p % 120);
            pr.Execute();
        }
    }
    tr.Commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = BenchMeasures::RunsArg(argc, argv, 3);
    QTemporaryDir dir;
    const QString path = BenchMeasures::CopyShippedDb(dir);
    if (path.isEmpty())
        return 1;

    // Comes before the data module is created; its counterpart FinalizeDMMainUnit follows after
    // the module is deleted.
    InitDMMainUnit(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    auto *dm = new TDMMain;
    dm->Connection().SetDatabase(path);
    dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
    dm->Connection().Connect();
    // Has to be in place before the first import: the patients exported below are still in the
    // database, so their numbers are met again.
    MsgBox2Proc = AnswerNewPatient;

    // These ids are repeated in the table of cases below and have to match it. The second
    // recording is exactly a tenth of the first, which the ratio at the end relies on.
    AddSpO2Patient(dm->Connection(), 100010, O2MaxSeconds);
    AddSpO2Patient(dm->Connection(), 100011, O2MaxSeconds / 10);
    AddAbiPatient(dm->Connection(), 100012, 200, 400);

    // The order matters: the final ratio divides entry 0 by entry 1, so the long recording comes
    // first. Another case also needs larger time arrays and a higher loop bound.
    const struct
    {
        const char *Name;
        int PaID;
        TXmlKind Kind;
    } cases[] = {{"SpO2, 86,400 samples", 100010, xkSpO2}, {"SpO2, 8,640 samples", 100011, xkSpO2},
                 {"ABI, 200 measures x 400 points", 100012, xkAbi}};
    double exportMs[3], importMs[3];
    for (int c = 0; c < 3; ++c) {
        QString file;
        // Each run assigns the name of the file it wrote; the one from the last run is read back
        // below.
        exportMs[c] = Best(runs, [&] { file = WriteXmlFile(dm->Transaction(), cases[c].PaID, cases[c].Kind, dir.path()); });
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        // Parsing alone, printed separately so that its share of the import time can be told.
        const double parseMs = Best(runs, [&] {
            TXmlBaum tree(QString(), encUtf8);
            tree.LoadFromString(bytes);
        });
        std::printf("%-32s parse %9.1f ms\n", cases[c].Name, parseMs);
        // Parses again in each run, so every import starts from a fresh tree and its time includes
        // the parsing. File reading is not included, as the bytes are already in memory.
        importMs[c] = Best(runs, [&] {
            TXmlBaum tree(QString(), encUtf8);
            tree.LoadFromString(bytes);
            ImportXml(tree, nullptr);
        });
        std::printf("%-32s export %9.1f ms   import %9.1f ms   (%lld bytes)\n", cases[c].Name, exportMs[c], importMs[c],
                    qint64(bytes.size()));
        // Shows the finished case at once, while the next one may still take long.
        std::fflush(stdout);
    }
    // Linear cost gives x10: 500 ms against 50 ms, for example. The bound of x12 is only printed
    // and does not affect the exit code.
    std::printf("SpO2 86,400 / 8,640 samples: export x%.1f, import x%.1f (at most x12 each)\n", exportMs[0] / exportMs[1],
                importMs[0] / importMs[1]);
    // Deleted by hand so that the module goes before its unit is finalized and before the
    // temporary directory with the database is removed.
    delete dm;
    FinalizeDMMainUnit();
    return 0;
}
