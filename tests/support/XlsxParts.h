#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Workbooks read back by another route than the program's own reader: the parts are taken out
// of the .xlsx file with the unzip tool, as a spreadsheet program would see them.

// One part of the file ("xl/worksheets/sheet1.xml"); fails the running test when unzip fails.
QByteArray UnzipPart(const QString &FileName, const QString &Part);

// The numbers of a part's XML written with a decimal comma (cell values, column widths, row
// heights and other numeric attributes): spreadsheet programs refuse or "repair" such a file.
// Empty for a sound part.
QStringList DecimalCommaNumbers(const QByteArray &Xml);
