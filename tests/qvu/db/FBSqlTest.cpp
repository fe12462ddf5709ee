// SQL text helpers: named parameters, added conditions, ORDER BY switching, quoted names.
#include "qvu/db/QvuFBSql.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

// Each named parameter in the text becomes a ?, and its name in upper case is added to ParamNames
// at the same position. The list therefore has one entry per marker: :v used twice in the update
// gives V twice, and a ? that was already there gets an empty name.
TEST(FBSql, TranslateNamedParams)
{
    struct TCase
    {
        const char *sql;
        const char *expected;
        QStringList names;
    };
    // A colon inside a string literal, a q'{...}' literal, a quoted identifier or a comment is
    // plain text. In the third case ':x', 'it''s :y' and "col:z" stay as they are, and only :c
    // becomes a marker.
    const TCase cases[] = {
        {"select * from t where a = :a and b = :B", "select * from t where a = ? and b = ?", {"A", "B"}},
        {"update t set x = :v where x <> :v", "update t set x = ? where x <> ?", {"V", "V"}},
        {"select ':x', 'it''s :y', \"col:z\" from t where c = :c", "select ':x', 'it''s :y', \"col:z\" from t where c = ?",
         {"C"}},
        {"select q'{:no}' from t -- :no\nwhere /* :no */ a = ?", "select q'{:no}' from t -- :no\nwhere /* :no */ a = ?",
         {""}},
        {"select a from t where ts between :ds and :de", "select a from t where ts between ? and ?", {"DS", "DE"}},
        {"insert into t (a) values (:a_1$)", "insert into t (a) values (?)", {"A_1$"}},
        // PSQL bodies keep their variables.
        {"create procedure p (n integer) as begin n = :n + 1; end",
         "create procedure p (n integer) as begin n = :n + 1; end", {}},
        {"  /* c */ execute block as declare x int; begin x = :x; end",
         "  /* c */ execute block as declare x int; begin x = :x; end", {}},
        // An EXECUTE BLOCK takes parameters in its input list only.
        {"execute block /* in */ (id int = :id, s varchar(5) = ?, t char(1) = ':x') returns (n int) as begin n = :id; end",
         "execute block /* in */ (id int = ?, s varchar(5) = ?, t char(1) = ':x') returns (n int) as begin n = :id; end",
         {"ID", ""}},
    };
    for (const TCase &c : cases) {
        const TFBTranslatedSql t = FBTranslateNamedParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(t.Sql, QString::fromUtf8(c.expected)) << c.sql;
        EXPECT_EQ(t.ParamNames, c.names) << c.sql;
    }
}

// The condition goes into the outermost select, before its GROUP BY or ORDER BY, and an existing
// WHERE is put in parentheses first. Without them (device = '3') or (device = '2') and (x = 1)
// would let each row of device 3 through, because AND binds tighter than OR.
TEST(FBSql, AddCondition)
{
    struct TCase
    {
        const char *sql;
        const char *expected;
    };
    // Keywords count only at the outer level. The WHERE and ORDER BY of a subselect, the WHERE
    // inside a WITH query and the words in the literal 'where order' must not be taken as the
    // place for the condition. A closing semicolon is dropped, or the condition would follow it.
    const TCase cases[] = {
        {"select * from t", "select * from t where (x = 1)"},
        {"select * from t order by a", "select * from t where (x = 1) order by a"},
        {"select pe.pe_id from periods pe where (device = '3') or (device = '2') order by pe.start_date desc",
         "select pe.pe_id from periods pe where ((device = '3') or (device = '2')) and (x = 1) order by pe.start_date desc"},
        {"select a from t where a in (select b from u where c = 1 order by b) group by a",
         "select a from t where (a in (select b from u where c = 1 order by b)) and (x = 1) group by a"},
        {"select a, 'where order' from t;", "select a, 'where order' from t where (x = 1)"},
        {"with c as (select a from t where a > 0) select a from c",
         "with c as (select a from t where a > 0) select a from c where (x = 1)"},
        {"select * from t where a = 1", "select * from t where (a = 1) and (x = 1)"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FBAddSqlCondition(QString::fromUtf8(c.sql), QStringLiteral("x = 1")), QString::fromUtf8(c.expected))
            << c.sql;
}

// The outer ORDER BY gets the new list, is added where there was none, and is removed when the
// list is empty.
TEST(FBSql, ReplaceOrderBy)
{
    struct TCase
    {
        const char *sql;
        const char *orderBy;
        const char *expected;
    };
    // What follows the sort list has to survive: order by b rows 5 with a becomes order by a rows
    // 5. The ORDER BY inside the subselect stays, and the new one is added behind the bracket.
    const TCase cases[] = {
        {"select * from patients order by pa_no_sort", "NAME DESC", "select * from patients order by NAME DESC"},
        {"select * from patients order by pa_no_sort", "", "select * from patients"},
        {"select * from t", "a", "select * from t order by a"},
        {"select * from t order by b rows 5", "a", "select * from t order by a rows 5"},
        {"select * from t where a in (select a from u order by a)", "b",
         "select * from t where a in (select a from u order by a) order by b"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FBReplaceSqlOrderBy(QString::fromUtf8(c.sql), QString::fromUtf8(c.orderBy)), QString::fromUtf8(c.expected))
            << c.sql;
}

TEST(FBSql, IdentifiersAndColumnNames)
{
    // A plain name comes back bare; other characters force double quotes, and a quote inside the
    // name is doubled, so a"b becomes "a""b".
    EXPECT_EQ(FBQuoteIdentifier(QStringLiteral("GEN_PATIENTS_ID")), QStringLiteral("GEN_PATIENTS_ID"));
    EXPECT_EQ(FBQuoteIdentifier(QStringLiteral("gen_x; drop table t")), QStringLiteral("\"gen_x; drop table t\""));
    EXPECT_EQ(FBQuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    // Reserved words are quoted, other keywords and names that merely hold one are not.
    const std::pair<const char *, const char *> words[] = {
        {"VALUE", "\"VALUE\""}, {"DATE", "\"DATE\""},       {"ORDER", "\"ORDER\""},
        {"USER", "\"USER\""},   {"UPDATING", "\"UPDATING\""}, {"CHARACTER_LENGTH", "\"CHARACTER_LENGTH\""},
        {"KEY", "KEY"},         {"NAME", "NAME"},             {"DATE_TIME", "DATE_TIME"},
        {"VALUES_", "VALUES_"}, {"value", "\"value\""},
    };
    // The reserved word check ignores case, but the quoted form keeps the letters as given: value
    // becomes "value", not "VALUE".
    for (const auto &[name, quoted] : words)
        EXPECT_EQ(FBQuoteIdentifier(QLatin1String(name)), QLatin1String(quoted)) << name;
    // Only the part after the last separating dot counts. Unquoted it is put in upper case; quoted
    // it keeps its case and its own dots, as in Re.marks.
    EXPECT_EQ(FBColumnName(QStringLiteral("sm.me_id")), QStringLiteral("ME_ID"));
    EXPECT_EQ(FBColumnName(QStringLiteral("PA_ID")), QStringLiteral("PA_ID"));
    EXPECT_EQ(FBColumnName(QStringLiteral("\"Pe\".\"Re.marks\"")), QStringLiteral("Re.marks"));
}

// Every word of the table, and the two the server added last, as a column name on the server:
// refused bare ("Token unknown"), accepted as FBQuoteIdentifier writes it.
TEST(FBSql, ReservedWordsAreQuotedWhereTheServerNeedsIt)
{
    QVU_REQUIRE_FB_SERVER();
    auto db = TestDb::CreateRemote(QStringLiteral("reserved"));
    TFBTransaction tr(*db);
    // The statement is prepared and never executed, so no table is created and RESERVED_T can
    // serve for each word in turn.
    const auto prepares = [&tr](const QString &Column, QString &Error) {
        try {
            TFBStatement st(tr, QStringLiteral("create table RESERVED_T (") + Column + QStringLiteral(" integer)"));
            st.Prepare();
            return true;
        } catch (const EFBError &e) {
            Error = e.Message();
            return false;
        }
    };
    for (const QString &word : FBReservedWords() + QStringList{QStringLiteral("LOCALTIME"), QStringLiteral("LOCALTIMESTAMP")}) {
        QString error;
        EXPECT_FALSE(prepares(word, error)) << word.toStdString() << " is accepted bare";
        // Any error makes prepares return false, so the message has to show that it was the parser
        // that refused the word.
        EXPECT_TRUE(error.contains(QLatin1String("Token unknown"))) << word.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(prepares(FBQuoteIdentifier(word), error)) << word.toStdString() << ": " << error.toStdString();
    }
}
