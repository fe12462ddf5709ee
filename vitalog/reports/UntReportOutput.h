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
// A part of a file name that names nothing else: without "/", "\", control characters and "..".
QString CleanFileNamePart(const QString &Text);
// Folder + Prefix + "_" + pa_no + "_" + the date as "yyyymmdd" + "_" + Kind + ".pdf".
QString ReportPdfFileName(const QString &Folder, const QString &Prefix, const QString &PaNo, TDateTime Date,
                          const QString &Kind);
// Preview or print dialog and printing, then the PDF file with the "Show" box, as the plan
// says. Errors of printing and writing are reported here, translated.
void OutputReport(TPrintout &Printout, const TOutputPlan &Plan, const QString &PdfFileName, QWidget *Owner);
