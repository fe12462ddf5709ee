/*
 * Lets the user pick the start and end date of the billing list and remembers them for the next
 * time. Execute fills the pickers from the per-user settings through SetControls. After OK,
 * ReadControls takes the dates and writes them back, and Execute passes them to the caller.
 * Cancelling changes neither the settings nor the caller's dates.
 */
#include "vitalog/core/FrmCalcListSettings.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Section and entry name, each ended by a carriage return. Reading and writing share these
// constants, so both use the same entry.
const QString StartEntry = QStringLiteral("Misc\rCalcListStart\r");
const QString EndEntry = QStringLiteral("Misc\rCalcListEnd\r");

} // namespace

int TFrmCalcListSettings::Execute(QWidget *Owner, TDateTime &dStart, TDateTime &dEnd)
{
    TFrmCalcListSettings form(Owner);
    form.SetControls();
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    form.ReadControls();
    dStart = form.FStart;
    dEnd = form.FEnd;
    return IDOK;
}

TFrmCalcListSettings::TFrmCalcListSettings(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmCalcListSettings"));
    setModal(true);
    LblStart = new QLabel(this);
    LblStart->setObjectName(QStringLiteral("LblStart"));
    DtpStart = new TQxcDateTimePicker(this);
    DtpStart->setObjectName(QStringLiteral("DtpStart"));
    LblEnd = new QLabel(this);
    LblEnd->setObjectName(QStringLiteral("LblEnd"));
    DtpEnd = new TQxcDateTimePicker(this);
    DtpEnd->setObjectName(QStringLiteral("DtpEnd"));
    for (TQxcDateTimePicker *p : {DtpStart, DtpEnd}) {
        p->SetKind(dtkDate);
        p->SetShowCheckbox(false);
    }
    auto *grid = new QGridLayout;
    grid->addWidget(LblStart, 0, 0);
    grid->addWidget(DtpStart, 0, 1);
    grid->addWidget(LblEnd, 1, 0);
    grid->addWidget(DtpEnd, 1, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    // Sets BtnOK and BtnCancel, so it has to run before BtnOK is connected.
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    siLang = NewDialogLang(QStringLiteral("FrmCalcListSettings"), this);
}

void TFrmCalcListSettings::SetControls()
{
    TSettings &user = *AppRegSettings();
    const TDateTime start = user.RdDate(StartEntry);
    // The start alone decides for both pickers: with 0 or 1 stored there, a stored end is ignored
    // too.
    if (start > 1) { // later than 31 December 1899
        DtpStart->SetDateTimeZ(start);
        DtpEnd->SetDateTimeZ(user.RdDate(EndEntry));
    } else {
        DtpStart->SetDateTimeZ(Today());
        DtpEnd->SetDateTimeZ(Today());
    }
}

void TFrmCalcListSettings::ReadControls()
{
    // Both dates are taken before anything is written, so a failing store cannot lose them.
    FStart = DtpStart->DateTimeZ();
    FEnd = DtpEnd->DateTimeZ();
    TSettings &user = *AppRegSettings();
    try {
        // An error here skips the write of the end as well; the message then appears once.
        user.WrDate(StartEntry, FStart);
        user.WrDate(EndEntry, FEnd);
    } catch (const ESettingsError &e) {
        // The dates still serve this billing list.
        MsgBox(e.Message(), MB_ICONWARNING);
    }
}
