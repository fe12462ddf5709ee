/*
 * Prints the used part of a worksheet on a paged device, split into as many pages as its columns
 * and rows need. Print runs the steps in a fixed order: UsedRange finds the range, Measure turns
 * it into edge lists in device pixels, Split cuts those into page runs, and PaintPage draws each
 * pair of runs. The methods share their results through the fields, so Rect is usable once Measure
 * has filled the edges and PaintPage has set the page origin. Cells are addressed by sheet
 * numbers, while the runs index the edge lists from 0.
 */
#include "qvu/export/QvuExcelPrint.h"
#include "qvu/export/QvuExcelModel.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace QvuExcelModel;

namespace {

constexpr double DefaultColumnWidth = 8.43; // characters
constexpr double DefaultRowHeight = 15;     // points
constexpr double DefaultFontSize = 11;      // points
const QString DefaultFontName = QStringLiteral("Calibri");

// Spreadsheet margins: 0.7 inch left and right, 0.75 inch top and bottom.
const QMarginsF SheetMargins(0.7 * 72, 0.75 * 72, 0.7 * 72, 0.75 * 72);

QFont FontOf(const TCellStyle &s)
{
    QFont font(s.FontName.isEmpty() ? DefaultFontName : s.FontName);
    font.setPointSizeF(s.FontSize > 0 ? s.FontSize : DefaultFontSize);
    font.setBold(s.Bold);
    font.setItalic(s.Italic);
    font.setUnderline(s.Underline);
    return font;
}

// Red sits in the highest of the three bytes, so 0xFF0000 is pure red. Callers test for -1 first,
// which would come out as white here.
QColor RgbColor(qint64 rgb)
{
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Booleans are left out, so they are centred and, like text, clipped rather than shown as # when
// too wide.
bool IsNumeric(const TCell &cell)
{
    const int t = cell.Value.typeId();
    return t == QMetaType::Double || t == QMetaType::QDate || t == QMetaType::QDateTime;
}

class TSheetPrinter
{
public:
    TSheetPrinter(QPagedPaintDevice &device, const TExcelWrapper::TSheet &sheet) : FDevice(device), FSheet(sheet)
    {
        FScale = device.logicalDpiX() / 72.0; // device pixels per point
    }

    // Returns the number of pages, 0 for a sheet with nothing to show, in which case the device is
    // left untouched. Throws if the device cannot be opened or gives no further page.
    int Print()
    {
        if (!UsedRange())
            return 0;
        FDevice.setPageMargins(SheetMargins, QPageLayout::Point);
        const QRectF paper = FDevice.pageLayout().paintRectPixels(FDevice.logicalDpiX());
        Measure();
        const auto colPages = Split(FColX, paper.width());
        const auto rowPages = Split(FRowY, paper.height());

        QPainter painter;
        if (!painter.begin(&FDevice))
            throw EExcelAutomationError(QStringLiteral("Excel: the printer cannot be used"));
        // The painter opens the first page itself, so newPage is called from the second on. Pages
        // go down the rows first: two column runs and three row runs print the left columns on
        // pages 1 to 3 and the right ones on 4 to 6.
        int pages = 0;
        for (const auto &cols : colPages)
            for (const auto &rows : rowPages) {
                if (pages++ > 0 && !FDevice.newPage())
                    throw EExcelAutomationError(QStringLiteral("Excel: the printer cannot start a new page"));
                PaintPage(painter, cols.first, cols.second, rows.first, rows.second);
            }
        painter.end();
        return pages;
    }

private:
    // The rectangle of cells with a value or a format, and of the merged areas.
    bool UsedRange()
    {
        bool any = false;
        auto take = [&](int col, int row) {
            FFirstCol = any ? std::min(FFirstCol, col) : col;
            FLastCol = any ? std::max(FLastCol, col) : col;
            FFirstRow = any ? std::min(FFirstRow, row) : row;
            FLastRow = any ? std::max(FLastRow, row) : row;
            any = true;
        };
        for (const auto &[key, cell] : FSheet.Cells)
            if (cell.Value.isValid() || !cell.Style.IsDefault())
                take(key.second, key.first);
        // Two opposite corners are enough to widen the rectangle. Taking them in also keeps the
        // indexes in Rect within the edge lists when a merged area is drawn.
        for (const TExcelRange &m : FSheet.Merged) {
            take(m.StartCol, m.StartRow);
            take(m.EndCol, m.EndRow);
        }
        return any;
    }

    double Points(double pt) const { return pt * FScale; }

    // Edges of the columns and rows in device pixels from the range's top left corner.
    void Measure()
    {
        // A width counts characters of the widest digit of the default font (7 screen
        // pixels in the font a spreadsheet uses), plus 5 such pixels of padding; the font
        // that stands in for it here sets the measure.
        const QFontMetricsF digits(QFont(FontOf(TCellStyle()), &FDevice), &FDevice);
        double digit = 0;
        for (char c = '0'; c <= '9'; ++c)
            digit = std::max(digit, digits.horizontalAdvance(QLatin1Char(c)));
        // A digit counts at least 7 pixels of 0.75 points, so a narrow font does not shrink the
        // columns.
        digit = std::max(digit, Points(7 * 0.75));
        FPadding = digit * 5 / 7;
        // n columns give n + 1 edges: column k, counted from FFirstCol, lies between entries k and
        // k + 1. The rows work the same way.
        FColX.assign(1, 0.0);
        for (int col = FFirstCol; col <= FLastCol; ++col) {
            const auto it = FSheet.ColWidths.find(col);
            const double chars = it == FSheet.ColWidths.end() ? DefaultColumnWidth : it->second;
            // With a digit of 7 and padding of 5, 8.43 characters come to about 64. Below one
            // character the padding shrinks in proportion, so a width of 0 takes no space, and
            // both formulas agree at 1.
            FColX.push_back(FColX.back() + (chars < 1 ? chars * (digit + FPadding) : chars * digit + FPadding));
        }
        // Rows without a height of their own grow with their largest font.
        std::map<int, double> fontRows;
        // The map is ordered by row, so this visits just the rows of the range. A 22-point font
        // asks for 22 * 15 / 11 = 30 points.
        for (auto it = FSheet.Cells.lower_bound({FFirstRow, 0}); it != FSheet.Cells.end() && it->first.first <= FLastRow; ++it)
            if (it->second.Style.FontSize > DefaultFontSize)
                fontRows[it->first.first] = std::max(fontRows[it->first.first], it->second.Style.FontSize * DefaultRowHeight / DefaultFontSize);
        const std::set<int> hidden = FilteredRows(FSheet);
        FRowY.assign(1, 0.0);
        for (int row = FFirstRow; row <= FLastRow; ++row) {
            double height = DefaultRowHeight;
            if (const auto it = FSheet.RowHeights.find(row); it != FSheet.RowHeights.end())
                height = it->second;
            else if (const auto f = fontRows.find(row); f != fontRows.end())
                height = f->second;
            // Comes last so that the filter beats the row's own height. The row keeps an entry
            // without extent, so edge indexes still match row numbers.
            if (hidden.count(row))
                height = 0;
            FRowY.push_back(FRowY.back() + Points(height));
        }
    }

    // Runs of columns (or rows) that fit the page; one that is larger than the page gets one
    // of its own. Indexes into the edge list.
    static std::vector<std::pair<int, int>> Split(const std::vector<double> &edges, double page)
    {
        std::vector<std::pair<int, int>> runs;
        const int n = int(edges.size()) - 1;
        int first = 0;
        while (first < n) {
            int last = first;
            // Half a pixel of slack absorbs rounding. Edges 0, 100, 200, 300 with a page of 250
            // give the runs 0..1 and 2..2.
            while (last + 1 < n && edges[size_t(last + 2)] - edges[size_t(first)] <= page + 0.5)
                ++last;
            // A run of hidden rows alone makes no page.
            if (edges[size_t(last + 1)] > edges[size_t(first)])
                runs.emplace_back(first, last);
            first = last + 1;
        }
        // If nothing has any extent, one run over everything still gives a page. n is at least 1,
        // since Print stops earlier on an empty range.
        if (runs.empty())
            runs.emplace_back(0, n - 1);
        return runs;
    }

    const TExcelRange *MergedAt(int col, int row) const
    {
        for (const TExcelRange &m : FSheet.Merged)
            if (col >= m.StartCol && col <= m.EndCol && row >= m.StartRow && row <= m.EndRow)
                return &m;
        return nullptr;
    }

    // The cell rectangle of columns c0..c1, rows r0..r1 (sheet numbers) relative to the page.
    QRectF Rect(int c0, int r0, int c1, int r1) const
    {
        // The result may start left of or above the page, as for a merged area begun on an earlier
        // page; clipping removes the excess.
        const double x0 = FColX[size_t(c0 - FFirstCol)] - FPageX, x1 = FColX[size_t(c1 - FFirstCol + 1)] - FPageX;
        const double y0 = FRowY[size_t(r0 - FFirstRow)] - FPageY, y1 = FRowY[size_t(r1 - FFirstRow + 1)] - FPageY;
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }

    bool HasValue(int col, int row) const
    {
        const TCell *cell = FSheet.Find(col, row);
        return (cell && cell->Value.isValid()) || MergedAt(col, row);
    }

    void PaintPage(QPainter &p, int c0, int c1, int r0, int r1)
    {
        // Has to be set before the first call of Rect, which subtracts it.
        FPageX = FColX[size_t(c0)];
        FPageY = FRowY[size_t(r0)];
        const int firstCol = FFirstCol + c0, lastCol = FFirstCol + c1, firstRow = FFirstRow + r0, lastRow = FFirstRow + r1;
        const QRectF page = Rect(firstCol, firstRow, lastCol, lastRow);
        p.save();
        p.setClipRect(page);

        // Merged areas that reach into the page, drawn whole and clipped.
        for (const TExcelRange &m : FSheet.Merged)
            if (m.EndCol >= firstCol && m.StartCol <= lastCol && m.EndRow >= firstRow && m.StartRow <= lastRow) {
                // The top left cell supplies the value and style for the whole area; if the sheet
                // holds no cell there, an empty one is drawn.
                const TCell *cell = FSheet.Find(m.StartCol, m.StartRow);
                static const TCell empty;
                PaintCell(p, cell ? *cell : empty, Rect(m.StartCol, m.StartRow, m.EndCol, m.EndRow), page, m.EndCol, m.StartRow);
            }

        const auto end = FSheet.Cells.upper_bound({lastRow, std::numeric_limits<int>::max()});
        for (auto it = FSheet.Cells.lower_bound({firstRow, 0}); it != end; ++it) {
            const auto [row, col] = it->first;
            if (col < firstCol || col > lastCol || MergedAt(col, row))
                continue;
            PaintCell(p, it->second, Rect(col, row, col, row), page, col, row);
        }
        p.restore();
    }

    // lastCol, row: the cell's (or merged area's) last column and first row.
    void PaintCell(QPainter &p, const TCell &cell, const QRectF &rect, const QRectF &page, int lastCol, int row)
    {
        const TCellStyle &s = cell.Style;
        if (rect.height() <= 0)
            return;
        if (s.Fill >= 0)
            p.fillRect(rect, RgbColor(s.Fill));
        PaintBorders(p, s, rect);

        QString text = ShownText(cell);
        if (text.isEmpty())
            return;
        // Tied to the device, so that point sizes become its pixels both for measuring and for
        // drawing.
        const QFont font(FontOf(s), &FDevice);
        const QFontMetricsF fm(font, &FDevice);
        const double pad = FPadding / 2;
        QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        double width = 0;
        for (const QString &line : lines)
            width = std::max(width, fm.horizontalAdvance(line));

        int align = s.HAlign;
        if (align == 0 || align == xlGeneral)
            align = IsNumeric(cell) ? xlRight : cell.Value.typeId() == QMetaType::Bool ? xlCenter : xlLeft;
        QRectF area = rect;
        if (IsNumeric(cell) && width > rect.width() - 2 * pad) {
            // A number that does not fit shows as #, never as part of its digits.
            const int count = std::max(1, int((rect.width() - 2 * pad) / std::max(1.0, fm.horizontalAdvance(QLatin1Char('#')))));
            lines = QStringList(QString(count, QLatin1Char('#')));
        } else if (cell.Value.typeId() == QMetaType::QString && align == xlLeft) {
            // Text runs on over empty cells to its right, as far as it needs.
            int col = lastCol;
            // Stops when the text fits, at an occupied neighbour or at the end of the used range.
            // What runs past the page edge is cut by the clip below.
            while (area.width() - 2 * pad < width && col < FLastCol && !HasValue(col + 1, row)) {
                ++col;
                area.setRight(Rect(col, row, col, row).right());
            }
        }

        int flags = Qt::TextDontClip;
        flags |= align == xlRight ? Qt::AlignRight : align == xlCenter || align == xlCenterAcrossSelection ? Qt::AlignHCenter : Qt::AlignLeft;
        flags |= s.VAlign == xlTop ? Qt::AlignTop : s.VAlign == xlCenter ? Qt::AlignVCenter : Qt::AlignBottom;
        p.save();
        // setClipRect replaces the clip set in PaintPage, so the page has to be intersected again
        // here. save and restore bring the old clip back for the next cell.
        p.setClipRect(area.intersected(page));
        p.setFont(font);
        p.setPen(s.FontColor >= 0 ? RgbColor(s.FontColor) : QColor(Qt::black));
        p.drawText(area.adjusted(pad, 0, -pad, 0), flags, lines.join(QLatin1Char('\n')));
        p.restore();
    }

    void PaintBorders(QPainter &p, const TCellStyle &s, const QRectF &r)
    {
        auto pen = [&](int weight) {
            const double pt = weight == xlHairline ? 0.25 : weight == xlMedium ? 1.5 : weight == xlThick ? 2.25 : 0.75;
            return QPen(QColor(Qt::black), Points(pt));
        };
        // In the same order as Border, so that one index serves both.
        const QLineF edges[4] = {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
                                 QLineF(r.bottomLeft(), r.bottomRight()), QLineF(r.topLeft(), r.bottomLeft())};
        for (int e = 0; e < 4; ++e)
            if (s.Border[e]) {
                p.setPen(pen(s.Border[e]));
                p.drawLine(edges[e]);
            }
    }

    QPagedPaintDevice &FDevice;
    const TExcelWrapper::TSheet &FSheet;
    double FScale = 1;
    double FPadding = 0; // device pixels around a cell's text
    // Inclusive, in sheet numbers; without meaning until UsedRange has returned true.
    int FFirstCol = 0, FLastCol = 0, FFirstRow = 0, FLastRow = 0;
    std::vector<double> FColX, FRowY;
    double FPageX = 0, FPageY = 0;
};

} // namespace

// The printer lives for this one call and holds device and sheet by reference, without owning
// them.
int PaintWorksheet(QPagedPaintDevice &Device, const TExcelWrapper::TSheet &Sheet)
{
    return TSheetPrinter(Device, Sheet).Print();
}
