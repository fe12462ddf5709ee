/*
 * Builds a page of two stacked time charts and keeps their pointer labels, split and time ranges
 * up to date. The frame's constructor wires everything: the chart view turns mouse presses into
 * panning or zooming, while the frame's event filter sees the same moves first and fills the
 * position labels. A range can change in two ways: a zoom sends WM_ALIGN_TIME_AXES directly, and
 * each painted chart posts the same message, which also covers panning. FShowPulse holds the last
 * choice about the lower chart, so that a resize can apply the split without asking the derived
 * page again.
 */
#include "vitalog/views/FraProfile.h"
#include "vitalog/views/UntConnectorItem.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/layout/QvuPrint.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPen>
#include <QRubberBand>
#include <QSplitter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <exception>
#include <functional>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE may not be used inside a namespace.
// The static local runs the registration once, however many frames are created.
static void InitVitalogViewsResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_views);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// A chart that reports each drawing, moves its time range with the right mouse button and
// zooms with a rectangle drawn with the left one: from left to right into the rectangle's time
// range, from right to left (or upwards) back to the whole view, the range the chart was drawn
// with (SetTimeAxisRange). A click without a drag reaches the series (an event bar's hint).
class TProfileChartView : public QChartView
{
public:
    TProfileChartView(QChart *Chart, QWidget *Parent) : QChartView(Chart, Parent)
    {
        // QChartView's own rubber band stays off; FBand replaces it, since direction and drag
        // distance decide here what a rectangle means.
        setRubberBand(QChartView::NoRubberBand);
        FBand = new QRubberBand(QRubberBand::Rectangle, viewport());
        setCursor(Qt::CrossCursor);
        viewport()->setCursor(Qt::CrossCursor);
        // With tracking on, moves arrive without a pressed button too; the frame's pointer
        // read-out depends on that.
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
    }
    std::function<void()> OnAfterDraw;
    // The user chose a range: the other charts follow at once (a chart whose drawing is still
    // pending would otherwise hand its old range back after it).
    std::function<void()> OnZoomed;

protected:
    void paintEvent(QPaintEvent *Event) override
    {
        // The chart is painted first, so the callback runs when the drawing is done. It may still
        // be empty, as the frame sets it only after the view exists.
        QChartView::paintEvent(Event);
        if (OnAfterDraw)
            OnAfterDraw();
    }
    void mousePressEvent(QMouseEvent *Event) override
    {
        // Panning may start anywhere in the view, also over the axes, and the press is kept from
        // the series.
        if (Event->button() == Qt::RightButton) {
            FPanFrom = Event->position();
            FPanning = true;
            Event->accept();
            return;
        }
        // A zoom can start only inside the plotting area. The press merely notes the point; the
        // band appears once the pointer has moved far enough.
        if (Event->button() == Qt::LeftButton && chart()->plotArea().contains(ChartPoint(Event->position()))) {
            FZoomFrom = Event->position().toPoint();
            FZooming = true;
        }
        // The series see the press: a click without a drag is theirs.
        QChartView::mousePressEvent(Event);
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        if (FPanning) {
            const qreal dx = Event->position().x() - FPanFrom.x();
            FPanFrom = Event->position();
            // FPanFrom advances with each move, so dx is only the last step. The sign is turned so
            // that the content follows the pointer: 30 pixels to the right scrolls by -30 and
            // brings earlier times into view.
            chart()->scroll(-dx, 0);
            Event->accept();
        }
        if (FZooming) {
            const QPoint to = Event->position().toPoint();
            // The Manhattan length adds both directions: with a drag distance of 10, a move of 6
            // across and 5 down counts 11 and starts the band. Once visible, the band stays until
            // the release, even if the pointer returns.
            if (!FBand->isVisible() && (to - FZoomFrom).manhattanLength() >= QApplication::startDragDistance()) {
                // A drag: the series that took the press gets no click.
                if (QGraphicsItem *grabber = scene() ? scene()->mouseGrabberItem() : nullptr)
                    grabber->ungrabMouse();
                FBand->show();
            }
            if (FBand->isVisible()) {
                // The rectangle spans the plotting area's height: it chooses times only.
                const QRect plot = mapFromScene(chart()->mapRectToScene(chart()->plotArea())).boundingRect();
                // Minimum and maximum keep the rectangle upright for a drag to the left: pressed
                // at x 300 with the pointer at 120, it reaches from 120 to 300.
                FBand->setGeometry(QRect(QPoint(std::min(FZoomFrom.x(), to.x()), plot.top()),
                                         QPoint(std::max(FZoomFrom.x(), to.x()), plot.bottom())));
                Event->accept();
                return;
            }
        }
        QChartView::mouseMoveEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        if (Event->button() == Qt::RightButton) {
            // The right button moves; it does not zoom out as the chart view would.
            FPanning = false;
            Event->accept();
            return;
        }
        if (Event->button() == Qt::LeftButton && FZooming) {
            FZooming = false;
            // A hidden band means that the press never became a drag, so the range stays and the
            // release below completes the click for the series.
            if (FBand->isVisible()) {
                FBand->hide();
                Zoom(FZoomFrom, Event->position().toPoint());
            }
        }
        QChartView::mouseReleaseEvent(Event);
    }

private:
    // Goes from viewport pixels through the scene to chart coordinates, the system in which
    // plotArea is given.
    QPointF ChartPoint(const QPointF &ViewportPos) const { return chart()->mapFromScene(mapToScene(ViewportPos.toPoint())); }
    // A rectangle drawn from From to To: backwards (to the left or upwards) the whole view,
    // forwards its time range.
    void Zoom(const QPoint &From, const QPoint &To)
    {
        QCategoryAxis *axis = ChartTimeAxis(chart());
        if (!axis || !ChartHasContent(chart()))
            return;
        const int least = QApplication::startDragDistance();
        const QPoint d = To - From;
        // Backwards is tested first and either direction suffices: with least at 10, a drag of 40
        // to the right and 15 up still restores the whole range. A drag straight down, such as 3
        // across and 40 down, meets neither branch and changes nothing.
        if (d.x() <= -least || d.y() <= -least) {
            qreal min = 0, max = 0;
            // The order matters: min and max are used only after TimeAxisWholeRange has returned
            // true, and the other charts are told only after FollowTimeAxisRange has.
            if (TimeAxisWholeRange(axis, min, max) && FollowTimeAxisRange(axis, min, max) && OnZoomed)
                OnZoomed();
        } else if (d.x() >= least) {
            const qreal from = ChartValueAt(chart(), ChartPoint(From)).x();
            const qreal to = ChartValueAt(chart(), ChartPoint(To)).x();
            // Within the range shown: a rectangle drawn past the plotting area ends at its edge.
            const qreal min = std::max(from, axis->min()), max = std::min(to, axis->max());
            // After the clipping, a range shown from 8 to 20 and a rectangle from 18 to 23 give 18
            // to 20. If nothing is left between the edges, min is not below max and the range
            // stays.
            if (min < max && FollowTimeAxisRange(axis, min, max) && OnZoomed)
                OnZoomed();
        }
    }

    // The pointer position of the previous pan step, in viewport pixels, not the point of the
    // press.
    QPointF FPanFrom;
    bool FPanning = false;
    QRubberBand *FBand;
    // The point of the press, in viewport pixels; it stays fixed for the whole drag because Zoom
    // judges the direction from it.
    QPoint FZoomFrom;
    bool FZooming = false;
};

// Ownership passes along a chain: the chart takes the axis, the view takes the chart, and Parent
// owns the view, so nothing here is deleted by hand.
TProfileChartView *NewChart(QWidget *Parent, const char *Name, double Min, double Max, const QString &Title)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 24, 2)); // room for a label at the range's end
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    AddTimeAxis(chart);
    auto *y = new QValueAxis;
    y->setRange(Min, Max);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(Title);
    QPen grid(QColor(0x80, 0x80, 0x80));
    grid.setStyle(Qt::DotLine);
    y->setGridLinePen(grid);
    chart->addAxis(y, Qt::AlignLeft);
    MakeRoundAxis(chart, y);
    auto *view = new TProfileChartView(chart, Parent);
    view->setObjectName(QLatin1String(Name));
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

// The minimum width keeps an emptied x label from giving up its place, so the y label does not
// jump to the left edge.
QLabel *NewLabel(QWidget *Parent, const char *Name)
{
    auto *l = NewNamed<QLabel>(Parent, Name);
    l->setMinimumWidth(160);
    return l;
}

// A chart panel: the strip with the two position labels above the chart.
void LayOutChartPanel(QWidget *Panel, QWidget *Top, QLabel *XPos, QLabel *YPos, QChartView *Chart)
{
    Top->setFixedHeight(20);
    auto *strip = new QHBoxLayout(Top);
    strip->setContentsMargins(4, 0, 4, 0);
    strip->addWidget(XPos);
    strip->addWidget(YPos);
    strip->addStretch();
    auto *l = new QVBoxLayout(Panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(Top);
    l->addWidget(Chart, 1);
}

} // namespace

// The virtual methods of the derived page cannot be used yet: AdditionalChartHidden is pure
// virtual here. The first split is therefore made by PnlClientResize with FShowPulse still false,
// not by wmShowPulse.
TFraProfile::TFraProfile(QWidget *AOwner, const TProfileFrameSpec &Spec) : QFrame(AOwner)
{
    InitVitalogViewsResources();
    setMinimumSize(1176, 603);
    PnlClient = NewNamed<QWidget>(this, "PnlClient");
    Splitter1 = new QSplitter(Qt::Vertical, PnlClient);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    PnlUpper = NewNamed<QWidget>(Splitter1, Spec.UpperPanel);
    PnlUpperTop = NewNamed<QWidget>(PnlUpper, Spec.UpperTop);
    LblUpperXPos = NewLabel(PnlUpperTop, Spec.UpperXPos);
    LblUpperYPos = NewLabel(PnlUpperTop, Spec.UpperYPos);
    CrtUpper = NewChart(PnlUpper, Spec.UpperChart, Spec.UpperMin, Spec.UpperMax, QLatin1String(Spec.UpperTitle));
    LayOutChartPanel(PnlUpper, PnlUpperTop, LblUpperXPos, LblUpperYPos, CrtUpper);
    PnlPuls = NewNamed<QWidget>(Splitter1, "PnlPuls");
    PnlPulsTop = NewNamed<QWidget>(PnlPuls, "PnlPulsTop");
    LblPulsXPos = NewLabel(PnlPulsTop, "LblPulsXPos");
    LblPulsYPos = NewLabel(PnlPulsTop, "LblPulsYPos");
    CrtPuls = NewChart(PnlPuls, "CrtPuls", Spec.LowerMin, Spec.LowerMax, QLatin1String(Spec.LowerTitle));
    CrtPuls->chart()->setTitle(QString()); // the lower chart shows no title
    LayOutChartPanel(PnlPuls, PnlPulsTop, LblPulsXPos, LblPulsYPos, CrtPuls);
    // Both panels are already children of the splitter; adding them explicitly fixes their order,
    // upper before lower.
    Splitter1->addWidget(PnlUpper);
    Splitter1->addWidget(PnlPuls);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(Splitter1);
    PnlBottom = NewNamed<QWidget>(this, "PnlBottom");
    PnlBottom->setFixedHeight(70);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(PnlClient, 1);
    l->addWidget(PnlBottom);

    PnlClient->installEventFilter(this);
    for (QChartView *v : {CrtUpper, CrtPuls}) {
        // Mouse events go to a chart view's viewport, not to the view itself, so the read-out has
        // to filter the viewport.
        v->viewport()->installEventFilter(this);
        // The casts hold because NewChart made both views; the members are declared as plain
        // QChartView.
        static_cast<TProfileChartView *>(v)->OnAfterDraw = [this, v] { ChartDrawn(v); };
        static_cast<TProfileChartView *>(v)->OnZoomed = [this, v] {
            SendWindowMessage(EditorWindow(), WM_ALIGN_TIME_AXES, qintptr(v->chart()), qintptr(this));
        };
    }
    // Key presses reach the view rather than its viewport, hence this second filter on the lower
    // chart for Escape.
    CrtPuls->installEventFilter(this);
    SharePlotEdges({CrtUpper->chart(), CrtPuls->chart()});
    // Until the first WM_SHOW_ADDITIONAL_SERIES the lower chart is not shown.
    PnlClientResize();

    FsiLangFamily = new TSiLang(QStringLiteral(":/vitalog/views/lang/FraProfile.lang"), ProgramLangDispatcher(), this);
    connect(FsiLangFamily, &TSiLang::LanguageChanged, this, &TFraProfile::UpdateFamilyTexts);
    UpdateFamilyTexts();
}

TFraProfile::~TFraProfile() = default;

QChart *TFraProfile::UpperChart() const
{
    return CrtUpper->chart();
}

QChart *TFraProfile::LowerChart() const
{
    return CrtPuls->chart();
}

void TFraProfile::UpdateFamilyTexts()
{
    const QString hint = FsiLangFamily->GetTextOrDefault(QStringLiteral("ChartHint"));
    CrtUpper->setToolTip(hint);
    CrtPuls->setToolTip(hint);
}

// Asks the derived page for the choice and keeps the answer in FShowPulse. A changed setting has
// no effect on the split until this runs again.
void TFraProfile::wmShowPulse()
{
    FShowPulse = !AdditionalChartHidden();
    PnlClientResize();
}

void TFraProfile::PnlClientResize()
{
    // Hidden, the lower panel goes with its splitter handle: the upper chart takes all.
    PnlPuls->setVisible(FShowPulse);
    const int height = PnlClient->height();
    // The handle's width comes off the lower part: a height of 603 with a handle of 3 gives 301
    // and 299. For a very small height the lower size stops at 0 instead of going negative.
    if (FShowPulse)
        Splitter1->setSizes({height / 2, std::max(0, height - height / 2 - Splitter1->handleWidth())});
    else
        Splitter1->setSizes({height, 0});
}

QString TFraProfile::ReadoutTimeFormat() const
{
    return FormatSettings().ShortTimeFormat;
}

void TFraProfile::ClearReadout()
{
    for (QLabel *l : {LblUpperXPos, LblUpperYPos, LblPulsXPos, LblPulsYPos})
        l->clear();
}

void TFraProfile::ShowNothing()
{
    ClearReadout();
    for (QChart *c : {UpperChart(), LowerChart()})
        ClearTimeAxis(ChartTimeAxis(c));
}

void TFraProfile::ChartMouseMove(QChartView *View, const QPoint &Pos)
{
    QChart *chart = View->chart();
    const bool lower = View == CrtPuls;
    QLabel *xLabel = lower ? LblPulsXPos : LblUpperXPos;
    QLabel *yLabel = lower ? LblPulsYPos : LblUpperYPos;
    const QPointF at = chart->mapFromScene(View->mapToScene(Pos));
    // Leaving the plotting area empties only this chart's labels; the other chart's keep their
    // text.
    if (!ChartHasContent(chart) || !chart->plotArea().contains(at)) {
        xLabel->clear();
        yLabel->clear();
        return;
    }
    const QPointF value = ChartValueAt(chart, at);
    const TDateTime when = TimeAxisDateTime(value.x());
    const TFormatSettings &f = FormatSettings();
    xLabel->setText(FormatDateTime(f.ShortDateFormat, when) + QLatin1Char(' ') + FormatDateTime(ReadoutTimeFormat(), when));
    // The value goes through the virtual ReadoutText, so a page can reword the whole label and not
    // just the unit.
    yLabel->setText(ReadoutText(lower, FormatNumberMask(value.y(), QStringLiteral("##0"))));
}

void TFraProfile::ChartDrawn(QChartView *View)
{
    // Posted, not sent, because this runs inside the chart's paint event; the editor should change
    // axis ranges only after the painting is over.
    PostWindowMessage(EditorWindow(), WM_ALIGN_TIME_AXES, qintptr(View->chart()), qintptr(this));
}

// The PDF folder is checked before NewPrintout, so no printout is built when the output cannot go
// ahead. A null printout ends the command without a message. Database errors go to the data
// module, the others into a warning box.
void TFraProfile::PrintProfile()
{
    try {
        const TOutputPlan plan = ReadOutputPlan();
        if (!CheckPdfFolder(plan, this))
            return;
        const std::unique_ptr<TPrintout> printout = NewPrintout();
        if (printout)
            OutputReport(*printout, plan, PdfFileName(plan.PdfFolder), this);
    } catch (const EFBError &e) {
        if (DMMain)
            DMMain->HandleFBException(e);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), MB_ICONWARNING, this);
    }
}

bool TFraProfile::event(QEvent *Event)
{
    if (WindowMessage(Event, WM_SHOW_ADDITIONAL_SERIES)) {
        wmShowPulse();
        return true;
    }
    return QFrame::event(Event);
}

// Watches PnlClient, both viewports and the lower chart. It only looks on: every event is handed
// to the base filter, so panning, zooming and clicks still reach the views.
bool TFraProfile::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PnlClient && Event->type() == QEvent::Resize) {
        PnlClientResize();
    } else if (Event->type() == QEvent::MouseMove) {
        for (QChartView *v : {CrtUpper, CrtPuls})
            if (Watched == v->viewport())
                ChartMouseMove(v, static_cast<QMouseEvent *>(Event)->position().toPoint());
    } else if (Watched == CrtPuls && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // Escape counts only without Shift, Ctrl or Alt. FBalloonHint is a QPointer and turns null
        // when the hint is destroyed, so it is tested before use.
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            && FBalloonHint)
            FBalloonHint->hide();
    }
    return QFrame::eventFilter(Watched, Event);
}
