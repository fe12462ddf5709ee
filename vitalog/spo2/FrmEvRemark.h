#pragma once

// The remark of one desaturation event: start, end, duration, mean and lowest SpO2 of the
// events query's current row, and the remark to edit as stored. On OK the remark is written in
// a transaction of its own (NULL when it holds only blanks), only over the remark as loaded
// (UntRecordGuard.h): an event that no longer exists (its recording was cut or deleted) or a
// remark changed meanwhile is said in a box, and the dialog stays open with the text typed;
// a database error is rolled back and shown, and the dialog stays open too.

#include "vitalog/core/UntRecordGuard.h"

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
    // Writes the remark; false when it was not written (said in a box).
    bool ReadControls();
    void BtnOKClick();

    QLabel *LblStart, *LblEnd, *LblDuration, *LblAvg, *LblMin;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    TSiLang *siLang;

private:
    int FEV_ID;
    TLoadedRecord FRecord;
};
