/*
 * Shows a printout on screen as a modal window and lets the user page through it, zoom, scroll,
 * print it or save it as PDF. The view arithmetic works without widgets in tenths of a millimetre
 * of paper; the window passes its results through Apply to the scroll bars and the drawing area,
 * and painting maps that same view rectangle onto pixels. ShowPage is the hub for pages: it ends
 * the page that is open, begins the next and fits it into the area. The area's size must be known
 * before a zoom, so showing the window measures it first and opens page 1 from a posted event.
 */
#include "qvu/layout/QvuFrmPreview.h"

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/layout/QvuPrint.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmQueryValue.h"
#include "qvu/ui/QvuGraphics.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTranslation.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <exception>

// Kept at file scope because Execute builds a new window each time; a member would lose the folder
// between two previews.
QString LastPdfDir;
// The answer to the question after a PDF was written, kept as the default button for the next
// time.
bool PdfViewDefault = true;

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function that has to be found
// at global scope. The constructor calls it before it loads its language file from the resources.
static void InitQvuLayoutResources()
{
    Q_INIT_RESOURCE(qvu_layout);
}

namespace {

// Posted by FormShow and picked out in event(); the number must differ from other user events that
// are sent to this window.
constexpr QEvent::Type WM_AFTERSHOW = QEvent::Type(QEvent::User + 1);

// The tool-bar pictures, drawn as lines and shapes on a transparent square of 24 pixels: no
// font needs to hold a glyph for them.
enum class TToolPicture { WholePage, PageWidth, Larger, Smaller, Zoom, First, Prev, Next, Last };

// Coordinates are pixels of the 24 by 24 square, with y growing downwards. Each case starts with
// the 2 pixel flat pen set above the switch and may replace it.
QIcon ToolPictureIcon(TToolPicture Picture)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // A filled triangle pointing along Dir (+1 right or down, -1 left or up) with its tip at Tip.
    const auto head = [&p, &ink](QPointF Tip, int Dir, bool Vertical, qreal Size) {
        // Example: tip (12, 5), Dir -1, vertical, size 3.5 gives back (0, 3.5) and side (2.8, 0),
        // so the arrow points up and its base runs from (9.2, 8.5) to (14.8, 8.5).
        const QPointF back = Vertical ? QPointF(0, -Dir * Size) : QPointF(-Dir * Size, 0);
        const QPointF side = Vertical ? QPointF(Size * 0.8, 0) : QPointF(0, Size * 0.8);
        // The pen is switched off for the filled triangle; save and restore give the caller its
        // line pen back.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{Tip, Tip + back + side, Tip + back - side});
        p.restore();
    };
    switch (Picture) {
    case TToolPicture::WholePage: // a page with an arrow over its height
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.75, 2.75, 12.5, 18.5));
        p.setPen(QPen(ink, 1.5));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        head({12, 5}, -1, true, 3.5);
        head({12, 19}, 1, true, 3.5);
        break;
    case TToolPicture::PageWidth: // an arrow between the page's two edges
        p.drawLine(QPointF(3, 5), QPointF(3, 19));
        p.drawLine(QPointF(21, 5), QPointF(21, 19));
        p.setPen(QPen(ink, 1.5));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        head({5.5, 12}, -1, false, 4);
        head({18.5, 12}, 1, false, 4);
        break;
    case TToolPicture::Larger:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        break;
    case TToolPicture::Smaller: p.drawLine(QPointF(5, 12), QPointF(19, 12)); break;
    case TToolPicture::Zoom: // a magnifying glass
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case TToolPicture::First:
        p.drawLine(QPointF(6, 6), QPointF(6, 18));
        head({7.5, 12}, -1, false, 9);
        break;
    case TToolPicture::Prev: head({7, 12}, -1, false, 10); break;
    case TToolPicture::Next: head({17, 12}, 1, false, 10); break;
    case TToolPicture::Last:
        p.drawLine(QPointF(18, 6), QPointF(18, 18));
        head({16.5, 12}, 1, false, 9);
        break;
    }
    return QIcon(pixmap);
}

// Pops the popup text however the command ends.
struct TPopupScope
{
    // The constructor pushes and the destructor pops, so an early return or an exception between
    // them still leaves the popup texts balanced.
    TPopupScope(const QString &Text, QWidget *Owner) { PushPopupMsg(Text, Owner); }
    ~TPopupScope() { PopPopupMsg(); }
};

} // namespace

// ---- View arithmetic ------------------------------------------------------------------------------

void TPreviewView::SetArea(int Wcx, int Wcy)
{
    // The aspect rules divide by the area's size: an area without extent counts as 1.
    FWcx = qMax(1, Wcx);
    FWcy = qMax(1, Wcy);
}

// Sets the paper size only. The view rectangle and the scroll limits stay as they are until
// ZoomPage computes them anew.
void TPreviewView::SetPage(int Pcx, int Pcy)
{
    FPcx = Pcx;
    FPcy = Pcy;
}

// Sets the visible rectangle of the paper and returns whether it changed, which callers hand to
// Apply. An extent of 0 is derived from the other one by the area's aspect: with an area of 2000 x
// 1000, a width of 2160 and a height of 0 give a height of 1080.
bool TPreviewView::SetView(int X, int Y, int CX, int CY)
{
    if (CX == 0)
        CX = int(qint64(CY) * FWcx / FWcy);
    if (CY == 0)
        CY = int(qint64(CX) * FWcy / FWcx);
    const TViewRect view{X, Y, CX, CY};
    if (view == FView)
        return false;
    // Only a change of size is worth a step back; a pure move is not recorded. An extent of 0 or
    // below, as ForgetExtent leaves it, marks a view that must not be returned to.
    if ((CX != FView.CX || CY != FView.CY) && FView.CX > 0 && FView.CY > 0) {
        // When the history is full, the oldest entry is shifted out and the count stays at
        // HistorySize, so the line after the block writes to the last slot and not past it.
        if (++FHistoryCount > HistorySize) {
            FHistoryCount = HistorySize;
            for (int i = 0; i < HistorySize - 1; ++i)
                FHistory[i] = FHistory[i + 1];
        }
        FHistory[FHistoryCount - 1] = FView;
    }
    FView = view;
    return true;
}

// Makes the next SetView count as a change and keeps the present view out of the history. A new
// zoom must follow, since -1 is no usable extent.
void TPreviewView::ForgetExtent()
{
    FView.CX = -1;
    FView.CY = -1;
}

void TPreviewView::ClearHistory()
{
    FHistoryCount = 0;
}

// Fits the whole page, centred, with at least 50 units of margin on each side, and sets the scroll
// limits to the page. The other zooms leave those limits alone.
void TPreviewView::ZoomPage()
{
    HMin = 0;
    HMax = FPcx;
    VMin = 0;
    VMax = FPcy;
    // Tries the width first and switches to the height if the page would not fit. Page 2100 x 2970
    // in an area of 4000 x 2000: cx 2200 gives cy 1100, too low for 3070, so cy becomes 3070 and
    // cx 6140, and the view starts at (-2020, -50).
    int cx = FPcx + 100;
    int cy = int(qint64(cx) * FWcy / FWcx);
    if (cy < FPcy + 100) {
        cy = FPcy + 100;
        cx = int(qint64(cy) * FWcx / FWcy);
    }
    SetView((FPcx - cx) / 2, (FPcy - cy) / 2, cx, cy);
}

void TPreviewView::ZoomWidth()
{
    // 30 units of margin left and right; the height of 0 lets SetView take it from the area's
    // aspect. The top of the page comes into view.
    SetView(-30, -30, FPcx + 60, 0);
}

void TPreviewView::Zoom11()
{
    // The extent equals the area's physical size in paper units, so a centimetre on paper takes a
    // centimetre on a screen that reports its resolution correctly.
    SetView(-30, -30, FWcx, FWcy);
}

// Cuts a tenth off each side, which keeps the centre: X 0 and CX 2000 become X 200 and CX 1600,
// with the centre still at 1000. Below an extent of 50 it refuses, which also keeps the integer
// steps from shrinking the view to nothing.
bool TPreviewView::ZoomLarger()
{
    if (FView.CX < 50)
        return false;
    return SetView(FView.X + FView.CX / 10, FView.Y + FView.CY / 10, FView.CX * 8 / 10, FView.CY * 8 / 10);
}

// Adds a tenth on each side around the same centre. It does not undo ZoomLarger exactly, because
// 0.8 times 1.2 is 0.96; LastView is the way back to the exact view.
bool TPreviewView::ZoomSmaller()
{
    if (FView.CX > 6000)
        return false;
    return SetView(FView.X - FView.CX / 10, FView.Y - FView.CY / 10, FView.CX * 12 / 10, FView.CY * 12 / 10);
}

// A rectangle of about 40 percent of the present extent around the given point. The rubber band in
// mouseMoveEvent uses the same fraction in pixels, so the frame shows what the click will enlarge;
// change both together.
TViewRect TPreviewView::ZoomRect(int CenterX, int CenterY) const
{
    const int hx = FView.CX * 2 / 10, hy = FView.CY * 2 / 10;
    return TViewRect{CenterX - hx, CenterY - hy, 2 * hx, 2 * hy};
}

bool TPreviewView::LastView()
{
    if (FHistoryCount == 0)
        return false;
    // Assigned directly and not through SetView, which would push the view being left and make the
    // history go back and forth between two entries.
    FView = FHistory[--FHistoryCount];
    return true;
}

// The scroll bar's value stands for the centre of the view, not its edge; Apply sets the bar by
// the inverse formula X + CX / 2. The extent is untouched and the history is not involved.
void TPreviewView::ScrollH(int Pos)
{
    FView.X = Pos - FView.CX / 2;
}

void TPreviewView::ScrollV(int Pos)
{
    FView.Y = Pos - FView.CY / 2;
}

// Turns characters that file names cannot hold, and the semicolon, into underscores: "a/b:c"
// becomes "a_b_c.pdf".
QString PdfFileNameOf(const QString &JobName)
{
    QString name = JobName;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|;"))
        name.replace(c, QLatin1Char('_'));
    return name + QStringLiteral(".pdf");
}

// ---- The drawing area -------------------------------------------------------------------------------

TPreviewArea::TPreviewArea(TFrmPreview *Preview) : QWidget(Preview), FPreview(Preview)
{
    setObjectName(QStringLiteral("PntArea"));
    setFocusPolicy(Qt::NoFocus);
    // Tells Qt not to clear the background before painting, so PaintArea has to fill the whole
    // exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewArea::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    FPreview->PaintArea(p, Event->rect());
}

void TPreviewArea::mouseMoveEvent(QMouseEvent *Event)
{
    if (!FPreview->FZooming || !FPreview->FRubberBand)
        return;
    // For an area of 1000 x 600 pixels the band is 400 x 240, centred on the mouse.
    const int hx = width() * 2 / 10, hy = height() * 2 / 10;
    const QPoint c = Event->position().toPoint();
    FPreview->FRubberBand->setGeometry(QRect(c.x() - hx, c.y() - hy, 2 * hx, 2 * hy));
    FPreview->FRubberBand->show();
}

void TPreviewArea::mousePressEvent(QMouseEvent *Event)
{
    if (!FPreview->FZooming)
        return;
    // Any button ends the zoom mode; the left one also zooms. The mode is taken down first so that
    // the early return below leaves no cross cursor or band behind.
    FPreview->FZooming = false;
    setMouseTracking(false);
    unsetCursor();
    if (FPreview->FRubberBand)
        FPreview->FRubberBand->hide();
    if (Event->button() != Qt::LeftButton)
        return;
    const TViewRect &v = FPreview->FView.View();
    const QPoint c = Event->position().toPoint();
    // Pixels to paper units. With X -50, CX 2000 and a width of 1000, a click at 500 gives -50 +
    // 1000 = 950; ZoomRect then makes a view from 550 to 1350.
    const int x = v.X + int(qint64(c.x()) * v.CX / qMax(1, width()));
    const int y = v.Y + int(qint64(c.y()) * v.CY / qMax(1, height()));
    const TViewRect r = FPreview->FView.ZoomRect(x, y);
    FPreview->Apply(FPreview->FView.SetView(r.X, r.Y, r.CX, r.CY));
}

void TPreviewArea::wheelEvent(QWheelEvent *Event)
{
    // A usual wheel notch counts 120 units. Turning the wheel away from the user is positive and
    // must lower the scroll position, hence the minus; each notch moves three single steps.
    const int notches = Event->angleDelta().y() / 120;
    FPreview->ScrollBy(FPreview->ScrVert, -3 * notches);
}

// ---- The window -------------------------------------------------------------------------------

void TFrmPreview::Execute(TPrintout *ThePrintout, QWidget *Owner)
{
    // The dialog keeps the bare pointer and uses it up to its destructor, so the printout must
    // outlive this call. The window lives on the stack and is gone when exec returns.
    TFrmPreview dialog(ThePrintout, Owner ? Owner : QApplication::activeWindow());
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}

TFrmPreview::TFrmPreview(TPrintout *ThePrintout, QWidget *Owner) : QDialog(Owner), Printout(ThePrintout)
{
    InitQvuLayoutResources();
    FTrace = UdpTraceEnabled();
    setObjectName(QStringLiteral("FrmPreview"));
    setMinimumSize(460, 340);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    // Adding the action to the window itself makes its shortcut work even if it sits in no menu or
    // tool bar, as with ActDrawGrid. The inner lambda drops the checked flag that triggered
    // delivers.
    const auto makeAction = [this](const char *Name, const QKeySequence &Key, std::function<void()> Run) {
        auto *act = new QAction(this);
        act->setObjectName(QLatin1String(Name));
        if (!Key.isEmpty())
            act->setShortcut(Key);
        act->setShortcutContext(Qt::WindowShortcut);
        addAction(act);
        connect(act, &QAction::triggered, this, [Run] { Run(); });
        return act;
    };
    ActFirstPage = makeAction("ActFirstPage", QKeySequence(), [this] { ShowPage(1); });
    ActPrevPage = makeAction("ActPrevPage", QKeySequence(Qt::Key_PageUp), [this] { ShowPage(FCurPage - 1); });
    ActNextPage = makeAction("ActNextPage", QKeySequence(Qt::Key_PageDown), [this] { ShowPage(FCurPage + 1); });
    ActLastPage = makeAction("ActLastPage", QKeySequence(), [this] { ShowPage(Printout->Pages()); });
    ActGotoPage = makeAction("ActGotoPage", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [this] { GotoPage(); });
    ActPrint = makeAction("ActPrint", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PrintPages(); });
    ActPrintPdf = makeAction("ActPrintPdf", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] { PrintPdf(); });
    ActClose = makeAction("ActClose", QKeySequence(Qt::ALT | Qt::Key_X), [this] { reject(); });
    ActZoomPageHeight = makeAction("ActZoomPageHeight", QKeySequence(Qt::Key_G), [this] {
        FView.ZoomPage();
        Apply(true);
    });
    ActZoomPageWidth = makeAction("ActZoomPageWidth", QKeySequence(Qt::Key_W), [this] {
        FView.ZoomWidth();
        Apply(true);
    });
    Act11 = makeAction("Act11", QKeySequence(Qt::Key_1), [this] {
        FView.Zoom11();
        Apply(true);
    });
    ActZoom = makeAction("ActZoom", QKeySequence(Qt::Key_Z), [this] { StartZoom(); });
    ActZoomLarger = makeAction("ActZoomLarger", QKeySequence(Qt::Key_Plus), [this] { Apply(FView.ZoomLarger()); });
    ActZoomSmaller = makeAction("ActZoomSmaller", QKeySequence(Qt::KeypadModifier | Qt::Key_Slash),
                                [this] { Apply(FView.ZoomSmaller()); });
    ActLastView = makeAction("ActLastView", QKeySequence(Qt::Key_V), [this] { Apply(FView.LastView()); });
    ActDrawGrid = makeAction("ActDrawGrid", QKeySequence(Qt::CTRL | Qt::Key_F2), [this] { PntArea->update(); });
    // Qt flips the check mark before it sends triggered, so the repaint already sees the new state
    // through GridOn.
    ActDrawGrid->setCheckable(true);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    QMenu *mnuPage = MainMenu->addMenu(QString());
    mnuPage->setObjectName(QStringLiteral("MnuPage"));
    mnuPage->addActions({ActFirstPage, ActLastPage, ActPrevPage, ActNextPage, ActGotoPage});
    mnuPage->addSeparator();
    mnuPage->addActions({ActPrint, ActPrintPdf});
    mnuPage->addSeparator();
    mnuPage->addAction(ActClose);
    QMenu *mnuView = MainMenu->addMenu(QString());
    mnuView->setObjectName(QStringLiteral("MnuView"));
    mnuView->addActions({ActZoom, Act11, ActZoomPageHeight, ActZoomPageWidth, ActLastView, ActZoomLarger,
                         ActZoomSmaller});

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setFocusPolicy(Qt::NoFocus);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The view and page buttons show pictures only; the actions show their captions.
    const struct { QAction *Act; TToolPicture Picture; } pictures[] = {
        {ActZoomPageHeight, TToolPicture::WholePage}, {ActZoomPageWidth, TToolPicture::PageWidth},
        {ActZoomLarger, TToolPicture::Larger},        {ActZoomSmaller, TToolPicture::Smaller},
        {ActZoom, TToolPicture::Zoom},                {ActFirstPage, TToolPicture::First},
        {ActPrevPage, TToolPicture::Prev},            {ActNextPage, TToolPicture::Next},
        {ActLastPage, TToolPicture::Last}};
    for (const auto &pic : pictures)
        pic.Act->setIcon(ToolPictureIcon(pic.Picture));
    for (QAction *act : {ActZoomPageHeight, ActZoomPageWidth, ActZoomLarger, ActZoomSmaller, ActZoom}) {
        auto *b = new QToolButton(ToolBar);
        b->setDefaultAction(act);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        ToolBar->addWidget(b);
    }
    ToolBar->addSeparator();
    PnlPage = new QWidget(ToolBar);
    PnlPage->setObjectName(QStringLiteral("PnlPage"));
    auto *pageRow = new QHBoxLayout(PnlPage);
    pageRow->setContentsMargins(0, 0, 0, 0);
    const auto pageButton = [this, pageRow](QAction *Act) {
        auto *b = new QToolButton(PnlPage);
        b->setDefaultAction(Act);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setFocusPolicy(Qt::NoFocus);
        pageRow->addWidget(b);
    };
    pageButton(ActFirstPage);
    pageButton(ActPrevPage);
    PnlPageNr = new QToolButton(PnlPage);
    PnlPageNr->setObjectName(QStringLiteral("PnlPageNr"));
    PnlPageNr->setFocusPolicy(Qt::NoFocus);
    PnlPageNr->setAutoRaise(false);
    PnlPageNr->setMinimumWidth(90);
    connect(PnlPageNr, &QToolButton::clicked, this, [this] { GotoPage(); });
    pageRow->addWidget(PnlPageNr);
    pageButton(ActNextPage);
    pageButton(ActLastPage);
    // Widgets in a tool bar are shown and hidden through the action that addWidget returns;
    // UpdateNavigation therefore needs this pointer and not PnlPage.
    FPnlPageAction = ToolBar->addWidget(PnlPage);
    ToolBar->addSeparator();
    ToolBar->addActions({ActPrint, ActPrintPdf, ActClose});
    // Runs after the last button was added, so it also reaches those the tool bar made for plain
    // actions. Without focus on buttons, the arrow and zoom keys stay with the preview.
    for (QToolButton *b : ToolBar->findChildren<QToolButton *>())
        b->setFocusPolicy(Qt::NoFocus);

    PntArea = new TPreviewArea(this);
    ScrHorz = new QScrollBar(Qt::Horizontal, this);
    ScrHorz->setObjectName(QStringLiteral("ScrHorz"));
    ScrHorz->setFocusPolicy(Qt::NoFocus);
    ScrVert = new QScrollBar(Qt::Vertical, this);
    ScrVert->setObjectName(QStringLiteral("ScrVert"));
    ScrVert->setFocusPolicy(Qt::NoFocus);
    // User scrolling arrives here and moves the view. Apply blocks these signals, since there the
    // view leads and the bars follow.
    connect(ScrHorz, &QScrollBar::valueChanged, this, [this](int Pos) {
        FView.ScrollH(Pos);
        PntArea->update();
    });
    connect(ScrVert, &QScrollBar::valueChanged, this, [this](int Pos) {
        FView.ScrollV(Pos);
        PntArea->update();
    });

    auto *grid = new QGridLayout(this);
    grid->setMenuBar(MainMenu);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(ToolBar, 0, 0, 1, 2);
    grid->addWidget(PntArea, 1, 0);
    grid->addWidget(ScrVert, 1, 1);
    grid->addWidget(ScrHorz, 2, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    DlgSavePdf = new QFileDialog(this);
    DlgSavePdf->setObjectName(QStringLiteral("DlgSavePdf"));
    DlgSavePdf->setOption(QFileDialog::DontUseNativeDialog);
    DlgSavePdf->setAcceptMode(QFileDialog::AcceptSave);
    DlgSavePdf->setFileMode(QFileDialog::AnyFile);
    DlgSavePdf->setDefaultSuffix(QStringLiteral("pdf"));

    // Key preview for the controls that could hold the focus (the save dialog keeps its keys).
    for (QWidget *w : ToolBar->findChildren<QWidget *>())
        w->installEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(ToolBar), static_cast<QWidget *>(PntArea),
                       static_cast<QWidget *>(ScrHorz), static_cast<QWidget *>(ScrVert)})
        w->installEventFilter(this);

    siLang = new TSiLang(QStringLiteral(":/qvu/layout/lang/FrmPreview.lang"), DmLangQvu()->LangDisp(), this);
    // Runs once now and again after each change of language; it reads the job name anew each time.
    const auto updateTexts = [this] {
        setWindowTitle(siLang->GetTextOrDefault(QStringLiteral("Self.windowTitle")) + QStringLiteral(" \u2013 ")
                       + Printout->JobName());
        DlgSavePdf->setWindowTitle(siLang->GetTextOrDefault(QStringLiteral("IDS_10")));
        DlgSavePdf->setNameFilters({siLang->GetTextOrDefault(QStringLiteral("IDS_11")),
                                    siLang->GetTextOrDefault(QStringLiteral("IDS_12"))});
    };
    connect(siLang, &TSiLang::LanguageChanged, this, updateTexts);
    updateTexts();
    ActDrawGrid->setChecked(false);
    UpdateNavigation();
}

TFrmPreview::~TFrmPreview()
{
    ClosePage();
}

// Page 12 of 57 reads "12 / 57"; from 1000 pages on the spaces go, as in "12/1200".
QString TFrmPreview::PageNrText() const
{
    const int pages = Printout->Pages();
    return QStringLiteral("%1%2%3").arg(FCurPage).arg(pages >= 1000 ? QStringLiteral("/") : QStringLiteral(" / ")).arg(pages);
}

bool TFrmPreview::PageGroupShown() const
{
    return FPnlPageAction->isVisible();
}

bool TFrmPreview::GridOn() const
{
    return ActDrawGrid->isChecked();
}

bool TFrmPreview::event(QEvent *Event)
{
    if (Event->type() == WM_AFTERSHOW) {
        AfterShow();
        return true;
    }
    return QDialog::event(Event);
}

void TFrmPreview::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

// The area is measured at once, but the first page is posted as an event, so that it is opened
// after showEvent has returned. A window that was hidden and is shown again starts at page 1.
void TFrmPreview::FormShow()
{
    UpdateArea();
    QCoreApplication::postEvent(this, new QEvent(WM_AFTERSHOW));
}

void TFrmPreview::AfterShow()
{
    // Zero means that no page is open, so ShowPage below will not call EndPage for a page that was
    // never begun.
    FCurPage = 0;
    FView.SetPage(2100, 2970);
    FView.ClearHistory();
    FView.HMin = -250;
    FView.HMax = 2100;
    FView.VMin = 0;
    FView.VMax = 2990;
    // A start view for a sheet of 210 x 297 mm; ShowPage replaces it with the real paper size. If
    // the window was shown before, this call may record the old view, which is why the history is
    // cleared again at the end.
    FView.SetView(-50, -50, 2200, 3000);
    ShowPage(1);
    FView.ClearHistory();
}

void TFrmPreview::hideEvent(QHideEvent *Event)
{
    ClosePage();
    QDialog::hideEvent(Event);
}

// May be called repeatedly: hideEvent and the destructor both do, and the reset to 0 makes sure
// the page is ended once.
void TFrmPreview::ClosePage()
{
    if (FCurPage > 0)
        Printout->EndPage(FCurPage);
    FCurPage = 0;
}

void TFrmPreview::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    UpdateArea();
}

void TFrmPreview::UpdateArea()
{
    int dpiX = PntArea->physicalDpiX(), dpiY = PntArea->physicalDpiY();
    if (dpiX <= 0 || dpiY <= 0)
        dpiX = dpiY = 96;
    // Pixels to tenths of a millimetre, 254 to the inch: 1920 pixels at 96 dpi are 5080 units or
    // 508 mm. A device that reports no resolution counts as 96 dpi.
    FView.SetArea(int(qint64(PntArea->width()) * 254 / dpiX), int(qint64(PntArea->height()) * 254 / dpiY));
}

// Switches to page N. Out-of-range numbers are clamped, so callers may pass FCurPage - 1 or a
// typed number unchecked; with no pages at all N is 1. Passing the current page ends it and begins
// it anew, which the print commands use.
void TFrmPreview::ShowPage(int N)
{
    const int pages = Printout->Pages();
    N = qMax(1, qMin(N, pages));
    if (FCurPage > 0)
        Printout->EndPage(FCurPage);
    // Set before the label is written, because PageNrText reads it.
    FCurPage = N;
    PnlPageNr->setText(PageNrText());
    Printout->BeginPage(N);
    // Width and length describe the upright sheet, so landscape swaps them: 2100 x 2970 is shown
    // as 2970 x 2100. They are read after BeginPage, when page N is the open one.
    if (Printout->Orientation() == poLandscape)
        FView.SetPage(Printout->PaperLength(), Printout->PaperWidth());
    else
        FView.SetPage(Printout->PaperWidth(), Printout->PaperLength());
    // Keeps paging out of the zoom history: the zoomed view of the page being left is not recorded
    // when the new page is fitted.
    FView.ForgetExtent();
    FView.ZoomPage();
    Apply(true);
    UpdateNavigation();
}

// Depends on FCurPage and the page count, so it has to run after either changes. With a single
// page the whole page group disappears.
void TFrmPreview::UpdateNavigation()
{
    const int pages = Printout->Pages();
    FPnlPageAction->setVisible(pages > 1);
    ActFirstPage->setEnabled(pages > 1 && FCurPage > 1);
    ActPrevPage->setEnabled(pages > 1 && FCurPage > 1);
    ActLastPage->setEnabled(pages > 1 && FCurPage < pages);
    ActNextPage->setEnabled(pages > 1 && FCurPage < pages);
    ActGotoPage->setEnabled(pages > 1);
}

// Brings the scroll bars and the picture in line with FView after a zoom. False means the view did
// not change, and nothing is repainted.
void TFrmPreview::Apply(bool Changed)
{
    if (!Changed)
        return;
    // The scroll bars follow the view: centred, a quarter and a fortieth of its extent as steps.
    const TViewRect &v = FView.View();
    // Without the blockers, setRange and setValue would fire valueChanged, and ScrollH or ScrollV
    // would overwrite the view with a clamped or half-updated position.
    const QSignalBlocker bh(ScrHorz), bv(ScrVert);
    ScrHorz->setRange(FView.HMin, FView.HMax);
    ScrVert->setRange(FView.VMin, FView.VMax);
    // At least 1, because the integer division gives 0 for a very small extent and the bar would
    // then not move.
    ScrHorz->setPageStep(qMax(1, v.CX / 4));
    ScrHorz->setSingleStep(qMax(1, v.CX / 40));
    ScrVert->setPageStep(qMax(1, v.CY / 4));
    ScrVert->setSingleStep(qMax(1, v.CY / 40));
    ScrHorz->setValue(v.X + v.CX / 2);
    ScrVert->setValue(v.Y + v.CY / 2);
    PntArea->update();
}

// Goes through setValue, so the bar clamps to its limits and valueChanged moves the view and
// repaints. At a view height of 3070 one step is 76 units, and a wheel notch 228.
void TFrmPreview::ScrollBy(QScrollBar *Bar, int Steps)
{
    Bar->setValue(Bar->value() + Steps * Bar->singleStep());
}

void TFrmPreview::PrepareDC(QPainter &DC)
{
    const TViewRect &v = FView.View();
    const int w = qMax(1, PntArea->width()), h = qMax(1, PntArea->height());
    // After this the painter takes paper units and scales them to the area's pixels. Both extents
    // are held at 1 or more, since the mapping divides by the window size.
    DC.setWindow(v.X, v.Y, qMax(1, v.CX), qMax(1, v.CY));
    DC.setViewport(0, 0, w, h);
    DC.setBackgroundMode(Qt::TransparentMode);
    if (!FTrace)
        return;
    const auto ratio = [](double a, double b) { return FloatToStrSep(a / qMax(1.0, b), 8, QLatin1Char('.')); };
    UdpLog(QStringLiteral("WindowExt: %1 x %2 LU  --Mapped--> ViewPortExt: %3 x %4 px  rX: %5  rY: %6  rLU: %7  rpx: %8")
               .arg(v.CX).arg(v.CY).arg(w).arg(h)
               .arg(ratio(v.CX, w), ratio(v.CY, h), ratio(v.CX, v.CY), ratio(w, h)),
           ltInfo, QString::fromLatin1(UdpTraceHost), UdpTracePort);
}

void TFrmPreview::PaintArea(QPainter &DC, const QRect &Clip)
{
    PrepareDC(DC);
    // The exposed pixels in paper units, rounded outwards so that no edge strip is missed.
    const QRect clip = DC.combinedTransform().inverted().mapRect(QRectF(Clip)).toAlignedRect();
    const int pcx = FView.Pcx(), pcy = FView.Pcy();
    // If the exposed part reaches beyond the paper, the surroundings, shadow and sheet are drawn;
    // otherwise a white fill is enough.
    if (clip.left() < 0 || clip.top() < 0 || clip.right() > pcx || clip.bottom() > pcy) {
        DC.fillRect(clip.adjusted(0, 0, 10, 10), palette().window());
        if (clip.right() > pcx || clip.bottom() > pcy) {
            // The shadow: two strips 30 units wide along the right and bottom edges, shifted by 30
            // at their start so that the sheet seems to lie above the ground.
            DC.fillRect(QRect(QPoint(pcx, 30), QPoint(pcx + 30, pcy + 30)), QColor(128, 128, 128));
            DC.fillRect(QRect(QPoint(30, pcy), QPoint(pcx + 30, pcy + 30)), QColor(128, 128, 128));
        }
        DC.setPen(QPen(Qt::black, 0));
        DC.setBrush(Qt::white);
        DC.drawRect(QRect(0, 0, pcx, pcy));
        if (GridOn())
            DrawGrid(DC);
    } else {
        DC.fillRect(clip, Qt::white);
    }
    // A paint event can arrive before AfterShow has opened a page, or after ClosePage; then the
    // empty sheet is all there is to show.
    if (FCurPage <= 0)
        return;
    DC.setPen(QPen(Qt::black, 0));
    // The white brush of the sheet would otherwise fill the shapes that the page draws.
    DC.setBrush(Qt::NoBrush);
    // Exceptions must not pass through Qt's event delivery, so drawing errors end here.
    try {
        Printout->DrawPage(FCurPage, DC);
    } catch (const std::exception &e) {
        // A page that cannot be drawn stays as far as it got; the reason goes to the trace.
        if (FTrace)
            UdpLog(QStringLiteral("Preview: page %1: %2").arg(FCurPage).arg(QString::fromUtf8(e.what())), ltError,
                   QString::fromLatin1(UdpTraceHost), UdpTracePort);
    }
}

// Lines every 10 units, which is a millimetre, up to but not on the page edges.
void TFrmPreview::DrawGrid(QPainter &DC)
{
    const int pcx = FView.Pcx(), pcy = FView.Pcy();
    const auto penOf = [](int i) {
        // The 100 test comes first because multiples of 100 also divide by 50: 200 gets the
        // darkest pen, 150 the middle one and 160 the lightest.
        return QPen(QColorOf(i % 100 == 0 ? 0x8080FF : i % 50 == 0 ? 0xC8C8FF : 0xE6E6FF), 0);
    };
    for (int x = 10; x < pcx; x += 10) {
        DC.setPen(penOf(x));
        DC.drawLine(x, 0, x, pcy);
    }
    for (int y = 10; y < pcy; y += 10) {
        DC.setPen(penOf(y));
        DC.drawLine(0, y, pcx, y);
    }
}

// Starts a mode that ends with the next mouse press in the area. The band is created once, as a
// child of the area, and appears with the first mouse move.
void TFrmPreview::StartZoom()
{
    FZooming = true;
    if (!FRubberBand)
        FRubberBand = new QRubberBand(QRubberBand::Rectangle, PntArea);
    // Without tracking, Qt reports moves only while a button is held, and the band would not
    // follow the mouse.
    PntArea->setMouseTracking(true);
    PntArea->setCursor(Qt::CrossCursor);
}

void TFrmPreview::GotoPage()
{
    // A copy is edited, because ShowPage still needs the old FCurPage to end the right page.
    int page = FCurPage;
    if (TFrmQueryValue::QueryInteger(siLang->GetTextOrDefault(QStringLiteral("IDS_7")), page, true))
        ShowPage(page);
}

void TFrmPreview::PrintPages()
{
    // Presets the print dialog to the page on view.
    Printout->SetFromPage(FCurPage);
    Printout->SetToPage(FCurPage);
    if (!Printout->ExecDlgPrint(this, FCurPage, FCurPage))
        return;
    // Paints at once instead of waiting for the event loop, which the print run holds up.
    repaint();
    QString failure;
    {
        const TPopupScope popup(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), this);
        // A false result and an exception both end as text in failure. The message box comes after
        // the block, when the popup is already gone.
        try {
            if (!Printout->Print())
                failure = siLang->GetTextOrDefault(QStringLiteral("IDS_8"));
        } catch (const EQvuError &e) {
            failure = siLang->GetTextOrDefault(QStringLiteral("IDS_8")) + QStringLiteral("\r\n\r\n") + e.Message();
        } catch (const std::exception &e) {
            failure = siLang->GetTextOrDefault(QStringLiteral("IDS_8")) + QStringLiteral("\r\n\r\n")
                      + QString::fromUtf8(e.what());
        }
        // Opens the shown page again after the print run used the same printout; the view goes
        // back to the whole page.
        ShowPage(FCurPage);
    }
    if (!failure.isEmpty())
        MsgBox(failure, MB_ICONWARNING, this);
}

void TFrmPreview::PrintPdf()
{
    DlgSavePdf->setDirectory(LastPdfDir);
    DlgSavePdf->selectFile(PdfFileNameOf(Printout->JobName()));
    if (DlgSavePdf->exec() != QDialog::Accepted || DlgSavePdf->selectedFiles().isEmpty())
        return;
    const QString file = DlgSavePdf->selectedFiles().first();
    repaint();
    // Remembered before writing, so the folder is kept even if the PDF fails.
    LastPdfDir = QFileInfo(file).absolutePath();
    const TPopupScope popup(siLang->GetTextOrDefault(QStringLiteral("IDS_1")), this);
    QString detail;
    // C++ takes the first handler that fits, so the two PDF errors with their own texts stand
    // ahead of the general ones. An empty detail afterwards means success.
    try {
        PrintToPdf(*Printout, file, TPdfInfo{Printout->JobName(), QString(), QString(), QString()});
    } catch (const EPdfNoPagesError &) {
        detail = siLang->GetTextOrDefault(QStringLiteral("IDS_9"));
    } catch (const EPdfWriteError &) {
        detail = siLang->GetTextOrDefault(QStringLiteral("IDS_6"));
    } catch (const EQvuError &e) {
        detail = e.Message();
    } catch (const std::exception &e) {
        detail = QString::fromUtf8(e.what());
    }
    ShowPage(FCurPage);
    if (!detail.isEmpty()) {
        MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_4")),
                siLang->GetTextOrDefault(QStringLiteral("IDS_5")) + QStringLiteral(":\r\n\r\n") + detail, QString(),
                MB_ICONWARNING, this);
        return;
    }
    // The default button repeats the last choice: -2 opens the file and sets the flag, -1 clears
    // it, and another answer leaves it as it was.
    const int answer = MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_2")), file,
                               siLang->GetTextOrDefault(QStringLiteral("IDS_3")),
                               MB_ICONINFORMATION | (PdfViewDefault ? MB_DEFBUTTON2 : MB_DEFBUTTON1), this);
    if (answer == -2) {
        PdfViewDefault = true;
        ShellOpenFile(file, this);
    } else if (answer == -1) {
        PdfViewDefault = false;
    }
}

bool TFrmPreview::eventFilter(QObject *Watched, QEvent *Event)
{
    // Key preview: the window sees the keys of its controls first.
    if (Event->type() == QEvent::KeyPress && Watched != this) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // The window's handler is called directly; if it leaves the event unaccepted, the control
        // receives it as usual.
        keyPressEvent(key);
        if (key->isAccepted())
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Also runs for keys whose action is disabled: PageUp on page 1 arrives here, and ShowPage clamps
// the 0 back to 1.
void TFrmPreview::keyPressEvent(QKeyEvent *Event)
{
    // The keypad flag is dropped so that it does not spoil the exact comparisons for D and P.
    const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
    // Accepted up front, so each case can simply return; eventFilter reads this flag. Keys that
    // reach the end are set back to ignored before QDialog sees them.
    Event->accept();
    switch (Event->key()) {
    case Qt::Key_PageUp: ShowPage(FCurPage - 1); return;
    case Qt::Key_PageDown: ShowPage(FCurPage + 1); return;
    case Qt::Key_Left: ScrollBy(ScrHorz, -1); return;
    case Qt::Key_Right: ScrollBy(ScrHorz, 1); return;
    case Qt::Key_Up: ScrollBy(ScrVert, -1); return;
    case Qt::Key_Down: ScrollBy(ScrVert, 1); return;
    case Qt::Key_Escape: reject(); return;
    case Qt::Key_0: FView.ZoomPage(); Apply(true); return;
    case Qt::Key_1: FView.Zoom11(); Apply(true); return;
    case Qt::Key_2:
    case Qt::Key_Asterisk: FView.ZoomWidth(); Apply(true); return;
    case Qt::Key_Plus: Apply(FView.ZoomLarger()); return;
    case Qt::Key_Minus: Apply(FView.ZoomSmaller()); return;
    case Qt::Key_D:
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::ControlModifier) {
            PrintPages();
            return;
        }
        break;
    case Qt::Key_P:
        if (mods == Qt::ControlModifier) {
            PrintPages();
            return;
        }
        break;
    default: break;
    }
    Event->ignore();
    QDialog::keyPressEvent(Event);
}
