/*
 * Shows a message box with one or two texts, up to three buttons and an optional check box, sized
 * to its contents. Setup does all the work before the box appears: it prepares and measures the
 * texts, has SetupButtons fill the buttons, and then derives every size from both. PaintText later
 * draws with the fonts, flags and heights that Setup stored, so measuring and painting must stay
 * in step. A button, Esc or the close box ends exec with a result, which the static Execute
 * returns after restoring cursor and check-box state. The language dispatcher and the button
 * captions are shared by all boxes.
 */
#include "qvu/ui/QvuFrmMsgBox.h"

#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuTranslation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

// Starting values of the captions. LoadButtonTexts overwrites them whenever a box is built or the
// language changes; a caption with an empty translation keeps the value it had.
QString CBtnText_OK = QStringLiteral("&OK");
QString CBtnText_Cancel = QStringLiteral("&Abbrechen");
QString CBtnText_Retry = QStringLiteral("&Wiederholen");
QString CBtnText_Ignore = QStringLiteral("&Ignorieren");
QString CBtnText_Yes = QStringLiteral("&Ja");
QString CBtnText_No = QStringLiteral("&Nein");

namespace {

// Design geometry of the window (client coordinates).
constexpr int DesignClientWidth = 479;
constexpr int DesignClientHeight = 137;
constexpr int IconLeft = 12, IconTop = 16, IconSize = 32;
constexpr int BoxLeft = 60, BoxTop = 16, DesignBoxWidth = 405, DesignBoxHeight = 33;
constexpr int ButtonsHeight = 47, DsaHeight = 25;
constexpr int ButtonTop = 11, ButtonWidth = 85, ButtonHeight = 25;
// Left edges for buttons of the standard width: 85 pixels each with a gap of 15. SetupButtons
// works out other positions when a caption needs wider buttons.
constexpr int ButtonLefts[3] = {60, 160, 260};

// Used both for measuring in Setup and for drawing in PaintText. With different flags the lines
// would wrap differently and the measured heights would not fit.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

const QColor ColoredBackground(255, 255, 128); // $0080FFFF
const QColor HeadlineColor(9, 83, 128);

// Not owned. The QPointer turns null when the dispatcher is destroyed, and LangDispatcher then
// falls back to the one of DmLangQvu.
QPointer<TLangDispatcher> MsgBoxDispatcher;

// Qt draws line breaks from "\n"; the window keeps the texts with CR LF for copying.
QString DisplayText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

// Falls back from the widget's screen to the primary one and at last to a fixed size, so the size
// limits in Setup have a real rectangle to work with.
QRect ScreenRect(const QWidget *w)
{
    if (const QScreen *s = w->screen())
        return s->geometry();
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry();
    return QRect(0, 0, 1024, 768);
}

} // namespace

// The area the texts are painted on (inside the scroll box).
class TMsgBoxPaintBox : public QWidget
{
public:
    TMsgBoxPaintBox(TFrmMsgBox *form, QWidget *parent) : QWidget(parent), FForm(form) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FForm->PaintText(p, width());
    }

private:
    TFrmMsgBox *FForm;
};

// Without an Owner the box belongs to the main window, which may be missing too; parentWidget() is
// then null, and the window flags and showEvent depend on that. FTextFont belongs to the box and
// is freed in the destructor.
TFrmMsgBox::TFrmMsgBox(QWidget *Owner)
    : QDialog(Owner ? Owner : AppMainForm()), FTextFont(new QFont)
{
    setObjectName(QStringLiteral("FrmMsgBox"));
    setWindowTitle(QStringLiteral("Message Box"));
    // A box with no window to belong to (before the main window, as when a second start is
    // refused) is a window of its own, which the window manager frames, lists and raises; as
    // a dialog it would belong to Qt's hidden leader window, and a window manager such as twm
    // shows it without a title and in no list, so another program's window that comes up
    // later hides it for good.
    setWindowFlags((parentWidget() ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    setAutoFillBackground(true);

    ImgIcon = new QLabel(this);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    ImgIcon->setGeometry(IconLeft, IconTop, IconSize, IconSize);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Setup sizes the paint box itself, taller than the viewport when the text must scroll; a
    // resizable widget would be fitted to the viewport by the scroll area.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setGeometry(BoxLeft, BoxTop, DesignBoxWidth, DesignBoxHeight);
    ScrollBox->viewport()->setAutoFillBackground(false);
    PaintBox = new TMsgBoxPaintBox(this, ScrollBox);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    ScrollBox->setWidget(PaintBox);

    PnlButtons = new QWidget(this);
    PnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    Button1 = new QPushButton(PnlButtons);
    Button2 = new QPushButton(PnlButtons);
    Button3 = new QPushButton(PnlButtons);
    QPushButton *buttons[] = {Button1, Button2, Button3};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        buttons[i]->setGeometry(ButtonLefts[i], ButtonTop, ButtonWidth, ButtonHeight);
        buttons[i]->setAutoDefault(true);
        // The result is looked up at the moment of the click, so SetupButtons can assign other
        // results without connecting again.
        connect(buttons[i], &QPushButton::clicked, this, [this, i] { done(FButtonResults[i]); });
    }

    PnlDsa = new QWidget(this);
    PnlDsa->setObjectName(QStringLiteral("PnlDsa"));
    ChkDsa = new QCheckBox(PnlDsa);
    ChkDsa->setObjectName(QStringLiteral("ChkDsa"));
    ChkDsa->setGeometry(BoxLeft, 1, DesignBoxWidth, DsaHeight - 2);

    TimBlink = new QTimer(this);
    TimBlink->setObjectName(QStringLiteral("TimBlink"));
    TimBlink->setInterval(500);
    connect(TimBlink, &QTimer::timeout, this, &TFrmMsgBox::TimBlinkTimer);
    // Runs in every box; TimBlinkTimer does nothing on a tick unless moBlink or moFlash is set.
    TimBlink->start();

    MnuText = new QMenu(this);
    MnuText->setObjectName(QStringLiteral("MnuText"));
    MnuCopy = new QAction(this);
    MnuCopy->setObjectName(QStringLiteral("MnuCopy"));
    MnuText->addAction(MnuCopy);
    connect(MnuCopy, &QAction::triggered, this, &TFrmMsgBox::CopyToClipboard);
    PaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { MnuText->popup(PaintBox->mapToGlobal(pos)); });

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmMsgBox.lang"), LangDispatcher(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    ChkDsa->setText(siLang->GetTextOrDefault(QStringLiteral("ChkDsa_Caption")));
    LoadButtonTexts();
    // A language change while the box is open fills the captions anew and repeats SetupButtons
    // with the buttons and flags kept from Setup.
    connect(siLang, &TSiLang::LanguageChanged, this, [this] {
        LoadButtonTexts();
        SetupButtons(FButtons, FFlags);
    });

    resize(DesignClientWidth, DesignClientHeight);
}

TFrmMsgBox::~TFrmMsgBox()
{
    delete FTextFont;
}

TLangDispatcher *TFrmMsgBox::LangDispatcher()
{
    return MsgBoxDispatcher ? MsgBoxDispatcher.data() : DmLangQvu()->LangDisp();
}

void TFrmMsgBox::SetLangDispatcher(TLangDispatcher *Dispatcher)
{
    MsgBoxDispatcher = Dispatcher;
}

void TFrmMsgBox::LoadButtonTexts()
{
    const struct { QString *text; const char *id; } captions[] = {
        {&CBtnText_OK, "CBtnText_OK"},         {&CBtnText_Cancel, "CBtnText_Cancel"},
        {&CBtnText_Retry, "CBtnText_Retry"},   {&CBtnText_Ignore, "CBtnText_Ignore"},
        {&CBtnText_Yes, "CBtnText_Yes"},       {&CBtnText_No, "CBtnText_No"},
    };
    // Each id is the name of its variable. An empty translation is skipped, so a button cannot
    // lose its caption and with it, in SetupButtons, its place in the window.
    for (const auto &c : captions) {
        const QString text = siLang->GetTextOrDefault(QLatin1String(c.id));
        if (!text.isEmpty())
            *c.text = text;
    }
}

// Brings a text into the form in which it is kept and copied: line breaks as CR LF, no blanks or
// control characters at the end, and other control characters made visible. "A", tab, "B", CR LF
// becomes "A^IB": the break at the end is cut off, and the tab, code 9, turns into "^" and
// character 73, "I". Leading blanks stay.
QString TFrmMsgBox::PrepareText(const QString &Text)
{
    QString s = Text;
    // The pair is replaced before the single CR; the other way round each CR LF would become two
    // line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] <= QLatin1Char(' '))
        --end;
    s.truncate(end);
    QString result;
    result.reserve(s.size() + 16);
    for (const QChar c : std::as_const(s)) {
        if (c == QLatin1Char('\n'))
            result += QLatin1String("\r\n");
        else if (c.unicode() < 32) {
            result += QLatin1Char('^');
            result += QChar(c.unicode() + 64);
        } else
            result += c;
    }
    return result;
}

// Must run before exec. The order inside matters: texts and fonts are needed for measuring, and
// the buttons must have their final places before the window's width can follow from them.
void TFrmMsgBox::Setup(const QString &AText, const QString &AText2, const QString &ACaption,
                       const QString &AButtons, unsigned Flags, const QString &DsaText, bool DsaFlag,
                       TMsgBoxOptions Options)
{
    setWindowTitle(ACaption.isEmpty() ? AppTitle() : ACaption);
    if (QWidget *mainForm = AppMainForm())
        setFont(mainForm->font());
    *FTextFont = font();

    FText = PrepareText(AText);
    FText2 = PrepareText(AText2);
    // With a second text the first becomes a headline at one and a half times the size, rounded
    // down: 10 points give 15, 9 points give 13. A font set in pixels reports a point size of -1,
    // so its pixel size is scaled instead.
    if (!FText2.isEmpty()) {
        if (FTextFont->pointSize() > 0)
            FTextFont->setPointSize(FTextFont->pointSize() * 15 / 10);
        else
            FTextFont->setPixelSize(FTextFont->pixelSize() * 15 / 10);
        FTextFont->setBold(false);
        FTextFont->setItalic(false);
        FTextFont->setUnderline(false);
        FTextFont->setStrikeOut(false);
    }

    FFlags = Flags;
    FOptions = Options;
    FGeblunken = true;
    FFlashed = false;
    if (Options & moColored) {
        for (QWidget *w : {static_cast<QWidget *>(this), PnlButtons, PnlDsa}) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, ColoredBackground);
            w->setPalette(pal);
            w->setAutoFillBackground(true);
        }
    }

    // The value -1 stands for no icon. The label is then empty, but the text still starts at the
    // same left edge.
    QStyle::StandardPixmap icon = QStyle::StandardPixmap(-1);
    switch (Flags & MB_ICONMASK) {
    case MB_ICONWARNING: icon = QStyle::SP_MessageBoxWarning; break;
    case MB_ICONERROR: icon = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONQUESTION: icon = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONINFORMATION: icon = QStyle::SP_MessageBoxInformation; break;
    default: break;
    }
    ImgIcon->setPixmap(icon == QStyle::StandardPixmap(-1) ? QPixmap()
                                                          : style()->standardIcon(icon, nullptr, this).pixmap(IconSize, IconSize));
    ImgIcon->setVisible(true);

    // Measuring the texts at the design width of the scroll box.
    const QRect bounds(0, 0, DesignBoxWidth, 1000000);
    const QRect r1 = QFontMetrics(*FTextFont).boundingRect(bounds, TextFlags, DisplayText(FText));
    FH1 = FText.isEmpty() ? 0 : r1.height();
    int textWidth = FText.isEmpty() ? 0 : r1.width();
    if (!FText2.isEmpty()) {
        const QFontMetrics fm(font());
        const QRect r2 = fm.boundingRect(bounds, TextFlags, DisplayText(FText2));
        FH2 = r2.height();
        textWidth = qMax(textWidth, r2.width());
        // The gap between the two texts is one line of the normal font, measured on letters that
        // reach both above and below.
        FGap = fm.boundingRect(QStringLiteral("Ägy")).height();
    } else {
        FH2 = 0;
        FGap = 0;
    }
    const int textHeight = FH1 + FGap + FH2;

    // The scroll box grows with the text, the window staying 200 px below the screen height.
    const QRect screen = ScreenRect(this);
    const int frameHeight = frameGeometry().height() - height();
    const int frameWidth = frameGeometry().width() - width();
    // On a screen 1080 pixels high, with a frame height of 0, this gives 1080 + 33 - 137 - 200 =
    // 776. A text of 20 pixels keeps the box at 33, one of 500 makes it 500, and one of 900 stops
    // at 776 and scrolls.
    const int maxBoxHeight = screen.height() + DesignBoxHeight - (DesignClientHeight + frameHeight) - 200;
    const int boxHeight = textHeight > DesignBoxHeight ? qMin(textHeight, maxBoxHeight) : DesignBoxHeight;
    const bool scrolls = textHeight > boxHeight;

    const bool dsa = !DsaText.isEmpty();
    PnlDsa->setVisible(dsa);
    if (dsa) {
        ChkDsa->setText(DsaText);
        ChkDsa->setChecked(DsaFlag);
    }
    // A single line without check box gives 0 + 16 + 33 + 47 + 20 = 116 pixels; the check box adds
    // 25 and makes it 141.
    const int clientHeight = (dsa ? DsaHeight : 0) + BoxTop + boxHeight + ButtonsHeight + 20;

    FButtons = AButtons;
    // Comes before the width is worked out, which reads the buttons' positions and whether they
    // are hidden.
    SetupButtons(AButtons, Flags);

    int clientWidth = DesignClientWidth;
    int boxWidth = DesignBoxWidth;
    // With a check box the width stays at the design value. Otherwise it follows the wider of text
    // and buttons: a text of 200 pixels over a single OK button, which ends at 145, gives a box of
    // 200 and a window of 60 + 200 + 12 = 272.
    if (!dsa) {
        int buttonsRight = 0;
        // Tests isHidden because isVisible is false for all children as long as the window itself
        // is not shown. QRect::right() lies one pixel inside the edge, hence the + 1.
        for (QPushButton *b : {Button1, Button2, Button3})
            if (!b->isHidden())
                buttonsRight = qMax(buttonsRight, b->geometry().right() + 1);
        boxWidth = qMax(textWidth, buttonsRight - BoxLeft);
        if (scrolls) // the scroll bar must not cover the text
            boxWidth += ScrollBox->verticalScrollBar()->sizeHint().width();
        boxWidth = qMin(boxWidth, screen.width() + DesignBoxWidth - (DesignClientWidth + frameWidth) - 200);
        clientWidth = BoxLeft + boxWidth + 12;
    }
    setFixedSize(clientWidth, clientHeight);
    ScrollBox->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    ScrollBox->setGeometry(BoxLeft, BoxTop, boxWidth, boxHeight);
    const int paintWidth = boxWidth - (scrolls ? ScrollBox->verticalScrollBar()->sizeHint().width() : 0);
    // At least as tall as the scroll box, so that the copy menu also opens below a short text.
    PaintBox->resize(paintWidth, qMax(textHeight, boxHeight));
    // The panels are stacked from the bottom, the check box lowest. At a height of 141 it starts
    // at 116 and the buttons at 69; without it the height is 116 and the buttons start at 69 as
    // well.
    PnlDsa->setGeometry(0, clientHeight - (dsa ? DsaHeight : 0), clientWidth, DsaHeight);
    PnlButtons->setGeometry(0, clientHeight - (dsa ? DsaHeight : 0) - ButtonsHeight, clientWidth, ButtonsHeight);

    if ((Flags & MB_MODEMASK) == MB_SYSTEMMODAL || (Flags & MB_MODEMASK) == MB_TASKMODAL || (Flags & MB_TOPMOST))
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (Options & moBeep)
        QApplication::beep();
}

// Sets captions, results, positions and default button, either from AButtons, captions separated
// by "|", or from the type in Flags. Own buttons return -1, -2 and -3 by position, which tells
// them apart from the ID constants. An empty field hides its button but keeps the numbering:
// "Save||Discard" shows two buttons with the results -1 and -3.
void TFrmMsgBox::SetupButtons(const QString &AButtons, unsigned Flags)
{
    struct TBtn { QString caption; int result; };
    QList<TBtn> btns;
    int cancelIndex = -1; // the button Esc presses
    FHasCloseBox = true;
    if (!AButtons.isEmpty()) {
        const QStringList fields = AButtons.split(QLatin1Char('|'));
        for (int i = 0; i < 3 && i < fields.size(); ++i)
            btns.append({fields[i], -(i + 1)});
        // Esc presses the last button. Of more than three fields only the first three are used,
        // the last one is not among them, and Esc then has no button.
        if (fields.size() <= 3)
            cancelIndex = int(fields.size()) - 1;
    } else {
        switch (Flags & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE:
            btns = {{CBtnText_Cancel, IDABORT}, {CBtnText_Retry, IDRETRY}, {CBtnText_Ignore, IDIGNORE}};
            // One of the three answers must be given: there is no close box, and cancelIndex stays
            // -1, so Esc does nothing.
            FHasCloseBox = false;
            break;
        case MB_OKCANCEL:
            btns = {{CBtnText_OK, IDOK}, {CBtnText_Cancel, IDCANCEL}};
            cancelIndex = 1;
            break;
        case MB_RETRYCANCEL:
            btns = {{CBtnText_Retry, IDRETRY}, {CBtnText_Cancel, IDCANCEL}};
            cancelIndex = 1;
            break;
        case MB_YESNO:
            btns = {{CBtnText_Yes, IDYES}, {CBtnText_No, IDNO}};
            cancelIndex = 1;
            break;
        case MB_YESNOCANCEL:
            btns = {{CBtnText_Yes, IDYES}, {CBtnText_No, IDNO}, {CBtnText_Cancel, IDCANCEL}};
            cancelIndex = 2;
            break;
        default:
            // Plain OK boxes and unknown types get this button. Esc presses it and returns IDOK,
            // whereas the close box returns IDCANCEL.
            btns = {{CBtnText_OK, IDOK}};
            cancelIndex = 0;
            break;
        }
    }
    // Changed only when it differs, because setting a window flag hides a visible window, and this
    // method also runs while the box is open when the language changes.
    if (windowFlags().testFlag(Qt::WindowCloseButtonHint) != FHasCloseBox)
        setWindowFlag(Qt::WindowCloseButtonHint, FHasCloseBox);

    QPushButton *buttons[] = {Button1, Button2, Button3};
    int needed = 0;
    for (int i = 0; i < 3; ++i) {
        const bool used = i < btns.size() && !btns[i].caption.isEmpty();
        buttons[i]->setText(i < btns.size() ? btns[i].caption : QString());
        buttons[i]->setHidden(!used);
        FButtonResults[i] = i < btns.size() ? btns[i].result : 0;
        if (used)
            needed = qMax(needed, qMax(buttons[i]->fontMetrics().horizontalAdvance(btns[i].caption) + 8,
                                       buttons[i]->sizeHint().width()));
    }
    int width = ButtonWidth;
    if (Button1->width() < needed)
        width = needed;
    int left = ButtonLefts[0];
    for (int i = 0; i < 3; ++i) {
        // Widened buttons move along: at a width of 100 they start at 60, 176 and 292. A hidden
        // button keeps its slot, so the ones after it do not move up.
        const int x = width == ButtonWidth ? ButtonLefts[i] : left;
        buttons[i]->setGeometry(x, ButtonTop, width, ButtonHeight);
        left = x + width + 16;
    }
    // Stays null when no button stands for cancelling or when that button is hidden; keyPressEvent
    // then ignores Esc.
    FCancelButton = cancelIndex >= 0 && cancelIndex < 3 && !buttons[cancelIndex]->isHidden()
                        ? buttons[cancelIndex] : nullptr;

    // The button asked for in Flags gets focus and default state only if it is shown; otherwise
    // the first one does.
    QPushButton *focused = Button1;
    if ((Flags & MB_DEFMASK) == MB_DEFBUTTON2 && !Button2->isHidden())
        focused = Button2;
    else if ((Flags & MB_DEFMASK) == MB_DEFBUTTON3 && !Button3->isHidden())
        focused = Button3;
    for (QPushButton *b : buttons)
        b->setDefault(b == focused);
    focused->setFocus();
}

bool TFrmMsgBox::DsaChecked() const
{
    return ChkDsa->isChecked();
}

// Called by the paint box with its own width. The first text starts at the top, the second below
// it and the gap: with FH1 = 24 and FGap = 16 it starts at 40. Both heights come from Setup.
void TFrmMsgBox::PaintText(QPainter &p, int width)
{
    const QColor fontColor = palette().color(QPalette::WindowText);
    const bool colored = FOptions & moColored;
    p.setFont(*FTextFont);
    // The coloured background is the same under every theme, so the text on it is a fixed black;
    // the palette's text colour might be a light one.
    p.setPen(colored ? QColor(Qt::black) : (FText2.isEmpty() ? fontColor : HeadlineColor));
    p.drawText(QRect(0, 0, width, FH1 + 1), TextFlags | Qt::TextDontClip, DisplayText(FText));
    if (!FText2.isEmpty()) {
        p.setFont(font());
        p.setPen(colored ? QColor(Qt::black) : fontColor);
        p.drawText(QRect(0, FH1 + FGap, width, PaintBox->height() - FH1 - FGap), TextFlags | Qt::TextDontClip,
                   DisplayText(FText2));
    }
}

void TFrmMsgBox::TimBlinkTimer()
{
    if (FOptions & moBlink) {
        FGeblunken = !FGeblunken;
        ImgIcon->setVisible(FGeblunken);
        ImgIcon->repaint();
    }
    // The alert is raised once per box, at a timer tick and not in Setup, where the window is not
    // shown yet.
    if ((FOptions & moFlash) && !FFlashed) {
        QApplication::alert(this);
        FFlashed = true;
    }
}

void TFrmMsgBox::CopyToClipboard()
{
    // Copies the prepared texts, with CR LF and visible control characters, separated by an empty
    // line when there are two. Title and buttons are not copied.
    QString text;
    if (!FText.isEmpty() && !FText2.isEmpty())
        text = FText + QLatin1String("\r\n\r\n") + FText2;
    else
        text = FText.isEmpty() ? FText2 : FText;
    QGuiApplication::clipboard()->setText(text + QLatin1String("\r\n"));
    QApplication::beep();
}

void TFrmMsgBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // click() takes the same way as the mouse, so Esc returns the button's own result. The key
        // is accepted even without such a button; passed on, it would make QDialog call reject().
        if (FCancelButton && !FCancelButton->isHidden())
            FCancelButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmMsgBox::closeEvent(QCloseEvent *event)
{
    if (FHasCloseBox) {
        setResult(IDCANCEL);
        event->accept();
        QDialog::done(IDCANCEL);
    } else {
        event->ignore();
    }
}

void TFrmMsgBox::reject()
{
    // Returns IDCANCEL where QDialog would return 0, so callers get a known ID. A box without
    // close box cannot be dismissed this way.
    if (FHasCloseBox)
        QDialog::done(IDCANCEL);
}

void TFrmMsgBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Events from the window system, such as restoring a minimised window, must not centre the box
    // again after the user has moved it.
    if (event->spontaneous())
        return;
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry() : ScreenRect(this);
    move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    if ((FFlags & MB_SETFOREGROUND) || !parentWidget()) {
        raise();
        activateWindow();
    }
}

// ---- Execute ------------------------------------------------------------------------------

int TFrmMsgBox::Execute(const QString &AText, const QString &ACaption, unsigned Flags, TMsgBoxOptions Options)
{
    bool dsa = false;
    return Execute(AText, ACaption, Flags, QString(), dsa, Options);
}

int TFrmMsgBox::Execute(const QString &AText, const QString &ACaption, unsigned Flags, const QString &DsaText,
                        bool &DsaFlag, TMsgBoxOptions Options)
{
    return qAbs(Execute(AText, QString(), ACaption, QString(), Flags, DsaText, DsaFlag, nullptr, Options));
}

int TFrmMsgBox::Execute(const QString &AText, const QString &AText2, const QString &ACaption,
                        const QString &AButtons, unsigned Flags, const QString &DsaText, bool &DsaFlag,
                        QWidget *Owner, TMsgBoxOptions Options)
{
    // The box can be destroyed while exec runs, for example together with its owner. The QPointer
    // is then null, the result is IDCANCEL and DsaFlag keeps its value.
    QPointer<TFrmMsgBox> form = new TFrmMsgBox(Owner);
    // Cursor and check-box state are given back also when showing fails.
    struct TRestore
    {
        QPointer<TFrmMsgBox> &form;
        bool &dsaFlag;
        Qt::CursorShape cursor = ScreenCursor();
        ~TRestore()
        {
            SetScreenCursor(cursor);
            if (form)
                dsaFlag = form->DsaChecked();
            delete form.data();
        }
    } restore{form, DsaFlag};
    form->Setup(AText, AText2, ACaption, AButtons, Flags, DsaText, DsaFlag, Options);
    SetScreenCursor(Qt::ArrowCursor);
    const int result = form->exec();
    return form ? result : IDCANCEL;
}

// ---- Routines installed into the message-box routing ---------------------------------------

int ShowMsgBox(const QString &Text, unsigned Flags, QWidget *Owner)
{
    bool dsa = false;
    return qAbs(TFrmMsgBox::Execute(Text, QString(), AppTitle(), QString(), Flags, QString(), dsa, Owner, {}));
}

// Returns the result unchanged, so callers see the negative numbers of their own buttons: -1 for
// the first. ShowMsgBox passes no captions of its own and returns only ID values.
int MsgBoxDetail(const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags, QWidget *Owner)
{
    bool dsa = false;
    return TFrmMsgBox::Execute(Text, Text2, AppTitle(), Buttons, Flags, QString(), dsa, Owner, {});
}

int MsgBoxDsa(const QString &Text, const QString &DsaText, bool &DsaFlag, unsigned Flags, TMsgBoxOptions Options)
{
    return TFrmMsgBox::Execute(Text, AppTitle(), Flags, DsaText, DsaFlag, Options);
}

// Points both hooks of the routing at the window above; calls that go through MsgBoxProc or
// MsgBox2Proc reach it only after this has run.
void InstallMsgBoxRoutines()
{
    MsgBoxProc = ShowMsgBox;
    MsgBox2Proc = MsgBoxDetail;
}
