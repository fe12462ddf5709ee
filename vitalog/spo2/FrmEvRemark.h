#pragma once

// The remark of one desaturation event: start, end, duration, mean and lowest SpO2 of the
// events query's current row, and the remark to edit. On OK the remark is written in a
// transaction of its own (NULL when it holds only blanks); a failure is rolled back and shown,
// and the dialog gives Cancel then.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSiLang;

class TFrmEvRemark : public QDialog
{
    Q_OBJECT
public:
    // The modal result: IDOK when the remark was stored, else IDCANCEL.
    static int Execute(QWidget *Owner, const int &EvID);
    TFrmEvRemark(QWidget *Owner, int EvID);

    void SetControls();
    bool CheckControls() const { return true; }
    // Writes the remark; false when that failed (shown).
    bool ReadControls();
    void BtnOKClick();

    QLabel *LblStart, *LblEnd, *LblDuration, *LblAvg, *LblMin;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    TSiLang *siLang;

private:
    int FEV_ID;
};
