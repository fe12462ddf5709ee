#pragma once

#include "support/XlsxParts.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Reads back an .xlsx file independently of the code that wrote it: the parts are taken
// out with unzip and their XML read here, so a test sees what a spreadsheet would see.
struct TXlsxCell
{
    QString Type;  // the cell's t attribute: "s" shared string, "b" boolean, "" number
    QString Value; // the string itself for shared strings, else the raw value
    QString NumberFormat; // "General" when the cell has none
    bool Bold = false;
    QString Fill; // RRGGBB of a solid fill, empty when none
    QString FontColor; // RRGGBB, empty when automatic
};

struct TXlsxSheet
{
    QString Name;
    QMap<QString, TXlsxCell> Cells;  // by reference, "B3"
    QMap<int, double> ColWidths;     // 1-based column -> width
    QMap<int, bool> HiddenRows;      // 1-based row
    QString AutoFilter;              // the autoFilter ref, empty when none
    QStringList Merged;              // merge refs, "A1:B2"
    QString RawXml;
};

struct TXlsxBook
{
    QList<TXlsxSheet> Sheets;
    int ActiveSheet = 0; // 0-based
};

// Fails the running test (and returns an empty book) when the file cannot be read.
TXlsxBook ReadXlsx(const QString &fileName);
