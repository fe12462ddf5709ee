/*
 * Edits the configured printouts of one set in memory and stores them on Save. Load reads the set
 * into FPrintCfgs and gives every list entry the address of its configuration, so Selected leads
 * straight from the current entry to the struct that the boxes change. LstCfgClick carries a
 * configuration into the boxes, ChbPatDataClick carries the boxes back. Deleted entries leave the
 * list at once, but their row names wait in FDeleteList. SetSpO2 has to come before Load, because
 * FSpO2 decides which rows are read, deleted and written.
 */
#include "vitalog/settings/GrpPrintCfg.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/settings/FrmPrintCfg.h"
#include "vitalog/settings/FrmSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TGrpPrintCfg::TGrpPrintCfg(QWidget *Parent) : QGroupBox(Parent)
{
    setObjectName(QStringLiteral("GrpPrintCfg"));
    LstCfg = new QListWidget(this);
    LstCfg->setObjectName(QStringLiteral("LstCfg"));
    auto box = [this](const char *Name) {
        auto *b = new QCheckBox(this);
        b->setObjectName(QLatin1String(Name));
        // The signal is clicked, not toggled: setChecked does not emit it, so filling the boxes in
        // LstCfgClick does not come back as a user's change.
        connect(b, &QCheckBox::clicked, this, [this, b] { ChbPatDataClick(b); });
        return b;
    };
    ChbPatData = box("ChbPatData");
    ChbSysDia = box("ChbSysDia");
    ChbMAP = box("ChbMAP");
    ChbPP = box("ChbPP");
    ChbMeasData = box("ChbMeasData");
    ChbSpO2Events = box("ChbSpO2Events");
    ChbSpO2Profile = box("ChbSpO2Profile");
    BtnNew = new QPushButton(this);
    BtnNew->setObjectName(QStringLiteral("BtnNew"));
    BtnNew->setAutoDefault(false);
    BtnDelete = new QPushButton(this);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnDelete->setAutoDefault(false);
    BtnDelete->setEnabled(false);

    // The SpO2 boxes share the places of Sys/Dia and MAP.
    auto *boxes = new QGridLayout;
    boxes->addWidget(ChbPatData, 0, 0);
    boxes->addWidget(ChbSysDia, 1, 0);
    boxes->addWidget(ChbSpO2Events, 1, 0);
    boxes->addWidget(ChbMAP, 2, 0);
    boxes->addWidget(ChbSpO2Profile, 2, 0);
    boxes->addWidget(ChbPP, 3, 0);
    boxes->addWidget(ChbMeasData, 4, 0);
    boxes->setRowStretch(5, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(BtnNew);
    buttons->addWidget(BtnDelete);
    buttons->addStretch();
    auto *main = new QHBoxLayout(this);
    main->addWidget(LstCfg, 1);
    main->addLayout(boxes);
    main->addLayout(buttons);

    connect(LstCfg, &QListWidget::currentRowChanged, this, &TGrpPrintCfg::LstCfgClick);
    connect(BtnNew, &QPushButton::clicked, this, &TGrpPrintCfg::BtnNewClick);
    connect(BtnDelete, &QPushButton::clicked, this, &TGrpPrintCfg::BtnDeleteClick);

    siLang = NewSettingsLang(QStringLiteral("GrpPrintCfg"), this);
    SetSpO2(false);
    // With the list still empty this disables the boxes and BtnDelete until an entry is selected.
    LstCfgClick();
}

QList<QPair<QCheckBox *, bool TPrintCfg::*>> TGrpPrintCfg::Boxes() const
{
    return {{ChbPatData, &TPrintCfg::PatientData},    {ChbSysDia, &TPrintCfg::SysDia},
            {ChbMAP, &TPrintCfg::MAP},                {ChbPP, &TPrintCfg::PP},
            {ChbMeasData, &TPrintCfg::MeasData},      {ChbSpO2Events, &TPrintCfg::SpO2Events},
            {ChbSpO2Profile, &TPrintCfg::SpO2Profiles}};
}

void TGrpPrintCfg::SetSpO2(bool SpO2)
{
    FSpO2 = SpO2;
    for (QCheckBox *b : {ChbSysDia, ChbMAP, ChbPP, ChbMeasData})
        b->setVisible(!SpO2);
    for (QCheckBox *b : {ChbSpO2Events, ChbSpO2Profile})
        b->setVisible(SpO2);
}

TPrintCfg *TGrpPrintCfg::Selected() const
{
    const QListWidgetItem *item = LstCfg->currentItem();
    // An entry can be current without being selected; that counts as no selection, so null comes
    // back.
    return item && item->isSelected() ? reinterpret_cast<TPrintCfg *>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

void TGrpPrintCfg::AddEntry(TPrintCfg *Cfg)
{
    auto *item = new QListWidgetItem(Cfg->Name, LstCfg);
    // The address is stored as a number in the entry. It must point into FPrintCfgs, whose
    // elements keep their places, and the struct must live as long as its entry is in use.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Cfg)));
}

void TGrpPrintCfg::Load()
{
    FPrintCfgs = ReadPrintCfgs(DMMain->Transaction(), FSpO2);
    LstCfg->clear();
    for (TPrintCfg &c : FPrintCfgs)
        AddEntry(&c);
    const QString current = ReadDbSetting(CurrentCfgRow(FSpO2));
    // The row stays -1 when the stored name matches no entry, for example after that configuration
    // was deleted; then nothing is selected.
    int row = -1;
    for (int i = 0; i < LstCfg->count() && row < 0; ++i)
        if (LstCfg->item(i)->text().compare(current, Qt::CaseInsensitive) == 0)
            row = i;
    LstCfg->setCurrentRow(row);
    // Called directly as well, since currentRowChanged is not emitted when the row stays the same,
    // such as -1 on an empty list.
    LstCfgClick();
}

void TGrpPrintCfg::LstCfgClick()
{
    const TPrintCfg *cfg = Selected();
    BtnDelete->setEnabled(cfg != nullptr);
    FBoxesOff = true;
    for (const auto &b : Boxes()) {
        b.first->setEnabled(cfg != nullptr);
        b.first->setChecked(cfg && cfg->*b.second);
    }
    FBoxesOff = false;
}

void TGrpPrintCfg::ChbPatDataClick(QCheckBox *Clicked)
{
    TPrintCfg *cfg = Selected();
    if (FBoxesOff || !cfg)
        return;
    // The hidden boxes are copied too. LstCfgClick had set them from the same configuration, so
    // their flags pass through unchanged.
    for (const auto &b : Boxes())
        cfg->*b.second = b.first->isChecked();
    if (cfg->AnyOn())
        return;
    // setChecked emits no clicked signal, so the flag of the box has to be put back into the
    // configuration by the loop below.
    Clicked->setChecked(true);
    for (const auto &b : Boxes())
        if (b.first == Clicked)
            cfg->*b.second = true;
    Clicked->setFocus();
    MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_73")), siLang->GetTextOrDefault(QStringLiteral("IDS_74")), QString(),
            MB_ICONINFORMATION, window());
}

void TGrpPrintCfg::BtnNewClick()
{
    QString name;
    if (TFrmPrintCfg::Execute(window(), name) != IDOK)
        return;
    FPrintCfgs.push_back(TPrintCfg());
    TPrintCfg &c = FPrintCfgs.back();
    c.Name = name;
    // A new configuration starts with one part on, and with the one whose box is visible in both
    // sets.
    c.PatientData = true;
    AddEntry(&c);
    LstCfg->setCurrentRow(LstCfg->count() - 1);
    LstCfgClick();
}

void TGrpPrintCfg::BtnDeleteClick()
{
    TPrintCfg *cfg = Selected();
    if (!cfg)
        return;
    // takeItem hands the entry over to the caller, hence the delete. The struct stays until the
    // end of the method, because the changes of row here run LstCfgClick and the name is still
    // needed.
    delete LstCfg->takeItem(LstCfg->currentRow());
    LstCfg->setCurrentRow(LstCfg->count() > 0 ? 0 : -1);
    LstCfgClick();
    // Must come before remove_if, which destroys the configuration that cfg points to.
    FDeleteList << PrintCfgPrefix(FSpO2) + cfg->Name;
    // Compares addresses, not names, so another entry of the same name stays.
    FPrintCfgs.remove_if([cfg](const TPrintCfg &c) { return &c == cfg; });
}

void TGrpPrintCfg::Save()
{
    WritePrintCfgs(DMMain->Connection(), FDeleteList, FPrintCfgs, FSpO2);
    // Reached only when the rows were written; after an error the names are kept and the next Save
    // deletes them.
    FDeleteList.clear();
    // Without a selection the row of the current configuration is left as it was.
    if (const TPrintCfg *cfg = Selected())
        DMMain->InsertSetting(CurrentCfgRow(FSpO2), cfg->Name);
}
