/*
 * Creates a small schema, fills it with computed readings and times the filling. CreateSchema must
 * run once on the database before RunLayer, because it makes the tables and the one period row
 * that the readings refer to. RunLayer then asks Reading for the values of each row number, binds
 * them to the InsertNamed parameters, executes, commits once and returns the wall and CPU seconds
 * taken by a TStopwatch. Reading depends on nothing but its argument, so equal row counts store
 * equal data.
 */
#pragma once

// The database layer's insert loop of the insert benchmark: rows shaped like single_measures,
// stored in one transaction through one prepared statement with its parameters fetched once.
// Other benchmarks run it in their own process to set their rates against it.

#include "qvu/core/QvuDateTime.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"

#include <QElapsedTimer>

#include <ctime>

namespace FBInsertLoop {

// The order matters: the domains come before the tables that use them, periods before the foreign
// key to it, and the row of periods last. That row has pe_id 1, the value RunLayer binds for every
// reading. Neighbouring literals without a comma between them form one statement.
inline const char *const SchemaSql[] = {
    "create domain \"BOOLEAN\" as integer default 0 not null",
    "create domain memo as blob sub_type text segment size 80",
    "create table periods (pe_id integer not null primary key, pa_id integer not null)",
    "create table single_measures (me_id integer not null, pe_id integer not null, sys integer, dia integer,"
    " map integer, ihb \"BOOLEAN\", pulse integer, exclude \"BOOLEAN\", date_time timestamp not null,"
    " nightflag \"BOOLEAN\", remarks memo, ismanually \"BOOLEAN\")",
    "alter table single_measures add constraint pk_single_measures primary key (me_id)",
    "alter table single_measures add constraint fk_single_measures_1 foreign key (pe_id)"
    " references periods (pe_id) on delete cascade",
    "create index single_measures_idx1 on single_measures (date_time)",
    "insert into periods values (1, 1)",
};

// The names after the colons are the ones RunLayer looks up, so a renamed parameter has to change
// in both places.
inline const char *const InsertNamed =
    "insert into single_measures (me_id, pe_id, sys, dia, map, ihb, pulse, exclude, date_time, nightflag, remarks,"
    " ismanually) values (:me_id, :pe_id, :sys, :dia, :map, :ihb, :pulse, :exclude, :date_time, :nightflag,"
    " :remarks, :ismanually)";

// One reading, the same for every path: a 24-hour recording every 15 minutes, repeated.
struct TReading
{
    int Sys, Dia, Map, Ihb, Pulse, Exclude, NightFlag;
    TDateTime DateTime;
    bool HasRemark;
};

// Derives a reading from its row number alone; i starts at 0. Row 97 gives Sys 110 + 37 = 147, Dia
// 70 + 7 = 77 and Map 77 + 71 / 3 = 100 in integer division, with Ihb set because 97 % 97 is 0.
inline TReading Reading(int i)
{
    TReading r;
    r.Sys = 110 + i % 60;
    r.Dia = 70 + i % 30;
    r.Map = r.Dia + (r.Sys - r.Dia + 1) / 3;
    r.Ihb = i % 97 == 0 ? 1 : 0;
    r.Pulse = 55 + i % 40;
    r.Exclude = i % 50 == 0 ? 1 : 0;
    // A date is counted in days here, so a step of 15 minutes is 15 / 1440. Row 96 falls on
    // midnight of 2 January 2024.
    r.DateTime = EncodeDateTime(2024, 1, 1, 0, 0, 0) + double(i) * 15.0 / 1440.0;
    // A day has 96 quarter hours; the first 32 of them, 00:00 to 07:45, count as night.
    r.NightFlag = (i % 96) < 32 ? 1 : 0;
    r.HasRemark = i % 100 == 0;
    return r;
}

// Wall-clock and process CPU time of one measured piece.
struct TTimes
{
    double Wall = 0;
    double Cpu = 0;
};

// Counts the CPU time of all threads of this process, so work done in a separate server process
// does not appear in it.
inline double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs from construction on. Elapsed reads both clocks without stopping them, so it may be called
// more than once.
class TStopwatch
{
public:
    TStopwatch() : FCpu(CpuSeconds()) { FTimer.start(); }
    TTimes Elapsed() const { return {double(FTimer.nsecsElapsed()) / 1e9, CpuSeconds() - FCpu}; }

private:
    QElapsedTimer FTimer;
    double FCpu;
};

inline const QByteArray RemarkText = QStringLiteral("Messung wiederholt, Manschette verrutscht (Größe prüfen)").toUtf8();

// The schema of the loop on a fresh, attached database.
inline void CreateSchema(TFBConnection &db)
{
    for (const char *sql : SchemaSql)
        db.ExecuteImmediate(QString::fromLatin1(sql));
}

// The layer: one prepared statement, parameters by name fetched once.
inline TTimes RunLayer(TFBConnection &db, int rows)
{
    // Started first, so the measured time includes the start of the transaction, the prepare and
    // the parameter lookups.
    const TStopwatch watch;
    TFBTransaction tr(db, TFBIsolation::Snapshot);
    TFBStatement st(tr, QString::fromLatin1(InsertNamed));
    TFBParam &meId = st.ParamByName(QStringLiteral("me_id"));
    TFBParam &peId = st.ParamByName(QStringLiteral("pe_id"));
    TFBParam &sys = st.ParamByName(QStringLiteral("sys"));
    TFBParam &dia = st.ParamByName(QStringLiteral("dia"));
    TFBParam &map = st.ParamByName(QStringLiteral("map"));
    TFBParam &ihb = st.ParamByName(QStringLiteral("ihb"));
    TFBParam &pulse = st.ParamByName(QStringLiteral("pulse"));
    TFBParam &exclude = st.ParamByName(QStringLiteral("exclude"));
    TFBParam &dateTime = st.ParamByName(QStringLiteral("date_time"));
    TFBParam &nightFlag = st.ParamByName(QStringLiteral("nightflag"));
    TFBParam &remarks = st.ParamByName(QStringLiteral("remarks"));
    TFBParam &isManually = st.ParamByName(QStringLiteral("ismanually"));
    const QString remark = QString::fromUtf8(RemarkText);
    for (int i = 0; i < rows; ++i) {
        const TReading r = Reading(i);
        // Keys run from 1 to rows, so a second call on the same database would break the primary
        // key.
        meId.SetAsInteger(i + 1);
        peId.SetAsInteger(1);
        sys.SetAsInteger(r.Sys);
        dia.SetAsInteger(r.Dia);
        map.SetAsInteger(r.Map);
        ihb.SetAsInteger(r.Ihb);
        pulse.SetAsInteger(r.Pulse);
        exclude.SetAsInteger(r.Exclude);
        dateTime.SetAsDateTime(r.DateTime);
        nightFlag.SetAsInteger(r.NightFlag);
        // The parameter is set on both paths, so no row depends on what the row before left in it.
        if (r.HasRemark)
            remarks.SetAsString(remark);
        else
            remarks.SetNull();
        isManually.SetAsInteger(0);
        st.Execute();
    }
    // The commit belongs to the cost of storing the rows and therefore comes before the clock is
    // read.
    tr.Commit();
    return watch.Elapsed();
}

} // namespace FBInsertLoop
