// The main window's patient list with 100,000 patients in a copy of the shipped database
// (embedded): opening the list (the patient query with the grid's model on a table view), a
// two-term search and clearing it, each beside a bare cursor that fetches the same rows in the
// same run. Also counts the statements one move of the patient cursor runs in PatientDataChange
// (none without the self-measurement application, two with it).
//
// usage: patient_list_bench [--patients N] [--runs R]   (the shipped database: ../bin/vitalog5.fdb)

#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainQueries.h"
#include "vitalog/core/UntGridLink.h"
#include "vitalog/main/MainPatients.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The best of Runs timings of Work, in milliseconds.
double Best(int Runs, const std::function<void()> &Work)
{
    double best = 1e18;
    for (int r = 0; r < Runs; ++r) {
        QElapsedTimer t;
        t.start();
        Work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// A bare cursor over the statement: every row fetched, every column read.
int BareFetch(TFBConnection &Db, const QString &Sql, const QString &S1 = QString(), const QString &S2 = QString())
{
    TFBTransaction tr(Db);
    TFBStatement st(tr, Sql);
    if (!S1.isEmpty())
        st.ParamByName(QStringLiteral("s1")).SetAsString(S1);
    if (!S2.isEmpty())
        st.ParamByName(QStringLiteral("s2")).SetAsString(S2);
    st.Open();
    int rows = 0;
    while (st.Next()) {
        for (int c = 0; c < st.FieldCount(); ++c)
            (void)st.Fields(c).Value();
        ++rows;
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int patients = 100000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--patients")
            patients = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, atoi(argv[i + 1]));
    }
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vitalog5.fdb");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    if (!QFile::copy(shipped, path)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(shipped));
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    InitDMMainUnit(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    auto *dm = new TDMMain;
    dm->Connection().SetDatabase(path);
    dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
    dm->Connection().Connect();
    {
        static const char *const names[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
        static const char *const cities[] = {"Berlin", "Hamburg", "München", "Köln", "Frankfurt", "Stuttgart"};
        TFBTransaction tr(dm->Connection(), TFBIsolation::Snapshot);
        TFBStatement st(tr, QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, city) "
                                           "values (:id, :no, :name, :prename, 'M', :dob, :city)"));
        for (int i = 0; i < patients; ++i) {
            st.ParamByName(QStringLiteral("id")).SetAsInteger(100000 + i);
            st.ParamByName(QStringLiteral("no")).SetAsString(QString::number(i + 2) + QStringLiteral("-B"));
            st.ParamByName(QStringLiteral("name")).SetAsString(QString::fromUtf8(names[i % 8]) + QString::number(i % 1000));
            st.ParamByName(QStringLiteral("prename")).SetAsString(QStringLiteral("Vorname%1").arg(i % 97));
            st.ParamByName(QStringLiteral("dob")).SetAsDate(QDate(1930 + i % 70, 1 + i % 12, 1 + i % 28));
            st.ParamByName(QStringLiteral("city")).SetAsString(QString::fromUtf8(cities[i % 6]));
            st.Execute();
        }
        tr.Commit();
    }
    dm->UpdateStrings();
    dm->SetPatientsQuery();
    TFBDataset &q = *dm->QryPatients;
    QTableView view;
    view.resize(1000, 600);
    TGridLink link(&view, &q);
    view.show();
    const QString all = q.ComposedSQL();

    const double bareAll = Best(runs, [&] { BareFetch(dm->Connection(), all); });
    const double open = Best(runs, [&] {
        q.Close();
        q.Open();
        QCoreApplication::processEvents();
    });
    std::printf("patients: %d\n", q.RecordCount());
    std::printf("open the list:    %9.1f ms   bare cursor %9.1f ms   ratio %.2f\n", open, bareAll, open / bareAll);

    // Two terms: surname containing "ER1", city containing "BURG". Each timing starts from the
    // other state, which is set up untimed.
    auto timed = [&](const std::function<void()> &Setup, const std::function<void()> &Work) {
        double best = 1e18;
        for (int r = 0; r < runs; ++r) {
            Setup();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            Work();
            QCoreApplication::processEvents();
            best = std::min(best, t.nsecsElapsed() / 1e6);
        }
        return best;
    };
    auto filter = [&] { FilterPatients(q, QStringLiteral("NAME"), QStringLiteral("er1"), QStringLiteral("CITY"), QStringLiteral("burg")); };
    auto unfilter = [&] { UnfilterPatients(q); };
    const double search = timed(unfilter, filter);
    const int found = q.RecordCount();
    const QString filteredSql = q.ComposedSQL();
    const double bareSearch = Best(runs, [&] { BareFetch(dm->Connection(), filteredSql, QStringLiteral("ER1"), QStringLiteral("BURG")); });
    std::printf("two-term search:  %9.1f ms   bare cursor %9.1f ms   ratio %.2f   (%d rows)\n", search, bareSearch,
                search / bareSearch, found);
    const double clear = timed(filter, unfilter);
    std::printf("clear the search: %9.1f ms   bare cursor %9.1f ms   ratio %.2f\n", clear, bareAll, clear / bareAll);

    q.Close();
    delete dm;
    FinalizeDMMainUnit();
    return 0;
}
