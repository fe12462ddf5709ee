/*
 * Shows the database patient and the patient of the request side by side and returns the user's
 * answer as a message box code. Execute builds the form from the two records, lets SetControls
 * fill in the patient data and runs it. Yes ends in done(IDYES); No, Esc and closing all meet in
 * the overridden reject, which gives IDCANCEL. The two records are copied into the form, so the
 * heading can be built again whenever the language changes.
 */
#include "vitalog/core/FrmAskOverwrite.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

int TFrmAskOverwrite::Execute(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat)
{
    TFrmAskOverwrite form(Owner, DbPat, GdtPat);
    // Needed before exec: the constructor leaves the heading, the icon and the patient fields
    // empty.
    form.SetControls();
    return form.exec();
}

TFrmAskOverwrite::TFrmAskOverwrite(QWidget *Owner, const TImportPatient &DbPat, const TImportPatient &GdtPat)
    : QDialog(Owner), FDbPat(DbPat), FGdtPat(GdtPat)
{
    setObjectName(QStringLiteral("FrmAskOverwrite"));
    setModal(true);
    auto label = [](QWidget *Parent, const char *Name) {
        auto *l = new QLabel(Parent);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    auto whitePanel = [this](const char *Name) {
        auto *p = new QWidget(this);
        p->setObjectName(QLatin1String(Name));
        // A plain child widget does not paint its own background by default, so without this the
        // white of the palette would not show.
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, Qt::white);
        p->setPalette(pal);
        return p;
    };

    PnlTop = whitePanel("PnlTop");
    LblTop = label(PnlTop, "LblTop");
    LblTop->setWordWrap(true);
    QFont bold = LblTop->font();
    bold.setBold(true);
    LblTop->setFont(bold);
    auto *top = new QVBoxLayout(PnlTop);
    top->addWidget(LblTop);

    ImgIcon = label(this, "ImgIcon");
    LblMeasurements = label(this, "LblMeasurements");
    LblDBNoCaption = label(this, "LblDBNoCaption");
    LblDBNo = label(this, "LblDBNo");
    LblDBNameCaption = label(this, "LblDBNameCaption");
    LblDBName = label(this, "LblDBName");
    LblAssigned = label(this, "LblAssigned");
    LblGdtNoCaption = label(this, "LblGdtNoCaption");
    LblGdtNo = label(this, "LblGdtNo");
    LblGdtNameCaption = label(this, "LblGdtNameCaption");
    LblGdtName = label(this, "LblGdtName");
    // The four data values share the heading's bold font, which sets them off from their captions.
    for (QLabel *l : {LblDBNo, LblDBName, LblGdtNo, LblGdtName})
        l->setFont(bold);

    auto *middle = new QGridLayout;
    // The icon spans the first three rows, beside the measurements line and the database patient.
    middle->addWidget(ImgIcon, 0, 0, 3, 1, Qt::AlignTop);
    middle->addWidget(LblMeasurements, 0, 1, 1, 2);
    middle->addWidget(LblDBNoCaption, 1, 1);
    middle->addWidget(LblDBNo, 1, 2);
    middle->addWidget(LblDBNameCaption, 2, 1);
    middle->addWidget(LblDBName, 2, 2);
    middle->addWidget(LblAssigned, 3, 1, 1, 2);
    middle->addWidget(LblGdtNoCaption, 4, 1);
    middle->addWidget(LblGdtNo, 4, 2);
    middle->addWidget(LblGdtNameCaption, 5, 1);
    middle->addWidget(LblGdtName, 5, 2);
    middle->setColumnStretch(2, 1);

    PnlBottom = whitePanel("PnlBottom");
    LblQuestion = label(PnlBottom, "LblQuestion");
    LblQuestion->setWordWrap(true);
    BtnYes = new QPushButton(PnlBottom);
    BtnYes->setObjectName(QStringLiteral("BtnYes"));
    // With this off and No as the default button, Enter answers No, so the patient is not
    // overwritten by a hasty key press.
    BtnYes->setAutoDefault(false);
    BtnNo = new QPushButton(PnlBottom);
    BtnNo->setObjectName(QStringLiteral("BtnNo"));
    BtnNo->setDefault(true);
    auto *bottom = new QVBoxLayout(PnlBottom);
    bottom->addWidget(LblQuestion);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnYes);
    buttons->addWidget(BtnNo);
    bottom->addLayout(buttons);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(PnlTop);
    auto *middleBox = new QVBoxLayout;
    middleBox->setContentsMargins(12, 8, 12, 8);
    middleBox->addLayout(middle);
    main->addLayout(middleBox);
    main->addWidget(PnlBottom);
    // Lets the window follow its contents, which vary with the length of the names and the
    // translation.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnYes, &QPushButton::clicked, this, &TFrmAskOverwrite::BtnYesClick);
    // Connects to the override below, the same function Qt calls for Esc and for closing the
    // window.
    connect(BtnNo, &QPushButton::clicked, this, &TFrmAskOverwrite::reject);

    siLang = NewDialogLang(QStringLiteral("FrmAskOverwrite"), this);
    // The heading contains a patient name, so it has to be put together again from the new
    // language's texts.
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmAskOverwrite::UpdateTexts);
}

QString TFrmAskOverwrite::DisplayName(const TImportPatient &Pat)
{
    QString name;
    if (!Pat.PreName.isEmpty())
        name = Pat.PreName + QLatin1Char(' ');
    name += Pat.Name;
    // Day 1 is 31 December 1899, so 10 is 9 January 1900. Values up to that count as no birthday,
    // and the brackets are left out. A later date gives "First Last (date)", or "Last (date)"
    // without a first name.
    if (Pat.Birthday > 10)
        name += QStringLiteral(" (") + ShortDateText(Pat.Birthday) + QLatin1Char(')');
    return name;
}

void TFrmAskOverwrite::UpdateTexts()
{
    // Two translated pieces enclose the name, so each language can place it within its own
    // sentence.
    LblTop->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_0")) + DisplayName(FDbPat) +
                    siLang->GetTextOrDefault(QStringLiteral("IDS_1")));
}

void TFrmAskOverwrite::SetControls()
{
    UpdateTexts();
    ImgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    LblDBNo->setText(FDbPat.PaNo);
    LblDBName->setText(DisplayName(FDbPat));
    LblGdtNo->setText(FGdtPat.PaNo);
    LblGdtName->setText(DisplayName(FGdtPat));
}

void TFrmAskOverwrite::BtnYesClick()
{
    // CheckControls has nothing to refuse in this dialog, so Yes closes it at once.
    if (CheckControls())
        done(IDYES);
}

void TFrmAskOverwrite::reject()
{
    // QDialog's own reject would return 0; this keeps the result within the IDYES and IDCANCEL
    // codes. With either code Qt emits finished, but neither accepted nor rejected.
    done(IDCANCEL);
}
