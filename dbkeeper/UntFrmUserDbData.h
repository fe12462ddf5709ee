#pragma once

// The login to a server's security database: server and SYSDBA password.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmUserDbData : public QDialog
{
    Q_OBJECT
public:
    // True on OK; the edited server and password come back. With FixedServer the server
    // cannot be changed.
    static bool Execute(QString &Server, QString &SysdbaPassword, bool FixedServer);

    explicit TFrmUserDbData(QWidget *Owner = nullptr);

    QLineEdit *EdtServer;
    QLabel *StaPassword;
    QLineEdit *EdtPassword;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

    // A double click on the password label fills in the configured default SYSDBA password.
    void StaPasswordDblClick();

protected:
    void accept() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TSiLang *siLang;
};
