// Drawing onto a 254-dpi image (one pixel = 0.1 mm): text placement, line breaking, pictures,
// the print logo, and the node painters with their replace events.
#include "LayoutSupport.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using TDrawFn = std::function<void(QPainter &)>;

// Runs Draw on a fresh sheet with the paper scale already set and hands back the pixels. Most
// tests below compare two such images as a whole, so both must have the same size; the page tests
// pass 2100 x 2970, which is A4 in tenths of a millimetre.
QImage Drawn(const TDrawFn &Draw, int Width = 1000, int Height = 1000)
{
    QImage image = PaperImage(Width, Height);
    QPainter p(&image);
    SetupPaperDC(p);
    Draw(p);
    return image;
}

QFont Arial12()
{
    return MakeTenthMmFont("Arial", 12);
}

} // namespace

TEST(LayoutDraw, PaperSetUpIsTenthsOfAMillimetre)
{
    QImage image(210, 297, QImage::Format_RGB32); // 25.4 dpi: one pixel = 1 mm
    // 1000 dots per metre are one pixel per millimetre. The resolution must be set before
    // SetupPaperDC, because the scale from tenths of a millimetre to pixels depends on it.
    image.setDotsPerMeterX(1000);
    image.setDotsPerMeterY(1000);
    image.fill(Qt::white);
    QPainter p(&image);
    SetupPaperDC(p);
    p.fillRect(QRect(100, 200, 50, 30), Qt::black);
    p.end();
    // Ten units make one pixel here, so the rectangle at (100, 200) of 50 x 30 covers 5 x 3 pixels
    // from (10, 20).
    EXPECT_EQ(InkBox(image), QRect(10, 20, 5, 3));
    // A point is 254/72 tenths of a millimetre: 10 points are 35.28 and give 35, 9 points are
    // 31.75 and give 32, so the result is rounded and not cut off.
    EXPECT_EQ(PointsToTenthMm(10), 35);
    EXPECT_EQ(PointsToTenthMm(9), 32);
}

TEST(LayoutDraw, SingleLineTextPlacement)
{
    // Fixed text measures hold while this object lives. Without them the offsets below would
    // depend on the fonts installed on the machine.
    const TFixedMeasureScope measure; // line height 35
    const QFont font = Arial12();
    // Middle in a rectangle 100 high: the text's top at R.Top + 33.
    const QImage middle = Drawn([&](QPainter &p) {
        // The free height is 100 - 35 = 65; half of it, 32.5, is rounded up to 33. The top-aligned
        // drawing from y = 133 must therefore give the same pixels.
        DrawTextRect(p, 100, 100, 900, 200, "Hg", font, 0, clrDefault, chaLeft, cvaMiddle, false, false);
    });
    const QImage top = Drawn([&](QPainter &p) {
        DrawTextRect(p, 100, 133, 900, 233, "Hg", font, 0, clrDefault, chaLeft, cvaTop, false, false);
    });
    // Two blank sheets would also be equal, so the comparison counts only if there is ink.
    EXPECT_FALSE(InkBox(middle).isNull());
    EXPECT_EQ(middle, top);
    // Bottom: the text's bottom (top + 35) at R.Bottom.
    const QImage bottom = Drawn([&](QPainter &p) {
        DrawTextRect(p, 100, 100, 900, 200, "Hg", font, 0, clrDefault, chaLeft, cvaBottom, false, false);
    });
    const QImage bottomAsTop = Drawn([&](QPainter &p) {
        // 200 - 35 = 165 is where a text standing on the lower edge begins.
        DrawTextRect(p, 100, 165, 900, 265, "Hg", font, 0, clrDefault, chaLeft, cvaTop, false, false);
    });
    EXPECT_EQ(bottom, bottomAsTop);
    // An empty text or one in no colour draws nothing.
    EXPECT_TRUE(InkBox(Drawn([&](QPainter &p) {
                    // Both calls draw on the same sheet, so ink from either one fails the check.
                    DrawTextRect(p, 0, 0, 500, 500, "", font, 0, clrBlack, chaLeft, cvaTop, false, false);
                    DrawTextRect(p, 0, 0, 500, 500, "x", font, 0, clrNone, chaLeft, cvaTop, false, false);
                })).isNull());
}

TEST(LayoutDraw, TurnedTextIsOneClippedLine)
{
    const QFont font = Arial12();
    const QRect r(QPoint(400, 300), QPoint(520, 600));
    const QImage turned = Drawn([&](QPainter &p) {
        // Angles are in tenths of a degree: 900 is a quarter turn, 1800 is upside down.
        DrawTextRect(p, r.left(), r.top(), r.right(), r.bottom(), "Systolischer\r\nBlutdruck", font, 900, clrBlack,
                     chaLeft, cvaTop, false, false);
    });
    const QRect ink = InkBox(turned);
    ASSERT_FALSE(ink.isNull());
    // QRect counts both corner points as inside, while the text must stay left of x = 520 and
    // above y = 600; hence width and height less one.
    EXPECT_TRUE(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1).contains(ink)) << ink.x() << "," << ink.y();
    EXPECT_GT(ink.height(), ink.width()); // runs upwards, clipped at the top
    const QImage oneLine = Drawn([&](QPainter &p) {
        DrawTextRect(p, r.left(), r.top(), r.right(), r.bottom(), "Systolischer Blutdruck", font, 900, clrBlack,
                     chaLeft, cvaTop, false, false);
    });
    // At a quarter turn the CR LF pair is drawn like a single blank, so a caption with a line
    // break stays on one line.
    EXPECT_EQ(turned, oneLine);

    // Upside down, several lines go upwards from the bottom.
    const QImage upsideDown = Drawn([&](QPainter &p) {
        DrawTextRect(p, 100, 100, 900, 900, "oben\r\nunten", font, 1800, clrBlack, chaLeft, cvaTop, true, false);
    });
    const QRect box = InkBox(upsideDown);
    // After a half turn, left and top alignment lead to the lower right corner: the ink reaches
    // below y = 800 and does not pass the right edge at 900.
    EXPECT_GT(box.bottom(), 800);
    EXPECT_LT(box.right(), 901);
}

TEST(LayoutDraw, MeanSignIsABarOverTheX)
{
    const QFont font = Arial12();
    const auto text = [&](const QString &t) {
        // t is captured by copy because the returned function outlives the parameter; font is
        // captured by reference and lives as long as the test.
        return [&, t](QPainter &p) { DrawTextRect(p, 100, 100, 600, 300, t, font, 0, clrBlack, chaCenter, cvaTop, true, false); };
    };
    const QImage mean = Drawn(text(QStringLiteral("x\u00AF")));
    // Draws the x and the bar separately, each centred in the same rectangle, so they lie on top
    // of each other. The two-character text must give exactly this picture instead of setting the
    // bar behind the x.
    const QImage overlay = Drawn([&](QPainter &p) {
        text("x")(p);
        text(QStringLiteral("\u00AF"))(p);
    });
    EXPECT_EQ(mean, overlay);
    EXPECT_NE(Drawn(text(QStringLiteral("x\u00AF "))), mean); // with a blank it is an ordinary text
}

TEST(LayoutDraw, MultiLineTextKeepsItsTopWhenTooHigh)
{
    const TFixedMeasureScope measure;
    const QFont font = Arial12();
    // Four lines of 35 are 140 high. In the rectangle from 100 to 400 bottom alignment thus starts
    // at 400 - 140 = 260; in the one from 100 to 200 it would start at 60, above the rectangle, so
    // the top edge is used. For the word wrap, a width of 60 holds six characters of 10, and "eins
    // zwei" breaks at its blank.
    const QString lines = "eins\r\nzwei\r\ndrei\r\nvier";
    // Four lines (140) into a rectangle 100 high, bottom-aligned: drawn from R.Top as when top-aligned.
    EXPECT_EQ(Drawn([&](QPainter &p) { DrawTextRect(p, 100, 100, 800, 200, lines, font, 0, clrBlack, chaLeft, cvaBottom, false, false); }),
              Drawn([&](QPainter &p) { DrawTextRect(p, 100, 100, 800, 200, lines, font, 0, clrBlack, chaLeft, cvaTop, false, false); }));
    // In a higher rectangle they stand at its bottom.
    EXPECT_EQ(Drawn([&](QPainter &p) { DrawTextRect(p, 100, 100, 800, 400, lines, font, 0, clrBlack, chaLeft, cvaBottom, false, false); }),
              Drawn([&](QPainter &p) { DrawTextRect(p, 100, 260, 800, 600, lines, font, 0, clrBlack, chaLeft, cvaTop, false, false); }));
    // Word wrap breaks the text to the width.
    EXPECT_EQ(Drawn([&](QPainter &p) { DrawTextRect(p, 100, 100, 160, 400, "eins zwei", font, 0, clrBlack, chaLeft, cvaTop, false, true); }),
              Drawn([&](QPainter &p) { DrawTextRect(p, 100, 100, 160, 400, "eins\r\nzwei", font, 0, clrBlack, chaLeft, cvaTop, false, false); }));
}

TEST(LayoutDraw, WrapTextLines)
{
    const TFixedMeasureScope measure; // 10 per character
    const QFont font = Arial12();
    // The number of characters that fit is the width divided by 10, and the break is sought
    // backwards within them. In "ab cd ef" five fit, "ab cd", and the last blank among these is
    // the third character, so the line ends after "ab" although "cd" would still have had room. In
    // the last row fifteen fit, but the hyphen is only the second character, less than a fifth of
    // fifteen, so the word is cut at the full width.
    const struct { const char *text; int width; const char *wrapped; } cases[] = {
        {"", 100, ""},
        {"abcdefghij", 55, "abcde\r\nfghij"},                     // a long word: cut where it fits
        {"Blutdruck-Messung", 120, "Blutdruck-\r\nMessung"},       // after the hyphen
        {"Puls (Ruhe)", 80, "Puls\r\n(Ruhe)"},                     // the blank before a bracket
        {"ab cd ef", 50, "ab\r\ncd ef"},
        {"abc\r\n\r\n", 100, "abc"},                                // trailing breaks dropped
        {"a\n\nb", 100, "a\r\n\r\nb"},                              // inner empty lines kept
        {"abc", 5, "abc"},                                          // not one character fits: unbroken
        {"x-yyyyyyyyyyyyyyyy", 150, "x-yyyyyyyyyyyyy\r\nyyy"},       // the hyphen lies below a fifth
    };
    for (const auto &c : cases)
        EXPECT_EQ(WrapTextLines(font, c.text, c.width), QString(c.wrapped)) << c.text;
    EXPECT_EQ(TextFitCount(font, u"abcdef", 35), 3);
    // If not even one character fits, the whole length is returned and not 0, in line with "abc"
    // staying unbroken at width 5.
    EXPECT_EQ(TextFitCount(font, u"abcdef", 5), 6);
}

TEST(LayoutDraw, PicturesKeepTheirProportions)
{
    // A limit of 0 means no limit. With one limit a picture is only made smaller: 100 x 50 stays
    // as it is under a width of 200. With both it is also enlarged until the first limit is met:
    // in 200 x 60 the full width would need a height of 100, so the height decides and gives 120 x
    // 60. A picture without width keeps its size, which avoids a division by zero.
    const struct { int w, h, maxW, maxH, newW, newH; } cases[] = {
        {100, 50, 0, 0, 100, 50}, {100, 50, 200, 0, 100, 50}, {100, 50, 200, 200, 200, 100},
        {100, 50, 40, 0, 40, 20},  {100, 50, 0, 30, 60, 30},   {0, 50, 10, 10, 0, 50},
        {100, 50, 200, 60, 120, 60},
    };
    for (const auto &c : cases) {
        // Start values that no case expects, so an output left unset shows up.
        int w = -1, h = -1;
        FitGraphicSize(c.w, c.h, c.maxW, c.maxH, w, h);
        EXPECT_EQ(QSize(w, h), QSize(c.newW, c.newH)) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
    }
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const auto placed = [&](TBitmapHorzAlign h, TCellVertAlign v, bool fit) {
        return InkBox(Drawn([&](QPainter &p) { DrawGraphicRect(p, 100, 100, 300, 200, &picture, h, v, fit); }));
    };
    // The rectangle runs from (100, 100) to (300, 200). Right and bottom give 300 - 10 and 200 -
    // 10; centred gives 100 + 190/2 = 195 and 100 + 90/2 = 145.
    EXPECT_EQ(placed(bhaRight, cvaBottom, false), QRect(290, 190, 10, 10));
    EXPECT_EQ(placed(bhaCenter, cvaMiddle, false), QRect(195, 145, 10, 10));
    EXPECT_EQ(placed(bhaLeft, cvaTop, true), QRect(100, 100, 101, 101)); // fitted to the height
    // LoadGraphicFile answers nullptr for a missing picture, so drawing has to accept one.
    EXPECT_TRUE(InkBox(Drawn([&](QPainter &p) { DrawGraphicRect(p, 0, 0, 50, 50, nullptr, bhaLeft, cvaTop, true); })).isNull());
}

TEST(LayoutDraw, PictureFilesAndThePrintLogo)
{
    const QString dir = TestEnv::NewTempDir();
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir + "/pic.png"));
    ASSERT_TRUE(red.save(dir + "/pic.tif", "tiff"));
    ASSERT_TRUE(red.save(dir + "/pic.jpeg", "jpeg"));
    // These files exist, so the nullptr expected for them below comes from their type and not from
    // their absence.
    ASSERT_TRUE(TestEnv::PutFile(dir + "/pic.gif", "GIF89a"));
    ASSERT_TRUE(TestEnv::PutFile(dir + "/pic.emf", "x"));
    ASSERT_TRUE(TestEnv::PutFile(dir + "/broken.bmp", "not a bitmap"));
    EXPECT_EQ(LoadGraphicFile(dir + "/pic.png")->size(), QSize(20, 10));
    EXPECT_EQ(LoadGraphicFile(dir + "/pic.tif")->size(), QSize(20, 10));
    EXPECT_EQ(LoadGraphicFile(dir + "/pic.jpeg")->size(), QSize(20, 10));
    EXPECT_EQ(LoadGraphicFile(dir + "/pic.gif"), nullptr);
    EXPECT_EQ(LoadGraphicFile(dir + "/pic.emf"), nullptr);
    EXPECT_EQ(LoadGraphicFile(dir + "/missing.png"), nullptr);
    // Only a supported type with unreadable contents throws; a missing file or an unsupported type
    // gives nullptr. Callers have to handle both outcomes.
    EXPECT_THROW(LoadGraphicFile(dir + "/broken.bmp"), EInvalidGraphic);

    // The search order: exact names png, bmp, jpg; then the same in any case; metafiles never.
    const struct { QStringList files; const char *found; } cases[] = {
        {{}, ""},
        {{"PrintLogo.emf", "PrintLogo.wmf", "PrintLogo.png"}, "PrintLogo.png"},
        {{"PrintLogo.jpg", "PrintLogo.bmp"}, "PrintLogo.bmp"},
        {{"printlogo.PNG", "PrintLogo.jpg"}, "PrintLogo.jpg"},
        {{"printlogo.PNG", "PRINTLOGO.bmp"}, "printlogo.PNG"},
        {{"PrintLogo.emf"}, ""},
    };
    // An exact name wins over a better type in other letter case: PrintLogo.jpg is taken before
    // printlogo.PNG. These cases need a file system that distinguishes upper and lower case.
    for (const auto &c : cases) {
        const QString folder = TestEnv::NewTempDir();
        // PNG data is written under each name, so the name alone decides what is found.
        for (const QString &f : c.files)
            ASSERT_TRUE(red.save(folder + "/" + f, "png"));
        const QString found = FindPrintLogo(folder);
        EXPECT_EQ(found, *c.found ? folder + "/" + c.found : QString()) << c.files.join(",").toStdString();
    }
    const QString folder = TestEnv::NewTempDir();
    // The 20 x 10 picture is limited by the width of 400, which gives a height of 200.
    ASSERT_TRUE(red.save(folder + "/PrintLogo.png"));
    EXPECT_EQ(InkBox(Drawn([&](QPainter &p) { DrawPrintLogo(p, 100, 100, 500, 500, folder, bhaLeft, cvaTop); })),
              QRect(100, 100, 401, 200)); // fitted into the rectangle
}

TEST(LayoutDraw, NodesPaintAndCallTheReplaceEvents)
{
    TGrFile file;
    file.InitializeNew();
    TGrPage *page = file.PageByName("1");
    TGrNode *box = TGrNode::Create(page);
    page->Add(box);
    box->SetBounds(100, 100, 300, 200);
    // A clear pen draws no outline, so the ink box below is exactly the filled area.
    box->SetPen(file.Pens().Pen(psClear, clrNone, 0));
    box->SetBrush(file.Brushes().Brush(clrBlue));
    box->SetID("#150");
    box->SetText("layout text");
    TGrNode *area = TGrArea::Create(page);
    page->Add(area);
    area->SetBounds(400, 100, 600, 200);
    area->SetID("LOGO");
    auto *module = static_cast<TGrGroup *>(TGrGroup::Create(page));
    page->Add(module);
    module->SetID("MODUL");
    TGrNode *inner = TGrNode::Create(page);
    // Far from the other nodes, so a module painted by mistake would enlarge the ink box of the
    // printed page.
    inner->SetBounds(1000, 1000, 1100, 1050);
    inner->SetPen(file.Pens().Pen(psClear, clrNone, 0));
    inner->SetBrush(file.Brushes().Brush(clrBlack));
    inner->SetID("#301");
    module->AddNode(inner);

    QStringList replaced;
    file.SetOnReplaceText([&](TGrNode *Node, QString &Text) {
        // The text is noted before it is cleared; with it cleared, the box leaves only its blue
        // area on the sheet.
        replaced << Node->ID() + "=" + Text;
        Text.clear();
    });
    QStringList areas;
    file.SetOnReplaceArea([&](TGrNode *Node, QPainter &DC) {
        areas << Node->ID();
        DC.fillRect(QRect(Node->X1(), Node->Y1(), 10, 10), Qt::green);
    });

    // Printing: the box and the area, not the module.
    const QImage printed = Drawn([&](QPainter &p) { page->Paint(p, false); }, 2100, 2970);
    EXPECT_EQ(replaced, QStringList{"#150=layout text"});
    EXPECT_EQ(areas, QStringList{"LOGO"});
    // The box covers x 100 to 299 and the handler's green square x 400 to 409. Right and lower
    // bounds are exclusive, so y ends at 199.
    EXPECT_EQ(InkBox(printed), QRect(QPoint(100, 100), QPoint(409, 199)));
    EXPECT_EQ(printed.pixelColor(405, 105), QColor(Qt::green));

    // The module's children only where PaintModule puts them.
    replaced.clear();
    const QImage placed = Drawn([&](QPainter &p) { PaintModule(module, p, 500, 800); }, 2100, 2970);
    // The child's upper left corner moves from (1000, 1000) to (500, 800) and its size of 100 x 50
    // stays.
    EXPECT_EQ(InkBox(placed), QRect(500, 800, 100, 50));
    // The text event is also called for a node whose text is empty.
    EXPECT_EQ(replaced, QStringList{"#301="});
    EXPECT_EQ(module->ID(), "MODUL"); // the module itself is untouched
    EXPECT_EQ(inner->X1(), 1000);
    Drawn([&](QPainter &p) { PaintModule(nullptr, p, 0, 0); });

    // A designer sees the areas, modules and placeholders but calls no event.
    replaced.clear();
    areas.clear();
    const QImage designer = Drawn([&](QPainter &p) { page->Paint(p, true); }, 2100, 2970);
    EXPECT_TRUE(replaced.isEmpty());
    EXPECT_TRUE(areas.isEmpty());
    EXPECT_EQ(designer.pixelColor(1050, 1025), QColorOf(16761538)); // the module's placeholder child
    EXPECT_EQ(designer.pixelColor(400, 150), QColorOf(clrRed));    // the area's frame
}

TEST(LayoutDraw, DesignerPictureOfEveryNodeClass)
{
    // Every node class of a page, drawn as a designer shows it (a picture to look at).
    TGrFile file;
    file.InitializeNew();
    TGrPage *page = file.PageByName("1");
    // Text is set only when given, so nodes without one keep the state they were created with.
    const auto add = [&](TGrNode *n, int x1, int y1, int x2, int y2, const QString &text = QString()) {
        page->Add(n);
        n->SetBounds(x1, y1, x2, y2);
        if (!text.isEmpty())
            n->SetText(text);
        return n;
    };
    TGrNode *frame = add(TGrNode::Create(page), 100, 100, 1000, 300, "Rahmen mit Text: Größe, Gewicht");
    frame->SetBrush(file.Brushes().Brush(0xE0F0FF));
    frame->SetHorzTextAlign(chaCenter);
    frame->SetVertTextAlign(cvaMiddle);
    add(TGrText::Create(page), 1100, 100, 2000, 300, "#209")->SetID("#209");
    TGrNode *wrapped = add(TGrText::Create(page), 100, 400, 1000, 700,
                           "Ein längerer Text, der in mehrere Zeilen umbrochen wird, weil er breiter ist als sein Rechteck.");
    wrapped->SetWordWrap(true);
    add(TGrLine::Create(page), 1100, 400, 2000, 700);
    TGrNode *ellipse = add(TGrEllipse::Create(page), 100, 800, 1000, 1200, "Ellipse");
    ellipse->SetBrush(file.Brushes().Brush(clrYellow));
    ellipse->SetHorzTextAlign(chaCenter);
    ellipse->SetVertTextAlign(cvaMiddle);
    auto *polygon = static_cast<TGrPolygon *>(add(TGrPolygon::Create(page), 1100, 800, 2000, 1200));
    polygon->SetCorners({QPoint(1100, 1200), QPoint(1550, 800), QPoint(2000, 1200)});
    polygon->SetBrush(file.Brushes().Brush(clrSilver));
    TGrNode *turned = add(TGrText::Create(page), 100, 1300, 300, 2000, "Gedreht um 90°");
    turned->SetFont(file.Fonts().Font(14, "Arial", TFontStyles{fsBold}, 900));
    add(TGrArea::Create(page), 400, 1300, 2000, 2000)->SetID("TABELLE");
    // The zero bounds do not matter, as a group takes its rectangle from its children.
    auto *module = static_cast<TGrGroup *>(add(TGrGroup::Create(page), 0, 0, 0, 0));
    module->SetID("MODUL");
    TGrNode *child = TGrText::Create(page);
    child->SetBounds(400, 2200, 2000, 2400);
    child->SetText("Text in einem Modul: x\u00AF = 120 mmHg");
    module->AddNode(child);

    const QImage image = Drawn([&](QPainter &p) { page->Paint(p, true); }, 2100, 2970);
    const QString dir = TestEnv::BinaryDir() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/layout_page.png"));
    // This point lies inside the triangle, below its tip at (1550, 800) and above its base at y =
    // 1200.
    EXPECT_EQ(image.pixelColor(1550, 1100), QColorOf(clrSilver));
    EXPECT_EQ(image.pixelColor(120, 120), QColorOf(0xE0F0FF));
}
