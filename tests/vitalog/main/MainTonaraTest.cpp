// The self-measurement application's adapter in the real main window (in this process, on a
// copy of the shipped database): its statistics frame in the statistics sheet, both pages on
// entering the sheet, and a database error shown as a message while the pages keep theirs.

#include "MainTestUtil.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/main/UntTonaraPages.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"
#include "vitalog/views/UntStatPage.h"

#include <QTextBrowser>

using namespace VitalogTest;

namespace {

class MainTonara : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        RegisterTonaraPages();
        InstallShippedDb();
        Seed("insert into patients (pa_id, pa_no, name, pa_size) values (920, '920', 'Selbst', 180)");
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values (92, 920, 'C', "
             "'2025-03-01 08:00', '2025-03-02 20:00', '2000-01-01 05:00', '2000-01-01 13:00')");
        Seed("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, date_time, nightflag) values "
             "(1, 92, 130, 80, 97, 70, 0, 1, '2025-03-01 08:00', 0)");
        Seed("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, date_time, nightflag) values "
             "(2, 92, 120, 70, 87, 60, 0, 0, '2025-03-02 20:00', 1)");
        Seed("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, nightflag) values "
             "(1, 92, 81, '2025-03-01 08:00', 0, 1, 0)");
        SetApps(AppTonara);
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
    }
};

} // namespace

TEST_F(MainTonara, StatisticsSheetAndDatabaseError)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *statistics = FrameIn<TFraTonStatistics>(f->TshTonStatistics);
    ASSERT_TRUE(statistics);
    EXPECT_TRUE(TabShown(f, f->TshTonStatistics));

    ASSERT_TRUE(DMMain->QryPatients->LocateKey(920));
    ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(92));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonStatistics)));
    EXPECT_TRUE(statistics->PressurePage().contains("<p>Readings: 2 - Arrhythmias recognized: 1</p>"));
    EXPECT_TRUE(statistics->PressurePage().contains("<h2>Morning (05:00-13:00)</h2>"));
    EXPECT_TRUE(statistics->WeightPage().contains("<td class=\"data\">25.0</td>")); // 81 kg at 1.80 m
    const QString shots = TestEnv::BinaryDir() + "/screenshots/";
    QDir().mkpath(shots);
    f->grab().save(shots + "main_tonara_statistics.png");
    const QString shown = statistics->BrwsPressure->toPlainText();

    // A failing statement: a message, and both pages stay.
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshPatient)));
    {
        TFBTransaction tr(DMMain->Connection());
        TFBStatement(tr, "create exception e_weights_broken 'weights broken'").Execute();
        tr.Commit();
    }
    {
        TFBTransaction tr(DMMain->Connection());
        TFBStatement(tr, "alter procedure weight_stddev (pe_id integer, nf integer) returns (we_stddev num15_6, "
                         "bm_stddev num15_6) as begin exception e_weights_broken; suspend; end")
            .Execute();
        tr.Commit();
    }
    TScriptedMsgBoxes boxes;
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonStatistics)));
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_TRUE(boxes.Texts2().join("\n").contains("weights broken")) << boxes.Texts2().join("\n").toStdString();
    EXPECT_EQ(statistics->BrwsPressure->toPlainText(), shown);
}
