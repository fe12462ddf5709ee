/*
 * Shows one stored weight by its key and lets the user change only its remark. SetControls reads
 * the row before the dialog opens, and ReadControls updates the same row through the key kept in
 * FWE_ID. Date, time and weight are for display and are not written back.
 */
#include "vitalog/selfmeasure/FrmWeightEdit.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/core/UntDMMain.h"

#include <QPlainTextEdit>

int TFrmWeightEdit::Execute(QWidget *Owner, TDialogMode DM, int WE_ID)
{
    Q_UNUSED(DM);
    TFrmWeightEdit form(Owner, WE_ID);
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

TFrmWeightEdit::TFrmWeightEdit(QWidget *Owner, int WE_ID) : TFrmWeightBase(Owner, "FrmWeightEdit", false), FWE_ID(WE_ID)
{
    AddRemark();
    SetLang(NewSelfMeasureDialogLang(QStringLiteral("FrmWeightEdit"), this));
}

void TFrmWeightEdit::SetControls()
{
    TFBStatement st(RequireDMMain().Transaction(), QStringLiteral("select * from weights where we_id = :weid"));
    st.ParamByName(QStringLiteral("weid")).SetAsInteger(FWE_ID);
    st.Execute();
    // A missing row is no error here: the fields keep their initial state and SetControls returns
    // normally.
    if (!st.HasRow())
        return;
    SetPickedDateTime(DtpDate, DtpTime, st.FieldByName(QStringLiteral("date_time")).AsDateTime());
    EdtWeight->SetAsFloat(st.FieldByName(QStringLiteral("weight")).AsDouble());
    ShowRemark(MmoRemarks, st.FieldByName(QStringLiteral("remarks")).AsString());
}

bool TFrmWeightEdit::ReadControls()
{
    // Only the remarks column is named, so the stored date, time and weight stay untouched.
    return WriteRemark(QStringLiteral("update weights set remarks = :rem where we_id = :id"), FWE_ID, MmoRemarks->toPlainText());
}
