// The metadata model: reading the fixture schema, the listing, the difference report, the
// creation order, grant scripts, row identifier strings and record-merge scripts.
#include "qvu/dbadmin/QvuDbStructure.h"
#include "qvu/dbadmin/QvuIbc.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuFBStatement.h"
#include "DbAdminTestSupport.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

namespace {

using DbAdminTest::Rows;

// The fixtures are read from the source tree, so a changed script or dump takes effect without a
// new build.
QString Fixture(const char *Name)
{
    return TestEnv::SourceDir() + QStringLiteral("/tests/qvu/dbadmin/fixtures/") + QString::fromLatin1(Name);
}

QString ReadFixture(const char *Name)
{
    return QString::fromUtf8(TestEnv::GetFile(Fixture(Name)));
}

// Runs a script in one transaction object and leaves its work committed. With auto DDL a table
// created by the script can be filled by the statements after it, which the scripts with "create
// table" and "insert" need. The last commit is made only if a transaction is still open, since the
// script may have ended it itself.
void RunScript(TFBConnection &Db, const QString &Script)
{
    TFBTransaction tr(Db, TFBIsolation::Snapshot);
    TFBScript runner(tr);
    runner.SetAutoDdl(true);
    runner.Execute(Script);
    if (tr.InTransaction())
        tr.Commit();
}

// An embedded database built from the fixture scripts (the second one when Changed).
std::unique_ptr<TFBConnection> FixtureDb(const QString &Hint, bool Changed = false)
{
    auto db = TestDb::CreateLocal(Hint);
    RunScript(*db, ReadFixture("structure.sql"));
    // The changes are applied on top of the unchanged schema, so the two databases differ only in
    // what the second script does.
    if (Changed)
        RunScript(*db, ReadFixture("structure-changed.sql"));
    return db;
}

// A database file built from the fixture script, not attached.
QString FixturePath(const QString &Hint)
{
    // The connection is local to this function and ends on return. The caller gets just the path
    // and can let isql open the file or connect on its own.
    const QString path = TestDb::NewLocalPath(Hint);
    TFBConnection db;
    db.SetDatabase(path);
    db.CreateDatabase();
    RunScript(db, ReadFixture("structure.sql"));
    return path;
}

// Reads the metadata in a read-only transaction that ends with this function, so the returned
// model must not need it afterwards. Tables whose name starts with TMP_ are left out by default;
// tests that compare with the whole database pass an empty prefix. A failed Read marks the test as
// failed but still returns the model.
std::unique_ptr<TFbStructure> ReadModel(TFBConnection &Db, const QString &Prefixes = QStringLiteral("TMP_"))
{
    auto model = std::make_unique<TFbStructure>(TDbIbc::Class());
    TFBTransaction tr(Db);
    tr.SetReadOnly(true);
    EXPECT_TRUE(model->Read({}, false, Prefixes, &tr));
    return model;
}


// Takes the string by which the model itself compares nodes, in list order. Callers that do not
// care about order turn the result into a set.
QStringList Names(const TLinkList &List)
{
    QStringList names;
    for (TListNode *n = List.First(); n; n = n->Next())
        names << n->ComparisonString();
    return names;
}

} // namespace

TEST(DbStructure, ReadsTheFixtureSchema)
{
    auto db = FixtureDb(QStringLiteral("read"));
    auto model = ReadModel(*db);
    EXPECT_EQ(model->SchemaVersion(), 53);
    EXPECT_EQ(model->FindTable(QStringLiteral("TMP_SCRATCH")), nullptr);
    // Views are nodes of the table list as well and are part of this count; the table left out by
    // its prefix is not.
    EXPECT_EQ(model->TableList().Count(), 15);

    TTableNode *customers = model->FindTable(QStringLiteral("CUSTOMERS"));
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->Comment, QStringLiteral("The customers"));
    const TFieldList &f = customers->Fields;
    EXPECT_EQ(f.FindField(QStringLiteral("SHORT_CODE"))->Length, 10);
    EXPECT_EQ(f.FindField(QStringLiteral("SHORT_CODE"))->DataType, dtVarChar);
    // A decimal column of up to nine digits is held as a scaled 32-bit integer: with scale 2 the
    // value 12.5 is stored as 1250. DataType alone therefore does not tell that a column has
    // decimals, Scale has to be read with it.
    const TFieldNode *balance = f.FindField(QStringLiteral("BALANCE"));
    EXPECT_EQ(balance->DataType, dtIntSigned32);
    EXPECT_EQ(balance->Scale, 2);
    EXPECT_EQ(balance->Precision, 9);
    ASSERT_NE(balance->Domain, nullptr);
    EXPECT_EQ(balance->Domain->Name, QStringLiteral("D_MONEY"));
    // The opposite case: the type is dtDecimal, but with scale 0 the column counts as an integer.
    // Code that asks for integer columns has to use DataTypeIsInteger and not compare DataType.
    const TFieldNode *big = f.FindField(QStringLiteral("BIG_NR"));
    EXPECT_EQ(big->DataType, dtDecimal);
    EXPECT_EQ(big->Scale, 0);
    EXPECT_TRUE(big->DataTypeIsInteger());
    EXPECT_EQ(f.FindField(QStringLiteral("NOTES"))->DataType, dtMemo);
    EXPECT_EQ(f.FindField(QStringLiteral("PHOTO"))->DataType, dtBlob);
    // Text blobs are dtMemo and do not belong to BlobFields, which here holds just the binary
    // PHOTO.
    EXPECT_EQ(f.BlobFields(), TFieldArray{f.FindField(QStringLiteral("PHOTO"))});
    EXPECT_EQ(f.FindField(QStringLiteral("ACTIVE"))->Domain->Name, QStringLiteral("BOOLEAN"));
    // A column declared without a domain has a null Domain, so the pointer needs a test before
    // use.
    EXPECT_EQ(f.FindField(QStringLiteral("CUST_ID"))->Domain, nullptr);
    EXPECT_TRUE(f.FindField(QStringLiteral("NAME"))->Required);
    EXPECT_EQ(f.FindField(QStringLiteral("NAME"))->Comment, QStringLiteral("Name of the customer"));
    EXPECT_EQ(f.FindField(QStringLiteral("CUST_ID"))->KeyMarker(), QStringLiteral("(PK)"));
    EXPECT_EQ(customers->NameField(), f.FindField(QStringLiteral("NAME")));
    // The limit of 12 falls inside the word "or", which is kept whole, so thirteen characters
    // stand before the ellipsis. The name in brackets is D_NAME without its underscore and in
    // mixed case.
    EXPECT_EQ(model->FindDomain(QStringLiteral("D_NAME"))->DisplayName(12), QStringLiteral("A person's or … (DName)"));

    // Reverse keys: two keys of ORDERS are told apart by their columns; a single key keeps its table's name.
    QStringList childNames;
    for (const TFkNode *k : customers->ParentFkList)
        childNames << k->Name + QLatin1Char('=') + k->ChildName;
    // Sorted because the test is about the names and not about the order of the keys.
    childNames.sort();
    EXPECT_EQ(childNames, (QStringList{"FK_CUST_TAGS=CUST_TAGS", "FK_LOWER_CUST=lower_items", "FK_ORDERS_A=ORDERS_CUST_A",
                                       "FK_ORDERS_B=ORDERS_CUST_B"}));
    const TFkNode *fkB = model->FindTable(QStringLiteral("ORDERS"))->FindChildFk(QStringLiteral("FK_ORDERS_B"));
    // The text runs from the parent with its columns to the child with its columns, followed by
    // both rules. SET NULL on delete needs a column that accepts null, which agrees with the
    // parent not being mandatory.
    EXPECT_EQ(fkB->Describe(), QStringLiteral("FK_ORDERS_B: CUSTOMERS (CUST_ID) -> ORDERS (CUST_B) on update CASCADE on delete SET NULL"));
    EXPECT_FALSE(fkB->MandatoryParent());
    EXPECT_EQ(model->FindTable(QStringLiteral("ORDERS"))->Fields.FindField(QStringLiteral("CUST_A"))->KeyMarker(), QStringLiteral("(FK*)"));
    // This column is part of the primary key and a foreign key at the same time, which has a
    // marker of its own.
    EXPECT_EQ(model->FindTable(QStringLiteral("CUST_TAGS"))->Fields.FindField(QStringLiteral("CUST_ID"))->KeyMarker(), QStringLiteral("(PF)"));

    // A key to a table left out by its prefix stays unlinked.
    const TFkNode *toScratch = model->FindTable(QStringLiteral("ORDER_NOTES"))->FindChildFk(QStringLiteral("FK_ORDER_NOTES_TMP"));
    // The key itself is kept with the name of its parent, only the pointer is null. Code that
    // walks from child to parent has to test ParentTableNode.
    ASSERT_NE(toScratch, nullptr);
    EXPECT_EQ(toScratch->ParentTable, QStringLiteral("TMP_SCRATCH"));
    EXPECT_EQ(toScratch->ParentTableNode, nullptr);
    EXPECT_TRUE(toScratch->ChildName.isEmpty());

    // The view's trigger is listed under the view; the database trigger is nowhere.
    const TTableNode *view = model->FindTable(QStringLiteral("V_CUSTOMERS"));
    EXPECT_EQ(view->TableType, ttView);
    EXPECT_NE(view->FindTrigger(QStringLiteral("TR_V_CUSTOMERS_BI")), nullptr);
    EXPECT_EQ(model->FindTrigger(QStringLiteral("TR_CONNECT")), nullptr);

    const TIndex *ab = model->FindIndex(QStringLiteral("IDX_ORDERS_AB"));
    // The columns of an index are one string, joined with a comma and a blank in index order.
    EXPECT_EQ(ab->Fields, QStringLiteral("CUST_A, CUST_B"));
    EXPECT_FALSE(ab->Descending);
    EXPECT_TRUE(model->FindIndex(QStringLiteral("IDX_ORDERS_AMOUNT"))->Descending);
    EXPECT_TRUE(model->FindIndex(QStringLiteral("IDX_CUST_CODE"))->Unique);
    EXPECT_EQ(model->FindIndex(QStringLiteral("IDX_CUST_UPPER"))->Expression, QStringLiteral("(upper(NAME))"));

    const TProcedure *proc = model->ProcedureList().Find(QStringLiteral("P_ORDER_COUNT"));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->InputParams, 2);
    EXPECT_EQ(proc->OutputParams, 1);
    EXPECT_EQ(proc->Description, QStringList{"Orders of a customer"});
    EXPECT_NE(model->FindGenerator(QStringLiteral("GEN_ORDERS")), nullptr);
    // Names are looked up in their stored case and without quotes; quotes appear only where SQL is
    // written.
    EXPECT_EQ(model->FindTable(QStringLiteral("lower_items"))->Fields.PkColumNames(), QStringList{"id"});
}

TEST(DbStructure, SchemaVersionSources)
{
    struct TCase
    {
        const char *name;
        const char *script;
        int version;
    };
    const TCase cases[] = {
        {"DB\\SCHEMA_VERSION", "create table settings (name varchar(40), textvalue varchar(20));\n"
                               "insert into settings values ('DB\\SCHEMA_VERSION', '12');", 12},
        {"content", "create table settings (name varchar(40), content varchar(20));\n"
                    "insert into settings values ('SCHEMA_VERSION', '51');", 51},
        {"row-less", "create table settings (name varchar(40), textvalue varchar(20));", 0},
        {"no settings table", "create table other (id integer);", 0},
        {"no number", "create table settings (name varchar(40), content varchar(20));\n"
                      "insert into settings values ('SCHEMA_VERSION', 'x');", 0},
    };
    for (const TCase &c : cases) {
        // Each case needs a database of its own, because most of the scripts create a table with
        // the same name.
        auto db = TestDb::CreateLocal(QStringLiteral("schema"));
        RunScript(*db, QString::fromLatin1(c.script));
        auto model = ReadModel(*db);
        EXPECT_EQ(model->SchemaVersion(), c.version) << c.name;
    }
}

TEST(DbStructure, ListingAgainstGoldenFile)
{
    auto db = FixtureDb(QStringLiteral("dump"));
    auto model = ReadModel(*db);
    QStringList lines;
    model->Dump(lines);
    const QStringList golden = SplitTextLines(ReadFixture("structure.dump"));
    // The whole listing is compared line by line. On a difference the actual listing is printed in
    // full, so it can be held against the golden file after an intended change.
    EXPECT_EQ(lines, golden) << lines.join(QLatin1Char('\n')).toStdString();

    // An empty model lists only the seven headings.
    TFbStructure empty(TDbIbc::Class());
    QStringList none;
    empty.Dump(none);
    const QString rule(49, QLatin1Char('='));
    // The spacing is part of the format: three empty lines follow the empty table section, two
    // follow each of the next ones, and none follows the last.
    EXPECT_EQ(none, (QStringList{"Tables", rule, "", "", "", "Domains", rule, "", "", "Triggers", rule, "", "",
                                 "Procedures", rule, "", "", "Generators", rule, "", "", "Indexes", rule}));
}

TEST(DbStructure, DifferenceReport)
{
    auto oldDb = FixtureDb(QStringLiteral("old"));
    auto newDb = FixtureDb(QStringLiteral("new"), true);
    auto oldModel = ReadModel(*oldDb);
    auto newModel = ReadModel(*newDb);
    QStringList lines;
    // The report is called on the old model with the new one as argument, so "+" marks what only
    // the new one has, "-" what only the old one has and "*" what changed in both.
    oldModel->DifferenceReport(lines, *newModel);
    EXPECT_EQ(lines, (QStringList{"* Field Length CUSTOMERS.SHORT_CODE: 10 -> 20", "+ Field EMAIL VarChar Mail address",
                                  "+ Trigger TR_ORDERS_BI on ORDERS", "- Generator GEN_ORDERS",
                                  "* Procedure P_ORDER_COUNT: Source body changed"}));

    QStringList reverse;
    // With the roles swapped the signs swap too. A removed field is written with its table,
    // CUSTOMERS.EMAIL, while an added one is written as "+ Field EMAIL" with its type and comment.
    newModel->DifferenceReport(reverse, *oldModel);
    EXPECT_TRUE(reverse.contains(QStringLiteral("- Field CUSTOMERS.EMAIL")));
    EXPECT_TRUE(reverse.contains(QStringLiteral("- Trigger TR_ORDERS_BI")));
    EXPECT_TRUE(reverse.contains(QStringLiteral("+ Generator GEN_ORDERS")));

    // A model against itself read again: nothing; a memo's length is never compared.
    auto again = ReadModel(*oldDb);
    QStringList same;
    oldModel->DifferenceReport(same, *again);
    EXPECT_TRUE(same.isEmpty()) << same.join(QLatin1Char('\n')).toStdString();
    // Only the model in memory is altered, the database stays as it is. The length 99 would be
    // reported for a VarChar column, as SHORT_CODE shows above, but must not be for a memo.
    again->FindTable(QStringLiteral("CUSTOMERS"))->Fields.FindField(QStringLiteral("NOTES"))->Length = 99;
    oldModel->DifferenceReport(same, *again);
    EXPECT_TRUE(same.isEmpty()) << same.join(QLatin1Char('\n')).toStdString();

    // A table that only the new model has comes with its fields and keys.
    auto bare = TestDb::CreateLocal(QStringLiteral("bare"));
    auto bareModel = ReadModel(*bare);
    QStringList added;
    bareModel->DifferenceReport(added, *oldModel);
    // Other tables come before ORDERS in the report, so its heading is searched first and the
    // lines are taken relative to it.
    const qsizetype orders = added.indexOf(QStringLiteral("+ Table ORDERS"));
    ASSERT_GE(orders, 0);
    // A field line ends with the comment of the field. These fields have none, which leaves the
    // blank at the end of the line. Five lines cover the four fields and the first of the foreign
    // keys.
    EXPECT_EQ(added.mid(orders + 1, 5),
              (QStringList{"  Field ORDER_ID IntSigned32 ", "  Field CUST_A IntSigned32 ", "  Field CUST_B IntSigned32 ",
                           "  Field AMOUNT Decimal ",
                           "  FK FK_ORDERS_A: CUSTOMERS (CUST_ID) -> ORDERS (CUST_A) on update RESTRICT on delete CASCADE"}));
}

TEST(DbStructure, CreationOrder)
{
    auto db = FixtureDb(QStringLiteral("order"));
    auto model = ReadModel(*db);
    const QList<TTableNode *> order = model->GetTableCreationOrder();
    QStringList names;
    for (TTableNode *t : order)
        names << t->Name;
    EXPECT_EQ(names.size(), model->TableList().Count());
    // The right count together with no duplicates means that no table is missing and none is
    // listed twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "every table once";
    auto before = [&names](const char *a, const char *b) {
        return names.indexOf(QString::fromLatin1(a)) < names.indexOf(QString::fromLatin1(b));
    };
    // A referenced table has to come before the tables that refer to it, or its foreign keys could
    // not be created along with them.
    EXPECT_TRUE(before("CUSTOMERS", "CUST_TAGS"));
    EXPECT_TRUE(before("CUSTOMERS", "ORDERS"));
    EXPECT_TRUE(before("CUSTOMERS", "lower_items"));
    EXPECT_TRUE(before("KEYONLY", "KEYONLY_REF"));
    // Between these two no order is demanded, only that both are in the list: a cycle of
    // references must not lose a table or keep the sorting from ending.
    EXPECT_TRUE(names.contains(QStringLiteral("CYC_A")) && names.contains(QStringLiteral("CYC_B")));
    // Tables that reference nothing keep their name order around the moved ones.
    EXPECT_TRUE(before("BIGKEY", "CODES"));
    // EMPLOYEES refers to itself, as the merge test shows, and this must not move it from its
    // place.
    EXPECT_TRUE(before("EMPLOYEES", "KEYONLY"));
}

TEST(DbStructure, GrantScriptGivesItsRights)
{
    // The test works on a path and its own connection, because it has to let go of the file while
    // isql runs the script.
    const QString path = FixturePath(QStringLiteral("grant"));
    TFBConnection db;
    db.SetDatabase(path);
    db.Connect();
    auto model = ReadModel(db, QString());
    QStringList script;
    // One statement is made per entry of the table list, views included. Quotes are put only
    // around names that need them, such as lower_items.
    model->MakeGrantScript(script, {grSelect, grUpdate}, false, geeUser, QStringLiteral("JOHN"));
    EXPECT_EQ(script.size(), model->TableList().Count());
    EXPECT_TRUE(script.contains(QStringLiteral("grant select, update on table CUSTOMERS to user JOHN;")));
    EXPECT_TRUE(script.contains(QStringLiteral("grant select, update on table \"lower_items\" to user JOHN;")));
    QStringList execute;
    // With no table rights and the execute flag set, just the procedures are granted.
    model->MakeGrantScript(execute, {}, true, geeUser, QStringLiteral("JOHN"));
    EXPECT_EQ(execute, QStringList{"grant execute on procedure P_ORDER_COUNT to user JOHN;"});
    QStringList pub;
    // The grantee name is empty for public, as the statement has no place for one.
    model->MakeGrantScript(pub, {grDelete}, false, geePublic, QString());
    EXPECT_EQ(pub.first(), QStringLiteral("grant delete on table BIGKEY to public;"));

    // The attachment is given up before another process opens the file, and taken again to read
    // what was granted. The script goes through isql so that the generated text, with its
    // semicolons and quotes, is proved by a foreign parser.
    db.Disconnect();
    ProductDb::Isql(path, (script + execute + QStringList{QStringLiteral("commit;")}).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    db.Connect();
    // The system table holds one letter per right: S for select, U for update, X for execute. The
    // number of S rows for relations must equal the number of tables, so no statement may have
    // failed.
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = 'JOHN' "
                                      "and rdb$privilege = 'S' and rdb$object_type = 0")),
              QStringList{QString::number(model->TableList().Count())});
    // The name is looked up in lower case, which shows that the quoted form in the script reached
    // the right table.
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = 'JOHN' "
                                      "and rdb$privilege = 'U' and rdb$relation_name = 'lower_items'")),
              QStringList{"1"});
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user = 'JOHN' "
                                      "and rdb$privilege = 'X' and rdb$relation_name = 'P_ORDER_COUNT'")),
              QStringList{"1"});
}

TEST(DbStructure, RowIdentifierStrings)
{
    auto db = FixtureDb(QStringLiteral("ids"));
    db->ExecuteImmediate(QStringLiteral("insert into CUSTOMERS (CUST_ID, NAME) values (5, 'X')"));
    // An apostrophe and a comma are the characters with a meaning in an identifier string, so the
    // two tags put quoting and splitting to the test.
    db->ExecuteImmediate(QStringLiteral("insert into CUST_TAGS (CUST_ID, TAG) values (5, 'O''Brien')"));
    db->ExecuteImmediate(QStringLiteral("insert into CUST_TAGS (CUST_ID, TAG) values (5, 'a,b')"));
    db->ExecuteImmediate(QStringLiteral("insert into \"lower_items\" (\"id\", \"name\") values (3, 'x')"));
    auto model = ReadModel(*db);
    TTableNode *tags = model->FindTable(QStringLiteral("CUST_TAGS"));

    TFBTransaction tr(*db);
    TDbQuery query(tr, {qcoReadOnly, qcoUnidirectional});
    query.SQL() = QStringList{QStringLiteral("select * from CUST_TAGS where TAG = 'O''Brien'")};
    query.Open();
    // The string is built from the current row of the open query: the number as it is, the text in
    // quotes with the apostrophe doubled, giving 5,'O''Brien'. CrackIdString undoes this and
    // returns the plain O'Brien.
    const QString id = tags->PkAsIdString(query);
    EXPECT_EQ(id, QStringLiteral("5,'O''Brien'"));
    const TIdFieldArray parts = tags->CrackIdString(id);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].Content, QStringLiteral("5"));
    EXPECT_EQ(parts[1].Content, QStringLiteral("O'Brien"));
    EXPECT_EQ(tags->IdStringAsVarArray(id), (QVariantList{5, QStringLiteral("O'Brien")}));
    // A comma inside quotes does not split the string, so there are two parts here and not three.
    EXPECT_EQ(tags->CrackIdString(QStringLiteral("5,'a,b'"))[1].Content, QStringLiteral("a,b"));
    // The result has an entry for every key column even if the string has fewer parts. The missing
    // ones are marked by a null Field, which has to be tested before the entry is used.
    const TIdFieldArray fewer = tags->CrackIdString(QStringLiteral("5"));
    EXPECT_NE(fewer[0].Field, nullptr);
    EXPECT_EQ(fewer[1].Field, nullptr);

    // Each condition selects exactly its row.
    for (const QString &s : {id, QStringLiteral("5,'a,b'")}) {
        // The condition is run against the table, not only compared as text: exactly one row has
        // to be found, even with the apostrophe and the comma.
        const QString cond = tags->IdStringAsSqlExpr(s, QStringLiteral("T"));
        EXPECT_EQ(Rows(*db, QStringLiteral("select count(*) from CUST_TAGS T where ") + cond), QStringList{"1"}) << cond.toStdString();
    }
    EXPECT_EQ(tags->IdStringAsSqlExpr(id, QStringLiteral("T")), QStringLiteral("T.CUST_ID = 5 and T.TAG = 'O''Brien'"));
    TTableNode *lower = model->FindTable(QStringLiteral("lower_items"));
    // An empty alias leaves out the prefix and its dot, while the column keeps the quotes its
    // lower case needs.
    EXPECT_EQ(lower->IdStringAsSqlExpr(QStringLiteral("3"), QString()), QStringLiteral("\"id\" = 3"));
    EXPECT_EQ(Rows(*db, QStringLiteral("select \"name\" from \"lower_items\" where ") + lower->IdStringAsSqlExpr(QStringLiteral("3"), QString())),
              QStringList{"x"});

    // A null first column and 7 in the second, with an alias.
    const TFieldArray two{model->FindTable(QStringLiteral("CUSTOMERS"))->Fields.FindField(QStringLiteral("CUST_ID")),
                          model->FindTable(QStringLiteral("ORDERS"))->Fields.FindField(QStringLiteral("ORDER_ID"))};
    // Here the columns are passed in and are not the key of the table called, which shows that the
    // given fields decide. A null part has to become "is null", since a comparison with "= null"
    // finds no row.
    EXPECT_EQ(tags->IdFieldsAsSqlExpr(tags->CrackIdString(QStringLiteral("NULL,7"), two), QStringLiteral("T")),
              QStringLiteral("T.CUST_ID is null and T.ORDER_ID = 7"));
    // Outside text that is no number never becomes SQL.
    EXPECT_THROW(tags->IdStringAsSqlExpr(QStringLiteral("5 or 1=1,'x'"), QString()), EQvuError);
    // NULL is recognised in either case, and an empty string counts as null too. One part with a
    // value, like the 5 in the last line, is enough to make the identifier not null.
    EXPECT_TRUE(TTableNode::IdStringIsNull(QStringLiteral("NULL,null")));
    EXPECT_TRUE(TTableNode::IdStringIsNull(QString()));
    EXPECT_FALSE(TTableNode::IdStringIsNull(QStringLiteral("NULL,5")));
}

TEST(DbStructure, MergePlansAndScripts)
{
    auto db = FixtureDb(QStringLiteral("merge"));
    auto model = ReadModel(*db);
    TFbStructure &m = *model;
    auto scriptOf = [&m](const char *table) {
        QStringList s;
        m.MakeMergeTableScript(m.FindTable(QString::fromLatin1(table)), s, true);
        return s;
    };
    auto countOf = [&m](const char *table) {
        // The list starts with a leftover line, so the empty result for CUST_TAGS shows that it is
        // cleared even if no query can be made.
        QStringList s{QStringLiteral("old")};
        m.GetMergeTableObjectCount(m.FindTable(QString::fromLatin1(table)), s);
        return s;
    };
    // A table that cannot be merged raises no exception: the only line of the script is the
    // reason. Merging needs a primary key of a single integer column.
    EXPECT_EQ(scriptOf("CUST_TAGS"), QStringList{"Table has compound Primary Key"});
    EXPECT_TRUE(countOf("CUST_TAGS").isEmpty());
    EXPECT_EQ(scriptOf("CODES"), QStringList{"Table has non-integer Primary Key"});
    EXPECT_EQ(scriptOf("NOKEY"), QStringList{"Table has no Primary Key"});
    // The parameter takes its type from the key column itself, so the block suits the width of
    // that key.
    EXPECT_EQ(scriptOf("BIGKEY").first(), QStringLiteral("execute block (source_id type of column BIGKEY.ID = :source_id,"));
    EXPECT_EQ(countOf("BIGKEY"), (QStringList{"select", "  (select count (*) from BIGKEY where ID = :ID)", "  as cnt",
                                             "from rdb$database"}));

    TLinkList plan;
    // The plan starts with the root at level 0 and goes on with the tables that refer to it at
    // level 1. A result of 0 means that it was built.
    ASSERT_EQ(m.BuildMergeTableList(m.FindTable(QStringLiteral("CUSTOMERS")), plan), 0);
    QStringList nodes;
    for (TListNode *n = plan.First(); n; n = n->Next()) {
        // The list holds its entries by their base type. The cast is right only because
        // BuildMergeTableList fills the plan with TMergeTableNode.
        const auto *node = static_cast<TMergeTableNode *>(n);
        nodes << QStringLiteral("%1 %2.%3 %4").arg(node->IndentLevel).arg(node->Table->Name, node->IdField->Name,
                                                                        node->Action == mtaMerge ? "merge" : "update");
    }
    // CUST_TAGS is merged because the referring column is part of its primary key: changing (1,
    // vip) to (2, vip) could hit an existing row. The other columns are outside the key and can be
    // updated. ORDERS is listed twice, once for each of its foreign keys.
    EXPECT_EQ(nodes, (QStringList{"0 CUSTOMERS.CUST_ID merge", "1 CUST_TAGS.CUST_ID merge", "1 lower_items.CUST_ID update",
                                  "1 ORDERS.CUST_A update", "1 ORDERS.CUST_B update"}));

    // A self-reference is followed once and not below the loop.
    ASSERT_EQ(m.BuildMergeTableList(m.FindTable(QStringLiteral("EMPLOYEES")), plan), 0);
    // The same list was filled with five nodes before, so the count of 2 also shows that building
    // a plan replaces the old content.
    ASSERT_EQ(plan.Count(), 2);
    EXPECT_TRUE(static_cast<TMergeTableNode *>(plan.Last())->TableLoop);
    EXPECT_EQ(static_cast<TMergeTableNode *>(plan.Last())->Action, mtaUpdate);

    // A root with only key columns: neither a matched nor a not-matched branch.
    const QStringList keyOnly = scriptOf("KEYONLY");
    const qsizetype merge = keyOnly.indexOf(QStringLiteral("  merge into KEYONLY as target"));
    ASSERT_GE(merge, 0);
    // The semicolon right behind the condition is what shows that no branch follows.
    EXPECT_EQ(keyOnly.mid(merge + 1, 2), (QStringList{"    using (select * from KEYONLY where ID = :source_id) as source",
                                                      "      on (target.ID = :target_id);"}));

    // The merge block on data: customer 1 into customer 2.
    db->ExecuteImmediate(QStringLiteral("create exception e_error 'merge error'"));
    // The rows cover the cases that matter: order 10 refers to customer 1 twice and order 11 to
    // both customers, the tag vip exists for both with a note only at the source, and x exists
    // only at the source. The target has no balance, so one can be taken over.
    RunScript(*db, QStringLiteral(
        "insert into CUSTOMERS (CUST_ID, NAME, BALANCE) values (1, 'Source', 12.5);\n"
        "insert into CUSTOMERS (CUST_ID, NAME) values (2, 'Target');\n"
        "insert into ORDERS (ORDER_ID, CUST_A, CUST_B) values (10, 1, 1);\n"
        "insert into ORDERS (ORDER_ID, CUST_A, CUST_B) values (11, 2, 1);\n"
        "insert into CUST_TAGS values (1, 'vip', 'from source');\n"
        "insert into CUST_TAGS values (1, 'x', null);\n"
        "insert into CUST_TAGS values (2, 'vip', null);\n"
        "insert into \"lower_items\" values (1, 'item', 1);\n"));
    QStringList count;
    m.GetMergeTableObjectCount(m.FindTable(QStringLiteral("CUSTOMERS")), count);
    auto countFor = [&](int id) {
        // Each call opens its own transaction, so the calls after the merge see what it committed.
        TFBTransaction tr(*db);
        TFBStatement st(tr, count.join(QLatin1Char('\n')));
        st.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        st.Execute();
        return st.Fields(0).AsInteger();
    };
    // Counted for customer 1 are the customer, two tags, one item, one order through CUST_A and
    // two through CUST_B, together 7. Order 10 counts twice, since the query counts references and
    // not rows. Customer 2 has itself, one tag and order 11 through CUST_A, together 3.
    EXPECT_EQ(countFor(1), 1 + 1 + 2 + 2 + 1);
    EXPECT_EQ(countFor(2), 1 + 1 + 0 + 1 + 0);

    const QStringList block = scriptOf("CUSTOMERS");
    EXPECT_TRUE(block.contains(QStringLiteral("    update \"lower_items\"")));
    {
        // The one block moves all references and removes the source row. It is committed here,
        // before the counts are taken again.
        TFBTransaction tr(*db, TFBIsolation::Snapshot);
        TFBStatement st(tr, block.join(QLatin1Char('\n')));
        st.ParamByName(QStringLiteral("source_id")).SetAsInteger(1);
        st.ParamByName(QStringLiteral("target_id")).SetAsInteger(2);
        st.Execute();
        tr.Commit();
    }
    EXPECT_EQ(countFor(1), 0);
    // Everything of the source now hangs at the target; the tag both had stays once.
    EXPECT_EQ(countFor(2), 1 + 2 + 2 + 2 + 1);
    // The vip row of the target had a null note and took over the one of the source.
    EXPECT_EQ(Rows(*db, QStringLiteral("select CUST_ID, TAG, NOTE from CUST_TAGS order by TAG")),
              (QStringList{"2|vip|from source", "2|x|<null>"}));
    EXPECT_EQ(Rows(*db, QStringLiteral("select ORDER_ID, CUST_A, CUST_B from ORDERS order by 1")), (QStringList{"10|2|2", "11|2|2"}));
    // A value the target has is kept, so the name stays "Target"; the source only fills what is
    // null, here the balance.
    EXPECT_EQ(Rows(*db, QStringLiteral("select NAME, BALANCE from CUSTOMERS where CUST_ID = 2")), QStringList{"Target|12.5"});

    // A missing source raises the block's exception.
    TFBTransaction tr(*db);
    // The same block with the same parameters has to fail now, as the first run removed customer
    // 1. The message names the id, which tells this error from any other EFBError.
    TFBStatement again(tr, block.join(QLatin1Char('\n')));
    again.ParamByName(QStringLiteral("source_id")).SetAsInteger(1);
    again.ParamByName(QStringLiteral("target_id")).SetAsInteger(2);
    try {
        again.Execute();
        FAIL() << "a missing source merges";
    } catch (const EFBError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("No record found with SOURCE_ID = 1"))) << e.what();
    }
}

namespace {

// The names isql-fb -x creates, by kind, without quotes.
QSet<QString> ExtractNames(const QString &Extract, const QString &Pattern)
{
    // The name has to be the first captured group of the pattern, so all other groups must be
    // non-capturing. Multiline mode lets ^ match at the start of each statement line. Quoted names
    // lose their outer quotes and the doubled ones inside, so "a""b" becomes a"b, the form the
    // model stores.
    QSet<QString> names;
    const QRegularExpression re(Pattern, QRegularExpression::MultilineOption);
    auto it = re.globalMatch(Extract);
    while (it.hasNext()) {
        QString name = it.next().captured(1);
        if (name.startsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        names.insert(name);
    }
    return names;
}

// Holds the model against the independent listing of isql, as sets, so a name that is missing on
// either side fails. The extract is made first, before this function attaches to the database
// itself.
void CompareWithExtract(const QString &Path)
{
    const QString extract = ProductDb::Extract(Path);
    TFBConnection db;
    db.SetDatabase(Path);
    db.Connect();
    // The empty prefix reads all tables, because the extract leaves none out.
    auto model = ReadModel(db, QString());
    QSet<QString> tables, indices, triggers;
    for (TListNode *n = model->TableList().First(); n; n = n->Next()) {
        const auto *t = static_cast<TTableNode *>(n);
        tables.insert(t->Name);
        // Indices and triggers are collected through their tables, so one that the model knows but
        // has not linked to its table would be missed in the comparison.
        for (const QString &i : Names(t->IndexList))
            indices.insert(i);
        for (const QString &tr : Names(t->TriggerList))
            triggers.insert(tr);
    }
    // Either a quoted name, in which a quote is written twice, or a plain one in upper case. The
    // outer brackets are the group that ExtractNames captures, so the prefixes added before it
    // must not capture anything.
    const QString name = QStringLiteral("(\"(?:[^\"]|\"\")+\"|[A-Z0-9_$]+)");
    EXPECT_EQ(tables, ExtractNames(extract, QStringLiteral("^CREATE (?:TABLE|VIEW) ") + name)) << Path.toStdString();
    // Constraint indices come with their constraints, not as CREATE INDEX.
    QSet<QString> constraintIndices;
    // The names are trimmed because the system tables pad them with blanks.
    for (const QString &row : Rows(db, QStringLiteral("select trim(rdb$index_name) from rdb$relation_constraints "
                                                      "where rdb$index_name is not null")))
        constraintIndices.insert(row);
    // The model lists the indices of constraints too, so they are taken off before comparing.
    EXPECT_EQ(indices - constraintIndices,
              ExtractNames(extract, QStringLiteral("^CREATE (?:UNIQUE )?(?:ASC |ASCENDING |DESC |DESCENDING )?INDEX ") + name))
        << Path.toStdString();
    // The FOR at the end limits the match to triggers of tables and views. Database triggers have
    // no such part, and the model does not list them either.
    EXPECT_EQ(triggers, ExtractNames(extract, QStringLiteral("^CREATE TRIGGER ") + name + QStringLiteral(" FOR ")))
        << Path.toStdString();
    const QStringList procedureNames = Names(model->ProcedureList());
    EXPECT_EQ(QSet<QString>(procedureNames.begin(), procedureNames.end()), ExtractNames(extract, QStringLiteral("^CREATE (?:OR ALTER )?PROCEDURE ") + name)) << Path.toStdString();
    const QStringList generators = Names(model->GeneratorList());
    EXPECT_EQ(QSet<QString>(generators.begin(), generators.end()),
              ExtractNames(extract, QStringLiteral("^CREATE (?:GENERATOR|SEQUENCE) ") + name))
        << Path.toStdString();
}

} // namespace

TEST(DbStructure, AgreesWithIsqlExtract)
{
    CompareWithExtract(FixturePath(QStringLiteral("extract")));
    // The second run uses a copy of a shipped database, which brings in a schema that was not
    // written for these tests and leaves the original file untouched.
    CompareWithExtract(ProductDb::CopyShipped(QStringLiteral("structure")));
}
