#pragma once

// Backup of a database into a gbak backup file, gbak run from its argument vector with user
// and password in its environment.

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
    static void Execute(const QString &Database, const QString &UserName, const QString &Password, qint64 DbSizeBytes);

    explicit TFrmGbakBackup(QWidget *Owner = nullptr);
    // What Execute does before it shows the window.
    void SetControls(const QString &Database, const QString &UserName, const QString &Password, qint64 DbSizeBytes);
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

    QString FDatabase;
    QString FUserName;
    QString FPassword;
    qint64 FDbSize = 0;
    TSiLang *siLang;
};
