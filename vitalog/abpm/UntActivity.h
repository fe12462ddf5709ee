#pragma once

// The small borderless window with a moving activity bar that a conversation with the RI-2430
// recorder shows. The conversation runs on the user-interface thread, which processes no
// events meanwhile: the program's device host moves and repaints the bar on the conversation's
// passes (UntDMDeviceHost.h). The window is application-modal while it is shown.

#include <QDialog>

class QLabel;
class TQxcActivityBar;
class TSiLang;

class TFrmActivity : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmActivity(QWidget *Owner);
    ~TFrmActivity() override;

    QLabel *LblNote;
    TQxcActivityBar *ActivityBar;

private:
    TSiLang *siLang;
};

// The window while it exists (null otherwise).
extern TFrmActivity *FrmActivity;

// Shows the activity window (owner Owner) for a scope: shown, bar reset, raised and painted;
// freed when the scope ends, also on an error.
class TActivityWindow
{
public:
    explicit TActivityWindow(QWidget *Owner);
    ~TActivityWindow();
    TActivityWindow(const TActivityWindow &) = delete;
    TActivityWindow &operator=(const TActivityWindow &) = delete;
};
