/*
 * Draws one oscillation profile twice, as bars over time and as bars over pressure, on two tabs.
 * The constructor builds the charts and texts but no data; SetControls reads the profile, fills
 * both bar items and then fits the axes to what they hold. A language change comes in through
 * UpdateTexts, which runs SetControls again once the charts have been filled. The raw data dialog
 * opens from here on the same profile, which the caller keeps alive.
 */
#include "vitalog/abi/FrmZoom.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abi/FrmRawData.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/UntOszProfile.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

// Registers the compiled-in resource with the language files. Q_INIT_RESOURCE can't be used inside
// a namespace, so this stays a global function, which the other dialogs declare for themselves.
void InitDevicesDialogResources()
{
    Q_INIT_RESOURCE(vitalog_abi);
}

namespace {

// A chart with one bar item and its two axes.
QChartView *NewBarChart(QWidget *Parent, const char *Name, std::unique_ptr<TOszBars> &Bars, bool Reverse)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    auto *view = new QChartView(chart, Parent);
    view->setObjectName(QLatin1String(Name));
    // The bar item is created on the chart before the axes are attached, because Qt attaches an
    // axis only to a series that belongs to the same chart.
    Bars = std::make_unique<TOszBars>(chart, QColor(255, 0, 0), 7);
    auto *x = new QValueAxis;
    auto *y = new QValueAxis;
    x->setReverse(Reverse);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    Bars->Series()->attachAxis(x);
    Bars->Series()->attachAxis(y);
    return view;
}

// Reads the bars as they are now, so it has to run after Fill. XRange carries the lowest x in x()
// and the highest in y().
void FitAxes(QChartView *View, const TOszBars &Bars)
{
    // Starting at 1 keeps a usable height when there are no bars or they are all flat: the axis
    // then runs from 0 to 1.05.
    double maxY = 1;
    for (int i = 0; i < Bars.Count(); ++i)
        maxY = std::max(maxY, Bars.Bar(i).y());
    const QPointF r = Bars.XRange();
    // A single bar has no width of its own, so the span falls back to 1. Bars from 40 to 200 have
    // a span of 160 and get a margin of 4 on both sides, so the axis runs from 36 to 204.
    const double span = r.y() > r.x() ? r.y() - r.x() : 1;
    const QList<QAbstractAxis *> x = View->chart()->axes(Qt::Horizontal);
    const QList<QAbstractAxis *> y = View->chart()->axes(Qt::Vertical);
    x.first()->setRange(r.x() - span / 40, r.y() + span / 40);
    y.first()->setRange(0, maxY * 1.05);
}

} // namespace

int TFrmZoom::Execute(QWidget *Owner, TOszProfile *AProfile)
{
    TFrmZoom form(Owner, AProfile);
    form.SetControls();
    RestoreFormPlacement(&form);
    const int result = form.exec();
    SaveFormPlacement(&form);
    return result;
}

TFrmZoom::TFrmZoom(QWidget *Owner, TOszProfile *AProfile) : QDialog(Owner), FProfile(AProfile)
{
    InitDevicesDialogResources();
    setObjectName(QStringLiteral("FrmZoom"));
    resize(720, 480);
    PgcZoom = new QTabWidget(this);
    PgcZoom->setObjectName(QStringLiteral("PgcZoom"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    CrtProfile = NewBarChart(TabSheet1, "CrtProfile", FBars, false);
    CrtAbsolute = NewBarChart(TabSheet2, "CrtAbsolute", FBarAbs, true);
    (new QVBoxLayout(TabSheet1))->addWidget(CrtProfile);
    (new QVBoxLayout(TabSheet2))->addWidget(CrtAbsolute);
    PgcZoom->addTab(TabSheet1, QString());
    PgcZoom->addTab(TabSheet2, QString());
    (new QVBoxLayout(this))->addWidget(PgcZoom);
    ActRawData = new QAction(this);
    ActRawData->setObjectName(QStringLiteral("ActRawData"));
    ActRawData->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    addAction(ActRawData);
    connect(ActRawData, &QAction::triggered, this, &TFrmZoom::ActRawDataExecute);
    siLang = new TSiLang(QStringLiteral(":/vitalog/abi/lang/FrmZoom.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmZoom::UpdateTexts);
    // The charts have no title yet, so this call sets the tab captions and leaves the profile
    // alone.
    UpdateTexts();
}

// Defined here, where TOszBars is a complete type; the header just declares it, and unique_ptr
// needs the full type to delete it.
TFrmZoom::~TFrmZoom() = default;

void TFrmZoom::UpdateTexts()
{
    PgcZoom->setTabText(0, siLang->GetTextOrDefault(QStringLiteral("TabSheet1_Caption")));
    PgcZoom->setTabText(1, siLang->GetTextOrDefault(QStringLiteral("TabSheet2_Caption")));
    // A chart title means SetControls has already run, so the titles are rebuilt in the new
    // language. Before that, there is nothing to refresh.
    if (FProfile && !CrtProfile->chart()->title().isEmpty())
        SetControls();
}

void TFrmZoom::SetControls()
{
    static const char *const PositionIds[] = {"IDS_0", "IDS_4", "IDS_8", "IDS_12"}; // by TPosition
    // Pos is used as an index without a check and has to lie between 0 and 3.
    QString title = siLang->GetTextOrDefault(QLatin1String(PositionIds[FProfile->Pos]));
    if (ShowOszFactors)
        title += QStringLiteral(" (F: ") + FloatToStrLocale(FProfile->OszFactor(), 3, true).rightJustified(5) +
                 siLang->GetTextOrDefault(QStringLiteral("IDS_2")) + QString::number(FProfile->MAD()) +
                 QStringLiteral(")");
    CrtProfile->chart()->setTitle(title);
    CrtAbsolute->chart()->setTitle(title);
    QList<QPointF> overTime;
    QList<QPointF> overPressure;
    overTime.reserve(FProfile->Pressures.Count());
    overPressure.reserve(FProfile->Pressures.Count());
    TPressure *n;
    FProfile->Pressures.StartScan(n);
    while (FProfile->Pressures.Scan(n)) {
        // Both charts use the same scaled height and differ just in x: a PL of 12 with a factor of
        // 1.5 gives a bar of 18, at PT in one and at PR in the other.
        const double height = n->PL * FProfile->OszFactor();
        overTime.append(QPointF(n->PT, height));
        overPressure.append(QPointF(n->PR, height));
    }
    FBars->Fill(overTime);
    FBarAbs->Fill(overPressure);
    FitAxes(CrtProfile, *FBars);
    FitAxes(CrtAbsolute, *FBarAbs);
}

void TFrmZoom::ActRawDataExecute()
{
    TFrmRawData::Execute(this, FProfile);
}
