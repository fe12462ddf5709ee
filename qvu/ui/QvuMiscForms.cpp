/*
 * Stores and restores window placements and control sizes, adjusts controls and their focus, and
 * starts the remote support client. A placement travels as one comma-separated text: saving takes
 * the window's area relative to its monitor, and restoring parses it, picks a monitor and clamps
 * the rectangle before applying it. Entries are keyed by object names, so renaming a form or a
 * container loses what was stored for it. The placement and size functions take an optional
 * settings store and fall back to the program's registry store. Remote support instead looks
 * through all existing stores, for the client's path and for the proxy with the highest priority.
 */
#include "qvu/ui/QvuMiscForms.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/settings/QvuStoredPassword.h"
#include "qvu/ui/QvuMisc.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>

#include <climits>

namespace {

// Joins the parts of a settings key: section, entry name and, for reads, an optional default
// value. It must stay above RemoteSection, which is built from it when the program starts.
const QString Cr(SettingsFieldSep);

// May still return null when the program has no registry store; callers test for it.
TSettings *StoreOr(TSettings *Settings)
{
    return Settings ? Settings : AppRegSettings();
}

// The monitor that holds the rectangle's centre, else the one nearest to it.
QScreen *NearestScreen(const QRect &rect)
{
    const QPoint c = rect.center();
    if (QScreen *s = QGuiApplication::screenAt(c))
        return s;
    // Reached when the centre lies on no screen, for instance after a monitor was unplugged. The
    // primary screen is the answer only if the list is empty.
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestDistance = -1;
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // The distance per axis is 0 while the centre is within the screen's span. For a screen
        // spanning 0 to 1919 and a centre at x 2000, dx is 81; with dy 0 the squared distance is
        // 6561. 64-bit values keep the squares from overflowing.
        const qint64 dx = c.x() < g.left() ? g.left() - c.x() : c.x() > g.right() ? c.x() - g.right() : 0;
        const qint64 dy = c.y() < g.top() ? g.top() - c.y() : c.y() > g.bottom() ? c.y() - g.bottom() : 0;
        const qint64 d = dx * dx + dy * dy;
        // The strict comparison keeps the first screen in the list when two are equally near.
        if (bestDistance < 0 || d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

// A window is fixed when its minimum and maximum sizes are equal or when it carries the fixed-size
// dialog hint.
bool Sizeable(const QWidget *Form)
{
    return Form->minimumSize() != Form->maximumSize() && !(Form->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

// Fields count from 1. An empty, non-numeric or too large field gives def: "3000000000" parses as
// 64 bits but does not fit an int, so it is refused rather than cut off.
int FieldInt(const QString &text, int index, int def)
{
    qint64 v = 0;
    const QString f = GetField(text, QStringLiteral(","), index).trimmed();
    bool ok = false;
    v = f.toLongLong(&ok);
    return ok && v >= INT_MIN && v <= INT_MAX ? int(v) : def;
}

// Gives a key such as section, separator, "MainForm.Panel.Grid.Width", so equally named controls
// in different named containers keep separate entries.
QString SizeEntry(const TSettings *s, const QWidget *Control, const char *what)
{
    return s->FormSection() + Cr + ControlPath(Control) + QLatin1Char('.') + QLatin1String(what);
}

void SetBackground(QWidget *Control, bool Normal)
{
    QPalette p = Control->palette();
    const QPalette app = QApplication::palette();
    // The colours come from the application's palette, not the control's own, so switching back
    // restores the normal background even after repeated calls.
    p.setColor(QPalette::Base, Normal ? app.color(QPalette::Base) : app.color(QPalette::Button));
    Control->setPalette(p);
}

} // namespace

// ---- Form placement -----------------------------------------------------------------------

TFormPlacement ParseFormPlacement(const QString &Text)
{
    // "10,20,800,600,2," gives Left 10, Top 20, Width 800, Height 600, State 2 (maximised) and
    // Monitor -1, because the last field is empty. Missing numbers become 0, which
    // RestoreFormPlacement takes as no usable size.
    TFormPlacement p;
    p.Left = FieldInt(Text, 1, 0);
    p.Top = FieldInt(Text, 2, 0);
    p.Width = FieldInt(Text, 3, 0);
    p.Height = FieldInt(Text, 4, 0);
    p.State = FieldInt(Text, 5, 0);
    if (p.State < 0 || p.State > 2)
        p.State = 0;
    p.Monitor = FieldInt(Text, 6, -1);
    return p;
}

QString FormPlacementText(const TFormPlacement &Placement)
{
    // The field order must match ParseFormPlacement. A negative monitor is written as an empty
    // field, which reads back as -1.
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(Placement.Left)
        .arg(Placement.Top)
        .arg(Placement.Width)
        .arg(Placement.Height)
        .arg(Placement.State)
        .arg(Placement.Monitor < 0 ? QString() : QString::number(Placement.Monitor));
}

int PlacementSaveOffset(int Offset, int Size)
{
    // A window more than half outside to the left or top is stored at 0: with a width of 800, -400
    // is kept and -401 becomes 0.
    return Offset < -(Size / 2) ? 0 : Offset;
}

QRect ClampPlacement(const QRect &Stored, const QSize &Monitor)
{
    // Per axis, for a monitor 1920 wide and a window 800 wide: -401 becomes 0, 1900 is kept
    // although only 20 pixels show, and 1920 becomes 960. A window 2000 wide is cut to 1900. The
    // half-size test uses the stored size, not the reduced one.
    const auto clamp = [](int pos, int size, int monitor, int &newSize) {
        if (pos < -(size / 2))
            pos = 0;
        else if (pos >= monitor)
            pos = monitor / 2;
        newSize = size > monitor ? monitor - 20 : size;
        return pos;
    };
    int w = 0, h = 0;
    const int left = clamp(Stored.x(), Stored.width(), Monitor.width(), w);
    const int top = clamp(Stored.y(), Stored.height(), Monitor.height(), h);
    return QRect(left, top, w, h);
}

void SaveFormPlacement(QWidget *Form, TSettings *Settings)
{
    TSettings *s = StoreOr(Settings);
    if (!s || !Form)
        return;
    // The window's own area without the window manager's frame: that is what a restore can
    // set before the window is shown, when the frame is not known yet.
    const QRect area = Form->geometry();
    // The frame decides which screen the window belongs to, while the stored numbers describe the
    // inner area. They are relative to the screen's corner, so they stay valid when the monitors
    // are rearranged.
    QScreen *screen = NearestScreen(Form->frameGeometry());
    TFormPlacement p;
    if (screen) {
        const QRect mon = screen->geometry();
        p.Left = PlacementSaveOffset(area.x() - mon.x(), area.width());
        p.Top = PlacementSaveOffset(area.y() - mon.y(), area.height());
        // The index is written for secondary screens only. Without one, a later restore places a
        // dialog on the main form's monitor.
        if (screen != QGuiApplication::primaryScreen())
            p.Monitor = int(QGuiApplication::screens().indexOf(screen));
    }
    p.Width = area.width();
    p.Height = area.height();
    const Qt::WindowStates state = Form->windowState();
    // Minimised wins when a window is both minimised and maximised.
    p.State = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    s->WrString(s->FormSection() + Cr + Form->objectName(), FormPlacementText(p));
}

bool RestoreFormPlacement(QWidget *Form, TSettings *Settings)
{
    TSettings *s = StoreOr(Settings);
    if (!s || !Form)
        return false;
    // Nothing stored leaves the window as it is, and false lets the caller choose its own
    // placement.
    const QString text = s->RdString(s->FormSection() + Cr + Form->objectName());
    if (text.isEmpty())
        return false;
    const TFormPlacement p = ParseFormPlacement(text);

    // The monitor: the stored one when it exists (the window is first moved fully onto it);
    // else a form other than the main form goes to the main form's monitor.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *target = nullptr;
    // The stored index may point past the list when a monitor has been removed since; the other
    // branches then choose.
    if (p.Monitor >= 0 && p.Monitor < screens.size()) {
        target = screens.at(p.Monitor);
        const QRect mon = target->geometry();
        QRect frame = Form->frameGeometry();
        // For a monitor from 0 to 1919 and a frame 800 wide, the left edge may go up to 1120. The
        // inner qMax keeps the upper bound from dropping below the lower one when the frame is
        // wider than the monitor; the window then starts at the monitor's left edge.
        frame.moveLeft(qBound(mon.left(), frame.left(), qMax(mon.left(), mon.right() - frame.width() + 1)));
        frame.moveTop(qBound(mon.top(), frame.top(), qMax(mon.top(), mon.bottom() - frame.height() + 1)));
        Form->move(frame.topLeft());
    } else if (AppMainForm() && AppMainForm() != Form) {
        target = NearestScreen(AppMainForm()->frameGeometry());
    } else {
        target = NearestScreen(Form->frameGeometry());
    }

    if (p.State == 0) {
        // The minimised and maximised states are cleared first, so that the geometry set below
        // applies to a normal window.
        Form->setWindowState(Form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        if (target) {
            const QRect mon = target->geometry();
            const QRect r = ClampPlacement(QRect(p.Left, p.Top, p.Width, p.Height), mon.size());
            // A fixed-size window, or a stored size of 0, keeps the current size and takes over
            // just the position.
            const bool sized = Sizeable(Form) && r.width() > 0 && r.height() > 0;
            Form->setGeometry(QRect(mon.topLeft() + r.topLeft(), sized ? r.size() : Form->size()));
        }
    } else {
        // The stored position and size are not applied here. A maximised window fills the screen
        // it is on, which is why the move onto the stored monitor comes earlier.
        Form->setWindowState(p.State == 1 ? Qt::WindowMinimized : Qt::WindowMaximized);
    }
    return true;
}

// ---- Control sizes ------------------------------------------------------------------------

QString ControlPath(const QWidget *Control)
{
    if (!Control)
        return QString();
    QString path = Control->objectName();
    // Climbs to the top window and puts each named parent in front. Unnamed parents and Qt's
    // internal ones, such as the "qt_" page stack inside a tab widget, are left out, so the path
    // holds just the names the program gave.
    for (const QWidget *w = Control->parentWidget(); w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            path = name + QLatin1Char('.') + path;
    }
    return path;
}

namespace {

void SaveControlSize(QWidget *Control, TSettings *Settings, bool Height)
{
    if (TSettings *s = StoreOr(Settings); s && Control)
        s->WrInteger(SizeEntry(s, Control, Height ? "Height" : "Width"), Height ? Control->height() : Control->width());
}

bool RestoreControlSize(QWidget *Control, TSettings *Settings, bool Height)
{
    TSettings *s = StoreOr(Settings);
    if (!s || !Control)
        return false;
    // The default -1 marks a missing entry, since a real size is never negative.
    const int size = s->RdInteger(SizeEntry(s, Control, Height ? "Height" : "Width") + Cr + QStringLiteral("-1"));
    if (size < 0)
        return false;
    // Changes one dimension and keeps the other. A control managed by a layout gets its size from
    // the layout again at the next pass.
    Control->resize(Height ? Control->width() : size, Height ? size : Control->height());
    return true;
}

} // namespace

void SaveControlWidth(QWidget *Control, TSettings *Settings) { SaveControlSize(Control, Settings, false); }
void SaveControlHeight(QWidget *Control, TSettings *Settings) { SaveControlSize(Control, Settings, true); }
bool RestoreControlWidth(QWidget *Control, TSettings *Settings) { return RestoreControlSize(Control, Settings, false); }
bool RestoreControlHeight(QWidget *Control, TSettings *Settings) { return RestoreControlSize(Control, Settings, true); }

int TitleBarWidth(const QWidget *Window)
{
    // The close, maximise and minimise buttons and the bar's margins.
    constexpr int ButtonsRoom = 120;
    // The title bar is drawn by the window manager in a font of its own, so this is an estimate: a
    // title measuring 200 pixels in bold gives 320.
    QFont font = Window->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(Window->windowTitle()) + ButtonsRoom;
}

void FitToTitle(QWidget *Window)
{
    int width = TitleBarWidth(Window);
    if (const QScreen *screen = Window->screen())
        width = qMin(width, screen->availableGeometry().width());
    // Raises the minimum width but never lowers it. The screen's available width limits what the
    // title asks for, not a larger minimum set before.
    Window->setMinimumWidth(qMax(Window->minimumWidth(), width));
}

void FitLineEditToText(QLineEdit *Edit)
{
    // Runs once now and again at each text change, so the field also gives up width when the text
    // gets shorter. A text of 100 pixels without margins asks for 116; half the screen's width is
    // the upper limit.
    auto fit = [Edit] {
        // The frame, the text margins and the cursor beside the text.
        constexpr int Room = 16;
        const QMargins margins = Edit->textMargins();
        int width = Edit->fontMetrics().horizontalAdvance(Edit->text()) + margins.left() + margins.right() + Room;
        if (const QScreen *screen = Edit->screen())
            width = qMin(width, screen->availableGeometry().width() / 2);
        Edit->setMinimumWidth(width);
    };
    // Edit is also the context object, so the connection ends with it and the captured pointer
    // cannot outlive the control.
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, fit);
    fit();
}

QScreen *PrimaryMonitor()
{
    return QGuiApplication::primaryScreen();
}

// ---- Controls -----------------------------------------------------------------------------

void EnableWithColor(QWidget *Control, bool Enable)
{
    if (!Control)
        return;
    Control->setEnabled(Enable);
    SetBackground(Control, Enable);
}

void EditableWithColor(QWidget *Control, bool Editable)
{
    if (!Control)
        return;
    // The property is looked up by name, which covers line edits, memos and spin boxes without a
    // cast. A control that lacks it gets just the background. Unlike EnableWithColor, the control
    // stays enabled, so its text can still be selected.
    if (Control->metaObject()->indexOfProperty("readOnly") >= 0)
        Control->setProperty("readOnly", !Editable);
    SetBackground(Control, Editable);
}

void SetPickerDate(TQxcDateTimePicker *Picker, TDateTime Date)
{
    if (!Picker)
        return;
    Picker->SetShowCheckbox(true);
    if (Picker->width() < 105)
        Picker->resize(105, Picker->height());
    // A date of 0 or less means no date: the editor then shows the present moment and the check
    // box is cleared, so callers must look at the check box before they use the value.
    Picker->Editor()->setDateTime(DateTimeToQDateTime(Date > 0 ? Date : Now()));
    Picker->SetChecked(Date > 0);
}

QWidget *FindFirstTabStop(QWidget *Parent)
{
    if (!Parent)
        return nullptr;
    // Tab order: position in the window's focus chain.
    QHash<const QWidget *, int> order;
    int n = 0;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to
    // Parent. The count is a second stop that bounds the loop.
    for (QWidget *w = Parent->nextInFocusChain(); w && w != Parent && n < 100000; w = w->nextInFocusChain())
        order.insert(w, n++);
    QWidget *best = nullptr;
    const QList<QWidget *> children = Parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *c : children) {
        // isHidden and isEnabledTo ask about the child itself, not about its parents. A page that
        // is not on display yet can therefore be searched as well.
        if (c->isWindow() || c->isHidden() || !c->isEnabledTo(Parent) || (c->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        if (!best || order.value(c, INT_MAX) < order.value(best, INT_MAX))
            best = c;
    }
    if (best)
        return best;
    // Containers are entered only when no direct child takes the Tab key. They are tried in child
    // order, not in tab order, and the first hit ends the search.
    for (QWidget *c : children)
        if (!c->isWindow() && !c->isHidden() && c->isEnabledTo(Parent))
            if (QWidget *inner = FindFirstTabStop(c))
                return inner;
    return nullptr;
}

void FocusFirstControl(QWidget *TabSheet)
{
    if (TabSheet && TabSheet->isVisible() && TabSheet->isEnabled())
        if (QWidget *w = FindFirstTabStop(TabSheet))
            w->setFocus(Qt::OtherFocusReason);
}

bool FocusControlOnPage(QWidget *Control)
{
    if (!Control)
        return false;
    // Works from the control outwards and brings the right page forward in each stack on the way,
    // so a control on nested tabs becomes reachable.
    for (QWidget *page = Control; page; page = page->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
        if (!stack)
            continue;
        // A tab widget keeps its pages in an internal stack. The switch must go through the tab
        // widget, otherwise the tab bar would still mark the old page.
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget())) {
            if (tabs->currentWidget() != page)
                tabs->setCurrentWidget(page);
        } else if (stack->currentWidget() != page) {
            stack->setCurrentWidget(page);
        }
    }
    // Tested after the pages were switched, since a control on a back page counts as invisible.
    // The pages stay switched even when this returns false.
    if (!Control->isEnabled() || !Control->isVisibleTo(Control->window()) || Control->focusPolicy() == Qt::NoFocus)
        return false;
    Control->setFocus(Qt::OtherFocusReason);
    return true;
}

QWidget *ParentForm(QWidget *Control)
{
    // Starts with the control itself, so a window is its own form.
    for (QWidget *w = Control; w; w = w->parentWidget())
        if (w->isWindow())
            return w;
    return nullptr;
}

QWidget *LowestTopAlignedControl(QWidget *Parent)
{
    if (!Parent)
        return nullptr;
    QList<QWidget *> stacked;
    auto *box = qobject_cast<QBoxLayout *>(Parent->layout());
    // In a vertical box the layout's own widgets count; spacers and nested layouts have no widget
    // and are passed over. With any other layout, or none, the direct children are taken.
    if (box && box->direction() == QBoxLayout::TopToBottom) {
        for (int i = 0; i < box->count(); ++i)
            if (QWidget *w = box->itemAt(i)->widget())
                stacked << w;
    } else {
        stacked = Parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    }
    QWidget *lowest = nullptr;
    // Compares the current y positions, so the answer is meaningful once the layout has placed the
    // controls. The first of several at the same height wins.
    for (QWidget *w : stacked)
        if (!w->isWindow() && !w->isHidden() && (!lowest || w->y() > lowest->y()))
            lowest = w;
    return lowest;
}

void TrimEdit(QLineEdit *Edit)
{
    if (Edit)
        Edit->setText(Edit->text().trimmed());
}

void PackMemo(QPlainTextEdit *Memo, int Options)
{
    if (!Memo)
        return;
    QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
    // Tab (9) and blank (32) are the characters to trim.
    TrimTextLines(lines, Options, TCharset{9, 32});
    Memo->setUpdatesEnabled(false);
    // Replacing the whole text also clears the undo history and moves the cursor to the start.
    // Updates are off meanwhile, so the memo is not repainted in between.
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
    Memo->setUpdatesEnabled(true);
}

// For a button at x 100, 80 wide, and a menu 200 wide: kind 1 aligns the right edges at x -20,
// kind 2 centres at 40, any other kind aligns the left edges at 100. Qt moves the menu back onto
// the screen when it is shown.
QPoint PopupMenuPos(const QRect &Button, const QSize &MenuSize, int Kind)
{
    const int below = Button.y() + Button.height();
    switch (Kind) {
    case 1: return QPoint(Button.x() + Button.width() - MenuSize.width(), below);
    case 2: return QPoint(Button.x() + (Button.width() - MenuSize.width()) / 2, below);
    default: return QPoint(Button.x(), below);
    }
}

void PopupMenuAtButton(QMenu *Menu, QWidget *Button, int Kind)
{
    if (!Menu || !Button)
        return;
    const QRect global(Button->mapToGlobal(QPoint(0, 0)), Button->size());
    Menu->popup(PopupMenuPos(global, Menu->sizeHint(), Kind));
}

void DisableWindowsGhosting()
{
}

// ---- Remote support -----------------------------------------------------------------------

const QString RemoteSupportClientNames = QStringLiteral("FastClient.exe|fvw_k.exe");
const QString RemoteSupportPasswordVariable = QStringLiteral("REMOTE_SUPPORT_PROXY_PASSWORD");
// Not a secret: it only keeps the stored text from being read at a glance.
const QString RemoteSupportKey = QStringLiteral("Qvu Remote Support");

namespace {

const QString RemoteSection = QStringLiteral("Remote Support") + Cr;

QList<TSettings *> ExistingStores()
{
    QList<TSettings *> stores;
    // The order decides ties: the first store with a usable client path, or the first of several
    // with equal proxy priority, is the one taken.
    for (TSettings *s : {static_cast<TSettings *>(AppIniSettings()), static_cast<TSettings *>(AppRegSettings()), AppOtherSettings()})
        if (s)
            stores << s;
    return stores;
}

bool IsProgram(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

void MaximiseMainForm()
{
    // A fixed-size form is left alone, and the form's other state bits are kept.
    if (QWidget *main = AppMainForm(); main && Sizeable(main))
        main->setWindowState(main->windowState() | Qt::WindowMaximized);
}

} // namespace

TRemoteSupportProxy RemoteSupportProxy()
{
    TRemoteSupportProxy taken;
    int best = 0;
    for (TSettings *s : ExistingStores()) {
        const QString proxy = ConcatWithSep(s->RdString(RemoteSection + QStringLiteral("Proxy Server")),
                                            s->RdString(RemoteSection + QStringLiteral("Proxy Server Port")), QStringLiteral(":"));
        // A missing priority counts as 1. Since best starts at 0, a priority of 0 or less switches
        // a store's proxy off. With 1 in the first store and 2 in the second, the second is taken;
        // with 1 in both, the first. Address, user and password come from the same store.
        const int priority = s->RdInteger(RemoteSection + QStringLiteral("Proxy Server Priority") + Cr + QStringLiteral("1"));
        if (priority > best && !proxy.isEmpty()) {
            best = priority;
            taken.Proxy = proxy;
            taken.User = s->RdString(RemoteSection + QStringLiteral("Proxy Server Username"));
            // The protected form; a value stored in clear is still taken.
            taken.Password = ReadStoredPassword(*s, RemoteSection + QStringLiteral("Proxy Server Password"), RemoteSupportKey);
        }
    }
    return taken;
}

QStringList RemoteSupportArguments(const TRemoteSupportProxy &Proxy)
{
    QStringList args;
    if (Proxy.Proxy.isEmpty())
        return args;
    args << QStringLiteral("/proxy:") + Proxy.Proxy;
    // The password is deliberately absent: command lines can be read by other processes, so
    // StartRemoteSupport passes it in the environment.
    if (!Proxy.User.isEmpty())
        args << QStringLiteral("/proxyuser:") + Proxy.User;
    return args;
}

QString FindRemoteSupportClient()
{
    for (TSettings *s : ExistingStores()) {
        const QString configured = s->RdString(RemoteSection + QStringLiteral("Client Path"));
        // A relative path is refused, because its meaning would depend on the current folder. A
        // configured path that does not lead to an executable file is skipped, and the search goes
        // on to the next store and then to the program's folder.
        if (!configured.isEmpty() && QFileInfo(configured).isAbsolute() && IsProgram(configured))
            return configured;
    }
    for (const QString &name : RemoteSupportClientNames.split(QLatin1Char('|')))
        if (IsProgram(AppFolder() + name))
            return AppFolder() + name;
    return QString();
}

void StartRemoteSupport()
{
    const QString client = FindRemoteSupportClient();
    if (!client.isEmpty()) {
        const TRemoteSupportProxy proxy = RemoteSupportProxy();
        MaximiseMainForm();
        QProcess process;
        process.setProgram(client);
        process.setArguments(RemoteSupportArguments(proxy));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A value inherited from this program's own environment is dropped, so that the client
        // gets a password only if the chosen proxy has one.
        env.remove(RemoteSupportPasswordVariable);
        if (!proxy.Password.isEmpty())
            env.insert(RemoteSupportPasswordVariable, proxy.Password);
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        // Detached, the client keeps running after the local process object is gone and after this
        // program ends.
        process.startDetached();
        return;
    }
    TSiLang *lang = DmLangQvu()->siLang();
    const QString text2 = lang->GetTextOrDefault(QStringLiteral("IDS_30")) + QLatin1Char(' ') + lang->GetTextOrDefault(QStringLiteral("IDS_33"));
    // -1 is the first of the caller's captions. Any other answer, closing the box included, leaves
    // the main form and the browser alone.
    if (MsgBox2(lang->GetTextOrDefault(QStringLiteral("IDS_29")), text2, lang->GetTextOrDefault(QStringLiteral("IDS_35")), MB_ICONWARNING, nullptr) == -1) {
        MaximiseMainForm();
        QDesktopServices::openUrl(QUrl(StrTelvarSupportUrl));
    }
}
