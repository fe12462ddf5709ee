// The ABI application's adapter in the real main window (in this process, on a copy of the
// shipped database, with the fake four-cuff device): its frames in the two sheets, the
// measures list following the patient, the device watcher created by the window's message, the
// profile page's entry with the heights warning, the hidden factor view, the window's ABI
// messages.

#include "MainTestUtil.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/io/QvuHid.h"
#include "qvu/layout/QvuPrint.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/FakeAbiDevice.h"
#include "support/TestEnv.h"
#include "vitalog/abi/FraAbiProfiles.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/abi/FraViewMeas.h"
#include "vitalog/abi/FrmPWVRawData.h"
#include "vitalog/main/UntAbiPages.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QDialog>
#include <QHeaderView>
#include <QPrinter>
#include <QTableView>
#include <QPushButton>

using namespace VitalogTest;

namespace {

class MainAbi : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        SetHidTransport(&fake);
        RegisterAbiPages();
        InstallShippedDb();
        Seed("insert into patients (pa_id, pa_no, name, pa_size, weight) values (900, '900', 'Abi', 170, 70)");
        Seed("insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, sys_left_bottom, sys_right_bottom, "
             "current_pa_size) values (1, 900, '2019-03-01 08:00', 131, 120, 140, 130, 165)");
        Seed("insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, sys_left_bottom, sys_right_bottom, "
             "current_pa_size) values (2, 900, '2019-03-02 08:00', 125, 120, 140, 130, 170)");
        SetApps(1);
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
    }
    void TearDown() override
    {
        MainStart::TearDown();
        AbiMeasPrintoutProc = nullptr;
        SetHidTransport(nullptr);
    }

    TFakeAbiDevice fake;
};

} // namespace

TEST_F(MainAbi, FramesWatcherAndPageEntry)
{
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    TFraMeas *meas = FrameIn<TFraMeas>(f->TshMeasures);
    TFraAbiProfiles *profiles = FrameIn<TFraAbiProfiles>(f->TshProfiles);
    ASSERT_TRUE(meas && profiles);
    EXPECT_TRUE(TabShown(f, f->TshMeasures));
    EXPECT_TRUE(TabShown(f, f->TshProfiles));
    EXPECT_TRUE(AbiMeasPrintoutProc); // the reports' printout is installed

    // The watcher from WM_CREATE_HID_WATCHER finds the device.
    TAppPages *abi = f->AppPages(appAbi);
    ASSERT_TRUE(abi);
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return abi->AbiDevicePresent(); }));

    // The measures list follows the patient; the frame shows the newest measure.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(900));
    QCoreApplication::processEvents();
    EXPECT_EQ(DMMain->QryMeasures->RecordCount(), 2);
    EXPECT_EQ(meas->LblSysLeftTop->text(), "125");
    EXPECT_TRUE(meas->ActDeleteMeasure->isEnabled());
    // The date column fills the list beside the remark mark: the grid's width (the 220-pixel
    // panel less its margins of 4) less 26, also in the dataset that stores the layout.
    EXPECT_EQ(meas->GrdMeasures->horizontalHeader()->sectionSize(
                  qobject_cast<TFBTableModel *>(meas->GrdMeasures->model())->ModelColumn("ME.DATE_PRE")),
              186);
    EXPECT_EQ(DMMain->QryMeasures->ColumnWidth("ME.DATE_PRE"), 186);

    // The profile page: the heights warning, then the charts drawn for the patient.
    Boxes().clear();
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshProfiles)));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text2, "ATTENTION: PWV values are based on different patient heights. ");
    EXPECT_EQ(profiles->PaId(), 900);
    EXPECT_EQ(TFraAbiProfiles::BarSeries(profiles->CrtABILeft->chart())->barSets()[0]->count(), 2);
    // The page's print button runs the window's chart print (on a PDF printer).
    Boxes().clear();
    int dialogs = 0;
    PrintHooks().PrintDialog = [&dialogs](TPrintout &, QWidget *) {
        ++dialogs;
        return false;
    };
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(TestEnv::NewTempDir() + "/printer.pdf");
    profiles->BtnPrintGraph->click();
    CurrentPrinter().setOutputFileName(QString());
    PrintHooks() = DefaultPrintHooks();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(Boxes().isEmpty());

    // Ctrl+F1 on the measures page: the factor view with the transit times.
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshMeasures)));
    bool factors = false;
    AnswerModal([&factors](QWidget *W) {
        factors = qobject_cast<TFrmPWVRawData *>(W) && ShowOszFactors;
        static_cast<QDialog *>(W)->reject();
    });
    f->ActHiddenFeatures->trigger();
    EXPECT_TRUE(factors);

    // The window's ABI messages reach the watcher.
    Boxes().clear();
    PostWindowMessage(f, WM_SHOW_MAX_DURATION_WARNING, 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "WARNING: Maximum measurement time was exceeded");
}

// "ABI measurement" without a device, then "Cancel measurement": every page stays reachable,
// and the live view gave the page back to the results.
TEST_F(MainAbi, AMeasurementWithoutADeviceLeavesEveryPageReachable)
{
    fake.Unplug();
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(900));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshMeasures)));
    TFraMeas *meas = FrameIn<TFraMeas>(f->TshMeasures);
    ASSERT_TRUE(meas);
    meas->ActNewMeasurement->trigger();
    ASSERT_TRUE(FraViewMeas);
    EXPECT_TRUE(FraViewMeas->isVisible());
    EXPECT_FALSE(meas->isVisible());
    EXPECT_EQ(FraViewMeas->LblMsg->text(), "A Orvana Ankora device is not connected.");
    FraViewMeas->BtnStart->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(FraViewMeas->isVisible());
    EXPECT_TRUE(meas->isVisible());
    Boxes().clear();
    for (QWidget *sheet : {f->TshPatient, f->TshProfiles, f->TshMeasures})
        EXPECT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(sheet))) << sheet->objectName().toStdString();
    EXPECT_TRUE(f->AllowChange());
    for (const auto &b : Boxes())
        EXPECT_NE(b.Text, "The tabsheet must not be changed during measurement.");
}
