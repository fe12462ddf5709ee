#pragma once

// Restore of a gbak backup file into a new database, gbak run from its argument vector with
// user and password in its environment.

#include "dbkeeper/QvuGbakCommand.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmGbakRestore : public QDialog
{
    Q_OBJECT
public:
    static void Execute();

    explicit TFrmGbakRestore(QWidget *Owner = nullptr);
    // What Execute does before it shows the window (the remembered values).
    void SetControls();
    TGbakCommand CommandLine();
    void EnableControls();

    QLineEdit *EdtGbak;
    QLineEdit *EdtDatabase;
    QLineEdit *EdtBackupFile;
    QLineEdit *EdtUsername;
    QLineEdit *EdtPassword;
    QLineEdit *EdtLogFile;
    QCheckBox *ChkUseServiceManager;
    QCheckBox *ChkInactive;
    QCheckBox *ChkReadOnly;
    QCheckBox *ChkUseAllSpace;
    QCheckBox *ChkNoValidity;
    QCheckBox *ChkFixUnicodeFss;
    QComboBox *CmbFixCharset;
    QLabel *StaFixCharset;
    QCheckBox *ChkNewPagesize;
    QComboBox *CmbPageSize;
    QLabel *StaBytes;
    QLabel *StaSourceTarget;
    QLabel *StaLogTarget;
    QPushButton *BtnStart;
    QPushButton *BtnCopyCmdLine;
    QPushButton *BtnClose;

    void BtnStartClick();
    void BtnCopyCmdLineClick();

private:
    QString Text(const char *Id) const;

    TSiLang *siLang;
};
