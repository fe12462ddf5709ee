// The 24-hour statistics of a period of 29, 290 and 2,900 readings in an embedded copy of the
// product database: the statistics service alone, the statistics page (figures, page file,
// browser) and the profile sheet written as PDF with the Sys/Dia page's charts. Prints each
// step's time (best of --runs, default 5) and the statements it ran; exits with 1 when the
// number of statements grows with the readings, the page of 290 readings takes 100 ms or more,
// or its PDF 1 s or more.
//
//   build/benchmarks/abpm_statistics_bench [--runs N]

#include "BenchDMMain.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/reports/Bib2430Printouts.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A recording of Count readings every five minutes from 08:00, night from 22:00 to 06:00.
void Seed(TDMMain &Dm, int PeId, int Count)
{
    // The rows go in through a transaction of their own, and the data module's transaction can
    // read them only after the commit at the end.
    TFBTransaction tr(Dm.Connection());
    // The aggregate without a group by yields exactly one row, so one period is inserted, owned by
    // the lowest pa_id in the table.
    TFBStatement period(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, "
                                           "nightstart) select %1, min(pa_id), '3', '2024-05-06 08:00', '2024-05-07 08:00', "
                                           "'2000-01-01 06:00', '2000-01-01 22:00' from patients")
                                .arg(PeId));
    period.Execute();
    TFBStatement st(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, "
                                       "date_time, nightflag) values (:id, :pe, :s, :d, :m, :p, :x, :t, :n)"));
    for (int i = 0; i < Count; ++i) {
        // Dates count in days, so five minutes are 5/1440. Of 29 readings the last falls at 10:20
        // and none is at night; of 290 it falls at 08:05 the next day, and 2,900 span about ten
        // days.
        const TDateTime when = EncodeDateTime(2024, 5, 6, 8, 0, 0) + i * 5.0 / 1440;
        // The fraction of the day times 24 gives the hour: 22:05 becomes about 22.08, which counts
        // as night.
        const double hour = (when - std::floor(when)) * 24;
        const bool night = hour >= 22 || hour < 6;
        // Each period has its own block of 10,000 ids (period 902 with 2,900 readings takes
        // 9020000 to 9022899), so a Count above 10,000 would run into the next period's block.
        st.ParamByName(QStringLiteral("id")).SetAsInteger(PeId * 10000 + i);
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        // The product is taken before the remainder, so systolic values run from 125 to 154 by day
        // and from 105 to 134 by night.
        st.ParamByName(QStringLiteral("s")).SetAsInteger((night ? 105 : 125) + i * 7 % 30);
        st.ParamByName(QStringLiteral("d")).SetAsInteger((night ? 65 : 80) + i * 3 % 15);
        st.ParamByName(QStringLiteral("m")).SetAsInteger((night ? 80 : 95) + i % 10);
        st.ParamByName(QStringLiteral("p")).SetAsInteger(60 + i % 25);
        // Every 40th reading is excluded, starting with i = 39: none of 29, 7 of 290 and 72 of
        // 2,900.
        st.ParamByName(QStringLiteral("x")).SetAsInteger(i % 40 == 39 ? 1 : 0);
        st.ParamByName(QStringLiteral("t")).SetAsDateTime(when);
        st.ParamByName(QStringLiteral("n")).SetAsInteger(night ? 1 : 0);
        st.Execute();
    }
    tr.Commit();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    // Has to precede the QApplication, which picks its platform plugin from the environment when
    // it is constructed.
    BenchMeasures::PrepareGuiBench(dir);
    QApplication app(argc, argv);
    const int runs = BenchMeasures::RunsArg(argc, argv, 5);
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vitalognx.qsf"),
                dir.path() + QStringLiteral("/vitalognx.qsf"));
    TDMMain *dm = BenchMeasures::StartDMMain(dir);
    // Exit code 2 keeps a failed start apart from a missed limit, which gives 1.
    if (!dm)
        return 2;
    const QString folder = dir.path() + QLatin1Char('/');
    BenchMeasures::AddBenchPatient(*dm);
    dm->UpdateStrings();
    dm->OpenQueries();
    dm->QryPatients->LocateKey(99001);

    int failures = 0;
    TFra2430Statistics page;
    // Never shown here; it only lends its two charts to the printout, so its size is set by hand.
    TFra2430ProfileSysDia profile;
    profile.resize(1250, 700);
    // First index: the recording size in loop order; second: service, page, PDF.
    qint64 counts[3][3] = {};
    int row = 0;
    for (int readings : {29, 290, 2900}) {
        const int pe = 900 + row;
        Seed(*dm, pe, readings);
        // The query was opened before this period existed, so it is refreshed before the key can
        // be located.
        dm->Qry2430Periods->Refresh();
        dm->Qry2430Periods->LocateKey(pe);
        // The limits are read inside the step, so their cost is part of the service's time and
        // statements.
        const BenchMeasures::TStep service = BenchMeasures::MeasureStatements(runs, [&] { ReadBpStatistics(dm->Transaction(), pe, Read2430StatisticsLimits()); });
        const BenchMeasures::TStep shown = BenchMeasures::MeasureStatements(runs, [&] { page.SetStatistics(pe); });
        // Building the arguments and the printout is timed too, and each run writes to the same
        // path.
        const BenchMeasures::TStep pdf = BenchMeasures::MeasureStatements(runs, [&] {
            T2430ProfileArgs args;
            args.PeId = pe;
            args.Profile = QStringLiteral("SYS/DIA");
            args.CrtProfile = profile.UpperChart();
            args.CrtPuls = profile.LowerChart();
            T2430ProfilePrintout sheet(args);
            PrintToPdf(sheet, folder + QStringLiteral("profile.pdf"), TPdfInfo{});
        });
        std::printf("%4d readings: service %6.2f ms (%lld statements)   page %6.2f ms (%lld)   profile-sheet PDF %7.1f ms (%lld)\n",
                    readings, service.Ms, service.Statements, shown.Ms, shown.Statements, pdf.Ms, pdf.Statements);
        counts[row][0] = service.Statements;
        counts[row][1] = shown.Statements;
        counts[row][2] = pdf.Statements;
        // The time limits apply to the 290-reading day alone; the other sizes serve the statement
        // comparison.
        if (readings == 290 && shown.Ms >= 100) {
            std::printf("  the page took 100 ms or more\n");
            ++failures;
        }
        if (readings == 290 && pdf.Ms >= 1000) {
            std::printf("  the PDF took 1 s or more\n");
            ++failures;
        }
        ++row;
    }
    // The counts must be equal across all three sizes: 12, 12 and 13 would fail. Each step adds at
    // most one failure.
    for (int step = 0; step < 3; ++step)
        if (counts[0][step] != counts[1][step] || counts[1][step] != counts[2][step]) {
            std::printf("  the statements of step %d grow with the readings\n", step + 1);
            ++failures;
        }
    // The data module goes before its unit is finalized, the order ~TPageBench keeps as well.
    delete dm;
    FinalizeDMMainUnit();
    return failures ? 1 : 0;
}
