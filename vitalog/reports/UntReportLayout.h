#pragma once

// The program's default layout file vitalognx.qsf: the table of its 15 report pages with the
// areas and placeholders each printout looks up, and the code that draws the pages. The file
// in the tree is written by tools/mkqsf from this code.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TGrFile;

struct TReportPageSpec
{
    QString Name;      // the layout page
    QString Printout;  // the printout class that uses it
    QStringList Areas; // its named areas
    QList<int> Ids;    // its placeholders, ascending
};

// The 15 pages in file order.
const QList<TReportPageSpec> &ReportPages();

// Fills the file with the default layout (it is cleared first). Throws EQvuError when a page
// does not hold exactly the areas and placeholders of its table entry.
void BuildReportLayout(TGrFile &File);

// The default layout file as the project's writer writes it.
QByteArray ReportLayoutBytes();
