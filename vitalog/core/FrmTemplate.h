#pragma once

// Creates or edits one remark template (name and content, shared by all workstations). OK
// stores the template before the dialog closes; a failed write is rolled back and reported,
// and the dialog stays open. An edit writes only over the template as the dialog loaded it
// (UntRecordGuard.h: a change or deletion at another workstation meanwhile is said).

#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntRecordGuard.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TSiLang;

class TFrmTemplate : public QDialog
{
    Q_OBJECT
public:
    // dmEdit edits template TeID (showing it as stored; Remarks when it is gone); dmNew
    // creates one, the memo showing Remarks. On OK (IDOK) the
    // template is stored and TeID is its te_id; with lShowMsg the user is told it was saved.
    static int Execute(QWidget *Owner, TDialogMode DialogMode, int &TeID, const QString &Remarks, bool lShowMsg);

    TFrmTemplate(QWidget *Owner, TDialogMode DialogMode, int TeID, const QString &Remarks, bool lShowMsg);

    void SetControls();
    bool CheckControls();
    // Stores the template; false, rolled back and reported, on a database error.
    bool ReadControls();
    void BtnOKClick();

    int TeID() const { return FTE_ID; }

    QLabel *LblTemplateName;
    QLineEdit *EdtTemplateName;
    QLabel *LblContents;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    void UpdateTexts();
    QString Txt(const char *Id) const;

    TSiLang *siLang;
    TDialogMode FDialogMode;
    int FTE_ID;
    QString FRemarks;
    bool FShowMsg;
    // dmEdit: name and content as loaded.
    TLoadedRecord FRecord;
};
