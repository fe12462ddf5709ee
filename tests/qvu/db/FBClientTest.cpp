// The client layer on real databases: attachments, transactions, statements, errors.
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"

#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>

#include <ctime>

namespace {

// A table with a column of every type the product database uses.
const char *const AllTypesTable =
    "create table all_types ("
    "  id integer not null primary key,"
    "  i integer, s smallint, b bigint,"
    "  n numeric(15,6), d2 decimal(9,2), dbl double precision, f float,"
    "  vc varchar(60), ch char(5), oct varchar(8) character set octets,"
    "  dt date, tm time, ts timestamp,"
    "  txt blob sub_type text, bin blob sub_type binary,"
    "  flag \"BOOLEAN\")";

// The domain comes first because the flag column of the table refers to it by its quoted name. It
// is NOT NULL with default 0: an insert that leaves flag out stores 0, while one that names the
// column must give it a value. The callers start other transactions right afterwards and use these
// objects, so each statement has to be committed when ExecuteImmediate returns.
void CreateSchema(TFBConnection &db)
{
    db.ExecuteImmediate(QStringLiteral("create domain \"BOOLEAN\" as integer default 0 not null"));
    db.ExecuteImmediate(QString::fromLatin1(AllTypesTable));
    db.ExecuteImmediate(QStringLiteral("create generator gen_test_id"));
}

QString BigText()
{
    // 70 KB of UTF-8 with umlauts spread over several blob segments.
    QString s;
    // The limit counts UTF-8 bytes, not characters: 70 x 1024 = 71680, more than the 65535 bytes
    // one blob segment can hold. The length so far is written into each line, which makes every
    // line different, so a lost, doubled or swapped segment changes the text.
    while (s.toUtf8().size() < 70 * 1024)
        s += QStringLiteral("Müller, Jürgen – Größe ÄÖÜ äöü ß € %1\n").arg(s.size());
    return s;
}

// Gives 256 x repeat bytes, counting 0 to 255 over and over. The zero bytes reveal code that
// treats the data as a C string, and the values from 128 up reveal code that decodes it as text.
QByteArray AllBytes(int repeat)
{
    QByteArray b;
    for (int r = 0; r < repeat; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

} // namespace

// Creating a local database, its facts, attach/detach, drop.
TEST(FBConnection, CreateAttachDropLocal)
{
    const QString path = TestDb::NewLocalPath(QStringLiteral("cad"));
    {
        // The inner block ends the first connection without an explicit Disconnect. Transaction
        // and statement are declared after it and are therefore destroyed before it, an order to
        // keep when adding objects here.
        TFBConnection db;
        db.SetDatabase(path);
        EXPECT_TRUE(db.IsLocal());
        db.CreateDatabase();
        EXPECT_TRUE(db.Connected());
        EXPECT_EQ(db.OdsMajorVersion(), 12);
        EXPECT_EQ(db.SqlDialect(), 3);
        EXPECT_TRUE(db.ServerVersion().contains(QLatin1String("3.0"))) << db.ServerVersion().toStdString();
        // Both system tables hold exactly one row, so the join without a condition gives one row
        // with both facts.
        TFBTransaction tr(db);
        TFBStatement st(tr, QStringLiteral("select mon$page_size, rdb$character_set_name "
                                           "from mon$database, rdb$database"));
        st.Execute();
        EXPECT_EQ(st.Fields(0).AsInteger(), 8192);
        EXPECT_EQ(st.Fields(1).AsString().trimmed(), QStringLiteral("UTF8"));
    }
    EXPECT_TRUE(QFile::exists(path));
    TFBConnection db;
    db.SetDatabase(path);
    db.Connect();
    // Dropping needs an attachment, hence the second connection. Afterwards the object counts as
    // disconnected and the file is gone from the disk.
    db.DropDatabase();
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FBConnection, ConnectStringsAndLocality)
{
    // Nothing is attached in this test: locality and connect string follow from the set names
    // alone, so the paths and hosts need not exist.
    TFBConnection db;
    db.SetDatabase(QStringLiteral("/data/vitalog5.fdb"));
    EXPECT_TRUE(db.IsLocal());
    db.SetDatabase(QStringLiteral("server:/data/vitalog5.fdb"));
    EXPECT_FALSE(db.IsLocal());
    db.SetDatabase(QStringLiteral("127.0.0.1/3051:/data/vitalog5.fdb"));
    EXPECT_FALSE(db.IsLocal());
    db.SetDatabase(QStringLiteral("/data/vitalog5.fdb"));
    // The same path that was local before becomes remote through a separately set server.
    // ConnectString joins the two with a colon, which gives the form that the earlier cases pass
    // in as one string.
    db.SetServer(QStringLiteral("praxis/3050"));
    EXPECT_FALSE(db.IsLocal());
    EXPECT_EQ(db.ConnectString(), QStringLiteral("praxis/3050:/data/vitalog5.fdb"));
}

TEST(FBConnection, MissingFileRaisesWithGdsCode)
{
    TFBConnection db;
    // Only a path is reserved here; no file is created, and that is the condition under test.
    db.SetDatabase(TestDb::NewLocalPath(QStringLiteral("missing")));
    try {
        db.Connect();
        FAIL() << "attach to a missing file succeeded";
    } catch (const EFBError &e) {
        EXPECT_EQ(e.GdsCode(), FBErrorCodes::IoError);
        EXPECT_NE(e.SqlCode(), 0);
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // A failed attach must leave the object in its unconnected state, not half open.
    EXPECT_FALSE(db.Connected());
}

// The local attachment is served in-process, never through a server.
TEST(FBConnection, LocalAttachIsEmbedded)
{
    auto db = TestDb::CreateLocal(QStringLiteral("emb"));
    TFBTransaction tr(*db);
    // The monitoring table has a row for each attachment, and current_connection picks our own.
    // Its protocol column is NULL when no network protocol is involved;
    // FBRemote.CreateWriteReadDrop expects text starting with "TCP" in the same column.
    TFBStatement st(tr, QStringLiteral("select mon$remote_protocol from mon$attachments "
                                       "where mon$attachment_id = current_connection"));
    st.Execute();
    ASSERT_TRUE(st.HasRow());
    EXPECT_TRUE(st.Fields(0).IsNull());
}

// Every column type round-trips through parameters and getters, including NULL.
TEST(FBStatement, EveryTypeRoundTrips)
{
    auto db = TestDb::CreateLocal(QStringLiteral("types"));
    CreateSchema(*db);
    const QString text = BigText();
    const QByteArray bytes = AllBytes(300); // 75 KB, every byte value
    // The spring-forward hour of central Europe: a wall-clock value that local time lacks.
    const QDateTime stamp(QDate(2024, 3, 31), QTime(2, 30, 15, 123), Qt::UTC);
    {
        TFBTransaction tr(*db, TFBIsolation::Snapshot);
        TFBStatement ins(tr, QStringLiteral(
                                 "insert into all_types (id, i, s, b, n, d2, dbl, f, vc, ch, oct, dt, tm, ts, txt, bin, flag) "
                                 "values (:id, :i, :s, :b, :n, :d2, :dbl, :f, :vc, :ch, :oct, :dt, :tm, :ts, :txt, :bin, :flag)"));
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(1);
        ins.ParamByName(QStringLiteral("i")).SetAsInteger(-2147483647);
        ins.ParamByName(QStringLiteral("s")).SetAsInteger(-32768);
        // Above 2^53 a double can no longer hold each whole number, so the final 1 would be lost
        // if this value took a detour through one.
        ins.ParamByName(QStringLiteral("b")).SetAsInt64(9000000000000000001LL);
        ins.ParamByName(QStringLiteral("n")).SetAsDouble(123456789.123456);
        ins.ParamByName(QStringLiteral("d2")).SetAsDouble(1.15);
        // The sum is not the double nearest to 0.3 but its neighbour, 0.30000000000000004, so a
        // value shortened to 15 digits on the way would be noticed.
        ins.ParamByName(QStringLiteral("dbl")).SetAsDouble(0.1 + 0.2);
        ins.ParamByName(QStringLiteral("f")).SetAsDouble(1.5);
        ins.ParamByName(QStringLiteral("vc")).SetAsString(QStringLiteral("Müller-Lüdenscheidt ß €"));
        ins.ParamByName(QStringLiteral("ch")).SetAsString(QStringLiteral("Ä"));
        // The length is given because the literal starts with a zero byte; without it the array
        // would be empty.
        ins.ParamByName(QStringLiteral("oct")).SetAsBytes(QByteArray("\x00\x01\xff\x80", 4));
        // This is day zero of the floating-point date form, which the check for 0.0 further down
        // uses.
        ins.ParamByName(QStringLiteral("dt")).SetAsDate(QDate(1899, 12, 30));
        ins.ParamByName(QStringLiteral("tm")).SetAsTime(QTime(23, 59, 59, 999));
        ins.ParamByName(QStringLiteral("ts")).SetAsQDateTime(stamp);
        ins.ParamByName(QStringLiteral("txt")).SetAsString(text);
        ins.ParamByName(QStringLiteral("bin")).SetAsBytes(bytes);
        ins.ParamByName(QStringLiteral("flag")).SetAsInteger(1);
        ins.Execute();
        EXPECT_EQ(ins.RowsAffected(), 1);
        // The same statement again with every value NULL.
        ins.ClearParams();
        // Only the two NOT NULL columns get a value again. The other fifteen stay NULL after
        // ClearParams and are the ones listed in the loop at the end of this test.
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(2);
        ins.ParamByName(QStringLiteral("flag")).SetAsInteger(0);
        ins.Execute();
        tr.Commit();
    }
    TFBTransaction tr(*db);
    TFBStatement sel(tr, QStringLiteral("select * from all_types where id = :id"));
    // The marker is written :id and looked up as "ID": parameter names ignore case, as field names
    // do.
    sel.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    sel.Execute();
    ASSERT_TRUE(sel.HasRow());
    EXPECT_EQ(sel.FieldByName(QStringLiteral("i")).AsInteger(), -2147483647);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("s")).AsInteger(), -32768);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("b")).AsInt64(), 9000000000000000001LL);
    // The type of the variant matters as well as the number: BIGINT comes as a 64-bit integer,
    // while the flag column, a domain over INTEGER, comes as a plain int.
    EXPECT_EQ(sel.FieldByName(QStringLiteral("b")).Value().typeId(), QMetaType::LongLong);
    EXPECT_DOUBLE_EQ(sel.FieldByName(QStringLiteral("n")).AsDouble(), 123456789.123456);
    EXPECT_DOUBLE_EQ(sel.FieldByName(QStringLiteral("d2")).AsDouble(), 1.15);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("d2")).AsString(), QStringLiteral("1.15"));
    EXPECT_DOUBLE_EQ(sel.FieldByName(QStringLiteral("dbl")).AsDouble(), 0.1 + 0.2);
    EXPECT_DOUBLE_EQ(sel.FieldByName(QStringLiteral("f")).AsDouble(), 1.5);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("vc")).AsString(), QStringLiteral("Müller-Lüdenscheidt ß €"));
    EXPECT_EQ(sel.FieldByName(QStringLiteral("ch")).AsString(), QStringLiteral("Ä")); // CHAR without its padding
    EXPECT_EQ(sel.FieldByName(QStringLiteral("oct")).AsBytes(), QByteArray("\x00\x01\xff\x80", 4));
    EXPECT_EQ(sel.FieldByName(QStringLiteral("dt")).AsDate(), QDate(1899, 12, 30));
    // A NULL date also reads as 0.0 in this form, as the NULL row shows for the timestamp. Only
    // IsNull can tell 30 December 1899 from no date.
    EXPECT_EQ(sel.FieldByName(QStringLiteral("dt")).AsDateTime(), 0.0);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("tm")).AsTime(), QTime(23, 59, 59, 999));
    EXPECT_EQ(sel.FieldByName(QStringLiteral("ts")).AsQDateTime(), stamp);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("ts")).AsDateTime(), EncodeDateTime(2024, 3, 31, 2, 30, 15, 123));
    EXPECT_EQ(sel.FieldByName(QStringLiteral("txt")).AsString(), text);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("bin")).AsBytes(), bytes);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("flag")).AsInteger(), 1);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("flag")).Value().typeId(), QMetaType::Int);

    // The statement is executed again with a new value, without being closed or prepared anew; the
    // fields must then show the second row.
    sel.ParamByName(QStringLiteral("id")).SetAsInteger(2);
    sel.Execute();
    ASSERT_TRUE(sel.HasRow());
    for (const char *name : {"i", "s", "b", "n", "d2", "dbl", "f", "vc", "ch", "oct", "dt", "tm", "ts", "txt", "bin"}) {
        const TFBField f = sel.FieldByName(QString::fromLatin1(name));
        EXPECT_TRUE(f.IsNull()) << name;
        EXPECT_FALSE(f.Value().isValid()) << name;
    }
    // On NULL the typed getters give a neutral value instead of throwing: 0, an empty string, 0.0
    // or an invalid date. Code that must know the difference has to ask IsNull.
    EXPECT_EQ(sel.FieldByName(QStringLiteral("i")).AsInteger(), 0);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("vc")).AsString(), QString());
    EXPECT_EQ(sel.FieldByName(QStringLiteral("ts")).AsDateTime(), 0.0);
    EXPECT_FALSE(sel.FieldByName(QStringLiteral("dt")).AsDate().isValid());
}

// Setters convert to the parameter's type; values that do not fit are refused before the
// server sees them.
TEST(FBStatement, ParameterConversions)
{
    auto db = TestDb::CreateLocal(QStringLiteral("conv"));
    CreateSchema(*db);
    TFBTransaction tr(*db);
    TFBStatement ins(tr, QStringLiteral("insert into all_types (id, i, n, vc, dt, ts, txt, flag) "
                                        "values (:id, :i, :n, :vc, :dt, :ts, :txt, 0)"));
    // Blanks around the digits are tolerated, unlike the letters in "12abc" below.
    ins.ParamByName(QStringLiteral("id")).SetAsString(QStringLiteral(" 7 "));
    ins.ParamByName(QStringLiteral("i")).SetAsDouble(2.5); // rounds half away from zero
    // The column keeps six decimals, so the text stands for 1.5 units of the last place. The half
    // is rounded up to 2 units, which is read back as 0.000002.
    ins.ParamByName(QStringLiteral("n")).SetAsString(QStringLiteral("0.0000015"));
    ins.ParamByName(QStringLiteral("vc")).SetAsInteger(42);
    // The target is a DATE, so the 18:00 is dropped and the day stays the same; it is not rounded
    // to the next one.
    ins.ParamByName(QStringLiteral("dt")).SetAsDateTime(EncodeDateTime(2023, 7, 1, 18, 0, 0));
    ins.ParamByName(QStringLiteral("ts")).SetValue(QVariant(QStringLiteral("2023-07-01 08:15:30")));
    ins.ParamByName(QStringLiteral("txt")).SetValue(QVariant(123));
    ins.Execute();

    // The row is not committed, but this statement belongs to the same transaction and therefore
    // sees it.
    TFBStatement sel(tr, QStringLiteral("select i, n, vc, dt, ts, txt from all_types where id = 7"));
    sel.Execute();
    ASSERT_TRUE(sel.HasRow());
    EXPECT_EQ(sel.Fields(0).AsInteger(), 3);
    EXPECT_DOUBLE_EQ(sel.Fields(1).AsDouble(), 0.000002);
    EXPECT_EQ(sel.Fields(2).AsInteger(), 42);
    EXPECT_EQ(sel.Fields(3).AsDate(), QDate(2023, 7, 1));
    EXPECT_EQ(sel.Fields(4).AsQDateTime(), QDateTime(QDate(2023, 7, 1), QTime(8, 15, 30), Qt::UTC));
    EXPECT_EQ(sel.Fields(5).AsString(), QStringLiteral("123"));

    struct TBad
    {
        const char *param;
        QVariant value;
    };
    const TBad bad[] = {
        {"i", QVariant(qlonglong(3000000000LL))},     // beyond INTEGER
        {"i", QVariant(QStringLiteral("12abc"))},     // not a number
        {"dt", QVariant(QStringLiteral("31.02.2023"))},  // not a date
        {"dt", QVariant(5)},                          // a number is no date
    };
    for (const TBad &b : bad) {
        // The exception must come from the setter itself, so a bad value is refused at the place
        // that supplied it and not later by Execute.
        EXPECT_THROW(ins.ParamByName(QString::fromLatin1(b.param)).SetValue(b.value), EDatabaseError)
            << b.param << " " << b.value.toString().toStdString();
    }
    EXPECT_THROW(ins.ParamByName(QStringLiteral("nosuch")), EDatabaseError);
    // A text longer than its column: the server refuses it (string truncation).
    ins.ParamByName(QStringLiteral("id")).SetAsInteger(8);
    // The id was changed to 8 first, because a second row 7 would fail on the primary key and hide
    // the error wanted here. The column takes 60 characters and this text has 61. Unlike the
    // values above, it passes the setter, and only Execute throws.
    ins.ParamByName(QStringLiteral("vc")).SetAsString(QString(61, QChar(0x00FC)));
    EXPECT_THROW(ins.Execute(), EFBError);
    EXPECT_THROW(sel.FieldByName(QStringLiteral("nosuch")), EDatabaseError);
}

// Numbers reach scaled and integer columns exactly as the program shows them: rounded half
// away from zero on their decimal form, never off by the double's binary error.
TEST(FBStatement, ScaledNumbersRoundOnTheirDecimalForm)
{
    auto db = TestDb::CreateLocal(QStringLiteral("scale"));
    TFBTransaction tr(*db);
    struct TCase
    {
        const char *type;
        QVariant value;
        const char *expected; // the column as text, from the server
    };
    // 1.005 shows the point of the table: the nearest double lies slightly below it, so rounding
    // the binary value would give 1.00. Rounding the decimal form "1.005" gives 1.01. The negative
    // cases show that halves go away from zero and not upwards: -2.5 becomes -3.
    const TCase cases[] = {
        {"decimal(9,2)", QVariant(1.005), "1.01"},
        {"decimal(9,2)", QVariant(-1.005), "-1.01"},
        {"decimal(9,2)", QVariant(QStringLiteral("-2.675")), "-2.68"},
        {"decimal(9,2)", QVariant(QStringLiteral("12")), "12.00"},
        {"decimal(9,2)", QVariant(0.004), "0.00"},
        {"numeric(15,6)", QVariant(0.1234565), "0.123457"},
        {"numeric(15,6)", QVariant(1e-7), "0.000000"},
        {"numeric(18,4)", QVariant(qlonglong(123456789012345LL)), "123456789012345.0000"},
        {"integer", QVariant(2.5), "3"},
        {"integer", QVariant(-2.5), "-3"},
        {"integer", QVariant(QStringLiteral("1e2")), "100"},
        {"smallint", QVariant(QStringLiteral("-32768")), "-32768"},
    };
    for (const TCase &c : cases) {
        // The inner cast gives the parameter its type, so the setter has to scale for exactly that
        // column type. The outer cast lets the server write the number it received, which keeps
        // the getters of this layer out of the comparison.
        TFBStatement st(tr, QStringLiteral("select cast(cast(:v as %1) as varchar(40)) from rdb$database")
                                .arg(QString::fromLatin1(c.type)));
        st.ParamByName(QStringLiteral("v")).SetValue(c.value);
        st.Execute();
        EXPECT_EQ(st.Fields(0).AsString(), QString::fromLatin1(c.expected)) << c.type << " " << c.value.toString().toStdString();
    }
    // SMALLINT ends at 32767, so 32768 is the first value too large. 1e300 does not fit even a
    // 64-bit integer, so the range has to be checked before the double is converted.
    TFBStatement st(tr, QStringLiteral("select cast(:v as smallint) from rdb$database"));
    EXPECT_THROW(st.ParamByName(QStringLiteral("v")).SetAsInteger(32768), EDatabaseError);
    EXPECT_THROW(st.ParamByName(QStringLiteral("v")).SetAsDouble(1e300), EDatabaseError);
}

// ":name" markers: the same name twice binds both places; literals, quoted identifiers and
// comments keep their colons.
TEST(FBStatement, NamedParametersOnTheServer)
{
    auto db = TestDb::CreateLocal(QStringLiteral("named"));
    db->ExecuteImmediate(QStringLiteral("create table \"T:X\" (a integer, \"B:C\" varchar(20))"));
    TFBTransaction tr(*db);
    // Only the first :a is a marker. The one inside the quotes is data and must be stored
    // unchanged, including its two dashes.
    TFBStatement ins(tr, QStringLiteral("insert into \"T:X\" (a, \"B:C\") values (:a, ':a -- not a param') "));
    ins.ParamByName(QStringLiteral("a")).SetAsInteger(5);
    ins.Execute();
    TFBStatement sel(tr, QStringLiteral("select a, \"B:C\" /* :b */ from \"T:X\" -- :c\n"
                                        "where a = :A and :a = a"));
    // The count is one of places, not of names: :A and :a are the same name but fill two places.
    // The markers in both comments add nothing.
    EXPECT_EQ(sel.ParamCount(), 2);
    sel.ParamByName(QStringLiteral("a")).SetAsInteger(4);
    sel.Execute();
    EXPECT_FALSE(sel.HasRow());
    // This run shows that both places are bound. If the second were left NULL, its comparison
    // could not be true and no row would come. The run with 4 would look the same either way.
    sel.ParamByName(QStringLiteral("a")).SetAsInteger(5);
    sel.Execute();
    ASSERT_TRUE(sel.HasRow());
    EXPECT_EQ(sel.Fields(0).AsInteger(), 5);
    EXPECT_EQ(sel.Fields(1).AsString(), QStringLiteral(":a -- not a param"));
    // The lookup also accepts the name with its leading colon.
    EXPECT_EQ(sel.ParamByName(QStringLiteral(":A")).Value().toInt(), 5);
}

// Cursors, rows affected, generators and a selectable procedure.
TEST(FBStatement, CursorsGeneratorsAndProcedures)
{
    auto db = TestDb::CreateLocal(QStringLiteral("cur"));
    CreateSchema(*db);
    // The :n in the body belongs to the procedure language. ExecuteImmediate has to pass such text
    // on as it stands and must not look for parameters in it.
    db->ExecuteImmediate(QStringLiteral(
        "create procedure squares (n integer) returns (k integer, sq bigint) as\n"
        "begin\n"
        "  k = 1;\n"
        "  while (k <= :n) do begin sq = k * k; suspend; k = k + 1; end\n"
        "end"));
    db->ExecuteImmediate(QStringLiteral(
        "create procedure add_one (x integer) returns (y integer) as begin y = x + 1; end"));

    // The generator is new, so the first draw gives 1. A step of 10 then gives 11, and the name is
    // found in either case. The inserts below draw from the same generator, which is why their ids
    // run from 12 to 16.
    EXPECT_EQ(db->GenId(QStringLiteral("gen_test_id")), 1);
    EXPECT_EQ(db->GenId(QStringLiteral("GEN_TEST_ID"), 10), 11);

    TFBTransaction tr(*db);
    TFBStatement ins(tr, QStringLiteral("insert into all_types (id, i) values (gen_id(gen_test_id, 1), :i)"));
    for (int i = 0; i < 5; ++i) {
        ins.ParamByName(QStringLiteral("i")).SetAsInteger(i * 10);
        ins.Execute();
    }
    TFBStatement upd(tr, QStringLiteral("update all_types set i = i + 1 where i >= :lim"));
    // The values so far are 0, 10, 20, 30 and 40. The limit 20 selects the last three, which
    // become 21, 31 and 41.
    upd.ParamByName(QStringLiteral("lim")).SetAsInteger(20);
    upd.Execute();
    EXPECT_EQ(upd.RowsAffected(), 3);

    TFBStatement sel(tr, QStringLiteral("select id, i from all_types order by id"));
    // Open does not stand on a row yet: the first Next gives the first one. After Execute, by
    // contrast, the fields can be read at once.
    sel.Open();
    QList<int> ids, values;
    while (sel.Next()) {
        ids.append(sel.FieldByName(QStringLiteral("ID")).AsInteger());
        values.append(sel.Fields(1).AsInteger());
    }
    // The Next that found no more rows has closed the cursor, so no Close is needed after a
    // complete loop.
    EXPECT_FALSE(sel.Active());
    EXPECT_EQ(ids, (QList<int>{12, 13, 14, 15, 16}));
    EXPECT_EQ(values, (QList<int>{0, 10, 21, 31, 41}));

    TFBStatement proc(tr, QStringLiteral("select k, sq from squares(:n)"));
    proc.ParamByName(QStringLiteral("n")).SetAsInteger(4);
    proc.Open();
    qint64 sum = 0;
    int rows = 0;
    while (proc.Next()) {
        sum += proc.FieldByName(QStringLiteral("SQ")).AsInt64();
        ++rows;
    }
    EXPECT_EQ(rows, 4);
    // 1 + 4 + 9 + 16, one row for each suspend.
    EXPECT_EQ(sum, 30);

    // The output value of an executed procedure is read like a field of a single row, without Open
    // and Next. The insert with a returning clause below works the same way.
    TFBStatement exec(tr, QStringLiteral("execute procedure add_one(:x)"));
    exec.ParamByName(QStringLiteral("x")).SetAsInteger(41);
    exec.Execute();
    EXPECT_EQ(exec.FieldByName(QStringLiteral("Y")).AsInteger(), 42);

    TFBStatement ret(tr, QStringLiteral("insert into all_types (id, i) values (100, 1) returning id, i"));
    ret.Execute();
    EXPECT_EQ(ret.FieldByName(QStringLiteral("id")).AsInteger(), 100);
}

// Two transactions on one attachment: a snapshot keeps its view, read committed sees commits.
TEST(FBTransaction, SnapshotVersusReadCommitted)
{
    auto db = TestDb::CreateLocal(QStringLiteral("iso"));
    db->ExecuteImmediate(QStringLiteral("create table t (a integer)"));
    TFBTransaction snapshot(*db, TFBIsolation::Snapshot);
    TFBTransaction readCommitted(*db, TFBIsolation::ReadCommitted);
    TFBTransaction writer(*db, TFBIsolation::Snapshot);
    const QString count = QStringLiteral("select count(*) from t");
    TFBStatement inSnapshot(snapshot, count);
    TFBStatement inReadCommitted(readCommitted, count);
    // Both counts run before the insert so that the snapshot exists by then. One begun after the
    // writer's commit would already include the new row, and the later checks would prove nothing.
    inSnapshot.Execute();
    inReadCommitted.Execute();
    EXPECT_EQ(inSnapshot.Fields(0).AsInteger(), 0);

    TFBStatement ins(writer, QStringLiteral("insert into t (a) values (1)"));
    ins.Execute();
    inReadCommitted.Execute();
    EXPECT_EQ(inReadCommitted.Fields(0).AsInteger(), 0); // not committed yet
    writer.Commit();

    // The same two statements run again after the commit, so the different results come from the
    // isolation of their transactions alone.
    inSnapshot.Execute();
    inReadCommitted.Execute();
    EXPECT_EQ(inSnapshot.Fields(0).AsInteger(), 0);
    EXPECT_EQ(inReadCommitted.Fields(0).AsInteger(), 1);
    snapshot.CommitRetaining(); // keeps the snapshot's view
    inSnapshot.Execute();
    EXPECT_EQ(inSnapshot.Fields(0).AsInteger(), 0);
    EXPECT_TRUE(snapshot.InTransaction());
    snapshot.Commit(); // the next start takes a fresh view
    // The transaction was ended by Commit and no explicit start follows: executing a statement
    // starts it again.
    inSnapshot.Execute();
    EXPECT_EQ(inSnapshot.Fields(0).AsInteger(), 1);
}

// A duplicate key raises with its error codes; the work of a transaction left by an
// exception is rolled back.
TEST(FBTransaction, DuplicateKeyAndRollbackOnException)
{
    auto db = TestDb::CreateLocal(QStringLiteral("dup"));
    db->ExecuteImmediate(QStringLiteral("create table t (id integer not null primary key, u varchar(10))"));
    // The second column is protected by a bare index, the first by a primary key constraint. The
    // server reports the two violations with different error codes, so the test needs both.
    db->ExecuteImmediate(QStringLiteral("create unique index t_u on t (u)"));
    {
        TFBTransaction tr(*db);
        TFBStatement ins(tr, QStringLiteral("insert into t (id, u) values (:id, :u)"));
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(1);
        ins.ParamByName(QStringLiteral("u")).SetAsString(QStringLiteral("a"));
        ins.Execute();
        tr.Commit();
    }
    struct TCase
    {
        int id;
        const char *u;
        int gdsCode;
    };
    // Each case breaks exactly one rule: id 1 exists but "b" is new, and id 2 is new but "a"
    // exists. The SQLCODE is -803 for both, so only the GDS code tells them apart.
    for (const TCase &c : {TCase{1, "b", FBErrorCodes::UniqueKeyViolation}, TCase{2, "a", FBErrorCodes::NoDup}}) {
        TFBTransaction tr(*db);
        TFBStatement ins(tr, QStringLiteral("insert into t (id, u) values (:id, :u)"));
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(c.id);
        ins.ParamByName(QStringLiteral("u")).SetAsString(QString::fromLatin1(c.u));
        try {
            ins.Execute();
            FAIL() << "duplicate accepted";
        } catch (const EFBError &e) {
            EXPECT_EQ(e.GdsCode(), c.gdsCode) << e.what();
            EXPECT_EQ(e.SqlCode(), -803);
            EXPECT_EQ(e.SqlState(), QStringLiteral("23000"));
            // The error names its statement as written, and the client's text of the SQLCODE.
            EXPECT_EQ(e.SQL(), QStringLiteral("insert into t (id, u) values (:id, :u)"));
            EXPECT_TRUE(e.SqlMessage().contains(QStringLiteral("duplicate"))) << e.SqlMessage().toStdString();
        }
    }
    // A statement the server cannot prepare names itself too; errors outside statements do not.
    {
        TFBTransaction tr(*db);
        // The constructor stands outside the try block because it does not contact the server with
        // this text; the error comes when Execute prepares it.
        TFBStatement bad(tr, QStringLiteral("select nothing from nowhere"));
        try {
            bad.Execute();
            FAIL() << "prepared";
        } catch (const EFBError &e) {
            EXPECT_EQ(e.SQL(), QStringLiteral("select nothing from nowhere"));
        }
        try {
            db->ExecuteImmediate(QStringLiteral("drop table nowhere"));
            FAIL() << "dropped";
        } catch (const EFBError &e) {
            EXPECT_TRUE(e.SQL().isEmpty());
        }
    }

    auto writeAndFail = [&]() {
        TFBTransaction tr(*db, TFBIsolation::Snapshot);
        TFBStatement ins(tr, QStringLiteral("insert into t (id, u) values (:id, :u)"));
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(10);
        ins.ParamByName(QStringLiteral("u")).SetAsString(QStringLiteral("x"));
        ins.Execute();
        // At this point row 10 is inserted but not committed. The exception skips the Commit, and
        // the destructor of the transaction has to take the row back.
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(1); // duplicate: throws, tr goes out of scope
        ins.Execute();
        tr.Commit();
    };
    EXPECT_THROW(writeAndFail(), EFBError);
    TFBTransaction check(*db);
    TFBStatement count(check, QStringLiteral("select count(*) from t"));
    count.Execute();
    // The one row left is the one committed at the start of the test. A count of 2 would mean that
    // row 10 outlived its transaction.
    EXPECT_EQ(count.Fields(0).AsInteger(), 1);
}

// A database without character set, read on a NONE attachment: text columns give the stored
// bytes undecoded (8-bit text of older programs), whatever code page wrote them.
TEST(FBConnection, NoneCharacterSetKeepsTheBytes)
{
    auto db = std::make_unique<TFBConnection>();
    // The connection is set up by hand because the character sets have to be chosen before the
    // database is created.
    db->SetDatabase(TestDb::NewLocalPath(QStringLiteral("none")));
    db->SetUserName(QStringLiteral("SYSDBA"));
    db->SetCharSet(QStringLiteral("NONE"));
    db->SetDefaultCharSet(QStringLiteral("NONE"));
    db->CreateDatabase();
    db->ExecuteImmediate(QStringLiteral("create table t (vc varchar(10), ch char(6), txt blob sub_type text, i integer)"));
    // Hexadecimal literals store exact bytes, whatever encoding this source or the attachment
    // uses. The first is "Müller" with the single byte FC for ü, as Windows-1252 writes it.
    db->ExecuteImmediate(QStringLiteral("insert into t values (x'4DFC6C6C6572', x'E8E9', x'41E80D0A42', 12)"));
    db->ExecuteImmediate(QStringLiteral("insert into t values (null, null, null, null)"));
    TFBTransaction tr(*db);
    TFBStatement st(tr, QStringLiteral("select rdb$character_set_name from rdb$database"));
    st.Execute();
    EXPECT_EQ(st.Fields(0).AsString().trimmed(), QStringLiteral("NONE"));
    // The statement object is used again with a new text. Sorting NULL last puts the filled row
    // first, so the first Next must give the bytes and the second the NULL row.
    st.SetSQL(QStringLiteral("select vc, ch, txt, i from t order by i nulls last"));
    st.Open();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Fields(0).AsRawBytes(), QByteArray("M\xFCller"));
    EXPECT_EQ(st.Fields(1).AsRawBytes(), QByteArray("\xE8\xE9")); // CHAR without its padding
    EXPECT_EQ(st.Fields(2).AsRawBytes(), QByteArray("A\xE8\r\nB"));
    // A number has no stored text, so the raw form of an integer is its decimal digits.
    EXPECT_EQ(st.Fields(3).AsRawBytes(), QByteArray("12"));
    EXPECT_NE(st.Fields(0).AsString(), QStringLiteral("Müller")); // not UTF-8: decoding loses it
    ASSERT_TRUE(st.Next());
    // NULL gives a null array and not merely an empty one, so a caller can still tell it from an
    // empty text.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(st.Fields(i).AsRawBytes().isNull());
}

// Disconnecting with open work rolls it back and leaves the objects usable for errors only.
TEST(FBConnection, DisconnectReleasesOpenWork)
{
    auto db = TestDb::CreateLocal(QStringLiteral("disc"));
    db->ExecuteImmediate(QStringLiteral("create table t (a integer)"));
    const QString path = db->Database();
    TFBTransaction tr(*db);
    TFBStatement ins(tr, QStringLiteral("insert into t values (1)"));
    // Two kinds of open work exist when the connection goes: an uncommitted insert here and an
    // open cursor below.
    ins.Execute();
    TFBStatement sel(tr, QStringLiteral("select a from t"));
    sel.Open();
    db->Disconnect();
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_FALSE(sel.Active());
    // Transaction and statement still exist as objects, but using them raises an error instead of
    // reaching for the closed attachment.
    EXPECT_THROW(sel.Open(), EDatabaseError);

    db->Connect();
    TFBTransaction tr2(*db);
    TFBStatement count(tr2, QStringLiteral("select count(*) from t"));
    count.Execute();
    // The table was created and committed earlier, while the insert was still pending. Zero rows
    // show that disconnecting did not commit it.
    EXPECT_EQ(count.Fields(0).AsInteger(), 0);
}

// Identifiers are drawn outside the caller's transaction: a rolled-back store never gives one
// back, and drawing goes on after the connection was closed and opened again.
TEST(FBConnection, GenIdOutsideTransactionsAndAcrossReconnects)
{
    auto db = TestDb::CreateLocal(QStringLiteral("gen"));
    db->ExecuteImmediate(QStringLiteral("create sequence gen_rows_id"));
    db->ExecuteImmediate(QStringLiteral("create table drawn (id integer primary key)"));
    {
        TFBTransaction tr(*db, TFBIsolation::Snapshot);
        TFBStatement ins(tr, QStringLiteral("insert into drawn (id) values (:id)"));
        for (int i = 1; i <= 570; ++i) {
            const qint64 id = db->GenId(QStringLiteral("gen_rows_id"));
            // Each value must follow the last without a gap, so drawing may not skip or reserve
            // numbers that a caller can notice. ASSERT stops at the first mismatch instead of
            // reporting hundreds.
            ASSERT_EQ(id, i);
            ins.ParamByName(QStringLiteral("id")).SetAsInt64(id);
            ins.Execute();
        }
        tr.Rollback();
    }
    // A step of 0 reads the current value without moving it. It is still 570 although the rows
    // that used the numbers were rolled back.
    EXPECT_EQ(db->GenId(QStringLiteral("gen_rows_id"), 0), 570);
    EXPECT_EQ(db->GenId(QStringLiteral("Gen_Rows_Id"), 30), 600);

    db->Disconnect();
    EXPECT_THROW(db->GenId(QStringLiteral("gen_rows_id")), EDatabaseError);
    db->Connect();
    // The value lives in the database and not in the connection object, so counting goes on from
    // 600 after the reconnect.
    EXPECT_EQ(db->GenId(QStringLiteral("gen_rows_id")), 601);
    // The drawing transaction holds nothing back: other work commits and reads as before.
    db->ExecuteImmediate(QStringLiteral("insert into drawn (id) values (1)"));
    // The insert of id 1 just before could succeed only because the rollback removed the 570 rows;
    // otherwise the primary key would have refused it.
    TFBTransaction read(*db);
    TFBStatement count(read, QStringLiteral("select count(*) from drawn"));
    count.Execute();
    EXPECT_EQ(count.Fields(0).AsInteger(), 1);
}

// Server mode: the same layer over TCP against the private test server.
TEST(FBRemote, CreateWriteReadDrop)
{
    QVU_REQUIRE_FB_SERVER();
    auto db = TestDb::CreateRemote(QStringLiteral("remote"));
    EXPECT_FALSE(db->IsLocal());
    CreateSchema(*db);
    const QString text = BigText();
    const QByteArray bytes = AllBytes(10);
    {
        TFBTransaction tr(*db, TFBIsolation::Snapshot);
        // The flag column is left out, so its domain default of 0 satisfies NOT NULL. The id comes
        // from the new generator and is therefore 1.
        TFBStatement ins(tr, QStringLiteral("insert into all_types (id, vc, txt, bin, ts, n) "
                                            "values (gen_id(gen_test_id, 1), :vc, :txt, :bin, :ts, :n)"));
        ins.ParamByName(QStringLiteral("vc")).SetAsString(QStringLiteral("Größe"));
        ins.ParamByName(QStringLiteral("txt")).SetAsString(text);
        ins.ParamByName(QStringLiteral("bin")).SetAsBytes(bytes);
        ins.ParamByName(QStringLiteral("ts")).SetAsDateTime(EncodeDateTime(2024, 1, 2, 3, 4, 5));
        ins.ParamByName(QStringLiteral("n")).SetAsDouble(-0.5);
        ins.Execute();
        tr.Commit();
    }
    TFBTransaction tr(*db);
    // The condition leaves one row of the monitoring table, so the product with the single stored
    // row is one row that carries the protocol of this attachment along.
    TFBStatement sel(tr, QStringLiteral("select a.*, m.mon$remote_protocol from all_types a, mon$attachments m "
                                        "where m.mon$attachment_id = current_connection"));
    sel.Execute();
    ASSERT_TRUE(sel.HasRow());
    EXPECT_EQ(sel.FieldByName(QStringLiteral("id")).AsInteger(), 1);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("vc")).AsString(), QStringLiteral("Größe"));
    EXPECT_EQ(sel.FieldByName(QStringLiteral("txt")).AsString(), text);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("bin")).AsBytes(), bytes);
    EXPECT_EQ(sel.FieldByName(QStringLiteral("ts")).AsDateTime(), EncodeDateTime(2024, 1, 2, 3, 4, 5));
    EXPECT_DOUBLE_EQ(sel.FieldByName(QStringLiteral("n")).AsDouble(), -0.5);
    EXPECT_TRUE(sel.FieldByName(QStringLiteral("mon$remote_protocol")).AsString().startsWith(QLatin1String("TCP")));
    // Statement and transaction are released before the drop, so that nothing of this attachment
    // still uses the database when it is deleted.
    sel.Unprepare();
    tr.Commit();
    db->DropDatabase();
}

// Over the server, with the programs' waiter that the test main installs, a cursor's rows are
// fetched ahead in blocks: every row comes once and in order across the blocks, the text blob of
// a row fetched ahead is still read, another statement of the transaction runs between two rows,
// and the cursor is active until Next() said the end; a cursor closed early gives nothing more.
TEST(FBRemote, RowsFetchedAheadComeWholeAndInOrder)
{
    QVU_REQUIRE_FB_SERVER();
    auto db = TestDb::CreateRemote(QStringLiteral("blocks"));
    db->ExecuteImmediate(QStringLiteral("create table r (id integer not null primary key, note blob sub_type text)"));
    // The loop runs inside the server, which fills the table with one call instead of 3000. The :i
    // markers are variables of the block and not parameters of this layer.
    db->ExecuteImmediate(QStringLiteral("execute block as declare i integer = 1; begin while (i <= 3000) do begin "
                                        "insert into r values (:i, 'Zeile ' || :i); i = i + 1; end end"));
    TFBTransaction tr(*db);
    TFBStatement all(tr, QStringLiteral("select id, note from r order by id"));
    TFBStatement upTo(tr, QStringLiteral("select count(*) from r where id <= :id"));
    all.Open();
    int expected = 1;
    while (all.Next()) {
        ASSERT_EQ(all.Fields(0).AsInteger(), expected);
        // True for rows 1, 701, 1401, 2101 and 2801. At these points the blob is read and a second
        // statement runs in the same transaction, which must not disturb the open cursor.
        if (expected % 700 == 1) {
            EXPECT_EQ(all.Fields(1).AsString(), QStringLiteral("Zeile %1").arg(expected));
            upTo.ParamByName(QStringLiteral("id")).SetAsInteger(expected);
            upTo.Execute();
            // The ids have no gaps, so the number of rows up to an id equals the id.
            EXPECT_EQ(upTo.Fields(0).AsInteger(), expected);
        }
        EXPECT_TRUE(all.Active());
        ++expected;
    }
    // The counter is raised after each row, so it ends one above the 3000 rows read.
    EXPECT_EQ(expected, 3001);
    EXPECT_FALSE(all.Active());
    // Asking again after the end is allowed and gives false again; it raises no error.
    EXPECT_FALSE(all.Next());

    all.Open();
    ASSERT_TRUE(all.Next());
    // The cursor is closed after one row, when more may already have been fetched. Such rows must
    // not come out of a later Next.
    all.Close();
    EXPECT_FALSE(all.Active());
    EXPECT_FALSE(all.Next());
    all.Unprepare();
    upTo.Unprepare();
    tr.Commit();
    db->DropDatabase();
}

TEST(FBRemote, WrongPasswordIsRefused)
{
    QVU_REQUIRE_FB_SERVER();
    auto db = TestDb::CreateRemote(QStringLiteral("pw"));
    const QString path = db->Database();
    db->Disconnect();
    auto other = TestDb::RemoteConnection(path);
    // The database is known to be reachable with the proper password, since it was just created.
    // The added letter is the only difference, so a refusal can only concern the login.
    other->SetPassword(TestDb::ServerPassword() + QStringLiteral("x"));
    try {
        other->Connect();
        FAIL() << "wrong password accepted";
    } catch (const EFBError &e) {
        // Both the server's own code and the standard SQLSTATE for a refused authorization are
        // checked, so callers can rely on either.
        EXPECT_EQ(e.GdsCode(), FBErrorCodes::LoginFailed) << e.what();
        EXPECT_EQ(e.SqlState(), QStringLiteral("28000"));
    }
}

// A reading taken in the spring-forward hour keeps its wall-clock time whatever the zone of
// the machine: nothing in the layer goes through local time.
TEST(FBStatement, TimestampsKeepTheirWallClockInAnyZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // The guard also runs when an ASSERT leaves the test early, so later tests do not inherit the
    // zone. A null array means that TZ was not set at all, which differs from set but empty. tzset
    // makes the C library read the changed variable.
    auto restore = qScopeGuard([&] {
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        ::tzset();
    });
    auto db = TestDb::CreateLocal(QStringLiteral("tz"));
    db->ExecuteImmediate(QStringLiteral("create table t (id integer, ts timestamp)"));
    TFBTransaction tr(*db);
    TFBStatement ins(tr, QStringLiteral("insert into t (id, ts) values (:id, :ts)"));
    const QDateTime gapLocal(QDate(2024, 3, 31), QTime(2, 30));
    ASSERT_FALSE(gapLocal.isValid()); // Qt has no such local time here
    ins.ParamByName(QStringLiteral("id")).SetAsInteger(1);
    // An invalid QDateTime still holds the date and time it was built from. The setter has to use
    // these two parts; converting through the instant would move or lose the hour.
    ins.ParamByName(QStringLiteral("ts")).SetAsQDateTime(gapLocal);
    ins.Execute();
    ins.ParamByName(QStringLiteral("id")).SetAsInteger(2);
    // The second row takes the other way in, as a floating-point date, with 02:45 in the same
    // missing hour.
    ins.ParamByName(QStringLiteral("ts")).SetAsDateTime(EncodeDateTime(2024, 3, 31, 2, 45, 0));
    ins.Execute();
    TFBStatement sel(tr, QStringLiteral("select ts from t order by id"));
    sel.Open();
    ASSERT_TRUE(sel.Next());
    EXPECT_EQ(sel.Fields(0).AsDateTime(), EncodeDateTime(2024, 3, 31, 2, 30, 0));
    EXPECT_EQ(sel.Fields(0).AsQDateTime().time(), QTime(2, 30));
    ASSERT_TRUE(sel.Next());
    // The text form shows the same clock time, and no fraction appears when the milliseconds are
    // zero.
    EXPECT_EQ(sel.Fields(0).AsString(), QStringLiteral("2024-03-31 02:45:00"));
}
