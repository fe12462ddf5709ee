// The spreadsheet export in a copy of the shipped database (embedded): one patient with 40
// self-measurement periods of 600 readings and 20 weights each, and 50 marked patients with
// 2 periods each (one sheet per patient). Beside each export the wrapper alone is filled with
// the same cells in the same run (texts as texts, typed values as typed values, each with its
// number format); both are given per 10,000 cells. The export may take at most twice the wrapper alone. The engine's own fetch
// of the readings is given too: it is part of the export's time and not of the wrapper's.
//
// usage: excel_export_bench [--runs R]   (the shipped database: ../bin/vitalog5.fdb)

#include "BenchMeasures.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/export/QvuExcel.h"
#include "vitalog/main/UntExcelExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using BenchMeasures::Best;

namespace {

// Compares the spreadsheet export with plain writing of the cells it produces. The database is
// filled and committed first, then each export builds a workbook, and its first run also reads the
// finished cells back into a list of these records. FillAlone writes that list into an empty
// workbook, so an export has to run before its counterpart. Both sides create and destroy their
// workbook inside the timed part. The exit code is 2 when either export takes more than twice the
// time of its counterpart.
struct TCell
{
    // Index from 0 into WorkSheets(), while columns and rows count from 1.
    int Sheet;
    int Col;
    int Row;
    QVariant Value;
    QString Format; // empty: General
};

// Every stored cell of the workbook's sheets.
std::vector<TCell> CellsOf(TExcelWrapper &Book)
{
    std::vector<TCell> cells;
    const QStringList sheets = Book.WorkSheets();
    for (int s = 0; s < sheets.size(); ++s) {
        Book.SetWorkSheet(sheets[s]);
        // Columns 1 to 12 are read, and three rows beyond UsedRows(). An export that writes
        // further to the right needs a larger bound here, or the comparison fills fewer cells than
        // the export did.
        for (int r = 1; r <= Book.UsedRows() + 3; ++r)
            for (int c = 1; c <= 12; ++c) {
                const QVariant v = Book.GetCellValue(c, r);
                const QString format = Book.GetNumberFormat(c, r);
                // Cells without a value are left out even when they carry a number format.
                // "General" becomes an empty format, which spares FillAlone a call for it.
                if (v.isValid() && !v.isNull())
                    cells.push_back({s, c, r, v, format == QLatin1String("General") ? QString() : format});
            }
    }
    return cells;
}

// Every Sheet index in Cells must be below Sheets, since it is used directly as an index into the
// names of the new workbook.
void FillAlone(const std::vector<TCell> &Cells, int Sheets)
{
    TExcelWrapper book;
    book.SetQuitAndSave(true);
    book.NewWorkbook(Sheets);
    const QStringList names = book.WorkSheets();
    int sheet = -1;
    for (const TCell &c : Cells) {
        // The -1 at the start forces a selection for the first cell. CellsOf delivers the cells
        // sheet by sheet, so after that the sheet is switched only when the index changes.
        if (c.Sheet != sheet)
            book.SetWorkSheet(names[sheet = c.Sheet]);
        // Text goes through SetCell and typed values through SetCellValue.
        if (c.Value.typeId() == QMetaType::QString)
            book.SetCell(c.Col, c.Row, c.Value.toString());
        else
            book.SetCellValue(c.Col, c.Row, c.Value);
        if (!c.Format.isEmpty())
            book.SetNumberFormat(c.Col, c.Row, c.Format);
    }
}

void Print(const char *What, size_t Cells, double Export, double Alone)
{
    // Scales a total to 10,000 cells: with 40,000 cells the factor is 0.25, so 800 ms are printed
    // as 200 ms.
    const double per10k = 10000.0 / double(Cells);
    std::printf("%s %zu cells, export %8.1f ms (%6.1f ms per 10,000 cells), wrapper alone %8.1f ms (%6.1f), ratio %.2f\n", What,
                Cells, Export, Export * per10k, Alone, Alone * per10k, Export / Alone);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = BenchMeasures::RunsArg(argc, argv, 3);
    QTemporaryDir dir;
    const QString path = BenchMeasures::CopyShippedDb(dir);
    if (path.isEmpty())
        return 1;
    TFBConnection db;
    db.SetDatabase(path);
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.Connect();
    {
        // The filling has its own transaction in its own block. It is committed before the reading
        // transaction below starts, so that one sees all rows.
        TFBTransaction tr(db, TFBIsolation::Snapshot);
        TFBStatement pa(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (:id, :no, :name, 'Hans')"));
        TFBStatement pe(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, remarks) "
                                           "values (:id, :pa, 'C', :start, :start, 'Bemerkung')"));
        TFBStatement sm(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, "
                                           "nightflag) values (:id, :pe, :sys, :dia, :map, 70, 0, :t, 0)"));
        TFBStatement we(tr, QStringLiteral("insert into weights (we_id, pe_id, weight, exclude, date_time) values (:id, :pe, :w, 0, :t)"));
        // The counters run on across all patients and are raised before use, so the first period
        // gets the number 1001.
        int peId = 1000, meId = 1000000, weId = 1000000;
        auto addPatient = [&](int PaId, int Periods, int Readings) {
            pa.ParamByName(QStringLiteral("id")).SetAsInteger(PaId);
            pa.ParamByName(QStringLiteral("no")).SetAsString(QStringLiteral("B-%1").arg(PaId));
            pa.ParamByName(QStringLiteral("name")).SetAsString(QStringLiteral("Meier%1").arg(PaId));
            pa.Execute();
            for (int p = 0; p < Periods; ++p) {
                // Periods start 10 days apart. 600 readings at 10-minute steps end after 359,400
                // s, a little over 4 days, so the periods of a patient do not overlap.
                const QDateTime start(QDate(2020, 1, 1).addDays(p * 10), QTime(8, 0));
                pe.ParamByName(QStringLiteral("id")).SetAsInteger(++peId);
                pe.ParamByName(QStringLiteral("pa")).SetAsInteger(PaId);
                pe.ParamByName(QStringLiteral("start")).SetAsQDateTime(start);
                pe.Execute();
                for (int r = 0; r < Readings; ++r) {
                    sm.ParamByName(QStringLiteral("id")).SetAsInteger(++meId);
                    sm.ParamByName(QStringLiteral("pe")).SetAsInteger(peId);
                    sm.ParamByName(QStringLiteral("sys")).SetAsInteger(110 + r % 50);
                    sm.ParamByName(QStringLiteral("dia")).SetAsInteger(70 + r % 30);
                    sm.ParamByName(QStringLiteral("map")).SetAsInteger(90 + r % 20);
                    sm.ParamByName(QStringLiteral("t")).SetAsQDateTime(start.addSecs(r * 600));
                    sm.Execute();
                }
                for (int w = 0; w < 20; ++w) {
                    we.ParamByName(QStringLiteral("id")).SetAsInteger(++weId);
                    we.ParamByName(QStringLiteral("pe")).SetAsInteger(peId);
                    // Twenty weights one hour apart, rising from 80.0 to 81.9.
                    we.ParamByName(QStringLiteral("w")).SetAsDouble(80 + w * 0.1);
                    we.ParamByName(QStringLiteral("t")).SetAsQDateTime(start.addSecs(w * 3600));
                    we.Execute();
                }
            }
        };
        // This patient has to be added first: its 40 periods then get the numbers 1001 to 1040,
        // which the two fetch loops below use as fixed bounds. The 50 others follow with 1041 to
        // 1140.
        addPatient(90001, 40, 600);
        for (int i = 0; i < 50; ++i)
            addPatient(100 + i, 2, 600);
        tr.Commit();
    }
    TFBTransaction tr(db);

    const double bare = Best(runs, [&] {
        // Adding 0 makes the sort key an expression, so the engine cannot follow an index on
        // date_time and has to sort the rows.
        TFBStatement st(tr, QStringLiteral("select * from single_measures where pe_id = :peid order by date_time + 0"));
        for (int pe = 1001; pe <= 1040; ++pe) {
            st.ParamByName(QStringLiteral("peid")).SetAsInteger(pe);
            st.Open();
            while (st.Next())
                for (int c = 0; c < st.FieldCount(); ++c)
                    (void)st.Fields(c).Value();
        }
    });
    std::printf("the engine's fetch of the one patient's readings: %.1f ms with every value read", bare);
    // The same fetch without touching a field. The difference between the two printed times is the
    // cost of reading the values.
    const double bare0 = Best(runs, [&] {
        TFBStatement st(tr, QStringLiteral("select * from single_measures where pe_id = :peid order by date_time + 0"));
        for (int pe = 1001; pe <= 1040; ++pe) {
            st.ParamByName(QStringLiteral("peid")).SetAsInteger(pe);
            st.Open();
            while (st.Next()) {}
        }
    });
    std::printf(", %.1f ms without\n", bare0);
    // One patient.
    std::vector<TCell> cells;
    const double exportOne = Best(runs, [&] {
        TExcelWrapper book;
        book.SetQuitAndSave(true);
        book.NewWorkbook(3);
        book.SetWorkSheet(book.WorkSheets().constFirst());
        WriteExcelPatientRows(book, QStringLiteral("Meier1, Hans"), QStringLiteral("B-1"));
        WriteExcelPatient(book, tr, 90001, ekPeriodsTonara);
        // Only the first run finds the list empty and reads the cells back, within its timed part.
        // Later runs time the export and the workbook alone.
        if (cells.empty())
            cells = CellsOf(book);
    });
    // Needs the list filled by the export above, and 3 sheets as there, because the cells carry
    // sheet indexes.
    const double aloneOne = Best(runs, [&] { FillAlone(cells, 3); });
    Print("one patient:", cells.size(), exportOne, aloneOne);

    // 50 marked patients, one sheet each.
    std::vector<TCell> marked;
    const double exportMarked = Best(runs, [&] {
        TExcelWrapper book;
        book.SetQuitAndSave(true);
        book.NewWorkbook(50);
        const QStringList sheets = book.WorkSheets();
        // One writer per run serves all 50 patients, and its construction is part of the timed
        // export.
        TExcelPatientExport writer(tr, ekPeriodsTonara);
        for (int i = 0; i < 50; ++i) {
            // The names were fetched before any renaming. Step i renames only sheet i, after
            // selecting it, so sheets[i] is still the valid name when it is looked up.
            book.SetWorkSheet(sheets[i]);
            book.SetWorksheetName(QStringLiteral("Meier%1, Hans").arg(100 + i));
            writer.Write(book, 100 + i, true);
        }
        if (marked.empty())
            marked = CellsOf(book);
    });
    const double aloneMarked = Best(runs, [&] { FillAlone(marked, 50); });
    Print("50 marked:  ", marked.size(), exportMarked, aloneMarked);
    // Both exports must keep the bound: with 100 ms for the wrapper alone, up to 200 ms pass.
    const bool ok = exportOne <= 2 * aloneOne && exportMarked <= 2 * aloneMarked;
    std::printf("%s: the export takes %s twice the wrapper alone\n", ok ? "ok" : "SLOW", ok ? "at most" : "more than");
    return ok ? 0 : 2;
}
