/*
 * Shows the database patient in disabled fields and turns the user's decision into the dialog's
 * result code. The constructor copies both patient records and builds the widgets, and SetControls
 * then fills them from the database patient. The request's record is not displayed here; it is
 * kept only to be handed to the second dialog. Each button ends in done with its own code, and the
 * override code is given only after CheckControls agrees.
 */
#include "vitalog/core/FrmShowDBPatient.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmAskOverwrite.h"
#include "vitalog/core/UntDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The number given to done comes back from exec unchanged: a confirmed override calls done(-1),
// and the caller receives -1, which is mrOverride. Compare the result with the named codes, not
// with QDialog::Accepted (1), which no button here produces.
int TFrmShowDBPatient::Execute(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat)
{
    TFrmShowDBPatient form(Owner, DbPat, GdtPat);
    form.SetControls();
    return form.exec();
}

TFrmShowDBPatient::TFrmShowDBPatient(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat)
    : QDialog(Owner), FDbPat(DbPat), FGdtPat(GdtPat)
{
    setObjectName(QStringLiteral("FrmShowDBPatient"));
    setModal(true);

    auto label = [](QWidget *Parent, const char *Name) {
        auto *l = new QLabel(Parent);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    // The fields are disabled, not just read only, so they cannot take the focus and the Tab key
    // moves among the buttons.
    auto edit = [](QWidget *Parent, const char *Name) {
        auto *e = new QLineEdit(Parent);
        e->setObjectName(QLatin1String(Name));
        e->setEnabled(false);
        return e;
    };
    auto group = [this](const char *Name) {
        auto *g = new QGroupBox(this);
        g->setObjectName(QLatin1String(Name));
        return g;
    };

    GrpPersonal = group("GrpPersonal");
    EdtName = edit(GrpPersonal, "EdtName");
    EdtName->setMinimumWidth(220);
    EdtPreName = edit(GrpPersonal, "EdtPreName");
    EdtBirthday = edit(GrpPersonal, "EdtBirthday");
    LblDateFormat = label(GrpPersonal, "LblDateFormat");
    // Disabling this container disables both radio buttons, as Qt passes the state on to child
    // widgets. Their common parent also makes them exclusive, so SetControls needs to check only
    // one of them. Checking by code works in spite of the disabled state.
    auto *sexBox = new QWidget(GrpPersonal);
    RbMale = new QRadioButton(sexBox);
    RbMale->setObjectName(QStringLiteral("RbMale"));
    RbFemale = new QRadioButton(sexBox);
    RbFemale->setObjectName(QStringLiteral("RbFemale"));
    sexBox->setEnabled(false);
    auto *sex = new QHBoxLayout(sexBox);
    sex->setContentsMargins(0, 0, 0, 0);
    sex->addWidget(RbMale);
    sex->addWidget(RbFemale);
    auto *personal = new QGridLayout(GrpPersonal);
    personal->addWidget(label(GrpPersonal, "LblName"), 0, 0);
    personal->addWidget(EdtName, 0, 1, 1, 2);
    personal->addWidget(label(GrpPersonal, "LblPreName"), 1, 0);
    personal->addWidget(EdtPreName, 1, 1, 1, 2);
    personal->addWidget(label(GrpPersonal, "LblBirthday"), 2, 0);
    personal->addWidget(EdtBirthday, 2, 1);
    personal->addWidget(LblDateFormat, 2, 2);
    personal->addWidget(sexBox, 3, 1, 1, 2);

    GrpOther = group("GrpOther");
    EdtPatNo = edit(GrpOther, "EdtPatNo");
    EdtInsuranceNo = edit(GrpOther, "EdtInsuranceNo");
    auto *other = new QGridLayout(GrpOther);
    other->addWidget(label(GrpOther, "LblPatNo"), 0, 0);
    other->addWidget(EdtPatNo, 0, 1);
    other->addWidget(label(GrpOther, "LblInsuranceNo"), 1, 0);
    other->addWidget(EdtInsuranceNo, 1, 1);

    GrpAddress = group("GrpAddress");
    EdtStreet = edit(GrpAddress, "EdtStreet");
    EdtCity = edit(GrpAddress, "EdtCity");
    auto *address = new QGridLayout(GrpAddress);
    address->addWidget(label(GrpAddress, "LblStreet"), 0, 0);
    address->addWidget(EdtStreet, 0, 1);
    address->addWidget(label(GrpAddress, "LblCity"), 1, 0);
    address->addWidget(EdtCity, 1, 1);

    GrpDimensions = group("GrpDimensions");
    EdtSize = new TQxcDecimalEdit(GrpDimensions);
    EdtSize->setObjectName(QStringLiteral("EdtSize"));
    EdtWeight = new TQxcDecimalEdit(GrpDimensions);
    EdtWeight->setObjectName(QStringLiteral("EdtWeight"));
    for (TQxcDecimalEdit *e : {EdtSize, EdtWeight}) {
        e->SetDecimals(1);
        e->SetTrailingZeros(true);
        e->setEnabled(false);
        e->setAlignment(Qt::AlignRight);
    }
    auto *dimensions = new QGridLayout(GrpDimensions);
    dimensions->addWidget(label(GrpDimensions, "LblSize"), 0, 0);
    dimensions->addWidget(EdtSize, 0, 1);
    // The unit is fixed text. SetControls passes PaSize and Weight on without converting them, so
    // the records must hold centimetres and kilograms.
    dimensions->addWidget(new QLabel(QStringLiteral("cm"), GrpDimensions), 0, 2);
    dimensions->addWidget(label(GrpDimensions, "LblWeight"), 1, 0);
    dimensions->addWidget(EdtWeight, 1, 1);
    dimensions->addWidget(new QLabel(QStringLiteral("kg"), GrpDimensions), 1, 2);

    QLabel *lblRemarks = label(this, "LblRemarks");
    MmoRemarks = new QPlainTextEdit(this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    MmoRemarks->setEnabled(false);
    MmoRemarks->setFixedHeight(60);
    lblRemarks->setBuddy(MmoRemarks);

    BtnKeep = new QPushButton(this);
    BtnKeep->setObjectName(QStringLiteral("BtnKeep"));
    // Enter keeps the database patient, the choice that overwrites nothing. The other two buttons
    // have autoDefault off, so they do not become the default button when they get the focus;
    // Enter still means keep there, and Space presses the focused button.
    BtnKeep->setDefault(true);
    BtnOverride = new QPushButton(this);
    BtnOverride->setObjectName(QStringLiteral("BtnOverride"));
    BtnOverride->setAutoDefault(false);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(GrpPersonal);
    left->addWidget(GrpAddress);
    auto *right = new QVBoxLayout;
    right->addWidget(GrpOther);
    right->addWidget(GrpDimensions);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(BtnKeep);
    buttons->addWidget(BtnOverride);
    buttons->addWidget(BtnCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(columns);
    main->addWidget(lblRemarks);
    main->addWidget(MmoRemarks);
    main->addLayout(buttons);
    // The window takes exactly the size its layout asks for and follows it when texts of another
    // length are set; the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnKeep, &QPushButton::clicked, this, &TFrmShowDBPatient::BtnKeepClick);
    connect(BtnOverride, &QPushButton::clicked, this, &TFrmShowDBPatient::BtnOverrideClick);
    // Connected to the override of reject, so the button takes the same path as Esc.
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmShowDBPatient::reject);

    siLang = NewDialogLang(QStringLiteral("FrmShowDBPatient"), this);
}

void TFrmShowDBPatient::SetControls()
{
    EdtName->setText(FDbPat.Name);
    EdtPreName->setText(FDbPat.PreName);
    EdtBirthday->setText(ShortDateText(FDbPat.Birthday));
    LblDateFormat->setText(ShortDateFormatText());
    (FDbPat.Gender == male ? RbMale : RbFemale)->setChecked(true);
    EdtPatNo->setText(FDbPat.PaNo);
    EdtInsuranceNo->setText(FDbPat.InsuranceNo);
    EdtStreet->setText(FDbPat.Street);
    EdtCity->setText(FDbPat.City);
    EdtSize->SetAsFloat(FDbPat.PaSize);
    EdtWeight->SetAsFloat(FDbPat.Weight);
    MmoRemarks->setPlainText(FDbPat.Remarks);
}

// Hands both records to the second dialog, the database patient first. Any answer other than IDYES
// counts as a refusal.
bool TFrmShowDBPatient::CheckControls()
{
    return TFrmAskOverwrite::Execute(this, FDbPat, FGdtPat) == IDYES;
}

// Ends the dialog without CheckControls: the second question is asked only for the override.
void TFrmShowDBPatient::BtnKeepClick()
{
    done(mrKeep);
}

// After a refusal done is not called, so this dialog stays open and the user can still keep the
// database patient or cancel.
void TFrmShowDBPatient::BtnOverrideClick()
{
    if (CheckControls())
        done(mrOverride);
}

// The inherited reject would end with QDialog::Rejected, which is 0 and not one of the promised
// answers. Calling done with IDCANCEL closes the dialog just the same, but exec returns 2.
void TFrmShowDBPatient::reject()
{
    done(IDCANCEL);
}
