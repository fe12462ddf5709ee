#pragma once

// The main program's progress window (used while the oximeter's recording is read out and
// stored): the library window's design with a percentage bar only, which a negative value
// hides; it does not block its owner, and its reports repaint and let pending events run at
// most every 200 ms.

#include <QDialog>

class QLabel;
class QPushButton;
class TQxcProgress;
class TSiLang;

class TFrmProgress_NX : public QDialog
{
    Q_OBJECT
public:
    // Opens the window unless one is open; Title names what the window's work does (the
    // window manager shows it in the title bar).
    static void ShowProgressForm(QWidget *Owner, const QString &Title = QString());
    // Closes it, if one is open.
    static void HideProgressForm();

    void Progress(const QString &Action, int Percent, bool &WannaCancel);
    void SetPercent(bool &WannaCancel, double Percent);
    // The text alone (the bar hidden), painted at once.
    void SetText(const QString &Action);
    void BtnCancelClick() { FWannaCancel = true; }

    bool WannaCancel() const { return FWannaCancel; }
    // The cancel flag after pending events ran (when due, as the reports let them run): for
    // a loop that reports no progress of its own.
    bool Cancelled();
    quint64 NextUpdate() const { return FNextUpdate; }

    QLabel *LblText;
    TQxcProgress *ProgressBar;
    QPushButton *BtnCancel;

protected:
    void closeEvent(QCloseEvent *Event) override; // FormCloseQuery: never by the user
    void reject() override;                       // Esc presses Cancel

private:
    explicit TFrmProgress_NX(QWidget *Owner);
    void ShowBar(double Percent);
    void RepaintWhenDue();

    TSiLang *siLang;
    bool FWannaCancel = false;
    quint64 FNextUpdate = 0;
};

// The open progress window of the main program, null while none is open.
TFrmProgress_NX *FrmProgress_NX();

// The progress window for a scope: opened with a title and a text, closed when the scope ends
// (also on an error) or by Close(). The calls do nothing once it is closed.
class TProgressWindow_NX
{
public:
    TProgressWindow_NX(QWidget *Owner, const QString &Title, const QString &Text);
    ~TProgressWindow_NX() { Close(); }
    TProgressWindow_NX(const TProgressWindow_NX &) = delete;
    TProgressWindow_NX &operator=(const TProgressWindow_NX &) = delete;

    void SetText(const QString &Text);
    // The bar at Pos of Len (nothing for a Len of 0 or less).
    void SetPosition(qint64 Pos, qint64 Len);
    // Whether the user pressed Cancel (pending events run first when due).
    bool Cancelled();
    // Cancel stays pressed or unpressed as it is, but can no longer be pressed: for a last step
    // that cannot be taken back halfway (a store in one transaction).
    void DisableCancel();
    void Close();

private:
    bool FOpen = true;
    bool FOwns = false; // this window opened the progress window (a nested one leaves it open)
};
