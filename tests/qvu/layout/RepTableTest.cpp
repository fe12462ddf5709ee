// The report table and the block chain, measured with the fixed-width stand-in: every
// character 10 wide, a line 35 high plus 5 external leading, so a one-line cell with the
// default edges (paddings 5 above and below) is 50 high.
#include "LayoutSupport.h"

#include "qvu/layout/QvuRepTable.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A table of two columns (200 and 300 wide) with Rows one-line rows.
TRepTable *TwoColumns(int Rows, const QString &Text = "x")
{
    auto *t = new TRepTable(10, 10);
    t->AddCol("A", 200, chaLeft, clrNone);
    t->AddCol("B", 300, chaRight, clrNone);
    for (int i = 0; i < Rows; ++i) {
        t->AddRow();
        t->AddCell(Text);
        t->AddCell(QString::number(i));
    }
    return t;
}

QList<int> RowsPerPage(const TRepTable &T)
{
    QList<int> rows;
    for (int p = 1; p <= T.Pages(); ++p)
        rows << T.Page(p)->Count();
    return rows;
}

class RepTableTest : public ::testing::Test
{
    TFixedMeasureScope FMeasure;
};

} // namespace

TEST_F(RepTableTest, RowsAndCells)
{
    std::unique_ptr<TRepTable> t(TwoColumns(0));
    EXPECT_EQ(t->AddCell("before any row"), nullptr);
    t->AddRow();
    EXPECT_NE(t->AddCell("a"), nullptr);
    EXPECT_NE(t->AddCell("b"), nullptr);
    EXPECT_EQ(t->AddCell("c"), nullptr); // more cells than columns
    EXPECT_EQ(t->Width(), 500);
    EXPECT_EQ(t->RowBufCount(), 1);
    t->Finalize(1000, 1000);
    EXPECT_EQ(t->HeadRowHeight(), 50);
    EXPECT_EQ(t->Page(1)->Height, 100);
    EXPECT_EQ(t->RowBufCount(), 0);

    // Flexible columns share what the fixed width leaves; the last takes the remainder.
    std::unique_ptr<TRepTable> flex(TRepTable::Create14(1000, 10, 10, true));
    flex->AddCol14("fest", 301, chaLeft, true, clrNone);
    flex->AddCol14("a", 0, chaLeft, true, clrNone);
    flex->AddCol14("b", 0, chaLeft, false, 0x00C0C0C0);
    flex->AddRow();
    const auto *b = static_cast<TRepCol *>(flex->Cols().Last());
    EXPECT_EQ(static_cast<TRepCol *>(flex->Cols().At(1))->Width, 349);
    EXPECT_EQ(b->Width, 350);
    EXPECT_EQ(b->X2, 1000);
    EXPECT_EQ(flex->Width(), 1000);
    EXPECT_EQ(b->HeadEdges[edBottom].Padding, 8); // a coloured head keeps its bottom padding
}

TEST_F(RepTableTest, EdgesResolveCellOverRowOverColumnOverTable)
{
    TRepTable t(10, 10);
    TEdgeArray colEdges = EdgesInherit();
    colEdges[edTop].LineWidth = 2;
    t.AddCol("A", 200, colEdges, chaLeft, cvaTop, clrNone, nullptr);
    TEdgeArray rowEdges = EdgesInherit();
    rowEdges[edTop].LineColor = clrRed;
    rowEdges[edTop].LineWidth = 4;
    t.AddRow(rowEdges, clrBlue);
    TEdgeArray cellEdges = EdgesInherit();
    cellEdges[edTop].Padding = 3;
    cellEdges[edTop].LineColor = clrLime;
    TRepCell *cell = t.AddCell("x", cellEdges, clrDefault, 1, 1, nullptr);
    EXPECT_EQ(cell->Edges[edTop].LineWidth, 4);       // the row's
    EXPECT_EQ(cell->Edges[edTop].LineColor, clrLime); // its own
    EXPECT_EQ(cell->Edges[edTop].Padding, 3);         // its own
    EXPECT_EQ(cell->Edges[edBottom].LineWidth, 1);    // the table's
    EXPECT_EQ(cell->Edges[edLeft].Padding, 8);
    EXPECT_EQ(cell->BgColor, clrBlue); // the default colour takes the row's background
    EXPECT_EQ(MergeEdge(TEdge{}, TEdge{2, clrRed, 7}).LineColor, clrRed);
}

TEST_F(RepTableTest, Pagination)
{
    // A first row that does not fit: the first page holds only the repeated head.
    std::unique_ptr<TRepTable> t(TwoColumns(3));
    t->Finalize(80, 200);
    EXPECT_EQ(RowsPerPage(*t), (QList<int>{0, 3}));

    // Rows stay whole; each page repeats the head.
    std::unique_ptr<TRepTable> many(TwoColumns(5));
    many->Finalize(160, 160);
    EXPECT_EQ(RowsPerPage(*many), (QList<int>{2, 2, 1}));
    EXPECT_EQ(many->Page(2)->Height, 150);

    // A row that may not stand alone goes with the next one.
    std::unique_ptr<TRepTable> orphan(TwoColumns(0));
    for (int i = 0; i < 3; ++i) {
        TRepRow *r = orphan->AddRow();
        r->AllowOrphan = i != 1;
        orphan->AddCell("x");
        orphan->AddCell("y");
    }
    orphan->Finalize(160, 160);
    EXPECT_EQ(RowsPerPage(*orphan), (QList<int>{1, 2}));

    // A cell over two rows makes the last of them as high as it needs; the group stays together.
    std::unique_ptr<TRepTable> span(TwoColumns(0));
    span->AddRow();
    span->AddCell("1\r\n2\r\n3\r\n4", 1, 2); // 4 lines: 170
    span->AddCell("a");
    span->AddRow();
    span->AddCell();
    span->AddCell("b");
    span->Finalize(1000, 1000);
    const TRepPage *page = span->Page(1);
    EXPECT_EQ(static_cast<TRepRow *>(page->Last())->Height, 120);
    const auto *spanning = static_cast<TRepCell *>(static_cast<TRepRow *>(page->First())->First());
    EXPECT_EQ(spanning->Y2 - spanning->Y1, 170);

    // A row higher than a page stands alone on a page of its own, and paging ends.
    std::unique_ptr<TRepTable> tall(TwoColumns(0));
    for (const QString &text : {QString("a"), QString("x\r\n").repeated(20) + "x", QString("b")}) {
        tall->AddRow();
        tall->AddCell(text);
        tall->AddCell("");
    }
    tall->Finalize(400, 400);
    EXPECT_EQ(RowsPerPage(*tall), (QList<int>{1, 1, 1}));
    EXPECT_GT(tall->Page(2)->Height, 400);
}

TEST_F(RepTableTest, PaintsHeadRowsAndBorder)
{
    std::unique_ptr<TRepTable> t(TRepTable::Create14(500, 10, 10, true));
    t->AddCol14("Kopf", 200, chaLeft, true, clrNone);
    t->AddCol14("Wert", 300, chaRight, true, clrSilver);
    t->AddRow();
    t->AddCell("Zeile");
    t->AddCell("42");
    t->Finalize(1000, 1000);
    QImage image = PaperImage(700, 400);
    {
        QPainter p(&image);
        t->Paint(p, 1, 100, 100);
        t->Paint(p, 2, 0, 0); // no such page: nothing
    }
    EXPECT_EQ(image.pixelColor(450, 110), QColorOf(clrSilver)); // the coloured head
    EXPECT_EQ(image.pixelColor(100, 150), QColorOf(0x646464));  // the grey border on the left
    EXPECT_EQ(InkBox(image), QRect(QPoint(99, 99), QPoint(600, t->Page(1)->Height + 100)));
}

TEST_F(RepTableTest, ChainBlocks)
{
    const auto chainWithGap = [](int Gap) {
        auto *c = new TRepTableChain(500, 400, 0);
        c->AddGap(Gap);
        return c;
    };
    // The head and 80 more must fit under the current position, else the table starts on the next page.
    std::unique_ptr<TRepTableChain> fits(chainWithGap(260));
    fits->AddTable(TwoColumns(2), "", nullptr, 0, 0, 0, 0, false);
    EXPECT_EQ(fits->LastNode()->FirstPage(), 1);
    EXPECT_EQ(fits->LastNode()->Y1(), 260);
    EXPECT_EQ(fits->Pages(), 2); // one row on page 1, one on page 2
    std::unique_ptr<TRepTableChain> moves(chainWithGap(300));
    moves->AddTable(TwoColumns(2), "Tag", nullptr, 50, 15, 0, 0, false);
    EXPECT_EQ(moves->LastNode()->FirstPage(), 2);
    EXPECT_EQ(moves->LastNode()->Y1(), 0);
    EXPECT_EQ(moves->LastNode()->HeadlineHeight(), 50 + 40 + 15); // margins measured before the move stay

    // A one-line text needs one line at the page end, a longer text two.
    std::unique_ptr<TRepTableChain> one(chainWithGap(350));
    one->AddTextBlock("eine Zeile", nullptr, "", nullptr, 0, 0, 0, 0, false, clrBlack, chaLeft);
    EXPECT_EQ(one->LastNode()->FirstPage(), 1);
    std::unique_ptr<TRepTableChain> two(chainWithGap(350));
    TChainNodeText *text = two->AddTextBlock("erste\nzweite\ndritte", nullptr, "", nullptr, 0, 0, 0, 0, false, clrBlack, chaLeft);
    EXPECT_EQ(text->FirstPage(), 2);
    std::unique_ptr<TRepTableChain> split(chainWithGap(320));
    text = split->AddTextBlock("1\n2\n3", nullptr, "", nullptr, 0, 0, 0, 0, false, clrBlack, chaLeft);
    EXPECT_EQ(text->FirstPage(), 1);
    ASSERT_EQ(text->TextPages().size(), 2);
    EXPECT_EQ(text->TextPages()[0].ToLine, 2);
    EXPECT_EQ(text->TextPages()[1].FromLine, 3);
    EXPECT_EQ(split->Pages(), 2);

    // A gap that does not fit disappears at the page break.
    std::unique_ptr<TRepTableChain> gaps(chainWithGap(300));
    gaps->AddGap(200);
    EXPECT_EQ(gaps->CurPage(), 2);
    EXPECT_EQ(gaps->LastY(), 0);

    // The larger of the bottom and the top margin separates two blocks.
    for (const auto &m : {QPoint(30, 50), QPoint(50, 30)}) {
        TRepTableChain c(500, 1000, 0);
        c.AddTable(TwoColumns(1), "", nullptr, 0, 0, 0, m.x(), false);
        c.AddTable(TwoColumns(1), "", nullptr, 0, 0, m.y(), 0, false);
        EXPECT_EQ(c.LastNode()->Y1() - 100, 50) << m.x() << "/" << m.y();
    }

    // A text line higher than a page: one line per page from the first on, and the chain ends.
    TRepTableChain low(500, 30, 30);
    TChainNodeText *high = low.AddTextBlock("a\nb\nc", nullptr, "", nullptr, 0, 0, 0, 0, false, clrBlack, chaLeft);
    EXPECT_EQ(low.Pages(), 3);
    ASSERT_EQ(high->TextPages().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QPoint(high->TextPages()[i].FromLine, high->TextPages()[i].ToLine), QPoint(i + 1, i + 1));

    // Empty tables and texts add nothing; the last block can be moved to the bottom of its page.
    TRepTableChain chain(500, 400, 0);
    chain.AddTable(TwoColumns(0), "", nullptr, 0, 0, 0, 0, false);
    EXPECT_EQ(chain.AddTextBlock("", nullptr, "", nullptr, 0, 0, 0, 0, false, clrBlack, chaLeft), nullptr);
    EXPECT_EQ(chain.Pages(), 0);
    chain.AddTable(TwoColumns(1), "", nullptr, 0, 0, 0, 0, false);
    EXPECT_EQ(chain.LastPageRemainingHeight(), 300);
    chain.MoveLastNodeToBottom();
    EXPECT_EQ(chain.LastNode()->Y1(), 300);
    chain.MoveLastNodeToBottom(); // the page is full now
    EXPECT_EQ(chain.LastNode()->Y1(), 300);
    chain.AddPageBreak();
    chain.AddTable(TwoColumns(1), "", nullptr, 0, 0, 0, 0, false);
    EXPECT_EQ(chain.LastNode()->FirstPage(), 2);
}
