// The Firebird database class: literals, LIKE conditions, transactions, queries, scripts, data
// scripts, connecting with a fallback character set, attached users and index statistics.
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/dbadmin/QvuDbStructure.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/db/QvuFBStatement.h"
#include "DbAdminTestSupport.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>

namespace {

using DbAdminTest::Rows;

// Calls through this pointer reach the Firebird overrides; a call written as Db()->TDb::Name()
// bypasses them and runs the base class version, which several tests compare with it.
TDbClass Db() { return TDbIbc::Class(); }


// The column "lower" exists in lower case and so has to be quoted wherever it is named. The two
// blob columns differ in how a data script carries them: text stands in the row's statement,
// binary content follows in separate updates.
const char *const DataTable =
    "create table DATA (ID integer not null primary key, NAME varchar(40), \"lower\" varchar(10), "
    "AMOUNT numeric(9,2), D date, T time, TS timestamp, FLAG boolean, MEMO blob sub_type text, "
    "BIN blob sub_type binary)";

// A database with the data table, filled with Rows rows (when Rows > 0).
QString DataDatabase(const QString &hint, int rows)
{
    const QString path = TestDb::NewLocalPath(hint);
    TFBConnection db;
    db.SetDatabase(path);
    db.CreateDatabase();
    db.ExecuteImmediate(QString::fromLatin1(DataTable));
    // With zero rows the table stays empty, ready to receive a replayed script.
    if (rows > 0) {
        TFBTransaction tr(db, TFBIsolation::Snapshot);
        TFBStatement st(tr, QStringLiteral("insert into DATA values (:id, :name, :lower, :amount, :d, :t, :ts, :flag, "
                                           ":memo, :bin)"));
        for (int i = 1; i <= rows; ++i) {
            st.ParamByName(QStringLiteral("id")).SetAsInteger(i);
            // The apostrophe has to be doubled in a literal and the umlaut has to survive the
            // character set conversion, so each row tests quoting and encoding together.
            st.ParamByName(QStringLiteral("name")).SetAsString(QStringLiteral("O'Brien Müller %1").arg(i));
            st.ParamByName(QStringLiteral("lower")).SetAsString(QStringLiteral("l%1").arg(i));
            // Each seventh amount is null. The others run from -98.75 in row 1 through 0 in row 80
            // into positive values, so sign, zero and decimals all occur.
            if (i % 7 == 0)
                st.ParamByName(QStringLiteral("amount")).SetNull();
            else
                st.ParamByName(QStringLiteral("amount")).SetAsDouble(i * 1.25 - 100);
            st.ParamByName(QStringLiteral("d")).SetAsDate(QDate(2024, 1, 1).addDays(i));
            st.ParamByName(QStringLiteral("t")).SetAsTime(QTime(8, 30, 15).addSecs(i));
            // The remainder keeps the seconds within 0 to 59; a larger value would make the QTime
            // invalid.
            st.ParamByName(QStringLiteral("ts")).SetAsQDateTime(QDateTime(QDate(2023, 3, 15), QTime(6, 0, i % 60)));
            st.ParamByName(QStringLiteral("flag")).SetAsBoolean(i % 2 == 0);
            st.ParamByName(QStringLiteral("memo")).SetAsString(QStringLiteral("line 1\nline 2 'quoted' %1").arg(i));
            // Row i holds i bytes of value i, so the content grows up to 249 bytes and covers
            // values that are not valid text. Each fifth row is null, row 250 included.
            if (i % 5 == 0)
                st.ParamByName(QStringLiteral("bin")).SetNull();
            else
                st.ParamByName(QStringLiteral("bin")).SetAsBytes(QByteArray(i, char(i)));
            st.Execute();
        }
        // Callers open the file with connections of their own, so the rows must be committed
        // before the path is returned.
        tr.Commit();
    }
    return path;
}

// Runs the input through Firebird's own command line tool, which checks a script independently of
// the classes under test. The option -bail stops at the first error instead of going on, and the
// UTF8 character set matches the encoding of the data scripts.
QString IsqlUtf8(const QString &database, const QString &input)
{
    return ProductDb::RunTool(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"),
                                                          QStringLiteral("UTF8"), QStringLiteral("-user"),
                                                          QStringLiteral("SYSDBA"), database},
                              input);
}

// Returns the script as text; an empty select stands for all rows in key order. The key is passed
// as "id" although the column is ID, so the tests also depend on key names being matched without
// regard to case.
QString DataScript(TFBConnection &db, int mode, int commitEvery, const QString &select = QString())
{
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    MakeDataScriptFromSql(Db(), &db, select.isEmpty() ? QStringLiteral("select * from DATA order by ID") : select,
                          QStringLiteral("DATA"), {QStringLiteral("id")}, mode, script, 65001, commitEvery, {});
    return QString::fromUtf8(script.data());
}

// The fixed order lets two databases be compared row by row as plain lists.
const QString AllRows = QStringLiteral("select * from DATA order by ID");

} // namespace

TEST(Ibc, Literals)
{
    // The literals are computed while the table is being built; the name just identifies a failing
    // case in the message.
    struct TCase
    {
        const char *name;
        QString actual, expected;
    };
    const TDb &db = *Db();
    // The last argument turns an empty or zero value into NULL: SqlStr(0, true) gives NULL, but
    // SqlStr(-42, false) gives -42. Date values count days, with the time as the fraction.
    // SqlStrDateTime picks the literal from the parts present: 0.5 has no day and gives a time,
    // 45000.0 has no fraction and gives a date, 45000.25 gives both, with a quarter of a day as
    // 06:00. The last case calls the base class, where true is 1 instead of the Firebird word.
    const TCase cases[] = {
        {"string", db.SqlStr(QStringLiteral("O'Neil"), false), "'O''Neil'"},
        {"empty null", db.SqlStr(QString(), true), "NULL"},
        {"empty", db.SqlStr(QString(), false), "''"},
        {"int", db.SqlStr(-42, false), "-42"},
        {"int null", db.SqlStr(0, true), "NULL"},
        {"int64", db.SqlStr(qint64(9000000000LL), false), "9000000000"},
        {"double", db.SqlStrDouble(2.50, 5, false), "2.5"},
        {"double null", db.SqlStrDouble(0, 3, true), "NULL"},
        {"double zero", db.SqlStrDouble(0, 3, false), "0"},
        {"double many decimals", db.SqlStrDouble(1.0 / 3, 0, false), "0.3333333333"},
        {"bool", db.SqlStrBool(true, true), "true"},
        {"bool null", db.SqlStrBool(false, true), "NULL"},
        {"bool false", db.SqlStrBool(false, false), "false"},
        {"time", db.SqlStrDateTime(0.5, false), "'12:00:00.0000'"},
        {"date", db.SqlStrDateTime(45000.0, false), "'2023-03-15'"},
        {"date time", db.SqlStrDateTime(45000.25, false), "'2023-03-15 06:00:00'"},
        {"date time null", db.SqlStrDateTime(0, true), "NULL"},
        {"date only", db.SqlStrDate(45000.75, false), "'2023-03-15'"},
        {"time ms", db.SqlStrTime(EncodeTime(6, 5, 4, 321), true, false), "'06:05:04.321'"},
        {"time plain", db.SqlStrTime(45000.25, false, false), "'06:00:00'"},
        {"base bool", TDbIbc::Class()->TDb::SqlStrBool(true, false), "1"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(Ibc, LikeConditions)
{
    // Holds one search text with both expected conditions: base is the general SQL of TDb, ibc the
    // form that the Firebird class prefers.
    struct TCase
    {
        const char *text;
        TPrepareSearchStrOptions options;
        const char *base;
        const char *ibc;
    };
    // A star is the user's wildcard, and a text without one is compared for equality. For
    // Firebird, a star just at the end becomes "starting with" and stars at both ends become
    // "containing"; neither needs an escape, so 'a_b' stays as typed. A star in the middle, as in
    // a*b, falls back to "like". There a literal % or _ is escaped with a backslash, or with @
    // when the text itself contains a backslash. The wildcard options add stars after trimming,
    // but "5%*" shows that a star already typed takes precedence over them.
    const TCase cases[] = {
        {"abc", {}, "NAME = 'abc'", "NAME = 'abc'"},
        {"a_b*", {}, "NAME like 'a\\_b%' escape '\\'", "NAME starting with 'a_b'"},
        {"**", {}, "NAME like '%'", "NAME like '%'"},
        {"x*", {ppsoUpper}, "upper (NAME) like upper ('x%')", "upper (NAME) starting with upper ('x')"},
        {"*mid*", {}, "NAME like '%mid%'", "NAME containing 'mid'"},
        {"  o'n  ", {ppsoWildcardLeft, ppsoWildcardRight}, "NAME like '%o''n%'", "NAME containing 'o''n'"},
        {"a*b", {}, "NAME like 'a%b'", "NAME like 'a%b'"},
        {"5%*", {ppsoWildcardLeft}, "NAME like '5\\%%' escape '\\'", "NAME starting with '5%'"},
        {"\\%*x*", {}, "NAME like '\\@%%x%' escape '@'", "NAME like '\\@%%x%' escape '@'"},
        {" a ", {ppsoUntrimmed}, "NAME = ' a '", "NAME = ' a '"},
    };
    for (const TCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The qualified call skips the virtual override, so both versions are checked on the same
        // input.
        EXPECT_EQ(Db()->TDb::LikeExpr(QStringLiteral("NAME"), text, c.options), QString::fromUtf8(c.base)) << c.text;
        EXPECT_EQ(Db()->LikeExpr(QStringLiteral("NAME"), text, c.options), QString::fromUtf8(c.ibc)) << c.text;
    }
    // All eleven escape characters taken: the control character 27.
    const QString all = QStringLiteral("\\@!#$&+-./=_*");
    // The underscore needs an escape, but each candidate already occurs in the text. A control
    // character is not written inside the literal, so the pattern is split in front of the
    // underscore and joined with ascii_char (27).
    EXPECT_EQ(Db()->TDb::LikeExpr(QStringLiteral("N"), all, {}),
              QStringLiteral("N like '\\@!#$&+-./=' || ascii_char (27) || '_%' escape ascii_char (27)"));
}

TEST(Ibc, SmallRoutines)
{
    int line = -1, col = -1;
    struct TCase
    {
        const char *msg;
        int line, col;
    };
    // The position is found wherever it stands in the message and in several spellings. The two
    // variables keep their values between cases, so the third one proves that a message without a
    // position resets 12 and 7 to 0.
    const TCase positions[] = {
        {"Dynamic SQL Error\r\n-SQL error code = -104\r\n-Token unknown - line 3, column 14\r\n-FROMM", 3, 14},
        {"Error at Line: 12 Col: 7", 12, 7},
        {"no position here", 0, 0},
        {"-Column unknown\n-X\n-At line 2, column 5", 2, 5},
    };
    for (const TCase &c : positions) {
        Db()->ErrorPosition(QString::fromUtf8(c.msg), line, col);
        EXPECT_EQ(line, c.line) << c.msg;
        EXPECT_EQ(col, c.col) << c.msg;
    }
    // The list is extended in place: the first condition brings the "where" line, later ones are
    // joined with "and". The parentheses keep a condition that contains "or" from changing the
    // meaning of the whole.
    QStringList lines{QStringLiteral("select * from t")};
    AddSqlCondition(lines, QStringLiteral("a = 1"));
    AddSqlCondition(lines, QStringLiteral("b = 2"));
    EXPECT_EQ(lines, (QStringList{"select * from t", "where", "  (a = 1)", "  and (b = 2)"}));
    // The second argument is the step. A step of 1 draws a new number, while 0 reads the current
    // value without advancing the generator.
    EXPECT_EQ(Db()->SequenceSql(QStringLiteral("GEN_X"), 1), QStringLiteral("GEN_ID (GEN_X, 1)"));
    EXPECT_EQ(Db()->SequenceSelect(QStringLiteral("GEN_X"), 0), QStringLiteral("select gen_id (GEN_X, 0) from rdb$database"));
    EXPECT_EQ(DbAccessLibKindName(Db()->DbAccessLib()), QStringLiteral("Firebird"));
    // Parts that differ just in case count as one, and the mixed spelling John is kept although
    // JOHN comes first. The next call shows that an empty part leaves no stray separator.
    EXPECT_EQ(JoinDistinctParts(QStringLiteral("JOHN"), QStringLiteral("John"), QStringLiteral("john"), QStringLiteral(" - ")),
              QStringLiteral("John"));
    EXPECT_EQ(JoinDistinctParts(QStringLiteral("Anna Berg"), QString(), QStringLiteral("anna"), QStringLiteral(" - ")),
              QStringLiteral("Anna Berg - anna"));
    // The base version gets no transaction here, so its answer cannot come from preparing the
    // statement on a server, as the transaction passed to the Firebird version in the next test
    // allows.
    EXPECT_TRUE(Db()->TDb::QueryIsSelect({QStringLiteral("  WITH  RECURSIVE x as (select 1 from rdb$database)")}, nullptr));
    EXPECT_FALSE(Db()->TDb::QueryIsSelect({QStringLiteral("with x as (select 1 a from rdb$database) select a from x")}, nullptr));
}

TEST(Ibc, TransactionsAndQueries)
{
    auto conn = TestDb::CreateLocal(QStringLiteral("queries"));
    conn->ExecuteImmediate(QStringLiteral("create table T (ID integer not null primary key, S varchar(10))"));
    conn->ExecuteImmediate(QStringLiteral("insert into T values (1, 'a')"));
    conn->ExecuteImmediate(QStringLiteral("insert into T values (2, 'b')"));

    struct TIso
    {
        TIsolation isolation;
        bool readOnly;
        TFBIsolation expected;
    };
    // Firebird has no dirty reads, so read uncommitted becomes read committed. Repeatable read and
    // serializable share a mapping: a snapshot when writing is allowed, consistency when the
    // transaction is read-only.
    const TIso isolations[] = {
        {tiReadUncommitted, false, TFBIsolation::ReadCommitted}, {tiReadCommitted, true, TFBIsolation::ReadCommitted},
        {tiRepeatableRead, false, TFBIsolation::Snapshot},       {tiRepeatableRead, true, TFBIsolation::Consistency},
        {tiSerializable, false, TFBIsolation::Snapshot},         {tiSerializable, true, TFBIsolation::Consistency},
    };
    for (const TIso &i : isolations) {
        // CreateTransaction hands the object to the caller, who has to free it; here the smart
        // pointer does so at the end of each round.
        std::unique_ptr<TFBTransaction> tr(Db()->CreateTransaction(conn.get(), i.isolation, i.readOnly));
        EXPECT_EQ(tr->Isolation(), i.expected) << int(i.isolation) << i.readOnly;
        EXPECT_EQ(tr->ReadOnly(), i.readOnly);
    }

    // The guard is set up before those of the queries that use this transaction. Guards run in
    // reverse order, so the queries are freed first.
    TFBTransaction *tr = Db()->CreateTransaction(conn.get(), tiReadCommitted, false);
    auto freeTr = qScopeGuard([&] { Db()->TransFree(tr); });
    // The parameters of the statement are the two in the header. Inside the body, :id and :s refer
    // to the block's own variables and must not be counted again, which the expected size of 2
    // checks.
    const QStringList block{QStringLiteral("execute block (id int = :id, s varchar(10) = :s) returns (n int, t varchar(20))"),
                            QStringLiteral("as begin n = :id * 2; t = :s || 'x'; suspend; end")};
    EXPECT_TRUE(Db()->QueryIsSelect(block, tr));
    EXPECT_TRUE(Db()->QueryIsSelect({QStringLiteral("select * from T")}, tr));
    EXPECT_FALSE(Db()->QueryIsSelect({QStringLiteral("update T set S = 'c' where ID = 1")}, tr));
    // Names come back in upper case although the statement has them in lower case; types and sizes
    // are those declared in the block, such as 10 for varchar(10).
    const TQueryParams params = Db()->QueryParams(block, tr);
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0].Name, QStringLiteral("ID"));
    EXPECT_EQ(params[0].FieldType, ftInteger);
    EXPECT_EQ(params[0].Precision, 9);
    EXPECT_EQ(params[1].Name, QStringLiteral("S"));
    EXPECT_EQ(params[1].FieldType, ftString);
    EXPECT_EQ(params[1].Size, 10);

    // The same query runs once with a forward-only cursor and once without, because the record
    // count and field access must work for both.
    for (const bool unidirectional : {true, false}) {
        TQueryOptions options{qcoReadOnly};
        if (unidirectional)
            options.Include(qcoUnidirectional);
        TDbQuery *q = Db()->CreateQuery(tr, options);
        auto freeQ = qScopeGuard([&] { Db()->QueryFree(q); });
        // QuerySQL returns a reference to the query's own text, so the assignment sets it. This
        // has to come before the parameters, which are looked up by name in that text.
        Db()->QuerySQL(q) = block;
        Db()->QuerySetParam(q, QStringLiteral("id"), 21);
        Db()->QuerySetParam(q, QStringLiteral("S"), QStringLiteral("ab"));
        q->Open();
        ASSERT_FALSE(q->Eof());
        // The id 21 is doubled to 42, and 'ab' with the appended 'x' gives 'abx'.
        EXPECT_EQ(q->Value(q->FieldIndex(QStringLiteral("N"))).toInt(), 42);
        EXPECT_EQ(q->Value(1).toString(), QStringLiteral("abx"));
        EXPECT_EQ(Db()->QueryRecordCount(q), 1);
        // An unknown name must raise an error with exactly this text; a silently ignored name
        // would leave the query running with an unset value.
        try {
            Db()->QuerySetParam(q, QStringLiteral("nope"), 1);
            FAIL() << "a missing parameter is set";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("IBDAC QuerySetParam: Parameter \"nope\" not found."));
        }
    }
    TDbQuery *q = Db()->CreateQuery(tr, {qcoReadOnly, qcoUnidirectional});
    auto freeQ = qScopeGuard([&] { Db()->QueryFree(q); });
    Db()->QuerySQL(q) = QStringList{QStringLiteral("select ID from T where ID >= :low order by ID")};
    // The name is given in upper case for a parameter written as :low. With the value 2 only row 2
    // qualifies, and the count and the plan are obtained without opening the query.
    Db()->QuerySetParam(q, QStringLiteral("LOW"), 2);
    EXPECT_EQ(Db()->QueryRecordCount(q), 1);
    EXPECT_TRUE(Db()->GetQueryPlan(q).startsWith(QLatin1String("PLAN"))) << Db()->GetQueryPlan(q).toStdString();

    int rows = 0;
    // The counter receives the number of changed rows, here both. It is then preset to 7 to prove
    // that a failed statement overwrites it with -1. The failure leaves the transaction active, so
    // ending it stays with the caller, and the rollback takes back the 'z' values.
    Db()->ExecuteSql(QStringLiteral("update T set S = 'z'"), rows, tr);
    EXPECT_EQ(rows, 2);
    rows = 7;
    EXPECT_THROW(Db()->ExecuteSql(QStringLiteral("update NOSUCH set S = 'z'"), rows, tr), EFBError);
    EXPECT_EQ(rows, -1);
    EXPECT_TRUE(Db()->TransIsActive(tr));
    Db()->TransRollback(tr);
    EXPECT_FALSE(Db()->TransIsActive(tr));

    // The statement is created while the transaction is inactive after the rollback, and executing
    // it works all the same. The final count of 3 is the two original rows plus the one committed
    // here.
    std::unique_ptr<TFBStatement> dyn(Db()->CreateDynSql(tr));
    Db()->DynSqlSetSQL(dyn.get(), QStringLiteral("insert into T values (:id, :s)"));
    Db()->DynSqlSetParam(dyn.get(), QStringLiteral("ID"), 3);
    Db()->DynSqlSetParam(dyn.get(), QStringLiteral("s"), QStringLiteral("c"));
    EXPECT_THROW(Db()->DynSqlSetParam(dyn.get(), QStringLiteral("x"), 1), EDatabaseError);
    Db()->DynSqlExecute(dyn.get());
    Db()->TransCommit(tr);
    EXPECT_EQ(Rows(*conn, QStringLiteral("select count(*) from T")), QStringList{"3"});

    // Blob settings.
    conn->ExecuteImmediate(QStringLiteral("create table SETS (NAME varchar(20) not null primary key, VAL blob)"));
    // The key contains an apostrophe and the value a zero byte. The explicit length of 4 is needed
    // because a length taken from the literal as a C string would end at that zero.
    Db()->SetBlobSetting(QStringLiteral("SETS"), QStringLiteral("NAME"), QStringLiteral("VAL"), QStringLiteral("it's"),
                         QByteArray("\x01\x02\x00\x03", 4), tr);
    // The old content shows that reading replaces the buffer; the later read of an unknown key has
    // to empty it, so a stale value is not mistaken for a stored one.
    QByteArray value("junk");
    Db()->GetBlobSetting(QStringLiteral("SETS"), QStringLiteral("NAME"), QStringLiteral("VAL"), QStringLiteral("it's"), value, tr);
    EXPECT_EQ(value, QByteArray("\x01\x02\x00\x03", 4));
    Db()->GetBlobSetting(QStringLiteral("SETS"), QStringLiteral("NAME"), QStringLiteral("VAL"), QStringLiteral("none"), value, tr);
    EXPECT_TRUE(value.isEmpty());
}

TEST(Ibc, DataScriptsReplayedByIsql)
{
    // 250 is not a multiple of the commit interval of 100, so the last batch is incomplete and
    // needs a commit of its own.
    const QString source = DataDatabase(QStringLiteral("src"), 250);
    TFBConnection db;
    db.SetDatabase(source);
    db.Connect();
    const QStringList expected = Rows(db, AllRows);
    ASSERT_EQ(expected.size(), 250);

    for (int mode = 0; mode <= 2; ++mode) {
        const QString script = DataScript(db, mode, 100);
        // Script lines end with CR and LF, whereas the memo texts contain a bare LF. Splitting at
        // the pair therefore keeps a statement with a memo in one piece.
        const QStringList lines = script.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // "commit;" after rows 100, 200 and 250: each row is one statement and, with a binary
        // value, its blob updates.
        QList<int> commitsAfterRow;
        int row = 0;
        for (const QString &line : lines) {
            // Counts the rows seen so far at each commit. Mode 2 also writes updates, but a row's
            // own statement does not begin with the BIN column, so it is still counted as a row.
            if (line == QLatin1String("commit;"))
                commitsAfterRow << row;
            else if (!line.startsWith(QLatin1String("update DATA set BIN")))
                ++row;
        }
        EXPECT_EQ(commitsAfterRow, (QList<int>{100, 200, 250})) << mode;
        ASSERT_FALSE(lines.isEmpty()) << mode;
        EXPECT_FALSE(lines[0].contains(QLatin1String("BIN"))) << "a blob column is left out of the statement";
        EXPECT_TRUE(lines[0].contains(QLatin1String("\"lower\""))) << lines[0].toStdString();

        // Replayed into an empty table (mode 2: over rows of the same keys) it gives the same rows.
        const QString target = DataDatabase(QStringLiteral("target"), mode == 2 ? 250 : 0);
        // The listed columns are wiped while the keys stay, because an update needs existing rows
        // to match. Values that are right afterwards must have come from the script.
        if (mode == 2)
            IsqlUtf8(target, QStringLiteral("update DATA set NAME = null, \"lower\" = null, AMOUNT = 0, MEMO = null, "
                                            "BIN = null, FLAG = null;\ncommit;\n"));
        IsqlUtf8(target, script);
        // A fresh connection reads the result, so it sees what isql committed and nothing held by
        // the source connection.
        TFBConnection check;
        check.SetDatabase(target);
        check.Connect();
        EXPECT_EQ(Rows(check, AllRows), expected) << "mode " << mode;
    }
    // An interval of 0 writes no commit at all. The key column appears in the condition but not
    // among the assignments.
    const QString update = DataScript(db, 2, 0, QStringLiteral("select ID, NAME from DATA where ID = 5"));
    EXPECT_EQ(update, QStringLiteral("update DATA set NAME = 'O''Brien Müller 5' where ID = 5;\r\n"));
    // Without rows the script is completely empty, without even a closing commit.
    EXPECT_EQ(DataScript(db, 0, 100, QStringLiteral("select * from DATA where ID < 0")), QString());

    // A cancel in the progress ends the script after that row, with its last commit.
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    QStringList texts;
    // The first report carries the bare title, then each row reports its number and the total.
    // Setting cancel at position 3 still keeps row 3, hence three inserts followed by one commit.
    MakeDataScriptFromSql(Db(), &db, QStringLiteral("select ID, NAME from DATA order by ID"), QStringLiteral("DATA"),
                          {QStringLiteral("ID")}, 0, script, 65001, 100,
                          [&](const QString &text, int pos, int max, bool &cancel) {
                              texts << text;
                              cancel = pos == 3;
                              Q_UNUSED(max);
                          });
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"Export", "Export 1 / 250", "Export 2 / 250"}));
    EXPECT_TRUE(QString::fromUtf8(script.data()).endsWith(QLatin1String(");\r\ncommit;\r\n")));
    EXPECT_EQ(QString::fromUtf8(script.data()).count(QLatin1String("insert into")), 3);
}

TEST(Ibc, ScriptStopsAtTheFailingStatement)
{
    auto conn = TestDb::CreateLocal(QStringLiteral("script"));
    conn->ExecuteImmediate(QStringLiteral("create table T (ID integer)"));
    TFBTransaction tr(*conn);
    QStringList output;
    QList<int> percents;
    // Three statements, of which the second names a missing table: the first runs, the second
    // fails and the third must not be tried.
    const TDbScriptResult result = Db()->ExecuteScript(
        &tr, {QStringLiteral("insert into T values (1);"), QStringLiteral("insert into NOSUCH values (2);"),
              QStringLiteral("insert into T values (3);")},
        &output, [&](const QString &, int percent, bool &) { percents << percent; });
    EXPECT_EQ(result, srError);
    // The twelve lines are the first statement without its semicolon, a "---" line about it, the
    // failing statement, an empty line and the error block of eight lines. StartLine counts from
    // 1, so the second entry is reported as 2.
    ASSERT_EQ(output.size(), 12) << output.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(output[0], QStringLiteral("insert into T values (1)"));
    EXPECT_TRUE(output[1].startsWith(QLatin1String("--- "))) << output[1].toStdString();
    EXPECT_EQ(output[2], QStringLiteral("insert into NOSUCH values (2)"));
    EXPECT_EQ(output[3], QString());
    EXPECT_EQ(output[4], QString(51, QLatin1Char('*')));
    EXPECT_EQ(output[6], QStringLiteral("*********************  ERROR  *********************"));
    EXPECT_EQ(output[7], QStringLiteral("*** StartLine: 2"));
    EXPECT_TRUE(output[8].contains(QLatin1String("NOSUCH"))) << output[8].toStdString();
    EXPECT_EQ(output[9], output[6]);
    EXPECT_EQ(output[10], output[4]);
    EXPECT_EQ(output[11], output[4]);
    // After an error the final report carries -2 in place of a percentage, so a progress handler
    // must accept negative values.
    EXPECT_EQ(percents.last(), -2);
    // Nothing is committed: another transaction does not see row 1, the script's does.
    EXPECT_TRUE(tr.InTransaction());
    EXPECT_EQ(Rows(*conn, QStringLiteral("select count(*) from T")), QStringList{"0"});
    // Takes back row 1 and ends the transaction, so that the next script starts on a clean state.
    tr.Rollback();

    // A cancel from the progress stops before the next statement.
    QStringList out2;
    int calls = 0;
    // The second progress call requests the cancel. The two output lines belong to the first
    // statement, so the second one was not started.
    EXPECT_EQ(Db()->ExecuteScript(&tr, {QStringLiteral("insert into T values (1);"), QStringLiteral("insert into T values (2);")},
                                  &out2, [&](const QString &, int, bool &cancel) { cancel = ++calls == 2; }),
              srAborted);
    EXPECT_EQ(out2.size(), 2);
    // A script may change its terminator, so the block ends at ^ and not at a semicolon. A null
    // output list and an empty progress function are both accepted.
    EXPECT_EQ(Db()->ExecuteScript(&tr, {QStringLiteral("set term ^ ;"), QStringLiteral("execute block as begin end^"),
                                        QStringLiteral("set term ; ^")},
                                  nullptr, {}),
              srOK);
}

TEST(Ibc, ConnectWithFallbackCharacterSet)
{
    const QString path = TestDb::NewLocalPath(QStringLiteral("fallback"));
    {
        // The scope closes this connection before the attempts below open the same file. The
        // column has its own character set, so reading it has to convert the umlaut to that of the
        // connection.
        TFBConnection db;
        db.SetDatabase(path);
        db.CreateDatabase();
        db.ExecuteImmediate(QStringLiteral("create table T (S varchar(10) character set ISO8859_1)"));
        db.ExecuteImmediate(QStringLiteral("insert into T values ('Müller')"));
    }
    QString err;
    TFBConnection conn;
    // Without a fallback line the unknown character set makes the attempt fail. The message then
    // ends with an empty line and the error code.
    EXPECT_FALSE(Db()->ConnectDatabase(QString(), path, QStringLiteral("SYSDBA"), QString(), QStringLiteral("x"),
                                       QStringLiteral("NO_SUCH_CHARSET"), QString(), QStringLiteral("3"), QString(), &conn,
                                       nullptr, err));
    EXPECT_TRUE(err.endsWith(QLatin1String("\r\n\r\n335544325"))) << err.toStdString();

    // The last CSFALLBACK line wins; its key is compared without case.
    ASSERT_TRUE(Db()->ConnectDatabase(QString(), path, QStringLiteral("SYSDBA"), QString(), QStringLiteral("x"),
                                      QStringLiteral("NO_SUCH_CHARSET"), QString(), QStringLiteral("3"),
                                      QStringLiteral("CSFALLBACK=UTF8\r\n csfallback = WIN1252 "), &conn, nullptr, err))
        << err.toStdString();
    // The options name UTF8 first and WIN1252 last, with blanks around the key and the value. The
    // connection reports the set actually used, not the one asked for.
    EXPECT_EQ(conn.CharSet(), QStringLiteral("WIN1252"));
    EXPECT_EQ(Rows(conn, QStringLiteral("select S from T")), QStringList{QStringLiteral("Müller")});
    conn.Disconnect();

    // Without a connection the default one is made and released again.
    EXPECT_TRUE(Db()->ConnectDatabase(QString(), path, QStringLiteral("SYSDBA"), QString(), QString(), QStringLiteral("UTF8"),
                                      QString(), QStringLiteral("3"), QString(), nullptr, nullptr, err));
    // The null connection passed above selects the shared default one. The routines below take
    // null in the same sense and read from that connection.
    ASSERT_NE(Db()->DefaultConnection(), nullptr);
    EXPECT_EQ(Db()->DatabaseName(Db()->DefaultConnection()), path);
    EXPECT_EQ(IbcDatabaseCharset(nullptr), QStringLiteral("UTF8"));
    EXPECT_EQ(IbcOdsLevel(nullptr), 6);
    EXPECT_EQ(IbcServerVersion(nullptr), svFirebird30);
    // Disconnecting with null also removes the default object, so the pointer is null again. After
    // that a call that relies on it has to throw.
    Db()->Disconnect(nullptr);
    EXPECT_EQ(Db()->DefaultConnection(), nullptr);
    EXPECT_THROW(IbcCommit(nullptr), EDatabaseError);
    // A failed attempt must not leave a half-made default connection behind, or later code would
    // take it for a usable one.
    EXPECT_FALSE(Db()->ConnectDatabase(QString(), path + QStringLiteral(".none"), QStringLiteral("SYSDBA"), QString(),
                                       QString(), QStringLiteral("UTF8"), QString(), QStringLiteral("3"), QString(),
                                       nullptr, nullptr, err));
    EXPECT_EQ(Db()->DefaultConnection(), nullptr);
    EXPECT_FALSE(err.isEmpty());
}

TEST(Ibc, CreateAndDropDatabase)
{
    const QString path = TestDb::NewLocalPath(QStringLiteral("created"));
    QString err;
    // The password contains an apostrophe, which has to survive being put into the create
    // statement. Page size and character set differ from those in the second call and are read
    // back from the new file.
    ASSERT_TRUE(IbcCreateDatabase(path, QStringLiteral("SYSDBA"), QStringLiteral("it's a secret"), err, 3, 16384,
                                  QString(), QStringLiteral("WIN1252")))
        << err.toStdString();
    EXPECT_TRUE(err.isEmpty());
    {
        TFBConnection db;
        db.SetDatabase(path);
        db.Connect();
        // Both tables in the from clause hold a single row, so joining them without a condition
        // still gives one row.
        EXPECT_EQ(Rows(db, QStringLiteral("select mon$page_size, trim(rdb$character_set_name), mon$forced_writes "
                                          "from mon$database, rdb$database")),
                  QStringList{"16384|WIN1252|1"});
    }
    // The file already exists, so creating it again has to fail and explain itself. The existing
    // database stays usable, since the drop that follows succeeds.
    EXPECT_FALSE(IbcCreateDatabase(path, QStringLiteral("SYSDBA"), QString(), err, 3, 8192, QString(), QStringLiteral("UTF8")));
    EXPECT_FALSE(err.isEmpty());
    // The check connection has left its scope by now; a database still in use could not be
    // dropped. The second drop fails because the file is gone.
    EXPECT_TRUE(IbcDropDatabase(path, QStringLiteral("SYSDBA"), QString(), err, QString())) << err.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(IbcDropDatabase(path, QStringLiteral("SYSDBA"), QString(), err, QString()));
}

TEST(Ibc, IndexStatisticsOfAMixedCaseIndex)
{
    auto conn = TestDb::CreateLocal(QStringLiteral("stats"));
    conn->ExecuteImmediate(QStringLiteral("create table T (ID integer, V integer)"));
    // The quotes keep the mixed case of the name. A statement built without them would look for
    // MYIDX and miss this index.
    conn->ExecuteImmediate(QStringLiteral("create index \"MyIdx\" on T (V)"));
    conn->ExecuteImmediate(QStringLiteral("create index PLAIN_IDX on T (ID)"));
    // The indexes were created on an empty table, so their stored statistics do not reflect these
    // rows until they are recomputed. V takes the four values 0 to 3, which gives a selectivity of
    // 1/4, the 0.25 expected below.
    conn->ExecuteImmediate(QStringLiteral("insert into T select r.rdb$relation_id, mod(r.rdb$relation_id, 4) "
                                          "from rdb$relations r"));
    TFBTransaction tr(*conn);
    QStringList texts;
    IbcRecomputeIndexStatistics(&tr, [&](const QString &text, int, int, bool &) { texts << text; });
    EXPECT_TRUE(texts.contains(QStringLiteral("Index MyIdx")));
    EXPECT_EQ(Rows(*conn, QStringLiteral("select trim(rdb$index_name), rdb$statistics from rdb$indices "
                                         "where rdb$index_name = 'MyIdx'")),
              QStringList{"MyIdx|0.25"});
    // The routine ends the transaction it was given. The new statistics are visible to the
    // separate query above because they have been committed.
    EXPECT_FALSE(tr.InTransaction());
}

TEST(Ibc, AttachedUsersOnTheServer)
{
    QVU_REQUIRE_FB_SERVER();
    auto created = TestDb::CreateRemote(QStringLiteral("users"));
    // The path is kept and the creating connection closed, so that this attachment does not appear
    // among the users counted later.
    const QString path = created->Database();
    created->Disconnect();
    QString err;
    ASSERT_TRUE(Db()->ConnectDatabase(TestDb::ServerHost(), path, QStringLiteral("SYSDBA"), QString(),
                                      TestDb::ServerPassword(), QStringLiteral("UTF8"), GetFbClientLibrary(),
                                      QStringLiteral("3"), QString(), nullptr, nullptr, err))
        << err.toStdString();
    auto disconnect = qScopeGuard([] { IbcDisconnectDefault(); });
    // Stores the Windows user and computer name with the session. The list further down reads them
    // back for the own connection, while the second one never sets them and shows an empty user.
    IbcSetSessionContext(nullptr);
    IbcCommit(nullptr);
    auto second = TestDb::RemoteConnection(path);
    second->Connect();

    // The server's own attachments (garbage collector, cache writer) are listed as well.
    TConnectedUsersArray users;
    for (const TConnectedUser &u : IbcGetConnectedUsers(nullptr)) {
        // Keeping just this user leaves the default connection and the second one, hence exactly
        // two entries.
        if (u.DbUser == QLatin1String("SYSDBA"))
            users.append(u);
    }
    ASSERT_EQ(users.size(), 2);
    EXPECT_FALSE(users[0].IsOwnConnection) << "the newest attachment comes first";
    const TConnectedUser &own = users[1];
    EXPECT_TRUE(own.IsOwnConnection);
    EXPECT_EQ(own.DbUserStr, QStringLiteral("SYSDBA"));
    EXPECT_EQ(own.WinUser, GetWindowsUserName());
    EXPECT_EQ(own.ClientComputer, GetComputerNameStr());
    EXPECT_EQ(own.ClientIpAddr, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(own.ClientVersion.isEmpty());
    EXPECT_TRUE(users[0].WinUser.isEmpty()) << "the second attachment set no context";
    EXPECT_GT(own.AttachmentId, 0);

    // The same facts as readable text, one per line, with null again meaning the default
    // connection. Fixed line numbers are used below, so a line added near the top would shift
    // these checks.
    const QStringList info = IbcDatabaseInfoText(nullptr).split(QStringLiteral("\r\n"));
    ASSERT_GE(info.size(), 9);
    EXPECT_TRUE(info[0].endsWith(TestDb::ServerHost() + QLatin1Char(':') + path)) << info[0].toStdString();
    EXPECT_TRUE(info[3].contains(QLatin1String("ODS 12.0, Sweep 20000, Dialect 3, Forced Writes"))) << info[3].toStdString();
    EXPECT_TRUE(info[4].contains(QLatin1String(" CS: UTF8 (Unicode)"))) << info[4].toStdString();
    // Three lines mention the user. The last two begin with different markers, an en dash and then
    // a star, and their order is checked too.
    const QStringList sysdba = info.filter(QStringLiteral("SYSDBA"));
    ASSERT_EQ(sysdba.size(), 3) << info.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sysdba[1].startsWith(QStringLiteral("  \u2013  "))) << sysdba[1].toStdString();
    EXPECT_TRUE(sysdba[2].startsWith(QLatin1String("  *  "))) << sysdba[2].toStdString();
    // The text is meant for display, so the password used to connect must not appear in it.
    EXPECT_FALSE(info.join(QLatin1Char('\n')).contains(TestDb::ServerPassword()));
    second->Disconnect();
}

// Columns and tables named by reserved words (VALUE, DATE, ORDER) reach the server quoted: the
// data script replays through isql, a grid edit posts, the grant script runs.
TEST(Ibc, ReservedWordsAsNamesRunOnTheServer)
{
    auto created = TestDb::CreateLocal(QStringLiteral("keywords"));
    TFBConnection &db = *created;
    const QString path = db.Database();
    // VALUE and DATE are reserved and must stay quoted, while KEY is not. Quoted upper case KEY
    // and plain KEY name the same column, which is why the generated script may write it without
    // quotes.
    db.ExecuteImmediate(QStringLiteral("create table KW (\"VALUE\" integer not null primary key, \"DATE\" date, \"KEY\" varchar(10))"));
    db.ExecuteImmediate(QStringLiteral("create table \"ORDER\" (ID integer not null primary key)"));
    db.ExecuteImmediate(QStringLiteral("insert into KW values (1, '2024-03-05', 'a')"));
    db.ExecuteImmediate(QStringLiteral("insert into KW values (2, null, 'b')"));
    // Packs the whole table into one string, with a dash for a missing date, so that a single
    // comparison covers all rows and columns.
    const QString rows = QStringLiteral("select list(\"VALUE\" || '/' || coalesce(\"DATE\", '-') || '/' || \"KEY\", ' ') from "
                                        "(select * from KW order by \"VALUE\")");
    const QStringList before = DbAdminTest::Rows(db, rows);
    ASSERT_EQ(before, QStringList{"1/2024-03-05/a 2/-/b"});

    // The data script, every mode, replayed by isql onto emptied and changed rows.
    for (int mode : {0, 1, 2}) {
        // Adds the mode to the message of a failure inside this round.
        SCOPED_TRACE(mode);
        QBuffer script;
        script.open(QIODevice::WriteOnly);
        // The interval of 0 leaves out the commit lines; isql commits open work itself when its
        // input ends.
        MakeDataScriptFromSql(Db(), &db, QStringLiteral("select * from KW order by \"VALUE\""), QStringLiteral("KW"),
                              {QStringLiteral("VALUE")}, mode, script, 65001, 0, {});
        const QString text = QString::fromUtf8(script.data());
        EXPECT_TRUE(text.contains(mode == 2 ? QStringLiteral("update KW set \"DATE\" = '2024-03-05', KEY = 'a' where \"VALUE\" = 1;")
                                            : QStringLiteral("into KW (\"VALUE\", \"DATE\", KEY) values (1, '2024-03-05', 'a');")))
            << text.toStdString();
        // Mode 2 needs the rows to exist, so their values are changed; the other modes insert, so
        // the table is emptied first to avoid duplicate keys.
        db.ExecuteImmediate(mode == 2 ? QStringLiteral("update KW set \"DATE\" = null, KEY = 'x'") : QStringLiteral("delete from KW"));
        // The connection is closed while isql works on the same file and opened again for the
        // comparison.
        db.Disconnect();
        EXPECT_NO_THROW(IsqlUtf8(path, text));
        db.Connect();
        EXPECT_EQ(DbAdminTest::Rows(db, rows), before);
    }

    // A grid edit: a changed date and a new row.
    {
        TFBTransaction tr(db);
        TFBDataset ds(tr);
        ds.SetSQL(QStringLiteral("select * from KW order by \"VALUE\""));
        ds.Open();
        TFBTableModel model(&ds);
        model.SetEditable(true);
        // The table to write to is derived from the select. Without it the edits below would have
        // no target, so the test stops here if it is wrong.
        ASSERT_EQ(ds.UpdateTable(), QStringLiteral("KW"));
        // Row 1, column 1 is the empty date of the second record. No Post is called for this edit,
        // yet the final comparison expects it to be stored.
        EXPECT_TRUE(model.setData(model.index(1, 1), QDate(2025, 1, 2)));
        // The new record becomes row 2, behind the two existing ones. Its date is not set and
        // therefore appears as a dash in the result.
        ds.Insert();
        EXPECT_TRUE(model.setData(model.index(2, 0), 3));
        EXPECT_TRUE(model.setData(model.index(2, 2), QStringLiteral("c")));
        ds.Post();
        tr.Commit();
    }
    EXPECT_EQ(DbAdminTest::Rows(db, rows), QStringList{"1/2024-03-05/a 2/2025-01-02/b 3/-/c"});

    // The grant script, table "ORDER" included.
    TFbStructure model(Db());
    {
        TFBTransaction tr(db);
        // Reading the structure changes nothing, so the transaction is made read-only before Read
        // uses it.
        tr.SetReadOnly(true);
        ASSERT_TRUE(model.Read({}, false, QString(), &tr));
    }
    QStringList grants;
    // The script is built from the structure read above, so both tables must be known to the model
    // by now.
    model.MakeGrantScript(grants, {grSelect}, false, geeUser, QStringLiteral("JOHN"));
    EXPECT_TRUE(grants.contains(QStringLiteral("grant select on table \"ORDER\" to user JOHN;"))) << grants.join('\n').toStdString();
    db.Disconnect();
    // The grants carry no commit of their own, so one is added, and the final line feed completes
    // the last line for isql.
    EXPECT_NO_THROW(IsqlUtf8(path, (grants + QStringList{QStringLiteral("commit;")}).join(QLatin1Char('\n')) + QLatin1Char('\n')));
    db.Connect();
    // One select privilege for each of the two tables gives 2; a grant that failed on the reserved
    // name would leave 1.
    EXPECT_EQ(DbAdminTest::Rows(db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = 'JOHN' "
                                                   "and rdb$relation_name in ('ORDER', 'KW')")),
              QStringList{"2"});
}
