#pragma once

// Asks for the selected patient's height and stores it: the pulse-wave velocities need it
// (PWV mode), and so does the body-mass index of the self-measurement charts (BMI mode). OK
// stores the height before the dialog closes; a failed write is rolled back and reported,
// and the dialog stays open.

#include <QDialog>

class QLabel;
class QPushButton;
class TQxcDecimalEdit;
class TSiLang;

class TFrmPaSize : public QDialog
{
    Q_OBJECT
public:
    // IDOK once the height is stored (the patient row re-read), else IDCANCEL.
    static int Execute(QWidget *Owner, bool lPWVMode);

    TFrmPaSize(QWidget *Owner, bool lPWVMode);

    // The patient's name; in BMI mode the fixed caption.
    void SetControls();
    // A height above 10 and below 300 cm.
    bool CheckControls();
    // Stores the height of the selected patient; false, rolled back and reported, on a
    // database error.
    bool ReadControls();
    void BtnOKClick();

    QLabel *LblNameCaption;
    QLabel *LblPaName;
    QLabel *LblSize;
    TQxcDecimalEdit *EdtSize;
    QLabel *LblUnit;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    void UpdateTexts();

    TSiLang *siLang;
    bool FPWVMode;
};
