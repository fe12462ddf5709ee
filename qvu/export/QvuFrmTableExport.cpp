/*
 * Shows the format and file chooser as a modal dialog and hands back the choice. Execute builds
 * the dialog, and showing it runs FormShow, which loads the frame and then enables its controls.
 * OK closes the dialog only if the frame's check passes, after which Execute fetches the data from
 * the frame.
 */
#include "qvu/export/QvuFrmTableExport.h"

#include "qvu/export/QvuFraTableExport.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuTranslation.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

bool TFrmTableExport::Execute(QWidget *OwnerForm, const QString &FormName, TTableExportClass &ExportClass, QString &Filename)
{
    Filename.clear();
    TFrmTableExport dialog(OwnerForm);
    // Set before exec, because showing the dialog reads the stored choice, whose key depends on
    // this name.
    dialog.setObjectName(FormName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Filename.clear();
    // The frame still lives here: accept only hides the dialog.
    dialog.FraTableExport->GetData(ExportClass, Filename);
    return true;
}

TFrmTableExport::TFrmTableExport(QWidget *OwnerForm) : QDialog(OwnerForm)
{
    setWindowTitle(QStringLiteral("Export-Format wählen"));
    setFixedWidth(425);

    FraTableExport = new TFraTableExport(this);

    PnlAction = new QWidget(this);
    PnlAction->setObjectName(QStringLiteral("PnlAction"));
    PnlAction->setFixedHeight(42);
    BtnOK = new QPushButton(QStringLiteral("&OK"), PnlAction);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"), PnlAction);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout(PnlAction);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(12);
    layout->addWidget(FraTableExport);
    layout->addWidget(PnlAction);

    siLang = new TSiLang(QStringLiteral(":/qvu/export/lang/FrmTableExport.lang"), DmLangQvu()->LangDisp(), this);

    connect(BtnOK, &QPushButton::clicked, this, &TFrmTableExport::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FraTableExport->LstExportClasses, &QListWidget::itemDoubleClicked, this,
            &TFrmTableExport::FraTableExportLstExportClassesDblClick);
}

TFrmTableExport::~TFrmTableExport() = default;

void TFrmTableExport::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show event comes from the window system, such as when a minimized window is
    // restored; loading again then would overwrite what the user has entered.
    if (!Event->spontaneous())
        FormShow();
}

void TFrmTableExport::FormShow()
{
    InitControls();
    // Comes after InitControls, which restores the file name that this adapts to the format.
    EnableControls();
}

void TFrmTableExport::InitControls()
{
    FraTableExport->Initialize();
    // Fixed border: the height its rows need.
    layout()->activate();
    setFixedHeight(sizeHint().height());
}

bool TFrmTableExport::CheckControls()
{
    return FraTableExport->CheckControls();
}

void TFrmTableExport::EnableControls()
{
    FraTableExport->EnableControls();
}

void TFrmTableExport::BtnOKClick()
{
    if (CheckControls())
        accept();
}

void TFrmTableExport::FraTableExportLstExportClassesDblClick()
{
    // Goes through the button, so a double click meets the same check as OK.
    BtnOK->click();
}
