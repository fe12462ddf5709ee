#pragma once

// The main window's print commands (the TFrmMain methods are defined in MainPrint.cpp): the
// patient sheet, the ABI chart page, the configured printout, the complete printout (one PDF
// beside the GDT result file) and the billing list. Each goes through the one output routine
// of the reports (UntReportOutput.h); the application reports come from the adapters.

#include "qvu/core/QvuDateTime.h"
#include "vitalog/settings/UntPrintCfg.h"

#include <QString>

class TFBDataset;

// The configured printout in use for the blood-pressure applications: fields 1 to 5 of the
// row "PRN_CFG|" + the content of CURRENT_CFG (the SpO2 fields off). A missing field is off.
TPrintCfg ReadPrintConfig();
// The one of the SpO2 application: fields 1, 6 and 7 of "O2_PRN_CFG|" + O2_CURRENT_CFG.
TPrintCfg ReadSpO2PrintConfig();

// The file name of the complete printout in the folder of ExpFile (the GDT result file):
// ReportPdfFileName with the kind "cpl", Start the ABI measure's time or the period's start.
QString CompletePrintoutFileName(const QString &ExpFile, const QString &Prefix, const QString &PaNo, TDateTime Start);

// A query is open and on a row.
bool OnRow(const TFBDataset *Query);
// A key of a query's current row; 0 without a row.
int CurrentKey(const TFBDataset *Query, const char *Column);
