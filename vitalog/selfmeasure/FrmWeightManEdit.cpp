/*
 * Edits one manual weight in the caller's own object. SetControls fills the fields from it, or
 * with starting values for a new entry, and ReadControls copies them back; nothing here touches
 * the database.
 */
#include "vitalog/selfmeasure/FrmWeightManEdit.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/devices/BibTonara.h"

#include <QDateTimeEdit>
#include <QPushButton>

int TFrmWeightManEdit::Execute(QWidget *Owner, TDialogMode DlgMode, TWeightTonManual &Weight)
{
    TFrmWeightManEdit form(Owner, DlgMode, Weight);
    form.SetControls();
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Keeps a pointer to Weight rather than a copy, so the entry must outlive the dialog.
TFrmWeightManEdit::TFrmWeightManEdit(QWidget *Owner, TDialogMode DlgMode, TWeightTonManual &Weight)
    : TFrmWeightBase(Owner, "FrmWeightManEdit", true), FDialogMode(DlgMode), FWeight(&Weight)
{
    setTabOrder(DtpDate->Editor(), DtpTime->Editor());
    setTabOrder(DtpTime->Editor(), EdtWeight);
    setTabOrder(EdtWeight, BtnOK);
    setTabOrder(BtnOK, BtnCancel);
    SetLang(NewSelfMeasureDialogLang(QStringLiteral("FrmWeightManEdit"), this));
}

void TFrmWeightManEdit::SetControls()
{
    // For a new entry the values already in Weight are ignored.
    const bool isNew = FDialogMode == dmNew;
    SetPickedDateTime(DtpDate, DtpTime, isNew ? NowToTheMinute() : FWeight->DT);
    EdtWeight->SetAsFloat(isNew ? 0 : FWeight->Weight);
}

bool TFrmWeightManEdit::ReadControls()
{
    FWeight->DT = PickedDateTime(DtpDate, DtpTime);
    FWeight->Weight = EdtWeight->AsFloat();
    // The remark is replaced for edited entries as well as new ones.
    FWeight->Rem = Txt("IDS_0");
    return true;
}
