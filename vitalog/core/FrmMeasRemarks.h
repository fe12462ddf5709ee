#pragma once

// Edits the remark of an ABI measurement or of a measurement period, with the remark
// templates at hand. OK stores the remark over the one the dialog loaded (UntRecordGuard.h:
// a remark changed or a row deleted at another workstation meanwhile is said, and the dialog
// stays open with the text) and closes once it is committed.

#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntRecordGuard.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TSiLang;

class TFrmMeasRemarks : public QDialog
{
    Q_OBJECT
public:
    // Loads the remark of the row ID (rm2430: periods.pe_id, rmABI: measures.me_id); on OK
    // (IDOK) the edited text is stored (blank as NULL) and in Remarks; else IDCANCEL and
    // Remarks unchanged.
    static int Execute(QWidget *Owner, int ID, QString &Remarks, TRemarksMode RemMode);

    TFrmMeasRemarks(QWidget *Owner, int ID, TRemarksMode RemMode);

    // Restores the placement and loads the remark.
    void SetControls();
    // The memo's text becomes a new template.
    void BtnSaveTemplateClick();
    // A template chosen from the list replaces the memo's text.
    void BtnTemplatesClick();
    // Stores the remark; closes the dialog when it is stored.
    void BtnOKClick();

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
    TLoadedRecord FRecord;
    TRemarksMode FMode;
    int FID;
};
