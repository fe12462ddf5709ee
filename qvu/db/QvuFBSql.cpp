/*
 * Reads and rewrites SQL text without a full parser. SkipOpaque steps over literals, quoted
 * identifiers and comments, and Words lists the bare words in between with their bracket depth.
 * FindClauses uses that list to note where WHERE and ORDER BY of the main SELECT start and end,
 * and the functions that add a condition or change the order cut and join the text there.
 * Parameter translation first settles in which part of the text names count, then puts a marker in
 * place of each. The remaining functions quote names and take them apart. No state is kept between
 * calls.
 */
#include "qvu/db/QvuFBSql.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

bool IsIdentStart(QChar c)
{
    // ASCII letters and the underscore only; any other letter is not part of a word here.
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           c == QLatin1Char('_');
}

bool IsIdentChar(QChar c)
{
    // Digits and $ may follow but not start a word, as in RDB$DB_KEY.
    return IsIdentStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$');
}

QChar ClosingDelimiter(QChar open)
{
    // Brackets close with their partner, any other delimiter with itself, as in q'!text!'.
    switch (open.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
    }
}

// When a literal, quoted identifier or comment starts at i, returns the index just behind
// it; otherwise returns i.
qsizetype SkipOpaque(const QString &s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    // The q must not be the end of a longer name. For q'{it's}' at index 0 the closing sign is },
    // the lone quote inside is passed, } is found at 7 and the result is 9.
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && s[i + 1] == QLatin1Char('\'') &&
        (i == 0 || !IsIdentChar(s[i - 1]))) {
        const QChar close = ClosingDelimiter(s[i + 2]);
        qsizetype j = i + 3;
        while (j + 1 < n && !(s[j] == close && s[j + 1] == QLatin1Char('\'')))
            ++j;
        // Without a closing pair j stops at n - 1, and the bound makes the rest of the text part
        // of the literal.
        return qMin(n, j + 2);
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                // A doubled quote stands for one character of the text and does not end it:
                // 'it''s' is one literal of seven characters.
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
        qsizetype j = s.indexOf(QLatin1Char('\n'), i + 2);
        return j < 0 ? n : j + 1;
    }
    if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
        qsizetype j = s.indexOf(QLatin1String("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    return i;
}

// A word of the statement outside literals and comments, with its bracket depth.
struct TWord
{
    // Pos and End enclose the word as [Pos, End), as indexes into the scanned text.
    qsizetype Pos;
    qsizetype End;
    // 0 outside brackets; words of a sub-select have at least 1.
    int Depth;
    QString Upper;
};

QList<TWord> Words(const QString &s)
{
    QList<TWord> words;
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        // Another index than i means that something was skipped, and it is always a larger one, so
        // the loop moves on.
        const qsizetype skipped = SkipOpaque(s, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = s[i];
        if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (IsIdentStart(c) && (i == 0 || (!IsIdentChar(s[i - 1]) && s[i - 1] != QLatin1Char(':')))) {
            // A word behind a colon is not listed: the parameter :order must not pass for the
            // clause. The same goes for letters behind a digit, such as the E of 1E5.
            qsizetype j = i + 1;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            words.append({i, j, depth, s.mid(i, j - i).toUpper()});
            i = j;
        } else {
            ++i;
        }
    }
    return words;
}

// The first word of the statement (behind comments and blanks), upper-cased.
QStringList LeadingWords(const QString &sql, int count)
{
    // Gives at most count words, fewer when the text has fewer, and none for blanks and comments
    // alone.
    QStringList result;
    for (const TWord &w : Words(sql)) {
        result.append(w.Upper);
        if (result.size() == count)
            break;
    }
    return result;
}

// Clause boundaries of the main SELECT: top-level words behind its first top-level SELECT.
struct TClauses
{
    // In these fields -1 means that the clause is not there. The positions hold only for the text
    // given to FindClauses.
    qsizetype Where = -1;      // start of the word WHERE
    qsizetype WhereBody = -1;  // behind the word WHERE
    qsizetype WhereEnd = -1;   // where the WHERE condition ends
    qsizetype OrderBy = -1;    // start of the word ORDER
    // Where the sort list ends: the next clause behind it, or the end of the text.
    qsizetype OrderBodyEnd = -1;
    qsizetype FirstAfterFrom = -1; // first of GROUP/HAVING/PLAN/UNION/ORDER/ROWS/OFFSET/FETCH/FOR/WITH
    qsizetype AfterOrder = -1;     // first of ROWS/OFFSET/FETCH/FOR/WITH behind ORDER BY
};

TClauses FindClauses(const QString &sql)
{
    static const QStringList whereEnders = {QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("PLAN"),
                                            QStringLiteral("UNION"), QStringLiteral("ORDER"), QStringLiteral("ROWS"),
                                            QStringLiteral("OFFSET"), QStringLiteral("FETCH"), QStringLiteral("FOR"),
                                            QStringLiteral("WITH")};
    static const QStringList orderEnders = {QStringLiteral("ROWS"), QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
                                            QStringLiteral("FOR"), QStringLiteral("WITH")};
    // For "select a from t where b = 1 order by a" this gives Where 16, WhereBody 21, WhereEnd 28,
    // FirstAfterFrom 28, OrderBy 28 and OrderBodyEnd 38, the length of the text.
    TClauses c;
    const QList<TWord> words = Words(sql);
    bool inSelect = false;
    for (qsizetype k = 0; k < words.size(); ++k) {
        const TWord &w = words[k];
        // Words in brackets belong to sub-selects, CTE bodies or function calls, not to the main
        // SELECT.
        if (w.Depth != 0)
            continue;
        // Behind a leading WITH, the names of the CTEs are passed over until the main SELECT
        // comes.
        if (!inSelect) {
            inSelect = w.Upper == QLatin1String("SELECT");
            continue;
        }
        // Once a later clause was seen, a WHERE belongs to another select, such as the second one
        // of a UNION, and is not taken.
        if (w.Upper == QLatin1String("WHERE") && c.Where < 0 && c.FirstAfterFrom < 0) {
            c.Where = w.Pos;
            c.WhereBody = w.End;
            continue;
        }
        if (whereEnders.contains(w.Upper)) {
            if (c.FirstAfterFrom < 0)
                c.FirstAfterFrom = w.Pos;
            if (c.Where >= 0 && c.WhereEnd < 0)
                c.WhereEnd = w.Pos;
            if (w.Upper == QLatin1String("UNION")) {
                // ORDER BY behind a UNION belongs to the whole union: still the main one.
                c.OrderBy = -1;
                continue;
            }
            // ORDER counts as the clause only with BY behind it.
            if (w.Upper == QLatin1String("ORDER") && k + 1 < words.size() && words[k + 1].Upper == QLatin1String("BY"))
                c.OrderBy = w.Pos;
            else if (c.OrderBy >= 0 && c.AfterOrder < 0 && orderEnders.contains(w.Upper))
                c.AfterOrder = w.Pos;
        }
    }
    if (c.Where >= 0 && c.WhereEnd < 0)
        c.WhereEnd = sql.size();
    if (c.OrderBy >= 0)
        c.OrderBodyEnd = c.AfterOrder >= 0 ? c.AfterOrder : sql.size();
    return c;
}

// The end of the statement text without trailing blanks and a trailing semicolon.
qsizetype TrimmedEnd(const QString &sql)
{
    qsizetype end = sql.size();
    // Blanks and semicolons may be mixed, as in "; ;".
    while (end > 0 && (sql[end - 1].isSpace() || sql[end - 1] == QLatin1Char(';')))
        --end;
    return end;
}

} // namespace

namespace {

// The statement kinds: plain statements take ":name" parameters anywhere, EXECUTE BLOCK only
// in its input list, DDL nowhere.
enum TParamScope { psNone, psAll, psBlockInput };

TParamScope ParamScope(const QString &sql)
{
    // Two words are enough to decide. What is neither DDL nor EXECUTE BLOCK takes parameters
    // everywhere, EXECUTE PROCEDURE included.
    const QStringList lead = LeadingWords(sql, 2);
    if (lead.isEmpty())
        return psNone;
    static const QStringList ddl = {QStringLiteral("CREATE"), QStringLiteral("ALTER"), QStringLiteral("RECREATE"),
                                    QStringLiteral("DROP"), QStringLiteral("DECLARE"), QStringLiteral("COMMENT"),
                                    QStringLiteral("GRANT"), QStringLiteral("REVOKE"), QStringLiteral("SET")};
    if (ddl.contains(lead[0]))
        return psNone;
    if (lead[0] == QLatin1String("EXECUTE") && lead.size() > 1 && lead[1] == QLatin1String("BLOCK"))
        return psBlockInput;
    return psAll;
}

// The range [begin, end) of an EXECUTE BLOCK's input list (inside its brackets); an empty
// range when the block has none.
void BlockInputRange(const QString &sql, qsizetype &begin, qsizetype &end)
{
    begin = end = 0;
    const QList<TWord> words = Words(sql);
    if (words.size() < 2)
        return;
    // Starts behind the word BLOCK. In "execute block (id int = :id) as" the bracket stands at 14
    // and the range becomes [15, 27).
    qsizetype i = words[1].End;
    const qsizetype n = sql.size();
    // Blanks and comments up to the opening bracket.
    while (i < n) {
        const qsizetype skipped = SkipOpaque(sql, i);
        if (skipped != i && sql[i] != QLatin1Char('\'') && sql[i] != QLatin1Char('"')) {
            i = skipped;
            continue;
        }
        if (!sql[i].isSpace())
            break;
        ++i;
    }
    // Something else follows, as in "execute block returns (...)": there is no input list and the
    // range stays empty.
    if (i >= n || sql[i] != QLatin1Char('('))
        return;
    // Counts nested brackets, so that the one closing numeric(9,2) does not end the list. A list
    // that is never closed leaves the range empty.
    int depth = 0;
    for (qsizetype j = i; j < n;) {
        const qsizetype skipped = SkipOpaque(sql, j);
        if (skipped != j) {
            j = skipped;
            continue;
        }
        if (sql[j] == QLatin1Char('('))
            ++depth;
        else if (sql[j] == QLatin1Char(')') && --depth == 0) {
            begin = i + 1;
            end = j;
            return;
        }
        ++j;
    }
}

} // namespace

bool FBSqlTakesNamedParams(const QString &sql)
{
    return ParamScope(sql) != psNone;
}

TFBTranslatedSql FBTranslateNamedParams(const QString &sql)
{
    TFBTranslatedSql result;
    const TParamScope scope = ParamScope(sql);
    qsizetype from = 0, to = sql.size();
    if (scope == psBlockInput)
        BlockInputRange(sql, from, to);
    // Nothing to translate: DDL, a block without inputs or an empty text goes back as it came.
    if (scope == psNone || from == to) {
        result.Sql = sql;
        return result;
    }
    QString out;
    out.reserve(sql.size());
    // Text outside [from, to) is copied as it is; that keeps the :variables in the body of a
    // block.
    out.append(QStringView(sql).left(from));
    qsizetype i = from;
    while (i < to) {
        const qsizetype skipped = SkipOpaque(sql, i);
        if (skipped != i) {
            out.append(QStringView(sql).mid(i, skipped - i));
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        // A colon must have a name behind it: the one in a[1:2] stays.
        if (c == QLatin1Char(':') && i + 1 < to && IsIdentStart(sql[i + 1])) {
            qsizetype j = i + 2;
            while (j < to && IsIdentChar(sql[j]))
                ++j;
            // "a = :id and b = ? and c = :ID" gives the names ID, empty, ID and three markers.
            result.ParamNames.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.append(QLatin1Char('?'));
            i = j;
            continue;
        }
        // The empty entry keeps the list in step with the markers.
        if (c == QLatin1Char('?'))
            result.ParamNames.append(QString());
        out.append(c);
        ++i;
    }
    out.append(QStringView(sql).mid(to));
    result.Sql = out;
    return result;
}

QString FBAddSqlCondition(const QString &sql, const QString &condition)
{
    if (condition.trimmed().isEmpty())
        return sql;
    const TClauses c = FindClauses(sql);
    // The brackets keep an OR together. Adding "z = 3" to "where x = 1 or y = 2" must give "where
    // (x = 1 or y = 2) and (z = 3)", since AND binds tighter than OR.
    const QString cond = QLatin1Char('(') + condition + QLatin1Char(')');
    if (c.Where >= 0) {
        const QString body = sql.mid(c.WhereBody, c.WhereEnd - c.WhereBody).trimmed();
        const bool atEnd = c.WhereEnd >= TrimmedEnd(sql);
        const QString tail = atEnd ? QString() : sql.mid(c.WhereEnd);
        return sql.left(c.Where) + QStringLiteral("where (") + body + QStringLiteral(") and ") + cond +
               (atEnd ? QString() : QStringLiteral(" ")) + tail;
    }
    // "select * from t order by a" with "b = 1" becomes "select * from t where (b = 1) order by
    // a".
    if (c.FirstAfterFrom >= 0)
        return sql.left(c.FirstAfterFrom) + QStringLiteral("where ") + cond + QLatin1Char(' ') + sql.mid(c.FirstAfterFrom);
    // The new clause goes in front of a trailing semicolon, which is dropped with the blanks
    // around it.
    return sql.left(TrimmedEnd(sql)) + QStringLiteral(" where ") + cond;
}

QString FBReplaceSqlOrderBy(const QString &sql, const QString &orderBy)
{
    const TClauses c = FindClauses(sql);
    const QString clause = orderBy.trimmed().isEmpty() ? QString() : QStringLiteral("order by ") + orderBy.trimmed();
    if (c.OrderBy >= 0) {
        const bool atEnd = c.OrderBodyEnd >= TrimmedEnd(sql);
        const QString tail = atEnd ? QString() : QLatin1Char(' ') + sql.mid(c.OrderBodyEnd);
        // An empty clause simply removes the old one; trimming takes away the blank that was left
        // in front of it.
        return (sql.left(c.OrderBy) + clause).trimmed() + tail;
    }
    // Nothing to replace and nothing to add.
    if (clause.isEmpty())
        return sql;
    // ROWS / FOR UPDATE of the main select come behind ORDER BY.
    const QList<TWord> words = Words(sql);
    // FindClauses notes these words only behind an ORDER BY, so they are looked for again here.
    // "select * from t rows 5" ordered by a becomes "select * from t order by a rows 5".
    bool inSelect = false;
    for (const TWord &w : words) {
        if (w.Depth != 0)
            continue;
        if (!inSelect) {
            inSelect = w.Upper == QLatin1String("SELECT");
            continue;
        }
        if (w.Upper == QLatin1String("ROWS") || w.Upper == QLatin1String("OFFSET") || w.Upper == QLatin1String("FETCH") ||
            w.Upper == QLatin1String("FOR"))
            return sql.left(w.Pos) + clause + QLatin1Char(' ') + sql.mid(w.Pos);
    }
    return sql.left(TrimmedEnd(sql)) + QLatin1Char(' ') + clause;
}

namespace {

// The reserved words of Firebird 3.0's SQL, in byte order: written bare as a name, the parser
// takes them for the word ("Token unknown"). A 3.0 server has no table of its keywords to ask.
const char *const ReservedWords[] = {
    "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT", "BIT_LENGTH",
    "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH",
    "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR", "COUNT", "COVAR_POP",
    "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEC",
    "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC", "DISCONNECT", "DISTINCT", "DOUBLE",
    "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILTER",
    "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR",
    "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT", "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING",
    "LEFT", "LIKE", "LOCALTIME", "LOCALTIMESTAMP", "LONG", "LOWER", "MAX", "MERGE", "MIN", "MINUTE", "MONTH",
    "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT", "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY",
    "OPEN", "OR", "ORDER", "OUTER", "OVER", "PARAMETER", "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY",
    "PROCEDURE", "RDB$DB_KEY", "RDB$RECORD_VERSION", "REAL", "RECORD_VERSION", "RECREATE", "RECURSIVE",
    "REFERENCES", "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX",
    "REGR_SXY", "REGR_SYY", "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK",
    "ROW", "ROWS", "ROW_COUNT", "SAVEPOINT", "SCROLL", "SECOND", "SELECT", "SENSITIVE", "SET", "SIMILAR",
    "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE", "THEN", "TIME",
    "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPDATING",
    "UPPER", "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARIABLE", "VARYING", "VAR_POP", "VAR_SAMP", "VIEW",
    "WHEN", "WHERE", "WHILE", "WITH", "YEAR",
};

bool IsReservedWord(const QString &name)
{
    // The binary search needs the table in strcmp order, where the underscore comes behind the
    // capital letters: CHARACTER_LENGTH stands before CHAR_LENGTH. A new word in the wrong place
    // could make others impossible to find. The comparison is exact, so only upper-case names
    // match.
    const QByteArray key = name.toLatin1();
    return std::binary_search(std::begin(ReservedWords), std::end(ReservedWords), key.constData(),
                              [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
}

} // namespace

QStringList FBReservedWords()
{
    QStringList words;
    for (const char *w : ReservedWords)
        words << QLatin1String(w);
    return words;
}

QString FBQuoteIdentifier(const QString &name)
{
    // The first character must be a letter, so _X and 1A are quoted although their characters are
    // allowed. An empty name comes back as a pair of quotes.
    bool plain = !name.isEmpty() && name[0] >= QLatin1Char('A') && name[0] <= QLatin1Char('Z') && !IsReservedWord(name);
    for (const QChar ch : name) {
        if (!((ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ||
              ch == QLatin1Char('_') || ch == QLatin1Char('$'))) {
            plain = false;
            break;
        }
    }
    if (plain)
        return name;
    QString quoted = name;
    // Inner quotes are doubled before the outer ones are added; the other order would double those
    // too.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString FBColumnName(const QString &qualifiedName)
{
    QString s = qualifiedName.trimmed();
    // The part behind the last dot outside quotes.
    qsizetype dot = -1;
    // A doubled quote inside a name flips this twice and so leaves it right; a dot within quotes
    // is part of the name.
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (s[i] == QLatin1Char('.') && !quoted)
            dot = i;
    }
    // Without a dot the index is still -1, and the whole text is taken.
    s = s.mid(dot + 1).trimmed();
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        return s.mid(1, s.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    // Only bare names are upper-cased; the case of a quoted name counts and was kept above.
    return s.toUpper();
}
