// The main window's GDT commands: the request import (after start-up and "Import GDT"), the
// result export commands with their enabling rule, and the pending result on closing.

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/MainPrint.h"
#include "vitalog/main/UntGdtExport.h"
#include "vitalog/main/UntGdtImport.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

// The application field 8410 names: 0 self-measurement, 1 24 hours, 2 ABI, 3 SpO2.
TAppId RequestedApp(int Test)
{
    switch (Test) {
    case 0: return appTonara;
    case 1: return app2430;
    case 2: return appAbi;
    default: return appSpO2;
    }
}

} // namespace

void TFrmMain::CreateGdtCommands()
{
    connect(BtnImportGDT, &QPushButton::clicked, ActImportGDT, &QAction::trigger);
    connect(ActImportGDT, &QAction::changed, BtnImportGDT, [this] { BtnImportGDT->setEnabled(ActImportGDT->isEnabled()); });
    connect(ActExportGDT, &QAction::triggered, this, &TFrmMain::ActExportGDTExecute);
    connect(ActExportGDT_SM, &QAction::triggered, this, &TFrmMain::ActExportGDT_SMExecute);
    connect(ActExportGDT_SpO2, &QAction::triggered, this, &TFrmMain::ActExportGDT_SpO2Execute);
}

void TFrmMain::ActImportGDTExecute()
{
    if (!DMMain || !DMMain->Connection().Connected())
        return;
    const QString path = ReadDbSetting(QStringLiteral("IMPFILE"));
    if (!path.isEmpty() && QFileInfo::exists(path))
        ImportGdtRequest();
    else
        MsgBox2(GdtText("IDS_1565"), GdtText("IDS_1566") + path + GdtText("IDS_1567"), QString(), MB_ICONWARNING, this);
}

void TFrmMain::ImportGdtRequest()
{
    if (!DMMain || !DMMain->Connection().Connected() || !DMMain->QryPatients->Active())
        return;
    const QString path = ReadDbSetting(QStringLiteral("IMPFILE"));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    int app = -1;
    // An invalid request changes no application flag: the flags are the window's active
    // application, which its pages, printouts and exports follow, and no switch takes place.
    if (!ReadGdtImport(path, app, this))
        return;
    // A search that hides the patient ends as its button ends it, with the marks of the list:
    // the grid then shows the requested patient alone. Cancelled, not stored or not selected:
    // the file stays for the next start or command, and nothing switches.
    if (StoreGdtPatient(this, [this] { ActUnSelectUnFilterExecute(); }) != gsStored)
        return;
    PatientDataChange();
    QFile::remove(path);
    const TAppId active = FIsAppAbi ? appAbi : FIsApp2430 ? app2430 : FIsAppTonara ? appTonara : appSpO2;
    ActDevExecute(app >= 0 ? RequestedApp(app) : active);
    ShowPatientsPage();
    setWindowTitle(QStringLiteral("Orvana Vitalog NX"));
}

namespace {

TGdtExportContext GdtContext(TFrmMain *Main)
{
    TGdtExportContext c;
    c.Owner = Main;
    c.PrintComplete = [Main](const QString &PdfFileName) { return Main->ActPrintCplExecute(PdfFileName); };
    return c;
}

} // namespace

void TFrmMain::ActExportGDTExecute()
{
    const int meId = CurrentKey(DMMain ? DMMain->QryMeasures : nullptr, "ME_ID");
    if (meId > 0)
        WriteGdtAbiResult(ReadDbSetting(QStringLiteral("EXPFILE")), meId, GdtContext(this));
}

void TFrmMain::ActExportGDT_SMExecute()
{
    if (!DMMain)
        return;
    const int peId = CurrentKey(FIsApp2430 ? DMMain->Qry2430Periods : DMMain->QryTonaraPeriods, "PE_ID");
    if (peId > 0)
        WriteGdtPeriodResult(ReadDbSetting(QStringLiteral("EXPFILE")), peId, FIsApp2430, GdtContext(this));
}

void TFrmMain::ActExportGDT_SpO2Execute()
{
    const int peId = CurrentKey(DMMain ? DMMain->QrySpO2Periods : nullptr, "PE_ID");
    if (peId > 0)
        WriteGdtSpO2Result(ReadDbSetting(QStringLiteral("EXPFILE")), peId, GdtContext(this));
}

void TFrmMain::UpdateGdtExportActions()
{
    bool on = PatientSelected() && ActDeletePatient->isEnabled() && GdtExportAllowed(ActivePeriodShown());
    if (on && FIsAppTonara) {
        // Not in the partial view of the self-measurement editor.
        bool partial = false;
        TDateTime from = 0, to = 0;
        if (TAppPages *ton = FAppPages[appTonara].get())
            ton->DateRange(partial, from, to);
        on = !partial;
    }
    ActExportGDT->setEnabled(on && FIsAppAbi);
    ActExportGDT_SM->setEnabled(on && (FIsApp2430 || FIsAppTonara));
    ActExportGDT_SpO2->setEnabled(on && FIsAppSpO2);
}

void TFrmMain::GdtPendingResults()
{
    if (!PatientSelected() || ImportPatient.PaNo.isEmpty()
        || DMMain->QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString() != ImportPatient.PaNo)
        return;
    const QString path = ReadDbSetting(QStringLiteral("EXPFILE"));
    if (FIsAppAbi && ImportPatient.LastMEID > 0) {
        const int meId = CurrentKey(DMMain->QryMeasures, "ME_ID");
        if (meId > 0)
            WriteGdtAbiResult(path, meId, GdtContext(this));
    }
    if ((FIsApp2430 || FIsAppTonara) && ImportPatient.LastPEID > 0) {
        const int peId = CurrentKey(FIsApp2430 ? DMMain->Qry2430Periods : DMMain->QryTonaraPeriods, "PE_ID");
        if (peId > 0)
            WriteGdtPeriodResult(path, peId, FIsApp2430, GdtContext(this));
    }
    if (FIsAppSpO2 && ImportPatient.LastPEID > 0) {
        const int peId = CurrentKey(DMMain->QrySpO2Periods, "PE_ID");
        if (peId > 0)
            WriteGdtSpO2Result(path, peId, GdtContext(this));
    }
}
