/*
 * Edits one manual reading in a modal dialog. Execute fills the controls through SetControls
 * before the dialog is shown; CheckControls tests the pressures, and ReadControls copies the input
 * into the caller's reading. The mean pressure and the pulse pressure are derived from the two
 * pressure fields and are not written back.
 */
#include "vitalog/views/FrmManDataEdit.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibTonara.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

int TFrmManDataEdit::Execute(QWidget *Owner, TDialogMode DlgMode, TMeasTonManual &Meas)
{
    TFrmManDataEdit form(Owner, DlgMode, Meas);
    form.SetControls();
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Keeps a pointer to the caller's reading, not a copy, so the reading must outlive the form.
TFrmManDataEdit::TFrmManDataEdit(QWidget *Owner, TDialogMode DlgMode, TMeasTonManual &Meas)
    : TFrmReadingBase(Owner, "FrmManDataEdit", true), FDialogMode(DlgMode), FMeas(&Meas)
{
    setTabOrder(DtpDate->Editor(), DtpTime->Editor());
    setTabOrder(DtpTime->Editor(), EdtSys);
    setTabOrder(EdtSys, EdtDia);
    setTabOrder(EdtDia, EdtPuls);
    setTabOrder(EdtPuls, BtnOK);
    setTabOrder(BtnOK, BtnCancel);
    EdtSys->installEventFilter(this);
    EdtDia->installEventFilter(this);
    SetLang(NewViewsDialogLang(QStringLiteral("FrmManDataEdit"), this));
}

void TFrmManDataEdit::SetControls()
{
    // A new entry starts with the current time and zeros; whatever the passed reading holds is not
    // looked at.
    if (FDialogMode == dmNew) {
        SetPickedDateTime(DtpDate, DtpTime, NowToTheMinute());
        ShowValues(0, 0, 0, 0);
        return;
    }
    SetPickedDateTime(DtpDate, DtpTime, FMeas->DT);
    ShowValues(FMeas->Sys, FMeas->Dia, FMeas->Puls, FMeas->MAP());
}

// Recomputes both derived fields from the current input, complete or not: 120 over 80 shows a
// pulse pressure of 40, while an empty or larger diastolic value is not caught until
// CheckControls.
void TFrmManDataEdit::EdtDiaExit()
{
    const int sys = EdtSys->AsInteger();
    const int dia = EdtDia->AsInteger();
    EdtMap->SetAsInteger(MeanArterialPressure(sys, dia));
    EdtPP->SetAsInteger(sys - dia);
}

bool TFrmManDataEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    // Leaving either field is enough to refresh the derived values, and the event still goes on to
    // the base class.
    if ((Watched == EdtSys || Watched == EdtDia) && Event->type() == QEvent::FocusOut)
        EdtDiaExit();
    return TFrmReadingBase::eventFilter(Watched, Event);
}

bool TFrmManDataEdit::CheckControls()
{
    // Systolic comes first, and the first value of 0 or less ends the check with the focus on its
    // field. The pulse is not tested, so 0 passes there.
    for (const auto &[label, edit] : {std::pair{LblSys, EdtSys}, std::pair{LblDia, EdtDia}}) {
        if (edit->AsInteger() > 0)
            continue;
        MsgBox(Txt("IDS_1").replace(QStringLiteral("((1))"), label->text().remove(QLatin1Char('&'))), MB_ICONWARNING, this);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    return true;
}

bool TFrmManDataEdit::ReadControls()
{
    FMeas->DT = PickedDateTime(DtpDate, DtpTime);
    FMeas->Sys = EdtSys->AsInteger();
    FMeas->Dia = EdtDia->AsInteger();
    FMeas->Puls = EdtPuls->AsInteger();
    // The remark is replaced by the fixed text on every call, also when an existing reading is
    // modified.
    FMeas->Rem = Txt("IDS_0");
    return true;
}
