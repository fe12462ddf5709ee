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
    // Opens the window unless one is open.
    static void ShowProgressForm(QWidget *Owner);
    // Closes it, if one is open.
    static void HideProgressForm();

    void Progress(const QString &Action, int Percent, bool &WannaCancel);
    void SetPercent(bool &WannaCancel, double Percent);
    // The text alone (the bar hidden), painted at once.
    void SetText(const QString &Action);
    void BtnCancelClick() { FWannaCancel = true; }

    bool WannaCancel() const { return FWannaCancel; }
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
