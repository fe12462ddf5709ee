#pragma once

// The in-memory workbook behind TExcelWrapper, shared by the wrapper, the .xlsx reader and
// the printout. Not for use outside qvu/export.

#include "qvu/export/QvuExcel.h"

#include <QString>
#include <QVariant>

#include <map>
#include <set>
#include <memory>
#include <utility>
#include <vector>

namespace QvuExcelModel {

// The limits of an .xlsx sheet.
constexpr int MaxCols = 16384;
constexpr int MaxRows = 1048576;

struct TCellStyle
{
    QString NumberFormat; // empty: General
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    double FontSize = 0; // 0: the workbook's default
    QString FontName;
    qint64 FontColor = -1; // RGB, -1: automatic
    qint64 Fill = -1;      // RGB, -1: none
    bool HasRotation = false;
    int Rotation = 0;
    int HAlign = 0; // the spreadsheet's constant, 0: none
    int VAlign = 0;
    int Border[4] = {0, 0, 0, 0}; // top, right, bottom, left: weight constant, 0: none

    QString Key() const
    {
        return QStringLiteral("%1|%2%3%4|%5|%6|%7|%8|%9|%10|%11|%12,%13,%14,%15")
            .arg(NumberFormat)
            .arg(int(Bold)).arg(int(Italic)).arg(int(Underline))
            .arg(FontSize).arg(FontName).arg(FontColor).arg(Fill)
            .arg(HasRotation ? QString::number(Rotation) : QString())
            .arg(HAlign).arg(VAlign)
            .arg(Border[0]).arg(Border[1]).arg(Border[2]).arg(Border[3]);
    }
    bool IsDefault() const { return Key() == TCellStyle().Key(); }
};

struct TCell
{
    QVariant Value; // invalid: empty; QString, double, bool, QDate or QDateTime
    TCellStyle Style;
    QString Formula;      // without the leading "=", empty for a plain value; Value is its last result
    QString LinkTarget;   // a hyperlink's external address, empty when none
    QString LinkLocation; // a hyperlink's place in the workbook ("Sheet2!A1"), empty when none

    bool HasLink() const { return !LinkTarget.isEmpty() || !LinkLocation.isEmpty(); }
    bool IsBare() const { return !Value.isValid() && Style.IsDefault() && !HasLink(); }
};

using TCellKey = std::pair<int, int>; // row, column

struct TFilter
{
    bool On = false;
    TExcelRange Area;
    int Field = 0;
    QString Criterion;
};

// Whether a number-format code shows a date or a time.
bool IsDateFormat(const QString &format);
// The cell's number format; a date value without one gets the program's short date format.
QString EffectiveFormat(const TCell &cell);
// The serial number of a number, date or date-time value.
double NumberOf(const QVariant &v);
// The code of a built-in number format ("0.00" for 2), empty for an id without one; and back
// (-1 for a code that is none of them).
QString BuiltInNumberFormat(int id);
int BuiltInNumberFormatId(const QString &code);
// The text a cell shows, as far as the column widths and comma-separated text need it:
// numbers with a decimal point, dates as their format shows them.
QString DisplayText(const TCell &cell);
// The text a cell shows on screen and paper: numbers and dates under their format, with the
// separators of the user's regional settings.
QString ShownText(const TCell &cell);

} // namespace QvuExcelModel

struct TExcelWrapper::TSheet
{
    QString Name;
    std::map<QvuExcelModel::TCellKey, QvuExcelModel::TCell> Cells;
    std::map<int, double> ColWidths;
    std::map<int, double> RowHeights;
    std::vector<TExcelRange> Merged;
    QvuExcelModel::TFilter Filter;
    TExcelRange Selection;
    bool HasSelection = false;

    QvuExcelModel::TCell &At(int col, int row) { return Cells[{row, col}]; }
    const QvuExcelModel::TCell *Find(int col, int row) const
    {
        const auto it = Cells.find({row, col});
        return it == Cells.end() ? nullptr : &it->second;
    }
};

namespace QvuExcelModel {
// The rows the sheet's auto filter hides.
std::set<int> FilteredRows(const TExcelWrapper::TSheet &sheet);
} // namespace QvuExcelModel

struct TExcelWrapper::TWorkbook
{
    std::vector<std::unique_ptr<TSheet>> Sheets;
    QString FileName; // where it was last saved or opened from, empty before
    bool ReadOnly = false; // opened read-only: not saved under its own name
    TSheet *Active = nullptr;
};
