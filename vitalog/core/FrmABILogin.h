#pragma once

// The database login dialog of the main program's server mode: server name, database file as
// the server sees it, user name and password, with the text of the last connection failure
// behind the Info button. When the server itself was not reached (no answer, nothing at that
// address), the dialog says so above the fields and behind Info instead of "Login failed".
// The dialog does not connect itself; the caller connects and, on a failure, opens it again
// with the new failure text.

#include <QDialog>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmABILogin : public QDialog
{
    Q_OBJECT
public:
    // Shows the dialog modally with the values, the failure text ErrMsg and the Reason the
    // server was not reached (empty: a login failure); on OK (IDOK) the four values are copied
    // back, else (IDCANCEL) they stay as they were.
    static int Execute(QObject *Owner, QString &ServerName, const QString &ErrMsg, QString &Password,
                       QString &UserName, QString &DBFile, const QString &Reason = QString());

    explicit TFrmABILogin(QWidget *Owner = nullptr);

    void SetControls(const QString &Server, const QString &DBFile, const QString &ErrMsg, const QString &Password,
                     const QString &UserName, const QString &Reason = QString());
    // The four fields := the edits' texts, untrimmed.
    void ReadControls();
    // The first value that is empty after trimming is refused (message, focus); true when all
    // four are there.
    bool CheckControls();

    const QString &ServerName() const { return FServerName; }
    const QString &DBFile() const { return FDBFile; }
    const QString &UserName() const { return FUserName; }
    const QString &Password() const { return FPassword; }
    const QString &Info() const { return FInfo; }
    const QString &Reason() const { return FReason; }

    // Controls
    QLabel *LblReason; // the reason the server was not reached; hidden without one
    QLabel *LblServerName;
    QLineEdit *EdtServerName;
    QLabel *LblDBFile;
    QLabel *LblDBFileNote;
    QLineEdit *EdtDBFile;
    QPushButton *BtnDBFile;
    QLabel *LblUserName;
    QLabel *LblUserNameNote;
    QLineEdit *EdtUserName;
    QLabel *LblPassword;
    QLineEdit *EdtPassword;
    QPushButton *BtnLogin;
    QPushButton *BtnCancel;
    QPushButton *BtnInfo;
    QFileDialog *DlgOpen;

private:
    void BtnLoginClick();
    void BtnInfoClick();
    void BtnDBFileClick();
    void UpdateTexts();

    TSiLang *siLang;
    QString FServerName;
    QString FDBFile;
    QString FUserName;
    QString FPassword;
    QString FInfo;
    QString FReason;
};
