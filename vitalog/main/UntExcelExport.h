#pragma once

// The spreadsheet export of a patient's measurements into the current sheet of a workbook
// (TExcelWrapper): the periods of the 24-hour or the self-measurement application with their
// readings and weights, the ABI measures with the two ankle-brachial indices, or the SpO2
// periods with their events. Headers are the column names as the database gives them; each
// level is one prepared statement run once per parent row, never a query per cell. Nothing
// here shows a window: the main window's export command (MainExport.cpp) brings the cursor,
// the progress, the workbook's hand-over and the messages.

#include "qvu/export/QvuExcel.h"

#include <QString>

#include <functional>
#include <memory>

class TFBTransaction;

// The ankle-brachial index: Leg divided by the greater of the two arm values; 0 when that is 0.
// The one formula of the program (CalcAbi), also for the GDT result writer.
double AbiRatio(int ArmA, int ArmB, int Leg);

// The message the export shows for an error of the wrapper, by its kind.
QString ExcelExportErrorMessage(TExcelError Kind);

enum TExcelExportKind {
    ekPeriods2430,   // periods of device '3'
    ekPeriodsTonara, // every other period: self-measurement, SpO2 and older recorders
    ekAbi,
    ekSpO2,
};

// Header fills, Windows colour values $00BBGGRR.
constexpr int clExcelSilver = 0xC0C0C0;     // 192, 192, 192
constexpr int clExcelLightBlue = 0xE6C29B;  // 155, 194, 230
constexpr int clExcelLightGreen = 0x8ED0A9; // 169, 208, 142
constexpr int clExcelGold = 0x66D9FF;       // 255, 217, 102

// Called before each top-level row (period or measure): its number from 1 and the count.
using TExcelProgress = std::function<void(int Row, int Count)>;

// A1 "PATIENT", B1 "PATIENT NO.", A2 the full name, B2 the patient number.
void WriteExcelPatientRows(TExcelWrapper &Excel, const QString &FullName, const QString &PaNo);

// Fills the current sheet with the patient's measurements of the kind, read on Transaction.
// Numbers are number cells, dates and times date cells in the program's formats (date and long
// time; the day and night starts of a period as times of day in the short time format), texts
// text cells:
// - periods: A1:B1 silver; from row 3 per period its header and row (without pe_id and pa_id),
//   the readings' header (also without readings) and rows, and when it has weights two empty
//   rows, their header and rows; widths of A1:J10 fitted;
// - ABI: row 1 from column C the columns and "ABI LEFT", "ABI RIGHT", from row 2 one row per
//   measure (oldest first, newest first when Descending), the PWV values and height shown with
//   "0.0", the indices with "0.00"; no fills, no fitting;
// - SpO2: A1:B1 light blue; from row 3 per period (newest first) its header (light green) and
//   row, its events' header and rows from column E (gold), then an empty row; the lengths in
//   seconds (duration, time below 88 %, average event) as durations; widths fitted.
// NULL values and binary columns (the SpO2 samples of a period) are left empty.
void WriteExcelPatient(TExcelWrapper &Excel, TFBTransaction &Transaction, int PaId, TExcelExportKind Kind,
                       bool Descending = false, const TExcelProgress &Progress = {});

// The same for several patients: the statements of the kind prepared once, run per patient.
class TExcelPatientExport
{
public:
    TExcelPatientExport(TFBTransaction &Transaction, TExcelExportKind Kind);
    ~TExcelPatientExport();
    void Write(TExcelWrapper &Excel, int PaId, bool Descending = false, const TExcelProgress &Progress = {});

    class TImpl;

private:
    std::unique_ptr<TImpl> F;
};
