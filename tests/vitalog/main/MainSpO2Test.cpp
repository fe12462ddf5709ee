// The SpO2 application's adapter in the real main window (in this process, on a copy of the
// shipped database): its three frames in their sheets, the editor as the target of the SpO2
// messages with the window's GDT export action, the period view following the patient, the
// statistics page on entering its sheet and the raw data as hidden feature.

#include "MainTestUtil.h"
#include "qvu/settings/QvuAppSettings.h"
#include "support/CMS50FSimulator.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/main/UntSpO2Pages.h"
#include "vitalog/spo2/FraSpO2Edit.h"
#include "vitalog/spo2/FraSpO2Profile.h"
#include "vitalog/spo2/FraSpO2Statistics.h"
#include "vitalog/spo2/FrmSpO2RawData.h"
#include "vitalog/spo2/UntSpO2Readout.h"
#include "qvu/ui/UiTestHelpers.h"
#include <QDialog>

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

using namespace VitalogTest;

namespace {

class MainSpO2 : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        RegisterSpO2Pages();
        InstallShippedDb();
        Seed("insert into patients (pa_id, pa_no, name) values (920, '920', 'Sauer')");
        Seed("insert into patients (pa_id, pa_no, name) values (921, '921', 'Ohne')");
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart, avg_o2, art_rate, "
             "count_88, min_abs) values (92, 920, 'O', '2024-03-04 22:00', '2024-03-05 06:00', '2000-01-01 08:00', "
             "'2000-01-01 22:00', 95.25, 1.5, 40, 84)");
        Seed("insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min) values "
             "(1, 92, '2024-03-04 23:00:00', '2024-03-04 23:00:20', 86.5, 84)");
        SetApps(AppSpO2);
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
    }
};

} // namespace

TEST_F(MainSpO2, FramesMessagesAndStatistics)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *edit = FrameIn<TFraSpO2Edit>(f->TshSpO2Measures);
    auto *profile = FrameIn<TFraSpO2Profile>(f->TshSpO2Profiles);
    auto *statistics = FrameIn<TFraSpO2Statistics>(f->TshSpO2Statistics);
    ASSERT_TRUE(edit && profile && statistics);
    for (QWidget *sheet : {f->TshSpO2Measures, f->TshSpO2Profiles, f->TshSpO2Statistics})
        EXPECT_TRUE(TabShown(f, sheet)) << sheet->objectName().toStdString();
    TAppPages *pages = f->AppPages(appSpO2);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->EditFrame(), edit);
    EXPECT_EQ(FraSpO2EditHandle, edit);
    EXPECT_EQ(edit->ActExportGDT(), f->ActExportGDT_SpO2);

    // The period view follows the patient: the period and its event.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(920));
    QCoreApplication::processEvents();
    ASSERT_TRUE(DMMain->QrySpO2Periods->HasRow());
    EXPECT_TRUE(edit->ActDeletePeriod->isEnabled());
    EXPECT_TRUE(edit->ActPrint->isEnabled());
    EXPECT_TRUE(profile->BtnPrint->isEnabled());
    EXPECT_FALSE(edit->LblNoEvents->isVisible());

    // The statistics sheet shows the current period's page.
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshSpO2Statistics)));
    EXPECT_TRUE(statistics->PageText().contains("95.3%"));
    EXPECT_TRUE(statistics->PageText().contains(">1</td>"));
    const QString shots = TestEnv::BinaryDir() + "/screenshots/";
    QDir().mkpath(shots);
    f->grab().save(shots + "main_spo2_statistics.png");

    // Ctrl+F1 serves the events and profile sheets only.
    // (Each opens the raw data of the period.)
    for (QWidget *sheet : {f->TshSpO2Measures, f->TshSpO2Profiles}) {
        bool opened = false;
        AnswerModal([&opened](QWidget *W) {
            opened = qobject_cast<TFrmSpO2RawData *>(W) != nullptr;
            if (auto *d = qobject_cast<QDialog *>(W))
                d->reject();
        });
        EXPECT_TRUE(pages->HiddenFeature(sheet));
        EXPECT_TRUE(opened) << sheet->objectName().toStdString();
    }
    EXPECT_FALSE(pages->HiddenFeature(f->TshSpO2Statistics));

    // The complete printout's reports of the period; none of another application's kind.
    TAppReportArgs args;
    args.PeId = DMMain->QrySpO2Periods->FieldByName("PE_ID").AsInteger();
    const std::unique_ptr<TPrintout> events = pages->NewReport(rpSpO2Events, args);
    const std::unique_ptr<TPrintout> sheet = pages->NewReport(rpSpO2Profile, args);
    ASSERT_TRUE(events && sheet);
    EXPECT_EQ(events->JobName(), "O2 Event List");
    EXPECT_EQ(sheet->JobName(), "O2 Profile");
    EXPECT_EQ(pages->NewReport(rpMeasTable, args), nullptr);

    // A patient without SpO2 periods.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(921));
    QCoreApplication::processEvents();
    EXPECT_FALSE(edit->ActDeletePeriod->isEnabled());
    EXPECT_FALSE(f->ActExportGDT_SpO2->isEnabled());
    EXPECT_EQ(profile->CrtSpO2->chart()->title(), "-");
}

// A read-out for the recorder's patient while the search hides him ends with him and the new
// night on screen: the search is ended, the header names him, the events sheet stays and its
// period list stands on the new night.
TEST_F(MainSpO2, ReadOutForAPatientTheSearchHidesShowsHimAndTheNewNight)
{
    Seed("alter sequence gen_ev_id restart with 100"); // past the event of the setup
    TCMS50FSimulator sim;
    sim.SetUser("    921");
    QList<TCMS50FSimulator::TSample> samples;
    for (int i = 0; i < 300; ++i)
        samples.append({quint8(i % 60 < 20 ? 85 : 96), 70});
    sim.SetRecording(QDateTime(QDate(2024, 5, 6), QTime(22, 0, 0)), samples);
    sim.Start();
    TCMS50FTiming timing;
    timing.SilenceEnd = 200;
    SetSpO2RecorderTiming(timing);
    const auto restore = qScopeGuard([] { SetSpO2RecorderTiming(TCMS50FTiming()); });
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    AppRegSettings()->WrString(QStringLiteral("Interface\rO2Port"), sim.SlavePath());
    auto *edit = FrameIn<TFraSpO2Edit>(f->TshSpO2Measures);
    ASSERT_NE(edit, nullptr);
    SearchByName(f, QStringLiteral("Sauer"));
    ASSERT_EQ(DMMain->QryPatients->RecordCount(), 1);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(920));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshSpO2Measures)));

    Answers() = {-1}; // "OK": the recorder's patient
    edit->ActTransferData->trigger();
    QCoreApplication::processEvents();
    const int peId = Value(QStringLiteral("select max(pe_id) from periods where pa_id = 921")).toInt();
    ASSERT_GT(peId, 0) << SaidBoxes();
    ASSERT_EQ(Boxes().size(), 1) << SaidBoxes();
    EXPECT_EQ(Boxes()[0].Text, "Attention: Patient has changed");
    ExpectOnPatientWithoutSearch(f, 921);
    EXPECT_EQ(f->PgcMain->currentWidget(), f->TshSpO2Measures);
    ASSERT_TRUE(DMMain->QrySpO2Periods->HasRow());
    EXPECT_EQ(DMMain->QrySpO2Periods->FieldByName("PE_ID").AsInteger(), peId);
    EXPECT_EQ(edit->GrdSpO2Periods->currentIndex().row(), DMMain->QrySpO2Periods->RowIndex());
    EXPECT_TRUE(edit->ActDeletePeriod->isEnabled());
}
