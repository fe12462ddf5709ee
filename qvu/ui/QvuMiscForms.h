#pragma once

// The QvuMisc unit's program settings and window services (QvuMisc.h includes this file):
// the program-wide settings stores (qvu/settings/QvuAppSettings.h), remembering where each window was and how large its
// split panes were, greying out or locking edit controls, focusing controls on hidden tab
// pages, opening a menu under a button, and starting the remote-support client.

#include "qvu/settings/QvuAppSettings.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScreen;
class QWidget;
class TQxcDateTimePicker;

// ---- Form placement -----------------------------------------------------------------------

// A placement as stored: "left,top,width,height,state,monitor" below the store's
// FormSection under the form's name. Position and size are those of the window's own area,
// without the window manager's frame (saved and restored alike); left and top count from the
// monitor's top-left corner; state 0 normal, 1 minimised, 2 maximised; monitor empty for the
// primary monitor.
struct TFormPlacement
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int State = 0;    // outside 0..2 when read: normal
    int Monitor = -1; // -1: empty or no number
};

// Fields that are no number read as 0 (the monitor as -1), a state outside 0..2 as 0.
TFormPlacement ParseFormPlacement(const QString &Text);
QString FormPlacementText(const TFormPlacement &Placement);

// An offset of a window from its monitor's edge as it is saved: more than half of the
// window (Size) beyond the edge gives 0.
int PlacementSaveOffset(int Offset, int Size);
// A stored position and size (relative to the monitor) made to fit a monitor of the given
// size: a window more than half off the left/top edge moves to 0, one starting beyond the
// right/bottom edge to the middle, and one wider/taller than the monitor shrinks to its
// size less 20 pixels.
QRect ClampPlacement(const QRect &Stored, const QSize &Monitor);

// Writes the form's placement into Settings (null: the per-user store; none: nothing).
void SaveFormPlacement(QWidget *Form, TSettings *Settings = nullptr);
// Restores what SaveFormPlacement wrote; False when nothing is stored. A window whose size
// is fixed keeps its size; a stored size of 0 or less keeps the current size.
bool RestoreFormPlacement(QWidget *Form, TSettings *Settings = nullptr);

// ---- Control sizes ------------------------------------------------------------------------

// The names of the control's parents from the outermost down, each followed by ".", then
// its own name ("FrmMain.PnlLeft.TrvDir"); parents without a name or with Qt's internal
// "qt_" names are left out. Empty for none.
QString ControlPath(const QWidget *Control);
// Width or height as an Integer under FormSection, ControlPath + ".Width" / ".Height".
void SaveControlWidth(QWidget *Control, TSettings *Settings = nullptr);
void SaveControlHeight(QWidget *Control, TSettings *Settings = nullptr);
// False (and nothing changed) when no size is stored.
bool RestoreControlWidth(QWidget *Control, TSettings *Settings = nullptr);
bool RestoreControlHeight(QWidget *Control, TSettings *Settings = nullptr);

QScreen *PrimaryMonitor();
// The width a window needs to show its whole title: the title in bold (as window managers
// draw it) and room for the title bar's buttons.
int TitleBarWidth(const QWidget *Window);
// Makes the window at least that wide (never wider than the screen).
void FitToTitle(QWidget *Window);
// Keeps a line edit wide enough for its whole text, now and whenever the text changes (never
// wider than half the screen): a path shown as its tail alone ("X/vitalog5.fdb") is no help.
void FitLineEditToText(QLineEdit *Edit);

// ---- Controls -----------------------------------------------------------------------------

// A new control of type T on Parent, named (object name) as the control.
template <class T>
T *NewNamed(QWidget *Parent, const char *Name)
{
    auto *control = new T(Parent);
    control->setObjectName(QLatin1String(Name));
    return control;
}

// Enables or disables the control; its background takes the window colour or the button face.
void EnableWithColor(QWidget *Control, bool Enable);
// Makes an edit, memo or spin box editable or read-only, with the same colours.
void EditableWithColor(QWidget *Control, bool Editable);
// Shows the picker's check box, widens it to at least 105 pixels and shows Date (checked),
// or now (unchecked) when Date <= 0.
void SetPickerDate(TQxcDateTimePicker *Picker, TDateTime Date);

// The visible, enabled direct child that takes the focus by tab with the lowest tab order;
// else the first visible, enabled child whose own children yield one; else null.
QWidget *FindFirstTabStop(QWidget *Parent);
// Focuses the first tab stop of a visible, enabled page.
void FocusFirstControl(QWidget *TabSheet);
// Makes every tab page on the control's parent chain the current one, then focuses it;
// False when it cannot take the focus.
bool FocusControlOnPage(QWidget *Control);
// The control itself or its nearest ancestor that is a window.
QWidget *ParentForm(QWidget *Control);
// Among the visible children stacked from the top (those of the parent's vertical box
// layout, or every child when there is none), the one whose top is lowest.
QWidget *LowestTopAlignedControl(QWidget *Parent);
// Leading and trailing white space removed from an edit's text.
void TrimEdit(QLineEdit *Edit);
// TrimTextLines with Options on the memo's lines, TAB and blank as white space.
void PackMemo(QPlainTextEdit *Memo, int Options);

// Where PopupMenuAtButton opens a menu of MenuSize below a button (global Button rectangle):
// Kind 0 at its left edge, 1 right-aligned to its right edge, 2 centred below it.
QPoint PopupMenuPos(const QRect &Button, const QSize &MenuSize, int Kind);
void PopupMenuAtButton(QMenu *Menu, QWidget *Button, int Kind);

// Nothing to do here: the platform never replaces a busy window by a ghost.
void DisableWindowsGhosting();

// ---- Remote support -----------------------------------------------------------------------

// Client file names in the program folder, tried in this order.
extern const QString RemoteSupportClientNames; // "FastClient.exe|fvw_k.exe"
// The environment variable that carries the proxy password to the client.
extern const QString RemoteSupportPasswordVariable;
// The key "Proxy Server Password" is protected with (WrPassword/RdPassword, etQvuEncode).
extern const QString RemoteSupportKey;

struct TRemoteSupportProxy
{
    QString Proxy; // "host:port", "host" or "port"; empty: none
    QString User;
    QString Password;
};
// Section "Remote Support" of every store there is (ini, per-user, other): the proxy of the
// store with the highest "Proxy Server Priority" (the earlier store on a tie) that has one.
TRemoteSupportProxy RemoteSupportProxy();
// "/proxy:...", "/proxyuser:..." as the client's arguments; the password never goes there.
QStringList RemoteSupportArguments(const TRemoteSupportProxy &Proxy);
// The configured client ("Remote Support", "Client Path": an absolute path of an existing
// program, from the first store that has one), else the first of the client names in the
// program folder; empty when there is none.
QString FindRemoteSupportClient();
// Starts the client with the proxy of the stores (password in the environment); without a
// client asks whether to open the support web page.
void StartRemoteSupport();
