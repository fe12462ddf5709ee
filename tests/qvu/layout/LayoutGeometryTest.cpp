// Moving, resizing, hit-testing, copying, grouping and measuring nodes.
#include "LayoutSupport.h"

#include <gtest/gtest.h>

namespace {

// Page is a page of File, so it is usable only while the fixture lives.
struct TPageFixture
{
    TPageFixture()
    {
        File.InitializeNew();
        Page = File.PageByName("1");
    }
    template <typename T = TGrNode>
    T *Add(int X1, int Y1, int X2, int Y2, TGrList *List = nullptr)
    {
        T *n = static_cast<T *>(T::Create(Page));
        n->SetBounds(X1, Y1, X2, Y2);
        (List ? List : Page)->Add(n);
        return n;
    }
    TGrFile File;
    TGrPage *Page = nullptr;
};

QRect Bounds(const TGrNode *n)
{
    return n->GetRect();
}

} // namespace

TEST(LayoutGeometry, MoveResizeAndHit)
{
    TPageFixture f;
    TGrNode *n = f.Add(100, 100, 300, 200);
    n->SetPos(0, 50);
    EXPECT_EQ(Bounds(n), QRect(QPoint(0, 50), QPoint(200, 150)));
    // The corners arrive in reverse order and are sorted: left 100, top 100, right 300, bottom
    // 200.
    n->Resize(300, 200, 100, 100);
    EXPECT_EQ(Bounds(n), QRect(QPoint(100, 100), QPoint(300, 200)));
    EXPECT_TRUE(n->PtInObj(QPoint(300, 200))); // edges inside
    EXPECT_FALSE(n->PtInObj(QPoint(301, 200)));

    // Hits close to a line count too: 4 units beside it hit, 6 miss. For the flat line, 5 units
    // below its lower edge 12 still hit.
    auto *line = f.Add<TGrLine>(10, 10, 10, 500);
    EXPECT_TRUE(line->PtInObj(QPoint(14, 300)));
    EXPECT_TRUE(line->PtInObj(QPoint(6, 300)));
    EXPECT_FALSE(line->PtInObj(QPoint(16, 300)));
    auto *flat = f.Add<TGrLine>(10, 10, 500, 12);
    EXPECT_TRUE(flat->PtInObj(QPoint(300, 17)));
    EXPECT_FALSE(flat->PtInObj(QPoint(300, 18)));

    // Y grows downwards, so a slash starts at the bottom left. The last row is the exception:
    // without width the corners run from top to bottom even for ldSlash.
    const struct { int x1, y1, x2, y2; TLineDir dir; TPointArray corners; } lines[] = {
        {0, 0, 100, 50, ldSlash, {QPoint(0, 50), QPoint(100, 0)}},
        {0, 0, 100, 50, ldBackslash, {QPoint(0, 0), QPoint(100, 50)}},
        {0, 20, 100, 20, ldSlash, {QPoint(0, 20), QPoint(100, 20)}},
        {30, 0, 30, 90, ldSlash, {QPoint(30, 0), QPoint(30, 90)}},
    };
    for (const auto &c : lines) {
        auto *l = f.Add<TGrLine>(c.x1, c.y1, c.x2, c.y2);
        l->SetLineDir(c.dir);
        EXPECT_EQ(l->Corners(), c.corners);
    }
}

TEST(LayoutGeometry, PolygonsAndGroupsScaleTheirContent)
{
    TPageFixture f;
    auto *polygon = f.Add<TGrPolygon>(100, 100, 200, 200);
    polygon->SetCorners({QPoint(100, 100), QPoint(200, 150), QPoint(150, 200)});
    // Corners are scaled from the old bounds to the new ones: (150, 200) lies 50 and 100 from the
    // old origin, the factors are 2 and 4, so it becomes (100, 400).
    polygon->Resize(0, 0, 200, 400);
    EXPECT_EQ(polygon->Corners(), (TPointArray{QPoint(0, 0), QPoint(200, 200), QPoint(100, 400)}));
    polygon->SetPos(10, 20);
    EXPECT_EQ(polygon->Corners().first(), QPoint(10, 20));
    EXPECT_EQ(Bounds(polygon), QRect(QPoint(10, 20), QPoint(210, 420)));

    // Without width or height the content moves instead of being divided by zero.
    auto *thin = f.Add<TGrPolygon>(100, 100, 100, 200);
    thin->SetCorners({QPoint(100, 100), QPoint(100, 200)});
    thin->Resize(300, 0, 400, 50);
    // X has no extent, so both corners take the new left edge 300. Y still scales by 50/100, which
    // takes 200 to 50.
    EXPECT_EQ(thin->Corners(), (TPointArray{QPoint(300, 0), QPoint(300, 50)}));

    auto *group = f.Add<TGrGroup>(0, 0, 0, 0);
    f.Add(100, 100, 200, 200, &group->GroupList());
    f.Add(200, 150, 300, 300, &group->GroupList());
    // The children went straight into the list, so the group's bounds are worked out from them
    // before Resize scales from those bounds.
    group->CalcCorners();
    EXPECT_EQ(Bounds(group), QRect(QPoint(100, 100), QPoint(300, 300)));
    // The width doubles and the height stays: the second child's left edge 200 becomes 100 + 100 *
    // 2 = 300.
    group->Resize(100, 100, 500, 300);
    const auto *a = static_cast<TGrNode *>(group->GroupList().First());
    const auto *b = static_cast<TGrNode *>(group->GroupList().Last());
    EXPECT_EQ(Bounds(a), QRect(QPoint(100, 100), QPoint(300, 200)));
    EXPECT_EQ(Bounds(b), QRect(QPoint(300, 150), QPoint(500, 300)));
    group->SetPos(0, 0);
    EXPECT_EQ(Bounds(a), QRect(QPoint(0, 0), QPoint(200, 100)));
    EXPECT_EQ(Bounds(group), QRect(QPoint(0, 0), QPoint(400, 200)));

    auto *flat = f.Add<TGrGroup>(0, 0, 0, 0);
    f.Add(50, 10, 50, 90, &flat->GroupList());
    flat->CalcCorners();
    flat->Resize(500, 0, 800, 160);
    EXPECT_EQ(Bounds(static_cast<TGrNode *>(flat->GroupList().First())), QRect(QPoint(500, 0), QPoint(500, 160)));

    int x = 150, y = 75;
    // The source corners are in reverse order. 150 and 75 are halfway along the source's sides, so
    // the result is the middle of the target.
    MapPointToRect(QRect(QPoint(200, 100), QPoint(100, 50)), QRect(QPoint(0, 0), QPoint(1000, 500)), x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(500, 250));
}

TEST(LayoutGeometry, DuplicateHandsOutPlaceholderNumbers)
{
    TPageFixture f;
    f.File.SetNextPh(120);
    TGrNode *ph = f.Add<TGrText>(10, 20, 30, 40);
    ph->SetID("#105");
    ph->SetText("x");
    // With false a placeholder ID is not copied: the copy takes the next number, 120, and the
    // counter moves on. The caller owns the copy.
    std::unique_ptr<TGrNode> copy(ph->Duplicate(f.Page, 5, 5, false));
    EXPECT_EQ(copy->ID(), "#120");
    EXPECT_EQ(f.File.NextPh(), 121);
    EXPECT_EQ(Bounds(copy.get()), QRect(QPoint(15, 25), QPoint(35, 45)));
    EXPECT_EQ(copy->Text(), "x");
    EXPECT_EQ(copy->ClassName(), "textrect");
    std::unique_ptr<TGrNode> kept(ph->Duplicate(f.Page, 0, 0, true));
    EXPECT_EQ(kept->ID(), "#105");
    EXPECT_EQ(f.File.NextPh(), 121);
    ph->SetID("NAME");
    // An ID that is no placeholder is dropped instead of being copied or numbered.
    std::unique_ptr<TGrNode> named(ph->Duplicate(f.Page, 0, 0, false));
    EXPECT_EQ(named->ID(), "");

    // Into another file: resources of that file, same values.
    TPageFixture other;
    ph->SetFont(f.File.Fonts().Font(12, "Arial", TFontStyles{fsBold}, 900));
    std::unique_ptr<TGrNode> moved(ph->Duplicate(other.Page, 0, 0, true));
    // Comparing pointers is enough, since a cache returns the same object for equal values; it
    // shows that the font came from the other file's cache.
    EXPECT_EQ(moved->Font(), other.File.Fonts().Font(12, "Arial", TFontStyles{fsBold}, 900));
    auto *line = f.Add<TGrLine>(0, 0, 10, 10);
    line->SetLineDir(ldBackslash);
    std::unique_ptr<TGrNode> lineCopy(line->Duplicate(f.Page, 0, 0, true));
    EXPECT_EQ(static_cast<TGrLine *>(lineCopy.get())->LineDir(), ldBackslash);
}

TEST(LayoutGeometry, GroupingAndLists)
{
    TPageFixture f;
    EXPECT_EQ(f.Page->MinRect(), QRect(QPoint(0, 0), QPoint(0, 0)));
    TGrNode *a = f.Add(-9999, -9999, 10, 10); // a coordinate of -9999 is a coordinate like any other
    EXPECT_EQ(f.Page->MinRect(), QRect(QPoint(-9999, -9999), QPoint(10, 10)));
    TGrNode *b = f.Add(100, 100, 200, 200);
    TGrNode *c = f.Add(300, 300, 400, 400);
    auto *group = f.Add<TGrGroup>(0, 0, 0, 0);
    a->SetNextSelected(b);
    b->SetNextSelected(c);
    // The selection is a chain, here a, b, c, and the call takes its head. The nodes move from the
    // page into the group, which leaves the page with the group alone.
    group->FillFromSelection(a);
    EXPECT_EQ(f.Page->Count(), 1);
    EXPECT_EQ(group->GroupList().Count(), 3);
    EXPECT_EQ(Bounds(group), QRect(QPoint(-9999, -9999), QPoint(400, 400)));
    TGrNode *after = f.Add(0, 0, 1, 1);

    group->Ungroup(); // the group is the first node: its children go to the front
    EXPECT_EQ(f.Page->IndexOf(a), 0);
    EXPECT_EQ(f.Page->IndexOf(b), 1);
    EXPECT_EQ(f.Page->IndexOf(c), 2);
    // The emptied group stays on the page, behind its former children.
    EXPECT_EQ(f.Page->IndexOf(group), 3);
    EXPECT_EQ(f.Page->IndexOf(after), 4);
    EXPECT_TRUE(group->GroupList().IsEmpty());

    TGrList copy;
    copy.CopyFrom(f.Page, *f.Page, true);
    EXPECT_EQ(copy.Count(), f.Page->Count());
    EXPECT_EQ(copy.MinRect(), f.Page->MinRect());
}

TEST(LayoutGeometry, TextSize)
{
    const TFixedMeasureScope measure; // 10 per character, 35 high
    TPageFixture f;
    TGrNode *n = f.Add<TGrText>(0, 0, 100, 100);
    int w = 0, h = 0;
    n->SetID("#12345");
    n->CalcTextSize(w, h, 0); // no text: the ID
    EXPECT_EQ(QSize(w, h), QSize(60, 35));
    n->SetText("one two three");
    n->SetWordWrap(true);
    // All 13 characters need 130, "one two" needs 70: the break falls at the last space that fits
    // in 80.
    n->CalcTextSize(w, h, 80);
    EXPECT_EQ(QSize(w, h), QSize(70, 70)); // "one two" / "three"
    n->SetText("a\r\nbc");
    n->SetWordWrap(false);
    n->SetFont(f.File.Fonts().Font(10, "Arial", TFontStyles(), 900));
    // Two lines of 35 and a widest line of 20 give 20 by 70 before the swap; the external leading
    // is not added.
    n->CalcTextSize(w, h, 0);
    EXPECT_EQ(QSize(w, h), QSize(70, 20)); // turned: width and height swapped
}
