#pragma once

// The character-set migration: repairs the metadata character sets of a database made by an
// old server version with the server's metadata upgrade scripts (install the auxiliary
// procedures, check, fix for the chosen character set, check again, drop them). Works on the
// main window's open default connection and reconnects it between the steps.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmMigrate15to20 : public QDialog
{
    Q_OBJECT
public:
    // Database, user and password are only shown; the work uses the default connection.
    static void Execute(const QString &Database, const QString &UserName, const QString &Password);

    explicit TFrmMigrate15to20(QWidget *Owner = nullptr);
    // What Execute does before it shows the dialog.
    void Setup(const QString &Database, const QString &UserName);

    void BtnUpgradeFolderClick();
    void BtnStartClick();

    QLabel *LblDb;
    QLabel *LblUser;
    QLabel *LblFirebird;
    QLineEdit *EdtUpgradeFolder;
    QPushButton *BtnUpgradeFolder;
    QComboBox *CmbCharset;
    QPushButton *BtnStart;
    QPushButton *BtnClose;

private:
    QString Text(const char *Id) const;
    // Closes and opens the default connection again, saying so in the popup.
    void Reconnect();
    // Loads a script of the upgrade folder and runs it on the default transaction, committed
    // when it succeeds and rolled back when it fails (the error passes on).
    void RunScript(const QString &FileName);
    // Reads a selectable procedure to its end on the default transaction.
    void ReadToEnd(const QString &Sql);

    TSiLang *siLang;
};
