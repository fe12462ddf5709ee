// The self-measurement statistics over a partial range of 5,000 readings in two periods and a
// period of 1,000 weights, in an embedded copy of the product database: the statistics service
// alone (blood pressure of the range, weights of the period) and both statistics pages
// (figures, page files, browsers); and the profile sheet of the Sys/Dia page over the range,
// painted once as a preview paints it. Prints each step's time (best of --runs, default 5) and the
// statements it ran; exits with 1 when the number of statements grows with the readings or the
// pages take 200 ms or more.
//
//   build/benchmarks/selfmeasure_statistics_bench [--runs N]

#include "BenchDMMain.h"
#include "qvu/db/QvuFBStatement.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/reports/BibTonPrintouts.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// Two self-measurement periods of patient 99001 with Readings readings in all, four a day from
// 1 January 2025, and Weights weights in the first period.
void Seed(TDMMain &Dm, int FirstPe, int Readings, int Weights)
{
    TFBTransaction tr(Dm.Connection());
    for (int p = 0; p < 2; ++p)
        TFBStatement(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                                        "values (%1, 99001, 'C', '2025-01-01', '2025-12-31', '2000-01-01 00:00', "
                                        "'2000-01-01 12:00')")
                             .arg(FirstPe + p))
            .Execute();
    TFBStatement st(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, "
                                       "date_time, nightflag) values (gen_id(gen_si_measures_id, 1), :pe, :s, :d, :m, :p, 0, "
                                       ":ihb, :t, :n)"));
    for (int i = 0; i < Readings; ++i) {
        const TDateTime when = EncodeDateTime(2025, 1, 1, 7, 0, 0) + i * 0.25;
        const bool afternoon = when - std::floor(when) >= 0.5;
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(FirstPe + (i * 2 >= Readings));
        BenchMeasures::BindBenchReading(st, i);
        st.ParamByName(QStringLiteral("ihb")).SetAsInteger(i % 17 == 0);
        st.ParamByName(QStringLiteral("t")).SetAsDateTime(when);
        st.ParamByName(QStringLiteral("n")).SetAsInteger(afternoon);
        st.Execute();
    }
    TFBStatement w(tr, QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, nightflag) "
                                      "values (gen_id(gen_we_id, 1), :pe, :w, :t, 0, 1, :n)"));
    for (int i = 0; i < Weights; ++i) {
        w.ParamByName(QStringLiteral("pe")).SetAsInteger(FirstPe);
        w.ParamByName(QStringLiteral("w")).SetAsDouble(70 + i % 100 / 10.0);
        w.ParamByName(QStringLiteral("t")).SetAsDateTime(EncodeDateTime(2025, 1, 1, 7, 0, 0) + i * 0.5);
        w.ParamByName(QStringLiteral("n")).SetAsInteger(i % 2);
        w.Execute();
    }
    tr.Commit();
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
    QFile::copy(QStringLiteral(VITALOG_LAYOUT_FILE), dir.path() + QStringLiteral("/vitalognx.qsf"));
    BenchMeasures::AddBenchPatient(*dm, 176);
    dm->UpdateStrings();

    int failures = 0;
    TFraTonStatistics page;
    TFraTonProfileSysDia profile;
    qint64 counts[2][3] = {};
    int row = 0, inRange = 0;
    for (const auto &[readings, weights] : {std::pair{50, 10}, std::pair{5000, 1000}}) {
        const int pe = 900 + row * 2;
        Seed(*dm, pe, readings, weights);
        inRange += readings; // the range covers the patient's earlier periods too
        dm->OpenQueries();
        dm->QryPatients->LocateKey(99001);
        dm->QryTonaraPeriods->LocateKey(pe);
        const TDateTime from = EncodeDateTime(2025, 1, 1, 0, 0, 0), to = EncodeDateTime(2026, 1, 1, 0, 0, 0);
        const BenchMeasures::TStep service = BenchMeasures::MeasureStatements(runs, [&] {
            ReadBpRangeStatistics(dm->Transaction(), TBpRange::PartialRange(99001, from, to), ReadTonStatisticsLimits());
            ReadWeightStatistics(dm->Transaction(), pe, ReadTonBmiLimit(), 176);
        });
        const BenchMeasures::TStep shown = BenchMeasures::MeasureStatements(runs, [&] { page.SetStatistics(pe, true, from, to); });
        const BenchMeasures::TStep sheet = BenchMeasures::MeasureStatements(runs, [&] {
            TTonProfileArgs args;
            args.PeId = pe;
            args.PaId = 99001;
            args.Profile = profile.ProfileTitle();
            args.CrtProfile = profile.UpperChart();
            args.CrtPuls = profile.LowerChart();
            args.Partial = true;
            args.From = from;
            args.To = to - 1;
            TTonProfilePrintout printout(args);
            QImage image(595, 842, QImage::Format_RGB32);
            QPainter painter(&image);
            painter.setWindow(0, 0, 2100, 2970);
            printout.DrawPage(1, painter);
        });
        std::printf("range of %5d readings, period of %4d weights: service %7.2f ms (%lld statements)   both pages %7.2f ms (%lld)"
                    "   profile sheet %7.2f ms (%lld)\n",
                    inRange, weights, service.Ms, service.Statements, shown.Ms, shown.Statements, sheet.Ms, sheet.Statements);
        counts[row][0] = service.Statements;
        counts[row][1] = shown.Statements;
        counts[row][2] = sheet.Statements;
        if (row == 1 && shown.Ms >= 200) {
            std::printf("  the pages took 200 ms or more\n");
            ++failures;
        }
        ++row;
    }
    for (int step = 0; step < 3; ++step)
        if (counts[0][step] != counts[1][step]) {
            std::printf("  the statements of step %d grow with the readings\n", step + 1);
            ++failures;
        }
    delete dm;
    FinalizeDMMainUnit();
    return failures ? 1 : 0;
}
