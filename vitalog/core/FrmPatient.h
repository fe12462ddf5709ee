#pragma once

// The patient dialog: adds a patient or changes the selected one (the current row of the data
// module's patient query). The number of a new patient is proposed and must be unique; name,
// number, date of birth and height are checked on OK; the body-mass index follows height and
// weight as they are typed. OK writes the patient and closes only after the write is
// committed; a failed write is rolled back and reported, and the dialog stays open with
// everything typed. A change writes only over the patient as the dialog loaded it: a patient
// another workstation changed or deleted meanwhile is said (UntRecordGuard.h). A proposed
// number another workstation took meanwhile is replaced by the next free one, left editable.

#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntRecordGuard.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TQxcDecimalEdit;
class TSiLang;

class TFrmPatient : public QDialog
{
    Q_OBJECT
public:
    // Shows the dialog in the mode; on OK (IDOK) the patient is stored and PaID is the new
    // patient's pa_id (0 in dmEdit); else IDCANCEL.
    static int Execute(QWidget *Owner, TDialogMode DM, int &PaID);

    TFrmPatient(QWidget *Owner, TDialogMode DM);

    // Fills the controls (dmNew: the proposed number; dmEdit: the current patient).
    void SetControls();
    // The checks of OK; each failure focuses its control and shows its message.
    bool CheckControls();
    // Writes the patient (insert or update); false, rolled back and reported, on a database error.
    bool ReadControls();
    void BtnOKClick();
    // Recomputes the body-mass index (height and weight changes).
    void EdtSizeChange();
    // Makes the patient number editable (Ctrl + left click on it).
    void UnlockPatNo();

    TDialogMode DialogMode() const { return FDialogMode; }
    int PaID() const { return FPaID; }

    QGroupBox *GrpPersonal;
    QLabel *LblName;
    QLineEdit *EdtName;
    QLabel *LblPreName;
    QLineEdit *EdtPreName;
    QLabel *LblBirthday;
    QLineEdit *EdtBirthday;
    QLabel *LblDateFormat;
    QGroupBox *GrpSex;
    QRadioButton *RbMale;
    QRadioButton *RbFemale;
    QGroupBox *GrpAddress;
    QLabel *LblStreet;
    QLineEdit *EdtStreet;
    QLabel *LblCity;
    QLineEdit *EdtCity;
    QGroupBox *GrpDimensions;
    QLabel *LblSize;
    TQxcDecimalEdit *EdtSize;
    QLabel *LblSizeUnit;
    QLabel *LblWeight;
    TQxcDecimalEdit *EdtWeight;
    QLabel *LblWeightUnit;
    QLabel *LblBMICaption;
    QLabel *LblBMI;
    QGroupBox *GrpOther;
    QLabel *LblPatNo;
    QLineEdit *EdtPatNo;
    QLabel *LblInsuranceNo;
    QLineEdit *EdtInsuranceNo;
    QLabel *LblRemarks;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void UpdateTexts();
    QString Txt(const char *Id) const;
    // Shows a patient row (the columns of PatientColumns in order).
    void ShowValues(const QVariantList &Values);
    // False when the number is taken (reported, and a proposed number replaced by the next
    // free one).
    bool InsertPatient();
    bool UpdatePatient();
    // The number is taken: says so; a proposed number gives way to the next free one.
    void NumberTaken(const QString &No);

    TSiLang *siLang;
    TDialogMode FDialogMode;
    int FPaID = 0;
    // dmEdit: the patient as loaded.
    TLoadedRecord FRecord;
};
