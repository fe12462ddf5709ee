// Report lists: the self-measurement readings list over 500 and 5,000 readings (100 days) of an
// embedded copy of the product database, and report tables of 2,000 and 20,000 rows. Prints the
// time to construct (query, measuring, pagination) and the PDF time per page; exits with 1 when
// ten times the rows take more than twelve times as long or a repaint measures a text.
//
//   build/benchmarks/report_bench [path of vitalog5.fdb]

#include "qvu/db/QvuFBStatement.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "qvu/layout/QvuRepTable.h"
#include "qvu/settings/QvuAppSettings.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/reports/BibListPrintouts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Also restarts the timer, so successive calls measure successive sections: in main the first call
// gives the construction time and the next one the PDF time.
double Seconds(QElapsedTimer &T)
{
    const double s = T.nsecsElapsed() / 1e9;
    T.restart();
    return s;
}

// Readings of one self-measurement period: Count spread over 100 days.
void Seed(TDMMain &Dm, int PeId, int Count)
{
    TFBTransaction tr(Dm.Connection());
    tr.StartTransaction();
    // min() without a group by yields exactly one row, so one period is inserted, for the patient
    // with the lowest ID.
    TFBStatement period(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date) "
                                           "select %1, min(pa_id), 'C', '2024-01-01' from patients").arg(PeId));
    period.Execute();
    TFBStatement st(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, "
                                       "date_time, nightflag, remarks) values (:id, :pe, :s, :d, :m, 70, 0, :t, :n, :r)"));
    for (int i = 0; i < Count; ++i) {
        // The period number leads the ID, so the two seeded sets cannot collide: period 5 uses
        // 500000 to 500499, period 50 uses 5000000 to 5004999. This holds for up to 100,000
        // readings per period.
        st.ParamByName(QStringLiteral("id")).SetAsInteger(PeId * 100000 + i);
        st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
        st.ParamByName(QStringLiteral("s")).SetAsInteger(110 + i % 50);
        st.ParamByName(QStringLiteral("d")).SetAsInteger(70 + i % 25);
        st.ParamByName(QStringLiteral("m")).SetAsInteger(90);
        // i % 100 picks the day and i / 100, an integer division, the slot within it. Reading 4999
        // falls on day 99 in slot 50, at 0.45 of the day. Up to 100 slots stay below 0.9, so no
        // reading spills into the next day.
        st.ParamByName(QStringLiteral("t")).SetAsDateTime(EncodeDate(2024, 1, 1) + (i % 100) + (i / 100 + 1) / 100.0 * 0.9);
        st.ParamByName(QStringLiteral("n")).SetAsInteger(i % 2);
        st.ParamByName(QStringLiteral("r")).SetAsString(i % 7 ? QString() : QStringLiteral("nach dem Treppensteigen, etwas außer Atem"));
        st.Execute();
    }
    tr.Commit();
}

// The caller owns the table and must still call Finalize, which is left out here so that main can
// time it without the filling of the rows.
TRepTable *BigTable(int Rows)
{
    auto *t = new TRepTable(9, 9);
    t->AddCol(QStringLiteral("Nr."), 200, chaRight, clrNone);
    t->AddCol(QStringLiteral("Name"), 800, chaLeft, clrNone);
    t->AddCol(QStringLiteral("Wert"), 300, chaRight, clrNone);
    for (int i = 0; i < Rows; ++i) {
        t->AddRow();
        t->AddCell(QString::number(i));
        // Every fifth row gets a longer name, so the table mixes short and long cells.
        t->AddCell(i % 5 ? QStringLiteral("Patient %1").arg(i)
                         : QStringLiteral("Patient %1 mit einer längeren Bemerkung, die umbrochen wird").arg(i));
        t->AddCell(QString::number(i * 3 % 1000));
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    // Only a default: a platform set in the environment is kept, so the run can also use a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString shipped = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VITALOG_SHIPPED_DB);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QFile::copy(shipped, folder + QStringLiteral("vitalog5.fdb"));
    // A copy takes over the permissions of its source, so a read-only database would otherwise
    // stay read-only and seeding would fail.
    QFile::setPermissions(folder + QStringLiteral("vitalog5.fdb"), QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(QStringLiteral(VITALOG_LAYOUT_FILE), folder + QStringLiteral("vitalognx.qsf"));
    // Points the configuration folder into the temporary directory before the data module is set
    // up, so the user's own settings stay out of the run.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("config")));
    InitDMMainUnit(folder);
    auto *dm = new TDMMain;
    dm->Connection().SetDatabase(folder + QStringLiteral("vitalog5.fdb"));
    dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
    dm->Connection().Connect();
    dm->OpenQueries();
    int failures = 0;
    QElapsedTimer t;

    double previous = 0;
    for (int count : {500, 5000}) {
        // Gives periods 5 and 50, so both sets stay in the database side by side and each list
        // asks for its own.
        const int pe = count / 100;
        Seed(*dm, pe, count);
        t.start();
        TTonMeasPrintout list(TTonListArgs{pe, rgTotal});
        const double construct = Seconds(t);
        const QString pdf = folder + QStringLiteral("list%1.pdf").arg(count);
        PrintToPdf(list, pdf, TPdfInfo{});
        // qMax avoids a division by zero for a list without pages.
        const double perPage = Seconds(t) / qMax(1, list.Pages());
        std::printf("readings list of %d: construct %.0f ms, %d pages, PDF %.1f ms per page\n", count,
                    construct * 1000, list.Pages(), perPage * 1000);
        // Ten times the rows should take about ten times as long; 12 allows for noise, while
        // quadratic work would come near 100. After 40 ms, anything over 480 ms fails.
        if (previous > 0 && construct > previous * 12) {
            std::printf("  ten times the rows took more than twelve times as long\n");
            ++failures;
        }
        previous = construct;
    }

    // Without this reset the first table would be compared with the readings list of 5,000.
    previous = 0;
    for (int rows : {2000, 20000}) {
        // The best of three tables, so that a busy machine does not decide.
        std::unique_ptr<TRepTable> table;
        double construct = 1e9;
        for (int round = 0; round < 3; ++round) {
            // Building the new table and freeing the old one both happen before the clock starts.
            table.reset(BigTable(rows));
            t.start();
            table->Finalize(2000, 2000);
            construct = std::min(construct, Seconds(t));
        }
        t.start();
        QImage image(2100, 2970, QImage::Format_RGB32);
        image.setDotsPerMeterX(10000);
        image.setDotsPerMeterY(10000);
        // Taken after Finalize, so that any text measured from here on is down to painting.
        const qint64 measured = RepMeasureCount();
        // At most 20 pages are painted, which keeps this part short for the large table; the
        // average below divides by the same number.
        for (int page = 1; page <= qMin(table->Pages(), 20); ++page) {
            image.fill(Qt::white);
            QPainter p(&image);
            table->Paint(p, page, 100, 100);
        }
        const double paint = Seconds(t) / qMin(table->Pages(), 20);
        std::printf("table of %d rows: measure and paginate %.0f ms, %d pages, paint %.1f ms per page\n", rows,
                    construct * 1000, table->Pages(), paint * 1000);
        if (RepMeasureCount() != measured) {
            std::printf("  painting measured texts\n");
            ++failures;
        }
        if (previous > 0 && construct > previous * 12) {
            std::printf("  ten times the rows took more than twelve times as long\n");
            ++failures;
        }
        previous = construct;
    }
    // Tears down in reverse order of the set-up: first the data module, then its unit.
    delete dm;
    FinalizeDMMainUnit();
    return failures ? 1 : 0;
}
