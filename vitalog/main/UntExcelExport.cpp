/*
 * Writes a patient's stored measurements into spreadsheet cells. TExcelPatientExport picks an
 * implementation by kind and prepares its statements once; each Write then binds a patient, walks
 * the rows and hands them to a TCellWriter, which settled at construction how each column is
 * written. The patient's name and number go into A1:B2 through a separate function, so the period
 * and SpO2 exports start in row 3 and the ABI table in column C to keep clear of them. A row
 * counter that stands on the next free row carries the layout through each export.
 */
#include "vitalog/main/UntExcelExport.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/export/QvuExcel.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainValues.h"

#include <QSet>

#include <algorithm>

// Takes both arms and one leg, so a full measurement needs two calls, one for each leg.
double AbiRatio(int ArmA, int ArmB, int Leg)
{
    return CalcAbi(ArmA, ArmB, Leg);
}

QString ExcelExportErrorMessage(TExcelError Kind)
{
    // The static's initializer registers the compiled-in resource once, on the first call. When
    // the resource is linked from a static library, Qt does not find its ":/" path without this.
    // Q_INIT_RESOURCE must be used outside any namespace, so this function cannot move into one.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(vitalog_main);
        return true;
    }();
    Q_UNUSED(loaded);
    // Without a data module the table is built with a null dispatcher, so a message can also be
    // asked for when the module does not exist.
    const TSiLang table(QStringLiteral(":/vitalog/main/lang/MainExchange.lang"), DMMain ? DMMain->siLangDispatcher() : nullptr, nullptr);
    auto txt = [&table](const char *Id) { return table.GetTextOrDefault(QLatin1String(Id)); };
    switch (Kind) {
    case EWorkbookIsNotAssigned: return txt("IDS_320");
    case EWorkbookIsAlreadyOpened: return txt("IDS_321");
    case EWorkbookCanNotBeSaved: return txt("IDS_322");
    case EWorksheetIsNotAssigned: return txt("IDS_323");
    case EDirtyTerminate: return txt("IDS_324");
    // Stored as two entries and joined without a separator, so any space between them has to come
    // from the texts themselves.
    case EExcelNotPresent: return txt("IDS_325") + txt("IDS_326");
    default: return txt("IDS_327");
    }
}

namespace {

// Index 0 takes the periods of device '3', index 1 those of other devices. Both select the same
// columns of the same table, which lets TPeriodsExport treat them alike.
const char *const PeriodsSql[2] = {
    "select * from periods where (pa_id = :paid) and (device = '3') order by start_date",
    "select * from periods where (pa_id = :paid) and (device <> '3') order by start_date",
};
// The rows of one period are found by its key and then sorted ("+ 0"): walking the date index
// in order would pass every row of every patient once per period.
const char *const ReadingsSql = "select * from single_measures where pe_id = :peid order by date_time + 0";
const char *const WeightsSql = "select * from weights where pe_id = :peid order by date_time + 0";
// The text ends in "order by date_pre " with its trailing space because TAbiExport appends "asc"
// or "desc". The column names and aliases become the headings in the sheet, so renaming an alias
// changes the exported table. A pulse pressure is NULL as soon as one of its two values is.
const char *const AbiSql =
    "select date_pre, sys_left_top, dia_left_top, (sys_left_top - dia_left_top) as pp_left_top, puls_left_top, "
    "arrhythm_left_top, sys_right_top, dia_right_top, (sys_right_top - dia_right_top) as pp_right_top, puls_right_top, "
    "arrhythm_right_top, sys_left_bottom, dia_left_bottom, puls_left_bottom, arrhythm_left_bottom, sys_right_bottom, "
    "dia_right_bottom, puls_right_bottom, arrhythm_right_bottom, remarks, mad_left_top, mad_right_top, mad_left_bottom, "
    "mad_right_bottom, bapwv_l, bapwv_r, cfpwv, current_pa_size from measures where pa_id = :paid order by date_pre ";
// The event lengths are cast to double precision before averaging, because Firebird averages
// integers to an integer: events of 10 and 13 seconds give 11.5 instead of 11. For a period
// without events ev_count is 0 but ev_avg is NULL, so that cell stays empty. The newest period
// comes first.
const char *const SpO2PeriodsSql =
    "select pe.pe_id, pe.start_date, pe.end_date, datediff(second, pe.start_date, pe.end_date) as duration, pe.avg_o2, "
    "pe.min_abs, (select count(*) from o2events ev where ev.pe_id = pe.pe_id) as ev_count, "
    "(select cast(avg(cast(datediff(second, ev.start_time, ev.end_time) as double precision)) as numeric(18, 6)) "
    "from o2events ev where ev.pe_id = pe.pe_id) as ev_avg, pe.count_88, pe.art_rate, pe.remarks "
    "from periods pe where (pe.pa_id = :paid) and (pe.device = 'O') order by pe.start_date desc";
const char *const SpO2EventsSql = "select   start_time, end_time,   datediff(second, start_time, end_time) as duration,   "
                                  "ev_avg, ev_min, remarks from o2events where pe_id = :peid order by start_time + 0";

// The columns of a result that the export writes (by index), the skipped names left out.
QList<int> Columns(TFBStatement &St, const QSet<QString> &Skipped = {})
{
    // Names are compared case-sensitively, so Skipped has to hold them in upper case, as Firebird
    // reports unquoted names. The indexes keep the order of the select list.
    QList<int> columns;
    for (int i = 0; i < St.FieldCount(); ++i)
        if (!Skipped.contains(St.ColumnInfo(i).Name))
            columns << i;
    return columns;
}

// Columns of a period that hold a time of day (the start of the day and of the night; the date
// part means nothing).
const QSet<QString> TimeOfDayColumns = {QStringLiteral("DAYSTART"), QStringLiteral("NIGHTSTART")};

// The number formats of the cells, from the program's format settings: dates with their time,
// dates alone, times of day, times and durations.
struct TCellFormats
{
    // The settings are read once here; a writer that already exists keeps its formats when they
    // change later. Times of day use the short time format, the other times the long one.
    TCellFormats()
    {
        const TFormatSettings &fs = FormatSettings();
        DateTime = ExcelDateTimeFormat(fs.LongTimeFormat, fs);
        Date = ExcelDateFormat(fs);
        TimeOfDay = ExcelTimeFormat(fs.ShortTimeFormat, fs);
        Time = ExcelTimeFormat(fs.LongTimeFormat, fs);
        Duration = ExcelDurationFormat(fs);
    }
    QString DateTime, Date, TimeOfDay, Time, Duration;
};

// How the cells of a result's columns are written, worked out once per statement: numbers as
// numbers, dates and times as date cells shown in the program's formats, texts as texts; NULL
// and binary columns (the SpO2 samples of a period) stay empty.
class TCellWriter
{
public:
    // Reads the column types from the statement before it is opened. FKinds and FFormats get one
    // entry per result column, including those the export skips, so they are indexed by statement
    // column and not by sheet column. The statement is held by reference and must outlive the
    // writer.
    explicit TCellWriter(TFBStatement &St) : FSt(St)
    {
        for (int i = 0; i < St.FieldCount(); ++i) {
            const int type = St.ColumnInfo(i).MetaType();
            const bool timeOfDay = TimeOfDayColumns.contains(St.ColumnInfo(i).Name.toUpper());
            // The order of the tests matters: DAYSTART arrives as a date-time and has to be caught
            // as a time of day before the general date-time test, which would show its meaningless
            // date. Types not named here are written as text.
            FKinds << (type == QMetaType::QByteArray                                                         ? ckBinary
                       : type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double ? ckNumber
                       : type == QMetaType::Bool                                                             ? ckBool
                       : (type == QMetaType::QDateTime && timeOfDay) || type == QMetaType::QTime            ? ckTime
                       : type == QMetaType::QDateTime                                                        ? ckDateTime
                       : type == QMetaType::QDate                                                            ? ckDate
                                                                                                             : ckText);
            // An empty string means that Cell leaves the number format alone, as for numbers,
            // flags and texts.
            FFormats << (FKinds.last() == ckDateTime ? FNumberFormats.DateTime
                         : FKinds.last() == ckDate   ? FNumberFormats.Date
                         : FKinds.last() != ckTime   ? QString()
                         : timeOfDay                 ? FNumberFormats.TimeOfDay
                                                     : FNumberFormats.Time);
        }
    }

    // The number format of a column's cells (numbers show as General unless given one).
    void SetFormat(int Column, const QString &Format)
    {
        // Replaces the format chosen in the constructor. A negative column is ignored, so the
        // result of a name lookup can be passed on directly.
        if (Column >= 0)
            FFormats[Column] = Format;
    }

    // The column's value into the cell.
    void Cell(TExcelWrapper &Excel, int Column, int Col, int Row)
    {
        const TCellKind kind = FKinds[Column];
        const TFBField f = FSt.Fields(Column);
        if (kind == ckBinary || f.IsNull())
            return;
        // Dates as their day numbers (a date cell is a number in a date format): no conversion
        // to the local time of a date-time object per cell.
        switch (kind) {
        // Numbers and dates share a call because a date is a count of days with the time as its
        // fraction: 45000.25 is six in the morning of day 45000. Only the number format set below
        // makes it look like a date.
        case ckNumber:
        case ckDateTime:
        case ckDate: Excel.SetCellValue(Col, Row, kind == ckNumber ? f.AsDouble() : f.AsDateTime()); break;
        case ckBool: Excel.SetCellValue(Col, Row, f.Value().toBool()); break;
        // TimeOf keeps just the fraction of the day, so 22:00 is written as about 0.9167 whatever
        // date was stored with it.
        case ckTime: Excel.SetCellValue(Col, Row, TimeOf(f.AsDateTime())); break;
        default: Excel.SetCell(Col, Row, f.AsString());
        }
        if (!FFormats[Column].isEmpty())
            Excel.SetNumberFormat(Col, Row, FFormats[Column]);
    }

    // Seconds as a duration: a time cell of hours, minutes and seconds.
    void Seconds(TExcelWrapper &Excel, int Column, int Col, int Row)
    {
        const TFBField f = FSt.Fields(Column);
        if (f.IsNull())
            return;
        // A spreadsheet time is a fraction of a day of 86400 seconds: 5400 seconds become 0.0625,
        // shown as one and a half hours.
        Excel.SetCellValue(Col, Row, f.AsDouble() / 86400.0);
        Excel.SetNumberFormat(Col, Row, FNumberFormats.Duration);
    }

    // The names of the columns from FirstCol on Row, filled with Color.
    void Header(TExcelWrapper &Excel, const QList<int> &Columns, int FirstCol, int Row, int Color)
    {
        for (int i = 0; i < Columns.size(); ++i)
            Excel.SetCell(FirstCol + i, Row, FSt.ColumnInfo(Columns[i]).Name);
        // Without columns the range would end at FirstCol - 1, left of its own start. With 12
        // columns from column 1 it ends at 1 + 12 - 1 = 12.
        if (!Columns.isEmpty()) {
            Excel.GetCellRange(FirstCol, Row, FirstCol + int(Columns.size()) - 1, Row);
            Excel.RangeCellColor(Color);
        }
    }

    // The columns from FirstCol on Row; those of SecondsColumns as durations.
    void Row(TExcelWrapper &Excel, const QList<int> &Columns, int FirstCol, int Row, const QSet<int> &SecondsColumns = {})
    {
        // The position in Columns decides the sheet column, so skipped columns leave no gap: the
        // third entry from FirstCol 5 lands in column 7. SecondsColumns, in contrast, holds
        // statement indexes, and is therefore asked for Columns[i] and not for i.
        for (int i = 0; i < Columns.size(); ++i) {
            if (SecondsColumns.contains(Columns[i]))
                Seconds(Excel, Columns[i], FirstCol + i, Row);
            else
                Cell(Excel, Columns[i], FirstCol + i, Row);
        }
    }

private:
    enum TCellKind { ckBinary, ckNumber, ckBool, ckDateTime, ckDate, ckTime, ckText };
    TFBStatement &FSt;
    const TCellFormats FNumberFormats;
    QList<TCellKind> FKinds;
    QStringList FFormats;
};

void Fill(TExcelWrapper &Excel, int Col1, int Row1, int Col2, int Row2, int Color)
{
    // GetCellRange selects the range that the following Range call works on, so the two belong
    // together in this order.
    Excel.GetCellRange(Col1, Row1, Col2, Row2);
    Excel.RangeCellColor(Color);
}

void Report(const TExcelProgress &Progress, int Row, int Count)
{
    // The progress callback is optional, and calling an empty one would throw.
    if (Progress)
        Progress(Row, Count);
}

} // namespace

// One kind's statements, prepared once for all the patients of an export.
class TExcelPatientExport::TImpl
{
public:
    // Virtual because the export deletes its implementation through a pointer to this base.
    virtual ~TImpl() = default;
    // Descending matters only to the ABI export; the other two leave the parameter unnamed and
    // keep the order of their queries.
    virtual void Write(TExcelWrapper &Excel, int PaId, bool Descending, const TExcelProgress &Progress) = 0;
};

namespace {

// Writes a block per period: heading and values of the period, then heading and rows of its
// readings, then its weights if it has some. A period with 3 readings and 1 weight that starts in
// row 3 fills rows 3 and 4, the readings take 5 to 8, rows 9 and 10 stay empty, the weights take
// 11 and 12, and the next period starts in row 13.
class TPeriodsExport : public TExcelPatientExport::TImpl
{
public:
    TPeriodsExport(TFBTransaction &Tr, bool Is2430)
        : periods(Tr, QLatin1String(PeriodsSql[Is2430 ? 0 : 1])), readings(Tr, QLatin1String(ReadingsSql)),
          weights(Tr, QLatin1String(WeightsSql)), periodCols(Columns(periods, {QStringLiteral("PE_ID"), QStringLiteral("PA_ID")})),
          readingCols(Columns(readings, {QStringLiteral("ME_ID"), QStringLiteral("PE_ID")})),
          weightCols(Columns(weights, {QStringLiteral("WE_ID"), QStringLiteral("PE_ID")})),
          peIdCol(periods.FieldIndex(QStringLiteral("PE_ID"))), periodCells(periods), readingCells(readings), weightCells(weights)
    {
    }

    void Write(TExcelWrapper &Excel, int PaId, bool, const TExcelProgress &Progress) override
    {
        // Colours only the two patient headings; their texts come from WriteExcelPatientRows.
        Fill(Excel, 1, 1, 2, 1, clExcelSilver);
        periods.ParamByName(QStringLiteral("paid")).SetAsInteger(PaId);
        // Counting costs an extra query, so it is done only when progress is wanted, and after the
        // patient is bound because the count depends on it.
        const int count = Progress ? int(periods.CountRows()) : 0;
        int row = 3;
        int n = 0;
        periods.Open();
        while (periods.Next()) {
            Report(Progress, ++n, count);
            const int peId = periods.Fields(peIdCol).AsInteger();
            periodCells.Header(Excel, periodCols, 1, row++, clExcelSilver);
            periodCells.Row(Excel, periodCols, 1, row++);
            // The names come from the prepared statement, so the heading can precede Open and also
            // appears for a period without readings.
            readingCells.Header(Excel, readingCols, 1, row++, clExcelSilver);
            readings.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
            readings.Open();
            while (readings.Next())
                readingCells.Row(Excel, readingCols, 1, row++);
            weights.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
            weights.Open();
            // The first Next both tells whether there are weights and fetches the first of them.
            // The loop therefore writes before it fetches; an ordinary while loop would lose that
            // row.
            if (weights.Next()) {
                row += 2;
                weightCells.Header(Excel, weightCols, 1, row++, clExcelSilver);
                do
                    weightCells.Row(Excel, weightCols, 1, row++);
                while (weights.Next());
            }
        }
        // The widths follow the contents of A1:J10, which includes the patient rows.
        Excel.GetCellRange(1, 1, 10, 10);
        Excel.RangeAutoFitColumns();
    }

private:
    // Members are initialized in the order of declaration, whatever the constructor's list says.
    // The statements must stay ahead of the column lists, the key index and the cell writers,
    // which all read them.
    TFBStatement periods, readings, weights;
    const QList<int> periodCols, readingCols, weightCols;
    const int peIdCol;
    TCellWriter periodCells, readingCells, weightCells;
};

// Writes one table, a row per measurement, under a heading in row 1. A sort direction cannot be a
// query parameter, hence two prepared statements with a writer each.
class TAbiExport : public TExcelPatientExport::TImpl
{
public:
    // The formats of both writers are set with indexes looked up in the ascending statement. That
    // holds because the two texts differ only in their last word.
    explicit TAbiExport(TFBTransaction &Tr)
        : ascending(Tr, QLatin1String(AbiSql) + QStringLiteral("asc")), descending(Tr, QLatin1String(AbiSql) + QStringLiteral("desc")),
          ascendingCells(ascending), descendingCells(descending)
    {
        // The pulse wave velocities and the height with one decimal.
        for (TCellWriter *cells : {&ascendingCells, &descendingCells})
            for (const char *name : {"BAPWV_R", "BAPWV_L", "CFPWV", "CURRENT_PA_SIZE"})
                cells->SetFormat(ascending.FieldIndex(QLatin1String(name)), QStringLiteral("0.0"));
    }

    void Write(TExcelWrapper &Excel, int PaId, bool Descending, const TExcelProgress &Progress) override
    {
        TFBStatement &measures = Descending ? descending : ascending;
        TCellWriter &cells = Descending ? descendingCells : ascendingCells;
        measures.ParamByName(QStringLiteral("paid")).SetAsInteger(PaId);
        const int count = Progress ? int(measures.CountRows()) : 0;
        const int columns = measures.FieldCount();
        const int first = 3; // column C
        for (int i = 0; i < columns; ++i)
            Excel.SetCell(first + i, 1, measures.ColumnInfo(i).Name);
        // The two computed columns follow the last selected one: with 28 columns from column 3,
        // they are columns 31 and 32.
        Excel.SetCell(first + columns, 1, QStringLiteral("ABI LEFT"));
        Excel.SetCell(first + columns + 1, 1, QStringLiteral("ABI RIGHT"));
        const int armLeft = measures.FieldIndex(QStringLiteral("SYS_LEFT_TOP"));
        const int armRight = measures.FieldIndex(QStringLiteral("SYS_RIGHT_TOP"));
        const int legLeft = measures.FieldIndex(QStringLiteral("SYS_LEFT_BOTTOM"));
        const int legRight = measures.FieldIndex(QStringLiteral("SYS_RIGHT_BOTTOM"));
        int row = 2;
        measures.Open();
        while (measures.Next()) {
            // Row 2 holds the first measurement, so row - 1 is its number, counted from 1.
            Report(Progress, row - 1, count);
            // A value never measured stays empty rather than reading as 0.
            for (int i = 0; i < columns; ++i)
                cells.Cell(Excel, i, first + i, row);
            auto sys = [&measures](int Column) { return measures.Fields(Column).AsInteger(); };
            // Both indices use the same two arms and differ in the leg. Their order must match the
            // ABI LEFT and ABI RIGHT headings, since k also chooses the column.
            const double indices[] = {AbiRatio(sys(armLeft), sys(armRight), sys(legLeft)),
                                      AbiRatio(sys(armLeft), sys(armRight), sys(legRight))};
            for (int k = 0; k < 2; ++k) {
                Excel.SetCellValue(first + columns + k, row, indices[k]);
                // Limits only what is shown; the cell keeps the full value.
                Excel.SetNumberFormat(first + columns + k, row, QStringLiteral("0.00"));
            }
            ++row;
        }
    }

private:
    TFBStatement ascending, descending;
    TCellWriter ascendingCells, descendingCells;
};

// Writes each period as a heading and a row, with its events below, indented to column E. A period
// with 2 events that starts in row 3 has its events' heading in row 5 and the events in rows 6 and
// 7; row 8 stays empty and the next period starts in row 9. Without events the heading is left out
// and the next period starts in row 6.
class TSpO2Export : public TExcelPatientExport::TImpl
{
public:
    // The period key is selected to find the events but is not exported. The event query selects
    // no key, so all its columns are written.
    explicit TSpO2Export(TFBTransaction &Tr)
        : periods(Tr, QLatin1String(SpO2PeriodsSql)), events(Tr, QLatin1String(SpO2EventsSql)),
          periodCols(Columns(periods, {QStringLiteral("PE_ID")})), eventCols(Columns(events)),
          periodSeconds({periods.FieldIndex(QStringLiteral("DURATION")), periods.FieldIndex(QStringLiteral("COUNT_88")),
                         periods.FieldIndex(QStringLiteral("EV_AVG"))}),
          eventSeconds({events.FieldIndex(QStringLiteral("DURATION"))}), peIdCol(periods.FieldIndex(QStringLiteral("PE_ID"))),
          periodCells(periods), eventCells(events)
    {
    }

    void Write(TExcelWrapper &Excel, int PaId, bool, const TExcelProgress &Progress) override
    {
        Fill(Excel, 1, 1, 2, 1, clExcelLightBlue);
        periods.ParamByName(QStringLiteral("paid")).SetAsInteger(PaId);
        const int count = Progress ? int(periods.CountRows()) : 0;
        const int eventCol = 5; // column E
        int row = 3;
        int n = 0;
        periods.Open();
        while (periods.Next()) {
            Report(Progress, ++n, count);
            periodCells.Header(Excel, periodCols, 1, row++, clExcelLightGreen);
            periodCells.Row(Excel, periodCols, 1, row++, periodSeconds);
            // The one prepared event statement serves all periods: it is bound to the current key
            // and opened again for each.
            events.ParamByName(QStringLiteral("peid")).SetAsInteger(periods.Fields(peIdCol).AsInteger());
            events.Open();
            if (events.Next()) {
                eventCells.Header(Excel, eventCols, eventCol, row++, clExcelGold);
                do
                    eventCells.Row(Excel, eventCols, eventCol, row++, eventSeconds);
                while (events.Next());
            }
            ++row; // an empty row
        }
        // row is one past the last row used, so the fitted range covers the whole export down to
        // row - 1. With no periods it is still 3, and the range ends with the patient rows.
        Excel.GetCellRange(1, 1, 10, std::max(1, row - 1));
        Excel.RangeAutoFitColumns();
    }

private:
    // Declared first for the same reason as in TPeriodsExport: the members below are built from
    // these statements.
    TFBStatement periods, events;
    const QList<int> periodCols, eventCols;
    const QSet<int> periodSeconds, eventSeconds; // columns of seconds, written as durations
    const int peIdCol;
    TCellWriter periodCells, eventCells;
};

} // namespace

// Headings go into row 1 and values into row 2 of columns A and B. Write does not do this, so a
// caller that wants the patient on the sheet calls both.
void WriteExcelPatientRows(TExcelWrapper &Excel, const QString &FullName, const QString &PaNo)
{
    Excel.SetCell(1, 1, QStringLiteral("PATIENT"));
    Excel.SetCell(2, 1, QStringLiteral("PATIENT NO."));
    Excel.SetCell(1, 2, FullName);
    Excel.SetCell(2, 2, PaNo);
}

TExcelPatientExport::TExcelPatientExport(TFBTransaction &Transaction, TExcelExportKind Kind)
{
    switch (Kind) {
    case ekPeriods2430:
    // Both period kinds share a class; the flag selects the query by device.
    case ekPeriodsTonara: F = std::make_unique<TPeriodsExport>(Transaction, Kind == ekPeriods2430); break;
    case ekAbi: F = std::make_unique<TAbiExport>(Transaction); break;
    case ekSpO2: F = std::make_unique<TSpO2Export>(Transaction); break;
    }
}

// Defaulted here and not in the class, because the unique_ptr can delete TImpl only where that
// type is complete.
TExcelPatientExport::~TExcelPatientExport() = default;

void TExcelPatientExport::Write(TExcelWrapper &Excel, int PaId, bool Descending, const TExcelProgress &Progress)
{
    F->Write(Excel, PaId, Descending, Progress);
}

// For a single patient: the statements are prepared for this call and dropped after it. An export
// of many patients should keep one TExcelPatientExport and call its Write for each.
void WriteExcelPatient(TExcelWrapper &Excel, TFBTransaction &Transaction, int PaId, TExcelExportKind Kind, bool Descending,
                       const TExcelProgress &Progress)
{
    TExcelPatientExport(Transaction, Kind).Write(Excel, PaId, Descending, Progress);
}
