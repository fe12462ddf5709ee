// The profile pages of the three measuring applications in the real main window, German, at
// 1600 × 1000 and at the window's minimum size: a 13-day self-measurement period with the BMI
// below, a 24-hour recording and an SpO2 recording. On every page the time axis names the days
// and cuts no label, the value axes tick at round numbers, and the two charts share their plot
// edges; the printed 24-hour profile keeps the value range of the screen. The pages and the
// printed self-measurement and 24-hour profiles are left in build/screenshots/ to be looked at.

#include "MainTestUtil.h"
#include "support/ChartChecks.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/main/Unt2430Pages.h"
#include "vitalog/main/UntSpO2Pages.h"
#include "vitalog/main/UntTonaraPages.h"
#include "vitalog/reports/Bib2430Printouts.h"
#include "vitalog/reports/BibTonPrintouts.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/spo2/FraSpO2Profile.h"
#include "vitalog/views/UntProfileSeries.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>

using namespace VitalogTest;

namespace {

class MainProfilePictures : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        RegisterTonaraPages();
        Register2430Pages();
        RegisterSpO2Pages();
        InstallShippedDb();
        QString sql = "insert into patients (pa_id, pa_no, name, prename, pa_size) values (930, '930', 'Berger', 'Eva', 168);"
                      "insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values "
                      "(93, 930, 'C', '2026-11-28 08:00', '2026-12-11 08:00', '2000-01-01 00:00', '2000-01-01 12:00');"
                      "insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values "
                      "(94, 930, '3', '2026-12-14 09:00', '2026-12-15 09:00', '2000-01-01 07:00', '2000-01-01 22:00');";
        int id = 93000;
        for (int d = 0; d < 13; ++d) {
            const QString day = FormatDateTime("yyyy-mm-dd", EncodeDate(2026, 11, 28) + d);
            for (const auto &[time, sys, dia, night] : {std::tuple{"08:10", 138 + d % 4 * 6, 86 + d % 3 * 4, 0},
                                                        std::tuple{"19:40", 129 + d % 5 * 5, 81 + d % 2 * 5, 1}})
                sql += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, "
                                      "nightflag) values (%1, 93, %2, %3, %4, %5, 0, '%6 %7', %8);")
                           .arg(++id).arg(sys).arg(dia).arg((sys + 2 * dia) / 3).arg(64 + d % 6).arg(day).arg(time).arg(night);
            sql += QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, nightflag) "
                                  "values (%1, 93, %2, '%3 07:30', 0, 1, 0);")
                       .arg(++id).arg(74.5 - d * 0.2, 0, 'f', 1).arg(day);
        }
        for (int q = 0; q < 24 * 3; ++q) { // every 20 minutes
            const TDateTime when = EncodeDateTime(2026, 12, 14, 9, 0, 0) + q / 72.0;
            const bool night = TimeOf(when) >= 22 / 24.0 || TimeOf(when) < 7 / 24.0;
            const int sys = (night ? 118 : 141) + q % 7 * 3, dia = (night ? 72 : 88) + q % 5 * 2;
            sql += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, "
                                  "nightflag) values (%1, 94, %2, %3, %4, %5, 0, '%6', %7);")
                       .arg(++id).arg(sys).arg(dia).arg((sys + 2 * dia) / 3).arg(night ? 58 : 74)
                       .arg(FormatDateTime("yyyy-mm-dd hh:nn:ss", when)).arg(night ? 1 : 0);
        }
        Seed("execute block as begin " + sql + " end"); // one connection for all rows
        SetApps(AppTonara | App2430 | AppSpO2);
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
    }
    // The page's two charts checked and the window left as a picture, at both sizes.
    void Look(TFrmMain *F, TFraProfile *Page, const QString &Name)
    {
        for (const QSize size : {QSize(1600, 1000), F->minimumSize()}) {
            SCOPED_TRACE((Name + QStringLiteral(" %1x%2").arg(size.width()).arg(size.height())).toStdString());
            F->resize(size);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            QChart *upper = Page->UpperChart(), *lower = Page->LowerChart();
            for (QChart *c : {upper, lower}) {
                EXPECT_TRUE(ChartChecks::TimeLabelsWhole(c));
                EXPECT_GE(ChartTimeAxis(c)->categoriesLabels().size(), 4);
                const QValueAxis *y = ChartLeftAxis(c);
                EXPECT_TRUE(ChartChecks::RoundAxisCovers(y, y->min(), y->max()));
                EXPECT_FALSE(y->labelsTruncated());
            }
            EXPECT_NEAR(upper->plotArea().left(), lower->plotArea().left(), 1);
            EXPECT_NEAR(upper->plotArea().right(), lower->plotArea().right(), 1);
            const QString file = Shots() + QStringLiteral("de_%1_%2x%3.png").arg(Name).arg(size.width()).arg(size.height());
            EXPECT_TRUE(F->grab().save(file)) << file.toStdString();
        }
    }
    // The printout's first page left as a picture.
    static void Print(TPrintout &Printout, const QString &Name)
    {
        QImage page(2100, 2970, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        Printout.DrawPage(1, painter);
        painter.end();
        EXPECT_TRUE(page.save(Shots() + QStringLiteral("de_%1_print.png").arg(Name)));
    }
    static QString Shots()
    {
        const QString dir = TestEnv::BinaryDir() + "/screenshots/";
        QDir().mkpath(dir);
        return dir;
    }
};

} // namespace

TEST_F(MainProfilePictures, GermanProfilePagesAtBothSizes)
{
    VitalogTest::SetMachineValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("ActiveLanguage"), 1));
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    f->show();
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(930));
    // The SpO2 recording of a night, with two dips of 20 seconds.
    TO2MeasArray night;
    const TDateTime start = EncodeDateTime(2026, 12, 16, 22, 0, 0);
    for (int s = 0; s < 4 * 3600; ++s)
        night.push_back({quint8((s >= 5400 && s < 5420) || (s >= 9000 && s < 9020) ? 84 : 95 + s / 600 % 3),
                         quint8(62 + s / 300 % 9), start + s / 86400.0});
    O2SaveRecording(DMMain->Connection(), 930, night);
    DMMain->QrySpO2Periods->Refresh();

    // The 13-day self-measurement period, the BMI below.
    f->ActDevExecute(appTonara);
    ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(93));
    auto *tonara = FrameIn<TFraTonProfileSysDia>(f->TshTonProfileSysDia);
    ASSERT_TRUE(tonara);
    tonara->CmbAdditional->setCurrentIndex(tonara->CmbAdditional->findData(asBMI));
    tonara->CmbAdditionalChange();
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshTonProfileSysDia)));
    QCoreApplication::processEvents();
    Look(f, tonara, "tonara_13_days");
    {
        // Its printout as the page prints it.
        TTonProfilePrintout printout(tonara->ProfileArgs());
        Print(printout, "tonara_13_days");
    }

    // The 24-hour recording.
    f->ActDevExecute(app2430);
    ASSERT_TRUE(DMMain->Qry2430Periods->LocateKey(94));
    auto *abpm = FrameIn<TFra2430ProfileSysDia>(f->Tsh2430ProfileSysDia);
    ASSERT_TRUE(abpm);
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->Tsh2430ProfileSysDia)));
    QCoreApplication::processEvents();
    Look(f, abpm, "abpm_24_hours");
    for (const QString &l : ChartTimeAxis(abpm->UpperChart())->categoriesLabels()) // times of day
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d\\x{200B}*$").match(l).hasMatch()) << l.toStdString();
    {
        // Its printout at the large window's size: the Sys/Dia axis keeps the range of the screen
        // at a round step as fine as the page allows.
        f->resize(1600, 1000);
        QCoreApplication::processEvents();
        const QValueAxis *y = ChartLeftAxis(abpm->UpperChart());
        const qreal low = y->min(), high = y->max(), step = y->tickInterval();
        auto *drawn = new ChartChecks::TDrawnLayout(abpm->UpperChart());
        T2430ProfileArgs args;
        args.PeId = 94;
        args.Profile = abpm->ProfileTitle();
        args.CrtProfile = abpm->UpperChart();
        args.CrtPuls = abpm->LowerChart();
        args.AddS = abpm->AdditionalSeries();
        {
            T2430ProfilePrintout printout(args);
            Print(printout, "abpm_24_hours");
        }
        EXPECT_EQ(drawn->YMin, low);
        EXPECT_EQ(drawn->YMax, high);
        EXPECT_TRUE(ChartChecks::IsRound(drawn->YStep)) << drawn->YStep;
        EXPECT_LE(drawn->YStep, 2.5 * step);
        EXPECT_FALSE(drawn->YCut);
        delete drawn;
        QCoreApplication::processEvents();
        EXPECT_EQ(y->min(), low);
        EXPECT_EQ(y->tickInterval(), step);
    }

    // The SpO2 night.
    f->ActDevExecute(appSpO2);
    ASSERT_TRUE(DMMain->QrySpO2Periods->HasRow());
    auto *spo2 = FrameIn<TFraSpO2Profile>(f->TshSpO2Profiles);
    ASSERT_TRUE(spo2);
    ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(f->TshSpO2Profiles)));
    QCoreApplication::processEvents();
    Look(f, spo2, "spo2_night");
}
