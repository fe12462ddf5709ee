/*
 * Builds workbooks in memory through a current workbook, a current sheet and a current range, and
 * turns them into .xlsx files with libxlsxwriter, comma-separated text, printed pages or files
 * handed to the desktop's application. NewWorkbook or OpenWorkbook must come first, and GetRange
 * before the Range methods. Methods take columns and rows counted from 1, column first, while the
 * cell map is keyed by row and then column and libxlsxwriter counts from 0. Edits reach the disk
 * on a save or in HandOver, which runs when the object is made visible or, failing that, in its
 * destructor. After Quit the object holds no workbooks and NeedApplication throws.
 */
#include "qvu/export/QvuExcel.h"
#include "qvu/export/QvuExcelModel.h"
#include "qvu/export/QvuExcelFormat.h"
#include "qvu/export/QvuExcelPrint.h"
#include "qvu/export/QvuExcelReader.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuTranslation.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace QvuExcelModel;

namespace QvuExcelModel {

// Tells a date or time format from a number format by the letters left once literal parts are
// gone; a digit placeholder (0 or #) rules a date out.
bool IsDateFormat(const QString &format)
{
    // Quoted text, backslash-escaped characters and bracketed sections go first, as their letters
    // mean nothing here: the d in "[Red]0.00" would otherwise count as a day.
    QString f = format;
    f.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]")));
    return f.contains(QRegularExpression(QStringLiteral("[dDyYhHsS]|[mM]")))
        && !f.contains(QLatin1Char('0')) && !f.contains(QLatin1Char('#'));
}

// The cell's number format; a date without one shows in the program's short date format
// (a date-time with hours and minutes), as the spreadsheet does for a date value.
QString EffectiveFormat(const TCell &cell)
{
    // A plain number without a format stays without one; the default is filled in for the two date
    // types alone, which would otherwise show as a bare day number.
    const int type = cell.Value.typeId();
    if (!cell.Style.NumberFormat.isEmpty() || (type != QMetaType::QDate && type != QMetaType::QDateTime))
        return cell.Style.NumberFormat;
    const QString date = ExcelDateFormat(DefaultFormatSettings());
    return type == QMetaType::QDate ? date : date + QStringLiteral(" hh:mm");
}

// The text a cell shows, as far as the column widths need it.
QString DisplayText(const TCell &cell)
{
    // Empty cells give an empty text, so they count for nothing in the column widths. Filters and
    // the comma-separated export use this text too.
    const QVariant &v = cell.Value;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FormatExcelNumber(NumberOf(v), EffectiveFormat(cell), DefaultFormatSettings());
    case QMetaType::Double: {
        const double d = v.toDouble();
        const QString &f = cell.Style.NumberFormat;
        // Without a real number format up to ten significant digits are shown: 1234567.891234
        // gives 1234567.891.
        if (f.isEmpty() || f.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || f == QLatin1String("@"))
            return QString::number(d, 'g', 10);
        if (IsDateFormat(f))
            return FormatExcelNumber(d, f, DefaultFormatSettings());
        // The decimals are the run of 0 and # right after the first point. For "#,##0.00" that is
        // 2, so 1234.5 gives "1234.50"; group separators are left out here, while ShownText
        // applies the full format.
        const int dot = f.indexOf(QLatin1Char('.'));
        int decimals = 0;
        if (dot >= 0)
            while (dot + 1 + decimals < f.size() && (f[dot + 1 + decimals] == QLatin1Char('0') || f[dot + 1 + decimals] == QLatin1Char('#')))
                ++decimals;
        return QString::number(d, 'f', decimals);
    }
    default:
        return QString();
    }
}

namespace {
// Format numbers of the .xlsx standard with their codes. The backslashes in entry 13 keep the
// compiler from reading two question marks and a slash as a trigraph; the string itself holds
// plain question marks.
const std::pair<int, const char *> BuiltInFormats[] = {
    {0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {9, "0%"}, {10, "0.00%"},
    {11, "0.00E+00"}, {12, "# ?/?"}, {13, "# ?\?/?\?"}, {14, "mm-dd-yy"}, {15, "d-mmm-yy"}, {16, "d-mmm"},
    {17, "mmm-yy"}, {18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"}, {20, "h:mm"}, {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"}, {37, "#,##0 ;(#,##0)"}, {38, "#,##0 ;[Red](#,##0)"}, {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"}, {45, "mm:ss"}, {46, "[h]:mm:ss"}, {47, "mmss.0"}, {48, "##0.0E+0"},
    {49, "@"}};
} // namespace

// An id that is not in the table gives a null string.
QString BuiltInNumberFormat(int id)
{
    for (const auto &[n, code] : BuiltInFormats)
        if (n == id)
            return QString::fromLatin1(code);
    return QString();
}

// The reverse lookup compares the whole code exactly, case included: "h:mm" gives 20, "H:MM" gives
// -1. FormatOf relies on it to store dates by number.
int BuiltInNumberFormatId(const QString &code)
{
    for (const auto &[n, text] : BuiltInFormats)
        if (code == QLatin1String(text))
            return n;
    return -1;
}

// Dates become the day number a sheet stores, with the time as the fraction of the day. Text that
// is no number would give 0, so callers look at the value's type first.
double NumberOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return QDateToDateTime(v.toDate());
    if (v.typeId() == QMetaType::QDateTime)
        return QDateTimeToDateTime(v.toDateTime());
    return v.toDouble();
}

} // namespace QvuExcelModel

namespace {

constexpr int MaxSheetNameLength = 31;
// The widest column a spreadsheet accepts, in character units; FittedWidth cuts off here.
constexpr double MaxColumnWidth = 255;

// Both ends belong to the range. The column comes first, so callers holding a map key pass
// key.second and then key.first.
bool Contains(const TExcelRange &r, int col, int row)
{
    return row >= r.StartRow && row <= r.EndRow && col >= r.StartCol && col <= r.EndCol;
}

// Guards the methods that take a cell position, so that no key outside the sheet gets into the
// cell map.
void CheckCell(int col, int row)
{
    if (col < 1 || col > MaxCols || row < 1 || row > MaxRows)
        throw EExcelAutomationError(QStringLiteral("Excel: cell (%1, %2) is outside the sheet").arg(col).arg(row));
}

// "B12" -> column 2, row 12; false for anything else.
bool ParseCellRef(const QString &ref, int &col, int &row)
{
    // Dollar signs of absolute references are accepted and ignored. At most seven digits are
    // taken, which keeps the row within an int.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const auto m = re.match(ref.trimmed());
    if (!m.hasMatch())
        return false;
    col = 0;
    // The letters are digits of base 26 running from 1 to 26: "AB" gives 1 * 26 + 2 = 28.
    for (QChar c : m.captured(1).toUpper())
        col = col * 26 + (c.unicode() - 'A' + 1);
    row = m.captured(2).toInt();
    // The pattern alone lets through row 0 and columns up to ZZZ (18278), so the limits are tested
    // here. On false, col and row may already hold the rejected position.
    return col >= 1 && col <= MaxCols && row >= 1 && row <= MaxRows;
}

// Windows colour $00BBGGRR -> RGB; -1 for anything else (system colours included).
qint64 ColorToRgb(int color)
{
    // The unsigned copy makes the test of the top byte work for negative values too.
    const quint32 c = quint32(color);
    if (c & 0xFF000000u)
        return -1;
    // Swaps the outer bytes and keeps the green one: 0x000000FF, red in the Windows order, becomes
    // 0xFF0000.
    return qint64(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// A font colour may also be a system colour constant (0x80000000 + index): its current
// value is taken from the application's palette.
qint64 FontColorToRgb(int color)
{
    // Anything without exactly 0x80 in the top byte is treated as an ordinary colour, so other
    // marked values still end as -1.
    const quint32 c = quint32(color);
    if ((c & 0xFF000000u) != 0x80000000u)
        return ColorToRgb(color);
    QPalette::ColorRole role;
    switch (c & 0xFF) {
    case 5: role = QPalette::Base; break;              // window background
    case 13: role = QPalette::Highlight; break;
    case 14: role = QPalette::HighlightedText; break;
    case 15: role = QPalette::Button; break;            // button face
    case 17: role = QPalette::PlaceholderText; break;   // grey text
    case 18: role = QPalette::ButtonText; break;
    case 23: role = QPalette::ToolTipText; break;
    case 24: role = QPalette::ToolTipBase; break;
    // Indexes not listed above fall back to the normal text colour rather than to no colour.
    default: role = QPalette::WindowText; break;
    }
    // The mask drops the alpha byte that rgb() puts on top; with it the value would not be a plain
    // 24-bit colour.
    return qint64(QGuiApplication::palette().color(role).rgb() & 0xFFFFFF);
}

// The pattern tries the pair of carriage return and line feed before the single characters, so a
// Windows line end counts as one break. An empty text gives 0, by which RangeAutoFitColumns skips
// the cell.
int LongestLine(const QString &text)
{
    int longest = 0;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        longest = std::max(longest, int(line.size()));
    return longest;
}

// An empty text counts as one line, so a row of empty cells still gets a normal height.
int LineCount(const QString &text)
{
    return int(text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))).size());
}

// Width in the spreadsheet's character units for a text of the given length and font.
double FittedWidth(int chars, const TCellStyle &style)
{
    // Widths are relative to an 11 point font, bold taking a tenth more, plus 1.5 units of margin.
    // Ten characters in 11 point bold give 10 * 1.1 + 1.5 = 12.5; ten in 22 point plain give 21.5.
    const double scale = (style.FontSize > 0 ? style.FontSize / 11.0 : 1.0) * (style.Bold ? 1.1 : 1.0);
    return std::min(MaxColumnWidth, std::round((chars * scale + 1.5) * 100) / 100);
}

// A weight that is not listed means no line, so a side nobody set stays empty.
uint8_t BorderStyle(int weight)
{
    switch (weight) {
    case xlHairline: return LXW_BORDER_HAIR;
    case xlThin: return LXW_BORDER_THIN;
    case xlMedium: return LXW_BORDER_MEDIUM;
    case xlThick: return LXW_BORDER_THICK;
    default: return LXW_BORDER_NONE;
    }
}

// Translates the spreadsheet's constants into libxlsxwriter codes; an unknown one leaves the
// alignment to the reader's default.
uint8_t HorzAlign(int a)
{
    switch (a) {
    case xlLeft: return LXW_ALIGN_LEFT;
    case xlCenter: return LXW_ALIGN_CENTER;
    case xlRight: return LXW_ALIGN_RIGHT;
    case xlFill: return LXW_ALIGN_FILL;
    case xlJustify: return LXW_ALIGN_JUSTIFY;
    case xlCenterAcrossSelection: return LXW_ALIGN_CENTER_ACROSS;
    case xlDistributed: return LXW_ALIGN_DISTRIBUTED;
    default: return LXW_ALIGN_NONE;
    }
}

// Needs its own table although some constants are the same as for the horizontal direction:
// libxlsxwriter has separate codes for the two, which is why FormatOf can call format_set_align
// once for each.
uint8_t VertAlign(int a)
{
    switch (a) {
    case xlTop: return LXW_ALIGN_VERTICAL_TOP;
    case xlCenter: return LXW_ALIGN_VERTICAL_CENTER;
    case xlBottom: return LXW_ALIGN_VERTICAL_BOTTOM;
    case xlJustify: return LXW_ALIGN_VERTICAL_JUSTIFY;
    case xlDistributed: return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default: return LXW_ALIGN_NONE;
    }
}

// Accepts the four orientation constants or an angle in degrees. The 270 is libxlsxwriter's code
// for letters stacked from top to bottom, not a real angle. Other values are clamped: 120 becomes
// 90.
int16_t Rotation(int angle)
{
    switch (angle) {
    case xlHorizontal: return 0;
    case xlUpward: return 90;
    case xlDownward: return -90;
    case xlVertical: return 270;
    default: return int16_t(std::clamp(angle, -90, 90));
    }
}

// Returns one shared format for all cells of equal style, found by the style's key. The formats
// belong to the workbook, so the cache must not be used with another one. Null for a default style
// means the library writes the cell without a format.
lxw_format *FormatOf(lxw_workbook *wb, QHash<QString, lxw_format *> &cache, const TCellStyle &s)
{
    if (s.IsDefault())
        return nullptr;
    const QString key = s.Key();
    if (lxw_format *f = cache.value(key))
        return f;
    lxw_format *f = workbook_add_format(wb);
    if (!s.NumberFormat.isEmpty())
    {
        // Dates and times of the built-in formats show in the reader's own locale.
        const int id = BuiltInNumberFormatId(s.NumberFormat);
        // The other formats, built-in or not, are written as text.
        if (id >= 14 && id <= 22)
            format_set_num_format_index(f, uint8_t(id));
        else
            format_set_num_format(f, s.NumberFormat.toUtf8().constData());
    }
    if (s.Bold)
        format_set_bold(f);
    if (s.Italic)
        format_set_italic(f);
    if (s.Underline)
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (s.FontSize > 0)
        format_set_font_size(f, s.FontSize);
    if (!s.FontName.isEmpty())
        format_set_font_name(f, s.FontName.toUtf8().constData());
    // The test is for the sign, as 0 is black and a valid colour; a negative value means that no
    // colour was set.
    if (s.FontColor >= 0)
        format_set_font_color(f, lxw_color_t(s.FontColor));
    if (s.Fill >= 0) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, lxw_color_t(s.Fill));
    }
    // Angle 0 is a valid setting, so a flag of its own tells whether a rotation was given.
    if (s.HasRotation)
        format_set_rotation(f, Rotation(s.Rotation));
    if (s.HAlign)
        format_set_align(f, HorzAlign(s.HAlign));
    if (s.VAlign)
        format_set_align(f, VertAlign(s.VAlign));
    // The order of the four sides is top, right, bottom, left and must match what RangeBorderWidth
    // stores.
    format_set_top(f, BorderStyle(s.Border[0]));
    format_set_right(f, BorderStyle(s.Border[1]));
    format_set_bottom(f, BorderStyle(s.Border[2]));
    format_set_left(f, BorderStyle(s.Border[3]));
    cache.insert(key, f);
    return f;
}

// An autofilter criterion: an optional comparison ("=", "<>", "<", ">", "<=", ">=") and a
// value; text compares without case and with the wildcards * and ?.
struct TCriterion
{
    // A text without a leading operator, such as "abc", compares for equality.
    uint8_t Op = LXW_FILTER_CRITERIA_EQUAL_TO;
    QString Value;
    bool IsNumber = false;
    double Number = 0;

    explicit TCriterion(const QString &text)
    {
        // The two-character operators must come before the one-character ones: otherwise ">=5"
        // would be taken as ">" with the value "=5".
        static const struct { const char *prefix; uint8_t op; } ops[] = {
            {"<>", LXW_FILTER_CRITERIA_NOT_EQUAL_TO}, {">=", LXW_FILTER_CRITERIA_GREATER_THAN_OR_EQUAL_TO},
            {"<=", LXW_FILTER_CRITERIA_LESS_THAN_OR_EQUAL_TO}, {"=", LXW_FILTER_CRITERIA_EQUAL_TO},
            {">", LXW_FILTER_CRITERIA_GREATER_THAN}, {"<", LXW_FILTER_CRITERIA_LESS_THAN}};
        Value = text;
        for (const auto &o : ops)
            if (text.startsWith(QLatin1String(o.prefix))) {
                Op = o.op;
                Value = text.mid(int(qstrlen(o.prefix)));
                break;
            }
        // The number is read with a decimal point whatever the locale: "3.5" is a number, "3,5"
        // stays text.
        Number = Value.toDouble(&IsNumber);
    }

    // A null cell is one that is not stored and compares as an empty text.
    bool Matches(const TCell *cell) const
    {
        const bool isNumber = cell && (cell->Value.typeId() == QMetaType::Double || cell->Value.typeId() == QMetaType::QDate
                                       || cell->Value.typeId() == QMetaType::QDateTime);
        int cmp;
        // Numbers are compared as numbers if both sides are; a text cell holding "5" is compared
        // by its text even with a numeric criterion.
        if (IsNumber && isNumber) {
            const double d = NumberOf(cell->Value);
            cmp = d < Number ? -1 : d > Number ? 1 : 0;
        } else {
            const QString text = cell ? DisplayText(*cell) : QString();
            if (Op == LXW_FILTER_CRITERIA_EQUAL_TO || Op == LXW_FILTER_CRITERIA_NOT_EQUAL_TO) {
                // Escaping first makes characters such as a dot or a bracket literal; then the two
                // wildcards are turned back on. "a.b*" becomes "a\.b.*". The anchoring makes the
                // pattern cover the whole text, not a part of it.
                QString pattern = QRegularExpression::escape(Value);
                pattern.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
                const QRegularExpression re(QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption);
                const bool equal = re.match(text).hasMatch();
                return Op == LXW_FILTER_CRITERIA_EQUAL_TO ? equal : !equal;
            }
            // The ordering operators compare plain text, in which * and ? are ordinary characters.
            cmp = text.compare(Value, Qt::CaseInsensitive);
        }
        switch (Op) {
        case LXW_FILTER_CRITERIA_EQUAL_TO: return cmp == 0;
        case LXW_FILTER_CRITERIA_NOT_EQUAL_TO: return cmp != 0;
        case LXW_FILTER_CRITERIA_GREATER_THAN: return cmp > 0;
        case LXW_FILTER_CRITERIA_LESS_THAN: return cmp < 0;
        case LXW_FILTER_CRITERIA_GREATER_THAN_OR_EQUAL_TO: return cmp >= 0;
        default: return cmp <= 0;
        }
    }
};

// Write-protected as the file manager shows it: no write permission for us, or none for
// anyone (which a superuser could still override, but a workbook is not saved over).
bool IsWriteProtected(const QString &fileName)
{
    // A missing file is not writable either and also gives true, so callers that may meet one test
    // for its existence first.
    const QFileInfo info(fileName);
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

} // namespace

// Gives the rows to be hidden, not those that stay. WriteSheet needs them because a filter in the
// file does not hide rows by itself.
std::set<int> QvuExcelModel::FilteredRows(const TExcelWrapper::TSheet &sheet)
{
    std::set<int> hidden;
    const TFilter &filter = sheet.Filter;
    if (!filter.On || filter.Criterion.isEmpty())
        return hidden;
    const TCriterion crit(filter.Criterion);
    // The field counts from 1 within the filtered area: with an area starting in column 3, field 2
    // is column 4.
    const int col = filter.Area.StartCol + filter.Field - 1;
    // The first row of the area holds the headings and stays visible, so the test starts one row
    // below.
    for (int row = filter.Area.StartRow + 1; row <= filter.Area.EndRow; ++row)
        if (!crit.Matches(sheet.Find(col, row)))
            hidden.insert(row);
    return hidden;
}

// Differs from DisplayText for plain numbers, which go through the complete number format here,
// group separators included, instead of the rough text used for widths.
QString QvuExcelModel::ShownText(const TCell &cell)
{
    const QVariant &v = cell.Value;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FormatExcelNumber(NumberOf(v), EffectiveFormat(cell), DefaultFormatSettings());
    default:
        return DisplayText(cell);
    }
}

namespace {

// Turns any libxlsxwriter error into the one save error; WriteWorkbook's handler then closes the
// workbook if it is still open.
void Check(lxw_error err)
{
    if (err != LXW_NO_ERROR)
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
}

// The order matters: the filter range before its column rule, and merged areas before the cells,
// because merging writes to the area's cells itself. Every position is reduced by one for the
// library.
void WriteSheet(lxw_workbook *wb, lxw_worksheet *ws, const TExcelWrapper::TSheet &sheet, QHash<QString, lxw_format *> &formats)
{
    for (const auto &[col, width] : sheet.ColWidths)
        Check(worksheet_set_column(ws, lxw_col_t(col - 1), lxw_col_t(col - 1), width, nullptr));

    std::map<int, bool> hidden;
    const TFilter &filter = sheet.Filter;
    if (filter.On) {
        const TExcelRange &a = filter.Area;
        // The library refuses a column rule as long as the sheet has no autofilter range, so this
        // call has to come first.
        Check(worksheet_autofilter(ws, lxw_row_t(a.StartRow - 1), lxw_col_t(a.StartCol - 1), lxw_row_t(a.EndRow - 1), lxw_col_t(a.EndCol - 1)));
        if (!filter.Criterion.isEmpty()) {
            const TCriterion crit(filter.Criterion);
            // Holds the bytes that the rule's text pointer refers to and so must live until
            // worksheet_filter_column has returned.
            const QByteArray value = crit.Value.toUtf8();
            lxw_filter_rule rule{};
            rule.criteria = crit.Op;
            if (crit.IsNumber)
                rule.value = crit.Number;
            else
                rule.value_string = const_cast<char *>(value.constData());
            const int col = a.StartCol + filter.Field - 1;
            Check(worksheet_filter_column(ws, lxw_col_t(col - 1), &rule));
            // The rule only describes the filter. The rows that fail it are collected here and
            // hidden below together with their heights.
            for (int row : FilteredRows(sheet))
                hidden[row] = true;
        }
    }
    // A copy, so that the default heights added for hidden rows do not get into the model. A
    // hidden row with a height of its own keeps it, as try_emplace leaves existing entries alone.
    std::map<int, double> heights = sheet.RowHeights;
    for (const auto &[row, h] : hidden)
        heights.try_emplace(row, LXW_DEF_ROW_HEIGHT);
    for (const auto &[row, height] : heights) {
        lxw_row_col_options opt{};
        // Height and hidden flag go out in a single call per row.
        opt.hidden = hidden.count(row) ? 1 : 0;
        Check(worksheet_set_row_opt(ws, lxw_row_t(row - 1), height, nullptr, &opt));
    }

    for (const TExcelRange &m : sheet.Merged) {
        // The area takes the format of its top left cell. Its text is empty here, as the value
        // follows with the other cells.
        const TCell *first = sheet.Find(m.StartCol, m.StartRow);
        Check(worksheet_merge_range(ws, lxw_row_t(m.StartRow - 1), lxw_col_t(m.StartCol - 1), lxw_row_t(m.EndRow - 1),
                                    lxw_col_t(m.EndCol - 1), "", first ? FormatOf(wb, formats, first->Style) : nullptr));
    }

    lxw_format *plain = nullptr; // no format of its own, rather than the blue link style
    for (const auto &[key, cell] : sheet.Cells) {
        const lxw_row_t row = lxw_row_t(key.first - 1);
        const lxw_col_t col = lxw_col_t(key.second - 1);
        // Works on a copy, so the default date format goes into the file but not into the model;
        // GetNumberFormat still reports the cell as unformatted.
        TCellStyle style = cell.Style;
        style.NumberFormat = EffectiveFormat(cell);
        const QVariant &v = cell.Value;
        lxw_format *f = FormatOf(wb, formats, style);
        if (cell.HasLink()) {
            // The link first; the cell's own value and format are written over its text.
            QString url = cell.LinkTarget.isEmpty() ? QStringLiteral("internal:") + cell.LinkLocation : cell.LinkTarget;
            // A target "a.xlsx" with the location "Sheet2!A1" gives "a.xlsx#Sheet2!A1"; a location
            // alone is a link into this workbook.
            if (!cell.LinkTarget.isEmpty() && !cell.LinkLocation.isEmpty())
                url += QLatin1Char('#') + cell.LinkLocation;
            // Made at the first link that needs checking for it, then shared by the sheet's other
            // links.
            if (!plain)
                plain = workbook_add_format(wb);
            Check(worksheet_write_url_opt(ws, row, col, url.toUtf8().constData(), f ? f : plain,
                                          DisplayText(cell).toUtf8().constData(), nullptr));
        }
        // The formula is written with its last known result, so that a reader that does not
        // recalculate still has something to show.
        if (!cell.Formula.isEmpty()) {
            const QByteArray formula = cell.Formula.toUtf8();
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::QDate:
            case QMetaType::QDateTime:
                Check(worksheet_write_formula_num(ws, row, col, formula.constData(), f, NumberOf(v)));
                break;
            default: // a text, an error value or a truth value as the text it shows
                Check(worksheet_write_formula_str(ws, row, col, formula.constData(), f, DisplayText(cell).toUtf8().constData()));
            }
            // Writing the value as well would replace the formula just written.
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QString:
            Check(worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), f));
            break;
        case QMetaType::Bool:
            Check(worksheet_write_boolean(ws, row, col, v.toBool(), f));
            break;
        case QMetaType::Double:
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            Check(worksheet_write_number(ws, row, col, NumberOf(v), f));
            break;
        default:
            // A cell without value matters to the file just for its format; with neither, nothing
            // is written.
            if (f)
                Check(worksheet_write_blank(ws, row, col, f));
        }
    }
    if (sheet.HasSelection) {
        const TExcelRange &s = sheet.Selection;
        worksheet_set_selection(ws, lxw_row_t(s.StartRow - 1), lxw_col_t(s.StartCol - 1), lxw_row_t(s.EndRow - 1), lxw_col_t(s.EndCol - 1));
    }
}

// Writes the workbook as .xlsx to fileName, replacing it only once the whole file is
// written; an existing file keeps its permissions.
void WriteWorkbook(const TExcelWrapper::TWorkbook &book, const QString &fileName)
{
    // The workbook is built here first. The folder and all in it go away when the function ends,
    // by an exception too.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
    const QByteArray tmpName = QFile::encodeName(scratch.filePath(QStringLiteral("book.xlsx")));
    const QByteArray tmpDir = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    // The library's own intermediate files go to the same folder and are removed with it.
    options.tmpdir = const_cast<char *>(tmpDir.constData());
    lxw_workbook *wb = workbook_new_opt(tmpName.constData(), &options);
    if (!wb)
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
    try {
        // Shared by all sheets of this workbook and dropped with this block, as the formats live
        // no longer than the workbook.
        QHash<QString, lxw_format *> formats;
        for (const auto &sheet : book.Sheets) {
            lxw_worksheet *ws = workbook_add_worksheet(wb, sheet->Name.toUtf8().constData());
            if (!ws)
                throw EExcelWrapperError(EWorkbookCanNotBeSaved);
            WriteSheet(wb, ws, *sheet, formats);
            // Makes the model's active sheet the one in front when the file is opened.
            if (sheet.get() == book.Active)
                worksheet_activate(ws);
        }
    } catch (...) {
        // Closing also frees the workbook, so it is needed after a failure too. Its own result is
        // ignored: the first error is the one passed on.
        workbook_close(wb);
        throw;
    }
    // The library assembles and writes the file here, so errors such as a full disk show up at
    // this call and not while the cells are added.
    Check(workbook_close(wb));

    QFile in(QString::fromLocal8Bit(tmpName));
    // A write-protected target is refused before anything is written to it.
    if (QFileInfo::exists(fileName) && IsWriteProtected(fileName))
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
    TSharedSaveFile out(fileName);
    // The commit comes last and runs just when every byte was written; a short write leaves the
    // condition before it.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() || !out.commit())
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
}

} // namespace

QString ExcelErrorText(TExcelError ExcelError)
{
    switch (ExcelError) {
    case EWorkbookIsNotAssigned: return StrExcelWbNotAssigned;
    case EWorkbookIsAlreadyOpened: return StrExcelWbAlreadyOpen;
    case EWorkbookCanNotBeSaved: return StrExcelWbNoSave;
    case EWorksheetIsNotAssigned: return StrExcelWbNoAssign;
    case EDirtyTerminate: return StrExcelDirtyTerm;
    case EExcelNotPresent: return StrExcelNotPresent;
    case EWorkbookIsReadOnly: return StrExcelWbWriteProt;
    }
    return QString();
}

QString ExcelCellRef(int Col, int Row)
{
    // Column 1 gives A. From 27 on there are two letters, counted from 0 after subtracting 27:
    // column 28 gives 1 / 26 = 0 for A and 1 % 26 = 1 for B, so "AB".
    QString ref;
    if (Col <= 26) {
        ref = QChar(64 + Col);
    } else {
        ref = QChar(65 + (Col - 27) / 26);
        ref += QChar(65 + (Col - 27) % 26);
    }
    return ref + QString::number(Row);
}

// The separator brings the closing and the opening quote between two names; the quotes around the
// whole list are not added here. FFileNames keeps the names apart for the caller.
EWorkbookNotOpenedError::EWorkbookNotOpenedError(const QStringList &FileNames)
    : EQvuError(FillPlaceholders(StrExcelNoOpener, {FileNames.join(QStringLiteral("\", \""))})), FFileNames(FileNames)
{
}

EExcelWrapperError::EExcelWrapperError(TExcelError ExcelError)
    : EQvuError(ExcelErrorText(ExcelError)), FExcelError(ExcelError)
{
}

TExcelWrapper::TExcelWrapper() = default;

TExcelWrapper::~TExcelWrapper()
{
    // After Quit the workbooks are gone, and once visible they have been handed over already; a
    // second run would open them again.
    if (FQuit || FQuitAndSave || FVisible)
        return;
    // An exception leaving a destructor ends the program, so failures go to the log.
    try {
        HandOver();
    } catch (const std::exception &e) {
        qWarning("TExcelWrapper: the workbook could not be handed over: %s", e.what());
    } catch (...) {
        qWarning("TExcelWrapper: the workbook could not be handed over");
    }
}

void TExcelWrapper::NeedApplication() const
{
    if (FQuit)
        throw EExcelAutomationError(QStringLiteral("Excel: the application has been quit"));
}

// Gives the current sheet or throws, and checks for Quit first so that this state has its own
// message.
TExcelWrapper::TSheet &TExcelWrapper::NeedSheet() const
{
    NeedApplication();
    if (!FWS)
        throw EExcelWrapperError(EWorksheetIsNotAssigned);
    return *FWS;
}

// A range stays tied to the sheet on which GetRange set it: after SetWorkSheet the Range methods
// still work on the former sheet until a new range is set.
TExcelWrapper::TSheet &TExcelWrapper::NeedRange() const
{
    NeedApplication();
    if (!FRangeSheet)
        throw EExcelAutomationError(QStringLiteral("Excel: no current range"));
    return *FRangeSheet;
}

// FWorkSheets is a copy of the names and has to be rebuilt after each change of workbook or sheet
// name.
void TExcelWrapper::RefreshWorkSheets()
{
    FWorkSheets.clear();
    if (FWBk)
        for (const auto &s : FWBk->Sheets)
            FWorkSheets << s->Name;
}

// Earlier workbooks stay in FWorkbooks and are handed over too; the new one merely becomes
// current, with its first sheet selected and active.
void TExcelWrapper::NewWorkbook(int Worksheets)
{
    NeedApplication();
    if (Worksheets < 1 || Worksheets > 255)
        throw EExcelAutomationError(QStringLiteral("Excel: a new workbook takes 1 to 255 sheets, not %1").arg(Worksheets));
    auto book = std::make_unique<TWorkbook>();
    for (int i = 1; i <= Worksheets; ++i) {
        auto sheet = std::make_unique<TSheet>();
        sheet->Name = QStringLiteral("Sheet%1").arg(i);
        book->Sheets.push_back(std::move(sheet));
    }
    // The plain pointer stays valid after the move, which passes on the ownership but leaves the
    // object where it is.
    FWBk = book.get();
    FWorkbooks.push_back(std::move(book));
    FWS = FWBk->Sheets.front().get();
    FWBk->Active = FWS;
    RefreshWorkSheets();
}

// One guard over everything: any failure gives false. A file that cannot be read leaves
// the current workbook as it was; a write-protected file opened for writing stays open and
// current, but false tells the caller that it cannot be saved under its name.
bool TExcelWrapper::OpenWorkbook(const QString &FileName, bool ShowAlerts, bool OpenReadOnly)
{
    try {
        NeedApplication();
        // Reading comes before any member is changed; if it throws, the current workbook is
        // untouched.
        std::unique_ptr<TWorkbook> book = ReadXlsxWorkbook(FileName);
        book->ReadOnly = OpenReadOnly;
        FWBk = book.get();
        FWorkbooks.push_back(std::move(book));
        FDisplayAlerts = ShowAlerts;
        if (!OpenReadOnly && IsWriteProtected(FileName)) {
            // SaveWorkbook refuses a workbook marked this way, while SaveWorkbookAs accepts it and
            // clears the mark.
            FWBk->ReadOnly = true;
            throw EExcelWrapperError(EWorkbookIsReadOnly);
        }
        RefreshWorkSheets();
        SetWorkSheet(FWorkSheets.value(0));
        return true;
    } catch (const std::exception &e) {
        qInfo("TExcelWrapper: %s is not opened: %s", qUtf8Printable(FileName), e.what());
    } catch (...) {
        qInfo("TExcelWrapper: %s is not opened", qUtf8Printable(FileName));
    }
    return false;
}

// Drops all workbooks without saving or handing them over, and for good: FQuit is not reset here,
// and NeedApplication throws from now on.
void TExcelWrapper::Quit(bool DoSilently)
{
    FDisplayAlerts = !DoSilently;
    FQuit = true;
    // The plain pointers into the workbooks are cleared before the workbooks are destroyed.
    FRangeSheet = nullptr;
    FWS = nullptr;
    FWBk = nullptr;
    FWorkbooks.clear();
    FWorkSheets.clear();
}

bool TExcelWrapper::SaveWorkbook()
{
    NeedApplication();
    if (!FWBk)
        throw EExcelWrapperError(EWorkbookIsNotAssigned);
    // Saving in place needs a known file name; SaveWorkbookAs supplies one and lifts the read-only
    // mark.
    if (FWBk->FileName.isEmpty() || FWBk->ReadOnly)
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
    WriteWorkbook(*FWBk, FWBk->FileName);
    return true;
}

bool TExcelWrapper::SaveWorkbookAs(const QString &FileName)
{
    NeedApplication();
    if (!FWBk)
        throw EExcelWrapperError(EWorkbookIsNotAssigned);
    if (FileName.trimmed().isEmpty())
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
    WriteWorkbook(*FWBk, FileName);
    // Name and mark change once the file is written; a failed save throws before this and leaves
    // both as they were.
    FWBk->FileName = FileName;
    FWBk->ReadOnly = false;
    return true;
}

bool TExcelWrapper::SaveWorkbookAsCsv(const QString &FileName)
{
    NeedApplication();
    if (!FWBk)
        throw EExcelWrapperError(EWorkbookIsNotAssigned);
    // Comma-separated text of the active sheet's values in the ANSI code page, as the
    // spreadsheet writes it.
    const TSheet &sheet = *FWBk->Active;
    // The output ends at the last row and column that hold a value, so cells with nothing but a
    // format add no empty lines. It starts at row 1 and column 1, and leading empty ones are kept.
    int lastRow = 0, lastCol = 0;
    for (const auto &[key, cell] : sheet.Cells)
        if (cell.Value.isValid()) {
            lastRow = std::max(lastRow, key.first);
            lastCol = std::max(lastCol, key.second);
        }
    QString text;
    for (int row = 1; row <= lastRow; ++row) {
        for (int col = 1; col <= lastCol; ++col) {
            if (col > 1)
                text += QLatin1Char(',');
            const TCell *cell = sheet.Find(col, row);
            QString v = cell ? DisplayText(*cell) : QString();
            // A field with a comma, a quote or a line break is put in quotes and its own quotes
            // are doubled: a"b becomes "a""b".
            if (v.contains(QRegularExpression(QStringLiteral("[,\"\r\n]"))))
                v = QLatin1Char('"') + v.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
            text += v;
        }
        text += QLatin1String("\r\n");
    }
    TSharedSaveFile out(FileName);
    if ((QFileInfo::exists(FileName) && IsWriteProtected(FileName)) || !out.open(QIODevice::WriteOnly)
        || out.write(EncodeCodePage(text, 0)) < 0 || !out.commit())
        throw EExcelWrapperError(EWorkbookCanNotBeSaved);
    FWBk->FileName = FileName;
    FWBk->ReadOnly = false;
    return true;
}

void TExcelWrapper::SetWorksheetName(const QString &Name)
{
    TSheet &sheet = NeedSheet();
    // A workbook refuses these characters, names longer than 31 characters, empty names,
    // names that begin or end with an apostrophe and two sheets of one name.
    QString name = DeleteCharsInSet(Name, TCharset{'*', '/', ':', '?', '[', '\\', ']'}).left(MaxSheetNameLength);
    // Comes after the cut to 31 characters, which can itself leave an apostrophe at the end.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    // If nothing usable is left, the sheet keeps its present name and no error is raised.
    if (name.trimmed().isEmpty())
        return;
    // Sheet names are compared without case. "History" is reserved by Excel; the sheet itself is
    // left out, so that setting its own name again adds no number.
    auto taken = [&](const QString &candidate) {
        if (candidate.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
            return true;
        for (const auto &s : FWBk->Sheets)
            if (s.get() != &sheet && s->Name.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString unique = name;
    for (int n = 2; taken(unique); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The name is shortened to make room for the suffix: of a name of 31 characters, 27 stay
        // before " (2)". Counting goes on until a free name is found.
        unique = name.left(MaxSheetNameLength - int(suffix.size())) + suffix;
    }
    sheet.Name = unique;
    RefreshWorkSheets();
}

// Stands outside any namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitExcelResources()
{
    Q_INIT_RESOURCE(qvu_export);
}

namespace {

QString NoPrinterText()
{
    // The text file lies in the resources, so these must be registered before it is read.
    InitExcelResources();
    const TSiLang texts(QStringLiteral(":/qvu/export/lang/QvuExcel.lang"), DmLangQvu()->LangDisp(), nullptr);
    return texts.GetTextOrDefault(QStringLiteral("StrExcelNoPrinter"));
}

// Returns a reference to the one stored factory, so SetPrinterFactory can exchange it in place. It
// is created at first use, and the default printer is looked up at each call of the factory.
TExcelWrapper::TPrinterFactory &PrinterFactory()
{
    static TExcelWrapper::TPrinterFactory factory = [] {
        return std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    };
    return factory;
}

// Kept like the printer factory; by default it runs the dialog and returns its result.
TExcelWrapper::TPreviewRunner &PreviewRunner()
{
    static TExcelWrapper::TPreviewRunner runner = [](QPrintPreviewDialog &dialog) { return dialog.exec(); };
    return runner;
}

} // namespace

// Returns the former factory, so that a caller can put it back later.
TExcelWrapper::TPrinterFactory TExcelWrapper::SetPrinterFactory(TPrinterFactory Factory)
{
    return std::exchange(PrinterFactory(), std::move(Factory));
}

TExcelWrapper::TPreviewRunner TExcelWrapper::SetPreviewRunner(TPreviewRunner Runner)
{
    return std::exchange(PreviewRunner(), std::move(Runner));
}

// Prints the current sheet once; with ShowPreview the user prints from the preview. True
// once printed; false for a sheet without content or a preview closed without printing.
bool TExcelWrapper::PrintWorksheet(bool ShowPreview)
{
    const TSheet &sheet = NeedSheet();
    std::unique_ptr<QPrinter> printer = PrinterFactory() ? PrinterFactory()() : nullptr;
    // A printer without a name is accepted if it prints to a file.
    if (!printer || (printer->printerName().isEmpty() && printer->outputFileName().isEmpty()))
        throw EExcelAutomationError(NoPrinterText());
    printer->setDocName(sheet.Name);
    // Merged areas and formatted cells count as content, as borders and fills are printed without
    // any text.
    const bool hasContent = !sheet.Merged.empty() || std::any_of(sheet.Cells.begin(), sheet.Cells.end(), [](const auto &c) {
        return c.second.Value.isValid() || !c.second.Style.IsDefault();
    });
    if (!hasContent)
        return false;
    if (!ShowPreview) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor even if painting throws.
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        return PaintWorksheet(*printer, sheet) > 0;
    }

    QPrintPreviewDialog dialog(printer.get(), QApplication::activeWindow());
    dialog.setWindowTitle(sheet.Name);
    QString failure; // nothing may be thrown through the dialog's signal
    // The preview may ask for the pages more than once, and again for the real print, so painting
    // must leave the sheet as it is.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        try {
            PaintWorksheet(*target, sheet);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    const int result = PreviewRunner()(dialog);
    // A painting error is raised after the dialog has closed, whatever button closed it.
    if (!failure.isEmpty())
        throw EExcelAutomationError(failure);
    return result == QDialog::Accepted;
}

bool TExcelWrapper::SetAutofilter(int FilterIdx1, const QString &Kriterium1)
{
    TSheet &sheet = NeedSheet();
    if (FilterIdx1 < 1)
        return false;
    // The old filter goes before the remaining checks, so a false returned below leaves the sheet
    // without any filter; an index under 1 leaves the old one in place.
    sheet.Filter = TFilter();
    if (sheet.Cells.empty())
        return false;
    // The bounds start reversed, so the first cell sets all four of them.
    TExcelRange area{MaxCols, MaxRows, 0, 0};
    for (const auto &[key, cell] : sheet.Cells) {
        area.StartRow = std::min(area.StartRow, key.first);
        area.EndRow = std::max(area.EndRow, key.first);
        area.StartCol = std::min(area.StartCol, key.second);
        area.EndCol = std::max(area.EndCol, key.second);
    }
    // The index counts from the first used column: with columns 3 to 5 in use, index 4 would mean
    // column 6 and is refused.
    if (area.StartCol + FilterIdx1 - 1 > area.EndCol)
        return false;
    sheet.Filter.On = true;
    sheet.Filter.Area = area;
    sheet.Filter.Field = FilterIdx1;
    sheet.Filter.Criterion = Kriterium1;
    return true;
}

void TExcelWrapper::SendKeys(const QString &)
{
    NeedApplication();
    throw EExcelWrapperError(EExcelNotPresent);
}

// Counts from the first to the last stored row, gaps included: rows 3 to 7 give 5. The map is
// sorted by row, so its two ends are enough. A sheet without cells gives 1.
int TExcelWrapper::UsedRows() const
{
    const TSheet &sheet = NeedSheet();
    if (sheet.Cells.empty())
        return 1;
    return sheet.Cells.rbegin()->first.first - sheet.Cells.begin()->first.first + 1;
}

int TExcelWrapper::UsedCols() const
{
    const TSheet &sheet = NeedSheet();
    if (sheet.Cells.empty())
        return 1;
    // Columns come second in the map's order, so all cells have to be looked at.
    int first = MaxCols, last = 0;
    for (const auto &[key, cell] : sheet.Cells) {
        first = std::min(first, key.second);
        last = std::max(last, key.second);
    }
    return last - first + 1;
}

TExcelRange TExcelWrapper::GetRange(const QString &TheStart, const QString &TheEnd)
{
    TSheet &sheet = NeedSheet();
    const QString end = TheEnd.isEmpty() ? TheStart : TheEnd;
    TExcelRange r;
    if (!ParseCellRef(TheStart, r.StartCol, r.StartRow) || !ParseCellRef(end, r.EndCol, r.EndRow))
        throw EExcelAutomationError(QStringLiteral("Excel: invalid range %1:%2").arg(TheStart, end));
    // Corners may come in any order. Columns and rows are swapped separately, so "C2" and "A5"
    // give A2 to C5.
    if (r.StartCol > r.EndCol)
        std::swap(r.StartCol, r.EndCol);
    if (r.StartRow > r.EndRow)
        std::swap(r.StartRow, r.EndRow);
    // Set after all checks, so an invalid reference leaves the previous range in force.
    FRange = r;
    FRangeSheet = &sheet;
    return r;
}

// An end of 0 means the same column or row as the start; with both left at 0 the range is a single
// cell.
TExcelRange TExcelWrapper::GetCellRange(int StartCol, int StartRow, int EndCol, int EndRow)
{
    return GetRange(ExcelCellRef(StartCol, StartRow), ExcelCellRef(EndCol == 0 ? StartCol : EndCol, EndRow == 0 ? StartRow : EndRow));
}

TExcelRange TExcelWrapper::CurRange() const
{
    NeedRange();
    return FRange;
}

// Stores text as text: "12" does not become a number. An empty text removes the value and leaves
// the cell's format.
void TExcelWrapper::SetCell(int ColIdx1, int RowIdx1, const QString &Value)
{
    TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    TCell &cell = sheet.At(ColIdx1, RowIdx1);
    cell.Value = Value.isEmpty() ? QVariant() : QVariant(Value);
    // Must be cleared, as WriteSheet prefers a formula to the value and would not write the new
    // one as entered.
    cell.Formula.clear();
}

QString TExcelWrapper::GetCell(int ColIdx1, int RowIdx1) const
{
    const TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    const TCell *cell = sheet.Find(ColIdx1, RowIdx1);
    if (!cell)
        return QString();
    const QVariant &v = cell->Value;
    switch (v.typeId()) {
    case QMetaType::Double:
        // The conversion gives a point, which is exchanged for the user's decimal separator.
        return QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), DefaultFormatSettings().DecimalSeparator);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FormatDateTime(QString(), NumberOf(v)); // the short date, a time when not midnight
    default:
        return v.toString();
    }
}

void TExcelWrapper::SetCellValue(int ColIdx1, int RowIdx1, const QVariant &Value)
{
    TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    QVariant v;
    // A null or an empty text leaves v invalid, which is how the model marks a cell without value.
    if (!Value.isNull()) {
        switch (Value.typeId()) {
        case QMetaType::QString:
            if (!Value.toString().isEmpty())
                v = Value;
            break;
        case QMetaType::Bool:
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            v = Value;
            break;
        // Numbers of all types are kept as double, so readers of the model need to handle just
        // text, truth values, dates and double.
        default:
            bool ok = false;
            const double d = Value.toDouble(&ok);
            // A byte array such as "12" could be converted, but it is text and stays so.
            if (ok && Value.typeId() != QMetaType::QByteArray)
                v = d;
            else
                v = Value.toString();
        }
    }
    TCell &cell = sheet.At(ColIdx1, RowIdx1);
    cell.Value = v;
    cell.Formula.clear();
}

QVariant TExcelWrapper::GetCellValue(int ColIdx1, int RowIdx1) const
{
    const TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    const TCell *cell = sheet.Find(ColIdx1, RowIdx1);
    return cell ? cell->Value : QVariant();
}

// "General" is stored as an empty format, so the cell does not count as specially formatted;
// GetNumberFormat turns it back.
void TExcelWrapper::SetNumberFormat(int ColIdx1, int RowIdx1, const QString &Value)
{
    TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    sheet.At(ColIdx1, RowIdx1).Style.NumberFormat =
        Value.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QString() : Value;
}

QString TExcelWrapper::GetNumberFormat(int ColIdx1, int RowIdx1) const
{
    const TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    const TCell *cell = sheet.Find(ColIdx1, RowIdx1);
    return cell && !cell->Style.NumberFormat.isEmpty() ? cell->Style.NumberFormat : QStringLiteral("General");
}

void TExcelWrapper::SetFormula(int ColIdx1, int RowIdx1, const QString &Value)
{
    // A formula needs the spreadsheet's calculation; anything else is entered as a value.
    if (Value.startsWith(QLatin1Char('='))) {
        // Called for its checks: a missing sheet is reported as such before formulas are refused.
        NeedSheet();
        throw EExcelWrapperError(EExcelNotPresent);
    }
    SetCell(ColIdx1, RowIdx1, Value);
}

QString TExcelWrapper::GetFormula(int ColIdx1, int RowIdx1) const
{
    const TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    const TCell *cell = sheet.Find(ColIdx1, RowIdx1);
    // The model keeps a formula without its equals sign, which is added again here. Cells without
    // a formula give their value as text.
    if (cell && !cell->Formula.isEmpty())
        return QLatin1Char('=') + cell->Formula;
    return GetCell(ColIdx1, RowIdx1);
}

// An external link's address, with its place in the target after "#"; a link into the
// workbook gives its place alone.
QString TExcelWrapper::GetHyperLink(int ColIdx1, int RowIdx1) const
{
    const TSheet &sheet = NeedSheet();
    CheckCell(ColIdx1, RowIdx1);
    const TCell *cell = sheet.Find(ColIdx1, RowIdx1);
    if (!cell || cell->LinkTarget.isEmpty())
        return cell ? cell->LinkLocation : QString();
    return cell->LinkLocation.isEmpty() ? cell->LinkTarget : cell->LinkTarget + QLatin1Char('#') + cell->LinkLocation;
}

// Hands the workbooks over on the change from hidden to visible; setting true again does nothing.
// Any other failure leaves FVisible false, so the destructor tries once more.
void TExcelWrapper::SetVisible(bool Value)
{
    NeedApplication();
    if (Value && !FVisible) {
        try {
            HandOver();
        } catch (const EWorkbookNotOpenedError &) {
            FVisible = true; // written all the same: handed over as a file
            throw;
        }
    }
    FVisible = Value;
}

void TExcelWrapper::SetWorkSheet(const QString &Value)
{
    NeedApplication();
    if (!FWBk)
        throw EExcelWrapperError(EWorkbookIsNotAssigned);
    for (const auto &s : FWBk->Sheets)
        if (s->Name.compare(Value, Qt::CaseInsensitive) == 0) {
            FWS = s.get();
            // The active sheet is the one that is in front in the file and that goes into the
            // comma-separated text. Once visible, changing the current sheet no longer moves it.
            if (!FVisible)
                FWBk->Active = FWS;
            return;
        }
    throw EExcelAutomationError(QStringLiteral("Excel: no worksheet named \"%1\"").arg(Value));
}

QString TExcelWrapper::GetWorkSheet() const
{
    return NeedSheet().Name;
}

QString TExcelWrapper::HandOverFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/qvu-workbooks");
    // The folder is limited to its owner at every call, so one that existed before with wider
    // permissions is narrowed too.
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

namespace {

// Handed-over workbooks are left to the application that opened them; a day later they go.
constexpr qint64 HandOverKeepSeconds = 24 * 60 * 60;

void RemoveOldHandOverFiles(const QString &Folder)
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-HandOverKeepSeconds);
    // The pattern matches the names HandOver gives; other files in the folder are left alone.
    const QFileInfoList files = QDir(Folder).entryInfoList({QStringLiteral("Workbook-*.xlsx")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files)
        if (file.lastModified().toUTC() < limit)
            QFile::remove(file.absoluteFilePath());
}

} // namespace

void TExcelWrapper::HandOver()
{
    // Old files are cleared at each handover, as nothing else here removes them.
    RemoveOldHandOverFiles(HandOverFolder());
    QStringList unopened;
    // Goes through all workbooks made or opened by this object, not just the current one.
    for (const auto &book : FWorkbooks) {
        bool hasContent = false;
        for (const auto &sheet : book->Sheets)
            hasContent = hasContent || !sheet->Cells.empty();
        if (!hasContent)
            continue;
        QTemporaryFile file(HandOverFolder() + QStringLiteral("/Workbook-%1-XXXXXX.xlsx")
                                                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        // The other application reads the file after this object is gone, so it must not be
        // removed with it.
        file.setAutoRemove(false);
        if (!file.open())
            throw EExcelWrapperError(EWorkbookCanNotBeSaved);
        const QString name = file.fileName();
        // The temporary file serves to reserve a unique name; WriteWorkbook then replaces it by
        // name.
        file.close();
        try {
            WriteWorkbook(*book, name);
        } catch (...) {
            // Removes the empty file left behind if writing fails.
            QFile::remove(name);
            throw;
        }
        // No application for workbooks: the file stays, and the user learns where it is.
        if (!ShellOpen(name))
            unopened << name;
    }
    // Raised after the loop, so that one workbook that could not be opened does not keep the
    // others from being written.
    if (!unopened.isEmpty())
        throw EWorkbookNotOpenedError(unopened);
}

// Visits cells that exist and creates none. It does not check the range, so callers must have
// tested FRangeSheet.
template <class F>
void TExcelWrapper::ForStoredCells(F &&Visit) const
{
    for (const auto &[key, cell] : FRangeSheet->Cells)
        if (Contains(FRange, key.second, key.first))
            Visit(cell, key.second, key.first);
}

// Goes over every position and takes each cell through At, so a format also holds for cells
// without a value.
template <class F>
void TExcelWrapper::ForRange(F &&Change)
{
    TSheet &sheet = NeedRange();
    for (int row = FRange.StartRow; row <= FRange.EndRow; ++row)
        for (int col = FRange.StartCol; col <= FRange.EndCol; ++col)
            Change(sheet.At(col, row), col, row);
}

void TExcelWrapper::RangeSelect()
{
    TSheet &sheet = NeedRange();
    sheet.Selection = FRange;
    sheet.HasSelection = true;
}

void TExcelWrapper::RangeClear()
{
    TSheet &sheet = NeedRange();
    for (auto it = sheet.Cells.begin(); it != sheet.Cells.end();) {
        if (Contains(FRange, it->first.second, it->first.first)) {
            it->second.Value = QVariant();
            it->second.Formula.clear();
            // Clearing takes value and formula but leaves formats. A cell with nothing left is
            // removed, so that it no longer counts as used; erase returns the next cell, hence no
            // step forward.
            if (it->second.IsBare()) {
                it = sheet.Cells.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Inserting or deleting shifts the neighbouring cells down/up for a range at least as wide
// as it is high, otherwise right/left, as the spreadsheet decides when no direction is given.
void TExcelWrapper::RangeInsert()
{
    TSheet &sheet = NeedRange();
    const TExcelRange r = FRange;
    // A square range shifts down. For B2:C2 the test is 1 >= 0, so cell B5 moves by one row to B6.
    const bool down = (r.EndCol - r.StartCol) >= (r.EndRow - r.StartRow);
    // Keys of a map cannot be changed in place, and a shifted cell could meet one not yet moved,
    // so a new map is filled.
    std::map<TCellKey, TCell> moved;
    for (auto &[key, cell] : sheet.Cells) {
        auto [row, col] = key;
        if (down && col >= r.StartCol && col <= r.EndCol && row >= r.StartRow)
            row += r.EndRow - r.StartRow + 1;
        else if (!down && row >= r.StartRow && row <= r.EndRow && col >= r.StartCol)
            col += r.EndCol - r.StartCol + 1;
        // Cells pushed over the edge of the sheet are dropped.
        if (row <= MaxRows && col <= MaxCols)
            moved[{row, col}] = std::move(cell);
    }
    sheet.Cells = std::move(moved);
}

void TExcelWrapper::RangeDelete()
{
    TSheet &sheet = NeedRange();
    const TExcelRange r = FRange;
    const bool up = (r.EndCol - r.StartCol) >= (r.EndRow - r.StartRow);
    std::map<TCellKey, TCell> moved;
    for (auto &[key, cell] : sheet.Cells) {
        auto [row, col] = key;
        // Cells inside the range are not carried over, which makes room for those that move in.
        if (Contains(r, col, row))
            continue;
        // For B2:B4 the width test 0 >= 2 fails, so cells to the right move left: C3 becomes B3.
        // In a range as wide as high or wider, cells below move up.
        if (up && col >= r.StartCol && col <= r.EndCol && row > r.EndRow)
            row -= r.EndRow - r.StartRow + 1;
        else if (!up && row >= r.StartRow && row <= r.EndRow && col > r.EndCol)
            col -= r.EndCol - r.StartCol + 1;
        moved[{row, col}] = std::move(cell);
    }
    sheet.Cells = std::move(moved);
}

void TExcelWrapper::RangeFontStyle(bool IsBold, bool IsItalic, bool IsUnderline)
{
    // The format methods return quietly without a range, unlike RangeClear or RangeInsert, which
    // throw.
    if (!FRangeSheet || FQuit)
        return;
    ForRange([&](TCell &c, int, int) {
        // All three are set together, so a false removes an earlier setting.
        c.Style.Bold = IsBold;
        c.Style.Italic = IsItalic;
        c.Style.Underline = IsUnderline;
    });
}

void TExcelWrapper::RangeFontSize(int SizePt)
{
    // Sizes outside 1 to 409 points, the range a spreadsheet allows, are ignored.
    if (!FRangeSheet || FQuit || SizePt < 1 || SizePt > 409)
        return;
    ForRange([&](TCell &c, int, int) { c.Style.FontSize = SizePt; });
}

void TExcelWrapper::RangeFontColor(int Color)
{
    if (!FRangeSheet || FQuit)
        return;
    const qint64 rgb = FontColorToRgb(Color);
    // A colour that cannot be translated leaves the present one.
    if (rgb >= 0)
        ForRange([&](TCell &c, int, int) { c.Style.FontColor = rgb; });
}

void TExcelWrapper::RangeFont(int SizePt, int FontStyle, const QString &FontName, int Color)
{
    RangeFontSize(SizePt);
    RangeFontStyle(FontStyle & TExcelFontStyle::fsBold, FontStyle & TExcelFontStyle::fsItalic, FontStyle & TExcelFontStyle::fsUnderline);
    if (!FontName.isEmpty()) {
        // With a font name given, a missing range is an error, whereas size and style above pass
        // over it.
        NeedRange();
        ForRange([&](TCell &c, int, int) { c.Style.FontName = FontName; });
    }
    // These two values mean that no colour was chosen; the cells keep theirs.
    if (Color != clExcelNone && Color != clExcelDefault)
        RangeFontColor(Color);
}

void TExcelWrapper::RangeCellColor(int Color)
{
    if (!FRangeSheet || FQuit)
        return;
    // Unlike font colours, system colour constants are not resolved for fills and leave the fill
    // unchanged.
    const qint64 rgb = ColorToRgb(Color);
    if (rgb >= 0)
        ForRange([&](TCell &c, int, int) { c.Style.Fill = rgb; });
}

void TExcelWrapper::RangeTextRotation(int Angle)
{
    if (!FRangeSheet || FQuit)
        return;
    ForRange([&](TCell &c, int, int) {
        c.Style.HasRotation = true;
        c.Style.Rotation = Angle;
    });
}

void TExcelWrapper::RangeHorzAlign(int Alignment)
{
    if (!FRangeSheet || FQuit)
        return;
    // The spreadsheet's constant is stored as given; FormatOf translates it when the file is
    // written, and 0 counts as not set.
    ForRange([&](TCell &c, int, int) { c.Style.HAlign = Alignment; });
}

void TExcelWrapper::RangeVertAlign(int Alignment)
{
    if (!FRangeSheet || FQuit)
        return;
    ForRange([&](TCell &c, int, int) { c.Style.VAlign = Alignment; });
}

void TExcelWrapper::RangeNumberFormat(const QString &Format)
{
    if (!FRangeSheet || FQuit)
        return;
    const QString f = Format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QString() : Format;
    ForRange([&](TCell &c, int, int) { c.Style.NumberFormat = f; });
}

void TExcelWrapper::RangeAutoFitColumns()
{
    if (!FRangeSheet || FQuit)
        return;
    std::map<int, double> widths;
    // The widest text of a column decides. Cells without text are passed over, so a column with
    // nothing to show keeps its width.
    ForStoredCells([&](const TCell &cell, int col, int) {
        const int chars = LongestLine(DisplayText(cell));
        if (chars > 0)
            widths[col] = std::max(widths[col], FittedWidth(chars, cell.Style));
    });
    for (const auto &[col, width] : widths)
        FRangeSheet->ColWidths[col] = width;
}

void TExcelWrapper::RangeAutoFitRows()
{
    if (!FRangeSheet || FQuit)
        return;
    std::map<int, double> heights;
    ForStoredCells([&](const TCell &cell, int, int row) {
        const double scale = cell.Style.FontSize > 0 ? cell.Style.FontSize / 11.0 : 1.0;
        // The tallest cell of a row decides: three lines at 22 points give 3 * 15 * 2 = 90.
        heights[row] = std::max(heights[row], LineCount(DisplayText(cell)) * LXW_DEF_ROW_HEIGHT * scale);
    });
    // A row that needs no more than the default loses its own height, so an earlier enlargement
    // does not remain.
    for (const auto &[row, height] : heights)
        if (height > LXW_DEF_ROW_HEIGHT)
            FRangeSheet->RowHeights[row] = height;
        else
            FRangeSheet->RowHeights.erase(row);
}

void TExcelWrapper::RangeBorderWidth(int Weight, bool Top, bool Right, bool Bottom, bool Left)
{
    if (!FRangeSheet || FQuit)
        return;
    // With all four sides every cell gets a full frame, inner lines included. Otherwise just the
    // outer edge is drawn: Top alone on B2:D4 touches B2 to D2.
    const bool all = Top && Right && Bottom && Left;
    const TExcelRange r = FRange;
    ForRange([&](TCell &c, int col, int row) {
        if (all || (Top && row == r.StartRow))
            c.Style.Border[0] = Weight;
        if (all || (Right && col == r.EndCol))
            c.Style.Border[1] = Weight;
        if (all || (Bottom && row == r.EndRow))
            c.Style.Border[2] = Weight;
        if (all || (Left && col == r.StartCol))
            c.Style.Border[3] = Weight;
    });
}

void TExcelWrapper::RangeMergeCells()
{
    TSheet &sheet = NeedRange();
    const TExcelRange r = FRange;
    // A merged area needs at least two cells; libxlsxwriter reports an error for a single one.
    if (r.StartCol == r.EndCol && r.StartRow == r.EndRow)
        return;
    // A merged area keeps the value of its first cell; areas it overlaps are dissolved.
    std::erase_if(sheet.Merged, [&](const TExcelRange &m) {
        // Two areas overlap unless one lies wholly left, right, above or below the other, so the
        // test is the negation of these four cases.
        return !(m.EndCol < r.StartCol || m.StartCol > r.EndCol || m.EndRow < r.StartRow || m.StartRow > r.EndRow);
    });
    for (int row = r.StartRow; row <= r.EndRow; ++row)
        for (int col = r.StartCol; col <= r.EndCol; ++col)
            if (col != r.StartCol || row != r.StartRow)
                if (auto it = sheet.Cells.find({row, col}); it != sheet.Cells.end()) {
                    // The covered cells lose value and formula but keep their format, so borders
                    // around the area remain.
                    it->second.Value = QVariant();
                    it->second.Formula.clear();
                }
    sheet.Merged.push_back(r);
}
