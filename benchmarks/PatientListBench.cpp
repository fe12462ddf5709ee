// The main window's patient list with 100,000 patients in a copy of the shipped database
// (embedded): opening the list (the patient query with the grid's model on a table view), a
// two-term search and clearing it, each beside a bare cursor that fetches the same rows in the
// same run. Then the program itself is started on that database (private settings folders) and
// the patient cursor is moved row by row: the statements each move runs (the data module's
// detail queries and PatientDataChange) and the time per move, in the 24-hour and in the
// self-measurement application.
//
// usage: patient_list_bench [--patients N] [--runs R] [--moves M]   (the shipped database:
// ../bin/vitalog5.fdb)

#include "BenchMeasures.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainQueries.h"
#include "vitalog/core/UntDMMainStartup.h"
#include "vitalog/core/UntGridLink.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/MainPatients.h"
#include "vitalog/main/UntAppPages.h"
#include "vitalog/main/UntProgram.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using BenchMeasures::Best;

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

// An application without frames: the window's steps for it run, its pages stay hidden.
class TBenchPages : public TAppPages
{
public:
    using TAppPages::TAppPages;
    void CreateFrames(TFrmMain &) override {}
};

// Moves the patient cursor to the rows 1 to Moves and prints the statements and the time per move.
void MoveRows(const char *What, int Moves)
{
    TFBDataset &q = *DMMain->QryPatients;
    qint64 fewest = -1, most = 0;
    double slowest = 0, total = 0;
    for (int r = 1; r <= Moves && r < q.RecordCount(); ++r) {
        const qint64 before = FBStatementsRun();
        QElapsedTimer t;
        t.start();
        q.SetRowIndex(r);
        const double ms = t.nsecsElapsed() / 1e6;
        const qint64 n = FBStatementsRun() - before;
        fewest = fewest < 0 ? n : std::min(fewest, n);
        most = std::max(most, n);
        slowest = std::max(slowest, ms);
        total += ms;
    }
    std::printf("move, %-18s statements per move %lld to %lld   mean %.2f ms   slowest %.2f ms   (%d moves)\n", What,
                fewest, most, total / Moves, slowest, Moves);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Private settings and data folders: the program's start below must not touch the user's.
    QTemporaryDir dir;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "QVU_MACHINE_SETTINGS_DIR"}) {
        const QString folder = dir.filePath(QString::fromLatin1(var));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, QFile::encodeName(folder));
    }
    QApplication app(argc, argv);
    int patients = 100000;
    int runs = 3;
    int moves = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--patients")
            patients = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--moves")
            moves = std::max(1, atoi(argv[i + 1]));
    }
    const QString programFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
    const QString shipped = programFolder + QStringLiteral("vitalog5.fdb");
    // Where the program's local mode finds its database.
    const QString path = LocalDatabasePath();
    QDir().mkpath(QFileInfo(path).path());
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

    // The program on the same database: the window's handlers run on every move (with the
    // program's adapters; those it lacks stand in without frames).
    RegisterProgramAppPages();
    for (TAppId id : {appAbi, app2430, appTonara, appSpO2})
        if (!AppPagesRegistered(id))
            RegisterAppPages(id, [id] { return std::make_unique<TBenchPages>(id); });
    TFrmMain *main = StartVitalogNX({QStringLiteral("VitalogNX"), QStringLiteral("-ns")}, programFolder);
    if (!main || !DMMain->QryPatients->Active()) {
        std::fprintf(stderr, "the program did not start on %s\n", qPrintable(path));
        EndVitalogNX();
        return 1;
    }
    QCoreApplication::processEvents();
    main->ActDev2430->trigger();
    MoveRows("24-hour:", moves);
    main->ActDevTonara->trigger();
    MoveRows("self-measurement:", moves);
    main->CloseWithoutQuestion();
    EndVitalogNX();
    return 0;
}
