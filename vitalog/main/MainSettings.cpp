/*
 * Runs the settings dialog and carries its results into the open window, and handles the view
 * switches, help and hidden features. After the dialog the order is: device objects, sensor tests,
 * drawing options, GDT export actions, filter controls. Adapters are taken from FAppPages and may
 * be null, so each is tested before use. Frames learn of a change through posted window messages.
 */
#include "vitalog/main/MainSettings.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntPageControl.h"
#include "vitalog/settings/FrmSettings.h"

#include <QFileInfo>

QString HelpFolder()
{
    // Joined without a separator, so ProgramFolder has to end with one.
    return ProgramFolder() + QStringLiteral("PDF/");
}

namespace {

bool NotNo(const char *Row)
{
    // Any value other than "NO", in upper or lower case, counts as on, an empty one included.
    return ReadDbSetting(QLatin1String(Row)).compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
}

} // namespace

void TFrmMain::ActSettingsExecute(bool FromButton)
{
    bool testA = false;
    // Start values handed to the dialog, which can change them; unless it ends with IDOK no test
    // is run.
    bool testB = !FromButton;
    bool reset = false;
    if (TFrmSettings::Execute(this, testA, testB, reset) != IDOK)
        return;
    if (reset) {
        CreateDev2430();
        CreateDevTonara();
    }
    TAppPages *abi = FAppPages[appAbi].get();
    if (testA && abi) {
        PgcMain->setCurrentWidget(TshMeasures);
        abi->StartSensorTest(false);
    }
    if (testB) {
        // This test needs a connected device; without an adapter or device the user gets an error
        // message instead.
        if (abi && abi->AbiDevicePresent()) {
            PgcMain->setCurrentWidget(TshMeasures);
            abi->StartSensorTest(true);
        } else {
            MsgBox2(Txt("IDS_1552"), Txt("IDS_1553"), QString(), MB_ICONERROR, this);
        }
    }
    // A bit mask read after the dialog, so a changed choice of applications already counts here.
    const int apps = AppRegSettings()->RdInteger(AppsEntry);
    TAppPages *rec = FAppPages[app2430].get();
    if ((apps & App2430) && rec) {
        rec->SetDrawOptions(NotNo("2430_COVER_CURVE"), NotNo("2430_LIMITS_SYS_DIA_MAP_PP"));
        rec->SetGridLimits();
        PostWindowMessage(rec->EditFrame(), WM_SETTINGS_CHANGED);
    }
    TAppPages *ton = FAppPages[appTonara].get();
    if ((apps & AppTonara) && ton) {
        ton->SetDrawOptions(NotNo("TON_COVER_CURVE"), NotNo("TON_LIMITS_SYS_DIA_MAP_PP"));
        PostWindowMessage(ton->EditFrame(), WM_SETTINGS_CHANGED);
    }
    // The GDT export commands follow a changed permanent export at once.
    ReadPermanentGdtExport();
    UpdateGdtExportActions();
    if (rec)
        rec->SetFilterControls();
}

void TFrmMain::ActShowFilterExecute()
{
    // The reverse of NotNo: only "YES" is on, so an empty value is off and the first switch writes
    // "YES".
    const bool on = ReadDbSetting(QStringLiteral("2430_ENABLE_FILTER")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    DMMain->InsertSetting(QStringLiteral("2430_ENABLE_FILTER"), on ? QStringLiteral("NO") : QStringLiteral("YES"));
    if (TAppPages *rec = FAppPages[app2430].get())
        PostWindowMessage(rec->FilterFrame(), WM_2430_FILTER_SWITCHED);
}

void TFrmMain::ActShowPulseExecute()
{
    PostToProfileFrames({app2430, appTonara});
}

void TFrmMain::ActHelpExecute()
{
    const QString folder = HelpFolder();
    // A missing folder and one that could not be opened get different messages.
    if (!QFileInfo(folder).isDir())
        MsgBox(FillPlaceholders(Txt("StrHelpMissing"), {folder}), MB_ICONWARNING, this);
    else if (!ShellOpen(folder))
        MsgBox(FillPlaceholders(Txt("StrHelpNotOpened"), {folder}), MB_ICONWARNING, this);
}

void TFrmMain::ActHiddenFeaturesExecute()
{
    QWidget *page = PgcMain->currentWidget();
    // Both the application and the page must match; on other pages the key does nothing.
    if (FIsAppAbi && page == TshMeasures) {
        if (TAppPages *abi = FAppPages[appAbi].get())
            abi->HiddenFeature(page);
    } else if (FIsAppSpO2 && (page == TshSpO2Measures || page == TshSpO2Profiles)) {
        if (TAppPages *spo2 = FAppPages[appSpO2].get())
            spo2->HiddenFeature(page);
    }
}
