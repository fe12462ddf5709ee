// Datasets and the table model over them, on a small copy of the product's tables.
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBTableModel.h"

#include "qvu/core/QvuStrings.h"

#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {

// Patients 1..3; patient 1 has periods 10 (device 3) and 11 (device 2), patient 2 period 20,
// patient 3 none. Readings: period 10 has three, 11 one, 20 two.
std::unique_ptr<TFBConnection> CreateVitalDb()
{
    auto db = TestDb::CreateLocal(QStringLiteral("ds"));
    const char *const ddl[] = {
        "create domain \"BOOLEAN\" as integer default 0 not null",
        "create table patients (pa_id integer not null primary key, pa_no varchar(12), name varchar(40),"
        " prename varchar(40), date_of_birth date, weight numeric(15,6), remarks blob sub_type text)",
        "create table periods (pe_id integer not null primary key, pa_id integer references patients on delete cascade,"
        " start_date timestamp, end_date timestamp, device char(1), remarks blob sub_type text)",
        "create table single_measures (me_id integer not null primary key,"
        " pe_id integer references periods on delete cascade, sys integer, dia integer, pulse integer,"
        " exclude \"BOOLEAN\", date_time timestamp, remarks varchar(100))",
    };
    for (const char *sql : ddl)
        db->ExecuteImmediate(QString::fromLatin1(sql));
    const char *const rows[] = {
        "insert into patients values (1, '1-B', 'Müller', 'Jürgen', '1950-07-31', 80.5, 'Allergie')",
        "insert into patients values (2, '2-B', 'Abel', 'Anna', null, 61.25, null)",
        "insert into patients values (3, '3-B', 'Zander', 'O''Neil', '1970-01-01', null, null)",
        "insert into periods values (10, 1, '2024-01-01 08:00', '2024-01-02 08:00', '3', null)",
        "insert into periods values (11, 1, '2024-02-01 08:00', '2024-02-02 08:00', '2', 'Bemerkung')",
        "insert into periods values (20, 2, '2024-03-01 08:00', '2024-03-02 08:00', '3', null)",
        "insert into single_measures values (100, 10, 120, 80, 60, 0, '2024-01-01 08:00', null)",
        "insert into single_measures values (101, 10, 135, 85, 70, 1, '2024-01-01 08:15', 'Artefakt')",
        "insert into single_measures values (102, 10, 140, 90, 75, 0, '2024-01-01 08:30', null)",
        "insert into single_measures values (110, 11, 118, 78, 64, 0, '2024-02-01 09:00', null)",
        "insert into single_measures values (200, 20, 150, 95, 80, 0, '2024-03-01 10:00', null)",
        "insert into single_measures values (201, 20, 151, 96, 81, 0, '2024-03-01 10:15', null)",
    };
    for (const char *sql : rows)
        db->ExecuteImmediate(QString::fromUtf8(sql));
    return db;
}

const char *const PatientsSql =
    "select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname,   remarks as rmk from   patients "
    "order by pa_no";
const char *const PeriodsSql =
    "select pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device,   case when pe.remarks is not null then 'B'  "
    "else '' end as remarks_empty from   periods pe where   (device = '3') or (device = '2') order by pe.start_date desc";
const char *const MeasuresSql =
    "select   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.pulse, sm.exclude, sm.date_time,   sm.sys-sm.dia as pp,   "
    "sm.remarks as rem from   single_measures sm order by sm.date_time";

struct TViews
{
    std::unique_ptr<TFBConnection> Db = CreateVitalDb();
    TFBTransaction Tr{*Db, TFBIsolation::ReadCommitted};
    TFBDataset Patients{Tr};
    TFBDataset Periods{Tr};
    TFBDataset Measures{Tr};

    TViews()
    {
        Patients.SetSQL(QString::fromLatin1(PatientsSql));
        Patients.SetKeyLinks({QStringLiteral("PA_ID")});
        Periods.SetSQL(QString::fromLatin1(PeriodsSql));
        Periods.SetKeyLinks({QStringLiteral("PE.PE_ID")});
        Periods.SetMasterSource(&Patients);
        Periods.SetMasterLinks({QStringLiteral("PE.PA_ID=PATIENTS.PA_ID")});
        Measures.SetSQL(QString::fromLatin1(MeasuresSql));
        Measures.SetKeyLinks({QStringLiteral("SM.ME_ID")});
        Measures.SetMasterSource(&Periods);
        Measures.SetMasterLinks({QStringLiteral("SM.PE_ID=PERIODS.PE_ID")});
        Patients.Open();
        Periods.Open();
        Measures.Open();
    }

    // Runs a statement in a transaction of its own, as the program's writers do.
    void Write(const QString &sql)
    {
        TFBTransaction w(*Db, TFBIsolation::Snapshot);
        TFBStatement st(w, sql);
        st.Execute();
        w.Commit();
    }
};

QList<int> Column(const TFBDataset &ds, const QString &name)
{
    QList<int> values;
    const int c = ds.FieldIndex(name);
    for (int r = 0; r < ds.RecordCount(); ++r)
        values.append(ds.Value(r, c).toInt());
    return values;
}

} // namespace

// Three levels of master-detail follow the current rows; a master without rows leaves the
// detail open and empty.
TEST(FBDataset, MasterDetailRequery)
{
    TViews v;
    ASSERT_EQ(v.Patients.RecordCount(), 3);
    EXPECT_EQ(v.Patients.FieldByName(QStringLiteral("pa_no")).AsString(), QStringLiteral("1-B"));
    EXPECT_EQ(Column(v.Periods, QStringLiteral("PE_ID")), (QList<int>{11, 10})); // newest first
    EXPECT_EQ(v.Periods.FieldByName(QStringLiteral("REMARKS_EMPTY")).AsString(), QStringLiteral("B"));
    EXPECT_EQ(Column(v.Measures, QStringLiteral("ME_ID")), (QList<int>{110}));

    v.Periods.Next();
    EXPECT_EQ(Column(v.Measures, QStringLiteral("SM.ME_ID")), (QList<int>{100, 101, 102}));
    EXPECT_EQ(v.Measures.FieldByName(QStringLiteral("PP")).AsInteger(), 40);

    v.Patients.Next();
    EXPECT_EQ(Column(v.Periods, QStringLiteral("PE_ID")), (QList<int>{20}));
    EXPECT_EQ(Column(v.Measures, QStringLiteral("ME_ID")), (QList<int>{200, 201}));

    v.Patients.Next(); // patient 3: no periods, so no readings
    EXPECT_TRUE(v.Periods.Active());
    EXPECT_EQ(v.Periods.RecordCount(), 0);
    EXPECT_TRUE(v.Periods.Bof() && v.Periods.Eof());
    EXPECT_EQ(v.Measures.RecordCount(), 0);
    EXPECT_TRUE(v.Measures.FieldByName(QStringLiteral("SYS")).IsNull());

    v.Patients.Next(); // after the last patient: no master row
    EXPECT_TRUE(v.Patients.Eof());
    EXPECT_FALSE(v.Patients.HasRow());
    EXPECT_EQ(v.Periods.RecordCount(), 0);

    v.Patients.First();
    EXPECT_EQ(Column(v.Periods, QStringLiteral("PE_ID")), (QList<int>{11, 10}));
    EXPECT_TRUE(v.Periods.ComposedSQL().contains(QLatin1String("where ((device = '3') or (device = '2')) and (PE.PA_ID = ")))
        << v.Periods.ComposedSQL().toStdString();

    // The master read again (same current patient): the detail reads its rows again too.
    v.Write(QStringLiteral("insert into periods values (12, 1, '2024-04-01 08:00', null, '3', null)"));
    v.Patients.Refresh();
    EXPECT_EQ(Column(v.Periods, QStringLiteral("PE_ID")), (QList<int>{12, 11, 10}));

    // Closing the master empties the detail.
    v.Patients.Close();
    EXPECT_EQ(v.Periods.RecordCount(), 0);
}

// Before/after-scroll hooks run around every move and re-query, and a detail re-queries only
// when its master's key changes.
TEST(FBDataset, ScrollHooks)
{
    TViews v;
    QStringList log;
    v.Patients.SetOnBeforeScroll([&](TFBDataset &ds) {
        log << QStringLiteral("before %1").arg(ds.FieldByName(QStringLiteral("PA_ID")).AsInteger());
    });
    v.Patients.SetOnAfterScroll([&](TFBDataset &ds) {
        log << QStringLiteral("after %1").arg(ds.FieldByName(QStringLiteral("PA_ID")).AsInteger());
    });
    int periodRequeries = 0;
    QObject::connect(&v.Periods, &TFBDataset::DataReset, [&] { ++periodRequeries; });

    v.Patients.Next();
    v.Patients.Next();
    v.Patients.Next(); // steps off the end
    v.Patients.Next(); // nothing moves, no hook
    v.Patients.Refresh();
    EXPECT_EQ(log, (QStringList{"before 1", "after 2", "before 2", "after 3", "before 3", "after 0",
                                "before 0", "after 3"}));
    EXPECT_EQ(v.Patients.RowIndex(), 2); // refresh keeps the position when the row has no key match

    // A handler can be taken off and put back, as views do while they move several queries.
    const TFBDataset::TScrollHandler saved = v.Patients.OnAfterScroll();
    v.Patients.SetOnAfterScroll(nullptr);
    log.clear();
    v.Patients.First();
    v.Patients.SetOnAfterScroll(saved);
    EXPECT_EQ(log, (QStringList{"before 3"}));

    // Moving within the periods of one patient does not re-query the periods.
    periodRequeries = 0;
    v.Periods.Next();
    v.Periods.First();
    EXPECT_EQ(periodRequeries, 0);
}

// Refresh keeps the current row by its key, ordering items switch the ORDER BY, locating and
// re-reading single rows.
TEST(FBDataset, RefreshOrderingLocate)
{
    TViews v;
    v.Patients.SetOrderingItems({QStringLiteral("PatNr=PA_NO;PA_NO DESC"), QStringLiteral("PatName=NAME;NAME DESC")});
    v.Patients.SetOrderingLinks({QStringLiteral("PA_NO=1"), QStringLiteral("NAME=2")});
    ASSERT_TRUE(v.Patients.LocateKey(2));
    EXPECT_EQ(v.Patients.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Abel"));
    EXPECT_EQ(Column(v.Periods, QStringLiteral("PE_ID")), (QList<int>{20}));

    v.Patients.SetOrderingItemNo(-2); // names descending, the current patient stays current
    EXPECT_EQ(Column(v.Patients, QStringLiteral("PA_ID")), (QList<int>{3, 1, 2}));
    EXPECT_EQ(v.Patients.KeyValue().toInt(), 2);
    EXPECT_EQ(v.Patients.OrderingItemOfColumn(QStringLiteral("patients.name")), 2);
    v.Patients.SetOrderingItemNo(0); // the statement's own order
    EXPECT_EQ(Column(v.Patients, QStringLiteral("PA_ID")), (QList<int>{1, 2, 3}));

    // A new patient written elsewhere appears on refresh; the current row stays.
    v.Write(QStringLiteral("insert into patients (pa_id, pa_no, name) values (4, '0-B', 'Neu')"));
    v.Patients.Refresh();
    EXPECT_EQ(v.Patients.RecordCount(), 4);
    EXPECT_EQ(v.Patients.KeyValue().toInt(), 2);
    ASSERT_TRUE(v.Patients.LocateKey(4));
    EXPECT_EQ(v.Patients.RowIndex(), 0);
    EXPECT_FALSE(v.Patients.LocateKey(99));
    EXPECT_EQ(v.Patients.RowIndex(), 0);
    ASSERT_TRUE(v.Patients.Locate(QStringLiteral("NAME"), QStringLiteral("Zander")));
    EXPECT_EQ(v.Patients.FieldByName(QStringLiteral("PRENAME")).AsString(), QStringLiteral("O'Neil"));

    // Re-reading one row: an edited reading shows its new remark, a deleted one leaves.
    v.Patients.First();
    v.Patients.Next(); // patient 1
    v.Periods.Last();  // period 10
    ASSERT_TRUE(v.Measures.LocateKey(101));
    v.Write(QStringLiteral("update single_measures set remarks = 'geändert' where me_id = 101"));
    EXPECT_TRUE(v.Measures.RefreshCurrentRow());
    EXPECT_EQ(v.Measures.FieldByName(QStringLiteral("REM")).AsString(), QStringLiteral("geändert"));
    EXPECT_EQ(v.Measures.RecordCount(), 3);
    v.Write(QStringLiteral("delete from single_measures where me_id = 101"));
    EXPECT_FALSE(v.Measures.RefreshCurrentRow());
    EXPECT_EQ(Column(v.Measures, QStringLiteral("ME_ID")), (QList<int>{100, 102}));
    EXPECT_EQ(v.Measures.KeyValue().toInt(), 102); // the row behind it
}

// An SQL filter narrows the rows; its text takes parameters, so a quote in the searched text
// is just a character.
TEST(FBDataset, SqlFilterWithParameters)
{
    TViews v;
    v.Patients.SetSqlFilter(QStringLiteral("(upper(prename) containing :text1)"));
    v.Patients.SetFiltered(true);
    v.Patients.ParamByName(QStringLiteral("text1")).SetAsString(QStringLiteral("O'NEIL"));
    v.Patients.Refresh();
    EXPECT_EQ(Column(v.Patients, QStringLiteral("PA_ID")), (QList<int>{3}));
    v.Patients.SetOrderingItems({QStringLiteral("PatName=NAME;NAME DESC")});
    v.Patients.SetOrderingItemNo(1); // re-prepared: the filter's value stays
    EXPECT_EQ(Column(v.Patients, QStringLiteral("PA_ID")), (QList<int>{3}));
    v.Patients.SetFiltered(false);
    v.Patients.Refresh();
    EXPECT_EQ(v.Patients.RecordCount(), 3);
    EXPECT_EQ(v.Patients.KeyValue().toInt(), 3);
}

// The model shows the visible columns in their order with titles, formats, alignments,
// widths and check boxes, and follows the dataset through re-queries and removed rows.
TEST(FBTableModel, RowsColumnsAndAttributes)
{
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage(QStringLiteral("de-DE")));
    auto restore = qScopeGuard([&] { SetFormatSettings(saved); });

    TViews v;
    TFBDataset &m = v.Measures;
    m.SetColumnTitle(QStringLiteral("SM.DATE_TIME"), QStringLiteral("Date"));
    m.SetColumnDisplayFormat(QStringLiteral("SM.DATE_TIME"), QStringLiteral("dd.MM.yyyy - HH:mm"));
    m.SetColumnTitle(QStringLiteral("SM.SYS"), QStringLiteral("SYS"));
    m.SetColumnTitle(QStringLiteral("SM.EXCLUDE"), QStringLiteral("Exclude"));
    m.SetColumnAttributes({QStringLiteral("EXCLUDE=BOOLEAN=1,0")});
    m.SetColumnWidth(QStringLiteral("SM.SYS"), 40);
    m.SetColumnAlignment(QStringLiteral("SM.REM"), Qt::AlignHCenter);
    for (const char *hidden : {"SM.ME_ID", "SM.PE_ID", "SM.DIA", "SM.PULSE"})
        m.SetColumnVisible(QString::fromLatin1(hidden), false);
    m.SetFieldsIndex({QStringLiteral("SM.DATE_TIME"), QStringLiteral("SM.SYS")});

    TFBTableModel model(&m);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    v.Periods.Last(); // period 10: three readings
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Date", "SYS", "Exclude", "PP", "REM"}));
    // No size hint from the width: the header would take its height from it.
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::SizeHintRole).isValid());

    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("01.01.2024 - 08:15"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("135"));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::EditRole).toInt(), 135);
    EXPECT_EQ(model.data(model.index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(model.data(model.index(1, 2), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_FALSE(model.data(model.index(1, 2)).isValid());
    EXPECT_EQ(model.data(model.index(1, 4)).toString(), QStringLiteral("Artefakt"));
    EXPECT_EQ(model.data(model.index(1, 4), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(model.ModelColumn(QStringLiteral("sm.exclude")), 2);
    EXPECT_EQ(model.ModelColumn(QStringLiteral("SM.DIA")), -1);

    // Follows the master: period 11 has one reading.
    v.Periods.First();
    EXPECT_EQ(model.rowCount(), 1);
    // Removed row.
    v.Periods.Last();
    ASSERT_TRUE(m.LocateKey(100));
    v.Write(QStringLiteral("delete from single_measures where me_id = 100"));
    m.RefreshCurrentRow();
    EXPECT_EQ(model.rowCount(), 2);
    // Changed attributes.
    m.SetColumnVisible(QStringLiteral("SM.DIA"), true);
    EXPECT_EQ(model.columnCount(), 6);
}

TEST(FBTableModel, NumberAndDateFormats)
{
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage(QStringLiteral("de-DE")));
    auto restore = qScopeGuard([&] { SetFormatSettings(saved); });

    TFBColumnInfo num;
    num.SqlType = 580; // SQL_INT64
    num.Scale = -6;
    struct TCase
    {
        QVariant value;
        const char *format;
        const char *expected;
    };
    const TCase cases[] = {
        {QVariant(1234.25), "#,##0.0 cm", "1.234,3 cm"},
        {QVariant(6.25), "##0.0", "6,3"},
        {QVariant(0.1234), "##,##0.000 s", "0,123 s"},
        {QVariant(95.8333), "#0.0", "95,8"},
        {QVariant(80.5), "", "80,5"},
        {QVariant(12.0), "0.0#", "12,0"},
        {QVariant(12.345), "0.0#", "12,35"},
        {QVariant(7), "#0.0", "7,0"},
        {QVariant(), "#0.0", ""},
        {QVariant(QDate(2024, 2, 29)), "", "29.02.2024"},
        {QVariant(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC)), "dd.MM.yyyy HH:mm", "31.03.2024 02:30"},
        {QVariant(QTime(13, 5, 9)), "HH:mm:ss", "13:05:09"},
        {QVariant(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC)), "ddd, dd.mm.yyyy - hh:nn", "So, 31.03.2024 - 02:30"},
        {QVariant(QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::UTC)), "", "31.03.2024"},
        {QVariant(QDateTime(QDate(2024, 3, 31), QTime(14, 0, 5), Qt::UTC)), "", "31.03.2024 14:00:05"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FBDefaultDisplayText(c.value, num, QString::fromLatin1(c.format)), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString() << " " << c.format;
}

// A grid may outlive its dataset: the model turns empty instead of reading freed rows.
TEST(FBTableModel, DatasetGoingAwayEmptiesTheModel)
{
    auto db = TestDb::CreateLocal(QStringLiteral("gone"));
    TFBTransaction tr(*db);
    auto ds = std::make_unique<TFBDataset>(tr);
    ds->SetSQL(QStringLiteral("select 1 as a, 'x' as b from rdb$database"));
    ds->Open();
    TFBTableModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 2);
    ds.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.Dataset(), nullptr);
}

// Row editing: only a result of one table holding its whole primary key can be changed; edits
// are written at once through the model, inserts at Post, and the stored row comes back.
TEST(FBDataset, EditingRowsOfOneKeyedTable)
{
    TViews v;
    const struct
    {
        const char *Sql;
        const char *Table;
    } cases[] = {
        {"select * from patients order by pa_id", "PATIENTS"},
        {"select device, pe_id from periods pe", "PERIODS"},
        {PatientsSql, ""},                                   // an expression column
        {"select name, prename from patients", ""},          // the key is missing
        {"select sm.me_id, pe.device from single_measures sm join periods pe on pe.pe_id = sm.pe_id", ""},
        {"select count(*) from patients", ""},
        {"select d.pa_id, o.name from patients d join patients o on o.pa_id = d.pa_id", ""}, // itself joined
        {"select pa_id, name from patients where pa_id in (select pa_id from periods)", "PATIENTS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sql);
        TFBDataset ds(v.Tr);
        ds.SetSQL(QString::fromLatin1(c.Sql));
        ds.Open();
        EXPECT_EQ(ds.UpdateTable(), QString::fromLatin1(c.Table));
        if (!*c.Table) {
            EXPECT_THROW(ds.Edit(), EDatabaseError);
            EXPECT_THROW(ds.Insert(), EDatabaseError);
        }
    }

    TFBDataset ds(v.Tr);
    ds.SetSQL(QStringLiteral("select pa_id, name, weight from patients order by pa_id"));
    ds.Open();
    TFBTableModel model(&ds);
    model.SetEditable(true);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy failed(&model, &TFBTableModel::EditFailed);
    ASSERT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // Typed text comes back in the column's type; an emptied number cell is NULL.
    EXPECT_TRUE(model.setData(model.index(1, 2), QStringLiteral("62.5")));
    EXPECT_EQ(ds.Value(1, 2).typeId(), QMetaType::Double);
    EXPECT_TRUE(model.setData(model.index(0, 2), QStringLiteral(" ")));
    EXPECT_FALSE(ds.Value(0, 2).isValid());

    // An insert waits for Post; a duplicate key fails and keeps the row for mending.
    ds.SetRowIndex(2);
    ds.Insert();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.setData(model.index(3, 0), 2));
    EXPECT_TRUE(model.setData(model.index(3, 1), QStringLiteral("Neu")));
    EXPECT_THROW(ds.Post(), EFBError);
    EXPECT_EQ(ds.EditState(), TFBDataset::esInsert);
    EXPECT_TRUE(model.setData(model.index(3, 0), 4));
    ds.Post();
    EXPECT_EQ(ds.EditState(), TFBDataset::esBrowse);
    EXPECT_EQ(ds.Value(3, 0).toInt(), 4);

    ds.SetRowIndex(0);
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 3);

    // A row deleted by someone else meanwhile is reported, and the cell keeps its value.
    v.Write(QStringLiteral("delete from patients where pa_id = 3"));
    const int row3 = 1; // rows now: 2, 3, 4
    ASSERT_EQ(ds.Value(row3, 0).toInt(), 3);
    EXPECT_FALSE(model.setData(model.index(row3, 1), QStringLiteral("Gone")));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("meanwhile")));
    EXPECT_EQ(ds.Value(row3, 1).toString(), QStringLiteral("Zander"));

    v.Tr.Commit();
    TFBTransaction check(*v.Db, TFBIsolation::ReadCommitted);
    TFBStatement st(check, QStringLiteral("select list(pa_id || '=' || coalesce(weight, 'null'), ' ') from "
                                          "(select pa_id, weight from patients order by pa_id)"));
    st.Open();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Fields(0).AsString(), QStringLiteral("2=62.500000 4=null"));
}
