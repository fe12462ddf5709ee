#pragma once

// Program-wide user-interface services: the message-box routing every program asks and
// reports through, the stack of popup working texts, the busy cursor, the screen cursor and
// the application's main form.

#include <QString>
#include <QtCore/qnamespace.h>

// The message-box flags and results, and the unit's program settings, form placement and
// form utilities.
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/ui/QvuMiscForms.h"

class QWidget;

// ---- Message-box routing ------------------------------------------------------------------

// Text, Flags, Owner (may be null) -> the pressed button.
using TMsgBoxProc = int (*)(const QString &Text, unsigned Flags, QWidget *Owner);
// Text, detail Text2, Buttons ("" or up to three captions joined by "|", answering -1, -2, -3),
// Flags, Owner -> the pressed button.
using TMsgBox2Proc = int (*)(const QString &Text, const QString &Text2, const QString &Buttons,
                             unsigned Flags, QWidget *Owner);

// The replaceable routines behind MsgBox and MsgBox2. At program start MsgBoxProc is
// AppMessageBox and MsgBox2Proc is null; the library's message-box window (QvuFrmMsgBox.h)
// installs ShowMsgBox and MsgBoxDetail. Tests install scripted answers here.
extern TMsgBoxProc MsgBoxProc;
extern TMsgBox2Proc MsgBox2Proc;

// Every question and report to the user.
int MsgBox(const QString &Text, unsigned Flags = MB_OK, QWidget *Owner = nullptr);
// With a detail text and the caller's own button captions. Without an installed MsgBox2Proc it
// reports "QvuMisc.MsgBox2Proc not initialized." instead and returns that box's result.
int MsgBox2(const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags,
            QWidget *Owner = nullptr);
// The platform's plain message box (application title as caption); Owner is not used.
int AppMessageBox(const QString &Text, unsigned Flags, QWidget *Owner = nullptr);

// ---- Popup working texts ------------------------------------------------------------------

// Pushes Text on the popup stack and shows it; the popup's owner is Form or, when null, the
// main form.
void PushPopupMsg(const QString &Text, QWidget *Form = nullptr);
// Replaces the top text and shows it; on an empty stack as PushPopupMsg(Text).
void ReplacePopupMsg(const QString &Text);
// Pops the top text; shows the next one, or closes the popup when the stack is empty.
void PopPopupMsg();
// Empties the stack and closes the popup.
void ClearPopupMsgs();
// Number of texts on the stack.
int PopupMsgCount();

// ---- Busy cursor and screen cursor --------------------------------------------------------

// Nestable hour-glass: BeginBusy raises the counter and shows the hour-glass; EndBusy lowers
// it and shows the arrow once it reaches 0 (never going below 0). Put EndBusy where it runs
// also on an exception (a scope guard, see TBusy).
void BeginBusy();
void EndBusy();
int BusyCount();

// Brackets a scope with BeginBusy / EndBusy.
class TBusy
{
public:
    TBusy() { BeginBusy(); }
    ~TBusy() { EndBusy(); }
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
};

// The one program-wide cursor over all windows (Qt::ArrowCursor = the windows' own cursors).
void SetScreenCursor(Qt::CursorShape Shape);
Qt::CursorShape ScreenCursor();

// ---- Application --------------------------------------------------------------------------

// The application's main form (null until a program sets it).
QWidget *AppMainForm();
void SetAppMainForm(QWidget *Form);
// The application title (caption of message boxes).
QString AppTitle();
// An error box for a failure of the FTDI driver layer (FtdiReportProc, QvuFtdiLib.h): the text
// alone, or the text with its detail; the error icon.
void ShowFtdiError(const QString &Text, const QString &Detail);
