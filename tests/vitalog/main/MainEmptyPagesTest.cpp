// The profile pages of the 24-hour, self-measurement and SpO2 applications in the real main
// window when they have nothing to show: for a patient without periods, and after the period
// they showed was deleted, the charts hold no series, their time axes no labels and the
// pointer read-out nothing of what was shown before.

#include "MainTestUtil.h"
#include "vitalog/abpm/Fra2430Edit.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/main/Unt2430Pages.h"
#include "vitalog/main/UntSpO2Pages.h"
#include "vitalog/main/UntTonaraPages.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/FraTonaraEdit.h"
#include "vitalog/spo2/FraSpO2Edit.h"
#include "vitalog/spo2/FraSpO2Profile.h"

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QLabel>
#include <QMouseEvent>

using namespace VitalogTest;

namespace {

class MainEmptyPages : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        Register2430Pages();
        RegisterTonaraPages();
        RegisterSpO2Pages();
        InstallShippedDb();
        // Patient 940 with one period in each application (the SpO2 one is stored after the
        // start), 941 without any.
        QString sql = "insert into patients (pa_id, pa_no, name) values (940, '940', 'Mit');"
                      "insert into patients (pa_id, pa_no, name) values (941, '941', 'Ohne');"
                      "insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values "
                      "(94, 940, '3', '2026-11-27 09:00', '2026-11-28 09:00', '2000-01-01 07:00', '2000-01-01 22:00');"
                      "insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) values "
                      "(95, 940, 'C', '2026-11-20 08:00', '2026-11-26 20:00', '2000-01-01 05:00', '2000-01-01 13:00');";
        for (int i = 0; i < 12; ++i)
            sql += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, nightflag) "
                                  "values (%1, %2, %3, 80, 100, 70, 0, '%4', 0);")
                       .arg(9400 + i)
                       .arg(i < 6 ? 94 : 95)
                       .arg(130 + i)
                       .arg(i < 6 ? QStringLiteral("2026-11-27 1%1:00").arg(i) : QStringLiteral("2026-11-2%1 08:00").arg(i - 6));
        Seed("execute block as begin " + sql + " end");
        SetApps(App2430 | AppTonara | AppSpO2);
    }

    // The pointer moved over the middle of the chart's plotting area.
    static void PointAt(QChartView *View)
    {
        const QPoint at = View->mapFromScene(View->chart()->mapToScene(View->chart()->plotArea().center()));
        QMouseEvent e(QEvent::MouseMove, at, View->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View->viewport(), &e);
    }
    // What a profile page shows: its series, its time labels and its read-out, per chart.
    static QStringList Shown(TFraProfile *Page)
    {
        QStringList shown;
        for (QChart *c : {Page->UpperChart(), Page->LowerChart()}) {
            int points = 0;
            for (QAbstractSeries *s : c->series())
                if (auto *xy = qobject_cast<QXYSeries *>(s))
                    points += int(xy->count());
            shown << QStringLiteral("points %1").arg(points)
                  << QStringLiteral("labels %1").arg(ChartTimeAxis(c)->categoriesLabels().join(','));
        }
        for (QLabel *l : {Page->LblUpperXPos, Page->LblUpperYPos, Page->LblPulsXPos, Page->LblPulsYPos})
            shown << l->text();
        return shown;
    }
};

} // namespace

// Each application's profile page drawn for 940 and read out with the pointer; then a patient
// without periods, and the shown period deleted: the page is empty both times.
TEST_F(MainEmptyPages, ProfilePagesWithNothingToShowAreEmpty)
{
    VitalogTest::SetMachineValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("ActiveLanguage"), 1)); // German
    TFrmMain *f = Start();
    ASSERT_NE(f, nullptr);
    f->resize(1400, 900);
    f->show();
    TO2MeasArray night;
    const TDateTime start = EncodeDateTime(2026, 11, 28, 0, 0, 0);
    for (int s = 0; s < 3600; ++s)
        night.push_back({quint8(94 + s / 600 % 3), 62, start + s / 86400.0});
    O2SaveRecording(DMMain->Connection(), 940, night);

    auto *abpm = FrameIn<TFra2430Edit>(f->Tsh2430Measures);
    auto *ton = FrameIn<TFraTonaraEdit>(f->TshTonMeasures);
    auto *spo2 = FrameIn<TFraSpO2Edit>(f->TshSpO2Measures);
    ASSERT_TRUE(abpm && ton && spo2);
    const struct
    {
        const char *App;
        TAppId Id;
        QWidget *Measures;
        QWidget *Profile;
        TFraProfile *Page;
        QAction *Delete;
    } cases[] = {
        {"24-hour", app2430, f->Tsh2430Measures, f->Tsh2430ProfileSysDia, FrameIn<TFra2430ProfileSysDia>(f->Tsh2430ProfileSysDia),
         abpm->ActDeletePeriod},
        {"self-measurement", appTonara, f->TshTonMeasures, f->TshTonProfileSysDia,
         FrameIn<TFraTonProfileSysDia>(f->TshTonProfileSysDia), ton->ActDeletePeriod},
        {"SpO2", appSpO2, f->TshSpO2Measures, f->TshSpO2Profiles, FrameIn<TFraSpO2Profile>(f->TshSpO2Profiles),
         spo2->ActDeletePeriod},
    };
    const QStringList empty = {"points 0", "labels ", "points 0", "labels ", "", "", "", ""};
    const auto toPage = [f](QWidget *Sheet) {
        if (f->PgcMain->currentWidget() != Sheet) {
            ASSERT_TRUE(f->PgcMain->UserChangeTo(f->PgcMain->indexOf(Sheet)));
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    const auto drawn = [this, f, &toPage](const auto &C) {
        toPage(f->TshPatient);
        ASSERT_TRUE(DMMain->QryPatients->LocateKey(940));
        toPage(C.Profile);
        PointAt(C.Page->CrtUpper);
        const QStringList shown = Shown(C.Page);
        ASSERT_NE(shown[0], "points 0");
        ASSERT_NE(shown[1], "labels ");
        ASSERT_FALSE(shown[4].isEmpty()); // the read-out of the pointer
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.App);
        ASSERT_TRUE(c.Page);
        f->ActDevExecute(c.Id);

        drawn(c);
        toPage(f->TshPatient);
        ASSERT_TRUE(DMMain->QryPatients->LocateKey(941));
        toPage(c.Profile);
        EXPECT_EQ(Shown(c.Page), empty) << "patient without periods";

        drawn(c);
        toPage(c.Measures);
        Answers() << -1; // "Yes"
        c.Delete->trigger();
        toPage(c.Profile);
        EXPECT_EQ(Shown(c.Page), empty) << "its period deleted";
        const QString shots = TestEnv::BinaryDir() + "/screenshots/";
        QDir().mkpath(shots);
        f->grab().save(shots + QStringLiteral("de_empty_profile_%1.png").arg(int(c.Id)));
    }
}
