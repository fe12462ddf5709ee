#include "qvu/db/QvuFBScript.h"

#include "qvu/db/QvuFBStatement.h"

#include <ibase.h>

#include <algorithm>

namespace {

bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

bool IsIdentStart(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           c == QLatin1Char('_');
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$');
}

int LineAt(const QString &text, qsizetype pos)
{
    return 1 + int(QStringView(text).left(pos).count(QLatin1Char('\n')));
}

[[noreturn]] void RaiseOpen(const QString &text, qsizetype pos, const QString &what)
{
    throw EFBScriptError(QStringLiteral("Script: %1 starting in line %2 is not closed").arg(what).arg(LineAt(text, pos)));
}

enum class TOpaque { None, Comment, Literal, Quoted };

// When a comment, string literal or quoted identifier starts at i, sets `end` to the index
// just behind it and returns its kind; raises EFBScriptError when it is not closed.
TOpaque SkipOpaque(const QString &s, qsizetype i, qsizetype &end)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
        const qsizetype j = s.indexOf(QLatin1Char('\n'), i + 2);
        end = j < 0 ? n : j + 1;
        return TOpaque::Comment;
    }
    if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
        const qsizetype j = s.indexOf(QLatin1String("*/"), i + 2);
        if (j < 0)
            RaiseOpen(s, i, QStringLiteral("a comment"));
        end = j + 2;
        return TOpaque::Comment;
    }
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && s[i + 1] == QLatin1Char('\'') &&
        (i == 0 || !IsIdentChar(s[i - 1]))) {
        // Q'<delimiter>...<delimiter>': brackets close with their partner.
        QChar close = s[i + 2];
        switch (close.unicode()) {
        case '(': close = QLatin1Char(')'); break;
        case '[': close = QLatin1Char(']'); break;
        case '{': close = QLatin1Char('}'); break;
        case '<': close = QLatin1Char('>'); break;
        default: break;
        }
        for (qsizetype j = i + 3; j + 1 < n; ++j) {
            if (s[j] == close && s[j + 1] == QLatin1Char('\'')) {
                end = j + 2;
                return TOpaque::Literal;
            }
        }
        RaiseOpen(s, i, QStringLiteral("a string literal"));
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        for (qsizetype j = i + 1; j < n; ++j) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    ++j;
                    continue;
                }
                end = j + 1;
                return c == QLatin1Char('"') ? TOpaque::Quoted : TOpaque::Literal;
            }
        }
        RaiseOpen(s, i, c == QLatin1Char('"') ? QStringLiteral("a quoted identifier") : QStringLiteral("a string literal"));
    }
    end = i;
    return TOpaque::None;
}

// A token of a statement outside comments: a word (upper-cased), a quoted identifier (its
// name), a literal, a number or one punctuation character.
struct TToken
{
    enum TType { ttWord, ttQuoted, ttLiteral, ttOther };
    TType Type;
    QString Text;
    qsizetype Pos;
    qsizetype End;
    int Depth; // parenthesis depth at the token

    bool Is(const char *word) const { return Type == ttWord && Text == QLatin1String(word); }
    bool IsName() const { return Type == ttWord || Type == ttQuoted; }
};

QList<TToken> Tokens(const QString &s, qsizetype maxTokens = -1)
{
    QList<TToken> tokens;
    const qsizetype n = s.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n && (maxTokens < 0 || tokens.size() < maxTokens)) {
        const QChar c = s[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        qsizetype end;
        const TOpaque kind = SkipOpaque(s, i, end);
        if (kind == TOpaque::Comment) {
            i = end;
            continue;
        }
        if (kind == TOpaque::Quoted) {
            tokens.append({TToken::ttQuoted, s.mid(i + 1, end - i - 2).replace(QLatin1String("\"\""), QLatin1String("\"")), i, end, depth});
            i = end;
            continue;
        }
        if (kind == TOpaque::Literal) {
            tokens.append({TToken::ttLiteral, s.mid(i, end - i), i, end, depth});
            i = end;
            continue;
        }
        if (IsIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            tokens.append({TToken::ttWord, s.mid(i, j - i).toUpper(), i, j, depth});
            i = j;
            continue;
        }
        if (c == QLatin1Char(')'))
            --depth;
        tokens.append({TToken::ttOther, QString(c), i, i + 1, depth});
        if (c == QLatin1Char('('))
            ++depth;
        ++i;
    }
    return tokens;
}

// Sets the kind (and argument) of a split statement from its first words.
void Classify(TFBScriptStatement &st)
{
    const QList<TToken> t = Tokens(st.Text, 5);
    auto word = [&t](int i, const char *w) { return i < t.size() && t[i].Is(w); };
    // The rest of the tokens from index i on are exactly the given optional words, in order.
    auto onlyWords = [&t](int i, std::initializer_list<const char *> optional, QString *last) {
        for (const char *w : optional) {
            if (i < t.size() && t[i].Is(w)) {
                if (last)
                    *last = QString::fromLatin1(w);
                ++i;
            }
        }
        return i == t.size();
    };

    if (word(0, "SET") && word(1, "TERM") && t.size() >= 2) {
        st.Kind = TFBScriptStatement::skSetTerm;
        st.Argument = st.Text.mid(t[1].End).trimmed();
        return;
    }
    if (word(0, "SET") && (word(1, "AUTODDL") || word(1, "AUTO"))) {
        QString arg;
        if (t.size() == 2 || (t.size() == 3 && (word(2, "ON") || word(2, "OFF")))) {
            st.Kind = TFBScriptStatement::skSetAutoDdl;
            st.Argument = t.size() == 3 ? t[2].Text : QString();
        }
        return;
    }
    if (word(0, "SET") && (word(1, "NAMES") || (word(1, "SQL") && word(2, "DIALECT")))) {
        st.Kind = TFBScriptStatement::skClientSetting;
        return;
    }
    if (word(0, "COMMIT") || word(0, "ROLLBACK")) {
        QString last;
        if (onlyWords(1, {"WORK", "RETAINING"}, &last)) {
            st.Kind = word(0, "COMMIT") ? TFBScriptStatement::skCommit : TFBScriptStatement::skRollback;
            st.Argument = last == QLatin1String("RETAINING") ? last : QString();
        }
    }
}

} // namespace

QList<TFBScriptStatement> FBSplitScript(const QString &script)
{
    QList<TFBScriptStatement> statements;
    QString terminator = QStringLiteral(";");
    const qsizetype n = script.size();
    qsizetype start = -1; // first significant character of the current statement
    int line = 1;         // line of position `lineAt`
    qsizetype lineAt = 0;

    auto finish = [&](qsizetype end) {
        if (start < 0)
            return;
        TFBScriptStatement st;
        st.Text = script.mid(start, end - start).trimmed();
        st.StartPos = int(start);
        line += int(QStringView(script).mid(lineAt, start - lineAt).count(QLatin1Char('\n')));
        lineAt = start;
        st.StartLine = line;
        Classify(st);
        if (st.Kind == TFBScriptStatement::skSetTerm && !st.Argument.isEmpty())
            terminator = st.Argument;
        statements.append(st);
        start = -1;
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = script[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (script.mid(i, terminator.size()) == terminator) {
            const qsizetype length = terminator.size(); // SET TERM changes it in finish()
            finish(i);
            i += length;
            continue;
        }
        qsizetype end;
        const TOpaque kind = SkipOpaque(script, i, end);
        if (kind != TOpaque::Comment && start < 0)
            start = i;
        i = kind == TOpaque::None ? i + 1 : end;
    }
    finish(n);
    return statements;
}

QList<TFBDefinedObject> FBDefinedObjects(const QString &statement)
{
    const QList<TToken> t = Tokens(statement);
    auto name = [&t](qsizetype i) { return i < t.size() && t[i].IsName() ? t[i].Text : QString(); };

    if (t.size() >= 3 && t[0].Is("CREATE")) {
        qsizetype i = 1;
        if (t[i].Is("GLOBAL") && i + 1 < t.size() && t[i + 1].Is("TEMPORARY"))
            i += 2;
        TFBDefinedObject::TKind kind;
        if (t[i].Is("TABLE") || t[i].Is("VIEW"))
            kind = TFBDefinedObject::okRelation;
        else if (t[i].Is("DOMAIN"))
            kind = TFBDefinedObject::okDomain;
        else if (t[i].Is("GENERATOR") || t[i].Is("SEQUENCE"))
            kind = TFBDefinedObject::okGenerator;
        else if (t[i].Is("PROCEDURE"))
            kind = TFBDefinedObject::okProcedure;
        else if (t[i].Is("FUNCTION"))
            kind = TFBDefinedObject::okFunction;
        else if (t[i].Is("TRIGGER"))
            kind = TFBDefinedObject::okTrigger;
        else if (t[i].Is("EXCEPTION"))
            kind = TFBDefinedObject::okException;
        else if (t[i].Is("ROLE"))
            kind = TFBDefinedObject::okRole;
        else {
            while (i < t.size() && (t[i].Is("UNIQUE") || t[i].Is("ASC") || t[i].Is("ASCENDING") ||
                                    t[i].Is("DESC") || t[i].Is("DESCENDING")))
                ++i;
            if (i >= t.size() || !t[i].Is("INDEX"))
                return {};
            kind = TFBDefinedObject::okIndex;
        }
        const QString objectName = name(i + 1);
        if (objectName.isEmpty())
            return {};
        return {{kind, objectName, QString()}};
    }

    if (t.size() >= 4 && t[0].Is("ALTER") && t[1].Is("TABLE")) {
        const QString relation = name(2);
        if (relation.isEmpty())
            return {};
        QList<TFBDefinedObject> objects;
        // Clauses are separated by commas outside parentheses; each must add something named.
        qsizetype i = 3;
        while (i < t.size()) {
            if (!t[i].Is("ADD"))
                return {};
            if (i + 1 < t.size() && t[i + 1].Is("CONSTRAINT")) {
                const QString constraint = name(i + 2);
                if (constraint.isEmpty())
                    return {};
                objects.append({TFBDefinedObject::okConstraint, constraint, relation});
            } else if (i + 1 < t.size() && t[i + 1].Type == TToken::ttWord &&
                       (t[i + 1].Is("PRIMARY") || t[i + 1].Is("UNIQUE") || t[i + 1].Is("FOREIGN") ||
                        t[i + 1].Is("CHECK"))) {
                return {};
            } else {
                const QString column = name(i + 1);
                if (column.isEmpty())
                    return {};
                objects.append({TFBDefinedObject::okColumn, column, relation});
            }
            while (i < t.size() && !(t[i].Depth == 0 && t[i].Type == TToken::ttOther && t[i].Text == QLatin1String(",")))
                ++i;
            ++i; // behind the comma
        }
        return objects;
    }
    return {};
}

bool FBObjectExists(TFBTransaction &transaction, const TFBDefinedObject &object)
{
    QString sql;
    switch (object.Kind) {
    case TFBDefinedObject::okRelation:
        sql = QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = :n");
        break;
    case TFBDefinedObject::okDomain:
        sql = QStringLiteral("select count(*) from rdb$fields where rdb$field_name = :n");
        break;
    case TFBDefinedObject::okGenerator:
        sql = QStringLiteral("select count(*) from rdb$generators where rdb$generator_name = :n");
        break;
    case TFBDefinedObject::okIndex:
        sql = QStringLiteral("select count(*) from rdb$indices where rdb$index_name = :n");
        break;
    case TFBDefinedObject::okProcedure:
        sql = QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name = :n and rdb$package_name is null");
        break;
    case TFBDefinedObject::okFunction:
        sql = QStringLiteral("select count(*) from rdb$functions where rdb$function_name = :n and rdb$package_name is null");
        break;
    case TFBDefinedObject::okTrigger:
        sql = QStringLiteral("select count(*) from rdb$triggers where rdb$trigger_name = :n");
        break;
    case TFBDefinedObject::okException:
        sql = QStringLiteral("select count(*) from rdb$exceptions where rdb$exception_name = :n");
        break;
    case TFBDefinedObject::okRole:
        sql = QStringLiteral("select count(*) from rdb$roles where rdb$role_name = :n");
        break;
    case TFBDefinedObject::okColumn:
        sql = QStringLiteral("select count(*) from rdb$relation_fields where rdb$field_name = :n and rdb$relation_name = :r");
        break;
    case TFBDefinedObject::okConstraint:
        sql = QStringLiteral("select count(*) from rdb$relation_constraints where rdb$constraint_name = :n and rdb$relation_name = :r");
        break;
    }
    TFBStatement query(transaction, sql);
    query.ParamByName(QStringLiteral("n")).SetAsString(object.Name);
    if (query.HasParam(QStringLiteral("r")))
        query.ParamByName(QStringLiteral("r")).SetAsString(object.Relation);
    query.Execute();
    return query.Fields(0).AsInteger() > 0;
}

TFBScript::TFBScript(TFBTransaction &transaction) : FTransaction(&transaction) {}

void TFBScript::Execute(const QString &script)
{
    FAborted = false;
    FExecuted = 0;
    FSkipped = 0;
    FFailed = TFBScriptStatement();
    const QList<TFBScriptStatement> statements = FBSplitScript(script);
    for (const TFBScriptStatement &st : statements) {
        if (OnBeforeStatement && !OnBeforeStatement(st)) {
            FAborted = true;
            return;
        }
        bool skipped = false;
        try {
            if (st.Kind == TFBScriptStatement::skSql && FSkipExisting) {
                const QList<TFBDefinedObject> objects = FBDefinedObjects(st.Text);
                skipped = !objects.isEmpty() &&
                          std::all_of(objects.begin(), objects.end(),
                                      [this](const TFBDefinedObject &o) { return FBObjectExists(*FTransaction, o); });
            }
            if (!skipped)
                Run(st);
        } catch (...) {
            FFailed = st;
            throw;
        }
        if (skipped)
            ++FSkipped;
        else
            ++FExecuted;
        if (OnAfterStatement)
            OnAfterStatement(st, skipped);
    }
}

void TFBScript::Run(const TFBScriptStatement &st)
{
    const bool retaining = st.Argument == QLatin1String("RETAINING");
    switch (st.Kind) {
    case TFBScriptStatement::skSetTerm:
    case TFBScriptStatement::skClientSetting:
        break;
    case TFBScriptStatement::skSetAutoDdl:
        if (st.Argument.isEmpty())
            FAutoDdl = !FAutoDdl;
        else
            FAutoDdl = st.Argument == QLatin1String("ON");
        break;
    case TFBScriptStatement::skCommit:
        if (FTransaction->InTransaction())
            retaining ? FTransaction->CommitRetaining() : FTransaction->Commit();
        break;
    case TFBScriptStatement::skRollback:
        if (FTransaction->InTransaction())
            retaining ? FTransaction->RollbackRetaining() : FTransaction->Rollback();
        break;
    case TFBScriptStatement::skSql: {
        unsigned type;
        {
            TFBStatement statement(*FTransaction, st.Text);
            statement.Prepare();
            type = statement.StatementType();
            statement.Execute();
        }
        // Definitions take effect for later statements only once committed.
        if (FAutoDdl && type == isc_info_sql_stmt_ddl)
            FTransaction->Commit();
        break;
    }
    }
}

void FBRunScriptOnNewConnection(const TFBConnection &like, const QString &script, bool skipExistingObjects)
{
    TFBConnection connection;
    connection.SetDatabase(like.Database());
    connection.SetServer(like.Server());
    connection.SetUserName(like.UserName());
    connection.SetPassword(like.Password());
    connection.SetRole(like.Role());
    connection.SetCharSet(like.CharSet());
    connection.Connect();
    TFBTransaction transaction(connection, TFBIsolation::Snapshot);
    transaction.SetLockTimeout(0);
    TFBScript runner(transaction);
    runner.SetSkipExistingObjects(skipExistingObjects);
    runner.Execute(script);
    if (transaction.InTransaction())
        transaction.Commit();
}
