/*
 * Asks a two-way question in a modal dialog and returns the answer through Execute. Each button
 * stores its choice in FByDev and accepts the dialog, and Execute reads the flag once the dialog
 * has ended.
 */
#include "vitalog/core/FrmPatientByListOrDev.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

int TFrmPatientByListOrDev::Execute(QWidget *Owner, bool &ByDev)
{
    TFrmPatientByListOrDev form(Owner);
    form.SetControls();
    const int result = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // Copied on cancel as well: SetControls has reset the flag and only the buttons change it, so
    // a closed dialog yields false.
    ByDev = form.FByDev;
    return result;
}

TFrmPatientByListOrDev::TFrmPatientByListOrDev(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmPatientByListOrDev"));
    setModal(true);
    ImgIcon = new QLabel(this);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    LblNote = new QLabel(this);
    LblNote->setObjectName(QStringLiteral("LblNote"));
    LblNote->setWordWrap(true);
    BtnByList = new QPushButton(this);
    BtnByList->setObjectName(QStringLiteral("BtnByList"));
    // Enter chooses the list. The device button is not auto-default, so merely having the focus
    // does not make it the default.
    BtnByList->setDefault(true);
    BtnByDev = new QPushButton(this);
    BtnByDev->setObjectName(QStringLiteral("BtnByDev"));
    BtnByDev->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(ImgIcon, 0, Qt::AlignTop);
    top->addWidget(LblNote, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnByList);
    buttons->addWidget(BtnByDev);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnByList, &QPushButton::clicked, this, [this] {
        FByDev = false;
        accept();
    });
    // The flag must be set before accept ends the dialog, because Execute reads it right
    // afterwards.
    connect(BtnByDev, &QPushButton::clicked, this, [this] {
        FByDev = true;
        accept();
    });
    siLang = NewDialogLang(QStringLiteral("FrmPatientByListOrDev"), this);
}

void TFrmPatientByListOrDev::SetControls()
{
    FByDev = false;
    ImgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
}
