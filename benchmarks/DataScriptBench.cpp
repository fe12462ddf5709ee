// Benchmark of the administration tool's scripts on a copy of the shipped database (embedded):
// - an INSERT data script of 100,000 single_measures rows (MakeDataScriptFromSql) against a
//   bare cursor fetch of the same rows, with the resident memory before and after;
// - the blob update statements of a 172,800-byte SpO2 recording;
// - a 10,000-statement insert script through ExecuteScript against a bare TFBScript run, and
//   isql-fb -i on the same script beside them.
//
// usage: data_script_bench   (the shipped database: ../bin/vitalog5.fdb)

#include "qvu/dbadmin/QvuIbc.h"
#include "BenchMeasures.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuFBStatement.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace BenchMeasures;

namespace {

// Times three script paths of the administration tool on one database copy, in a fixed order. The
// filled rows are fetched bare first and then written as an insert script, a blob held in memory
// is turned into update statements, and one list of inserts runs through two script runners. Both
// runners roll back, so they meet the same empty table. The connection is closed before isql-fb
// gets the file. The ratios are only printed: the exit code is 1 when the copy cannot be made and
// 0 otherwise.
constexpr int ScriptStatements = 10000;

// Takes the number from the VmRSS line, which Linux gives in kB: "VmRSS:    51200 kB" loses its
// first 6 characters, is trimmed and split at the blank, giving 51200. Returns 0 when the file
// cannot be opened or has no such line.
long ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform while it is constructed. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = CopyShippedDb(dir);
    if (path.isEmpty())
        return 1;
    TFBConnection db;
    db.SetDatabase(path);
    db.Connect();
    FillMeasures(db);
    const QString select = QStringLiteral("select * from single_measures where pe_id = 900001 order by me_id");

    const double bare = BareFetch(db, select);
    QElapsedTimer timer;

    // Taken after the bare fetch, so memory that the fetch left resident already counts in the
    // base value.
    const long before = ResidentKb();
    QFile out(dir.filePath(QStringLiteral("data.sql")));
    out.open(QIODevice::WriteOnly);
    timer.restart();
    MakeDataScriptFromSql(TDbIbc::Class(), &db, select, QStringLiteral("single_measures"), {QStringLiteral("ME_ID")}, 0, out,
                          65001, 1000, {});
    // Read before close(), so writing out what QFile still buffers is not timed.
    const double script = timer.nsecsElapsed() / 1e9;
    out.close();
    const long after = ResidentKb();
    // A rate is rows over seconds, so the ratio of script rate to bare rate is bare / script: 0.2
    // s bare and 0.5 s for the script give 0.40.
    std::printf("data script: %d rows, bare fetch %.0f rows/s, script %.0f rows/s, ratio %.2f (needs >= 0.33); "
                "%.1f MB written; resident %ld KB -> %ld KB\n",
                MeasureRows, MeasureRows / bare, MeasureRows / script, bare / script, out.size() / 1048576.0, before, after);

    // The blob update statements of a full-day SpO2 recording.
    QByteArray blob(172800, Qt::Uninitialized);
    // A repeatable pattern: 7 is odd, so 256 successive bytes take every value once before it
    // repeats. Byte 37 is 259 & 255 = 3.
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 7) & 0xFF);
    QBuffer in(&blob);
    in.open(QIODevice::ReadOnly);
    QBuffer blobScript;
    blobScript.open(QIODevice::WriteOnly);
    timer.restart();
    MakeFbBlobUpdateScript(QStringLiteral("periods"), QStringLiteral("o2rawdata"), QStringLiteral("pe_id = 900001"), 65001,
                           blobScript, in, true);
    std::printf("blob update script: 172,800 bytes in %.2f ms, %lld statements\n", timer.nsecsElapsed() / 1e6,
                static_cast<long long>(blobScript.data().count('\n')));

    // A 10,000-statement insert script.
    db.ExecuteImmediate(QStringLiteral("create table bench_script (id integer, txt varchar(40))"));
    // One complete statement per entry: ExecuteScript takes the list, TFBScript and isql-fb the
    // joined text.
    QStringList lines;
    for (int i = 0; i < ScriptStatements; ++i)
        lines << QStringLiteral("insert into bench_script values (%1, 'row %1');").arg(i);
    const QString text = lines.join(QLatin1Char('\n'));
    double bareScript = 0, execScript = 0;
    {
        TFBTransaction tr(db, TFBIsolation::Snapshot);
        TFBScript runner(tr);
        timer.restart();
        runner.Execute(text);
        bareScript = timer.nsecsElapsed() / 1e9;
        // The rollback comes after the time is taken and empties the table again for the second
        // runner.
        tr.Rollback();
    }
    {
        TFBTransaction tr(db, TFBIsolation::Snapshot);
        QStringList output;
        timer.restart();
        const TDbScriptResult result = TDbIbc::Class()->ExecuteScript(&tr, lines, &output, [](const QString &, int, bool &) {});
        execScript = timer.nsecsElapsed() / 1e9;
        tr.Rollback();
        if (result != srOK)
            std::printf("ExecuteScript failed:\n%s\n", qPrintable(output.join(QLatin1Char('\n'))));
    }
    std::printf("script: %d statements, TFBScript %.0f/s, ExecuteScript %.0f/s, ratio %.2f (needs >= 0.80)\n",
                ScriptStatements, ScriptStatements / bareScript, ScriptStatements / execScript, bareScript / execScript);
    // isql-fb is a process of its own, so the embedded attachment is given up before it opens the
    // same file.
    db.Disconnect();
    QFile scriptFile(dir.filePath(QStringLiteral("script.sql")));
    scriptFile.open(QIODevice::WriteOnly);
    scriptFile.write(text.toUtf8() + "\nrollback;\n");
    scriptFile.close();
    timer.restart();
    // The time includes starting the process and attaching. execute() returns -2 when the program
    // cannot be started, so the rate counts only beside exit 0.
    const int rc = QProcess::execute(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                                 QStringLiteral("-i"), scriptFile.fileName(), path});
    std::printf("isql-fb -i: %.0f statements/s (exit %d)\n", ScriptStatements / (timer.nsecsElapsed() / 1e9), rc);
    return 0;
}
