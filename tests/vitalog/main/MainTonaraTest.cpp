// The self-measurement application's adapter in the real main window (in this process, on a
// copy of the shipped database): the series editor in the readings sheet with a monitor
// read-out for the patient of a GDT request and the GDT result on closing; its profile frames in their sheets with the window's relay of
// the additional chart, the sheets of the print commands and the stored choice; its statistics
// frame in the statistics sheet, both pages on entering the sheet, and a database error shown
// as a message while the pages keep theirs.

#include "MainTestUtil.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/main/UntTonaraPages.h"
#include "vitalog/reports/BibTonPrintouts.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"
#include "vitalog/selfmeasure/FraTonaraEdit.h"
#include "vitalog/selfmeasure/UntAskInsertOrUpdate.h"
#include "support/FakeFtdi.h"
#include "support/TonaraSimulator.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/DeviceTestUtil.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/views/FrmManData.h"
#include "vitalog/views/UntStatPage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCategoryAxis>
#include <QDateEdit>
#include <QScatterSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QTextBrowser>
#include <QXYSeries>
#include <QChart>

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

    // The editor's read-out, its question answered with "Add to period" PeId; the texts of the
    // boxes it showed.
    static QStringList ReadOutInto(TFraTonaraEdit *Edit, int PeId)
    {
        AnswerModal([PeId](QWidget *W) {
            auto *d = qobject_cast<TFrmAskInsertOrUpdate *>(W);
            ASSERT_NE(d, nullptr);
            d->RdbUpdate->click();
            d->CmbPeriods->setCurrentIndex(d->CmbPeriods->findData(PeId));
            d->BtnOK->click();
        });
        TScriptedMsgBoxes boxes;
        Edit->ActTransferData->trigger();
        return boxes.Texts2();
    }

    // The monitor simulator behind the fake FTDI cable, which the automatic search finds.
    void AttachMonitor(TTonaraSimulator &Sim)
    {
        Sim.Start();
        ASSERT_TRUE(FakeFtdi::Available());
        FakeFtdi::Reset();
        FakeFtdi::AddDevice(QStringLiteral("FT0815"), Sim.SlavePath());
        SetUserValue("Interface", TRegValue::Dword("TonaraAutoUSB", 1));
    }
};

} // namespace

TEST_F(MainTonara, StatisticsSheetAndDatabaseError)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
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

    // A failing statement: a message, and both pages show no figures rather than those read
    // before (they may be another period's or patient's).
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
    EXPECT_NE(statistics->BrwsPressure->toPlainText(), shown);
    for (QTextBrowser *page : {statistics->BrwsPressure, statistics->BrwsWeight}) {
        EXPECT_TRUE(page->toPlainText().contains("No data available")) << page->toPlainText().toStdString();
        EXPECT_FALSE(page->toPlainText().contains("Readings:")) << page->toPlainText().toStdString();
    }
}

TEST_F(MainTonara, ProfileFramesRelayReportsAndStoredChoice)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *sysDia = FrameIn<TFraTonProfileSysDia>(f->TshTonProfileSysDia);
    auto *map = FrameIn<TFraTonProfileMap>(f->TshTonProfileMap);
    auto *pp = FrameIn<TFraTonProfilePP>(f->TshTonProfilePP);
    ASSERT_TRUE(sysDia && map && pp);
    for (QWidget *sheet : {f->TshTonProfileSysDia, f->TshTonProfileMap, f->TshTonProfilePP})
        EXPECT_TRUE(TabShown(f, sheet)) << sheet->objectName().toStdString();
    TAppPages *pages = f->AppPages(appTonara);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->ProfileFrames(), QList<QWidget *>({sysDia, map, pp}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pp->ShowPulse());

    // "Hidden" in the PP page: the window stores it and all three pages collapse.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(920));
    ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(92));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonProfilePP)));
    pp->CmbAdditional->setCurrentIndex(pp->CmbAdditional->findData(asNone));
    pp->CmbAdditionalChange();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(AppRegSettings()->RdString("Misc\rAdditionalSeries\rPUL"), "NON");
    for (TFraTonProfile *frame : {static_cast<TFraTonProfile *>(sysDia), static_cast<TFraTonProfile *>(map),
                                  static_cast<TFraTonProfile *>(pp)})
        EXPECT_FALSE(frame->ShowPulse());
    const QString shots = TestEnv::BinaryDir() + "/screenshots/";
    QDir().mkpath(shots);
    f->grab().save(shots + "main_tonara_pp_hidden.png");

    TProfileFrameInfo info;
    ASSERT_TRUE(pages->ProfileFrame(f->TshTonProfilePP, info));
    EXPECT_EQ(info.Frame, pp);
    EXPECT_EQ(info.PulseChart, pp->LowerChart());
    EXPECT_EQ(info.Title, "PP");
    EXPECT_EQ(info.AdditionalSeriesKind, asNone);
    EXPECT_EQ(info.AdditionalSeriesName, "Hidden");
    EXPECT_FALSE(pages->ProfileFrame(f->TshTonStatistics, info));

    // The sheets of the print commands: the page's title, the shown lower chart.
    TAppReportArgs args;
    args.PeId = 92;
    args.PulseChart = sysDia->LowerChart();
    const std::unique_ptr<TPrintout> profile = pages->NewReport(rpProfileMap, args);
    auto *sheet = dynamic_cast<TTonProfilePrintout *>(profile.get());
    ASSERT_TRUE(sheet);
    QString text;
    sheet->ReplaceText(1, 218, text);
    EXPECT_EQ(text, "MAP");
    const std::unique_ptr<TPrintout> weights = pages->NewReport(rpWeights, args);
    auto *weightSheet = dynamic_cast<TTonWeightPrintout *>(weights.get());
    ASSERT_TRUE(weightSheet);
    weightSheet->ReplaceText(1, 227, text);
    EXPECT_EQ(text, "81.0");
    EXPECT_FALSE(pages->NewReport(rpSpO2Events, args));

    // The stored choice is the Sys/Dia page's.
    sysDia->CmbAdditional->setCurrentIndex(sysDia->CmbAdditional->findData(asBMI));
    pages->StoreOptions();
    EXPECT_EQ(AppRegSettings()->RdString("Misc\rAdditionalSeries\rPUL"), "BMI");
}

// The readings sheet shows the editor on the period list; a read-out from its command over the
// USB cable stores a new period for the patient a GDT request named, and closing the window
// answers the request with that period.
TEST_F(MainTonara, ReadOutForTheGdtPatientLeavesTheResultOnClosing)
{
    const QString result = TestEnv::NewTempDir("gdt") + "/result.gdt";
    Seed("update or insert into settings (name, content) values ('EXPFILE', '" + result + "') matching (name)");
    // The seeded rows took their keys by hand: the generators start above them.
    Seed("alter sequence gen_periods_id restart with 1000");
    Seed("alter sequence gen_si_measures_id restart with 1000");
    TTonaraSimulator sim;
    AttachMonitor(sim);
    sim.SetReadings({{131, 84, 66, 0, 0, 4, 7, 8, 0}, {128, 82, 64, 0, 0, 4, 7, 19, 30}});

    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *edit = FrameIn<TFraTonaraEdit>(f->TshTonMeasures);
    ASSERT_TRUE(edit);
    EXPECT_EQ(f->AppPages(appTonara)->EditFrame(), edit);
    EXPECT_EQ(FraTonaraEditHandle, edit);
    EXPECT_TRUE(TabShown(f, f->TshTonMeasures));
    ASSERT_TRUE(DevTonara);
    DevTonara->SetTiming(QuickTonaraTiming());
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(920));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonMeasures)));
    EXPECT_EQ(DMMain->QryTonaraPeriods->FieldByName("PE_ID").AsInteger(), 92);
    EXPECT_EQ(edit->GrdTonMeasures->model()->rowCount(), 2);
    QCoreApplication::processEvents();
    const QString shots = TestEnv::BinaryDir() + "/screenshots/";
    QDir().mkpath(shots);
    f->grab().save(shots + "main_tonara_readings.png");
    for (QRadioButton *b : edit->GrpFilter->findChildren<QRadioButton *>())
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();

    ImportPaID = 920;
    ImportPatient.PaNo = QStringLiteral("920");
    AnswerModal([](QWidget *W) {
        auto *d = qobject_cast<TFrmAskInsertOrUpdate *>(W);
        ASSERT_NE(d, nullptr);
        d->BtnOK->click(); // a new period
    });
    TScriptedMsgBoxes boxes;
    edit->ActTransferData->trigger();
    EXPECT_EQ(boxes.Texts2(), QStringList()) << boxes.Texts2().join("|").toStdString();
    const int peId = DMMain->QryTonaraPeriods->FieldByName("PE_ID").AsInteger();
    EXPECT_NE(peId, 92);
    EXPECT_EQ(ImportPatient.LastPEID, peId);
    EXPECT_EQ(DMMain->SelectOneInt(QStringLiteral("select count(*) from single_measures where pe_id = %1").arg(peId)), 2);

    f->CloseWithoutQuestion();
    ASSERT_TRUE(QFileInfo::exists(result));
    EXPECT_TRUE(TestEnv::GetFile(result).contains("8316ORVANA_PAT\r\n"));
    EXPECT_EQ(ImportPatient.LastPEID, 0);
    ImportPaID = 0;
    ImportPatient = TImportPatient();
    DevTonara.reset();
    sim.Stop();
}

// A read-out with two readings of one minute merged into the period the pages show: both are
// stored, and the charts, their titles and the statistics frame show the period as it now
// stands at once.
TEST_F(MainTonara, ReadOutMergedIntoTheShownPeriodIsShownAtOnce)
{
    Seed("alter sequence gen_si_measures_id restart with 1000");
    TTonaraSimulator sim;
    AttachMonitor(sim);
    sim.SetReadings({{120, 80, 66, 0, 0, 3, 3, 8, 0}, {140, 90, 64, 0, 0, 3, 3, 8, 0}});

    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *edit = FrameIn<TFraTonaraEdit>(f->TshTonMeasures);
    auto *sysDia = FrameIn<TFraTonProfileSysDia>(f->TshTonProfileSysDia);
    auto *statistics = FrameIn<TFraTonStatistics>(f->TshTonStatistics);
    ASSERT_TRUE(edit && sysDia && statistics);
    ASSERT_TRUE(DevTonara);
    DevTonara->SetTiming(QuickTonaraTiming());
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(920));
    ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(92));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonMeasures)));
    auto sysValues = [sysDia] {
        QList<double> y;
        for (QAbstractSeries *s : sysDia->UpperChart()->series())
            if (s->name() == QLatin1String("Sys"))
                for (const QPointF &p : static_cast<QXYSeries *>(s)->points())
                    y << p.y();
        return y;
    };
    ASSERT_EQ(sysValues(), (QList<double>{130, 120}));

    EXPECT_EQ(ReadOutInto(edit, 92), QStringList());
    EXPECT_EQ(DMMain->QryTonaraPeriods->FieldByName("PE_ID").AsInteger(), 92);
    EXPECT_EQ(DMMain->SelectOneInt("select count(*) from single_measures where pe_id = 92"), 4);
    // The monitor's year comes from the present moment: the period's new end as stored.
    const TDateTime end = DMMain->QryTonaraPeriods->FieldByName("END_DATE").AsDateTime();
    EXPECT_EQ(TimeOf(end), EncodeTime(8, 0, 0));
    const QString title = FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2025, 3, 1)) + QLatin1Char('-')
                          + FormatDateTime(FormatSettings().ShortDateFormat, end);
    EXPECT_EQ(sysDia->UpperChart()->title(), title);
    EXPECT_EQ(statistics->PeriodStartEnd(), title);
    EXPECT_EQ(sysValues(), (QList<double>{130, 120, 120, 140}));
    EXPECT_EQ(edit->GrdTonMeasures->model()->rowCount(), 4);

    f->CloseWithoutQuestion();
    DevTonara.reset();
    sim.Stop();
}

// Readings merged into a period inside the range of the range view ("Zeitraum"), whichever
// period was current, and in the period view into a period not current: every list of the view
// is read again, the readings list shows the new readings and the period list the period's new
// end, also after a change of the page.
TEST_F(MainTonara, ReadOutMergedIntoAPeriodReadsEveryListAgain)
{
    Seed("alter sequence gen_si_measures_id restart with 1000");
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values (93, 920, 'C', "
         "'2025-03-10 08:00', '2025-03-10 08:00', '2000-01-01 05:00', '2000-01-01 13:00')");
    Seed("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, date_time, nightflag) values "
         "(3, 93, 125, 75, 92, 65, 0, 0, '2025-03-10 08:00', 0)");
    TTonaraSimulator sim;
    AttachMonitor(sim);

    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *edit = FrameIn<TFraTonaraEdit>(f->TshTonMeasures);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(DevTonara);
    // The monitor's readings carry no year: they are dated in the year of this moment.
    TTonaraTiming timing = QuickTonaraTiming();
    timing.NowProc = +[] { return EncodeDateTime(2025, 6, 30, 12, 0, 0); };
    DevTonara->SetTiming(timing);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(920));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonMeasures)));

    const struct
    {
        const char *View;
        bool Range;
        int Current;
    } cases[] = {{"range view, the period current", true, 92}, {"range view, another period current", true, 93},
                 {"period view, another period current", false, 93}};
    int day = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.View);
        if (edit->ChbPartial->isChecked())
            edit->ChbPartial->click();
        ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(c.Current));
        if (c.Range)
            edit->ChbPartial->click(); // the range of the patient's readings, 1 to 10 March
        ASSERT_EQ(edit->ChbPartial->isChecked(), c.Range);
        sim.SetReadings({{120, 80, 66, 0, 0, 3, day, 8, 0}, {125, 82, 64, 0, 0, 3, day, 12, 0}, {130, 84, 62, 0, 0, 3, day, 19, 0}});
        ASSERT_EQ(ReadOutInto(edit, 92), QStringList());
        ASSERT_EQ(DMMain->SelectOneInt("select count(*) from single_measures where pe_id = 92"), 2 + 3 * (day - 2));

        for (QWidget *page : {static_cast<QWidget *>(nullptr), f->TshTonStatistics, f->TshTonMeasures}) {
            if (page) {
                ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(page)));
            }
            EXPECT_EQ(DMMain->QryTonaraPeriods->FieldByName("PE_ID").AsInteger(), 92);
            EXPECT_NEAR(DMMain->QryTonaraPeriods->FieldByName("END_DATE").AsDateTime(), EncodeDateTime(2025, 3, day, 19, 0, 0), 1e-6);
            // The range shows every reading of 1 to 10 March, the period view the period's.
            EXPECT_EQ(edit->GrdTonMeasures->model()->rowCount(), c.Range ? 3 + 3 * (day - 2) : 2 + 3 * (day - 2));
        }
        ++day;
    }
    f->CloseWithoutQuestion();
    DevTonara.reset();
    sim.Stop();
}

// A patient without periods, one reading entered by hand (a period of today is made): the range
// pickers of the editor and of the profile pages show today, and the profile page draws the
// reading on a time axis around it, a point where the curve has nothing to connect.
TEST_F(MainTonara, ManualReadingInANewPeriodIsDrawnAndDated)
{
    Seed("insert into patients (pa_id, pa_no, name) values (921, '921', 'Ohne')");
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    auto *edit = FrameIn<TFraTonaraEdit>(f->TshTonMeasures);
    auto *sysDia = FrameIn<TFraTonProfileSysDia>(f->TshTonProfileSysDia);
    ASSERT_TRUE(edit && sysDia);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(921));
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonMeasures)));
    edit->PgcGrids->setCurrentWidget(edit->TshPressure);
    const TDateTime when = Today() + EncodeTime(4, 54, 0);
    AnswerModal([when](QWidget *W) {
        auto *list = qobject_cast<TFrmManData *>(W);
        ASSERT_NE(list, nullptr);
        auto *e = new TMeasTonManual(0);
        e->DT = when;
        e->Sys = 135;
        e->Dia = 85;
        e->Puls = 70;
        list->InsList().Add(e);
        list->BtnOK->click();
    });
    edit->ActManualData->trigger();
    ASSERT_EQ(DMMain->SelectOneInt("select count(*) from single_measures sm join periods pe on pe.pe_id = sm.pe_id "
                                   "where pe.pa_id = 921"),
              1);
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonProfileSysDia)));

    for (QDateEdit *d : {edit->DtpFrom, edit->DtpTo, sysDia->DtpFrom, sysDia->DtpTo})
        EXPECT_EQ(d->date().toString(Qt::ISODate), QDate::currentDate().toString(Qt::ISODate)) << d->objectName().toStdString();
    const qreal x = TimeAxisX(when);
    for (QChart *c : {sysDia->UpperChart(), sysDia->LowerChart()}) {
        QCategoryAxis *axis = ChartTimeAxis(c);
        ASSERT_TRUE(axis);
        EXPECT_LT(axis->min(), x);
        EXPECT_GT(axis->max(), x);
        EXPECT_FALSE(axis->categoriesLabels().isEmpty());
    }
    // The pulse in the lower chart, and every series holding the reading, show it as a point.
    int pulse = 0;
    for (QChart *c : {sysDia->UpperChart(), sysDia->LowerChart()})
        for (QAbstractSeries *s : c->series()) {
            const auto *xy = static_cast<QXYSeries *>(s);
            if (s->isVisible() && xy->count() == 1 && xy->at(0).x() == x) {
                EXPECT_TRUE(xy->pointsVisible() || qobject_cast<const QScatterSeries *>(xy)) << s->name().toStdString();
                pulse += c == sysDia->LowerChart() && xy->at(0).y() == 70;
            }
        }
    EXPECT_EQ(pulse, 1);
    f->CloseWithoutQuestion();
}
