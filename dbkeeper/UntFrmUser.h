#pragma once

// One user of the security database: names and password. An existing user's password fields
// start empty and untouched; leaving them so keeps the password.

#include <QDialog>

class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmUser : public QDialog
{
    Q_OBJECT
public:
    // An empty UserName makes a new user. On OK the values come back; Password only when
    // PasswordChanged (always for a new user). AllowUmlauts: names may hold characters
    // beyond ASCII.
    static bool Execute(QString &UserName, QString &FirstName, QString &MiddleName, QString &LastName,
                        QString &Password, bool &PasswordChanged, bool AllowUmlauts);

    explicit TFrmUser(QWidget *Owner = nullptr);
    void SetControls(const QString &UserName, const QString &FirstName, const QString &MiddleName,
                     const QString &LastName, bool AllowUmlauts);
    bool PasswordTouched() const { return FPasswordTouched; }

    QLineEdit *EdtUserName;
    QLineEdit *EdtFirstName;
    QLineEdit *EdtMiddleName;
    QLineEdit *EdtLastName;
    QLineEdit *EdtPassword1;
    QLineEdit *EdtPassword2;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

protected:
    void accept() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool CheckControls();

    bool FIsNew = true;
    bool FAllowUmlauts = false;
    bool FPasswordTouched = false;
    TSiLang *siLang;
};
