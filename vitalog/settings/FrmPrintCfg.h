#pragma once

// The name prompt of a configured printout (settings dialog).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TSiLang;

class TFrmPrintCfg : public QDialog
{
    Q_OBJECT
public:
    // On OK (IDOK) CfgName is the name as typed (untrimmed); else IDCANCEL.
    static int Execute(QWidget *Owner, QString &CfgName);

    explicit TFrmPrintCfg(QWidget *Owner);

    // OK closes only with a name that is not empty and holds no "|" (the stored row is split
    // at "|": such a name could never be found again); otherwise nothing happens.
    void BtnOKClick();

    const QString &CfgName() const { return FCfgName; }

    QLabel *LblName;
    QLineEdit *EdtName;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    TSiLang *siLang;
    QString FCfgName;
};
