#pragma once

// The dates of the billing list: start and end, kept per user (Misc/CalcListStart,
// CalcListEnd).

#include "qvu/core/QvuDateTime.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TQxcDateTimePicker;
class TSiLang;

class TFrmCalcListSettings : public QDialog
{
    Q_OBJECT
public:
    // On OK (IDOK) the two dates, also written back to the per-user store; else IDCANCEL.
    static int Execute(QWidget *Owner, TDateTime &dStart, TDateTime &dEnd);

    explicit TFrmCalcListSettings(QWidget *Owner);

    // The stored dates, or today twice when no start is stored.
    void SetControls();
    // Takes the dates (no checks: an end before the start is accepted) and stores them.
    void ReadControls();

    TDateTime Start() const { return FStart; }
    TDateTime End() const { return FEnd; }

    QLabel *LblStart;
    TQxcDateTimePicker *DtpStart;
    QLabel *LblEnd;
    TQxcDateTimePicker *DtpEnd;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    TSiLang *siLang;
    TDateTime FStart = 0;
    TDateTime FEnd = 0;
};
