#pragma once

// The group "Formats for configured printing" of the settings dialog's printer tab: the
// configured printouts of one set (SpO2 or the others), each with the parts it prints; new
// and delete; at least one part stays on. Nothing is stored before Save.

#include "vitalog/settings/UntPrintCfg.h"

#include <QGroupBox>

class QCheckBox;
class QListWidget;
class QPushButton;
class TSiLang;

class TGrpPrintCfg : public QGroupBox
{
    Q_OBJECT
public:
    explicit TGrpPrintCfg(QWidget *Parent);

    // The boxes of the set: with SpO2 the two SpO2 boxes in place of Sys/Dia and MAP, the
    // four others hidden.
    void SetSpO2(bool SpO2);
    bool SpO2() const { return FSpO2; }
    // The set's rows and the current configuration (data module's default transaction).
    void Load();
    // In one transaction the deleted and the edited rows (errors reach the caller, nothing
    // committed); then the current configuration's name when one is selected.
    void Save();

    // The selected entry's configuration changed: boxes and buttons follow.
    void LstCfgClick();
    // A box was clicked: the states go into the selected configuration; the last part that
    // is on cannot be switched off.
    void ChbPatDataClick(QCheckBox *Clicked);
    void BtnNewClick();
    void BtnDeleteClick();

    // The selected configuration (null for none).
    TPrintCfg *Selected() const;
    const TCfgList &PrintCfgs() const { return FPrintCfgs; }
    const QStringList &DeleteList() const { return FDeleteList; }

    QListWidget *LstCfg;
    QCheckBox *ChbPatData;
    QCheckBox *ChbSysDia;
    QCheckBox *ChbMAP;
    QCheckBox *ChbPP;
    QCheckBox *ChbMeasData;
    QCheckBox *ChbSpO2Events;
    QCheckBox *ChbSpO2Profile;
    QPushButton *BtnNew;
    QPushButton *BtnDelete;

private:
    // The seven boxes and the fields they show, in the order of a row's flags.
    QList<QPair<QCheckBox *, bool TPrintCfg::*>> Boxes() const;
    void AddEntry(TPrintCfg *Cfg);

    TSiLang *siLang;
    bool FSpO2 = false;
    bool FBoxesOff = false; // the boxes are being set: no click handling
    TCfgList FPrintCfgs;
    QStringList FDeleteList;
};
