// The drawing of the self-measurement profile pages in an embedded copy of the product database:
// a patient with 60 monthly self-measurement periods over five years, 5,000 readings and 1,000
// weights. Measures a refresh of the partial view over the five years (clear and draw the six
// charts), a change of the morning/afternoon filter, and a change of the time scope in the
// normal view of one period, with the Sys/Dia page on the screen. Prints each step's time (best of --runs, default 5), the statements
// it ran and the series on the six charts; exits with 1 when the number of series grows with the
// readings or the refresh takes 300 ms or more.
// With --server the database is on the test server (VITALOG_TEST_FB_SERVER, ..._DATA,
// ..._PASSWORD): the refresh runs in alternating rounds with and without the programs' waiter
// and answer check, and the bench exits with 1 when the medians differ by more than 1.2 times
// (the 300 ms bound is the embedded one and is not applied there).
//
//   build/benchmarks/tonara_period_view_bench [--runs N] [--server]

#include "BenchDMMain.h"
#include "qvu/db/QvuFBStatement.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/UntTonaraView.h"
#include "vitalog/views/UntConnectorItem.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int Periods = 60, Readings = 5000, Weights = 1000, FirstPe = 900;
const TDateTime Start = EncodeDateTime(2021, 1, 1, 0, 0, 0);
const TDateTime End = EncodeDateTime(2026, 1, 1, 0, 0, 0);

// The period a moment of the five years falls into.
int PeriodOf(TDateTime When)
{
    return FirstPe + std::min(Periods - 1, int((When - Start) / ((End - Start) / Periods)));
}

void Seed(TDMMain &Dm)
{
    TFBTransaction tr(Dm.Connection());
    TFBStatement period(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                                           "values (:pe, 99001, 'C', :s, :e, '2000-01-01 00:00', '2000-01-01 12:00')"));
    const double span = (End - Start) / Periods;
    for (int p = 0; p < Periods; ++p) {
        period.ParamByName(QStringLiteral("pe")).SetAsInteger(FirstPe + p);
        period.ParamByName(QStringLiteral("s")).SetAsDateTime(Start + p * span);
        period.ParamByName(QStringLiteral("e")).SetAsDateTime(Start + (p + 1) * span - 1.0 / 1440);
        period.Execute();
    }
    TFBStatement st(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, ihb, "
                                       "date_time, nightflag) values (gen_id(gen_si_measures_id, 1), :pe, :s, :d, :m, :p, :x, "
                                       "0, :t, :n)"));
    for (int i = 0; i < Readings; ++i) {
        const TDateTime when = Start + 0.3 + i * (End - Start - 1) / Readings;
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeriodOf(when));
        BenchMeasures::BindBenchReading(st, i);
        st.ParamByName(QStringLiteral("x")).SetAsInteger(i % 50 == 0);
        st.ParamByName(QStringLiteral("t")).SetAsDateTime(when);
        st.ParamByName(QStringLiteral("n")).SetAsInteger(when - std::floor(when) >= 0.5);
        st.Execute();
    }
    TFBStatement w(tr, QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, nightflag) "
                                      "values (gen_id(gen_we_id, 1), :pe, :w, :t, 0, 1, :n)"));
    for (int i = 0; i < Weights; ++i) {
        const TDateTime when = Start + 0.7 + i * (End - Start - 1) / Weights;
        w.ParamByName(QStringLiteral("pe")).SetAsInteger(PeriodOf(when));
        w.ParamByName(QStringLiteral("w")).SetAsDouble(70 + i % 100 / 10.0);
        w.ParamByName(QStringLiteral("t")).SetAsDateTime(when);
        w.ParamByName(QStringLiteral("n")).SetAsInteger(when - std::floor(when) >= 0.5);
        w.Execute();
    }
    tr.Commit();
}

// The series and connector items of the six charts.
int SeriesCount(const TTonaraView &View)
{
    int n = 0;
    for (QChart *c : View.Charts())
        n += int(c->series().size() + ChartConnectors(c).size());
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    BenchMeasures::TPageBench bench(argc, argv, 5);
    TDMMain *dm = bench.Dm;
    if (!dm)
        return 2;
    const int runs = bench.Runs;
    BenchMeasures::AddBenchPatient(*dm, 176);
    dm->UpdateStrings();
    Seed(*dm);
    dm->OpenQueries();
    dm->QryPatients->LocateKey(99001);

    QWidget window;
    window.resize(1300, 760);
    auto *sysDia = new TFraTonProfileSysDia(&window);
    auto *map = new TFraTonProfileMap(&window);
    auto *pp = new TFraTonProfilePP(&window);
    for (TFraTonProfile *f : std::initializer_list<TFraTonProfile *>{sysDia, map, pp})
        f->setGeometry(0, 0, 1300, 760);
    // One page on the screen, as the main window shows them.
    map->hide();
    pp->hide();
    window.show();
    TTonaraView view(sysDia, map, pp);

    TTonaraDrawArgs partial;
    partial.PeId = FirstPe;
    partial.PaId = 99001;
    partial.PaSize = 176;
    partial.Partial = true;
    partial.From = Start;
    partial.To = End - 1;
    const auto draw = [&](const TTonaraDrawArgs &Args) {
        view.Clear();
        view.Draw(Args);
        QCoreApplication::processEvents();
    };

    int failures = 0;
    const BenchMeasures::TStep refresh = BenchMeasures::MeasureStatements(runs, [&] { draw(partial); });
    const int partialSeries = SeriesCount(view);
    std::printf("partial view, %d readings and %d weights in %d periods: refresh %7.2f ms (%lld statements), %d series\n",
                Readings, Weights, Periods, refresh.Ms, refresh.Statements, partialSeries);
    if (!bench.OnServer && refresh.Ms >= 300) {
        std::printf("  the refresh took 300 ms or more\n");
        ++failures;
    }
    if (bench.OnServer) {
        // The same refresh as the program makes it (its waiter and answer check) and without them.
        const int rounds = std::max(runs, 7);
        const auto times = BenchServer::AlternatingRounds(
            rounds, {[&] {
                         BenchServer::UseProgramWaiter(false, {&dm->Connection()});
                         draw(partial);
                     },
                     [&] {
                         BenchServer::UseProgramWaiter(true, {&dm->Connection()});
                         draw(partial);
                         BenchServer::UseProgramWaiter(false, {&dm->Connection()});
                     }});
        const double without = BenchServer::Median(times[0]) * 1e3;
        const double with = BenchServer::Median(times[1]) * 1e3;
        const double ratio = with / without;
        std::printf("server, %d alternating rounds, medians: refresh %7.2f ms without the programs' waiter, %7.2f ms with it: "
                    "%.2fx (bound 1.2x: %s)\n",
                    rounds, without, with, ratio, ratio <= 1.2 ? "kept" : "EXCEEDED");
        if (ratio > 1.2)
            ++failures;
    }

    TTonaraDrawArgs morning = partial;
    morning.Filter = 1;
    const BenchMeasures::TStep filter = BenchMeasures::MeasureStatements(runs, [&] { draw(morning); });
    std::printf("filter change to the mornings:                          %7.2f ms (%lld statements), %d series\n", filter.Ms,
                filter.Statements, SeriesCount(view));

    // The normal view of one period, the time scope switched between week and total.
    TTonaraDrawArgs one;
    one.PeId = FirstPe + 30;
    one.PaId = 99001;
    one.PaSize = 176;
    {
        TFBStatement period(dm->Transaction(), QStringLiteral("select start_date, end_date from periods where pe_id = :pe"));
        period.ParamByName(QStringLiteral("pe")).SetAsInteger(one.PeId);
        period.Open();
        period.Next();
        one.PeriodStart = period.Fields(0).AsDateTime();
        one.PeriodEnd = period.Fields(1).AsDateTime();
    }
    draw(one);
    const int periodSeries = SeriesCount(view);
    int scope = 2;
    const BenchMeasures::TStep timeScope = BenchMeasures::MeasureStatements(runs, [&] {
        sysDia->CmbTimeScope->setCurrentIndex(sysDia->CmbTimeScope->findData(scope));
        scope = scope == 2 ? 0 : 2;
        view.SetTimeAxes(one);
        view.DrawLimitLines(one);
        view.SetValueAxes();
        QCoreApplication::processEvents();
    });
    std::printf("time-scope change, one period:                          %7.2f ms (%lld statements), %d series\n", timeScope.Ms,
                timeScope.Statements, SeriesCount(view));

    std::printf("series on the six charts: %d (one period), %d (five years)\n", periodSeries, partialSeries);
    if (periodSeries != partialSeries) {
        std::printf("  the series grow with the readings\n");
        ++failures;
    }
    return failures ? 1 : 0;
}
