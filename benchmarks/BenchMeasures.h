#pragma once

// Shared by the administration benchmarks: a private copy of the shipped database and
// 100,000 single_measures rows in it, and the bare cursor fetch they are measured against.

#include "qvu/db/QvuFBStatement.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace BenchMeasures {

constexpr int MeasureRows = 100000;

// The value of "--runs N" among the arguments (at least 1), else Default.
inline int RunsArg(int argc, char **argv, int Default)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            return std::max(1, atoi(argv[i + 1]));
    return Default;
}

// The best of Runs timings of Work, in milliseconds.
inline double Best(int Runs, const std::function<void()> &Work)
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

// The shipped database (../bin/vitalog5.fdb beside the benchmark) copied into Dir; empty when
// it cannot be copied (reported).
inline QString CopyShippedDb(const QTemporaryDir &Dir)
{
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vitalog5.fdb");
    const QString path = Dir.filePath(QStringLiteral("bench.fdb"));
    if (!QFile::copy(shipped, path)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(shipped));
        return QString();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Patient and period 900001 with MeasureRows readings (ME_ID 900000 on).
inline void FillMeasures(TFBConnection &Db)
{
    TFBTransaction tr(Db, TFBIsolation::Snapshot);
    TFBStatement pa(tr, QStringLiteral("insert into patients (pa_id, pa_no, pa_no_sort, name) values (900001, 'B1', 'B1', 'Bench')"));
    pa.Execute();
    TFBStatement pe(tr, QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date) "
                                       "values (900001, 900001, '3', '2024-01-01 08:00', '2024-01-02 08:00')"));
    pe.Execute();
    TFBStatement st(tr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, ihb, exclude, "
                                       "date_time, nightflag, remarks, ismanually) values (:id, 900001, :sys, :dia, :map, "
                                       ":pulse, 0, 0, :dt, 0, :rem, 0)"));
    for (int i = 0; i < MeasureRows; ++i) {
        st.ParamByName(QStringLiteral("id")).SetAsInteger(900000 + i);
        st.ParamByName(QStringLiteral("sys")).SetAsInteger(110 + i % 60);
        st.ParamByName(QStringLiteral("dia")).SetAsInteger(70 + i % 30);
        st.ParamByName(QStringLiteral("map")).SetAsInteger(90 + i % 20);
        st.ParamByName(QStringLiteral("pulse")).SetAsInteger(60 + i % 40);
        st.ParamByName(QStringLiteral("dt")).SetAsQDateTime(QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(i * 60));
        if (i % 10 == 0)
            st.ParamByName(QStringLiteral("rem")).SetAsString(QStringLiteral("Bemerkung %1").arg(i));
        else
            st.ParamByName(QStringLiteral("rem")).SetNull();
        st.Execute();
    }
    tr.Commit();
}

// Seconds of a bare cursor fetch of Select on a read-only transaction, every column read.
inline double BareFetch(TFBConnection &Db, const QString &Select)
{
    QElapsedTimer timer;
    timer.start();
    TFBTransaction tr(Db);
    tr.SetReadOnly(true);
    TFBStatement st(tr, Select);
    st.Open();
    qint64 sum = 0;
    while (st.Next()) {
        for (int c = 0; c < st.FieldCount(); ++c)
            sum += st.Fields(c).Value().toString().size();
    }
    Q_UNUSED(sum);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace BenchMeasures
