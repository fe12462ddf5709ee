#pragma once

// The second GDT matching dialog: before the request's data replace the database patient, it
// names both patients, says that the database patient's measurements go to the patient of
// the practice software, and asks whether that is really wanted.

#include "vitalog/core/UntDMMain.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TSiLang;

class TFrmAskOverwrite : public QDialog
{
    Q_OBJECT
public:
    // IDYES (6) for Yes; IDCANCEL (2) for No, Esc and closing.
    static int Execute(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat);

    TFrmAskOverwrite(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat);

    void SetControls();
    bool CheckControls() { return true; }
    void BtnYesClick();

    // First name and a blank when there is one, the name, and " (" birthday ")" when there is one.
    static QString DisplayName(const TImportPatient &Pat);

    QWidget *PnlTop;
    QLabel *LblTop;
    QLabel *ImgIcon;
    QLabel *LblMeasurements;
    QLabel *LblDBNoCaption;
    QLabel *LblDBNo;
    QLabel *LblDBNameCaption;
    QLabel *LblDBName;
    QLabel *LblAssigned;
    QLabel *LblGdtNoCaption;
    QLabel *LblGdtNo;
    QLabel *LblGdtNameCaption;
    QLabel *LblGdtName;
    QWidget *PnlBottom;
    QLabel *LblQuestion;
    QPushButton *BtnYes;
    QPushButton *BtnNo;

public slots:
    void reject() override;

private:
    void UpdateTexts();

    TSiLang *siLang;
    TImportPatient FDbPat;
    TImportPatient FGdtPat;
};
