/*
 * Asks for the body height of the current patient and stores it in the patient's row. SetControls
 * shows the name from DMMain's patient query, which has to stand on the intended patient, since
 * ReadControls takes the row's key from the same place. OK runs CheckControls and then
 * ReadControls, and closes only when both succeed. The mode changes the captions alone, not the
 * check or the storing.
 */
#include "vitalog/core/FrmPaSize.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int TFrmPaSize::Execute(QWidget *Owner, bool lPWVMode)
{
    TFrmPaSize form(Owner, lPWVMode);
    form.SetControls();
    // Nothing is handed back but the button: after IDOK the new height is in the database and in
    // the refreshed row.
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

TFrmPaSize::TFrmPaSize(QWidget *Owner, bool lPWVMode) : QDialog(Owner), FPWVMode(lPWVMode)
{
    setObjectName(QStringLiteral("FrmPaSize"));
    setModal(true);
    auto label = [this](const char *Name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    LblNameCaption = label("LblNameCaption");
    LblPaName = label("LblPaName");
    LblSize = label("LblSize");
    EdtSize = new TQxcDecimalEdit(this);
    EdtSize->setObjectName(QStringLiteral("EdtSize"));
    EdtSize->SetDecimals(1);
    EdtSize->SetTrailingZeros(true);
    EdtSize->SetNegativeAllowed(false);
    // A zero is shown as an empty field, so it does not look like an entered height.
    EdtSize->SetEmptyOnZero(true);
    EdtSize->setMaxLength(12);
    EdtSize->setAlignment(Qt::AlignRight);
    // A shortcut letter in the label's text moves the focus to the edit.
    LblSize->setBuddy(EdtSize);
    LblUnit = label("LblUnit");
    LblUnit->setText(QStringLiteral("cm"));

    auto *grid = new QGridLayout;
    grid->addWidget(LblNameCaption, 0, 0);
    grid->addWidget(LblPaName, 0, 1, 1, 2);
    grid->addWidget(LblSize, 1, 0);
    grid->addWidget(EdtSize, 1, 1);
    grid->addWidget(LblUnit, 1, 2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    // Sets BtnOK, which the connect below needs.
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmPaSize::BtnOKClick);

    siLang = NewDialogLang(QStringLiteral("FrmPaSize"), this);
    // Connected after the translation object has been created, so the caption set from code is
    // applied again on each change of language.
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmPaSize::UpdateTexts);
    UpdateTexts();
}

void TFrmPaSize::UpdateTexts()
{
    // The BMI mode's caption is the same in every language.
    if (!FPWVMode)
        setWindowTitle(QStringLiteral("BMI: Patientengröße"));
}

void TFrmPaSize::SetControls()
{
    UpdateTexts();
    const TFBDataset &q = *DMMain->QryPatients;
    QString name = q.FieldByName(QStringLiteral("NAME")).AsString();
    const TFBDatasetField prename = q.FieldByName(QStringLiteral("PRENAME"));
    // A NULL first name leaves the last name without a comma; otherwise the text reads "Last,
    // First".
    if (!prename.IsNull())
        name += QStringLiteral(", ") + prename.AsString();
    LblPaName->setText(name);
    // The field starts empty, so a height already stored is not shown and has to be entered anew.
    EdtSize->clear();
}

bool TFrmPaSize::CheckControls()
{
    const double size = EdtSize->AsFloat();
    // Both limits are excluded: with one decimal, 10.1 to 299.9 cm pass, while 10.0 and 300.0 are
    // refused.
    if (size > 10 && size < 300)
        return true;
    EdtSize->setFocus();
    MsgBox2(FPWVMode ? siLang->GetTextOrDefault(QStringLiteral("IDS_0")) : QStringLiteral("BMI"),
            siLang->GetTextOrDefault(QStringLiteral("IDS_1")), QString(), MB_ICONWARNING, this);
    return false;
}

bool TFrmPaSize::ReadControls()
{
    TDMMain &dm = *DMMain;
    try {
        {
            // A transaction of its own lets the height be committed without touching other work on
            // the connection. The inner block ends the statement first and then the transaction,
            // before the row is read again.
            TFBTransaction tr(dm.Connection(), TFBIsolation::Snapshot);
            TFBStatement st(tr, QStringLiteral("update patients set pa_size = :pasize where pa_id = :paid"));
            st.ParamByName(QStringLiteral("pasize")).SetAsDouble(EdtSize->AsFloat());
            st.ParamByName(QStringLiteral("paid")).SetAsInteger(dm.QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger());
            st.Execute();
            tr.Commit(); // an error leaves it to the destructor, which rolls back
        }
        // Comes after the commit, so the query's current row can pick up the new height.
        dm.QryPatients->RefreshCurrentRow();
        return true;
    } catch (const EFBError &e) {
        dm.HandleFBException(e);
        // Keeps the dialog open with the entered height, so OK can be tried again.
        return false;
    }
}

void TFrmPaSize::BtnOKClick()
{
    // The order matters: the update runs only for a height that has passed the check.
    if (CheckControls() && ReadControls())
        accept();
}
