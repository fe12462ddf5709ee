#pragma once

// The progress window for long operations on the user-interface thread: a text, a percentage
// bar or an activity bar, and Cancel. At most one exists; the operation opens it with
// ShowProgressForm, reports through FrmProgress() from inside its loop (the report calls let
// pending events run at a limited rate, so the program keeps painting and Cancel can be
// clicked), reads the cancel flag back, and closes it with HideProgressForm.

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;
class TQxcActivityBar;
class TQxcProgress;
class TSiLang;

class TFrmProgress : public QDialog
{
    Q_OBJECT
public:
    // Opens the window (owned by Owner, which is blocked meanwhile) unless one is open.
    static void ShowProgressForm(QWidget *Owner = nullptr);
    // Closes the window, if one is open.
    static void HideProgressForm();

    // Percent >= 0: the percentage bar; below 0 the activity bar (-1 and others advance it,
    // -2 resets it, -3 hides it). A WannaCancel of false takes the cancel flag.
    void Progress(const QString &Action, int Percent, bool &WannaCancel);
    // The bar at CurrentPos of MaxPos; MaxPos 0 (or below CurrentPos) shows the activity bar.
    void Progress2(const QString &Action, int CurrentPos, int MaxPos, bool &WannaCancel);
    // The bars as in Progress; WannaCancel is set to the cancel flag.
    void SetPercent(bool &WannaCancel, double Percent);
    // The text alone, painted at once.
    void SetText(const QString &Action);

    bool WannaCancel() const { return FWannaCancel; }
    // Tick count (QvuTickCount.h) after which the next report repaints.
    quint64 NextUpdate() const { return FNextUpdate; }

    QLabel *LblText;
    TQxcProgress *ProgressBar;
    TQxcActivityBar *ActivityBar;
    QPushButton *BtnCancel;

protected:
    void closeEvent(QCloseEvent *event) override; // the user cannot close the window
    void reject() override;                       // Esc presses Cancel

private:
    explicit TFrmProgress(QWidget *Owner);
    void ShowBars(double Percent);
    void RepaintWhenDue(quint64 Delay);

    QWidget *FOwner;
    bool FWannaCancel = false;
    quint64 FNextUpdate = 0;
    TSiLang *siLang;
};

// The open progress window, null while none is open.
TFrmProgress *FrmProgress();

// The parts every progress window of the suite is built of: a raised frame filling Form, the
// centred text of two lines and the percentage bar (not yet placed: the caller sets its look
// and adds it). Layout is the frame's column for the caller's further parts.
struct TProgressParts {
    QVBoxLayout *Layout;
    QLabel *LblText;
    TQxcProgress *ProgressBar;
};
TProgressParts BuildProgressParts(QDialog *Form);
