// Benchmark of the SQL editor on a copy of the shipped database (embedded, offscreen): a SELECT
// of 100,000 single_measures rows opened in the editor's grid, counted, and exported as an
// INSERT script and as CSV, each step's time against a bare cursor fetch of the same rows.
// Filling the grid should stay within 2 times the fetch, each export within 3 times, and
// counting should cost one query.
//
// usage: sql_editor_bench   (the shipped database: ../bin/vitalog5.fdb)

#include "dbkeeper/QvuFraSqlEditor.h"
#include "dbkeeper/QvuFrmSqlEditor.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "BenchMeasures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

using namespace BenchMeasures;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path())); // the history file goes there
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

    TFrmSqlEditor *form = TFrmSqlEditor::ExecuteNonModal(TDbIbc::Class(), &db, false);
    TFraSqlEditor *fra = form->FraSqlEditor;
    fra->MmoSql->setPlainText(select);
    timer.restart();
    fra->ActExecSQLExecute();
    QApplication::processEvents();
    const double fill = timer.nsecsElapsed() / 1e9;
    const int rows = fra->Model() ? fra->Model()->rowCount() : 0;

    timer.restart();
    fra->ActCountRecordsExecute();
    const double count = timer.nsecsElapsed() / 1e9;

    QFile script(dir.filePath(QStringLiteral("insert.sql")));
    script.open(QIODevice::WriteOnly);
    timer.restart();
    MakeDataScriptFromSql(TDbIbc::Class(), &db, fra->Query()->SQLText(), QStringLiteral("single_measures"), {}, 0, script,
                          65001, 100, {});
    const double insert = timer.nsecsElapsed() / 1e9;
    script.close();

    timer.restart();
    fra->ExportTable(ExportClassOf<TCsvTableExport>(), dir.filePath(QStringLiteral("rows.csv")));
    const double csv = timer.nsecsElapsed() / 1e9;

    std::printf("bare fetch of %d rows: %.3f s\n", MeasureRows, bare);
    std::printf("grid filled with %d rows: %.3f s, ratio %.2f (needs <= 2)\n", rows, fill, fill / bare);
    std::printf("count (one query): %.3f s -> %s\n", count, qPrintable(fra->BtnCount->text()));
    std::printf("INSERT script: %.3f s, ratio %.2f (needs <= 3), %.1f MB\n", insert, insert / bare,
                script.size() / 1048576.0);
    std::printf("CSV export: %.3f s, ratio %.2f (needs <= 3), %.1f MB\n", csv, csv / bare,
                QFile(dir.filePath(QStringLiteral("rows.csv"))).size() / 1048576.0);
    std::fflush(stdout);
    fra->Rollback(); // nothing to ask about when the window closes
    form->close();
    return 0;
}
