#pragma once

// The report table and the block chain of the list printouts.
//
// A TRepTable is a ruled table of columns, repeated head rows and body rows (with row and
// column spans) that cuts itself into pages of given heights (Finalize) and paints one page
// at a time. A TRepTableChain flows a sequence of blocks (tables, layout modules, text blocks,
// pictures, gaps, page breaks), each with an optional headline and margins, down the pages.
// Lengths are in 0.1 mm, font sizes in points. Texts are measured once, when a table is
// finalised or a block is added; painting only draws. Fonts, pens and brushes come from the
// unit's caches, which live as long as the program.

#include "qvu/core/QvuLinkList.h"
#include "qvu/layout/QvuFormQsf.h"
#include "qvu/ui/QvuGraphics.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

class QImage;
class QPainter;
class TPrintoutQsf;
class TRepCell;
class TRepTable;

// ---- Edges --------------------------------------------------------------------------------------

struct TEdge
{
    int LineWidth = -1;          // negative: inherit
    TColor LineColor = clrDefault; // clrDefault: inherit; clrNone: no line
    int Padding = -1;            // negative: inherit
};
enum TEdges { edTop, edRight, edBottom, edLeft };
using TEdgeArray = std::array<TEdge, 4>;

// Each member from the child unless it is unset there.
TEdge MergeEdge(const TEdge &Child, const TEdge &Parent);
TEdgeArray MergeEdges(const TEdgeArray &Child, const TEdgeArray &Parent);
// Four edges of width/colour/padding, top, right, bottom, left.
TEdgeArray MakeEdges(const TEdge &Top, const TEdge &Right, const TEdge &Bottom, const TEdge &Left);
TEdgeArray EdgesInherit();     // all unset
TEdgeArray EdgesDefaultCell(); // 1/black/5, 1/black/8, 1/black/5, 1/black/8
TEdgeArray EdgesNoBorder();    // 0/no colour/0 on all sides
TEdgeArray Edges14Cell();      // the grey style's cells
TEdgeArray Edges14Head();      // the grey style's column heads
TEdgeArray Edges14Border();    // the grey style's table border

// The unit's caches and its default font.
TFontResList &RepFonts();
TPenResList &RepPens();
TBrushResList &RepBrushes();
extern const QString RepDefaultFontName; // "Arial"

// The height of a text measured in Width (a no-break space for an empty text); the text is
// stored back wrapped into lines. A font turned by 900 measures the text's width instead.
int MeasureRepText(QString &Text, TFontRes *Font, int Width);
// How many texts MeasureRepText has measured so far (painting must add none).
qint64 RepMeasureCount();

// ---- The table ------------------------------------------------------------------------------------

using TCellOwnerDrawProc = std::function<void(QPainter &DC, int X1, int Y1, int X2, int Y2, TRepTable *RepTable,
                                              TRepCell *RepCell, void *Data, const QString &Text)>;

class TRepCol : public TListNode
{
public:
    explicit TRepCol(TRepTable *RepTable);
    virtual void PaintHead(QPainter &DC, int X, int Y, int Height);
    virtual int HeadHeight();

    TFontRes *Font() const { return FFont; }
    void SetFont(TFontRes *Value) { FFont = Value; }
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor Value) { FTextColor = Value; }

    QString Text;
    int Width = 0;
    TEdgeArray Edges = EdgesInherit();
    TEdgeArray HeadEdges = EdgesInherit();
    TColor BgColor = clrNone;
    TCellHorzAlign HorzAlign = chaLeft;
    TCellVertAlign VertAlign = cvaTop;
    int X1 = 0;
    int X2 = 0;

private:
    TRepTable *FRepTable;
    TFontRes *FFont = nullptr;
    TColor FTextColor = clrDefault;
};

class TRepCell : public TListNode
{
public:
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    QString Text;
    void *OwnerDrawData = nullptr;
    bool IsOwnerDraw = false;
    bool SpanObstruct = false; // only a place covered by another cell's span
    TEdgeArray Edges = EdgesInherit();
    TColor BgColor = clrNone;
    TColor TextColor = clrDefault;
    TFontRes *Font = nullptr;
    TCellHorzAlign HorzAlign = chaLeft;
    TCellVertAlign VertAlign = cvaTop;
    int W = 0;
    int H = 0;
    int ColSpan = 1;
    int RowSpan = 1;
    int OrphanLines = 2;
};

class TRepRow : public TLinkList
{
public:
    TColor BgColor = clrNone;
    TEdgeArray Edges = EdgesInherit();
    int MinHeight = 0;
    int Height = 0;
    int Y1 = 0;
    int Y2 = 0;
    bool AllowOrphan = true; // false: kept on the page of the row after it
};

class TRepPage : public TLinkList
{
public:
    int Height = 0; // used on the page, the repeated head included
};

class TRepTable : public TLinkList
{
public:
    TRepTable(double FontSize, double FontHeadlineSize);
    // The grey style, widened to FixedWidth.
    static TRepTable *Create14(int FixedWidth, double CellFontSize, double HeadFontSize, bool HeadFontBold);
    ~TRepTable() override;

    TRepCol *AddCol(const QString &Text, int Width, const TEdgeArray &Edges, TCellHorzAlign HorzAlign,
                    TCellVertAlign VertAlign, TColor BgColor, TFontRes *Font);
    TRepCol *AddCol(const QString &Text, int Width, TCellHorzAlign HorzAlign, TColor BgColor);
    TRepCol *AddCol14(const QString &Text, int Width, TCellHorzAlign HorzAlign, bool HeadBottomLine, TColor BgColor);
    TRepRow *AddRow(const TEdgeArray &Edges, TColor BgColor);
    TRepRow *AddRow();
    TRepRow *AddHeadRow(const TEdgeArray &Edges, TColor BgColor);
    TRepRow *AddHeadRow();
    // A cell in the next column of the current row; nullptr when there is no such column.
    TRepCell *AddCell(const QString &Text, const TEdgeArray &Edges, TColor BgColor, int ColSpan, int RowSpan,
                      TFontRes *Font);
    TRepCell *AddCell(const QString &Text);
    TRepCell *AddCell(const QString &Text, int ColSpan, int RowSpan);
    TRepCell *AddCell(void *OwnerDrawData, const QString &OwnerDrawText, int ContentHeight, TColor BgColor,
                      int ColSpan, int RowSpan);
    // A place covered by another cell's span.
    TRepCell *AddCell();
    int RowBufCount() const { return FRowBuf.Count(); }

    // Widens the flexible columns and measures the column heads and head rows (RepHeadHeight).
    void MeasureHead();
    // Measures the rows and cuts them into pages; nothing when there are pages already.
    void Finalize(int HeightOnPage1, int HeightOnPage2ff);
    int Pages() const { return Count(); }
    TRepPage *Page(int PageInd1) const;
    // Paints a page with its top-left corner at (X1, Y1); nothing for a page that does not exist.
    void Paint(QPainter &DC, int PageInd1, int X1, int Y1);

    int FixedWidth() const { return FFixedWidth; }
    void SetFixedWidth(int Value) { FFixedWidth = Value; }
    int Width() const { return FWidth; }
    bool HeadRowShow() const { return FHeadRowShow; }
    void SetHeadRowShow(bool Value) { FHeadRowShow = Value; }
    int HeadRowHeight() const { return FHeadRowHeight; }
    TFontRes *HeadRowFont() const { return FHeadRowFont; }
    void SetHeadRowFont(TFontRes *Value) { FHeadRowFont = Value; }
    int OrphanLines() const { return FOrphanLines; }
    void SetOrphanLines(int Value) { FOrphanLines = Value; }
    int RepHeadHeight() const { return FRepHeadHeight; }
    TFontRes *Font() const { return FFont; }
    void SetFont(TFontRes *Value) { FFont = Value; }
    const TLinkList &Cols() const { return FCols; }
    const TEdgeArray &Edges() const { return FEdges; }
    void SetEdges(const TEdgeArray &Value) { FEdges = Value; }
    const TEdgeArray &TableBorder() const { return FTableBorder; }
    void SetTableBorder(const TEdgeArray &Value) { FTableBorder = Value; }
    TRepCol *LastCol() const { return FLastCol; }
    TRepRow *LastRow() const { return FLastRow; }
    TRepCell *LastCell() const { return FLastCell; }
    const TCellOwnerDrawProc &OnCellOwnerDraw() const { return FOnCellOwnerDraw; }
    void SetOnCellOwnerDraw(const TCellOwnerDrawProc &Value) { FOnCellOwnerDraw = Value; }

private:
    friend class TRepCol;
    void WidenFlexibleColumns();
    TRepRow *BeginRow(TLinkList &List, const TEdgeArray &Edges, TColor BgColor);
    void MeasureCell(TRepCell *Cell, TRepCol *Col);
    int MeasureRow(TRepRow *Row, bool OnlySingleRowCells);
    void PaintCell(QPainter &DC, TRepCell *Cell, int X1, int Y1);

    int FFixedWidth = 0;
    int FWidth = 0;
    TLinkList FCols;
    TEdgeArray FEdges;
    TEdgeArray FTableBorder;
    TLinkList FRowBuf;
    TFontRes *FFont;
    TFontRes *FHeadRowFont;
    bool FHeadRowShow = true;
    int FOrphanLines = 2;
    int FHeadRowHeight = 0;
    int FRepHeadHeight = 0;
    TLinkList FTopRows;
    TRepCol *FLastCol = nullptr;
    TRepRow *FLastRow = nullptr;
    TRepCell *FLastCell = nullptr;
    TCellOwnerDrawProc FOnCellOwnerDraw;
    TRepRow *FCurRow = nullptr;
    TRepCol *FCurCol = nullptr;
    int FCurX = 0;
    bool FHeadMeasured = false;
};

// Paints a cell's edges: one outline when all four are alike, else each side as a line.
void PaintRepEdges(QPainter &DC, const TEdgeArray &Edges, int X1, int Y1, int X2, int Y2);

// ---- The block chain ------------------------------------------------------------------------

class TRepTableChain;

class TChainNode : public TListNode
{
public:
    // Places the block from (CurY, CurPage) on; the available height is HeightOnPage1 on chain
    // page 1 and HeightOnPage2ff after it.
    virtual void Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1);
    virtual void MoveDown(int DY) { FY1 += DY; }
    virtual void PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2) = 0;

    bool BreakPageBefore() const { return FBreakPageBefore; }
    void SetBreakPageBefore(bool Value) { FBreakPageBefore = Value; }
    const QString &Headline() const { return FHeadline; }
    void SetHeadline(const QString &Value) { FHeadline = Value; }
    TFontRes *HeadlineFont() const { return FHeadlineFont; }
    void SetHeadlineFont(TFontRes *Value) { FHeadlineFont = Value; }
    int HeadlineMarginTop = 0;
    int HeadlineMarginBottom = 0;
    int MarginTop = 0;
    int MarginBottom = 0;
    int HeadlineHeight() const { return FHeadlineHeight; }
    int FirstPage() const { return FFirstPage; }
    int LastPage() const { return FLastPage; }
    int Y1() const { return FY1; }

protected:
    friend class TRepTableChain;
    static int Available(int Page, int HeightOnPage2ff, int HeightOnPage1)
    {
        return Page <= 1 ? HeightOnPage1 : HeightOnPage2ff;
    }
    // The part every block does first: page break, first page, margins at a page top, headline.
    void ArrangeStart(int Width, int &CurY, int &CurPage);
    void MeasureHeadline(int Width);
    // The margin rule between blocks: the larger of the previous bottom and this top margin.
    int MarginY(int CurY, int CurPage) const;
    void PaintHeadline(QPainter &DC, int X1, int Y, int X2);
    // Blocks of a fixed height (module, picture): placed whole, on the next page when needed.
    void ArrangeFixed(int ContentHeight, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1);

    TRepTableChain *FChain = nullptr;
    TChainNode *FPrevious = nullptr;
    bool FBreakPageBefore = false;
    QString FHeadline;
    TFontRes *FHeadlineFont = nullptr;
    int FHeadlineHeight = 0;
    int FFirstPage = 1;
    int FLastPage = 1;
    int FY1 = 0;
};

class TChainNodeReport : public TChainNode
{
public:
    explicit TChainNodeReport(TRepTable *RepTable) : FRepTable(RepTable) {}
    ~TChainNodeReport() override { delete FRepTable; }
    void Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1) override;
    void PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2) override;
    TRepTable *RepTable() const { return FRepTable; }

private:
    TRepTable *FRepTable;
};

class TChainNodeModule : public TChainNode
{
public:
    explicit TChainNodeModule(TGrGroup *Module) : FModule(Module) {}
    void Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1) override;
    void PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2) override;

private:
    TGrGroup *FModule;
};

struct TChainNodeTextPage
{
    int Y1 = 0;
    int Y2 = 0;
    int FromLine = 0; // 1-based
    int ToLine = 0;
};

class TChainNodeText : public TChainNode
{
public:
    // The text with its line breaks as CR LF, trimmed of blank lines at both ends, of the
    // common indentation and of each line's blanks; a no-break space when nothing is left.
    TChainNodeText(const QString &Text, TFontRes *Font, TColor Color, TCellHorzAlign HorzAlign);
    void Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1) override;
    void MoveDown(int DY) override;
    void PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2) override;

    TFontRes *TextFont() const { return FTextFont; }
    TColor TextColor() const { return FTextColor; }
    TCellHorzAlign HorzAlign() const { return FHorzAlign; }
    const QList<TChainNodeTextPage> &TextPages() const { return FPages; }

private:
    QString FText;
    TFontRes *FTextFont;
    TColor FTextColor;
    TCellHorzAlign FHorzAlign;
    QList<TChainNodeTextPage> FPages;
    QStringList FLines;
};

class TChainNodeGraphic : public TChainNode
{
public:
    TChainNodeGraphic(const QImage *Graphic, int Width, int Height, TBitmapHorzAlign HorzAlign);
    void Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1) override;
    void PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2) override;

private:
    const QImage *FGraphic;
    int FGraphicWidth;
    int FGraphicHeight;
    TBitmapHorzAlign FHorzAlign;
};

class TChainNodeGap : public TChainNode
{
public:
    explicit TChainNodeGap(int GapHeight) : FGapHeight(GapHeight) {}
    void Arrange(int Width, int &CurY, int &CurPage, int HeightOnPage2ff, int HeightOnPage1) override;
    void PaintPage(QPainter &DC, int PageInd1, int X1, int Y1, int X2) override {}

private:
    int FGapHeight;
};

class TRepTableChain : public TLinkList
{
public:
    // A HeightOnPage2ff of 0 or less means HeightOnPage1 on every page.
    TRepTableChain(int Width, int HeightOnPage1, int HeightOnPage2ff);

    // Takes the table; one without body rows is freed and adds nothing.
    void AddTable(TRepTable *RepTable, const QString &Headline, TFontRes *HeadlineFont, int HeadlineMarginTop,
                  int HeadlineMarginBottom, int MarginTop, int MarginBottom, bool BreakPageBefore);
    // The module of that name from the printout's layout; an unknown name adds nothing.
    void AddQsfModule(TPrintoutQsf &Printout, const QString &ModuleName, const QString &Headline,
                      TFontRes *HeadlineFont, int HeadlineMarginTop, int HeadlineMarginBottom, int MarginTop,
                      int MarginBottom, bool BreakPageBefore);
    // nullptr (nothing added) for an empty text.
    TChainNodeText *AddTextBlock(const QString &Text, TFontRes *Font, const QString &Headline, TFontRes *HeadlineFont,
                                 int HeadlineMarginTop, int HeadlineMarginBottom, int MarginTop, int MarginBottom,
                                 bool BreakPageBefore, TColor TextColor, TCellHorzAlign HorzAlign);
    // Only a picture with a size; a width or height of 0 keeps the picture's proportions.
    void AddGraphic(const QImage *Graphic, int Width, int Height, TBitmapHorzAlign HorzAlign, const QString &Headline,
                    TFontRes *HeadlineFont, int HeadlineMarginTop, int HeadlineMarginBottom, int MarginTop,
                    int MarginBottom, bool BreakPageBefore);
    // Appends any block and arranges it at once.
    void AddNode(TChainNode *Node);
    void AddGap(int GapHeight);
    // The next block starts at the top of a new page.
    void AddPageBreak();

    int Pages() const;
    void Paint(QPainter &DC, int PageInd1, int X1, int Y1, int X2);
    int LastPageRemainingHeight() const;
    void MoveLastNodeToBottom();

    int Width() const { return FWidth; }
    int Height1() const { return FHeight1; }
    int Height2() const { return FHeight2; }
    int LastY() const { return FCurY; }
    int CurPage() const { return FCurPage; }
    TFontRes *DefaultHeadlineFont() const { return FDefaultHeadlineFont; }
    void SetDefaultHeadlineFont(TFontRes *Value) { FDefaultHeadlineFont = Value; }
    TChainNode *LastNode() const { return static_cast<TChainNode *>(Last()); }

private:
    void SetUp(TChainNode *Node, const QString &Headline, TFontRes *HeadlineFont, int HeadlineMarginTop,
               int HeadlineMarginBottom, int MarginTop, int MarginBottom, bool BreakPageBefore);

    int FWidth;
    int FHeight1;
    int FHeight2;
    TFontRes *FDefaultHeadlineFont;
    int FCurPage = 1;
    int FCurY = 0;
    bool FBreakPending = false;
};
