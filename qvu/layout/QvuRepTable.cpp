/*
 * Builds report tables and chains of blocks, spreads them over pages and paints them. A table is
 * filled column by column, then row by row with a cursor that moves one column per cell; its body
 * rows wait in a buffer until Finalize measures them and moves them into pages, each of which
 * repeats the head. A chain arranges each block at the moment it is added, handing one running
 * height and page number from block to block, so a block must be complete by then. Painting only
 * reads the positions and wrapped texts that measuring stored.
 */
#include "qvu/layout/QvuRepTable.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/layout/QvuPrintFormQsf.h"

#include <QImage>
#include <QPainter>

#include <cmath>

const QString RepDefaultFontName = QStringLiteral("Arial");

// ---- Edges --------------------------------------------------------------------------------------

TEdge MergeEdge(const TEdge &Child, const TEdge &Parent)
{
    // Each attribute is inherited on its own. A negative width or padding and clrDefault mean "not
    // set", while 0 and clrNone are real values that win over the parent. A child of width 2,
    // clrDefault and padding -1 over a parent {1, clrBlack, 8} gives {2, clrBlack, 8}.
    TEdge e;
    e.LineWidth = Child.LineWidth < 0 ? Parent.LineWidth : Child.LineWidth;
    e.LineColor = Child.LineColor == clrDefault ? Parent.LineColor : Child.LineColor;
    e.Padding = Child.Padding < 0 ? Parent.Padding : Child.Padding;
    return e;
}

TEdgeArray MergeEdges(const TEdgeArray &Child, const TEdgeArray &Parent)
{
    TEdgeArray e;
    for (int i = 0; i < 4; ++i)
        e[i] = MergeEdge(Child[i], Parent[i]);
    return e;
}

TEdgeArray MakeEdges(const TEdge &Top, const TEdge &Right, const TEdge &Bottom, const TEdge &Left)
{
    return TEdgeArray{Top, Right, Bottom, Left};
}

TEdgeArray EdgesInherit()
{
    return MakeEdges(TEdge{}, TEdge{}, TEdge{}, TEdge{});
}

TEdgeArray EdgesDefaultCell()
{
    return MakeEdges({1, clrBlack, 5}, {1, clrBlack, 8}, {1, clrBlack, 5}, {1, clrBlack, 8});
}

// Zeros and clrNone instead of unset values, so that merging with a parent does not bring the
// parent's lines back.
TEdgeArray EdgesNoBorder()
{
    const TEdge none{0, clrNone, 0};
    return MakeEdges(none, none, none, none);
}

namespace {
constexpr TColor GreyLine = 0x646464;
}

// The cells have no top line of their own: the bottom line of the row above serves as the
// separator, which avoids drawing it twice.
TEdgeArray Edges14Cell()
{
    return MakeEdges({0, GreyLine, 8}, {2, GreyLine, 8}, {2, GreyLine, 8}, {2, GreyLine, 8});
}

// The head is open at the bottom and has no padding there. As the cells have no top line either,
// no line parts the head from the first row unless AddCol14 is asked for one.
TEdgeArray Edges14Head()
{
    return MakeEdges({2, GreyLine, 8}, {2, GreyLine, 8}, {0, GreyLine, 0}, {2, GreyLine, 8});
}

TEdgeArray Edges14Border()
{
    const TEdge e{2, GreyLine, 8};
    return MakeEdges(e, e, e, e);
}

// ---- Caches and measuring ---------------------------------------------------------------------------

TFontResList &RepFonts()
{
    static TFontResList fonts;
    return fonts;
}

TPenResList &RepPens()
{
    static TPenResList pens;
    return pens;
}

TBrushResList &RepBrushes()
{
    static TBrushResList brushes;
    return brushes;
}

namespace {

// An edge whose padding was never set holds a negative value, which must not widen the cell, so it
// counts as 0.
int Pad(const TEdge &Edge)
{
    return qMax(0, Edge.Padding);
}

int LineCount(const QString &Text)
{
    // Wrapped text is parted by CR LF pairs, so two pairs make three lines. Empty text still
    // counts as one line.
    return Text.isEmpty() ? 1 : int(Text.count(QLatin1String("\r\n"))) + 1;
}

} // namespace

namespace {
qint64 MeasureCount = 0;
}

qint64 RepMeasureCount()
{
    return MeasureCount;
}

// Returns the height the text needs and changes Text on the way: the wrapped form is written back,
// so that painting later draws exactly the lines that were measured. Calling it with a different
// Width afterwards starts from the text already broken.
int MeasureRepText(QString &Text, TFontRes *Font, int Width)
{
    ++MeasureCount;
    // A non-breaking space gives an empty cell the height of one line.
    if (Text.isEmpty())
        Text = QStringLiteral("\u00A0");
    if (!Font)
        Font = RepFonts().Font(10, RepDefaultFontName, TFontStyles(), 0);
    const QFont &font = Font->Handle();
    // At this angle the text runs along the height, so its length becomes the result. It has to be
    // a single line: breaks become spaces, and Width is not used.
    if (Font->Angle() == 900) {
        Text = AdjustLineBreaks(Text).replace(QLatin1String("\r\n"), QLatin1String(" "));
        return int(std::ceil(TextWidth(font, Text)));
    }
    Text = WrapTextLines(font, Text, Width);
    const int lines = LineCount(Text);
    const TTextMetric tm = TextMetric(font);
    // The usual height is lines times font height plus leading. If the metrics give nothing
    // positive, the leading is left out, and as a last resort the height is estimated from the
    // point size, with 254 units and 72 points to the inch: size 10 gives 10 * 254 / 72 * 1.2,
    // rounded to 42 per line.
    int h = lines * (tm.Height + tm.ExternalLeading);
    if (h <= 0)
        h = lines * TextMetric(font).Height;
    if (h <= 0)
        h = lines * int(std::lround(Font->Size() * 254 / 72 * 1.2));
    return h;
}

void PaintRepEdges(QPainter &DC, const TEdgeArray &Edges, int X1, int Y1, int X2, int Y2)
{
    const auto penOf = [](const TEdge &E) {
        return RepPens().Pen(psSolid, E.LineColor == clrDefault ? clrBlack : E.LineColor, E.LineWidth)->Handle();
    };
    // Width 0 has to be caught here, because a Qt pen of width 0 still draws a hairline.
    const auto visible = [](const TEdge &E) { return E.LineColor != clrNone && E.LineWidth > 0; };
    // Four sides of the same width and colour are drawn as one rectangle, whose corners join
    // properly; otherwise each visible side is a line of its own. Padding plays no part in the
    // comparison.
    const bool alike = Edges[edTop].LineWidth == Edges[edRight].LineWidth
                       && Edges[edTop].LineWidth == Edges[edBottom].LineWidth
                       && Edges[edTop].LineWidth == Edges[edLeft].LineWidth
                       && Edges[edTop].LineColor == Edges[edRight].LineColor
                       && Edges[edTop].LineColor == Edges[edBottom].LineColor
                       && Edges[edTop].LineColor == Edges[edLeft].LineColor;
    DC.setBrush(Qt::NoBrush);
    if (alike) {
        if (!visible(Edges[edTop]))
            return;
        DC.setPen(penOf(Edges[edTop]));
        DC.drawRect(QRectF(X1, Y1, qreal(X2) - X1, qreal(Y2) - Y1));
        return;
    }
    const struct { TEdges side; int x1, y1, x2, y2; } sides[] = {
        {edTop, X1, Y1, X2, Y1}, {edRight, X2, Y1, X2, Y2}, {edBottom, X1, Y2, X2, Y2}, {edLeft, X1, Y1, X1, Y2}};
    for (const auto &s : sides) {
        if (!visible(Edges[s.side]))
            continue;
        DC.setPen(penOf(Edges[s.side]));
        DC.drawLine(s.x1, s.y1, s.x2, s.y2);
    }
}

// ---- Columns ------------------------------------------------------------------------------------

TRepCol::TRepCol(TRepTable *RepTable) : FRepTable(RepTable), FFont(RepTable->HeadRowFont()) {}

int TRepCol::HeadHeight()
{
    return MeasureRepText(Text, FFont, Width - Pad(Edges[edLeft]) - Pad(Edges[edRight])) + Pad(HeadEdges[edTop])
           + Pad(HeadEdges[edBottom]);
}

// The fill comes first, then the lines, then the text, so the background cannot cover the lines.
// Text is drawn as MeasureHead left it, with its line breaks already in place.
void TRepCol::PaintHead(QPainter &DC, int X, int Y, int Height)
{
    const int x2 = X + Width, y2 = Y + Height;
    if (BgColor != clrNone && BgColor != clrDefault)
        DC.fillRect(QRectF(X, Y, Width, Height), QColorOf(BgColor));
    PaintRepEdges(DC, HeadEdges, X, Y, x2, y2);
    if (FFont)
        DrawTextRect(DC, X + Pad(HeadEdges[edLeft]), Y + Pad(HeadEdges[edTop]), x2 - Pad(HeadEdges[edRight]),
                     y2 - Pad(HeadEdges[edBottom]), Text, FFont->Handle(), FFont->Angle(), FTextColor, HorzAlign,
                     VertAlign, true, false);
}

// ---- The table ------------------------------------------------------------------------------------

TRepTable::TRepTable(double FontSize, double FontHeadlineSize)
    : FEdges(EdgesDefaultCell()), FTableBorder(EdgesNoBorder()),
      FFont(RepFonts().Font(FontSize, RepDefaultFontName, TFontStyles(), 0)),
      FHeadRowFont(RepFonts().Font(FontHeadlineSize, RepDefaultFontName, TFontStyles{fsBold}, 0))
{
}

// The caller receives a new table and owns it until it hands it on. The constructor has already
// chosen a bold head font, so the font is set again here, and that must happen before columns are
// added because a column takes the head font when it is created.
TRepTable *TRepTable::Create14(int FixedWidth, double CellFontSize, double HeadFontSize, bool HeadFontBold)
{
    auto *t = new TRepTable(CellFontSize, HeadFontSize);
    t->FHeadRowFont = RepFonts().Font(HeadFontSize, RepDefaultFontName,
                                       HeadFontBold ? TFontStyles{fsBold} : TFontStyles(), 0);
    t->FEdges = Edges14Cell();
    t->FTableBorder = Edges14Border();
    t->FFixedWidth = FixedWidth;
    return t;
}

TRepTable::~TRepTable()
{
    Clear(); // the pages hold rows; the lists are members
}

TRepCol *TRepTable::AddCol(const QString &Text, int Width, const TEdgeArray &Edges, TCellHorzAlign HorzAlign,
                           TCellVertAlign VertAlign, TColor BgColor, TFontRes *Font)
{
    auto *col = new TRepCol(this);
    col->Text = Text;
    col->Width = Width;
    // Values the column leaves open are filled from the table at this moment, so a later change of
    // the table's edges does not alter this column.
    col->Edges = MergeEdges(Edges, FEdges);
    col->HeadEdges = col->Edges;
    col->HorzAlign = HorzAlign;
    col->VertAlign = VertAlign;
    col->BgColor = BgColor;
    if (Font)
        col->SetFont(Font);
    // Columns lie side by side from the left edge.
    int x = 0;
    // The new column starts where the last one ends: after columns of 300 and 500 it starts at
    // 800. A width of 0 or less marks a flexible column, which adds nothing to the total until
    // WidenFlexibleColumns gives it a width.
    TRepCol *c;
    FCols.StartScan(c);
    while (FCols.Scan(c))
        x = c->X2;
    col->X1 = x;
    col->X2 = x + Width;
    if (Width > 0)
        FWidth += Width;
    FCols.Add(col);
    FLastCol = col;
    // The cell cursor is dropped, so AddCell returns null until the next row is begun. Columns
    // therefore belong before the rows.
    FCurRow = nullptr;
    FCurCol = nullptr;
    return col;
}

TRepCol *TRepTable::AddCol(const QString &Text, int Width, TCellHorzAlign HorzAlign, TColor BgColor)
{
    return AddCol(Text, Width, EdgesInherit(), HorzAlign, cvaTop, BgColor, nullptr);
}

TRepCol *TRepTable::AddCol14(const QString &Text, int Width, TCellHorzAlign HorzAlign, bool HeadBottomLine,
                             TColor BgColor)
{
    // The column is created without a colour, and the head and cell edges are then set outright,
    // which replaces what merging with the table's edges produced.
    TRepCol *col = AddCol(Text, Width, Edges14Cell(), HorzAlign, cvaTop, clrNone, nullptr);
    col->HeadEdges = Edges14Head();
    col->Edges = Edges14Cell();
    col->BgColor = BgColor == clrDefault ? clrNone : BgColor;
    // With a bottom line, the head takes over the whole top edge, width 2 and padding 8. Without
    // one, a coloured head gets only the padding, so that its text keeps a distance from the end
    // of the colour; white counts as uncoloured here.
    if (HeadBottomLine)
        col->HeadEdges[edBottom] = col->HeadEdges[edTop];
    else if (col->BgColor != clrNone && col->BgColor != clrWhite)
        col->HeadEdges[edBottom].Padding = col->HeadEdges[edTop].Padding;
    return col;
}

// Shares what the fixed columns leave of the fixed width among the flexible ones and then lays all
// columns side by side again. Without a fixed width it does nothing.
void TRepTable::WidenFlexibleColumns()
{
    if (FFixedWidth <= 0)
        return;
    int flexible = 0, sum = 0;
    TRepCol *c;
    FCols.StartScan(c);
    while (FCols.Scan(c))
        if (c->Width <= 0)
            ++flexible;
        else
            sum += c->Width;
    if (flexible > 0 && sum < FFixedWidth) {
        // The last flexible column takes the remainder, so the sum is exact. With a fixed width of
        // 1900 and columns of 500, 0, 0 and 403, 997 units are left: the flexible columns get 498
        // and 499.
        const int each = (FFixedWidth - sum) / flexible, rest = (FFixedWidth - sum) % flexible;
        int seen = 0;
        FCols.StartScan(c);
        while (FCols.Scan(c))
            if (c->Width <= 0) {
                c->Width = each + (++seen == flexible ? rest : 0);
                FWidth += c->Width;
            }
    }
    int x = 0;
    FCols.StartScan(c);
    while (FCols.Scan(c)) {
        c->X1 = x;
        c->X2 = x + c->Width;
        x = c->X2;
    }
    // Cleared so that the sharing happens once. Flexible columns added after the first row was
    // begun are not widened any more.
    FFixedWidth = 0;
}

TRepRow *TRepTable::BeginRow(TLinkList &List, const TEdgeArray &Edges, TColor BgColor)
{
    // Widths must be final before the first cell is added, because AddCell takes its position from
    // them.
    WidenFlexibleColumns();
    auto *row = new TRepRow;
    row->Edges = Edges;
    row->BgColor = BgColor;
    List.Add(row);
    FCurRow = row;
    FLastRow = row;
    // Every new row starts again at the first column; each AddCell moves this cursor on by one.
    FCurCol = static_cast<TRepCol *>(FCols.First());
    FCurX = 0;
    return row;
}

TRepRow *TRepTable::AddRow(const TEdgeArray &Edges, TColor BgColor)
{
    return BeginRow(FRowBuf, Edges, BgColor);
}

TRepRow *TRepTable::AddRow()
{
    return AddRow(EdgesInherit(), clrNone);
}

TRepRow *TRepTable::AddHeadRow(const TEdgeArray &Edges, TColor BgColor)
{
    // These rows are kept apart from the body rows: they are measured with the head and painted on
    // every page below the column heads.
    return BeginRow(FTopRows, Edges, BgColor);
}

TRepRow *TRepTable::AddHeadRow()
{
    return AddHeadRow(EdgesInherit(), clrNone);
}

TRepCell *TRepTable::AddCell(const QString &Text, const TEdgeArray &Edges, TColor BgColor, int ColSpan, int RowSpan,
                             TFontRes *Font)
{
    // Without a row, or when every column of the row has its cell, further cells are ignored and
    // the caller gets null.
    if (!FCurCol || !FCurRow)
        return nullptr;
    auto *cell = new TRepCell;
    cell->Text = Text;
    cell->ColSpan = qMax(1, ColSpan);
    cell->RowSpan = qMax(1, RowSpan);
    // clrDefault looks to the row for its colour, and if the row has none either, the cell stays
    // unfilled. clrNone keeps the cell unfilled even in a coloured row.
    cell->BgColor = BgColor == clrDefault ? (FCurRow->BgColor == clrDefault ? clrNone : FCurRow->BgColor) : BgColor;
    // The nearest setting wins: the cell, then the row, the column and the table. A cell that sets
    // only its line width still gets colour and padding from the next level that has them.
    cell->Edges = MergeEdges(Edges, MergeEdges(FCurRow->Edges, MergeEdges(FCurCol->Edges, FEdges)));
    cell->Font = Font ? Font : FFont;
    cell->OrphanLines = FOrphanLines;
    cell->X1 = FCurX;
    cell->X2 = FCurX + FCurCol->Width;
    cell->HorzAlign = FCurCol->HorzAlign;
    cell->VertAlign = FCurCol->VertAlign;
    FCurRow->Add(cell);
    // The cursor moves one column, whatever ColSpan says. A cell spanning two columns must be
    // followed by one call of AddCell without arguments for the covered place, and the same holds
    // for places covered from a row above.
    FCurX += FCurCol->Width;
    FCurCol = static_cast<TRepCol *>(FCurCol->Next());
    FLastCell = cell;
    return cell;
}

TRepCell *TRepTable::AddCell(const QString &Text)
{
    return AddCell(Text, EdgesInherit(), clrDefault, 1, 1, nullptr);
}

TRepCell *TRepTable::AddCell(const QString &Text, int ColSpan, int RowSpan)
{
    return AddCell(Text, EdgesInherit(), clrDefault, ColSpan, RowSpan, nullptr);
}

TRepCell *TRepTable::AddCell(void *OwnerDrawData, const QString &OwnerDrawText, int ContentHeight, TColor BgColor,
                             int ColSpan, int RowSpan)
{
    TRepCell *cell = AddCell(OwnerDrawText, EdgesInherit(), BgColor, ColSpan, RowSpan, nullptr);
    if (cell) {
        cell->IsOwnerDraw = true;
        cell->OwnerDrawData = OwnerDrawData;
        // H holds the bare content height for now; MeasureCell adds the vertical padding.
        cell->H = ContentHeight;
    }
    return cell;
}

TRepCell *TRepTable::AddCell()
{
    TRepCell *cell = AddCell(QString(), EdgesInherit(), clrNone, 1, 1, nullptr);
    // A placeholder for a place that another cell spans. It takes up its column in the row but
    // measures 0 and is not painted.
    if (cell)
        cell->SpanObstruct = true;
    return cell;
}

void TRepTable::MeasureCell(TRepCell *Cell, TRepCol *Col)
{
    if (Cell->SpanObstruct) {
        Cell->W = 0;
        Cell->H = 0;
        return;
    }
    int w = Col->Width;
    if (Cell->ColSpan > 1) {
        TRepCol *last = Col;
        // A span that reaches beyond the last column ends there. The width comes from the column
        // positions: spanning columns 0 to 300 and 300 to 800 gives 800.
        for (int i = 1; i < Cell->ColSpan && last->Next(); ++i)
            last = static_cast<TRepCol *>(last->Next());
        w = last->X2 - Col->X1;
    }
    Cell->W = w;
    const int padV = Pad(Cell->Edges[edTop]) + Pad(Cell->Edges[edBottom]);
    // The given content height grows by the padding in place, 100 becoming 110 with 5 above and 5
    // below. A cell must therefore be measured only once; the guards in MeasureHead and Finalize
    // see to that.
    if (Cell->IsOwnerDraw)
        Cell->H += padV;
    else
        Cell->H = MeasureRepText(Cell->Text, Cell->Font, w - Pad(Cell->Edges[edLeft]) - Pad(Cell->Edges[edRight])) + padV;
    Cell->X1 = Col->X1;
    Cell->X2 = Col->X1 + w;
}

int TRepTable::MeasureRow(TRepRow *Row, bool OnlySingleRowCells)
{
    int h = Row->MinHeight;
    TRepCell *cell;
    TRepCol *col = static_cast<TRepCol *>(FCols.First());
    Row->StartScan(cell);
    // Cells and columns advance in step, which is why covered places need placeholder cells: a
    // missing one would measure the following cells with the wrong columns.
    while (Row->Scan(cell) && col) {
        MeasureCell(cell, col);
        // Body rows leave out cells that span several rows, since the whole height of such a cell
        // would otherwise fall on its first row. Finalize adds what is lacking once all rows are
        // measured.
        if (!cell->SpanObstruct && (!OnlySingleRowCells || cell->RowSpan == 1))
            h = qMax(h, cell->H);
        col = static_cast<TRepCol *>(col->Next());
    }
    Row->Height = h;
    return h;
}

void TRepTable::MeasureHead()
{
    // A chain asks for the head height before it calls Finalize, which measures the head again.
    // The flag keeps head texts from being wrapped twice and owner-drawn cells from growing twice.
    if (FHeadMeasured)
        return;
    FHeadMeasured = true;
    WidenFlexibleColumns();
    FHeadRowHeight = 0;
    if (FHeadRowShow) {
        TRepCol *c;
        FCols.StartScan(c);
        while (FCols.Scan(c))
            FHeadRowHeight = qMax(FHeadRowHeight, c->HeadHeight());
    }
    // Positions count from the top of the table, so the head rows start below the column heads.
    // The sum becomes the height with which every page begins.
    int y = FHeadRowHeight;
    TRepRow *row;
    FTopRows.StartScan(row);
    while (FTopRows.Scan(row)) {
        const int h = MeasureRow(row, false);
        TRepCell *cell;
        row->StartScan(cell);
        while (row->Scan(cell)) {
            cell->Y1 = y;
            cell->Y2 = y + h;
        }
        y += h;
    }
    FRepHeadHeight = y;
}

TRepPage *TRepTable::Page(int PageInd1) const
{
    return static_cast<TRepPage *>(At(PageInd1 - 1));
}

void TRepTable::Finalize(int HeightOnPage1, int HeightOnPage2ff)
{
    // Rows are distributed once. When pages exist, a further call changes nothing, even if it
    // brings other heights.
    if (Pages() > 0)
        return;
    MeasureHead();
    QList<TRepRow *> rows;
    TRepRow *row;
    FRowBuf.StartScan(row);
    while (FRowBuf.Scan(row)) {
        MeasureRow(row, true);
        rows << row;
    }
    // A cell spanning rows higher than those rows makes the last of them higher.
    for (int i = 0; i < rows.size(); ++i) {
        TRepCell *cell;
        rows[i]->StartScan(cell);
        while (rows[i]->Scan(cell)) {
            if (cell->SpanObstruct || cell->RowSpan < 2)
                continue;
            // A RowSpan that runs past the last row is cut there. Two rows of 40 under a cell of
            // 100 lack 20, so the second becomes 60. Going from top to bottom, later sums already
            // include rows raised before.
            const int last = qMin(i + cell->RowSpan - 1, int(rows.size()) - 1);
            int sum = 0;
            for (int k = i; k <= last; ++k)
                sum += rows[k]->Height;
            if (cell->H > sum)
                rows[last]->Height += cell->H - sum;
        }
    }
    // The first page is created even when there are no rows, so after this call there is at least
    // one page to show the head on.
    auto *page = new TRepPage;
    page->Height = FRepHeadHeight;
    Add(page);
    int available = HeightOnPage1;
    for (int i = 0; i < rows.size();) {
        // The group: the row, the rows its cells span, and the row after it when it may not
        // stand alone at a page end.
        int span = 1;
        TRepCell *cell;
        rows[i]->StartScan(cell);
        while (rows[i]->Scan(cell))
            if (!cell->SpanObstruct)
                span = qMax(span, cell->RowSpan);
        if (!rows[i]->AllowOrphan && i + 1 < rows.size())
            span = qMax(span, 2);
        const int end = qMin(i + span, int(rows.size()));
        int groupHeight = 0;
        for (int k = i; k < end; ++k)
            groupHeight += rows[k]->Height;
        // A group that fills the page exactly still fits. With a head of 50, rows of 40 and 200
        // available, three rows reach 170; the fourth would make 210 and opens a new page, which
        // then holds 90.
        if (page->Height + groupHeight > available) {
            // Rows are never split: a group higher than a page stands alone on a page of its own.
            page = new TRepPage;
            page->Height = FRepHeadHeight;
            Add(page);
            available = HeightOnPage2ff;
        }
        for (int k = i; k < end; ++k) {
            TRepRow *r = rows[k];
            // A row can hang in one list only, so it leaves the buffer before it joins the page.
            // The loop goes by the separate array because the buffer is emptied meanwhile.
            FRowBuf.Extract(r);
            page->Add(r);
            r->StartScan(cell);
            while (r->Scan(cell)) {
                cell->Y1 = page->Height;
                int h = 0;
                for (int s = k; s < qMin(k + cell->RowSpan, int(rows.size())); ++s)
                    h += rows[s]->Height;
                cell->Y2 = cell->Y1 + (cell->RowSpan > 1 ? h : r->Height);
            }
            page->Height += r->Height;
        }
        i = end;
    }
    FLastCol = nullptr;
    FLastRow = nullptr;
    FLastCell = nullptr;
}

void TRepTable::PaintCell(QPainter &DC, TRepCell *Cell, int X1, int Y1)
{
    if (Cell->SpanObstruct)
        return;
    const int x1 = X1 + Cell->X1, y1 = Y1 + Cell->Y1, x2 = X1 + Cell->X2, y2 = Y1 + Cell->Y2;
    if (Cell->BgColor != clrNone && Cell->BgColor != clrDefault)
        DC.fillRect(QRectF(x1, y1, qreal(x2) - x1, qreal(y2) - y1), QColorOf(Cell->BgColor));
    const int cx1 = x1 + Pad(Cell->Edges[edLeft]), cy1 = y1 + Pad(Cell->Edges[edTop]);
    const int cx2 = x2 - Pad(Cell->Edges[edRight]), cy2 = y2 - Pad(Cell->Edges[edBottom]);
    if (Cell->IsOwnerDraw) {
        // The handler draws inside the padding, between save and restore, so its changes to the
        // painter do not reach the next cell. The edges follow afterwards, so its drawing cannot
        // cover them. Without a handler only fill and edges appear.
        if (FOnCellOwnerDraw) {
            DC.save();
            if (Cell->Font)
                DC.setFont(Cell->Font->Handle());
            DC.setBackgroundMode(Qt::TransparentMode);
            DC.setPen(Cell->TextColor == clrDefault ? QColor(Qt::black) : QColorOf(Cell->TextColor));
            FOnCellOwnerDraw(DC, cx1, cy1, cx2, cy2, this, Cell, Cell->OwnerDrawData, Cell->Text);
            DC.restore();
        }
        PaintRepEdges(DC, Cell->Edges, x1, y1, x2, y2);
        return;
    }
    PaintRepEdges(DC, Cell->Edges, x1, y1, x2, y2);
    if (Cell->Font)
        DrawTextRect(DC, cx1, cy1, cx2, cy2, Cell->Text, Cell->Font->Handle(), Cell->Font->Angle(), Cell->TextColor,
                     Cell->HorzAlign, Cell->VertAlign, true, false);
}

void TRepTable::Paint(QPainter &DC, int PageInd1, int X1, int Y1)
{
    TRepPage *page = Page(PageInd1);
    if (!page)
        return;
    // Adds up the column widths even when the column heads are hidden, because the end value is
    // the right side of the table border.
    int right = X1;
    TRepCol *col;
    FCols.StartScan(col);
    while (FCols.Scan(col)) {
        if (FHeadRowShow)
            col->PaintHead(DC, right, Y1, FHeadRowHeight);
        right += col->Width;
    }
    const auto paintRows = [&](const TLinkList &Rows) {
        TRepRow *row;
        Rows.StartScan(row);
        while (Rows.Scan(row)) {
            TRepCell *cell;
            row->StartScan(cell);
            while (row->Scan(cell))
                PaintCell(DC, cell, X1, Y1);
        }
    };
    // Cell positions already include the height of the head, so both lists are painted from the
    // same origin. The head rows keep one position for all pages.
    paintRows(FTopRows);
    paintRows(*page);
    // The page height includes the head, so this is the true lower end. The border comes last and
    // lies over the outer cell lines.
    const int bottom = Y1 + page->Height;
    const struct { TEdges side; int x1, y1, x2, y2; } border[] = {
        {edTop, X1, Y1, right, Y1}, {edRight, right, Y1, right, bottom},
        {edBottom, X1, bottom, right, bottom}, {edLeft, X1, Y1, X1, bottom}};
    for (const auto &b : border) {
        const TEdge &e = FTableBorder[b.side];
        if (e.LineColor == clrNone || e.LineWidth <= 0)
            continue;
        DC.setPen(RepPens().Pen(psSolid, e.LineColor == clrDefault ? clrBlack : e.LineColor, e.LineWidth)->Handle());
        DC.drawLine(b.x1, b.y1, b.x2, b.y2);
    }
}

// ---- Chain blocks ---------------------------------------------------------------------------------

void TChainNode::MeasureHeadline(int Width)
{
    // Without a headline its margins are cleared as well, or they would leave an empty strip above
    // the block.
    if (FHeadline.isEmpty()) {
        FHeadlineHeight = 0;
        HeadlineMarginTop = 0;
        HeadlineMarginBottom = 0;
        return;
    }
    // The block's own font comes before the chain's default. The resulting height includes both
    // headline margins, which PaintHeadline takes off again.
    TFontRes *font = FHeadlineFont ? FHeadlineFont : (FChain ? FChain->DefaultHeadlineFont() : nullptr);
    FHeadlineHeight = HeadlineMarginTop + MeasureRepText(FHeadline, font, Width) + HeadlineMarginBottom;
}

void TChainNode::ArrangeStart(int Width, int &CurY, int &CurPage)
{
    // A forced break is dropped at the very start of the first page, where it would only leave an
    // empty page.
    if (FBreakPageBefore && (CurPage > 1 || CurY > 0)) {
        ++CurPage;
        CurY = 0;
    }
    FFirstPage = CurPage;
    // Nothing stands above a block at the top of a page, so its top margins fall away. This must
    // precede measuring the headline, whose height includes one of them.
    if (CurY == 0) {
        HeadlineMarginTop = 0;
        MarginTop = 0;
    }
    MeasureHeadline(Width);
}

int TChainNode::MarginY(int CurY, int CurPage) const
{
    // Neighbouring margins overlap instead of adding up. CurY already includes the bottom margin
    // of the block before, so only the excess is added: 20 below and 50 above add 30, while 60
    // below and 50 above add nothing.
    if (CurY > 0 && FPrevious && FPrevious->LastPage() == CurPage && FPrevious->MarginBottom < MarginTop)
        return CurY + MarginTop - FPrevious->MarginBottom;
    return CurY;
}

void TChainNode::Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1)
{
    ArrangeStart(Width, CurY, CurPage);
    FY1 = CurY;
    FLastPage = CurPage;
}

void TChainNode::ArrangeFixed(int ContentHeight, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1)
{
    // The block cannot be split, so it moves on when it does not fit with headline and margins.
    // With 2500 available, CurY 2000, margin 50, headline 60, content 400 and bottom margin 20,
    // the sum is 2530; on the next page it starts at 0 and CurY becomes 480.
    if (CurY + MarginTop + FHeadlineHeight + ContentHeight + MarginBottom
        > Available(CurPage, HeightOnPage2ff, HeightOnPage1)) {
        ++CurPage;
        CurY = 0;
        FFirstPage = CurPage;
    }
    FY1 = MarginY(CurY, CurPage);
    CurY = FY1 + FHeadlineHeight + ContentHeight + MarginBottom;
    FLastPage = CurPage;
    // A block higher than a page sticks out of it; what follows then starts on a new page.
    // FLastPage was set before, so that page does not count as part of this block.
    if (CurY > Available(CurPage, HeightOnPage2ff, HeightOnPage1)) {
        ++CurPage;
        CurY = 0;
    }
}

void TChainNode::PaintHeadline(QPainter &DC, int X1, int Y, int X2)
{
    if (FHeadline.isEmpty() || FHeadlineHeight <= 0)
        return;
    TFontRes *font = FHeadlineFont ? FHeadlineFont : (FChain ? FChain->DefaultHeadlineFont() : nullptr);
    if (!font)
        return;
    DrawTextRect(DC, X1, Y + HeadlineMarginTop, X2, Y + FHeadlineHeight - HeadlineMarginBottom, FHeadline,
                 font->Handle(), font->Angle(), clrDefault, chaLeft, cvaTop, true, false);
}

void TChainNodeReport::Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1)
{
    ArrangeStart(Width, CurY, CurPage);
    // The head height is needed for the test below, before the table is divided into pages.
    FRepTable->MeasureHead();
    // Starts the table here only if headline, table head and another 80 units fit; otherwise it
    // begins on the next page.
    if (Available(CurPage, HeightOnPage2ff, HeightOnPage1)
        < CurY + MarginTop + FHeadlineHeight + FRepTable->RepHeadHeight() + 80) {
        ++CurPage;
        CurY = 0;
        FFirstPage = CurPage;
    }
    FY1 = MarginY(CurY, CurPage);
    // The first table page gets what is left of the chain page below the headline, and later ones
    // a full page. As Finalize works once, a table can be arranged only once.
    FRepTable->Finalize(Available(CurPage, HeightOnPage2ff, HeightOnPage1) - FY1 - FHeadlineHeight, HeightOnPage2ff);
    const int pages = FRepTable->Pages();
    if (pages <= 1) {
        CurY = FY1 + FHeadlineHeight + (pages == 1 ? FRepTable->Page(1)->Height : 0) + MarginBottom;
    } else {
        // A table of three pages that starts on chain page 2 ends on page 4, and the next block
        // goes on below the rows of its last page.
        CurPage += pages - 1;
        CurY = FRepTable->Page(pages)->Height + MarginBottom;
    }
    FLastPage = CurPage;
    if (CurY > Available(CurPage, HeightOnPage2ff, HeightOnPage1)) {
        ++CurPage;
        CurY = 0;
    }
}

void TChainNodeReport::PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2)
{
    if (PageInd1 == FFirstPage) {
        PaintHeadline(DC, X1, Y1 + FY1, X2);
        FRepTable->Paint(DC, 1, X1, Y1 + FY1 + FHeadlineHeight);
    } else if (PageInd1 > FFirstPage && PageInd1 <= FLastPage) {
        // Later parts start at the top of the page without the headline. For a table that began on
        // page 3, chain page 5 shows table page 3.
        FRepTable->Paint(DC, PageInd1 - FFirstPage + 1, X1, Y1);
    }
}

void TChainNodeModule::Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1)
{
    ArrangeStart(Width, CurY, CurPage);
    ArrangeFixed(NodeHeight(FModule), CurY, CurPage, HeightOnPage2ff, HeightOnPage1);
}

void TChainNodeModule::PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2)
{
    if (PageInd1 != FFirstPage)
        return;
    PaintHeadline(DC, X1, Y1 + FY1, X2);
    PaintModule(FModule, DC, X1, Y1 + FY1 + FHeadlineHeight);
}

TChainNodeText::TChainNodeText(const QString &Text, TFontRes *Font, TColor Color, TCellHorzAlign HorzAlign)
    : FTextFont(Font), FTextColor(Color), FHorzAlign(HorzAlign)
{
    FText = TrimTextLines(AdjustLineBreaks(Text),
                          ttlStripIndent | ttlTrimRight | ttlDeleteLeadBlank | ttlDeleteTrailBlank);
    // Text of nothing but blanks can be empty after trimming; the non-breaking space keeps one
    // line, so the block still has a height.
    if (FText.isEmpty())
        FText = QStringLiteral("\u00A0");
}

void TChainNodeText::Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1)
{
    ArrangeStart(Width, CurY, CurPage);
    // A copy is wrapped, so FText stays as it was; the lines that are painted are kept in FLines.
    QString wrapped = FText;
    const int height = MeasureRepText(wrapped, FTextFont, Width);
    FLines = wrapped.split(QLatin1String("\r\n"));
    const int lines = qMax(1, int(FLines.size()));
    // Rounded up so that a page never gets more lines than fit: a height of 127 for three lines
    // gives 43 each. The lower bound of 1 rules out a division by zero below.
    const int lineHeight = qMax(1, int(std::ceil(double(height) / lines)));
    int available = Available(CurPage, HeightOnPage2ff, HeightOnPage1);
    // At the top of a page the next page only helps when it is higher.
    if (CurY + MarginTop + FHeadlineHeight + lineHeight * qMin(lines, 2) > available
        && (CurY > 0 || Available(CurPage + 1, HeightOnPage2ff, HeightOnPage1) > available)) {
        ++CurPage;
        CurY = 0;
        // At the top of the new page the upper margins fall away, and since one of them is part of
        // the headline height, that has to be measured again.
        HeadlineMarginTop = 0;
        MarginTop = 0;
        MeasureHeadline(Width);
        available = Available(CurPage, HeightOnPage2ff, HeightOnPage1);
    }
    FFirstPage = CurPage;
    if (CurY > 0) {
        if (!FPrevious || FPrevious->LastPage() != CurPage)
            CurY += MarginTop;
        else if (FPrevious->MarginBottom < MarginTop)
            CurY += MarginTop - FPrevious->MarginBottom;
    }
    FY1 = CurY;
    // A line higher than a page still gets a page of its own, the first one included.
    const int first = qBound(CurY == 0 ? 1 : 0, (available - CurY - FHeadlineHeight) / lineHeight, lines);
    // With 300 available, CurY 100, a headline of 60 and lines of 40, three lines fit on the first
    // page. If later pages are 160 high, they take four each, so ten lines split into 1-3, 4-7 and
    // 8-10, and further is 2.
    const int perPage = qMax(1, HeightOnPage2ff / lineHeight);
    const int remaining = lines - first;
    const int further = remaining > 0 ? (remaining + perPage - 1) / perPage : 0;
    FPages.clear();
    // Y2 of the first part includes the start position and the headline; the parts after it start
    // at 0 of their page. Line numbers count from 1, both ends included.
    FPages << TChainNodeTextPage{FY1, FY1 + FHeadlineHeight + first * lineHeight, 1, first};
    int line = first + 1;
    for (int p = 0; p < further; ++p) {
        const int n = qMin(perPage, lines - line + 1);
        FPages << TChainNodeTextPage{0, n * lineHeight, line, line + n - 1};
        line += n;
        ++CurPage;
    }
    // The next block continues below the last part, on whichever page that is.
    CurY = FPages.last().Y2 + MarginBottom;
    FLastPage = FFirstPage + further;
}

void TChainNodeText::MoveDown(int DY)
{
    TChainNode::MoveDown(DY);
    // The parts hold positions of their own, and PaintPage takes the lower end from them, so they
    // must shift by the same amount as the block.
    for (TChainNodeTextPage &p : FPages) {
        p.Y1 += DY;
        p.Y2 += DY;
    }
}

void TChainNodeText::PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2)
{
    if (PageInd1 < FFirstPage || PageInd1 > FLastPage || !FTextFont)
        return;
    const TChainNodeTextPage &p = FPages[PageInd1 - FFirstPage];
    int top = Y1 + p.Y1;
    if (PageInd1 == FFirstPage) {
        PaintHeadline(DC, X1, Y1 + FY1, X2);
        top = Y1 + FY1 + FHeadlineHeight;
    }
    if (p.ToLine < p.FromLine)
        return;
    const QString text = FLines.mid(p.FromLine - 1, p.ToLine - p.FromLine + 1).join(QLatin1String("\r\n"));
    DrawTextRect(DC, X1, top, X2, Y1 + p.Y2, text, FTextFont->Handle(), FTextFont->Angle(), FTextColor, FHorzAlign,
                 cvaTop, true, false);
}

TChainNodeGraphic::TChainNodeGraphic(const QImage *Graphic, int Width, int Height, TBitmapHorzAlign HorzAlign)
    : FGraphic(Graphic), FGraphicWidth(Width), FGraphicHeight(Height), FHorzAlign(HorzAlign)
{
    // If either measure is 0, both are worked out from the image; otherwise the given size stands.
    if (Graphic && (Width == 0 || Height == 0))
        FitGraphicSize(Graphic->width(), Graphic->height(), Width, Height, FGraphicWidth, FGraphicHeight);
}

void TChainNodeGraphic::Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1)
{
    ArrangeStart(Width, CurY, CurPage);
    ArrangeFixed(FGraphicHeight, CurY, CurPage, HeightOnPage2ff, HeightOnPage1);
}

void TChainNodeGraphic::PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2)
{
    if (PageInd1 != FFirstPage)
        return;
    PaintHeadline(DC, X1, Y1 + FY1, X2);
    const int top = Y1 + FY1 + FHeadlineHeight;
    DrawGraphicRect(DC, X1, top, X2, top + FGraphicHeight, FGraphic, FHorzAlign, cvaTop, true);
}

void TChainNodeGap::Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1)
{
    FHeadline.clear();
    FHeadlineHeight = 0;
    // A gap has no margins. With its bottom margin at 0, the next block adds its whole top margin
    // to the gap.
    HeadlineMarginTop = HeadlineMarginBottom = MarginTop = MarginBottom = 0;
    FFirstPage = CurPage;
    // With 2500 available and CurY at 2400, a gap of 50 leads to 2450, while one of 200 ends the
    // page and the next block starts at 0.
    if (CurY + FGapHeight > Available(CurPage, HeightOnPage2ff, HeightOnPage1)) {
        ++CurPage; // the gap is dropped at the page end
        CurY = 0;
    } else {
        CurY += FGapHeight;
    }
    FY1 = CurY;
    FLastPage = CurPage;
}

// ---- The chain --------------------------------------------------------------------------------------

TRepTableChain::TRepTableChain(int Width, int HeightOnPage1, int HeightOnPage2ff)
    : FWidth(Width), FHeight1(HeightOnPage1), FHeight2(HeightOnPage2ff <= 0 ? HeightOnPage1 : HeightOnPage2ff),
      FDefaultHeadlineFont(RepFonts().Font(10, RepDefaultFontName, TFontStyles{fsBold}, 0))
{
}

void TRepTableChain::SetUp(TChainNode *Node, const QString &Headline, TFontRes *HeadlineFont, int HeadlineMarginTop,
                           int HeadlineMarginBottom, int MarginTop, int MarginBottom, bool BreakPageBefore)
{
    Node->SetHeadline(Headline);
    Node->SetHeadlineFont(HeadlineFont);
    Node->HeadlineMarginTop = HeadlineMarginTop;
    Node->HeadlineMarginBottom = HeadlineMarginBottom;
    Node->MarginTop = MarginTop;
    Node->MarginBottom = MarginBottom;
    Node->SetBreakPageBefore(BreakPageBefore);
    // Comes last because adding arranges the block at once; margins or a headline set later would
    // not change its place.
    AddNode(Node);
}

void TRepTableChain::AddNode(TChainNode *Node)
{
    // Chain and predecessor must be known before Arrange, which uses them for the default headline
    // font and the overlapping margins. The predecessor is read before Add, as LastNode would then
    // be this block itself.
    Node->FChain = this;
    Node->FPrevious = LastNode();
    if (FBreakPending) {
        Node->SetBreakPageBefore(true);
        FBreakPending = false;
    }
    Add(Node);
    // The height of the later pages is passed before that of the first. Both are int, so swapping
    // them would go unnoticed by the compiler.
    Node->Arrange(FWidth, FCurY, FCurPage, FHeight2, FHeight1);
}

void TRepTableChain::AddTable(TRepTable *RepTable, const QString &Headline, TFontRes *HeadlineFont,
                              int HeadlineMarginTop, int HeadlineMarginBottom, int MarginTop, int MarginBottom,
                              bool BreakPageBefore)
{
    if (!RepTable)
        return;
    // A table without body rows is deleted here instead of being added, so the caller must not use
    // its pointer after the call.
    if (RepTable->RowBufCount() == 0) {
        delete RepTable;
        return;
    }
    SetUp(new TChainNodeReport(RepTable), Headline, HeadlineFont, HeadlineMarginTop, HeadlineMarginBottom, MarginTop,
          MarginBottom, BreakPageBefore);
}

void TRepTableChain::AddQsfModule(TPrintoutQsf &Printout, const QString &ModuleName, const QString &Headline,
                                  TFontRes *HeadlineFont, int HeadlineMarginTop, int HeadlineMarginBottom,
                                  int MarginTop, int MarginBottom, bool BreakPageBefore)
{
    TGrGroup *module = Printout.GrFile().FindModule(ModuleName);
    if (!module)
        return;
    SetUp(new TChainNodeModule(module), Headline, HeadlineFont, HeadlineMarginTop, HeadlineMarginBottom, MarginTop,
          MarginBottom, BreakPageBefore);
}

TChainNodeText *TRepTableChain::AddTextBlock(const QString &Text, TFontRes *Font, const QString &Headline,
                                             TFontRes *HeadlineFont, int HeadlineMarginTop, int HeadlineMarginBottom,
                                             int MarginTop, int MarginBottom, bool BreakPageBefore, TColor TextColor,
                                             TCellHorzAlign HorzAlign)
{
    if (Text.isEmpty())
        return nullptr;
    // A font is always supplied, because a text block without one paints nothing.
    auto *node = new TChainNodeText(Text, Font ? Font : RepFonts().Font(10, RepDefaultFontName, TFontStyles(), 0),
                                    TextColor, HorzAlign);
    SetUp(node, Headline, HeadlineFont, HeadlineMarginTop, HeadlineMarginBottom, MarginTop, MarginBottom,
          BreakPageBefore);
    return node;
}

void TRepTableChain::AddGraphic(const QImage *Graphic, int Width, int Height, TBitmapHorzAlign HorzAlign,
                                const QString &Headline, TFontRes *HeadlineFont, int HeadlineMarginTop,
                                int HeadlineMarginBottom, int MarginTop, int MarginBottom, bool BreakPageBefore)
{
    if (!Graphic || Graphic->width() == 0 || Graphic->height() == 0)
        return;
    // Held by a smart pointer until the size is known to be usable: with a width or height of 0 or
    // less the block is freed again, otherwise release hands it to the chain.
    auto node = std::make_unique<TChainNodeGraphic>(Graphic, Width, Height, HorzAlign);
    int w = Width, h = Height;
    if (w == 0 || h == 0)
        FitGraphicSize(Graphic->width(), Graphic->height(), Width, Height, w, h);
    if (w <= 0 || h <= 0)
        return;
    SetUp(node.release(), Headline, HeadlineFont, HeadlineMarginTop, HeadlineMarginBottom, MarginTop, MarginBottom,
          BreakPageBefore);
}

void TRepTableChain::AddGap(int GapHeight)
{
    if (GapHeight > 0)
        AddNode(new TChainNodeGap(GapHeight));
}

void TRepTableChain::AddPageBreak()
{
    // Only noted, and applied to the next block added. A break at the end of the chain therefore
    // creates no empty page.
    FBreakPending = true;
}

int TRepTableChain::Pages() const
{
    // Taken from the last block and not from FCurPage, which may already stand on a following page
    // where nothing has been placed.
    return LastNode() ? LastNode()->LastPage() : 0;
}

void TRepTableChain::Paint(QPainter &DC, int PageInd1, int X1, int Y1, int X2)
{
    TChainNode *n;
    StartScan(n);
    // Every block is asked for every page and decides by its own page range whether it has
    // something to draw there.
    while (Scan(n))
        n->PaintPage(DC, PageInd1, X1, Y1, X2);
}

int TRepTableChain::LastPageRemainingHeight() const
{
    return (FCurPage <= 1 ? FHeight1 : FHeight2) - FCurY;
}

void TRepTableChain::MoveLastNodeToBottom()
{
    const int remaining = LastPageRemainingHeight();
    if (!LastNode() || remaining <= 0)
        return;
    // The block moves down by all the height left. FCurY then stands at the page end, so a block
    // of any height added afterwards goes to a new page.
    LastNode()->MoveDown(remaining);
    FCurY += remaining;
}
