#pragma once

// Running a spreadsheet export with the program's handling of its failures.

#include "qvu/export/QvuExcel.h"

#include <QString>

#include <functional>

class QWidget;

// Runs Work on Excel. The wrapper's errors are shown by their kind (ErrorMessage), the other
// program errors with their own text, both with a warning icon, and nothing of the workbook is
// handed to the user. A workbook written that no application opened is kept and named in a box.
// True when Work ran through (or only the opening failed).
bool RunExcelExport(TExcelWrapper &Excel, QWidget *Owner, const std::function<void()> &Work,
                    const std::function<QString(TExcelError)> &ErrorMessage);
