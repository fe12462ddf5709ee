#pragma once

// Switches the extended measuring range of the ABI leg cuffs for this user (ABI/RangeExtend).

#include <QDialog>

class QCheckBox;
class QPushButton;
class TSiLang;

class TFrmABIRangeExtend : public QDialog
{
    Q_OBJECT
public:
    // OK (IDOK) writes the box back; Cancel (IDCANCEL) leaves the setting as it was.
    static int Execute(QWidget *Owner);

    explicit TFrmABIRangeExtend(QWidget *Owner);

    QCheckBox *ChbRangeExtend;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    TSiLang *siLang;
};
