/*
 * Runs a modal dialog with one box over a per-user flag. The box is filled from the store before
 * the dialog opens, and the store is written only after OK.
 */
#include "vitalog/settings/FrmABIRangeExtend.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/settings/FrmSettings.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString RangeExtendEntry = QStringLiteral("ABI\rRangeExtend\r0");

} // namespace

int TFrmABIRangeExtend::Execute(QWidget *Owner)
{
    TFrmABIRangeExtend form(Owner);
    form.ChbRangeExtend->setChecked(AppRegSettings()->RdBoolean(RangeExtendEntry));
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    // By now the dialog is closed, so a failed write can only be reported. IDOK tells how the
    // dialog ended, not that the flag was stored.
    try {
        AppRegSettings()->WrBoolean(RangeExtendEntry, form.ChbRangeExtend->isChecked());
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING);
    }
    return IDOK;
}

TFrmABIRangeExtend::TFrmABIRangeExtend(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmABIRangeExtend"));
    setModal(true);
    ChbRangeExtend = new QCheckBox(this);
    ChbRangeExtend->setObjectName(QStringLiteral("ChbRangeExtend"));
    auto *main = new QVBoxLayout(this);
    main->addWidget(ChbRangeExtend);
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    // The dialog keeps to the size its layout asks for, so it follows the length of the translated
    // text.
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    siLang = NewSettingsLang(QStringLiteral("FrmABIRangeExtend"), this);
}
