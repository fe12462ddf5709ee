// The refresh of the 24-hour period view in an embedded copy of the product database: a period
// of 290 readings with a reference period of 290 readings and an SpO2 recording of 24 hours
// under it, drawn into the six charts of the three profile pages with the SpO2 curve averaged
// over 1 and over 5 seconds. Prints each step's time (best of --runs, default 5), the statements
// it ran and the series on the six charts; exits with 1 when the number of series grows with
// the readings or a refresh at factor 5 takes 200 ms or more.
//
//   build/benchmarks/abpm_period_view_bench [--runs N]

#include "BenchDMMain.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuAppSettings.h"
#include "vitalog/abpm/Fra2430Edit.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/devices/UntDMDeviceHost.h"
#include "vitalog/views/UntConnectorItem.h"

#include <QApplication>
#include <QChart>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// A recording of Count readings every five minutes from Start, night from 22:00 to 06:00.
void Seed(TDMMain &Dm, int PeId, int Count, TDateTime Start)
{
    TFBTransaction tr(Dm.Connection());
    TFBStatement period(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, "
                                           "nightstart) values (:pe, 99001, '3', :s, :e, '2000-01-01 06:00', "
                                           "'2000-01-01 22:00')"));
    period.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
    period.ParamByName(QStringLiteral("s")).SetAsDateTime(Start);
    period.ParamByName(QStringLiteral("e")).SetAsDateTime(Start + (Count - 1) * 5.0 / 1440);
    period.Execute();
    TFBStatement st(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, "
                                       "date_time, nightflag) values (:id, :pe, :s, :d, :m, :p, 0, :t, :n)"));
    for (int i = 0; i < Count; ++i) {
        const TDateTime when = Start + i * 5.0 / 1440;
        const double hour = (when - std::floor(when)) * 24;
        const bool night = hour >= 22 || hour < 6;
        st.ParamByName(QStringLiteral("id")).SetAsInteger(PeId * 10000 + i);
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        st.ParamByName(QStringLiteral("s")).SetAsInteger((night ? 105 : 125) + i * 7 % 30);
        st.ParamByName(QStringLiteral("d")).SetAsInteger((night ? 65 : 80) + i * 3 % 15);
        st.ParamByName(QStringLiteral("m")).SetAsInteger((night ? 80 : 95) + i % 10);
        st.ParamByName(QStringLiteral("p")).SetAsInteger(60 + i % 25);
        st.ParamByName(QStringLiteral("t")).SetAsDateTime(when);
        st.ParamByName(QStringLiteral("n")).SetAsInteger(night ? 1 : 0);
        st.Execute();
    }
    tr.Commit();
}

// 24 hours of SpO2 from Start: 95 to 97 with a 20-second dip to 85 every hour.
void SeedSpO2(TDMMain &Dm, TDateTime Start)
{
    TO2MeasArray m;
    for (int s = 0; s < O2MaxSeconds; ++s)
        m.push_back({quint8(s % 3600 < 20 ? 85 : 95 + s / 600 % 3), quint8(60 + s / 300 % 20), Start + s / 86400.0});
    O2SaveRecording(Dm.Connection(), 99001, m);
}

// The series and connector items of the six charts.
int SeriesCount(const QList<TFra2430Profile *> &Frames)
{
    int n = 0;
    for (TFra2430Profile *f : Frames)
        for (QChart *c : {f->UpperChart(), f->LowerChart()})
            n += int(c->series().size() + ChartConnectors(c).size());
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    BenchMeasures::PrepareGuiBench(dir);
    QApplication app(argc, argv);
    const int runs = BenchMeasures::RunsArg(argc, argv, 5);
    TDMMain *dm = BenchMeasures::StartDMMain(dir);
    if (!dm)
        return 2;
    BenchMeasures::AddBenchPatient(*dm);
    dm->UpdateStrings();
    TDMDeviceHost host;
    SetDeviceHost(&host);

    // Two periods of 29 readings (the series must not grow with the readings) and two of 290,
    // each with its reference, each over a day of SpO2.
    Seed(*dm, 900, 29, EncodeDateTime(2024, 3, 4, 8, 0, 0));
    Seed(*dm, 901, 29, EncodeDateTime(2024, 3, 11, 8, 0, 0));
    Seed(*dm, 902, 290, EncodeDateTime(2024, 5, 6, 8, 0, 0));
    Seed(*dm, 903, 290, EncodeDateTime(2024, 5, 13, 8, 0, 0));
    for (const TDateTime start : {EncodeDateTime(2024, 3, 4, 8, 0, 0), EncodeDateTime(2024, 3, 11, 8, 0, 0),
                                  EncodeDateTime(2024, 5, 6, 8, 0, 0), EncodeDateTime(2024, 5, 13, 8, 0, 0)})
        SeedSpO2(*dm, start);
    dm->OpenQueries();
    dm->QryPatients->LocateKey(99001);

    QWidget window;
    window.resize(1300, 760);
    auto *sysDia = new TFra2430ProfileSysDia(&window);
    auto *map = new TFra2430ProfileMap(&window);
    auto *pp = new TFra2430ProfilePP(&window);
    auto *statistics = new TFra2430Statistics(&window);
    auto *edit = new TFra2430Edit(&window);
    edit->SetViews(sysDia, map, pp, statistics);
    for (QWidget *w : std::initializer_list<QWidget *>{sysDia, map, pp, statistics, edit})
        w->setGeometry(0, 0, 1300, 760);
    Fra2430EditHandle = edit;
    window.show();
    const QList<TFra2430Profile *> frames{sysDia, map, pp};

    int failures = 0;
    int series[2] = {};
    for (const auto &[pe, ref] : {std::pair{900, 901}, std::pair{902, 903}}) {
        dm->Qry2430Periods->LocateKey(pe);
        SendWindowMessage(edit, WM_2430_REFERENCE_PERIOD, ref, 0);
        QCoreApplication::processEvents();
        for (int factor : {1, 5}) {
            AppRegSettings()->WrInteger(QStringLiteral("SPO2\rCompressFactor"), factor);
            const BenchMeasures::TStep refresh = BenchMeasures::MeasureStatements(runs, [&] {
                edit->PeriodsDataChange(true);
                QCoreApplication::processEvents();
            });
            const int n = SeriesCount(frames);
            std::printf("%3d readings, reference of %3d, SpO2 factor %d: refresh %7.2f ms (%lld statements), %d series\n",
                        pe == 900 ? 29 : 290, pe == 900 ? 29 : 290, factor, refresh.Ms, refresh.Statements, n);
            if (factor == 5)
                series[pe == 902] = n;
            if (pe == 902 && factor == 5 && refresh.Ms >= 200) {
                std::printf("  the refresh took 200 ms or more\n");
                ++failures;
            }
        }
    }
    std::printf("series on the six charts: %d (29 readings), %d (290 readings)\n", series[0], series[1]);
    if (series[1] != series[0]) {
        std::printf("  the series grow with the readings\n");
        ++failures;
    }
    Fra2430EditHandle = nullptr;
    delete edit;
    SetDeviceHost(nullptr);
    delete dm;
    FinalizeDMMainUnit();
    return failures ? 1 : 0;
}
