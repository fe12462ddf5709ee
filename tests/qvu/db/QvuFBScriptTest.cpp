/*
 * Follows SQL scripts from their text to their effect on a database. The first tests split text
 * into statements with a kind, a position and an argument; the next ask which objects a definition
 * creates; the last run whole scripts on a new local database. There a script runs in a
 * transaction the test owns, except where it is given a connection only, and the outcome is mostly
 * read back in a second transaction, so that what was committed can be told from what was rolled
 * back.
 */
#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuFBStatement.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using TKind = TFBScriptStatement::TKind;

// ---- splitting -------------------------------------------------------------------------

struct TSplitCase
{
    // Also becomes the name of the test case in GoogleTest, so it must be unique and hold only
    // letters, digits and underscores.
    const char *Name;
    const char *Script;
    QStringList Texts;   // expected statement texts
    QList<TKind> Kinds;  // expected kinds (empty: all skSql)
};

class FBSplitScriptTest : public testing::TestWithParam<TSplitCase>
{};

TEST_P(FBSplitScriptTest, SplitsIntoStatements)
{
    const TSplitCase &c = GetParam();
    const QList<TFBScriptStatement> statements = FBSplitScript(QString::fromUtf8(c.Script));
    QStringList texts;
    QList<TKind> kinds;
    for (const TFBScriptStatement &st : statements) {
        texts << st.Text;
        kinds << st.Kind;
    }
    EXPECT_EQ(texts, c.Texts);
    // An empty Kinds stands for skSql throughout. The list is made as long as the texts that came
    // back, so a wrong number of statements is reported by the comparison of the texts and not by
    // this one.
    if (c.Kinds.isEmpty())
        EXPECT_EQ(kinds, QList<TKind>(texts.size(), TFBScriptStatement::skSql));
    else
        EXPECT_EQ(kinds, c.Kinds);
}

// Statement texts come without their terminator and without comments before them, while comments
// inside are kept. A SET TERM is still ended by the old terminator and its text holds the new one:
// after SET TERM ^ ; the semicolons in the procedure body split nothing, and SET TERM ; ^ ends at
// the ^. Rollback to savepoint and set generator stay skSql although they begin like client
// commands; taken as skRollback, the first would stand for a rollback of the whole transaction.
INSTANTIATE_TEST_SUITE_P(
    Cases, FBSplitScriptTest,
    testing::Values(
        TSplitCase{"Plain", "select 1 from a;\nselect 2 from b;", {"select 1 from a", "select 2 from b"}, {}},
        TSplitCase{"LastWithoutTerminator", "select 1 from a; select 2 from b  \n", {"select 1 from a", "select 2 from b"}, {}},
        TSplitCase{"EmptyStatementsDropped", ";;\n ; select 1 from a;;", {"select 1 from a"}, {}},
        TSplitCase{"SemicolonInLiteral", "insert into t values ('a;b', 'it''s;');\nselect 1 from a;",
                   {"insert into t values ('a;b', 'it''s;')", "select 1 from a"}, {}},
        TSplitCase{"SemicolonInQLiteral", "insert into t values (q'{a;'b}');select 1 from a;",
                   {"insert into t values (q'{a;'b}')", "select 1 from a"}, {}},
        TSplitCase{"SemicolonInQuotedIdentifier", "create table \"a;b\" (x int);", {"create table \"a;b\" (x int)"}, {}},
        TSplitCase{"Comments", "/* head; */\nselect 1 /* in; */ from a; -- tail;\n-- only a comment;\nselect 2 from b;",
                   {"select 1 /* in; */ from a", "select 2 from b"}, {}},
        TSplitCase{"SetTerm",
                   "SET TERM ^ ;\ncreate procedure p as begin x = 1; y = 2; end^\nSET TERM ; ^\nselect 1 from a;",
                   {"SET TERM ^", "create procedure p as begin x = 1; y = 2; end", "SET TERM ;", "select 1 from a"},
                   {TFBScriptStatement::skSetTerm, TFBScriptStatement::skSql, TFBScriptStatement::skSetTerm,
                    TFBScriptStatement::skSql}},
        TSplitCase{"LongTerminator", "set term !! ;\nexecute block as begin end!!\nset term ; !!\n",
                   {"set term !!", "execute block as begin end", "set term ;"},
                   {TFBScriptStatement::skSetTerm, TFBScriptStatement::skSql, TFBScriptStatement::skSetTerm}},
        TSplitCase{"TerminatorInLiteralAfterSetTerm", "SET TERM ^ ;\nselect '^' from a^",
                   {"SET TERM ^", "select '^' from a"}, {TFBScriptStatement::skSetTerm, TFBScriptStatement::skSql}},
        TSplitCase{"ClientCommands",
                   "SET AUTODDL ON; set autoddl off; SET NAMES UTF8; SET SQL DIALECT 3; COMMIT WORK; rollback retaining;"
                   " rollback to savepoint s1; set generator g to 5;",
                   {"SET AUTODDL ON", "set autoddl off", "SET NAMES UTF8", "SET SQL DIALECT 3", "COMMIT WORK",
                    "rollback retaining", "rollback to savepoint s1", "set generator g to 5"},
                   {TFBScriptStatement::skSetAutoDdl, TFBScriptStatement::skSetAutoDdl, TFBScriptStatement::skClientSetting,
                    TFBScriptStatement::skClientSetting, TFBScriptStatement::skCommit, TFBScriptStatement::skRollback,
                    TFBScriptStatement::skSql, TFBScriptStatement::skSql}}),
    [](const testing::TestParamInfo<TSplitCase> &info) { return std::string(info.param.Name); });

TEST(FBSplitScript, PositionsArgumentsAndErrors)
{
    const QString script = QStringLiteral("SET AUTODDL OFF;\n\n  /* x */ COMMIT RETAINING;\nSET TERM ^ ;");
    const QList<TFBScriptStatement> st = FBSplitScript(script);
    ASSERT_EQ(st.size(), 3);
    EXPECT_EQ(st[0].Argument, QStringLiteral("OFF"));
    EXPECT_EQ(st[1].StartLine, 3);
    EXPECT_EQ(st[1].StartPos, script.indexOf(QStringLiteral("COMMIT")));
    EXPECT_EQ(st[1].Argument, QStringLiteral("RETAINING"));
    EXPECT_EQ(st[2].Argument, QStringLiteral("^"));

    // A literal, comment or quoted name that is never closed raises an error that mentions the
    // line; the rest of the script is not handed back as a statement.
    for (const char *open : {"select 1 from a;\nselect 'x from b;", "select 1 from a;\n/* never closed", "select \"x from a"}) {
        try {
            FBSplitScript(QString::fromUtf8(open));
            ADD_FAILURE() << open;
        } catch (const EFBScriptError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("line"))) << e.what();
        }
    }
}

// ---- objects a definition creates --------------------------------------------------------

TEST(FBDefinedObjects, NamesTheCreatedObjects)
{
    using O = TFBDefinedObject;
    struct TCase
    {
        const char *Sql;
        QList<std::pair<O::TKind, QString>> Objects; // kind, name or "TABLE.COLUMN"
    };
    // Unquoted names come back in upper case, as the server stores them, and quoted ones
    // unchanged. ALTER TABLE T ADD A INT, DROP B names nothing although it adds a column: if it
    // were skipped because A exists, B would stay.
    const TCase cases[] = {
        {"CREATE TABLE WEIGHTS (WE_ID INTEGER NOT NULL)", {{O::okRelation, "WEIGHTS"}}},
        {"create table \"Mixed\" (a int)", {{O::okRelation, "Mixed"}}},
        {"create domain \"BOOLEAN\" as integer default 0 not null", {{O::okDomain, "BOOLEAN"}}},
        {"create generator gen_we_id", {{O::okGenerator, "GEN_WE_ID"}}},
        {"CREATE SEQUENCE s1", {{O::okGenerator, "S1"}}},
        {"create unique descending index i1 on t (a)", {{O::okIndex, "I1"}}},
        {"CREATE INDEX R1 ON T COMPUTED BY (UPPER(N))", {{O::okIndex, "R1"}}},
        {"/* c */ CREATE PROCEDURE P (A INTEGER) AS BEGIN END", {{O::okProcedure, "P"}}},
        {"CREATE TRIGGER T_AU FOR T ACTIVE AFTER UPDATE AS BEGIN END", {{O::okTrigger, "T_AU"}}},
        {"ALTER TABLE PERIODS ADD REMARKS MEMO", {{O::okColumn, "PERIODS.REMARKS"}}},
        {"alter table m add a numeric(15,6), add \"b\" varchar(10)", {{O::okColumn, "M.A"}, {O::okColumn, "M.b"}}},
        {"ALTER TABLE W ADD CONSTRAINT FK_W_1 FOREIGN KEY (PE_ID) REFERENCES P (PE_ID) ON DELETE CASCADE",
         {{O::okConstraint, "W.FK_W_1"}}},
        // Statements that can run again, or whose object has no name: nothing to skip.
        {"CREATE OR ALTER PROCEDURE P AS BEGIN END", {}},
        {"RECREATE TABLE T (A INT)", {}},
        {"ALTER PROCEDURE P AS BEGIN END", {}},
        {"ALTER TABLE T ADD PRIMARY KEY (A)", {}},
        {"ALTER TABLE T ADD A INT, DROP B", {}},
        {"ALTER TABLE T DROP B", {}},
        {"INSERT INTO T VALUES (1)", {}},
    };
    for (const TCase &c : cases) {
        QList<std::pair<O::TKind, QString>> got;
        // Relation is filled for columns and constraints, whose names are compared as TABLE.NAME;
        // the other kinds, indexes and triggers among them, are compared by their name alone.
        for (const O &o : FBDefinedObjects(QString::fromUtf8(c.Sql)))
            got.append({o.Kind, o.Relation.isEmpty() ? o.Name : o.Relation + QLatin1Char('.') + o.Name});
        EXPECT_EQ(got, c.Objects) << c.Sql;
    }
}

// ---- running scripts on a database -------------------------------------------------------

class FBScriptRunTest : public testing::Test
{
protected:
    // Reads in a transaction of its own, so it does not see what another transaction has yet to
    // commit. The query has to return a row with a number in its first column.
    int SelectInt(const QString &sql)
    {
        TFBTransaction tr(FConnection);
        TFBStatement q(tr, sql);
        q.Execute();
        return q.Fields(0).AsInteger();
    }

    // The name is compared as the system table stores it, so a table created as t1 must be asked
    // for as T1.
    bool TableExists(const char *name)
    {
        return SelectInt(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = '%1'")
                             .arg(QLatin1String(name))) > 0;
    }

    // Must stay declared before FConnection, which is bound to the object it points to: members
    // are initialised in the order of declaration. GoogleTest builds a new fixture for each test,
    // so no test sees the tables of another.
    std::unique_ptr<TFBConnection> FDb = TestDb::CreateLocal(QStringLiteral("script"));
    TFBConnection &FConnection = *FDb;
};

TEST_F(FBScriptRunTest, AutoDdlCommitsDefinitionsAsTheyRun)
{
    // With AUTODDL the new table can be filled by the same script; the caller's rollback
    // takes back the rows but not the committed definition.
    {
        TFBTransaction tr(FConnection, TFBIsolation::Snapshot);
        TFBScript script(tr);
        script.Execute(QStringLiteral("SET AUTODDL ON;\ncreate table t1 (a varchar(20));\n"
                                      "insert into t1 values ('x;y');\ninsert into t1 values ('it''s');"));
        // SET AUTODDL ON counts as executed too: one setting, one table and two inserts make 4.
        EXPECT_EQ(script.ExecutedCount(), 4);
        // Read through the script's own transaction, as the two rows are not committed yet.
        TFBStatement q(tr, QStringLiteral("select list(a, '|') from t1"));
        q.Execute();
        EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("x;y|it's"));
        tr.Rollback();
    }
    EXPECT_TRUE(TableExists("T1"));
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from t1")), 0);

    // Without it a definition is not usable before the commit, and a rollback removes it.
    {
        TFBTransaction tr(FConnection, TFBIsolation::Snapshot);
        TFBScript script(tr);
        EXPECT_THROW(script.Execute(QStringLiteral("create table t2 (a int);\ninsert into t2 values (1);")), EFBError);
        EXPECT_EQ(script.FailedStatement().StartLine, 2);
    }
    // No rollback is called in the block above; the transaction takes the new table back when it
    // goes out of scope.
    EXPECT_FALSE(TableExists("T2"));
}

TEST_F(FBScriptRunTest, RunsBodiesWithSetTermAndCommitStatements)
{
    TFBTransaction tr(FConnection, TFBIsolation::Snapshot);
    TFBScript script(tr);
    // The semicolons in the body, one of them in a comment, belong to the procedure because ^ is
    // the terminator there. AUTODDL is needed for the insert that follows, which uses both the
    // table and the procedure.
    script.Execute(QStringLiteral(
        "SET AUTODDL ON;\n"
        "create table t (a integer);\n"
        "SET TERM ^ ;\n"
        "create procedure twice (x integer) returns (y integer) as\n"
        "begin\n  y = x * 2; -- ;\n  suspend;\nend^\n"
        "SET TERM ; ^\n"
        "insert into t select y from twice(21);\n"
        "COMMIT;\n"
        "insert into t values (1);\n"));
    tr.Rollback(); // takes back only what followed the COMMIT
    // twice(21) returns 42, which the COMMIT in the script keeps. The 1 inserted after it is
    // rolled back; had it stayed, the sum would be 43.
    EXPECT_EQ(SelectInt(QStringLiteral("select sum(a) from t")), 42);
}

// A failing statement ends the run: the error reaches the caller, and the script object still
// tells which statement it was. That is why script is declared outside the try block.
TEST_F(FBScriptRunTest, FailureNamesTheStatementAndKeepsEarlierDefinitions)
{
    const QString text = QStringLiteral("SET AUTODDL ON;\ncreate table t (a integer);\ninsert into t values (1);\n"
                                        "insert into nothere values (1);\ncreate table u (a integer);\n");
    {
        TFBTransaction tr(FConnection, TFBIsolation::Snapshot);
        TFBScript script(tr);
        try {
            script.Execute(text);
            FAIL() << "no error";
        } catch (const EFBError &e) {
            // The SQLCODE Firebird gives for a table it does not know.
            EXPECT_EQ(e.SqlCode(), -204) << e.what();
        }
        EXPECT_EQ(script.FailedStatement().StartLine, 4);
        EXPECT_EQ(script.FailedStatement().Text, QStringLiteral("insert into nothere values (1)"));
    } // rolled back
    // T was committed by AUTODDL before the failure, U comes after it and was never reached, and
    // the row in T went with the rollback.
    EXPECT_TRUE(TableExists("T"));
    EXPECT_FALSE(TableExists("U"));
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from t")), 0);
}

TEST_F(FBScriptRunTest, SkipsDefinitionsThatExistOnlyWhenAsked)
{
    const QString text = QStringLiteral(
        "SET AUTODDL ON;\n"
        "create domain d1 as integer;\n"
        "create generator g1;\n"
        "create table t (a integer not null);\n"
        "alter table t add b d1, add c varchar(10);\n"
        "alter table t add constraint pk_t primary key (a);\n"
        "create index t_idx1 on t (b);\n"
        "SET TERM ^ ;\n"
        "create procedure p returns (x integer) as begin x = 1; suspend; end^\n"
        "create trigger t_bi for t before insert as begin new.b = 7; end^\n"
        "SET TERM ; ^\n"
        "insert into t (a) values (gen_id(g1, 1));\n");
    // Runs the same text in a new transaction each time and commits it. A run that throws leaves
    // before the commit, so it stores no row and does not touch the skipped count.
    auto run = [&](bool skip, int *skipped) {
        TFBTransaction tr(FConnection, TFBIsolation::Snapshot);
        TFBScript script(tr);
        script.SetSkipExistingObjects(skip);
        script.Execute(text);
        tr.Commit();
        *skipped = script.SkippedCount();
    };
    int skipped = -1;
    run(true, &skipped);
    EXPECT_EQ(skipped, 0);
    // With skipping off, the domain that the first run created is already an error.
    EXPECT_THROW(run(false, &skipped), EFBError);
    run(true, &skipped);
    // Skipping counts statements, not objects: the domain, generator, table, ALTER with two
    // columns, constraint, index, procedure and trigger make 8.
    EXPECT_EQ(skipped, 8);
    // The insert is no definition, so it ran in both committed runs. The generator was not created
    // again and went on from 1 to 2, which keeps the primary key unique, and the trigger set b to
    // 7 in each row.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from t where b = 7")), 2);
}

TEST_F(FBScriptRunTest, BeforeStatementHookStopsTheRun)
{
    TFBTransaction tr(FConnection, TFBIsolation::Snapshot);
    TFBScript script(tr);
    QStringList seen;
    // Called before a statement runs; returning false stops the script without raising. The first
    // call leaves one text in seen and returns true, the second leaves two and returns false, so b
    // is seen but not created and c is never offered.
    script.OnBeforeStatement = [&seen](const TFBScriptStatement &st) {
        seen << st.Text;
        return seen.size() < 2;
    };
    script.Execute(QStringLiteral("create table a (x int); create table b (x int); create table c (x int);"));
    EXPECT_TRUE(script.Aborted());
    EXPECT_EQ(script.ExecutedCount(), 1);
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(FBScriptRunTest, RunsOnANewConnectionAndRollsBackOnError)
{
    // The connection is closed first, so the scripts below have to run on one that the function
    // opens itself.
    FConnection.Disconnect();
    // The script has no COMMIT, yet the 5 is found at the end: a run without errors is committed
    // by the function.
    FBRunScriptOnNewConnection(FConnection, QStringLiteral("SET AUTODDL ON; create table t (a int); insert into t values (5);"));
    // The 6 goes in before 'x' fails to convert to an integer, and is taken back with the whole
    // script. The sum stays 5 and does not become 11.
    EXPECT_THROW(FBRunScriptOnNewConnection(FConnection, QStringLiteral("insert into t values (6); insert into t values ('x');")),
                 EFBError);
    FConnection.Connect();
    EXPECT_EQ(SelectInt(QStringLiteral("select sum(a) from t")), 5);
}

} // namespace
