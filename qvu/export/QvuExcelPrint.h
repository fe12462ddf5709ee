#pragma once

#include "qvu/export/QvuExcel.h"

class QPagedPaintDevice;

// Prints a worksheet as a spreadsheet prints it: the used range as cells at their column
// widths and row heights, with the texts they show, their fonts, fills, alignment, borders
// and merged areas; rows hidden by the auto filter are left out. Columns that do not fit
// the page's width go to further pages, rows break at the page's end; pages run down first,
// then across. Returns the number of pages painted, 0 for a sheet without content (nothing
// is painted then). Throws EExcelAutomationError when the device cannot be painted on.
int PaintWorksheet(QPagedPaintDevice &Device, const TExcelWrapper::TSheet &Sheet);
