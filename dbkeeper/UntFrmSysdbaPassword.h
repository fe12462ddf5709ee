#pragma once

// The new SYSDBA password of a server, entered twice, with the old one.

#include <QDialog>

class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmSysdbaPassword : public QDialog
{
    Q_OBJECT
public:
    // True on OK with the old and the (twice equal) new password.
    static bool Execute(QString &OldPassword, QString &NewPassword);

    explicit TFrmSysdbaPassword(QWidget *Owner = nullptr);

    QLineEdit *EdtOldPassword;
    QLineEdit *EdtPassword;
    QLineEdit *EdtPasswordTwo;
    QPushButton *BtnShowPassword;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

    void BtnShowPasswordClick();

protected:
    void accept() override;

private:
    void UpdateShowButton();

    bool FShown = false;
    TSiLang *siLang;
};
