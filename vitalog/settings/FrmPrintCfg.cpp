/*
 * Asks for a name in a small modal prompt and returns it only when it is acceptable. OK goes to
 * BtnOKClick rather than straight to accept, so a refused name leaves the dialog open with the
 * text still there to correct.
 */
#include "vitalog/settings/FrmPrintCfg.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/settings/FrmSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

int TFrmPrintCfg::Execute(QWidget *Owner, QString &CfgName)
{
    TFrmPrintCfg form(Owner);
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    CfgName = form.FCfgName;
    return IDOK;
}

TFrmPrintCfg::TFrmPrintCfg(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmPrintCfg"));
    setModal(true);
    LblName = new QLabel(this);
    LblName->setObjectName(QStringLiteral("LblName"));
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setMinimumWidth(260);
    LblName->setBuddy(EdtName);
    auto *main = new QVBoxLayout(this);
    main->addWidget(LblName);
    main->addWidget(EdtName);
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    // The layout fixes the dialog's size, so it grows with a longer label text.
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmPrintCfg::BtnOKClick);
    siLang = NewSettingsLang(QStringLiteral("FrmPrintCfg"), this);
}

void TFrmPrintCfg::BtnOKClick()
{
    const QString name = EdtName->text();
    if (name.isEmpty() || name.contains(QLatin1Char('|')))
        return;
    // Kept before accept ends exec, because Execute reads it from the form afterwards.
    FCfgName = name;
    accept();
}
