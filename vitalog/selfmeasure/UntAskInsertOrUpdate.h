#pragma once

// Asks where the readings of a monitor read-out go: a new period, or added to one of the
// current patient's self-measurement periods.

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;
class TSiLang;

class TFrmAskInsertOrUpdate : public QDialog
{
    Q_OBJECT
public:
    // PE_ID in: the period current in the editor (preselected in the list). Out, only after
    // OK: 0 for a new period, else the chosen period. Returns IDOK or IDCANCEL.
    static int Execute(QWidget *Owner, int &PE_ID);

    explicit TFrmAskInsertOrUpdate(QWidget *Owner);

    // "New period" checked, the list filled and the entry of PE_ID (else the first) selected.
    void SetControls();
    // "Add to period" needs a period: otherwise the user is told and false returned.
    bool CheckControls();
    void ReadControls();
    void BtnOKClick();
    void RdbInsertClick();
    void RdbUpdateClick();
    // "none" (0), then the current patient's periods of devices C, U and L by their start.
    void FillPeriods();

    int PE_ID() const { return FPE_ID; }
    void SetPE_ID(int Value) { FPE_ID = Value; }

    QRadioButton *RdbInsert;
    QRadioButton *RdbUpdate;
    QComboBox *CmbPeriods;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    QString Txt(const char *Id) const;

    TSiLang *siLang;
    int FPE_ID = 0;
};
