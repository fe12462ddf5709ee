#pragma once

#include "qvu/export/QvuTableExport.h"

#include <QDialog>

class QPushButton;
class QWidget;
class TFraTableExport;
class TSiLang;

// The export dialog: the format and target file chooser with OK and Cancel.
class TFrmTableExport : public QDialog
{
    Q_OBJECT
public:
    // Shows the dialog named FormName (whose stored choice it uses) over OwnerForm; on OK
    // returns true with the chosen class and file name (empty for a format without a file).
    // On Cancel ExportClass stays as passed and Filename is empty.
    static bool Execute(QWidget *OwnerForm, const QString &FormName, TTableExportClass &ExportClass, QString &Filename);

    explicit TFrmTableExport(QWidget *OwnerForm = nullptr);
    ~TFrmTableExport() override;

    virtual void InitControls();
    virtual bool CheckControls();
    virtual void EnableControls();

    TFraTableExport *FraTableExport;
    QWidget *PnlAction;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

public slots:
    void FormShow();
    void BtnOKClick();
    void FraTableExportLstExportClassesDblClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TSiLang *siLang;
};
