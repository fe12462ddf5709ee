// The ABI profile page on a copy of the shipped database: slots, axes and scrolling, bar
// colours at the ABI limit, cfPWV of low ABI, legend choices kept per side, the stored options
// and whether the PWV values rest on different heights.

#include "AbiPagesFixture.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "vitalog/abi/FraAbiProfiles.h"
#include "vitalog/reports/BibAbiPrintouts.h"

#include <QBarLegendMarker>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLegend>
#include <QScrollBar>
#include <QSlider>
#include <QValueAxis>
#include <QFontMetricsF>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

using namespace AbiPages;

namespace {

class AbiProfiles : public AbiPagesTest
{
protected:
    void SetUp() override
    {
        AbiPagesTest::SetUp();
        if (HasFatalFailure())
            return;
        page = new TFraAbiProfiles(window);
        page->setGeometry(window->rect());
        window->show();
    }
    // Measures on consecutive days with the left and right leg systolics (arms 100).
    void AddDays(int Count, int LegL = 110, int LegR = 95, double Cf = 12)
    {
        for (int i = 0; i < Count; ++i) {
            TMeas m;
            m.Date = QStringLiteral("2019-03-%1 08:00:00").arg(i + 1, 2, 10, QLatin1Char('0'));
            m.SysL = 100, m.SysR = 100, m.LegL = LegL, m.LegR = LegR, m.Cf = Cf;
            AddMeasure(m);
        }
    }
    static QPointF Range(QChartView *V)
    {
        auto *x = qobject_cast<QCategoryAxis *>(V->chart()->axes(Qt::Horizontal).first());
        return {x->min(), x->max()};
    }
    QList<QChartView *> Views() const { return {page->CrtABIRight, page->CrtABILeft, page->CrtPWVRight, page->CrtPWVLeft}; }
    static QBarSet *Set(QChartView *V, int Index) { return TFraAbiProfiles::BarSeries(V->chart())->barSets()[Index]; }

    TFraAbiProfiles *page = nullptr;
};

} // namespace

TEST_F(AbiProfiles, ThreeMeasuresFitWithoutScrollingAndBarsAreColouredAtTheLimit)
{
    // Without measures there is nothing to print.
    page->TshProfilesShow();
    EXPECT_FALSE(page->BtnPrintGraph->isEnabled());
    TMeas m;
    for (auto [date, leg] : {std::pair{"2019-03-01 08:00:00", 90}, std::pair{"2019-03-02 08:00:00", 95},
                             std::pair{"2019-03-03 08:00:00", 50}}) {
        m.Date = date, m.SysL = 100, m.SysR = 100, m.LegL = leg, m.LegR = 120;
        AddMeasure(m);
    }
    page->TshProfilesShow();
    EXPECT_EQ(page->PaId(), 500);
    EXPECT_TRUE(page->BtnPrintGraph->isEnabled());
    for (QChartView *v : Views()) {
        EXPECT_EQ(Range(v), QPointF(-0.5, 8)) << v->objectName().toStdString();
        EXPECT_EQ(Set(v, 0)->count(), 3);
    }
    EXPECT_FALSE(page->ScbProfiles->isVisible());
    QBarSet *left = Set(page->CrtABILeft, 0);
    EXPECT_EQ(TFraAbiProfiles::BarColor(left, 0), QColor(255, 0, 0)); // 0.90: not above the limit
    EXPECT_EQ(TFraAbiProfiles::BarColor(left, 1), QColor(0, 128, 0)); // 0.95
    EXPECT_EQ(TFraAbiProfiles::BarColor(left, 2), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(left->at(1), 0.95);
    auto *x = qobject_cast<QCategoryAxis *>(page->CrtABILeft->chart()->axes(Qt::Horizontal).first());
    EXPECT_EQ(x->count(), 3);
    EXPECT_DOUBLE_EQ(x->endValue(x->categoriesLabels()[2]), 2.5); // slot 2 around x = 2
    EXPECT_EQ(page->CrtABIRight->chart()->title(), "ABI (right)");
    EXPECT_EQ(Set(page->CrtPWVLeft, 1)->label(), "cfPWV");
}

TEST_F(AbiProfiles, TwelveMeasuresShowTheNewestEightAndScroll)
{
    AddDays(12);
    page->ShowOptions(); // the defaults: values, legend, labels at 90 degrees
    page->TshProfilesShow();
    for (QChartView *v : Views())
        EXPECT_EQ(Range(v), QPointF(4.5, 13)) << v->objectName().toStdString();
    EXPECT_TRUE(page->ScbProfiles->isVisible());
    EXPECT_EQ(page->ScbProfiles->minimum(), 0);
    EXPECT_EQ(page->ScbProfiles->maximum(), 13);
    EXPECT_EQ(page->ScbProfiles->value(), 4);
    page->ScbProfiles->setValue(0);
    for (QChartView *v : Views())
        EXPECT_EQ(Range(v), QPointF(-0.5, 7.5)) << v->objectName().toStdString();
    Screenshot(page, QStringLiteral("abi_profiles.png"));
}

TEST_F(AbiProfiles, LowAbiGivesNoCfPwvAndLegendChoicesStayOnTheirSide)
{
    AddDays(1, 85, 85, 12); // both ABI 0.85
    AddDays(1, 95, 85, 12);
    page->TshProfilesShow();
    QBarSet *cfLeft = Set(page->CrtPWVLeft, 1);
    EXPECT_DOUBLE_EQ(cfLeft->at(0), 0);
    EXPECT_DOUBLE_EQ(Set(page->CrtPWVRight, 1)->at(0), 0);
    EXPECT_DOUBLE_EQ(cfLeft->at(1), 12);

    // The left chart's cfPWV switched off in its legend; a redraw keeps it off there only.
    QLegendMarker *marker = nullptr;
    for (QLegendMarker *mk : page->CrtPWVLeft->chart()->legend()->markers())
        if (auto *b = qobject_cast<QBarLegendMarker *>(mk); b && b->barset() == cfLeft)
            marker = mk;
    ASSERT_TRUE(marker);
    emit marker->clicked();
    EXPECT_FALSE(TFraAbiProfiles::BarSetActive(cfLeft));
    EXPECT_FALSE(AppRegSettings()->RdBoolean("Chart\rcfLeftVisbible\r1"));
    EXPECT_TRUE(AppRegSettings()->RdBoolean("Chart\rbaLeftVisbible\r1"));
    page->ActRefreshChart->trigger();
    EXPECT_FALSE(TFraAbiProfiles::BarSetActive(Set(page->CrtPWVLeft, 1)));
    EXPECT_TRUE(TFraAbiProfiles::BarSetActive(Set(page->CrtPWVLeft, 0)));
    EXPECT_TRUE(TFraAbiProfiles::BarSetActive(Set(page->CrtPWVRight, 1)));
    EXPECT_EQ(Set(page->CrtPWVLeft, 1)->color().alpha(), 0);
}

TEST_F(AbiProfiles, OptionsAreReadAppliedAndStored)
{
    TSettings &user = *AppRegSettings();
    user.WrInteger("Chart\rMarksPre", 0);
    user.WrInteger("Chart\rGrid", 1);
    user.WrInteger("Chart\r90DegLabels", 2); // only 1 ticks a box
    user.WrInteger("Chart\rBarWidth", 17);
    AddDays(2);
    page->ShowOptions();
    page->TshProfilesShow();
    EXPECT_FALSE(page->ChbPreStress->isChecked());
    EXPECT_TRUE(page->ChbLegend->isChecked()); // default 1
    EXPECT_FALSE(page->Chb3D->isChecked());
    EXPECT_TRUE(page->ChbShowGrid->isChecked());
    EXPECT_FALSE(page->Chb90Deg->isChecked());
    EXPECT_EQ(page->TrbBarWidth->value(), 17);
    EXPECT_EQ(TFraAbiProfiles::ValueLabels(page->CrtABILeft->chart()), QStringList());
    EXPECT_TRUE(page->CrtPWVLeft->chart()->legend()->isVisible());
    EXPECT_FALSE(page->CrtABILeft->chart()->legend()->isVisible());
    EXPECT_TRUE(qobject_cast<QValueAxis *>(page->CrtABILeft->chart()->axes(Qt::Vertical).first())->isGridLineVisible());

    page->ChbPreStress->click();
    page->Chb90Deg->click();
    EXPECT_EQ(TFraAbiProfiles::ValueLabels(page->CrtPWVRight->chart()).size(), 4); // baPWV and cfPWV of two days
    EXPECT_EQ(page->CrtABIRight->chart()->axes(Qt::Horizontal).first()->labelsAngle(), -90);
    EXPECT_EQ(user.RdInteger("Chart\rMarksPre\r0"), 1);
    EXPECT_EQ(user.RdInteger("Chart\r90DegLabels\r0"), 1);
    page->TrbBarWidth->setValue(20);
    page->StoreOptions();
    EXPECT_EQ(user.RdInteger("Chart\rBarWidth\r0"), 20);
}

TEST_F(AbiProfiles, PwvHeightsDiffer)
{
    struct TCase
    {
        const char *Name;
        QList<std::optional<double>> Heights; // of the measures
        std::optional<double> Patient;
        bool Differ;
    };
    const QList<TCase> cases = {
        {"no height stored", {std::nullopt, std::nullopt}, 170, false},
        {"all the patient's", {170, 170, std::nullopt}, 170, false},
        {"two heights", {170, 175}, 175, true},
        {"one other than now", {170}, 175, true},
        {"patient without height", {170}, std::nullopt, true},
        {"no measures", {}, 170, false},
    };
    int paId = 600;
    for (const TCase &c : cases) {
        ++paId;
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size) values (%1, '%1', 'P', %2)")
                 .arg(paId)
                 .arg(c.Patient ? QString::number(*c.Patient) : QStringLiteral("null")));
        for (const auto &h : c.Heights) {
            TMeas m;
            m.PaId = paId;
            m.Height = h;
            AddMeasure(m);
        }
        Dm->QryPatients->Refresh();
        ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), paId));
        EXPECT_EQ(page->PwvHeightsDiffer(), c.Differ) << c.Name;
    }
}

// The values over the bars keep their decimals: "#0.00" for the ABI, "#0.0" for the PWV.
TEST_F(AbiProfiles, ValuesOverTheBarsKeepTheirDecimals)
{
    AddDays(2, 110, 95, 12); // ABI left 1.10, right 0.95; cfPWV 12; baPWV 8.4 / 8.6
    page->ShowOptions();     // "Show values" by default
    page->TshProfilesShow();
    EXPECT_EQ(TFraAbiProfiles::ValueLabels(page->CrtABILeft->chart()), QStringList({Dec("1.10"), Dec("1.10")}));
    EXPECT_EQ(TFraAbiProfiles::ValueLabels(page->CrtABIRight->chart()), QStringList({Dec("0.95"), Dec("0.95")}));
    EXPECT_EQ(TFraAbiProfiles::ValueLabels(page->CrtPWVLeft->chart()),
              QStringList({Dec("8.4"), Dec("8.4"), Dec("12.0"), Dec("12.0")}));
    // A set switched off in the legend shows no values.
    TFraAbiProfiles::SetBarSetActive(Set(page->CrtPWVLeft, 1), false);
    EXPECT_EQ(TFraAbiProfiles::ValueLabels(page->CrtPWVLeft->chart()), QStringList({Dec("8.4"), Dec("8.4")}));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    Screenshot(window, QStringLiteral("abi_profiles_values.png"));
}

// On a page of the height a 1280 x 1024 screen leaves, with the legends shown, the left axes
// of all four charts show whole labels, with and without measures; with more room their own
// steps come back.
TEST_F(AbiProfiles, AxisLabelsAreNeverCut)
{
    AppRegSettings()->WrInteger("Chart\rLegend", 1);
    page->ShowOptions();
    const auto cut = [this] {
        QStringList names;
        for (QChartView *v : Views())
            for (QAbstractAxis *a : v->chart()->axes())
                if (a->labelsTruncated())
                    names << v->objectName();
        return names;
    };
    const auto settle = [this] {
        page->setGeometry(window->rect());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    window->resize(1100, 600);
    settle();
    page->TshProfilesShow();
    settle();
    EXPECT_EQ(cut(), QStringList()) << "without measures";
    Screenshot(window, QStringLiteral("abi_profiles_empty.png"));
    AddDays(3);
    page->TshProfilesShow();
    settle();
    EXPECT_EQ(cut(), QStringList()) << "with measures";
    const auto *pwv = qobject_cast<QValueAxis *>(page->CrtPWVLeft->chart()->axes(Qt::Vertical).first());
    const double small = pwv->tickInterval();
    window->resize(1100, 1000);
    settle();
    EXPECT_EQ(cut(), QStringList());
    EXPECT_LT(pwv->tickInterval(), small + 0.001);
    EXPECT_DOUBLE_EQ(pwv->tickInterval(), 2.5); // the chart's own steps again
}

namespace {

// The chart printout with the areas it drew the charts into (in 0.1 mm).
class TAreaChartPrintout : public TAbiChartPrintout
{
public:
    using TAbiChartPrintout::TAbiChartPrintout;
    QHash<QString, QRect> Areas;
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override
    {
        Areas[AreaName.toUpper()] = QRect(QPoint(X1, Y1), QPoint(X2, Y2));
        TAbiChartPrintout::ReplaceArea(PageInd1, AreaName, DC, X1, Y1, X2, Y2);
    }
};

// The words of a PDF with their boxes in points (pdftotext -bbox).
QList<QPair<QString, QRectF>> PdfWords(const QString &Pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    QList<QPair<QString, QRectF>> words;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto m = word.globalMatch(QString::fromUtf8(tool.readAllStandardOutput())); m.hasNext();) {
        const auto w = m.next();
        words.append({w.captured(5), QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                            QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()))});
    }
    return words;
}

} // namespace

// The printout of the page (two measures, German numbers): the values over the bars are printed
// at the size the screen shows them, inside their charts.
TEST_F(AbiProfiles, PrintedValuesKeepTheScreenSizeInsideTheirCharts)
{
    SetFormatSettings(FormatSettingsForLanguage("de"));
    ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + QStringLiteral("/vitalog/reports/vitalognx.qsf"),
                            FProgramFolder + QStringLiteral("vitalognx.qsf")));
    AddDays(2, 110, 95, 12); // ABI left 1,10, right 0,95; baPWV 8,4 / 8,6; cfPWV 12,0
    page->ShowOptions();
    page->TshProfilesShow();
    const QString pdf = TestEnv::NewTempDir() + QStringLiteral("/abi_p.pdf");
    TAreaChartPrintout printout(TAbiChartArgs{500, page->CrtABIRight->chart(), page->CrtABILeft->chart(),
                                              page->CrtPWVRight->chart(), page->CrtPWVLeft->chart()});
    PrintToPdf(printout, pdf, TPdfInfo{});

    // The screen's text height of a value, in points on paper: the chart is laid out at one
    // pixel per 0.26 mm of its area.
    const QFont font = TFraAbiProfiles::BarSeries(page->CrtABILeft->chart())->barSets()[0]->labelFont();
    const double screenHeight = QFontMetricsF(font).height() * 2.6 * 72 / 254;
    const QList<QPair<QString, QRectF>> words = PdfWords(pdf);
    const struct
    {
        const char *Area;
        QStringList Values;
    } charts[] = {{"ABIRIGHT", {"0,95"}}, {"ABILEFT", {"1,10"}}, {"PWVRIGHT", {"8,6", "12,0"}}, {"PWVLEFT", {"8,4", "12,0"}}};
    for (const auto &c : charts) {
        ASSERT_TRUE(printout.Areas.contains(c.Area)) << c.Area;
        const QRect a = printout.Areas[c.Area];
        const QRectF area(a.x() * 72.0 / 254, a.y() * 72.0 / 254, a.width() * 72.0 / 254, a.height() * 72.0 / 254);
        for (const QString &value : c.Values) {
            int found = 0;
            for (const auto &[text, box] : words) {
                if (text != value || !area.intersects(box))
                    continue;
                ++found;
                EXPECT_TRUE(area.contains(box)) << c.Area << " " << value.toStdString();
                EXPECT_GT(box.height(), screenHeight * 0.7) << c.Area << " " << value.toStdString();
                EXPECT_LT(box.height(), screenHeight * 1.3) << c.Area << " " << value.toStdString();
            }
            EXPECT_EQ(found, 2) << c.Area << " " << value.toStdString(); // one per measure
        }
    }
}
