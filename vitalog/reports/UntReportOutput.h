#pragma once

// The one output of every print command: printer (with the preview or the print dialog)
// and/or a PDF file, as the settings table says (DEST_PRINTER "NO" suppresses printing and
// preview, SHOW_PREVIEW "YES" shows the preview instead of the print dialog, DEST_PDF "YES"
// also writes a PDF file, all compared without case), into the folder ChoosePdfFolder gives.
//
// A command reads the plan, checks the PDF folder before it builds its printout (a missing
// folder stops the whole output with the "PDF export" warning), builds the printout and hands
// it to OutputReport with its file name; then it frees the printout.

#include "qvu/core/QvuDateTime.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TPrintout;

struct TOutputPlan
{
    bool Print = true;
    bool Preview = false;
    bool Pdf = false;
    QString PdfFolder;     // the chosen folder; empty when none exists
    QString WantedFolder;  // the folder of the settings table, for the warning
};

// The plan from the settings table and the per-user PDF folder (Misc\CopyPDFPath).
TOutputPlan ReadOutputPlan();
// False, after the "PDF export" warning, when a PDF is wanted and its folder does not exist.
bool CheckPdfFolder(const TOutputPlan &Plan, QWidget *Owner);
// A part of a file name that names nothing else: "/", "\\" and control characters become "_"
// (the form the ABI measure PDFs have always had on disk).
QString CleanFileNamePart(const QString &Text);
// Folder + Prefix + "_" + pa_no + "_" + "yyyymmdd_hhnnss" of Start + "_" + Kind + ".pdf": Start
// the period's start or the measure's time with its time of day, so that the printouts of two
// periods of one day keep files of their own.
QString ReportPdfFileName(const QString &Folder, const QString &Prefix, const QString &PaNo, TDateTime Start,
                          const QString &Kind);
// Folder (a trailing delimiter or none) + "/" + Name; Name alone without a folder.
QString PdfFolderFile(const QString &Folder, const QString &Name);
// Preview or print dialog and printing, then the PDF file with the "Show" box, as the plan
// says. Errors of printing and writing are reported here, translated.
void OutputReport(TPrintout &Printout, const TOutputPlan &Plan, const QString &PdfFileName, QWidget *Owner);
// A print command's whole sequence: the plan, the folder check, the printout built by Make
// (under the busy cursor when Busy), OutputReport with the file PdfName gives for the plan's
// folder (asked only when a PDF is wanted), then the printout freed. Errors of Make and
// PdfName reach the caller.
void OutputNewReport(const std::function<std::unique_ptr<TPrintout>()> &Make,
                     const std::function<QString(const QString &Folder)> &PdfName, QWidget *Owner, bool Busy = true);

// The pieces OutputReport is made of, for commands that output several reports in one go.
// False, after the "no printer is set up" warning, when the current printer cannot print
// (PrinterIsSetUp).
bool PrinterReady(QWidget *Owner);
// Prints once under the "Printing..." popup: the range a print dialog chose, else all pages;
// a failure is reported. False then.
bool PrintReport(TPrintout &Printout, QWidget *Owner);
// Writes the PDF file; a printout without pages or a file that cannot be written is
// reported (nothing is written then) and gives false.
bool WriteReportPdf(TPrintout &Printout, const QString &PdfFileName, QWidget *Owner);
// "... has been created successfully." with the "Show" box; ticked, the file is opened.
void AnnounceReportPdf(const QString &PdfFileName);

// The dialogs of the print commands, replaceable so that tests answer or cancel them: the
// print dialog (true: print), the printer set-up (true: go on), the preview and the printing
// itself (true: printed). The defaults are the printout's print dialog, a print dialog for
// the current printer, the preview window and TPrintout::Print.
struct TPrintHooks
{
    std::function<bool(TPrintout &Printout, QWidget *Owner)> PrintDialog;
    std::function<bool(QWidget *Owner)> PrinterSetup;
    std::function<void(TPrintout &Printout, QWidget *Owner)> Preview;
    std::function<bool(TPrintout &Printout)> Print;
};
TPrintHooks &PrintHooks();
// The hooks as the program starts.
TPrintHooks DefaultPrintHooks();
