#pragma once

// The dialog after a recorder's read-out: shows the day and night starts of the recorder's
// plan (changeable with "Modify") and asks whether the recorder's memory is cleared. "Yes" and
// "No" (also Escape) end it with OK; closing it by the title bar is Cancel, and the caller then
// keeps the recorder's own starts and clears nothing.

#include "vitalog/devices/BibRI2430.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TSiLang;

class TFrm2430AfterMeas : public QDialog
{
    Q_OBJECT
public:
    // Shows the dialog for Cond; with IDOK, ClearMem and Cond take the dialog's values (else
    // they stay as they were). Returns IDOK or IDCANCEL.
    static int Execute(QWidget *Owner, TCond2430 &Cond, bool &ClearMem);

    explicit TFrm2430AfterMeas(QWidget *Owner);

    void SetControls();
    void BtnYesClick();
    void BntNoClick();
    void BtnModifyClick();

    const TCond2430 &Cond() const { return FCond; }
    void SetCond(const TCond2430 &Value) { FCond = Value; }
    bool ClearMem() const { return FClearMem; }

    QWidget *PnlTop;
    QLabel *Label5;
    QGroupBox *GrpIntervalLImits;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *LblDayStart;
    QLabel *LblNightStart;
    QPushButton *BtnModify;
    QLabel *ImgIcon;
    QLabel *Label6;
    QPushButton *BtnYes;
    QPushButton *BntNo;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void ShowStarts();

    TSiLang *siLang;
    TCond2430 FCond;
    bool FClearMem = false;
};
