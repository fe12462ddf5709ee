// The 24-hour application's adapter in the real main window (in this process, on a copy of the
// shipped database): its frames in the profile and statistics sheets, the statistics page on
// entering its sheet, the additional chart relayed to the three profile pages, the filter
// page, the profile frames the print commands take, the reports and the stored choice.

#include "MainTestUtil.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/RI2430Simulator.h"
#include "vitalog/abpm/Fra2430Edit.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/abpm/Unt2430AfterMeas.h"
#include "vitalog/core/FrmPatientByListOrDev.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/DeviceTestUtil.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/main/Unt2430Pages.h"
#include "vitalog/reports/Bib2430Printouts.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>

using namespace VitalogTest;

namespace {

class Main2430 : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        Register2430Pages();
        InstallShippedDb();
        Seed("insert into patients (pa_id, pa_no, name) values (910, '910', 'Tag')");
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values (91, 910, '3', "
             "'2024-05-06 08:00', '2024-05-07 08:00', '2000-01-01 06:30', '2000-01-01 22:30')");
        Seed("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, nightflag) values "
             "(1, 91, 130, 80, 97, 70, 0, '2024-05-06 09:00', 0)");
        Seed("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, nightflag) values "
             "(2, 91, 110, 70, 83, 60, 0, '2024-05-07 01:00', 1)");
        SetApps(App2430);
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
    }
    // The program's recorder on the simulator's line, with the tests' short waits.
    static void UseRecorder(const TRI2430Simulator &Sim)
    {
        AppRegSettings()->WrString("Interface\r2430Port", Sim.SlavePath());
        CreateDev2430();
        Dev2430->SetTiming(Quick2430Timing());
    }
};

} // namespace

TEST_F(Main2430, FramesPagesAndRelay)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *sysDia = FrameIn<TFra2430ProfileSysDia>(f->Tsh2430ProfileSysDia);
    auto *map = FrameIn<TFra2430ProfileMap>(f->Tsh2430ProfileMap);
    auto *pp = FrameIn<TFra2430ProfilePP>(f->Tsh2430ProfilePP);
    auto *statistics = FrameIn<TFra2430Statistics>(f->Tsh2430Statistics);
    ASSERT_TRUE(sysDia && map && pp && statistics);
    for (QWidget *sheet : {f->Tsh2430ProfileSysDia, f->Tsh2430ProfileMap, f->Tsh2430ProfilePP, f->Tsh2430Statistics})
        EXPECT_TRUE(TabShown(f, sheet)) << sheet->objectName().toStdString();
    EXPECT_TRUE(TabShown(f, f->Tsh2430Measures));
    TAppPages *pages = f->AppPages(app2430);
    ASSERT_TRUE(pages);
    auto *edit = FrameIn<TFra2430Edit>(f->Tsh2430Measures);
    ASSERT_TRUE(edit);
    EXPECT_EQ(pages->EditFrame(), edit);
    EXPECT_EQ(Fra2430EditHandle, edit);
    EXPECT_EQ(edit->ActExportGDT(), f->ActExportGDT_SM);
    EXPECT_EQ(pages->ProfileFrames(), QList<QWidget *>({sysDia, map, pp}));
    EXPECT_EQ(pages->FilterFrame(), sysDia);
    // The window's first WM_SHOW_ADDITIONAL_SERIES: the lower charts are shown (stored "PUL").
    QCoreApplication::processEvents();
    EXPECT_TRUE(map->ShowPulse());

    // The statistics sheet shows the current period's page.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(910));
    ASSERT_TRUE(DMMain->Qry2430Periods->LocateKey(91));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->Tsh2430Statistics)));
    EXPECT_TRUE(statistics->PageText().contains("Measurements: 2 (\u2259 100.0%)"));
    // The window's hooks drew the period: the pulse curve is among the shared series and, on
    // entering the MAP page, moves into its lower chart.
    ASSERT_TRUE(edit->SerPuls());
    EXPECT_EQ(edit->SerPuls()->count(), 2);
    EXPECT_TRUE(pages->SharedSeries().contains(edit->SerPuls()));
    EXPECT_EQ(pages->SpO2LimitSeries(), edit->SerLmtSpO2());
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->Tsh2430ProfileMap)));
    EXPECT_EQ(edit->SerPuls()->chart(), map->LowerChart());
    EXPECT_EQ(edit->SerLmtSpO2()->chart(), map->LowerChart());
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->Tsh2430Measures)));
    EXPECT_EQ(edit->SerPuls()->chart(), sysDia->LowerChart());
    EXPECT_TRUE(edit->ActDeletePeriod->isEnabled());
    EXPECT_EQ(statistics->LblDayStart->text(), "06:30");
    const QString shots = TestEnv::BinaryDir() + "/screenshots/";
    QDir().mkpath(shots);
    f->grab().save(shots + "main_2430_statistics.png");

    // "Hidden" in the MAP page: the window stores it and all three pages collapse.
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->Tsh2430ProfileMap)));
    map->CmbAdditional->setCurrentIndex(map->CmbAdditional->findData(2));
    map->CmbAdditionalChange();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(AppRegSettings()->RdString("Misc\r2430AddSeries\rPUL"), "NON");
    for (TFra2430Profile *frame : {static_cast<TFra2430Profile *>(sysDia), static_cast<TFra2430Profile *>(map),
                                   static_cast<TFra2430Profile *>(pp)})
        EXPECT_FALSE(frame->ShowPulse());

    f->grab().save(shots + "main_2430_map_hidden.png");

    // The page's frame as the print commands take it.
    TProfileFrameInfo info;
    ASSERT_TRUE(pages->ProfileFrame(f->Tsh2430ProfilePP, info));
    EXPECT_EQ(info.Frame, pp);
    EXPECT_EQ(info.PulseChart, pp->LowerChart());
    EXPECT_EQ(info.ProfileChart, pp->UpperChart());
    EXPECT_EQ(info.Title, "PP");
    EXPECT_EQ(info.PositionLabels.size(), 4);
    ASSERT_TRUE(pages->ProfileFrame(f->Tsh2430ProfileMap, info));
    EXPECT_EQ(info.AdditionalSeriesKind, 2); // the choice of that page (the recording frame copies it)
    EXPECT_EQ(info.AdditionalSeriesName, "Hidden");
    EXPECT_FALSE(pages->ProfileFrame(f->Tsh2430Statistics, info));

    // The filter switch of the settings reaches the Sys/Dia page.
    Value("select 1 from rdb$database"); // the program's connection is up
    TFBTransaction tr(DMMain->Connection());
    TFBStatement(tr, "insert into settings (name, content) values ('2430_ENABLE_FILTER', 'YES')").Execute();
    tr.Commit();
    PostWindowMessage(pages->FilterFrame(), WM_2430_FILTER_SWITCHED);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sysDia->CmbFilter->isVisibleTo(sysDia));
}

TEST_F(Main2430, ReportsAndStoredChoice)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(910));
    TAppPages *pages = f->AppPages(app2430);
    TAppReportArgs args;
    args.PeId = 91;
    args.PulseChart = FrameIn<TFra2430ProfileSysDia>(f->Tsh2430ProfileSysDia)->LowerChart();
    const std::unique_ptr<TPrintout> profile = pages->NewReport(rpProfileMap, args);
    auto *sheet = dynamic_cast<T2430ProfilePrintout *>(profile.get());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->CurPage()->Name(), "Rpt2430Profile");
    QString title;
    sheet->ReplaceText(1, 219, title);
    EXPECT_EQ(title, "MAP "); // the recording frame wrote the period's filter remark: none
    EXPECT_TRUE(dynamic_cast<T2430MeasPrintout *>(pages->NewReport(rpMeasTable, args).get()));
    EXPECT_FALSE(pages->NewReport(rpWeights, args));

    // The stored choice is the Sys/Dia page's.
    FrameIn<TFra2430ProfileSysDia>(f->Tsh2430ProfileSysDia)->CmbAdditional->setCurrentIndex(1);
    pages->StoreOptions();
    EXPECT_EQ(AppRegSettings()->RdString("Misc\r2430AddSeries\rPUL"), "O2");
}

// The page guard asks the real adapter: with no patient selected, a connected recorder names
// its patient; taking it from the device selects it, choosing the list keeps the patient list.
TEST_F(Main2430, PageGuardTakesThePatientFromTheRecorder)
{
    TRI2430Simulator sim;
    TSimPlan2430 plan;
    plan.ID = 910;
    sim.SetPlan(plan);
    sim.Start();
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    UseRecorder(sim);
    ASSERT_FALSE(DMMain->QryPatients->HasRow());
    const int measures = f->PgcMain->indexOf(f->Tsh2430Measures);
    for (const bool byDev : {false, true}) {
        bool asked = false;
        AnswerModal([&](QWidget *W) {
            auto *d = qobject_cast<TFrmPatientByListOrDev *>(W);
            ASSERT_NE(d, nullptr);
            asked = true;
            (byDev ? d->BtnByDev : d->BtnByList)->click();
        });
        EXPECT_FALSE(f->PgcMain->UserChangeTo(measures)) << byDev;
        EXPECT_TRUE(asked) << byDev;
        EXPECT_EQ(f->PgcMain->currentWidget(), f->TshPatient) << byDev;
        EXPECT_EQ(DMMain->QryPatients->HasRow(), byDev);
    }
    EXPECT_EQ(DMMain->QryPatients->FieldByName("PA_ID").AsInteger(), 910);
    EXPECT_TRUE(Boxes().isEmpty());
    // The plan was asked for twice with the new command set; the line is closed again.
    ASSERT_EQ(sim.Commands().size(), 2);
    EXPECT_EQ(sim.Commands().at(0).mid(4, 2), "16");
    EXPECT_FALSE(Dev2430->Channel()->Connected());
    // With the patient selected the page opens without asking the recorder.
    EXPECT_TRUE(f->PgcMain->UserChangeTo(measures));
    EXPECT_EQ(sim.Commands().size(), 2);
}

// A read-out for the recorder's patient while the search hides him ends with him and the new
// recording on screen: the search is ended, the header names him, the readings sheet stays and
// its period list stands on the new recording.
TEST_F(Main2430, ReadOutForAPatientTheSearchHidesShowsHimAndTheNewRecording)
{
    Seed("insert into patients (pa_id, pa_no, name) values (911, '911', 'Nacht')");
    Seed("alter sequence gen_si_measures_id restart with 100"); // past the readings of the setup
    TRI2430Simulator sim;
    TSimPlan2430 plan;
    plan.ID = 911;
    sim.SetPlan(plan);
    QList<TSimReading2430> readings;
    for (const char *when : {"2024-06-03 09:00", "2024-06-03 23:00", "2024-06-04 03:00"}) {
        TSimReading2430 r;
        r.DateTime = QDateTime::fromString(QLatin1String(when), QStringLiteral("yyyy-MM-dd HH:mm"));
        readings.append(r);
    }
    sim.SetReadings(readings);
    sim.SetReadoutHead("50PC");
    sim.Start();
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    UseRecorder(sim);
    auto *edit = FrameIn<TFra2430Edit>(f->Tsh2430Measures);
    ASSERT_NE(edit, nullptr);
    SearchByName(f, QStringLiteral("Tag"));
    ASSERT_EQ(DMMain->QryPatients->RecordCount(), 1);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(910));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->Tsh2430Measures)));

    Answers() = {-1}; // "OK": the recorder's patient
    AnswerModal([](QWidget *W) {
        if (auto *d = qobject_cast<TFrm2430AfterMeas *>(W))
            d->BntNo->click();
    });
    edit->ActTransferData->trigger();
    QCoreApplication::processEvents();
    const int peId = Value(QStringLiteral("select max(pe_id) from periods where pa_id = 911")).toInt();
    ASSERT_GT(peId, 0) << SaidBoxes();
    ASSERT_EQ(Boxes().size(), 1) << SaidBoxes();
    EXPECT_EQ(Boxes()[0].Text, "Attention: Patient has changed");
    ExpectOnPatientWithoutSearch(f, 911);
    EXPECT_EQ(f->PgcMain->currentWidget(), f->Tsh2430Measures);
    ASSERT_TRUE(DMMain->Qry2430Periods->HasRow());
    EXPECT_EQ(DMMain->Qry2430Periods->FieldByName("PE_ID").AsInteger(), peId);
    EXPECT_FALSE(sim.MemoryCleared());
}
