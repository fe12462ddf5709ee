#pragma once

// The first GDT matching dialog: a GDT request names a patient the database already holds;
// the dialog shows the database patient and offers to select it, to take the request's data
// instead (after the second confirmation of TFrmAskOverwrite), or to cancel the import. It
// only shows and answers; the caller does the database work.

#include "vitalog/core/UntDMMain.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TQxcDecimalEdit;
class TSiLang;

class TFrmShowDBPatient : public QDialog
{
    Q_OBJECT
public:
    // The answers of Execute.
    static constexpr int mrKeep = -2;     // select the database patient
    static constexpr int mrOverride = -1; // take the request's data (confirmed)
    // Shows DbPat; returns mrKeep, mrOverride or IDCANCEL (2, also for Esc).
    static int Execute(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat);

    TFrmShowDBPatient(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat);

    void SetControls();
    // True when the second dialog confirmed the override.
    bool CheckControls();
    void BtnKeepClick();
    void BtnOverrideClick();

    QGroupBox *GrpPersonal;
    QLineEdit *EdtName;
    QLineEdit *EdtPreName;
    QLineEdit *EdtBirthday;
    QLabel *LblDateFormat;
    QRadioButton *RbMale;
    QRadioButton *RbFemale;
    QGroupBox *GrpOther;
    QLineEdit *EdtPatNo;
    QLineEdit *EdtInsuranceNo;
    QGroupBox *GrpAddress;
    QLineEdit *EdtStreet;
    QLineEdit *EdtCity;
    QGroupBox *GrpDimensions;
    TQxcDecimalEdit *EdtSize;
    TQxcDecimalEdit *EdtWeight;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnKeep;
    QPushButton *BtnOverride;
    QPushButton *BtnCancel;

public slots:
    void reject() override; // Esc and closing answer IDCANCEL

private:
    TSiLang *siLang;
    TImportPatient FDbPat;
    TImportPatient FGdtPat;
};
