#pragma once

// One user of the security database: names and password. An existing user's password fields
// start empty and untouched; leaving them so keeps the password.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmUser : public QDialog
{
    Q_OBJECT
public:
    // Stores the values of an OK (the manager adds or edits the user); an error it raises is
    // shown, and the dialog stays open with what was typed.
    using TStoreProc = std::function<void(const QString &UserName, const QString &FirstName, const QString &MiddleName,
                                          const QString &LastName, const QString &Password, bool PasswordChanged)>;

    // An empty UserName makes a new user. On OK the values come back; Password only when
    // PasswordChanged (always for a new user). AllowUmlauts: names may hold characters
    // beyond ASCII. Store, when given, runs on OK and the dialog closes only once it succeeded.
    static bool Execute(QString &UserName, QString &FirstName, QString &MiddleName, QString &LastName,
                        QString &Password, bool &PasswordChanged, bool AllowUmlauts, const TStoreProc &Store = {});

    explicit TFrmUser(QWidget *Owner = nullptr);
    void SetControls(const QString &UserName, const QString &FirstName, const QString &MiddleName,
                     const QString &LastName, bool AllowUmlauts);
    void SetStoreProc(const TStoreProc &Store) { FStore = Store; }
    // The values as OK gives them: the user name is the edit's (the given one for an existing
    // user), the password only when it was changed (always for a new user).
    void GetValues(QString &UserName, QString &FirstName, QString &MiddleName, QString &LastName, QString &Password,
                   bool &PasswordChanged) const;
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
    TStoreProc FStore;
    TSiLang *siLang;
};
