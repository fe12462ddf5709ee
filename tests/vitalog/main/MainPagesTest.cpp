// The main window's application pages through stub adapters: enabled applications and the
// switch, the converter offer, the page guard and entry, the window messages, the settings
// command and the view switches.

#include "MainTestUtil.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuPortList.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuShellOpen.h"
#include "support/FakeFtdi.h"
#include "support/UdpListener.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/settings/FrmSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace VitalogTest;

class MainPages : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        for (int i = 0; i < AppCount; ++i)
            TStubPages::Register(TAppId(i));
    }
    void TearDown() override
    {
        FreeDeviceObjects();
        MainStart::TearDown();
    }
    // A user change of the page, as a click on its tab.
    static bool Click(TFrmMain *F, QWidget *Sheet) { return F->PgcMain->UserChangeTo(F->PgcMain->indexOf(Sheet)); }
    static void SelectPatient(int PaId) { ASSERT_TRUE(DMMain->QryPatients->LocateKey(PaId)); }
    int SamplePatient() { return Value("select first 1 pa_id from patients").toInt(); }
};

TEST_F(MainPages, EnabledApplicationsAndTheSwitch)
{
    InstallShippedDb();
    // Only two applications have adapters: only their pages can appear.
    TStubPages::UnregisterAll();
    TStubPages::Register(app2430);
    TStubPages::Register(appTonara);
    SetApps(0);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    for (TAppId id : {appAbi, app2430, appTonara, appSpO2})
        for (QWidget *sheet : f->AppSheets(id))
            EXPECT_FALSE(TabShown(f, sheet)) << sheet->objectName().toStdString();
    EXPECT_TRUE(TabShown(f, f->TshPatient));
    EXPECT_EQ(f->AppPages(appAbi), nullptr);
    // The switch shows one application.
    f->ActDev2430->trigger();
    EXPECT_TRUE(TabShown(f, f->Tsh2430Statistics));
    EXPECT_FALSE(TabShown(f, f->TshTonMeasures));
    EXPECT_EQ(f->LblActiveTshCaption->text(), "24-hour measurement");
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshPatient); // no patient selected
    // Another language keeps the active application's name on the label.
    DMMain->siLangDispatcher()->SetActiveLanguage(1);
    EXPECT_EQ(f->LblActiveTshCaption->text(), "24-Stunden-Messung");
    DMMain->siLangDispatcher()->SetActiveLanguage(2);
    EXPECT_EQ(AppRegSettings()->RdInteger("Misc\rApps\r2"), 2);
    // An application without adapter shows nothing but becomes the active one.
    f->ActDevABI->trigger();
    EXPECT_TRUE(f->IsAppAbi());
    EXPECT_FALSE(TabShown(f, f->TshMeasures));
    EXPECT_FALSE(TabShown(f, f->Tsh2430Statistics));
    EXPECT_EQ(AppRegSettings()->RdInteger("Misc\rApps\r2"), 1);
    EXPECT_TRUE(f->ActDevABI->isChecked());
    EXPECT_FALSE(f->ActDev2430->isChecked());
    // With a patient selected the application's first page is shown.
    SelectPatient(SamplePatient());
    f->ActDevTonara->trigger();
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshTonMeasures);
    EXPECT_FALSE(f->ActCalcList->isEnabled());
    // Closing writes the bits of the check marks.
    f->ActDevSpO2->setChecked(true);
    Answers() = {IDYES};
    f->close();
    EXPECT_EQ(AppRegSettings()->RdInteger("Misc\rApps\r2"), 4 | 8);
}

TEST_F(MainPages, SeveralApplicationsAtOnce)
{
    InstallShippedDb();
    SetApps(1 | 8);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(TabShown(f, f->TshMeasures));
    EXPECT_TRUE(TabShown(f, f->TshProfiles));
    EXPECT_TRUE(TabShown(f, f->TshSpO2Statistics));
    EXPECT_FALSE(TabShown(f, f->Tsh2430Measures));
    EXPECT_EQ(f->LblActiveTshCaption->text(), "ABI/PWV measurement"); // the first in order
    EXPECT_TRUE(f->ActDevABI->isChecked());
    EXPECT_TRUE(f->ActDevSpO2->isChecked());
    // Every adapter made its frames once; the edit frames are the message targets.
    for (int i = 0; i < AppCount; ++i)
        EXPECT_EQ(TStubPages::Of(TAppId(i)).Calls.count("CreateFrames"), 1);
    EXPECT_EQ(Fra2430EditHandle.data(), TStubPages::Of(app2430).EditFrame());
    EXPECT_EQ(TStubPages::Of(app2430).GdtAction, f->ActExportGDT_SM);
    EXPECT_EQ(TStubPages::Of(appSpO2).GdtAction, f->ActExportGDT_SpO2);
    EXPECT_TRUE(TStubPages::Of(app2430).Calls.contains("SetDrawOptions(1,1)"));
    EXPECT_TRUE(TStubPages::Of(appAbi).Calls.contains("HookDataSources"));
    QCoreApplication::processEvents();
    // The profile frames were told to show their lower charts; the watcher was created.
    for (QWidget *frame : TStubPages::Of(appTonara).ProfileFrames())
        EXPECT_TRUE(static_cast<TStubFrame *>(frame)->Messages.contains(0x10));
    EXPECT_TRUE(TStubPages::Of(appAbi).Calls.contains("CreateHidWatcher(1)"));
    ASSERT_NE(f->Logger(), nullptr);
    EXPECT_FALSE(f->Logger()->Enabled()); // Debug\HIDLoggerEnabled is off
    // The SpO2 entry of the application menu shows only with Ctrl held.
    f->MnuDevicesPopup(false);
    EXPECT_FALSE(f->ActDevSpO2->isVisible());
    f->MnuDevicesPopup(true);
    EXPECT_TRUE(f->ActDevSpO2->isVisible());
}

TEST_F(MainPages, ConverterOffer)
{
    // A stub converter that leaves a mark.
    const QString mark = TestEnv::NewTempDir("konverter") + "/started";
    const QString stub = FProgramFolder + "KonverterStub";
    ASSERT_TRUE(TestEnv::PutFile(stub, ("#!/bin/sh\necho started > " + mark + "\n").toUtf8()));
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString savedName = ConverterProgramName;
    ConverterProgramName = "KonverterStub";
    auto answer = [](bool Tick, int Button) {
        AnswerModal([Tick, Button](QWidget *w) {
            ASSERT_NE(w, nullptr);
            if (Tick)
                w->findChild<QCheckBox *>("ChkDsa")->setChecked(true);
            w->findChild<QPushButton *>(Button == IDYES ? "Button1" : "Button2")->click();
        }, 1000); // the question comes after the start-up
    };

    // The sample patient alone (any case): asked; No with the box ticked: never again.
    InstallShippedDb(true);
    Seed("update patients set name = 'MusterMann'");
    answer(true, IDNO);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(AppRegSettings()->RdBoolean("Misc\rDontAskForConverter\r0"));
    EXPECT_FALSE(QFile::exists(mark));
    Answers() = {IDYES};
    f->close();
    EndVitalogNX();
    f = Start(); // no question (the test would hang on one)
    ASSERT_NE(f, nullptr);
    Answers() = {IDYES};
    f->close();
    EndVitalogNX();

    // A second patient: never asked.
    SetUserValue("Misc", TRegValue::Dword("DontAskForConverter", 0));
    Seed("insert into patients (pa_id, pa_no, name) values (900, '2-B', 'Zweiter')");
    f = Start();
    ASSERT_NE(f, nullptr);
    Answers() = {IDYES};
    f->close();
    EndVitalogNX();
    Seed("delete from patients where pa_id = 900");

    // Yes: the converter starts and the window closes without a question.
    answer(false, IDYES);
    Boxes().clear();
    f = Start();
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(DMMain->Connection().Connected());
    EXPECT_TRUE(Boxes().isEmpty());
    for (int i = 0; i < 100 && !QFile::exists(mark); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(mark));
    EndVitalogNX();

    // A converter that cannot be started is reported; the program keeps running.
    ConverterProgramName = "NoSuchKonverter";
    answer(false, IDYES);
    f = Start();
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->isVisible());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "The program " + FProgramFolder + "NoSuchKonverter could not be started.");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
    ConverterProgramName = savedName;
}

TEST_F(MainPages, PageGuard)
{
    InstallShippedDb();
    SetApps(2);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    TStubPages &rec = TStubPages::Of(app2430);
    const int sample = SamplePatient();
    // No patient: the recorder is asked first.
    rec.SelectResult = -1;
    EXPECT_FALSE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(rec.Calls.count("DoSelectPatient"), 1);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Please select patient.");
    // -2: the user picks from the list, silently.
    rec.SelectResult = -2;
    EXPECT_FALSE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(Boxes().size(), 1);
    // A patient the database does not hold.
    rec.SelectResult = 12345;
    EXPECT_FALSE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(Boxes().last().Text, "Patient not present in database.");
    // The recorder's patient: selected, the page stays on the list.
    rec.SelectResult = sample;
    EXPECT_FALSE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshPatient);
    EXPECT_EQ(DMMain->QryPatients->FieldByName("PA_ID").AsInteger(), sample);
    // Now the change is allowed, and the recorder is not asked.
    const int asked = rec.Calls.count("DoSelectPatient");
    EXPECT_TRUE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(rec.Calls.count("DoSelectPatient"), asked);
    // Between WM_USER + 0x03 and + 0x04 every change is refused.
    SendWindowMessage(f, WM_MEASUREMENT_STARTED);
    EXPECT_FALSE(Click(f, f->TshPatient));
    EXPECT_EQ(Boxes().last().Text, "The tabsheet must not be changed during measurement.");
    SendWindowMessage(f, WM_MEASUREMENT_FINISHED);
    EXPECT_TRUE(Click(f, f->TshPatient));
}

TEST_F(MainPages, PageGuardLoadsTheFtdiLibrary)
{
    InstallShippedDb();
    SetApps(2);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    TStubPages &rec = TStubPages::Of(app2430);
    rec.UsesFtdi = true;
    rec.SelectResult = -2;
    const QByteArray saved = qgetenv("FTD2XX_LIBRARY");
    // Without the driver library the recorder is not asked: no patient, the list's message.
    qputenv("FTD2XX_LIBRARY", "/no/such/libftd2xx.so");
    EXPECT_FALSE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(rec.Calls.count("DoSelectPatient"), 0);
    EXPECT_EQ(Boxes().last().Text, "Please select patient.");
    EXPECT_FALSE(FtdiLibLoaded());
    // With it (the fake library) it is asked, and the library is released afterwards.
    qputenv("FTD2XX_LIBRARY", saved);
    ASSERT_TRUE(FakeFtdi::Available());
    const int boxes = Boxes().size();
    EXPECT_FALSE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(rec.Calls.count("DoSelectPatient"), 1);
    EXPECT_EQ(Boxes().size(), boxes);
    EXPECT_FALSE(FtdiLibLoaded());
}

TEST_F(MainPages, PageEntry)
{
    InstallShippedDb();
    const int sample = [] {
        TFBConnection db;
        db.SetDatabase(LocalDatabasePath());
        db.SetUserName("SYSDBA");
        db.Connect();
        TFBTransaction tr(db);
        TFBStatement st(tr, "select first 1 pa_id from patients");
        st.Execute();
        return st.Fields(0).AsInteger();
    }();
    Seed(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date) values (7001, %1, '3', "
                        "'2024-01-01 08:00', '2024-01-02 08:00')").arg(sample));
    Seed(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date) values (7002, %1, 'C', "
                        "'2024-02-01 08:00', '2024-02-03 08:00')").arg(sample));
    SetApps(2);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    SelectPatient(sample);
    TStubPages &rec = TStubPages::Of(app2430);
    // The SpO2 limit line sits in a chart of its own with two event bars (tag -3) and a series
    // of that chart's own.
    QChart source;
    rec.Limit = new QLineSeries;
    source.addSeries(rec.Limit);
    for (int tag : {-3, 0, -3}) {
        auto *s = new QLineSeries;
        SetObjectTag(s, tag);
        source.addSeries(s);
    }
    // The shared series go into the shown frame's pulse chart, the limit line and its bars
    // with them; the frame's position labels are emptied.
    ASSERT_TRUE(Click(f, f->Tsh2430ProfileMap));
    const TStubPages::TProfile &map = rec.Profiles[f->Tsh2430ProfileMap];
    EXPECT_EQ(map.Chart->series().size(), 3 + 1 + 2);
    EXPECT_EQ(rec.Limit->chart(), map.Chart);
    ASSERT_EQ(source.series().size(), 1);
    EXPECT_EQ(ObjectTag(source.series()[0]), 0);
    EXPECT_EQ(map.Labels[0]->text(), "");
    ASSERT_TRUE(Click(f, f->Tsh2430ProfilePP));
    EXPECT_TRUE(map.Chart->series().isEmpty());
    EXPECT_EQ(rec.Profiles[f->Tsh2430ProfilePP].Chart->series().size(), 6);
    // The measures page gives them to the Sys/Dia frame.
    ASSERT_TRUE(Click(f, f->Tsh2430Measures));
    EXPECT_EQ(rec.Profiles[f->Tsh2430ProfileSysDia].Chart->series().size(), 6);
    // Statistics with the current period.
    ASSERT_TRUE(DMMain->Qry2430Periods->LocateKey(7001));
    ASSERT_TRUE(Click(f, f->Tsh2430Statistics));
    EXPECT_EQ(rec.Calls.last(), "SetStatistics(7001,0,0,0)");

    // Self-measurement statistics: the editor's range, the end one day on.
    f->ActDevTonara->trigger();
    TStubPages &ton = TStubPages::Of(appTonara);
    ton.RangePartial = true;
    ton.RangeFrom = EncodeDate(2024, 2, 1);
    ton.RangeTo = EncodeDate(2024, 2, 3);
    ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(7002));
    ASSERT_TRUE(Click(f, f->TshTonStatistics));
    EXPECT_EQ(ton.Calls.last(), QStringLiteral("SetStatistics(7002,1,%1,%2)").arg(EncodeDate(2024, 2, 1)).arg(EncodeDate(2024, 2, 4)));

    // ABI: the measures page stops the frame's messages; the profile page warns of heights.
    f->ActDevABI->trigger();
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshMeasures); // a patient is selected
    TStubPages &abi = TStubPages::Of(appAbi);
    ASSERT_TRUE(Click(f, f->TshPatient));
    ASSERT_TRUE(Click(f, f->TshMeasures));
    EXPECT_FALSE(abi.PostMessages);
    abi.HeightsDiffer = true;
    Boxes().clear();
    ASSERT_TRUE(Click(f, f->TshProfiles));
    EXPECT_TRUE(abi.PostMessages);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "PWV Measurement");
    EXPECT_EQ(Boxes()[0].Text2, "ATTENTION: PWV values are based on different patient heights. ");
    // WM_USER + 0x01: the patient page with its entry steps.
    abi.SetPostMessages(false);
    SendWindowMessage(f, WM_SHOW_PATIENTS_PAGE);
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshPatient);
    EXPECT_TRUE(abi.PostMessages);
}

TEST_F(MainPages, AdditionalSeriesMessages)
{
    InstallShippedDb();
    SetApps(2 | 4);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    auto messages = [](TAppId Id) {
        int n = 0;
        for (QWidget *frame : TStubPages::Of(Id).ProfileFrames())
            n += static_cast<TStubFrame *>(frame)->Messages.count(0x10);
        return n;
    };
    const struct
    {
        int Msg;
        int Kind;
        const char *Entry;
        const char *Stored;
        TAppId App;
    } cases[] = {
        {WM_TON_ADDITIONAL_SERIES_CHANGED, 1, "Misc\rAdditionalSeries\rPUL", "WEI", appTonara},
        {WM_TON_ADDITIONAL_SERIES_CHANGED, 3, "Misc\rAdditionalSeries\rPUL", "NON", appTonara},
        {WM_TON_ADDITIONAL_SERIES_CHANGED, 7, "Misc\rAdditionalSeries\rPUL", "NON", appTonara}, // unknown: kept
        {WM_ADD_SERIES_2430_CHANGED, 1, "Misc\r2430AddSeries\rPUL", "O2", app2430},
        {WM_ADD_SERIES_2430_CHANGED, -1, "Misc\r2430AddSeries\rPUL", "O2", app2430},
    };
    for (const auto &c : cases) {
        const int before = messages(c.App);
        PostWindowMessage(f, c.Msg, c.Kind);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(AppRegSettings()->RdString(QLatin1String(c.Entry)), c.Stored) << c.Kind;
        EXPECT_EQ(messages(c.App), before + 3) << c.Kind; // the application's three frames
    }
    // Ctrl+P: all six.
    const int before = messages(app2430) + messages(appTonara);
    f->ActShowPulse->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(app2430) + messages(appTonara), before + 6);
    // WM_USER + 0x1A empties the search edits; + 0x04 re-arms the watcher.
    f->EdtSearch1->setText("x");
    SendWindowMessage(f, WM_CLEAR_SEARCH_TEXTS);
    EXPECT_EQ(f->EdtSearch1->text(), "");
}

TEST_F(MainPages, SettingsCommandAndViewSwitches)
{
    InstallShippedDb();
    SetApps(1 | 2);
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    TStubPages &rec = TStubPages::Of(app2430);
    TStubPages &abi = TStubPages::Of(appAbi);
    // Settings with a changed recorder port kind: the device objects are made anew.
    AnswerModal([](QWidget *w) {
        auto *s = qobject_cast<TFrmSettings *>(w);
        ASSERT_NE(s, nullptr);
        s->findChild<QCheckBox *>("Chb2430AutoUSB")->click();
        s->findChild<QPushButton *>("BtnStartTestModeA")->click();
    });
    f->ActSettings->trigger();
    ASSERT_TRUE(Dev2430);
    EXPECT_EQ(Dev2430->ChannelType(), ctUSB);
    ASSERT_TRUE(DevTonara);
    EXPECT_EQ(DevTonara->ChannelType(), ctUSB); // the Tonara monitor's default
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshMeasures);
    EXPECT_EQ(abi.Calls.last(), "StartSensorTest(A)");
    EXPECT_TRUE(rec.Calls.contains("SetGridLimits"));
    EXPECT_EQ(rec.Calls.last(), "SetFilterControls");
    QCoreApplication::processEvents();
    EXPECT_TRUE(static_cast<TStubFrame *>(rec.EditFrame())->Messages.contains(0x08));

    // The PWV test without a device only reports.
    const QWidget *page = f->PgcMain->currentWidget();
    AnswerModal([](QWidget *w) { w->findChild<QPushButton *>("BtnStartTestModeB")->click(); });
    f->ActSettings->trigger();
    EXPECT_EQ(Boxes().last().Text, "PWV test mode");
    EXPECT_EQ(Boxes().last().Text2, "No PWV device connected.");
    EXPECT_EQ(Boxes().last().Flags, MB_ICONERROR);
    EXPECT_EQ(f->PgcMain->currentWidget(), page);
    // A port entry beginning "usb" in lower case counts as USB; serial otherwise.
    AppRegSettings()->WrBoolean("Interface\r2430AutoUSB", false);
    AppRegSettings()->WrString("Interface\r2430Port", "usb (FT1)");
    CreateDev2430();
    EXPECT_EQ(Dev2430->ChannelType(), ctUSB);
    AppRegSettings()->WrString("Interface\r2430Port", "/dev/ttyS3");
    CreateDev2430();
    EXPECT_EQ(Dev2430->ChannelType(), ctRS232);
    AppRegSettings()->WrBoolean("Interface\rTonaraAutoUSB", false);
    AppRegSettings()->WrString("Interface\rTonaraPort", "USB (FT4711)");
    CreateDevTonara();
    EXPECT_EQ(DevTonara->ChannelType(), ctUSB);
    EXPECT_EQ(DevTonara->SerNo(), "FT4711");

    // Ctrl+F toggles the shared filter switch; another stored value becomes "YES".
    DMMain->InsertSetting("2430_ENABLE_FILTER", "maybe");
    f->ActShowFilter->trigger();
    EXPECT_EQ(ReadDbSetting("2430_ENABLE_FILTER"), "YES");
    f->ActShowFilter->trigger();
    EXPECT_EQ(ReadDbSetting("2430_ENABLE_FILTER"), "NO");
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<TStubFrame *>(rec.FilterFrame())->Messages.count(0x24), 2);

    // Ctrl+F1: the ABI factor view on the ABI measures page, the SpO2 raw data on the SpO2
    // events and profile pages; nothing elsewhere.
    const struct
    {
        QAction *Switch;
        QWidget *Page;
        int Called; // AppCount: none
    } hidden[] = {{f->ActDev2430, f->Tsh2430Measures, AppCount},   {f->ActDevSpO2, f->TshSpO2Measures, appSpO2},
                  {f->ActDevSpO2, f->TshSpO2Profiles, appSpO2},    {f->ActDevSpO2, f->TshSpO2Statistics, AppCount},
                  {f->ActDevABI, f->TshProfiles, AppCount},        {f->ActDevABI, f->TshPatient, AppCount},
                  {f->ActDevABI, f->TshMeasures, appAbi}};
    for (const auto &c : hidden) {
        c.Switch->trigger();
        f->PgcMain->setCurrentWidget(c.Page);
        for (int i = 0; i < AppCount; ++i)
            TStubPages::Of(TAppId(i)).Calls.clear();
        f->ActHiddenFeatures->trigger();
        for (int i = 0; i < AppCount; ++i)
            EXPECT_EQ(TStubPages::Of(TAppId(i)).Calls, i == c.Called ? QStringList{"HiddenFeature(" + c.Page->objectName() + ")"}
                                                                       : QStringList())
                << c.Page->objectName().toStdString() << " app " << i;
    }

    // F1 opens the PDF folder of the program folder; without it, or without a file manager,
    // a box names the folder.
    QString opened;
    bool openerAnswer = true;
    const TShellOpener saved = SetShellOpener([&](const QString &Target) {
        opened = Target;
        return openerAnswer;
    });
    Boxes().clear();
    f->ActHelp->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "The manual was not found: the folder \"" + FProgramFolder + "PDF/\" does not exist.");
    EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_ICONWARNING));
    ASSERT_TRUE(QDir().mkpath(FProgramFolder + "PDF"));
    Boxes().clear();
    f->ActHelp->trigger();
    EXPECT_EQ(opened, FProgramFolder + "PDF/");
    EXPECT_TRUE(Boxes().isEmpty());
    openerAnswer = false;
    f->ActHelp->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "The folder \"" + FProgramFolder + "PDF/\" could not be opened: no file manager is set up.");
    SetShellOpener(saved);
    Boxes().clear();

    // WM_USER + 0x19: the patient page, then the settings with the PWV test preset.
    AnswerModal([](QWidget *w) {
        auto *s = qobject_cast<TFrmSettings *>(w);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->findChild<QTabWidget *>("PgcSettings")->currentWidget()->objectName(), "TshTestMode");
        s->reject();
    });
    SendWindowMessage(f, WM_OPEN_SETTINGS_FOR_SENSOR_TEST);
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshPatient);
}

// Closing, and the window's trace log (on with Debug\HIDLoggerEnabled): errors no handler caught
// are logged, a device controller that fails to go is logged and does not stop the closing.
TEST_F(MainPages, ClosingAsksAndStoresTheOptionsOfTheActiveApplication)
{
    InstallShippedDb();
    SetApps(4);
    SetUserValue("Debug", TRegValue::Dword("HIDLoggerEnabled", 1));
    TUdpListener trace;
    SetUdpTracePortOverride(trace.Port());
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(f->Logger(), nullptr);
    LogApplicationException("boom");
    ASSERT_TRUE(trace.WaitFor(1));
    EXPECT_EQ(trace.Datagrams().last(), "E: ApplicationException - Message: boom");
    EXPECT_TRUE(Boxes().isEmpty());
    // No: everything goes on, the device controller too.
    TStubPages &abi = TStubPages::Of(appAbi);
    abi.FreeHidFails = true;
    Answers() = {IDNO};
    f->close();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(DMMain->Connection().Connected());
    EXPECT_FALSE(abi.Calls.contains("FreeHidController"));
    // Yes: closed although the controller failed to go.
    trace.Clear();
    Answers() = {IDYES};
    f->close();
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(DMMain->Connection().Connected());
    EXPECT_TRUE(abi.Calls.contains("FreeHidController"));
    EXPECT_TRUE(TStubPages::Of(appTonara).Calls.contains("StoreOptions"));
    EXPECT_FALSE(TStubPages::Of(app2430).Calls.contains("StoreOptions"));
    EXPECT_EQ(f->Logger(), nullptr);
    ASSERT_TRUE(trace.WaitFor(3));
    trace.Settle(50);
    EXPECT_EQ(trace.Datagrams(), QList<QByteArray>({"I: FormCloseQuery", "E: HID DestroyError - Message: device gone", "I: FormClose"}));
    SetUdpTracePortOverride(0);
}
