/*
 * Shows one stored reading and saves a changed remark. Execute builds the dialog and lets
 * PrepareDialog run SetControls; if that fails it returns IDCANCEL without opening, otherwise the
 * dialog runs modally. FME_ID, set at construction, ties the select in SetControls to the update
 * in ReadControls, so both address the same row.
 */
#include "vitalog/views/FrmMeasEdit.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBStatement.h"
#include "vitalog/core/UntDMMain.h"

#include <QPlainTextEdit>

int TFrmMeasEdit::Execute(QWidget *Owner, TDialogMode DlgMode, int MeID)
{
    Q_UNUSED(DlgMode);
    TFrmMeasEdit form(Owner, MeID);
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

TFrmMeasEdit::TFrmMeasEdit(QWidget *Owner, int MeID) : TFrmReadingBase(Owner, "FrmMeasEdit", false), FME_ID(MeID)
{
    AddRemark();
    SetLang(NewViewsDialogLang(QStringLiteral("FrmMeasEdit"), this));
}

void TFrmMeasEdit::SetControls()
{
    TFBStatement st(RequireDMMain().Transaction(), QStringLiteral("select * from single_measures where me_id = :meid"));
    st.ParamByName(QStringLiteral("meid")).SetAsInteger(FME_ID);
    st.Execute();
    if (!st.HasRow())
        return;
    auto field = [&st](const char *Name) { return st.FieldByName(QLatin1String(Name)); };
    SetPickedDateTime(DtpDate, DtpTime, field("date_time").AsDateTime());
    ShowValues(field("sys").AsInteger(), field("dia").AsInteger(), field("pulse").AsInteger(), field("map").AsInteger());
    ShowRemark(MmoRemarks, field("remarks").AsString());
}

bool TFrmMeasEdit::ReadControls()
{
    // Writes the remarks column alone, so the date and values shown in the dialog are never stored
    // back.
    return WriteRemark(QStringLiteral("update single_measures set remarks = :rem where me_id = :id"), FME_ID,
                       MmoRemarks->toPlainText());
}
