/*
 * Builds the printing layout of all reports in code and checks it against a table. MakePages lists
 * for each page its name, its printout class, its areas and its placeholder ids; BuildReportLayout
 * goes through that table and lets one page function per kind of sheet place the nodes through a
 * TPageBuilder. The builder collects labels, areas and placeholders separately, and Finish adds
 * them in paint order and throws if the page and its table entry differ. A new placeholder or area
 * therefore has to be entered in both places.
 */
#include "vitalog/reports/UntReportLayout.h"

#include "qvu/core/QvuExceptions.h"
#include "qvu/layout/QvuFormQsf.h"

#include <QMap>

#include <algorithm>

namespace {

// Both ends are included; a First above Last gives an empty list.
QList<int> Span(int First, int Last)
{
    QList<int> ids;
    for (int i = First; i <= Last; ++i)
        ids << i;
    return ids;
}

// Finish compares the ids with the ascending keys of a map, and BuildReportLayout takes the last
// one as the highest; both need this order.
QList<int> Sorted(QList<int> Ids)
{
    std::sort(Ids.begin(), Ids.end());
    return Ids;
}

// Ids every page holds: the doctor block and the page number.
QList<int> Common()
{
    return Span(209, 213) << 216;
}

// The statistics ids of one section of the weight sheet: the first two rows (weight, BMI).
QList<int> WeightSection(int Base)
{
    QList<int> ids{Base, Base + 1};
    // The step stays 5 although only two rows are used, so the numbering is that of the
    // blood-pressure sections. Base 220 gives 220, 221, then 222, 223, 227, 228 and so on up to
    // 242, 243.
    for (int column = 0; column < 5; ++column)
        ids << Base + 2 + column * 5 << Base + 3 + column * 5;
    return ids;
}

// The order of the areas matters, as Finish compares them as a list: LOGO comes first because
// Frame places it, the others follow in the order the page function adds them. The ids may be
// given in any order but not twice, since the page holds each one once.
QList<TReportPageSpec> MakePages()
{
    // Each section takes 27 ids: count, date line and five rows of five values, so 220 + 26 = 246.
    const QList<int> stats = Span(220, 246) + Span(250, 276) + Span(280, 306);
    const QList<int> patient3 = Span(102, 104);
    const QList<int> weightStats = WeightSection(220) + WeightSection(250) + WeightSection(280);
    QList<TReportPageSpec> pages{
        {"RptMeas", "TABIMeasPrintout", {"LOGO", "MAN", "ARMRIGHT", "ARMLEFT", "LEGRIGHT", "LEGLEFT"},
         Span(101, 113) + Span(118, 122) + QList<int>{127, 172, 183, 184, 185, 187, 189, 190, 195, 196}
             + Span(198, 201) + Span(205, 208) + Common() + Span(361, 376)},
        {"RptPatientSheet", "TPatSheetPrintout", {"LOGO"}, Span(102, 109) + Common() + QList<int>{217}},
        {"RptChart", "TAbiChartPrintout", {"LOGO", "ABIRIGHT", "ABILEFT", "PWVRIGHT", "PWVLEFT"},
         Span(102, 108) + Common() + QList<int>{215}},
        {"Rpt2430Measures", "T2430MeasPrintout", {"LOGO", "TABELLE"}, patient3 + Common() + Span(341, 344)},
        {"Rpt2430Profile", "T2430ProfilePrintout", {"LOGO", "PROFILE", "PULSE"},
         patient3 + Common() + QList<int>{219} + stats + Span(310, 315) + QList<int>{330} + Span(341, 343)
             + QList<int>{354}},
        {"Rpt2430PrfNoPulse", "T2430ProfilePrintout", {"LOGO", "PROFILE"},
         patient3 + Common() + QList<int>{219} + stats + Span(310, 315) + Span(341, 343) + QList<int>{354}},
        {"RptTonMeasures", "TTonMeasPrintout", {"LOGO", "TABELLE"}, patient3 + Common() + Span(341, 344)},
        {"RptTonWeights", "TTonWeightsListPrintout", {"LOGO", "TABELLE"}, patient3 + Common() + Span(341, 344)},
        {"RptTonProfile", "TTonProfilePrintout", {"LOGO", "PROFILE", "PULSE"},
         patient3 + Common() + QList<int>{218} + stats + Span(311, 315) + QList<int>{327} + Span(341, 343)},
        {"RptTonPrfNoPulse", "TTonProfilePrintout", {"LOGO", "PROFILE"},
         patient3 + Common() + QList<int>{218} + stats + Span(311, 315) + Span(341, 343)},
        {"RptTonWeightStat", "TTonWeightPrintout", {"LOGO", "SYS_DIA", "BMI_WEIGHT"},
         patient3 + Common() + weightStats + QList<int>{311, 312, 328, 329} + Span(341, 343)},
        {"RptTonWghtStatNoPulse", "TTonWeightPrintout", {"LOGO", "SYS_DIA"},
         patient3 + Common() + weightStats + QList<int>{311, 312, 329} + Span(341, 343)},
        {"RptCalcList", "TCalcListPrintout", {"LOGO", "TABELLE"}, QList<int>{102, 103} + Common()},
        {"RptO2Events", "TSpO2EventPrintout", {"LOGO", "TABELLE"}, patient3 + Common() + QList<int>{331} + Span(341, 344)},
        {"RptO2Profile", "TSpO2ProfilePrintout", {"LOGO", "SPO2", "PULS"},
         patient3 + Common() + QList<int>{332} + Span(335, 350) + QList<int>{352, 353, 355, 356}},
    };
    // The ids above are written by topic, for instance 209 to 216 before 105 or 127 before 205, so
    // they are put in order only here.
    for (TReportPageSpec &p : pages)
        p.Ids = Sorted(p.Ids);
    return pages;
}

// Draws one page: static labels and lines first, then the areas, then the placeholders in
// ascending order (the profile sheets answer groups of ids from one cursor opened by the
// group's first id).
class TPageBuilder
{
public:
    // The page joins the file at once and empty; its nodes are only collected until Finish adds
    // them. The builder deletes neither page nor nodes.
    TPageBuilder(TGrFile &File, const QString &Name) : FFile(File)
    {
        FPage = new TGrPage(Name, &File, 2100, 2970, poPortrait, 200);
        File.Add(FPage);
    }

    TGrPage *Page() const { return FPage; }

    // Adds a fixed text. The German text is set without a language key, the English one under
    // "en"; with an empty En only the German text is set.
    TGrNode *Label(int X1, int Y1, int X2, int Y2, const QString &De, const QString &En, double Size = 9,
                   bool Bold = false, TCellHorzAlign Align = chaLeft)
    {
        TGrNode *n = Text(X1, Y1, X2, Y2, Size, Bold, Align);
        n->SetText(QString(), De);
        if (!En.isEmpty())
            n->SetText(QStringLiteral("en"), En);
        FStatics << n;
        return n;
    }

    // Adds a placeholder, whose id 209 becomes the node id "#209". De and En give it a text of its
    // own; unlike a Label, such a caption still has an id by which the printout can replace it.
    TGrNode *Ph(int Id, int X1, int Y1, int X2, int Y2, double Size = 9, TCellHorzAlign Align = chaLeft,
                bool Bold = false, bool Wrap = false, const QString &De = QString(), const QString &En = QString())
    {
        TGrNode *n = Text(X1, Y1, X2, Y2, Size, Bold, Align);
        n->SetID(QStringLiteral("#%1").arg(Id));
        n->SetWordWrap(Wrap);
        if (!De.isEmpty())
            n->SetText(QString(), De);
        if (!En.isEmpty())
            n->SetText(QStringLiteral("en"), En);
        // QMap::insert would silently replace the first node, which would then never reach the
        // page, while the key comparison in Finish would still succeed. Hence the test at this
        // point.
        if (FIds.contains(Id))
            throw EQvuError(QStringLiteral("layout page %1: placeholder %2 twice").arg(FPage->Name()).arg(Id));
        FIds.insert(Id, n);
        return n;
    }

    // The name is the node's id, without the "#" of the placeholders, and is what a printout's
    // ReplaceArea receives. A name given twice is noticed only in Finish, when the lists differ.
    void Area(const QString &Name, int X1, int Y1, int X2, int Y2)
    {
        TGrNode *n = TGrArea::Create(FPage);
        n->SetBounds(X1, Y1, X2, Y2);
        n->SetID(Name);
        FAreas << n;
    }

    void Line(int X1, int Y1, int X2, int Y2, int Width = 3)
    {
        auto *n = static_cast<TGrLine *>(TGrLine::Create(FPage));
        n->SetBounds(X1, Y1, X2, Y2);
        // The direction matters only for a sloping line; the lines drawn in this file have equal Y
        // values and are horizontal.
        n->SetLineDir(ldBackslash);
        n->SetPen(FFile.Pens().Pen(psSolid, clrBlack, Width));
        FStatics << n;
    }

    // The block of every page: logo, doctor, title, page number.
    void Frame(const QString &TitleDe, const QString &TitleEn)
    {
        // Has to be the first area of the page, as every table entry starts with LOGO.
        Area(QStringLiteral("LOGO"), 100, 100, 700, 400);
        Ph(209, 1100, 110, 2000, 155, 10, chaRight, true);
        for (int id = 210; id <= 213; ++id)
            Ph(id, 1100, 160 + (id - 210) * 45, 2000, 200 + (id - 210) * 45, 9, chaRight);
        Label(100, 430, 2000, 490, TitleDe, TitleEn, 12, true);
        // This line and the one at 2860 bound the body of the page; the page functions place their
        // content between them and between x 100 and 2000.
        Line(100, 500, 2000, 500);
        Line(100, 2860, 2000, 2860, 1);
        Label(1300, 2875, 1690, 2920, QStringLiteral("Seite"), QStringLiteral("Page"), 8, false, chaRight);
        Ph(216, 1700, 2875, 2000, 2920, 8);
    }

    // The patient block: name, number, date of birth, and the given ids of the other set with
    // their labels in a second column.
    void Patient(const QList<int> &RightIds)
    {
        // The ids 105 to 108 and 341 to 344 carry the same four captions; which set a page takes
        // depends on its table entry. Looking up an id that is absent here gives two empty strings
        // and no error, so a new id needs an entry or prints without a caption.
        static const QMap<int, QPair<QString, QString>> rightLabels{
            {105, {QStringLiteral("Versicherten-Nr.:"), QStringLiteral("Insurance no.:")}},
            {106, {QStringLiteral("Größe:"), QStringLiteral("Height:")}},
            {107, {QStringLiteral("Gewicht:"), QStringLiteral("Weight:")}},
            {108, {QStringLiteral("Geschlecht:"), QStringLiteral("Sex:")}},
            {109, {QStringLiteral("BMI:"), QStringLiteral("BMI:")}},
            {341, {QStringLiteral("Versicherten-Nr.:"), QStringLiteral("Insurance no.:")}},
            {342, {QStringLiteral("Größe:"), QStringLiteral("Height:")}},
            {343, {QStringLiteral("Gewicht:"), QStringLiteral("Weight:")}},
            {344, {QStringLiteral("Geschlecht:"), QStringLiteral("Sex:")}},
        };
        const struct { int id; const char *de; const char *en; } left[] = {
            {102, "Patient:", "Patient:"}, {103, "Patienten-Nr.:", "Patient no.:"}, {104, "Geburtsdatum:", "Date of birth:"}};
        int y = 530;
        for (const auto &l : left) {
            Label(100, y, 390, y + 40, QString::fromUtf8(l.de), QString::fromUtf8(l.en));
            // The patient's name (102) alone is bold.
            Ph(l.id, 400, y, 1080, y + 40, 9, chaLeft, l.id == 102);
            y += 45;
        }
        y = 530;
        // Starts again at the top of the block. Rows are 45 apart, so four ids end at 705 and five
        // at 750; the page functions have to start their own content below that.
        for (int id : RightIds) {
            Label(1100, y, 1440, y + 40, rightLabels[id].first, rightLabels[id].second);
            Ph(id, 1450, y, 2000, y + 40);
            y += 45;
        }
    }

    // A statistics grid of five values per row: minimum, average, maximum, deviation, share
    // above the limit, for the rows given; ids Base + 2 + row + column * 5.
    void StatSection(int Base, int Y, const QString &TitleDe, const QString &TitleEn, const QStringList &RowsDe,
                     const QStringList &RowsEn)
    {
        // Base is the line with the count, Base + 1 the one with dates and times; the printouts
        // answer both as whole texts.
        Label(100, Y, 390, Y + 35, TitleDe, TitleEn, 9, true);
        Ph(Base, 400, Y, 1090, Y + 35, 8);
        Ph(Base + 1, 1100, Y, 2000, Y + 35, 8);
        static const char *const headsDe[] = {"Min", "Mittel", "Max", "Std.-Abw.", "> Grenze"};
        static const char *const headsEn[] = {"Min", "Average", "Max", "Std. dev.", "> Limit"};
        for (int c = 0; c < 5; ++c)
            Label(500 + c * 300, Y + 40, 780 + c * 300, Y + 72, QString::fromUtf8(headsDe[c]),
                  QString::fromUtf8(headsEn[c]), 8, true, chaRight);
        // RowsEn is read with the index of RowsDe and must be as long. Five rows end at Y + 75 + 4
        // * 34 + 32 = Y + 243, two rows at Y + 141; the callers' distances of 265 and 175 between
        // sections allow for that.
        for (int r = 0; r < RowsDe.size(); ++r) {
            const int y = Y + 75 + r * 34;
            Label(100, y, 480, y + 32, RowsDe[r], RowsEn[r], 8);
            // The factor 5 is the number of ids reserved per column, not the number of rows given.
            // Base 250, row 2, column 1 gives 259, which ReplaceText takes apart again into
            // average and third quantity.
            for (int c = 0; c < 5; ++c)
                Ph(Base + 2 + r + c * 5, 500 + c * 300, y, 780 + c * 300, y + 32, 8, chaRight);
        }
    }

    // Appends the nodes in paint order and checks the page against its table entry.
    void Finish(const TReportPageSpec &Spec)
    {
        // Call this once and last: nodes placed afterwards would not reach the page, and a second
        // call would add the same nodes again.
        for (TGrNode *n : FStatics)
            FPage->Add(n);
        for (TGrNode *n : FAreas)
            FPage->Add(n);
        for (TGrNode *n : FIds) // QMap: ascending
            FPage->Add(n);
        QStringList areas;
        for (TGrNode *n : FAreas)
            areas << n->ID();
        // The areas must agree in names and order, the ids as a sorted set. The check covers
        // neither positions nor fixed labels.
        if (areas != Spec.Areas || FIds.keys() != Spec.Ids)
            throw EQvuError(QStringLiteral("layout page %1 does not hold the areas and placeholders of its table")
                                .arg(Spec.Name));
    }

private:
    // The common start of labels and placeholders. It puts the node in no list; Label and Ph do
    // that, and a node in no list would not get onto the page.
    TGrNode *Text(int X1, int Y1, int X2, int Y2, double Size, bool Bold, TCellHorzAlign Align)
    {
        TGrNode *n = TGrText::Create(FPage);
        n->SetBounds(X1, Y1, X2, Y2);
        n->SetFont(FFile.Fonts().Font(Size, QStringLiteral("Arial"), Bold ? TFontStyles{fsBold} : TFontStyles(), 0));
        n->SetHorzTextAlign(Align);
        return n;
    }

    TGrFile &FFile;
    TGrPage *FPage;
    QList<TGrNode *> FStatics;
    QList<TGrNode *> FAreas;
    // Keyed by id, which gives Finish both the ascending paint order and the sorted keys for its
    // check.
    QMap<int, TGrNode *> FIds;
};

// The position in these lists is the quantity's number: row r gets the ids Base + 2 + r + column *
// 5 and the difference 311 + r. Reordering the names here would put them beside the wrong figures.
const QStringList BpRowsDe{"SYS", "DIA", "Puls", "MAP", "PP"};
const QStringList BpRowsEn{"SYS", "DIA", "Pulse", "MAP", "PP"};

void MeasurePage(TPageBuilder &b)
{
    b.Frame(QStringLiteral("ABI-Messung"), QStringLiteral("ABI measurement"));
    // Leaves out 109, which on this page is the first reading of the right arm. The BMI has the id
    // 361 instead and is placed by hand at 710, where the fifth row of the right column falls.
    b.Patient({105, 106, 107, 108});
    b.Label(1100, 710, 1440, 750, QStringLiteral("BMI:"), QStringLiteral("BMI:"));
    b.Ph(361, 1450, 710, 2000, 750);
    b.Label(100, 665, 390, 705, QStringLiteral("Messung vom:"), QStringLiteral("Measured on:"));
    // Uses the free fourth row of the left column, 530 + 3 * 45 = 665.
    b.Ph(101, 400, 665, 1080, 705);

    // Arm readings.
    const struct { const char *de; const char *en; } heads[] = {
        {"SYS", "SYS"}, {"DIA", "DIA"}, {"PP", "PP"}, {"Puls", "Pulse"}, {"Arrhythmie", "Arrhythmia"}};
    for (int c = 0; c < 5; ++c)
        b.Label(500 + c * 240, 770, 720 + c * 240, 810, QString::fromUtf8(heads[c].de), QString::fromUtf8(heads[c].en),
                9, true, chaRight);
    b.Label(100, 815, 490, 855, QStringLiteral("Arm rechts"), QStringLiteral("Right arm"));
    b.Label(100, 860, 490, 900, QStringLiteral("Arm links"), QStringLiteral("Left arm"));
    b.Label(100, 905, 490, 945, QStringLiteral("Differenz"), QStringLiteral("Difference"));
    // The ids of the two arms are not continuous, 113 being followed by 118, so they are listed
    // instead of computed. Position c belongs to heading c above.
    const int right[] = {109, 110, 111, 112, 113}, left[] = {118, 119, 120, 121, 122};
    for (int c = 0; c < 5; ++c) {
        b.Ph(right[c], 500 + c * 240, 815, 720 + c * 240, 855, 9, chaRight);
        b.Ph(left[c], 500 + c * 240, 860, 720 + c * 240, 900, 9, chaRight);
    }
    // The difference exists for SYS and DIA only; the x ranges are those of columns 0 and 1 of the
    // loop above.
    b.Ph(195, 500, 905, 720, 945, 9, chaRight);
    b.Ph(196, 740, 905, 960, 945, 9, chaRight);
    b.Line(100, 955, 2000, 955, 1);

    // Limb charts around the figure.
    b.Area(QStringLiteral("MAN"), 700, 980, 1400, 1900);
    b.Area(QStringLiteral("ARMRIGHT"), 100, 980, 650, 1380);
    b.Area(QStringLiteral("ARMLEFT"), 1450, 980, 2000, 1380);
    b.Area(QStringLiteral("LEGRIGHT"), 100, 1480, 650, 1900);
    b.Area(QStringLiteral("LEGLEFT"), 1450, 1480, 2000, 1900);
    b.Label(100, 1400, 490, 1440, QStringLiteral("Knöchel rechts:"), QStringLiteral("Right ankle:"));
    b.Ph(172, 500, 1400, 650, 1440, 9, chaRight);
    b.Label(1450, 1400, 1840, 1440, QStringLiteral("Knöchel links:"), QStringLiteral("Left ankle:"));
    b.Ph(127, 1850, 1400, 2000, 1440, 9, chaRight);

    // ABI and pulse-wave velocities.
    b.Label(100, 1930, 390, 1990, QStringLiteral("ABI rechts:"), QStringLiteral("Right ABI:"), 12, true);
    b.Ph(183, 400, 1930, 650, 1990, 12, chaRight, true);
    b.Label(1450, 1930, 1740, 1990, QStringLiteral("ABI links:"), QStringLiteral("Left ABI:"), 12, true);
    b.Ph(185, 1750, 1930, 2000, 1990, 12, chaRight, true);
    // From here on captions and units are placeholders with a text of their own, not fixed labels.
    // Each velocity consists of caption, value and unit: 362, 184, 364 on the right and 363, 187,
    // 365 on the left, so the captions and units are numbered in pairs across the two sides.
    b.Ph(362, 100, 2010, 390, 2050, 9, chaLeft, false, false, QStringLiteral("baPWV rechts:"), QStringLiteral("Right baPWV:"));
    b.Ph(184, 400, 2010, 550, 2050, 9, chaRight);
    b.Ph(364, 560, 2010, 650, 2050, 9, chaLeft, false, false, QStringLiteral("m/s"), QStringLiteral("m/s"));
    b.Ph(363, 1450, 2010, 1740, 2050, 9, chaLeft, false, false, QStringLiteral("baPWV links:"), QStringLiteral("Left baPWV:"));
    b.Ph(187, 1750, 2010, 1900, 2050, 9, chaRight);
    b.Ph(365, 1910, 2010, 2000, 2050, 9, chaLeft, false, false, QStringLiteral("m/s"), QStringLiteral("m/s"));
    b.Ph(366, 100, 2060, 390, 2100, 9, chaLeft, false, false, QStringLiteral("cfPWV:"), QStringLiteral("cfPWV:"));
    b.Ph(189, 400, 2060, 550, 2100, 9, chaRight);
    b.Ph(367, 560, 2060, 650, 2100, 9, chaLeft, false, false, QStringLiteral("m/s"), QStringLiteral("m/s"));
    // The reference values are five separate placeholders, 368 to 372, so a printout that replaces
    // them has to deal with each one.
    b.Ph(368, 700, 2060, 1400, 2100, 8, chaLeft, false, false, QStringLiteral("Richtwerte der cfPWV:"),
         QStringLiteral("cfPWV reference values:"));
    b.Ph(369, 700, 2105, 900, 2145, 8, chaLeft, false, false, QStringLiteral("normal:"), QStringLiteral("normal:"));
    b.Ph(370, 900, 2105, 1100, 2145, 8, chaLeft, false, false, QStringLiteral("< 10 m/s"), QStringLiteral("< 10 m/s"));
    b.Ph(371, 1100, 2105, 1300, 2145, 8, chaLeft, false, false, QStringLiteral("erhöht:"), QStringLiteral("raised:"));
    b.Ph(372, 1300, 2105, 1500, 2145, 8, chaLeft, false, false, QStringLiteral("\u2265 10 m/s"), QStringLiteral("\u2265 10 m/s"));

    // Disease classes.
    b.Label(100, 2180, 1000, 2220, QStringLiteral("Einstufung nach ABI:"), QStringLiteral("Classification by ABI:"), 9, true);
    // Row i pairs 198 + i with 205 + i. The fourth row ends at 2225 + 3 * 42 + 38 = 2389, just
    // above the remark at 2410.
    for (int i = 0; i < 4; ++i) {
        const int y = 2225 + i * 42;
        b.Ph(198 + i, 100, y, 390, y + 38, 9);
        b.Ph(205 + i, 400, y, 2000, y + 38, 9);
    }

    // Remarks and the cuffs' error texts.
    b.Label(100, 2410, 390, 2450, QStringLiteral("Bemerkung:"), QStringLiteral("Remark:"));
    // Wrapped, with a height of 180 for several lines; the messages below it start at 2610, so the
    // box cannot grow without moving them.
    b.Ph(190, 400, 2410, 2000, 2590, 9, chaLeft, false, true);
    b.Label(100, 2610, 390, 2650, QStringLiteral("Meldungen:"), QStringLiteral("Messages:"));
    b.Ph(373, 400, 2610, 1190, 2650, 8);
    b.Ph(374, 1200, 2610, 2000, 2650, 8);
    b.Ph(375, 400, 2655, 1190, 2695, 8);
    b.Ph(376, 1200, 2655, 2000, 2695, 8);
}

void PatientSheetPage(TPageBuilder &b)
{
    b.Frame(QStringLiteral("Patientenstammblatt"), QStringLiteral("Patient data sheet"));
    // Here 109 is the BMI, unlike on the measurement page. Five rows reach down to 750, above the
    // heading at 800.
    b.Patient({105, 106, 107, 108, 109});
    b.Label(100, 800, 500, 840, QStringLiteral("Bemerkungen:"), QStringLiteral("Remarks:"), 9, true);
    b.Ph(217, 100, 850, 2000, 1250, 9, chaLeft, false, true);
}

void ChartPage(TPageBuilder &b)
{
    b.Frame(QStringLiteral("ABI/PWV-Verlauf"), QStringLiteral("ABI/PWV profiles"));
    b.Patient({105, 106, 107, 108});
    // The order of the entries is the order of the areas in the table. Two columns of 925 with a
    // gap of 50 fill the width from 100 to 2000, and each chart ends 745 below its heading, at
    // 1505 and 2305.
    const struct { const char *area; const char *de; const char *en; int x, y; } charts[] = {
        {"ABIRIGHT", "ABI rechts", "Right ABI", 100, 760},
        {"ABILEFT", "ABI links", "Left ABI", 1075, 760},
        {"PWVRIGHT", "PWV rechts", "Right PWV", 100, 1560},
        {"PWVLEFT", "PWV links", "Left PWV", 1075, 1560},
    };
    for (const auto &c : charts) {
        b.Label(c.x, c.y, c.x + 925, c.y + 40, QString::fromUtf8(c.de), QString::fromUtf8(c.en), 9, true);
        b.Area(QString::fromLatin1(c.area), c.x, c.y + 45, c.x + 925, c.y + 745);
    }
    // Spans the full width below the charts and is the one text in this file with a colour set.
    TGrNode *warning = b.Ph(215, 100, 2380, 2000, 2480, 10, chaLeft, true, true);
    warning->SetTextColor(clrRed);
}

// The readings, weights and event lists: one table over the page's body.
void ListPage(TPageBuilder &b, const QString &TitleDe, const QString &TitleEn, bool Patient, int TableTop = 760)
{
    b.Frame(TitleDe, TitleEn);
    if (Patient)
        b.Patient({341, 342, 343, 344});
    // The default top of 760 lies below the four patient rows, which end at 705; a page with
    // another line above its table has to pass a larger TableTop.
    b.Area(QStringLiteral("TABELLE"), 100, TableTop, 2000, 2840);
}

// The ambulatory and self-measurement profile sheets.
void ProfilePage(TPageBuilder &b, bool Ambulatory, bool Pulse)
{
    b.Frame(Ambulatory ? QStringLiteral("24-Stunden-Blutdruckmessung: Profil") : QStringLiteral("Selbstmessung: Profil"),
            Ambulatory ? QStringLiteral("24-hour blood pressure: profile") : QStringLiteral("Self-measurement: profile"));
    b.Patient({341, 342, 343});
    b.Ph(Ambulatory ? 219 : 218, 100, 720, 2000, 760, 10, chaLeft, true);
    // Without the pulse chart the profile area extends down to 1560, where the pulse area would
    // end, so the sections below keep their places in both variants.
    b.Area(QStringLiteral("PROFILE"), 100, 770, 2000, Pulse ? 1230 : 1560);
    if (Pulse) {
        b.Area(QStringLiteral("PULSE"), 100, 1240, 2000, 1560);
        b.Ph(Ambulatory ? 330 : 327, 100, 1565, 2000, 1598, 8);
    }
    const QStringList parts = Ambulatory ? QStringList{"Gesamt", "Tag", "Nacht"} : QStringList{"Gesamt", "Morgens", "Nachmittags"};
    const QStringList partsEn = Ambulatory ? QStringList{"Total", "Day", "Night"} : QStringList{"Total", "Morning", "Afternoon"};
    // Sections start at 1605, 1870 and 2135 with the ids from 220, 250 and 280. The last one ends
    // at 2135 + 243 = 2378, above the differences at 2405.
    for (int s = 0; s < 3; ++s)
        b.StatSection(220 + s * 30, 1605 + s * 265, parts[s], partsEn[s], BpRowsDe, BpRowsEn);
    b.Label(100, 2405, 1000, 2440,
            Ambulatory ? QStringLiteral("Unterschied Tag/Nacht:") : QStringLiteral("Unterschied Morgen/Nachmittag:"),
            Ambulatory ? QStringLiteral("Day/night difference:") : QStringLiteral("Morning/afternoon difference:"), 9, true);
    for (int r = 0; r < 5; ++r) {
        const int y = 2445 + r * 34;
        b.Label(100, y, 480, y + 32, BpRowsDe[r], BpRowsEn[r], 8);
        // The ids 311 to 315 follow the row order of BpRowsDe; the last row ends at 2445 + 136 +
        // 32 = 2613, above the wrapped text at 2625.
        b.Ph(311 + r, 500, y, 1300, y + 32, 8);
    }
    if (Ambulatory) {
        b.Label(1400, 2405, 2000, 2440, QStringLiteral("Morgendlicher Anstieg:"), QStringLiteral("Morning surge:"), 9, true);
        b.Ph(310, 1400, 2445, 2000, 2477, 8);
        b.Ph(354, 100, 2625, 2000, 2850, 8, chaLeft, false, true);
    }
}

void WeightPage(TPageBuilder &b, bool Bmi)
{
    b.Frame(QStringLiteral("Selbstmessung: Gewicht"), QStringLiteral("Self-measurement: weight"));
    b.Patient({341, 342, 343});
    b.Ph(329, 100, 720, 2000, 760, 10, chaLeft, true);
    // Takes over the space of the lower chart when Bmi is false, as on the profile sheet; 328 goes
    // with that chart and is then missing from the table entry too.
    b.Area(QStringLiteral("SYS_DIA"), 100, 770, 2000, Bmi ? 1320 : 1560);
    if (Bmi) {
        b.Area(QStringLiteral("BMI_WEIGHT"), 100, 1330, 2000, 1560);
        b.Ph(328, 100, 1565, 2000, 1598, 8);
    }
    const QStringList parts{"Gesamt", "Morgens", "Nachmittags"}, partsEn{"Total", "Morning", "Afternoon"};
    // Two rows per section fill only the first two ids of every five, exactly those that
    // WeightSection lists. The sections are 175 apart, so the last ends at 1955 + 141 = 2096.
    for (int s = 0; s < 3; ++s)
        b.StatSection(220 + s * 30, 1605 + s * 175, parts[s], partsEn[s], {"Gewicht", "BMI"}, {"Weight", "BMI"});
    b.Label(100, 2150, 1000, 2185, QStringLiteral("Unterschied Morgen/Nachmittag:"),
            QStringLiteral("Morning/afternoon difference:"), 9, true);
    b.Label(100, 2190, 480, 2222, QStringLiteral("Gewicht"), QStringLiteral("Weight"), 8);
    b.Ph(311, 500, 2190, 1300, 2222, 8);
    b.Label(100, 2224, 480, 2256, QStringLiteral("BMI"), QStringLiteral("BMI"), 8);
    b.Ph(312, 500, 2224, 1300, 2256, 8);
}

void CalcListPage(TPageBuilder &b)
{
    b.Frame(QStringLiteral("Abrechnungshilfe"), QStringLiteral("Billing assistance"));
    b.Label(100, 530, 390, 570, QStringLiteral("Auswertung:"), QStringLiteral("Report:"));
    // This page has no patient block; 102 and 103 stand for the report and the period here, so
    // they get their own captions instead of those of Patient.
    b.Ph(102, 400, 530, 1500, 570, 9, chaLeft, true);
    b.Label(100, 575, 390, 615, QStringLiteral("Zeitraum:"), QStringLiteral("Period:"));
    b.Ph(103, 400, 575, 1500, 615);
    b.Area(QStringLiteral("TABELLE"), 100, 680, 2000, 2840);
}

void O2EventsPage(TPageBuilder &b)
{
    ListPage(b, QStringLiteral("SpO2: Ereignisliste"), QStringLiteral("SpO2: event list"), true, 810);
    b.Ph(331, 100, 730, 2000, 770, 9, chaLeft, true);
}

void O2ProfilePage(TPageBuilder &b)
{
    b.Frame(QStringLiteral("SpO2: Profil"), QStringLiteral("SpO2: profile"));
    b.Patient({341, 342, 343, 344});
    b.Ph(332, 100, 720, 2000, 760, 10, chaLeft, true);
    b.Area(QStringLiteral("SPO2"), 100, 770, 2000, 1500);
    b.Area(QStringLiteral("PULS"), 100, 1510, 2000, 2050);
    // Caption and value belong together by position: 335 with 345 up to 340 with 350, then 352
    // with 353. The ids between, 341 to 344, are already used by the patient block. The captions
    // are placeholders without a text of their own, so the printout has to supply them.
    const int labels[] = {335, 336, 337, 338, 339, 340, 352}, values[] = {345, 346, 347, 348, 349, 350, 353};
    for (int i = 0; i < 7; ++i) {
        const int y = 2080 + i * 40;
        b.Ph(labels[i], 100, y, 690, y + 36, 9);
        b.Ph(values[i], 700, y, 1200, y + 36, 9, chaRight);
    }
    b.Ph(356, 100, 2380, 390, 2420, 9, chaLeft, true);
    b.Ph(355, 400, 2380, 2000, 2560, 9, chaLeft, false, true);
}

} // namespace

// The table is built on the first call and kept until the program ends, so the reference and
// pointers into it stay valid.
const QList<TReportPageSpec> &ReportPages()
{
    static const QList<TReportPageSpec> pages = MakePages();
    return pages;
}

void BuildReportLayout(TGrFile &File)
{
    // Starts from an empty file, so building into the same one again does not add the pages twice.
    // If a page fails its check, the exception leaves the file with the pages up to and including
    // that one.
    File.Clear();
    File.AddLanguage(QStringLiteral("en"), QStringLiteral("Englisch"), QStringLiteral("English"));
    File.SetRaster(5);
    int highest = 0;
    // The pages enter the file in table order. A name without a branch below gets no nodes, and
    // Finish then throws because the areas and ids of its entry are missing; a new page needs both
    // the entry and the branch.
    for (const TReportPageSpec &spec : ReportPages()) {
        TPageBuilder b(File, spec.Name);
        const QString &n = spec.Name;
        if (n == QLatin1String("RptMeas"))
            MeasurePage(b);
        else if (n == QLatin1String("RptPatientSheet"))
            PatientSheetPage(b);
        else if (n == QLatin1String("RptChart"))
            ChartPage(b);
        else if (n == QLatin1String("Rpt2430Measures"))
            ListPage(b, QStringLiteral("24-Stunden-Blutdruckmessung: Messwerte"), QStringLiteral("24-hour blood pressure: readings"), true);
        else if (n == QLatin1String("Rpt2430Profile"))
            ProfilePage(b, true, true);
        else if (n == QLatin1String("Rpt2430PrfNoPulse"))
            ProfilePage(b, true, false);
        else if (n == QLatin1String("RptTonMeasures"))
            ListPage(b, QStringLiteral("Selbstmessung: Messwerte"), QStringLiteral("Self-measurement: readings"), true);
        else if (n == QLatin1String("RptTonWeights"))
            ListPage(b, QStringLiteral("Selbstmessung: Gewichte"), QStringLiteral("Self-measurement: weights"), true);
        else if (n == QLatin1String("RptTonProfile"))
            ProfilePage(b, false, true);
        else if (n == QLatin1String("RptTonPrfNoPulse"))
            ProfilePage(b, false, false);
        else if (n == QLatin1String("RptTonWeightStat"))
            WeightPage(b, true);
        else if (n == QLatin1String("RptTonWghtStatNoPulse"))
            WeightPage(b, false);
        else if (n == QLatin1String("RptCalcList"))
            CalcListPage(b);
        else if (n == QLatin1String("RptO2Events"))
            O2EventsPage(b);
        else if (n == QLatin1String("RptO2Profile"))
            O2ProfilePage(b);
        b.Finish(spec);
        // The list is sorted and holds at least the common ids, so last() exists and is the page's
        // highest id.
        highest = std::max(highest, spec.Ids.last());
    }
    // The highest id in the table is 376, on the measurement page, so the next one is 377, above
    // all ids in use.
    File.SetNextPh(highest + 1);
}

// Builds a new layout on every call and keeps nothing; an exception from a failed page check
// passes through to the caller.
QByteArray ReportLayoutBytes()
{
    TGrFile file;
    BuildReportLayout(file);
    return file.SaveToBytes();
}
