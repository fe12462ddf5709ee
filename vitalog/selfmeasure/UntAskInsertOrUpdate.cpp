/*
 * Lets the user choose between a new period and an existing one for incoming readings. SetPE_ID
 * comes first, so that SetControls can preselect that period once FillPeriods has built the list.
 * The OK button closes the dialog only when CheckControls agrees, and ReadControls then turns the
 * choice into the id that Execute hands back.
 */
#include "vitalog/selfmeasure/UntAskInsertOrUpdate.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/selfmeasure/UntSelfMeasureDialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

int TFrmAskInsertOrUpdate::Execute(QWidget *Owner, int &PE_ID)
{
    TFrmAskInsertOrUpdate form(Owner);
    form.SetPE_ID(PE_ID);
    form.SetControls();
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    // Reached only after OK, so a cancelled dialog leaves the caller's PE_ID as it was.
    form.ReadControls();
    PE_ID = form.PE_ID();
    return IDOK;
}

TFrmAskInsertOrUpdate::TFrmAskInsertOrUpdate(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmAskInsertOrUpdate"));
    setModal(true);
    RdbInsert = new QRadioButton(this);
    RdbInsert->setObjectName(QStringLiteral("RdbInsert"));
    RdbUpdate = new QRadioButton(this);
    RdbUpdate->setObjectName(QStringLiteral("RdbUpdate"));
    CmbPeriods = new QComboBox(this);
    CmbPeriods->setObjectName(QStringLiteral("CmbPeriods"));
    CmbPeriods->setMinimumContentsLength(32);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(RdbInsert);
    main->addWidget(RdbUpdate);
    main->addWidget(CmbPeriods);
    main->addSpacing(8);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // The two radio buttons share a parent and exclude each other, so choosing either one toggles
    // RdbInsert. The handlers only derive the list's state from the buttons and may run more than
    // once per click.
    connect(RdbInsert, &QRadioButton::clicked, this, &TFrmAskInsertOrUpdate::RdbInsertClick);
    connect(RdbUpdate, &QRadioButton::clicked, this, &TFrmAskInsertOrUpdate::RdbUpdateClick);
    // A checked radio button, by mouse or keyboard, sets the list's state.
    connect(RdbInsert, &QRadioButton::toggled, this, &TFrmAskInsertOrUpdate::RdbInsertClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmAskInsertOrUpdate::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    siLang = NewSelfMeasureDialogLang(QStringLiteral("FrmAskInsertOrUpdate"), this);
}

QString TFrmAskInsertOrUpdate::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFrmAskInsertOrUpdate::SetControls()
{
    RdbInsert->setChecked(true);
    // Called directly as well, because setChecked emits no toggled signal when the button is
    // already checked.
    RdbInsertClick();
    FillPeriods();
    // The list must be filled before this search. An id that is not in it, such as a period of
    // another device, gives -1 and falls back to entry 0.
    const int index = CmbPeriods->findData(FPE_ID);
    CmbPeriods->setCurrentIndex(index >= 0 ? index : 0);
}

void TFrmAskInsertOrUpdate::FillPeriods()
{
    CmbPeriods->clear();
    // This entry must stay first: CheckControls treats index 0 as no choice, and SetControls falls
    // back to it.
    CmbPeriods->addItem(Txt("IDS_2"), 0);
    // Without a current patient the list keeps just that entry, so adding to a period cannot be
    // confirmed.
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return;
    const int paId = DMMain->QryPatients->FieldByName(QStringLiteral("pa_id")).AsInteger();
    // The pe_id as second sort key gives periods with the same start a fixed order.
    TFBStatement st(DMMain->Transaction(),
                    QStringLiteral("select pe_id, start_date, end_date, device from periods where pa_id = :pa "
                                   "and device in ('C', 'U', 'L') order by start_date, pe_id"));
    st.ParamByName(QStringLiteral("pa")).SetAsInteger(paId);
    st.Open();
    const QString format = FormatSettings().ShortDateFormat;
    while (st.Next()) {
        const QString text = FormatDateTime(format, st.Fields(1).AsDateTime()) + QStringLiteral(" - ")
                             + FormatDateTime(format, st.Fields(2).AsDateTime()) + QLatin1Char(' ')
                             + DeviceName(DevTypeFromLetter(st.Fields(3).AsString()));
        CmbPeriods->addItem(text, st.Fields(0).AsInteger());
    }
}

void TFrmAskInsertOrUpdate::RdbInsertClick()
{
    CmbPeriods->setEnabled(!RdbInsert->isChecked());
}

void TFrmAskInsertOrUpdate::RdbUpdateClick()
{
    CmbPeriods->setEnabled(RdbUpdate->isChecked());
}

bool TFrmAskInsertOrUpdate::CheckControls()
{
    // The comparison covers both the "none" entry at 0 and an empty selection at -1.
    if (RdbUpdate->isChecked() && CmbPeriods->currentIndex() <= 0) {
        CmbPeriods->setFocus();
        MsgBox2(Txt("IDS_0"), Txt("IDS_1"), QString(), MB_ICONINFORMATION, this);
        return false;
    }
    return true;
}

void TFrmAskInsertOrUpdate::ReadControls()
{
    // The radio button decides, not the list: with period 17 selected, the result is 17 for adding
    // and 0 for a new period.
    FPE_ID = RdbUpdate->isChecked() ? CmbPeriods->currentData().toInt() : 0;
}

void TFrmAskInsertOrUpdate::BtnOKClick()
{
    if (CheckControls())
        accept();
}
