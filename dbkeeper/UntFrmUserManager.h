#pragma once

// The users of a Firebird server's security database: list, add, edit, delete, and the SYSDBA
// password. The manager always addresses a server ("localhost" when the database text names
// none).

#include "qvu/dbadmin/QvuFbSecurity.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TQxcGridTableView;
class TSiLang;

class TFrmUserManager : public QDialog
{
    Q_OBJECT
public:
    // The whole user management for the server of Database: login dialog, lookup of the
    // security database, connect, the window.
    static void Execute(const QString &Database, const QString &SysdbaPassword);

    TFrmUserManager(const QString &Server, const QString &SysdbaPassword, QWidget *Owner = nullptr);
    ~TFrmUserManager() override;

    // Reads the security database's location and connects; false (after a warning) when either fails.
    bool Open();
    // Reloads the grid and focuses the row of that user (else the first).
    void FillGrid(const QString &Select);

    TSecurityDatabase *SecDb() const { return FSecDb.get(); }
    const QString &Server() const { return FServer; }

    QLabel *LblServer;
    QLabel *LblSecurityDb;
    QLabel *LblServerVersion;
    QPushButton *BtnNew;
    QPushButton *BtnEdit;
    QPushButton *BtnDel;
    QPushButton *BtnCopy;
    QPushButton *BtnClose;
    TQxcGridTableView *ViewUsers;

    // The commands show a refused change (a name that exists, missing rights) and the window
    // stays open; the user dialog then stays open too, with what was typed.
    void BtnNewClick();
    void BtnEditClick();
    void BtnDelClick();
    void BtnCopyClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    QString FocusedUser() const;
    bool AllowUmlauts() const;
    void EditSysdba();
    void DeleteFocusedUser();
    // Runs a command; an error it raises is shown as the program shows errors.
    void Guarded(const std::function<void()> &Command);

    QString FServer;
    QString FSysdbaPassword;
    TServerVersion FServerVersion = svUnknown;
    std::unique_ptr<TSecurityDatabase> FSecDb;
    TSiLang *siLang;
};
