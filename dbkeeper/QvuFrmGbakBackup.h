#pragma once

// Backup of a database into a gbak backup file, gbak run from its argument vector with user
// and password in its environment. A local database this program holds open itself (the
// embedded engine keeps the file to itself) is backed up by that engine's own service
// manager instead, which gbak reaches from outside no more. Either way the result is shown.

#include "dbkeeper/QvuGbakCommand.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmGbakBackup : public QDialog
{
    Q_OBJECT
public:
    // HeldOpen: this program holds the database open through its embedded engine.
    static void Execute(const QString &Database, const QString &UserName, const QString &Password, qint64 DbSizeBytes,
                        bool HeldOpen = false);

    explicit TFrmGbakBackup(QWidget *Owner = nullptr);
    // What Execute does before it shows the window.
    void SetControls(const QString &Database, const QString &UserName, const QString &Password, qint64 DbSizeBytes,
                     bool HeldOpen = false);
    // The gbak run the fields describe; empty (after a warning) when a field is missing.
    TGbakCommand CommandLine();

    QLineEdit *EdtGbak;
    QLineEdit *EdtDatabase;
    QLineEdit *EdtDestFile;
    QLineEdit *EdtLogFile;
    QCheckBox *ChkUseServiceManager;
    QCheckBox *ChkIgnoreChecksum;
    QCheckBox *ChkMetadataOnly;
    QCheckBox *ChkGarbageCollect;
    QLabel *StaDestTarget;
    QLabel *StaLogTarget;
    QPushButton *BtnStart;
    QPushButton *BtnCopyCmdLine;
    QPushButton *BtnClose;

    void BtnStartClick();
    void BtnCopyCmdLineClick();

private:
    QString Text(const char *Id) const;
    // The backup through this program's own engine; true when it succeeded, else Failure
    // holds the engine's answer. Its report goes to LogFile when one is given.
    bool BackupThroughOwnEngine(const QString &Target, const QString &LogFile, QString &Failure);

    QString FDatabase;
    QString FUserName;
    QString FPassword;
    qint64 FDbSize = 0;
    bool FHeldOpen = false;
    TSiLang *siLang;
};
