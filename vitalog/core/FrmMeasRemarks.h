#pragma once

// Edits the remark of an ABI measurement or of a measurement period, with the remark
// templates at hand. The dialog returns the text; the view that opened it stores it.

#include "vitalog/core/UntDialogs.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TSiLang;

class TFrmMeasRemarks : public QDialog
{
    Q_OBJECT
public:
    // Loads the remark of the row ID (rm2430: periods.pe_id, rmABI: measures.me_id); on OK
    // (IDOK) Remarks is the edited text; else IDCANCEL and Remarks unchanged.
    static int Execute(QWidget *Owner, int ID, QString &Remarks, TRemarksMode RemMode);

    TFrmMeasRemarks(QWidget *Owner, int ID, TRemarksMode RemMode);

    // Restores the placement and loads the remark.
    void SetControls();
    // The memo's text becomes a new template.
    void BtnSaveTemplateClick();
    // A template chosen from the list replaces the memo's text.
    void BtnTemplatesClick();

    const QString &Remarks() const { return FRemarks; }

    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QPushButton *BtnSaveTemplate;
    QPushButton *BtnTemplates;

protected:
    bool event(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;

private:
    void SavePlacement();

    TSiLang *siLang;
    QString FRemarks;
    TRemarksMode FMode;
    int FID;
};
