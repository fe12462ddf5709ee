#pragma once

// Writes a printout as a PDF file, every page at 254 dpi (one unit = 0.1 mm, the origin at the
// paper's corner) with its own paper size and orientation, fonts embedded as subsets.

#include "qvu/core/QvuExceptions.h"

#include <QString>

class TPrintout;

// The producer named in every PDF.
extern QString PdfProducer;

// The document texts: the title goes into the document information, author, subject and
// keywords with the producer into the XMP metadata.
struct TPdfInfo
{
    QString Title; // empty: the printout's job name
    QString Author;
    QString Subject;
    QString Keywords;
};

// A PDF that cannot be written: a printout without pages, or a file that cannot be written.
QVU_DECLARE_ERROR(EPdfError, EQvuError);
QVU_DECLARE_ERROR(EPdfNoPagesError, EPdfError);
QVU_DECLARE_ERROR(EPdfWriteError, EPdfError);

// Writes all pages of the printout (whatever its range, copies or scale say) into FileName,
// first under a temporary name beside it, then renamed. Nothing is written for a printout
// without pages. On any failure the file is not created and an older file of that name stays.
void PrintToPdf(TPrintout &Printout, const QString &FileName, const TPdfInfo &Info);
