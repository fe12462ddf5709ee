#pragma once

// Asks whether the patient of a RI-2430 transfer is chosen from the list or read from the
// device.

#include <QDialog>

class QLabel;
class QPushButton;
class TSiLang;

class TFrmPatientByListOrDev : public QDialog
{
    Q_OBJECT
public:
    // ByDev := true when the user chose the device, false for the list and when the dialog
    // was closed otherwise; returns IDOK after a button, else IDCANCEL.
    static int Execute(QWidget *Owner, bool &ByDev);

    explicit TFrmPatientByListOrDev(QWidget *Owner);

    void SetControls();
    bool ByDev() const { return FByDev; }

    QLabel *ImgIcon;
    QLabel *LblNote;
    QPushButton *BtnByList;
    QPushButton *BtnByDev;

private:
    TSiLang *siLang;
    bool FByDev = false;
};
