// The default layout file holds what the printouts look up: every page with its areas and
// placeholders (and nothing a class leaves unhandled), tables wide enough for their columns,
// the ABI colour nodes at the top level, placeholders in ascending order, the nodes that must
// print nothing empty; and the file is exactly the output of its generator.
#include "qvu/layout/QvuFormQsf.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/TestEnv.h"
#include "vitalog/reports/UntReportLayout.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Expands inclusive ranges into single ids, so {{109, 111}, {102, 103}} becomes 102, 103, 109,
// 110, 111. Sorting lets a caller list its ranges in whatever order reads best. Duplicates stay
// in, so two overlapping ranges would make the exact comparison with a page fail.
QList<int> Ids(std::initializer_list<std::pair<int, int>> Ranges)
{
    QList<int> ids;
    for (const auto &r : Ranges)
        for (int i = r.first; i <= r.second; ++i)
            ids << i;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// One page's expectations. Ids must be ascending and complete, because the test compares it as a
// whole with the ids in paint order; the order of Areas does not matter. TableWidth is in layout
// units of 0.1 mm, like the paper's 2100 by 2970.
struct TPageContract
{
    const char *Name;
    QStringList Areas;
    QList<int> Ids;
    int TableWidth; // the least width of TABELLE, 0 for none
};

// What the printouts look up, page by page.
const QList<TPageContract> &Contract()
{
    // The lambda runs once, on the first call, and callers share the resulting list by reference.
    // Pages are looked up by name, so the order of the rows here carries no meaning.
    static const QList<TPageContract> pages = [] {
        const std::pair<int, int> doctor{209, 213}, page{216, 216}, pat{102, 104};
        // Three blocks of 27 ids whose starts lie thirty apart.
        const std::initializer_list<std::pair<int, int>> stats{{220, 246}, {250, 276}, {280, 306}};
        QList<int> statIds = Ids(stats);
        QList<int> weightIds;
        // The weight sheets use twelve ids of each block: the first two, then the first two of
        // every group of five. Base 220 gives 220 to 223, 227, 228, 232, 233, 237, 238, 242 and
        // 243.
        for (int base : {220, 250, 280})
            weightIds << base << base + 1 << base + 2 << base + 3 << base + 7 << base + 8 << base + 12 << base + 13
                      << base + 17 << base + 18 << base + 22 << base + 23;
        // A is taken by value, so statIds and weightIds stay unchanged for the next row. The sum
        // has to be sorted again because the other ids lie on both sides of the blocks, 219 before
        // and 310 after them.
        const auto with = [](QList<int> A, const QList<int> &B) {
            A += B;
            std::sort(A.begin(), A.end());
            return A;
        };
        return QList<TPageContract>{
            {"RptMeas", {"LOGO", "MAN", "ARMRIGHT", "ARMLEFT", "LEGRIGHT", "LEGLEFT"},
             Ids({{101, 113}, {118, 122}, {127, 127}, {172, 172}, {183, 185}, {187, 187}, {189, 190}, {195, 196},
                  {198, 201}, {205, 208}, doctor, page, {361, 376}}),
             0},
            {"RptPatientSheet", {"LOGO"}, Ids({{102, 109}, doctor, page, {217, 217}}), 0},
            {"RptChart", {"LOGO", "ABIRIGHT", "ABILEFT", "PWVRIGHT", "PWVLEFT"}, Ids({{102, 108}, doctor, page, {215, 215}}), 0},
            {"Rpt2430Measures", {"LOGO", "TABELLE"}, Ids({pat, doctor, page, {341, 344}}), 1900},
            {"Rpt2430Profile", {"LOGO", "PROFILE", "PULSE"},
             with(statIds, Ids({pat, doctor, page, {219, 219}, {310, 315}, {330, 330}, {341, 343}, {354, 354}})), 0},
            {"Rpt2430PrfNoPulse", {"LOGO", "PROFILE"},
             with(statIds, Ids({pat, doctor, page, {219, 219}, {310, 315}, {341, 343}, {354, 354}})), 0},
            {"RptTonMeasures", {"LOGO", "TABELLE"}, Ids({pat, doctor, page, {341, 344}}), 1900},
            {"RptTonWeights", {"LOGO", "TABELLE"}, Ids({pat, doctor, page, {341, 344}}), 1460},
            {"RptTonProfile", {"LOGO", "PROFILE", "PULSE"},
             with(statIds, Ids({pat, doctor, page, {218, 218}, {311, 315}, {327, 327}, {341, 343}})), 0},
            {"RptTonPrfNoPulse", {"LOGO", "PROFILE"}, with(statIds, Ids({pat, doctor, page, {218, 218}, {311, 315}, {341, 343}})), 0},
            {"RptTonWeightStat", {"LOGO", "SYS_DIA", "BMI_WEIGHT"},
             with(weightIds, Ids({pat, doctor, page, {311, 312}, {328, 329}, {341, 343}})), 0},
            {"RptTonWghtStatNoPulse", {"LOGO", "SYS_DIA"}, with(weightIds, Ids({pat, doctor, page, {311, 312}, {329, 329}, {341, 343}})), 0},
            {"RptCalcList", {"LOGO", "TABELLE"}, Ids({{102, 103}, doctor, page}), 1160},
            {"RptO2Events", {"LOGO", "TABELLE"}, Ids({pat, doctor, page, {331, 331}, {341, 344}}), 1900},
            {"RptO2Profile", {"LOGO", "SPO2", "PULS"},
             Ids({pat, doctor, page, {332, 332}, {335, 350}, {352, 353}, {355, 356}}), 0},
        };
    }();
    return pages;
}

QString ShippedFile()
{
    return TestEnv::SourceDir() + QStringLiteral("/vitalog/reports/vitalognx.qsf");
}

} // namespace

TEST(LayoutContract, TheFileIsTheGeneratorsOutput)
{
    const QByteArray shipped = TestEnv::GetFile(ShippedFile());
    EXPECT_TRUE(shipped == ReportLayoutBytes()) << "vitalog/reports/vitalognx.qsf differs from what tools/mkqsf writes";
    TGrFile file;
    // An assertion, because writing back a file that was not read would say nothing about the
    // round trip.
    ASSERT_TRUE(file.LoadFromBytes(shipped));
    EXPECT_TRUE(file.SaveToBytes() == shipped); // read and written back byte for byte
    EXPECT_EQ(TestEnv::GetFile(TestEnv::BinaryDir() + "/bin/vitalognx.qsf"), shipped); // beside the program
    // Checks that the XML is well formed, but only on machines where the tool is installed;
    // elsewhere the step is left out without failing.
    if (QFile::exists("/usr/bin/xmllint")) {
        EXPECT_EQ(QProcess::execute("/usr/bin/xmllint", {"--noout", ShippedFile()}), 0);
    }
    EXPECT_EQ(ReportPages().size(), 15);
}

TEST(LayoutContract, EveryPageHoldsWhatItsPrintoutLooksUp)
{
    TGrFile file;
    file.LoadFromFile(ShippedFile());
    // Together with the lookup by name below, equal counts mean that the file has no page beyond
    // those of the contract.
    ASSERT_EQ(file.Count(), Contract().size());
    int highest = 0;
    for (const TPageContract &c : Contract()) {
        SCOPED_TRACE(c.Name);
        TGrPage *page = file.PageByName(c.Name);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->PaperWidth(), 2100);
        EXPECT_EQ(page->PaperLength(), 2970);
        EXPECT_EQ(page->Orientation(), poPortrait);
        QStringList areas;
        QList<int> ids;
        TGrNode *n;
        page->StartScan(n);
        while (page->Scan(n)) {
            if (n->ClassName() == "area")
                areas << n->ID();
            if (n->PhId() > 0) {
                ids << n->PhId(); // in paint order
                // Only 362 to 372 are labels; 361 and 373 to 376 on the same page must be empty
                // like the rest. The QString makes this a comparison of text, not of pointers.
                const bool label = c.Name == QString("RptMeas") && n->PhId() >= 362 && n->PhId() <= 372;
                // Works in both directions: a label without text fails just as a figure's
                // placeholder with leftover text does.
                EXPECT_EQ(n->GetText("").isEmpty(), !label) << n->ID().toStdString(); // only labels print their own text
                EXPECT_TRUE(n->Font()->Size() >= 8 && n->Font()->Size() <= 12);
                EXPECT_EQ(n->Font()->Name(), "Arial");
            }
            EXPECT_FALSE(n->ClassName() == "group" && !n->ID().isEmpty()) << "a module";
        }
        for (const QString &a : c.Areas)
            EXPECT_TRUE(areas.contains(a)) << a.toStdString();
        // With every expected area found above, the equal count rules out additional ones.
        EXPECT_EQ(areas.size(), c.Areas.size());
        // Equal neighbours pass this check; a repeated id is caught by the comparison that
        // follows. Keeping both tells a wrong order apart from a wrong set.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "placeholders out of order";
        EXPECT_EQ(ids, c.Ids); // every id, each once, and none the class leaves unhandled
        if (c.TableWidth > 0) {
            const TGrNode *table = page->NodeById("TABELLE");
            ASSERT_TRUE(table);
            EXPECT_GE(table->Width(), c.TableWidth);
            EXPECT_GT(table->Height(), 2000);
            // The table has to end above node 216, which prints the page number, or long lists
            // would run into it.
            EXPECT_LE(table->Y2(), page->NodeById("#216")->Y1());
        }
        highest = std::max(highest, ids.last());
    }
    // The ABI colour nodes are found at the top level.
    for (int id : {109, 110, 111, 113, 118, 119, 120, 122, 183, 185, 189, 195, 196})
        EXPECT_TRUE(file.PageByName("RptMeas")->NodeById(QStringLiteral("#%1").arg(id))) << id;
    // The next free placeholder number follows the highest one used on any page. With 376 on
    // RptMeas as the highest, 377 is expected.
    EXPECT_EQ(file.NextPh(), highest + 1);
    EXPECT_TRUE(file.LangList().FindCode("en"));
}

// The pictures of the pages (left in build/screenshots to look at) show every node where the
// page puts it, and nothing on the paper's outer edge.
TEST(LayoutContract, PicturesOfThePages)
{
    TGrFile file;
    file.LoadFromFile(ShippedFile());
    const QString dir = TestEnv::BinaryDir() + "/screenshots";
    QDir().mkpath(dir);
    // Half a pixel per 0.1 mm is 5 pixels per mm. The image size below (2100 and 2970 halved) and
    // the 5000 dots per metre follow from it, so all three must change together.
    constexpr double Scale = 0.5; // pixels per 0.1 mm: 127 dpi
    constexpr int Edge = 15;      // 3 mm
    TGrPage *page;
    file.StartScan(page);
    while (file.Scan(page)) {
        SCOPED_TRACE(page->Name().toStdString());
        QImage image(1050, 1485, QImage::Format_RGB32);
        image.setDotsPerMeterX(5000);
        image.setDotsPerMeterY(5000);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved and its pixels are read.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            SetupPaperDC(p);
            page->Paint(p, true);
        }
        EXPECT_TRUE(image.save(dir + "/layout_" + page->Name() + ".png"));
        // Tells whether a rectangle holds at least one pixel that is not pure white; a pale
        // antialiased one counts too. Clipping to the image keeps the pixel access in range, and a
        // rectangle wholly outside gives false.
        const auto inked = [&image](const QRect &R) {
            const QRect r = R.intersected(image.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (image.pixel(x, y) != qRgb(255, 255, 255))
                        return true;
            return false;
        };
        TGrNode *n;
        page->StartScan(n);
        int nodes = 0;
        while (page->Scan(n)) {
            ++nodes;
            // The node's box in pixels. Normalizing handles lines drawn leftwards or upwards, and
            // the margin of one pixel makes up for the cut-off fractions and for thin lines: X1 =
            // 101 becomes 50, then 49 with the margin.
            const QRect box = QRect(QPoint(int(n->X1() * Scale), int(n->Y1() * Scale)),
                                    QPoint(int(n->X2() * Scale), int(n->Y2() * Scale)))
                                  .normalized()
                                  .adjusted(-1, -1, 1, 1);
            EXPECT_TRUE(inked(box)) << (n->ID().isEmpty() ? n->ClassName() : n->ID()).toStdString() << " at " << n->X1()
                                    << "," << n->Y1();
        }
        // Without this, a page with no nodes would pass the loop above unchecked.
        EXPECT_GT(nodes, 0);
        EXPECT_FALSE(inked(QRect(0, 0, image.width(), Edge)));
        EXPECT_FALSE(inked(QRect(0, image.height() - Edge, image.width(), Edge)));
        EXPECT_FALSE(inked(QRect(0, 0, Edge, image.height())));
        EXPECT_FALSE(inked(QRect(image.width() - Edge, 0, Edge, image.height())));
    }
}
