#pragma once

// The library's own message-box window: icon, a main text (a headline when a detail text
// follows), an optional detail text, up to three buttons (standard ones by the flags or the
// caller's own captions answering -1, -2, -3), an optional "don't show again" check box.
// Programs reach it through MsgBox / MsgBox2 (QvuMisc.h), which it serves once installed.

#include "qvu/ui/QvuMisc.h"

#include <QDialog>
#include <QFlags>
#include <QPointer>

class QCheckBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QScrollArea;
class QTimer;
class TLangDispatcher;
class TSiLang;

enum TMsgBoxOption : unsigned char {
    moBlink = 0x01,   // the icon blinks every 500 ms
    moFlash = 0x02,   // the window flashes once, 500 ms after it is shown
    moBeep = 0x04,    // a sound before the window shows
    moColored = 0x08, // light yellow window, black texts
};
Q_DECLARE_FLAGS(TMsgBoxOptions, TMsgBoxOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgBoxOptions)

// Captions of the standard buttons in the language of the message-box window (German until a
// window has been created); re-read each time a window is created or its language changes.
extern QString CBtnText_OK;
extern QString CBtnText_Cancel;
extern QString CBtnText_Retry;
extern QString CBtnText_Ignore;
extern QString CBtnText_Yes;
extern QString CBtnText_No;

class TMsgBoxPaintBox;

class TFrmMsgBox : public QDialog
{
    Q_OBJECT
public:
    // Creates, shows modally and frees the window; returns the button's result.
    // Overloads 1 and 2: the absolute value of the result.
    static int Execute(const QString &AText, const QString &ACaption, unsigned Flags,
                       TMsgBoxOptions Options = {});
    // With a check box (shown when DsaText is not empty; DsaFlag in: its state, out: its final
    // state); the absolute value of the result.
    static int Execute(const QString &AText, const QString &ACaption, unsigned Flags,
                       const QString &DsaText, bool &DsaFlag, TMsgBoxOptions Options);
    // The full form: detail text AText2, the caller's button captions AButtons ("" or up to
    // three joined by "|", answering -1, -2, -3), an owner (null: the main form). The result
    // is the button's, unchanged.
    static int Execute(const QString &AText, const QString &AText2, const QString &ACaption,
                       const QString &AButtons, unsigned Flags, const QString &DsaText,
                       bool &DsaFlag, QWidget *Owner, TMsgBoxOptions Options);

    // The window is built in two steps so that it can be driven without a modal loop:
    // the constructor (owner null: the main form), then Setup with the call's arguments.
    explicit TFrmMsgBox(QWidget *Owner = nullptr);
    ~TFrmMsgBox() override;
    void Setup(const QString &AText, const QString &AText2, const QString &ACaption,
               const QString &AButtons, unsigned Flags, const QString &DsaText, bool DsaFlag,
               TMsgBoxOptions Options);

    // The dispatcher the window's texts follow: the shared module's at first; a program that
    // keeps its own message-box languages sets its dispatcher here before the first window.
    static TLangDispatcher *LangDispatcher();
    static void SetLangDispatcher(TLangDispatcher *Dispatcher);

    // Turns line breaks into CR LF, removes trailing white space and shows every other control
    // character as "^" + letter (TAB as "^I").
    static QString PrepareText(const QString &Text);

    const QString &Text() const { return FText; }
    const QString &Text2() const { return FText2; }
    bool HasCloseBox() const { return FHasCloseBox; }
    QPushButton *CancelButton() const { return FCancelButton; }
    bool DsaChecked() const;
    // Puts the message texts on the clipboard (Ctrl+C and the menu item "Copy").
    void CopyToClipboard();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    friend class TMsgBoxPaintBox;
    void LoadButtonTexts();
    void SetupButtons(const QString &AButtons, unsigned Flags);
    void TimBlinkTimer();
    void PaintText(QPainter &p, int width);

    // Controls
    QLabel *ImgIcon;
    QScrollArea *ScrollBox;
    TMsgBoxPaintBox *PaintBox;
    QWidget *PnlButtons;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QWidget *PnlDsa;
    QCheckBox *ChkDsa;
    QTimer *TimBlink;
    QMenu *MnuText;
    QAction *MnuCopy;
    TSiLang *siLang;

    // State
    QString FText;
    QString FText2;
    unsigned FFlags = 0;
    TMsgBoxOptions FOptions;
    bool FGeblunken = true;
    bool FFlashed = false;
    QFont *FTextFont;
    int FH1 = 0;
    int FH2 = 0;
    int FGap = 0;
    bool FHasCloseBox = true;
    QString FButtons;
    int FButtonResults[3] = {};
    QPushButton *FCancelButton = nullptr;
};

// Installed as MsgBoxProc: the window without detail text or own captions; absolute result.
int ShowMsgBox(const QString &Text, unsigned Flags, QWidget *Owner);
// Installed as MsgBox2Proc: with detail text and own captions; result unchanged (-1, -2, -3).
int MsgBoxDetail(const QString &Text, const QString &Text2, const QString &Buttons,
                 unsigned Flags, QWidget *Owner);
// With a "don't show again" check box captioned DsaText; DsaFlag in: its state, out: its state.
int MsgBoxDsa(const QString &Text, const QString &DsaText, bool &DsaFlag, unsigned Flags,
              TMsgBoxOptions Options);

// Installs ShowMsgBox and MsgBoxDetail as the message-box routines (done at program start).
void InstallMsgBoxRoutines();
