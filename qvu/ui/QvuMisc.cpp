/*
 * Routes every question and report through two replaceable function pointers and keeps the
 * interface state shared by the whole program: the popup texts, the busy counter, the current
 * cursor and the main form. The static object at the end installs the library's routines at
 * program start and puts the plain ones back at exit. The popup functions all work on one stack,
 * whose last text is the one on display. The busy functions drive the cursor through
 * SetScreenCursor, which mirrors Qt's override cursor in a variable of its own. Nothing here is
 * locked, and widgets belong to the GUI thread, so call it from there.
 */
#include "qvu/ui/QvuMisc.h"

#include "qvu/io/QvuFtdiLib.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuFrmPopupMsg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

// ---- Message-box routing ------------------------------------------------------------------

TMsgBoxProc MsgBoxProc = AppMessageBox;
TMsgBox2Proc MsgBox2Proc = nullptr;

int MsgBox(const QString &Text, unsigned Flags, QWidget *Owner)
{
    // A null pointer is allowed and falls back to the plain box, so a caller gets an answer either
    // way.
    return MsgBoxProc ? MsgBoxProc(Text, Flags, Owner) : AppMessageBox(Text, Flags, Owner);
}

int MsgBox2(const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags, QWidget *Owner)
{
    if (MsgBox2Proc)
        return MsgBox2Proc(Text, Text2, Buttons, Flags, Owner);
    // Goes straight to AppMessageBox, past an installed MsgBoxProc. The flags name an icon but no
    // buttons, so the box has a single OK.
    return AppMessageBox(QStringLiteral("QvuMisc.MsgBox2Proc not initialized."), MB_ICONERROR, Owner);
}

int AppMessageBox(const QString &Text, unsigned Flags, QWidget *)
{
    // An hour-glass over the box would suggest that it cannot be clicked. The busy counter is
    // untouched, and the earlier shape is not set again after the box closes.
    SetScreenCursor(Qt::ArrowCursor);
    QMessageBox box;
    box.setWindowTitle(AppTitle());
    box.setText(Text);
    switch (Flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct TButton { QMessageBox::StandardButton Button; int Result; const char *Caption; };
    // The order in these lists matters: MB_DEFBUTTON2 and MB_DEFBUTTON3 pick the default button by
    // its place here.
    QList<TButton> buttons;
    switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK, "DlgCaption_OK"}, {QMessageBox::Cancel, IDCANCEL, "DlgCaption_Cancel"}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT, "DlgCaption_Abort"}, {QMessageBox::Retry, IDRETRY, "DlgCaption_Retry"},
                   {QMessageBox::Ignore, IDIGNORE, "DlgCaption_Ignore"}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES, "DlgCaption_Yes"}, {QMessageBox::No, IDNO, "DlgCaption_No"},
                   {QMessageBox::Cancel, IDCANCEL, "DlgCaption_Cancel"}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES, "DlgCaption_Yes"}, {QMessageBox::No, IDNO, "DlgCaption_No"}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY, "DlgCaption_Retry"}, {QMessageBox::Cancel, IDCANCEL, "DlgCaption_Cancel"}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK, "DlgCaption_OK"}};
        break;
    }
    QMessageBox::StandardButtons standard;
    for (const TButton &b : buttons)
        standard |= b.Button;
    box.setStandardButtons(standard);
    for (const TButton &b : buttons) {
        // Captions come from the language texts under the given key; an empty one leaves Qt's own
        // caption on the button.
        const QString caption = DmLangQvu()->siLang()->GetTextOrDefault(QLatin1String(b.Caption));
        if (!caption.isEmpty())
            box.button(b.Button)->setText(caption);
    }
    // With MB_YESNO and MB_DEFBUTTON2 the index is 1, the No button. An index beyond the list,
    // such as 1 for a lone OK, sets no default.
    const int defIndex = (Flags & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (Flags & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
    if (defIndex < buttons.size())
        box.setDefaultButton(buttons[defIndex].Button);
    if ((Flags & MB_MODEMASK) == MB_SYSTEMMODAL || (Flags & MB_MODEMASK) == MB_TASKMODAL || (Flags & MB_TOPMOST))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int pressed = box.exec();
    // exec returns Qt's button value, which callers do not know; the table turns it back into the
    // IDxxx result.
    for (const TButton &b : buttons)
        if (b.Button == pressed)
            return b.Result;
    return (Flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

// ---- Popup working texts ------------------------------------------------------------------

namespace {

// A local static is built on first use, so the stack exists even for a call made during static
// initialisation.
QStringList &PopupStack()
{
    static QStringList stack;
    return stack;
}

} // namespace

void PushPopupMsg(const QString &Text, QWidget *Form)
{
    PopupStack().append(Text);
    ShowPopupMsg(Text, Form ? Form : AppMainForm());
}

void ReplacePopupMsg(const QString &Text)
{
    if (PopupStack().isEmpty()) {
        PushPopupMsg(Text, nullptr);
        return;
    }
    PopupStack().last() = Text;
    ShowPopupMsg(Text, AppMainForm());
}

void PopPopupMsg()
{
    // Popping an empty stack is allowed and just closes the popup.
    if (!PopupStack().isEmpty())
        PopupStack().removeLast();
    if (PopupStack().isEmpty())
        ClosePopupMsg();
    else
        ShowPopupMsg(PopupStack().last(), AppMainForm());
}

void ClearPopupMsgs()
{
    PopupStack().clear();
    ClosePopupMsg();
}

int PopupMsgCount()
{
    return int(PopupStack().size());
}

// ---- Busy cursor and screen cursor --------------------------------------------------------

namespace {

int BusyCounter = 0;
Qt::CursorShape CurrentScreenCursor = Qt::ArrowCursor;

} // namespace

void BeginBusy()
{
    ++BusyCounter;
    SetScreenCursor(Qt::WaitCursor);
}

void EndBusy()
{
    // After two BeginBusy calls the first EndBusy leaves 1 and the hour-glass stays; the second
    // reaches 0 and shows the arrow. A surplus call gives -1, which is set back to 0 so that the
    // next BeginBusy counts from 1 again.
    if (--BusyCounter <= 0) {
        BusyCounter = 0;
        SetScreenCursor(Qt::ArrowCursor);
    }
}

int BusyCount()
{
    return BusyCounter;
}

void SetScreenCursor(Qt::CursorShape Shape)
{
    // This test keeps at most one entry on Qt's override stack: a nested BeginBusy would otherwise
    // push a second hour-glass that a single restore could not remove.
    if (Shape == CurrentScreenCursor)
        return;
    if (!qApp) {
        CurrentScreenCursor = Shape;
        return;
    }
    // From arrow to hour-glass pushes an entry, from there to another shape changes that entry in
    // place, and back to the arrow pops it.
    if (Shape == Qt::ArrowCursor)
        QApplication::restoreOverrideCursor();
    else if (CurrentScreenCursor == Qt::ArrowCursor)
        QApplication::setOverrideCursor(QCursor(Shape));
    else
        QApplication::changeOverrideCursor(QCursor(Shape));
    CurrentScreenCursor = Shape;
}

Qt::CursorShape ScreenCursor()
{
    return CurrentScreenCursor;
}

// ---- Application --------------------------------------------------------------------------

namespace {

// Becomes null by itself when the form is destroyed, so AppMainForm does not return a dangling
// pointer.
QPointer<QWidget> MainForm;

} // namespace

QWidget *AppMainForm()
{
    return MainForm.data();
}

void SetAppMainForm(QWidget *Form)
{
    MainForm = Form;
}

QString AppTitle()
{
    return QGuiApplication::applicationDisplayName();
}

void ShowFtdiError(const QString &Text, const QString &Detail)
{
    if (Detail.isEmpty())
        MsgBox(Text, MB_ICONERROR | MB_OK);
    else
        MsgBox2(Text, Detail, QString(), MB_ICONERROR);
}

// ---- Unit start and end -------------------------------------------------------------------

namespace {

// The library's message-box window takes over the routing at program start, the program
// stores take the application title and the FTDI driver's failures are shown as error boxes;
// at the end the plain routines are back.
struct TQvuMiscUnit
{
    // Runs during static initialisation, normally before a QApplication exists, so nothing here
    // may create a widget.
    TQvuMiscUnit()
    {
        InstallMsgBoxRoutines();
        AppTitleProc = AppTitle;
        FtdiReportProc = ShowFtdiError;
    }
    ~TQvuMiscUnit()
    {
        MsgBoxProc = AppMessageBox;
        MsgBox2Proc = nullptr;
        FtdiReportProc = nullptr;
    }
} QvuMiscUnit;

} // namespace
