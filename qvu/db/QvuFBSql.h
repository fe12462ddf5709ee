#pragma once

#include <QString>
#include <QStringList>

// SQL text helpers of the Firebird layer. They read SQL the way the server does: string
// literals ('...', with '' inside, and Q'{...}' forms), quoted identifiers ("...") and
// comments (-- to the line end, /* ... */) are never looked into.

// A statement with its ":name" parameters turned into positional "?" markers.
struct TFBTranslatedSql
{
    QString Sql;            // the text as the server gets it
    QStringList ParamNames; // one entry per "?" in order: the upper-cased name, empty for a plain "?"
};

// Turns every ":name" outside literals, quoted identifiers and comments into "?" and lists
// the names (the same name twice gives two entries). An EXECUTE BLOCK takes parameters only
// in its input list ("execute block (id int = :id) as ..."); the ":var" of its body are its
// own variables and stay. Statements that carry no parameters but may hold PSQL variables
// (CREATE/ALTER/RECREATE PROCEDURE or TRIGGER and any other DDL) are returned unchanged with
// no names.
TFBTranslatedSql FBTranslateNamedParams(const QString &sql);

// True when the statement takes ":name" parameters (not DDL; EXECUTE BLOCK in its input list).
bool FBSqlTakesNamedParams(const QString &sql);

// Adds a condition to the main SELECT: "where (<old condition>) and (<condition>)" when it has
// a WHERE, else a new WHERE in front of GROUP BY, HAVING, PLAN, UNION, ORDER BY, ROWS or FOR
// UPDATE (whichever comes first), else at the end. Sub-selects and CTEs stay untouched.
QString FBAddSqlCondition(const QString &sql, const QString &condition);

// Replaces the ORDER BY of the main SELECT with "order by <orderBy>" (without the words
// ORDER BY in the argument); an empty orderBy removes it. Without an ORDER BY the clause is
// put in front of ROWS / FOR UPDATE, else at the end.
QString FBReplaceSqlOrderBy(const QString &sql, const QString &orderBy);

// An identifier as SQL text: plain upper-case names stay as they are (generator and table
// names are case-blind), anything else, and a reserved word of Firebird 3.0 ("VALUE",
// "DATE"), is double-quoted with inner quotes doubled.
QString FBQuoteIdentifier(const QString &name);
// The reserved words FBQuoteIdentifier quotes, in byte order.
QStringList FBReservedWords();

// The column part of a possibly qualified column name, upper-cased and unquoted:
// "sm.me_id" -> "ME_ID", "\"Pe\".\"Remarks\"" -> "Remarks".
QString FBColumnName(const QString &qualifiedName);
