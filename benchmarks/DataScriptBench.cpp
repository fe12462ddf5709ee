// Benchmark of the administration tool's scripts on a copy of the shipped database (embedded):
// - an INSERT data script of 100,000 single_measures rows (MakeDataScriptFromSql) against a
//   bare cursor fetch of the same rows, with the resident memory before and after;
// - the blob update statements of a 172,800-byte SpO2 recording;
// - a 10,000-statement insert script through ExecuteScript against a bare TFBScript run, and
//   isql-fb -i on the same script beside them.
//
// usage: data_script_bench   (the shipped database: ../bin/vitalog5.fdb)

#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuFBStatement.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int MeasureRows = 100000;
constexpr int ScriptStatements = 10000;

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

void FillMeasures(TFBConnection &Db)
{
    TFBTransaction tr(Db, TFBIsolation::Snapshot);
    TFBStatement pa(tr, QStringLiteral("insert into patients (pa_id, pa_no, pa_no_sort, name) values (900001, 'B1', 'B1', 'Bench')"));
    pa.Execute();
    TFBStatement pe(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date) "
                                       "values (900001, 900001, '3', '2024-01-01 08:00', '2024-01-02 08:00')"));
    pe.Execute();
    TFBStatement st(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, ihb, exclude, "
                                       "date_time, nightflag, remarks, ismanually) values (:id, 900001, :sys, :dia, :map, "
                                       ":pulse, 0, 0, :dt, 0, :rem, 0)"));
    for (int i = 0; i < MeasureRows; ++i) {
        st.ParamByName(QStringLiteral("id")).SetAsInteger(900000 + i);
        st.ParamByName(QStringLiteral("sys")).SetAsInteger(110 + i % 60);
        st.ParamByName(QStringLiteral("dia")).SetAsInteger(70 + i % 30);
        st.ParamByName(QStringLiteral("map")).SetAsInteger(90 + i % 20);
        st.ParamByName(QStringLiteral("pulse")).SetAsInteger(60 + i % 40);
        st.ParamByName(QStringLiteral("dt")).SetAsQDateTime(QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(i * 60));
        if (i % 10 == 0)
            st.ParamByName(QStringLiteral("rem")).SetAsString(QStringLiteral("Bemerkung %1").arg(i));
        else
            st.ParamByName(QStringLiteral("rem")).SetNull();
        st.Execute();
    }
    tr.Commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vitalog5.fdb");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    if (!QFile::copy(shipped, path)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(shipped));
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TFBConnection db;
    db.SetDatabase(path);
    db.Connect();
    FillMeasures(db);
    const QString select = QStringLiteral("select * from single_measures where pe_id = 900001 order by me_id");

    // Bare cursor fetch, every column read.
    QElapsedTimer timer;
    timer.start();
    {
        TFBTransaction tr(db);
        tr.SetReadOnly(true);
        TFBStatement st(tr, select);
        st.Open();
        qint64 sum = 0;
        while (st.Next()) {
            for (int c = 0; c < st.FieldCount(); ++c)
                sum += st.Fields(c).Value().toString().size();
        }
        Q_UNUSED(sum);
    }
    const double bare = timer.nsecsElapsed() / 1e9;

    const long before = ResidentKb();
    QFile out(dir.filePath(QStringLiteral("data.sql")));
    out.open(QIODevice::WriteOnly);
    timer.restart();
    MakeDataScriptFromSql(TDbIbc::Class(), &db, select, QStringLiteral("single_measures"), {QStringLiteral("ME_ID")}, 0, out,
                          65001, 1000, {});
    const double script = timer.nsecsElapsed() / 1e9;
    out.close();
    const long after = ResidentKb();
    std::printf("data script: %d rows, bare fetch %.0f rows/s, script %.0f rows/s, ratio %.2f (needs >= 0.33); "
                "%.1f MB written; resident %ld KB -> %ld KB\n",
                MeasureRows, MeasureRows / bare, MeasureRows / script, bare / script, out.size() / 1048576.0, before, after);

    // The blob update statements of a full-day SpO2 recording.
    QByteArray blob(172800, Qt::Uninitialized);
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
    db.Disconnect();
    QFile scriptFile(dir.filePath(QStringLiteral("script.sql")));
    scriptFile.open(QIODevice::WriteOnly);
    scriptFile.write(text.toUtf8() + "\nrollback;\n");
    scriptFile.close();
    timer.restart();
    const int rc = QProcess::execute(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                                 QStringLiteral("-i"), scriptFile.fileName(), path});
    std::printf("isql-fb -i: %.0f statements/s (exit %d)\n", ScriptStatements / (timer.nsecsElapsed() / 1e9), rc);
    return 0;
}
