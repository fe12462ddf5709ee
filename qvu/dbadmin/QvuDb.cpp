/*
 * Implements the query object, the default SQL text helpers and the data-script export of the
 * database layer. A TDbQuery keeps the SQL lines and, at the first call that needs it, builds
 * either a forward-only statement or a buffered dataset; later calls branch on which of the two
 * exists. The base TDb methods turn values into SQL literals, which the LIKE builder and the
 * export reuse. MakeDataScriptFromSql joins these parts: it opens a forward-only query, sorts the
 * columns by super type, writes one statement per row through a block buffer and hands blob
 * columns to the database class.
 */
#include "qvu/dbadmin/QvuDb.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBSql.h"

#include <QBuffer>
#include <QLocale>
#include <QScopeGuard>

#include <firebird/Interface.h>

namespace {

constexpr unsigned CharSetNone = 0;
constexpr unsigned CharSetOctets = 1;

// Bytes per character of the character sets that use more than one.
int BytesPerChar(unsigned charSet)
{
    switch (charSet) {
    case 3: return 3;                     // UNICODE_FSS
    case 4: return 4;                     // UTF8
    case 69: return 4;                    // GB18030
    case 5: case 6: case 44: case 56: case 57: case 67: case 68: return 2; // SJIS, EUCJ, KSC, BIG5, GB2312, GBK, CP943C
    default: return 1;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tables

int DbAccessLibKind(TDbAccessLib Lib)
{
    switch (Lib) {
    case daFirebirdIbo:
    case daFirebirdIbc: return 0;
    case daMsSQLAdo:
    case daMsSQLUnidac: return 1;
    case daMySqlDac:
    case daMySqlUnidac: return 2;
    case daOracleDoa:
    case daOracleUnidac: return 3;
    case daOdbcAdo: return 4;
    }
    // Reached only by a value outside the enumeration, as the cases above cover each library.
    return 0;
}

// The kind number is the index into the name table, so the order of the names must follow the
// numbers DbAccessLibKind returns.
QString DbAccessLibKindName(TDbAccessLib Lib)
{
    static const char *const names[] = {"Firebird", "Microsoft SQL", "MySQL", "Oracle", "ODBC"};
    return QString::fromLatin1(names[DbAccessLibKind(Lib)]);
}

// Groups the many field types into the few kinds that callers branch on. FieldTypeOf yields none
// of the types that end in fstOther, so columns described by the client layer arrive here as a
// specific kind or as fstUnknown.
TFieldSuperType FieldSuperType(TFieldType Type)
{
    switch (Type) {
    case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftFixedWideChar:
        return fstString;
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftLongWord: case ftShortint: case ftByte:
        return fstInteger;
    case ftBoolean:
        return fstBoolean;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        return fstFloat;
    case ftDate:
        return fstDate;
    case ftTime:
        return fstTime;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return fstDateTime;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob: case ftStream:
        return fstBlob;
    case ftMemo: case ftFmtMemo: case ftOraClob: case ftWideMemo:
        return fstMemo;
    case ftUnknown:
        return fstUnknown;
    default:
        return fstOther;
    }
}

// Firebird stores NUMERIC and DECIMAL columns as integers with a negative scale: a stored 12345
// with scale -2 means 123.45. Such a column must not pass for an integer, hence the test of Scale.
// SQL types not listed become ftUnknown, and MakeDataScriptFromSql leaves their columns out.
TFieldType FieldTypeOf(const TFBColumnInfo &Info)
{
    switch (Info.SqlType) {
    case SQL_SHORT: return Info.Scale < 0 ? ftBCD : ftSmallint;
    case SQL_LONG: return Info.Scale < 0 ? ftBCD : ftInteger;
    case SQL_INT64: return Info.Scale < 0 ? ftFMTBcd : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ftFloat;
    // Text in the OCTETS character set is raw bytes, so it is typed as binary and later handled as
    // a blob instead of a quoted string.
    case SQL_TEXT: return Info.CharSet == CharSetOctets ? ftBytes : ftFixedChar;
    case SQL_VARYING: return Info.CharSet == CharSetOctets ? ftVarBytes : ftString;
    case SQL_TYPE_DATE: return ftDate;
    case SQL_TYPE_TIME: return ftTime;
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BLOB: return Info.SubType == 1 ? ftMemo : ftBlob;
    case SQL_BOOLEAN: return ftBoolean;
    default: return ftUnknown;
    }
}

// For the integer types this is the number of digits that fit whatever their value: SMALLINT ends
// at 32767, so 4 digits are certain, and INTEGER ends at 2147483647, so 9 are.
int FieldPrecisionOf(const TFBColumnInfo &Info)
{
    switch (Info.SqlType) {
    case SQL_SHORT: return 4;
    case SQL_LONG: return 9;
    case SQL_INT64: return 18;
    case SQL_FLOAT: return 7;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return 15;
    default: return 0;
    }
}

// The client layer gives the length in bytes, so it is divided by the width of the character set:
// 80 bytes in UTF8 make 20 characters. For NONE and OCTETS the byte length is the size.
int FieldSizeOf(const TFBColumnInfo &Info)
{
    switch (Info.SqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
        return Info.CharSet == CharSetOctets || Info.CharSet == CharSetNone ? int(Info.Length)
                                                                            : int(Info.Length) / BytesPerChar(Info.CharSet);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// TDbQuery

TDbQuery::TDbQuery(TFBTransaction &Transaction, TQueryOptions Options) : FTransaction(&Transaction), FOptions(Options)
{
}

TDbQuery::~TDbQuery() = default;

// The options decide which of the two objects Build makes, so both are dropped. With neither left,
// the next Build makes a new one even when the SQL text has not changed. Parameter values set
// before are lost.
void TDbQuery::SetOptions(TQueryOptions Options)
{
    Close();
    FOptions = Options;
    FStatement.reset();
    FDataset.reset();
}

// Brings the statement or dataset in line with the SQL lines; nearly every operation calls it
// first. After it exactly one of FStatement and FDataset is set. The same text keeps the object,
// and with it the parameter values; a changed text replaces it and resets the cursor state.
void TDbQuery::Build()
{
    const QString sql = SQLText();
    if (sql == FBuiltSql && (FStatement || FDataset))
        return;
    FStatement.reset();
    FDataset.reset();
    FCursorOpen = false;
    FEof = true;
    FFetched = 0;
    FBuiltSql = sql;
    if (Unidirectional()) {
        FStatement = std::make_unique<TFBStatement>(*FTransaction, sql);
    } else {
        FDataset = std::make_unique<TFBDataset>(*FTransaction);
        FDataset->SetSQL(sql);
        // Key links reach the dataset only here, when it is made, so SetKeyLinks has to come
        // before the call that builds the query.
        if (!FKeyLinks.isEmpty())
            FDataset->SetKeyLinks(FKeyLinks.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    }
}

void TDbQuery::Prepare()
{
    Build();
    if (FStatement)
        FStatement->Prepare();
    else
        FDataset->ParamByName(QString()); // never matches; prepares
}

// The dataset is asked by looking the parameter up: its exception is the answer "no" and does not
// reach the caller.
bool TDbQuery::HasParam(const QString &Name)
{
    Build();
    if (FStatement)
        return FStatement->HasParam(Name);
    try {
        FDataset->ParamByName(Name);
        return true;
    } catch (const EDatabaseError &) {
        return false;
    }
}

// The parameter belongs to the statement or dataset built at this moment. After a change of the
// SQL text or a call of SetOptions, fetch it again and set its value anew, since the object behind
// it is replaced.
TFBParam &TDbQuery::ParamByName(const QString &Name)
{
    Build();
    return FStatement ? FStatement->ParamByName(Name) : FDataset->ParamByName(Name);
}

// Lists each named parameter once, though the SQL may use it several times. Descriptions come from
// a statement, while the values come from the object that will really run.
TQueryParams TDbQuery::Params()
{
    Build();
    // A statement of its own describes the parameters (the dataset's one is private).
    std::unique_ptr<TFBStatement> describe;
    TFBStatement *st = FStatement.get();
    if (!st) {
        describe = std::make_unique<TFBStatement>(*FTransaction, FBuiltSql);
        st = describe.get();
    }
    TQueryParams result;
    const int count = st->ParamCount();
    for (int i = 0; i < count; ++i) {
        const TFBColumnInfo info = st->ParamInfo(i);
        if (info.Name.isEmpty())
            continue;
        bool seen = false;
        // Names are compared without regard to case, so :Id and :ID give one entry, and the first
        // one found supplies the type.
        for (const TQueryParam &p : result)
            seen = seen || p.Name.compare(info.Name, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        TQueryParam p;
        p.Name = info.Name;
        p.Value = FStatement ? st->Params(i).Value() : FDataset->ParamByName(info.Name).Value();
        p.FieldType = FieldTypeOf(info);
        // Firebird counts the scale downwards; a NUMERIC(9,2) parameter has Scale -2 and gets
        // NumericScale 2.
        p.NumericScale = -info.Scale;
        p.Size = FieldSizeOf(info);
        p.Precision = FieldPrecisionOf(info);
        result.append(p);
    }
    return result;
}

// Build does not restart an existing object, so an open cursor is closed here before it is opened
// again.
void TDbQuery::Open()
{
    Build();
    if (FStatement) {
        FStatement->Close();
        FStatement->Open();
        FCursorOpen = true;
        FFetched = 0;
        // The first row is fetched at once, so that Eof and Value are right straight after Open.
        // For three rows FFetched is 1 here, two calls of Next bring it to 3, and the third call
        // sets FEof. An empty result leaves FFetched at 0.
        FEof = !FStatement->Next();
        if (!FEof)
            FFetched = 1;
    } else {
        FDataset->Open();
    }
}

// Keeps the statement or dataset and its SQL; only the result is given up. Setting FEof makes
// Value return an invalid variant for a unidirectional query from here on.
void TDbQuery::Close()
{
    if (FStatement)
        FStatement->Close();
    if (FDataset)
        FDataset->Close();
    FCursorOpen = false;
    FEof = true;
}

bool TDbQuery::Active() const
{
    return FStatement ? FCursorOpen : FDataset && FDataset->Active();
}

// A query that was never built counts as being at its end, so a reading loop over it does nothing.
bool TDbQuery::Eof() const
{
    if (FStatement)
        return FEof;
    return !FDataset || FDataset->Eof();
}

// Calling it again after the last row does nothing for a cursor: FEof stops the fetch and FFetched
// stays at the number of rows read.
void TDbQuery::Next()
{
    if (FStatement) {
        if (FEof)
            return;
        FEof = !FStatement->Next();
        if (!FEof)
            ++FFetched;
        else
            FCursorOpen = false;
    } else if (FDataset) {
        FDataset->Next();
    }
}

int TDbQuery::RowsFetched() const
{
    if (FStatement)
        return FFetched;
    return FDataset ? FDataset->RecordCount() : 0;
}

qint64 TDbQuery::CountRows()
{
    Build();
    if (FStatement)
        return FStatement->CountRows();
    // The dataset's statement is private: count on a statement of its own with its values.
    TFBStatement st(*FTransaction, FBuiltSql);
    const QStringList names = st.ParamNames();
    // The count must run under the same parameter values as the query itself, so they are copied
    // over by name.
    for (const QString &name : names)
        st.ParamByName(name).SetValue(FDataset->ParamByName(name).Value());
    return st.CountRows();
}

QString TDbQuery::Plan()
{
    Build();
    if (FStatement)
        return FStatement->Plan();
    TFBStatement st(*FTransaction, FBuiltSql);
    return st.Plan();
}

// Does nothing unless there is a dataset with a current row and key links to find that row by; a
// unidirectional query is therefore left as it is.
void TDbQuery::RefreshRecord()
{
    if (FDataset && FDataset->HasRow() && !FDataset->KeyLinks().isEmpty())
        FDataset->RefreshCurrentRow();
}

// A statement that is not prepared yet reports 0 columns instead of being asked. The cast is
// needed because the statement's own FieldCount is not const.
int TDbQuery::FieldCount() const
{
    if (FStatement)
        return FStatement->Prepared() ? const_cast<TFBStatement &>(*FStatement).FieldCount() : 0;
    return FDataset ? FDataset->FieldCount() : 0;
}

// The query must have been built before, by Prepare or Open for example, because no object is made
// here. FieldName and FieldType rest on the same condition.
const TFBColumnInfo &TDbQuery::FieldInfo(int Index) const
{
    if (FStatement)
        return FStatement->ColumnInfo(Index);
    return FDataset->ColumnInfo(Index);
}

QString TDbQuery::FieldName(int Index) const
{
    return FieldInfo(Index).Name;
}

TFieldType TDbQuery::FieldType(int Index) const
{
    return FieldTypeOf(FieldInfo(Index));
}

int TDbQuery::FieldIndex(const QString &Name) const
{
    if (FStatement)
        return FStatement->FieldIndex(Name);
    return FDataset ? FDataset->FieldIndex(Name) : -1;
}

// Gives an invalid variant when there is no current row, which looks the same as a NULL value;
// test Eof first where the difference matters.
QVariant TDbQuery::Value(int Index) const
{
    if (FStatement)
        return FEof ? QVariant() : FStatement->Fields(Index).Value();
    if (!FDataset || !FDataset->HasRow())
        return QVariant();
    return FDataset->Value(FDataset->RowIndex(), Index);
}

// ---------------------------------------------------------------------------------------------
// TDb: base behaviour

QString TwoDigits(int Value)
{
    // Pads but never cuts: 7 becomes "07", while 123 stays "123".
    return QString::number(Value).rightJustified(2, QLatin1Char('0'));
}

QString TimeDigits(int Hour, int Min, int Sec)
{
    const QChar sep = FormatSettings().TimeSeparator;
    return TwoDigits(Hour) + sep + TwoDigits(Min) + sep + TwoDigits(Sec);
}

QString DateDigits(TDateTime Value)
{
    int y, m, d;
    DecodeDate(Value, y, m, d);
    return QString::number(y).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + TwoDigits(m) + QLatin1Char('-') +
           TwoDigits(d);
}

// By default key links are ignored; a database class that supports them overrides this.
void TDb::QuerySetKeyLinks(TDbQuery *Query, const QString &KeyLinks) const
{
    Q_UNUSED(Query);
    Q_UNUSED(KeyLinks);
}

// A null Query is allowed, since delete ignores it. The clean-up in MakeDataScriptFromSql counts
// on that when creating the query fails.
void TDb::QueryFree(TDbQuery *Query) const
{
    delete Query;
}

// Only the start of the text decides, after trimming and lower-casing. The SQL is not parsed, so a
// text that begins with a comment is not taken for a select.
bool TDb::QueryIsSelect(const QStringList &SQL, TFBTransaction *Trans) const
{
    Q_UNUSED(Trans);
    const QString text = PackWhitespace(SQL.join(QLatin1Char('\n')).trimmed().toLower());
    return text.startsWith(QLatin1String("select")) || text.startsWith(QLatin1String("execute block")) ||
           text.startsWith(QLatin1String("with recursive"));
}

// Quotes inside the text are doubled before the outer ones are added, so O'Neil becomes 'O''Neil'.
// With NullOnZero only a text without a single character becomes NULL; one of blanks stays a
// literal.
QString TDb::SqlStr(const QString &Value, bool NullOnZero) const
{
    if (NullOnZero && Value.isEmpty())
        return QStringLiteral("NULL");
    QString quoted = Value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString TDb::SqlStr(int Value, bool NullOnZero) const
{
    return SqlStr(qint64(Value), NullOnZero);
}

QString TDb::SqlStr(qint64 Value, bool NullOnZero) const
{
    if (NullOnZero && Value == 0)
        return QStringLiteral("NULL");
    return QString::number(Value);
}

// Midnight is the value 0, so with NullOnZero it becomes NULL. Milliseconds are padded to three
// digits, 7 giving ".007", because ".7" would mean 700.
QString TDb::SqlStrTime(TDateTime Value, bool IncludeMs, bool NullOnZero) const
{
    if (NullOnZero && Value == 0)
        return QStringLiteral("NULL");
    int h, m, s, ms;
    DecodeTime(Value, h, m, s, ms);
    QString text = TimeDigits(h, m, s);
    if (IncludeMs)
        text += QLatin1Char('.') + QString::number(ms).rightJustified(3, QLatin1Char('0'));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString TDb::SqlStrBool(bool Value, bool NullOnFalse) const
{
    if (!Value && NullOnFalse)
        return QStringLiteral("NULL");
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// The decimal point is passed explicitly, so the literal does not follow the program's number
// format, where a comma would split the number in two within a value list.
QString TDb::SqlStrDouble(double Value, int Decs, bool NullOnZero) const
{
    Q_UNUSED(Decs);
    if (NullOnZero && Value == 0)
        return QStringLiteral("NULL");
    return FloatToStrTrim(Value, 10, QLatin1Char('.'));
}

// A line and column of 0 mean that no position is known; a database class that can read one from
// its messages overrides this.
void TDb::ErrorPosition(const QString &ErrMsg, int &Line, int &Col) const
{
    Q_UNUSED(ErrMsg);
    Line = 0;
    Col = 0;
}

// ---------------------------------------------------------------------------------------------
// LIKE builder

bool PrepareLikeSearch(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options,
                       QString &Field, QString &Text, QString &Result)
{
    // Field is set only when the result is true and Result only when it is false; Text is set
    // either way. A text with a "*" of its own keeps it as typed, and the wildcard options are
    // then not applied.
    Text = Options.Contains(ppsoUntrimmed) ? SearchStr : SearchStr.trimmed();
    const QChar star = QLatin1Char('*');
    if (!Text.contains(star)) {
        if (Options.Contains(ppsoWildcardLeft) && !Text.startsWith(star))
            Text.prepend(star);
        if (Options.Contains(ppsoWildcardRight) && !Text.endsWith(star))
            Text.append(star);
    }
    // Runs of stars shrink to one, so "**" is also recognised as the match-all text below. An
    // empty search text with a wildcard option ends up there too.
    Text = CollapseCharRuns(Text, TCharset{'*'}, star);
    if (Text == QLatin1String("*")) {
        Result = FieldExpr + QStringLiteral(" like '%'");
        return false;
    }
    Field = Options.Contains(ppsoUpper) ? QStringLiteral("upper (") + FieldExpr + QLatin1Char(')') : FieldExpr;
    return true;
}

QString BaseLikeExpr(const TDb &Db, const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options)
{
    QString field, text, result;
    if (!PrepareLikeSearch(FieldExpr, SearchStr, Options, field, text, result))
        return result;
    const bool upper = Options.Contains(ppsoUpper);
    // The literal is upper-cased by the server just like the field, so both sides follow the same
    // rules and the comparison ignores case.
    auto wrap = [upper](const QString &literal) {
        return upper ? QStringLiteral("upper (") + literal + QLatin1Char(')') : literal;
    };
    // Without a wildcard a plain comparison is enough. "%" and "_" have no special meaning there,
    // so no escape is needed.
    if (!text.contains(QLatin1Char('*')))
        return field + QStringLiteral(" = ") + wrap(Db.SqlStr(text, false));

    // An escape character when the text holds "%" or "_": the first one of the sequence the
    // text lacks, else the control character 27.
    QChar escape;
    bool escape27 = false;
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'))) {
        static const QString candidates = QStringLiteral("\\@!#$&+-./=");
        for (const QChar c : candidates) {
            if (!text.contains(c)) {
                escape = c;
                break;
            }
        }
        // No candidate was free. Character 27 cannot be typed into the literal readably, so it is
        // spliced in as an SQL expression.
        escape27 = escape.isNull();
    }
    // Quoting has to come before the escapes go in: the inserted ascii_char text carries quotes of
    // its own that must not be doubled.
    QString literal = Db.SqlStr(text, false);
    if (!escape.isNull() || escape27) {
        const QString insert = escape27 ? QStringLiteral("' || ascii_char (27) || '") : QString(escape);
        // Walking from the end keeps the positions still to be visited valid while the text grows.
        for (qsizetype i = literal.size() - 1; i >= 0; --i) {
            if (literal[i] == QLatin1Char('%') || literal[i] == QLatin1Char('_'))
                literal.insert(i, insert);
        }
    }
    // Stars turn into "%" only after the escaping, or the wildcards would be escaped as well.
    // Searching a_b with ppsoWildcardRight runs from 'a_b*' over 'a\_b*' to 'a\_b%', followed by
    // escape '\'.
    literal.replace(QLatin1Char('*'), QLatin1Char('%'));
    QString result2 = field + QStringLiteral(" like ") + wrap(literal);
    if (escape27)
        result2 += QStringLiteral(" escape ascii_char (27)");
    else if (!escape.isNull())
        result2 += QStringLiteral(" escape ") + Db.SqlStr(QString(escape), false);
    return result2;
}

QString TDb::LikeExpr(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options) const
{
    return BaseLikeExpr(*this, FieldExpr, SearchStr, Options);
}

// ---------------------------------------------------------------------------------------------
// Free routines

void AddSqlCondition(QStringList &Lines, const QString &Condition)
{
    // Only a line that is exactly "where" counts, in lower case and without blanks. Conditions go
    // to the end of the list, so add them before any "order by" line. The parentheses keep an "or"
    // within its condition: A = 1 and then B = 2 give "where", "  (A = 1)", "  and (B = 2)".
    if (!Lines.contains(QStringLiteral("where"))) {
        Lines.append(QStringLiteral("where"));
        Lines.append(QStringLiteral("  (") + Condition + QLatin1Char(')'));
    } else {
        Lines.append(QStringLiteral("  and (") + Condition + QLatin1Char(')'));
    }
}

QString DataScriptIdentifier(const QString &Name)
{
    // Every name that is not a plain upper-case identifier is quoted: a lower-case name
    // written bare would address the upper-case column of the same letters.
    return FBQuoteIdentifier(Name);
}

namespace {

// Collects the script's text and writes it in blocks, so the stream sees few large writes.
class TScriptWriter
{
public:
    // Script is held by reference and must outlive the writer.
    TScriptWriter(QIODevice &Script, int Codepage) : FScript(Script), FCodepage(Codepage) {}
    ~TScriptWriter()
    {
        try {
            Flush();
        } catch (...) {
            // Nothing throws from a destructor; the caller's own Flush reports write errors.
        }
    }
    void Line(const QString &Text)
    {
        FText += Text;
        FText += QLatin1String("\r\n");
        // The limit counts characters held in memory, not bytes after conversion to the code page.
        if (FText.size() >= 64 * 1024)
            Flush();
    }
    void Flush()
    {
        if (FText.isEmpty())
            return;
        // The buffer is emptied before the write, so after a failed write the destructor does not
        // send the same text a second time.
        const QString text = std::exchange(FText, QString());
        WriteStrToStream(FScript, text, FCodepage);
    }

private:
    QIODevice &FScript;
    int FCodepage;
    QString FText;
};

} // namespace

void MakeDataScriptFromSql(TDbClass Db, TFBConnection *Connection, const QString &Select, const QString &TableName,
                           const QStringList &KeyFields, int Mode, QIODevice &Script, int Codepage, int CommitEvery,
                           const TProgressPosProc &Progress)
{
    TFBTransaction *trans = Db->CreateTransaction(Connection, tiReadCommitted, true);
    TDbQuery *query = nullptr;
    // Runs on each way out, exceptions included, and frees the query before the transaction it
    // uses. The writer is declared later and so is destroyed, with its last flush, before this.
    auto release = qScopeGuard([&] {
        Db->QueryFree(query);
        Db->TransFree(trans);
    });
    query = Db->CreateQuery(trans, TQueryOptions{qcoReadOnly, qcoUnidirectional, qcoFastRead});
    // The lines must be in place before Open, which builds the query from them.
    Db->QuerySQL(query) = Select.split(QLatin1Char('\n'));
    query->Open();
    bool cancel = false;
    if (Progress)
        Progress(QStringLiteral("Export"), 0, 0, cancel);

    struct TColumn
    {
        int Index;
        QString Name;
        QString Ident;
        TFieldSuperType Type;
        bool Key;
    };
    // Blob columns are kept apart because they are written as separate updates behind the row.
    // Index keeps a column's place in the query, as its place in either list can differ. Columns
    // of unknown or other kinds go into neither list and so do not appear in the script.
    QList<TColumn> columns;
    QList<TColumn> blobs;
    QStringList names;
    for (int i = 0; i < query->FieldCount(); ++i) {
        const TFieldSuperType type = FieldSuperType(query->FieldType(i));
        const QString name = query->FieldName(i);
        bool key = false;
        for (const QString &k : KeyFields)
            key = key || k.compare(name, Qt::CaseInsensitive) == 0;
        const TColumn column{i, name, DataScriptIdentifier(name), type, key};
        switch (type) {
        case fstString: case fstInteger: case fstBoolean: case fstFloat: case fstDate: case fstTime:
        case fstDateTime: case fstMemo:
            columns.append(column);
            names.append(column.Ident);
            break;
        case fstBlob:
            blobs.append(column);
            break;
        default:
            break;
        }
    }
    const QString columnList = names.join(QStringLiteral(", "));
    // Used only for the progress display; the loop itself runs until Eof.
    const qint64 rowCount = Db->QueryRecordCount(query);
    // TableName is written as given, so the caller has to quote it where needed, whereas column
    // names were quoted above. Mode 1 names no matching columns, which makes Firebird match on the
    // primary key; KeyFields then serve only the blob updates.
    QString head;
    if (Mode == 0)
        head = QStringLiteral("insert into ") + TableName + QStringLiteral(" (") + columnList + QStringLiteral(") values (");
    else if (Mode == 1)
        head = QStringLiteral("update or insert into ") + TableName + QStringLiteral(" (") + columnList +
               QStringLiteral(") values (");
    else
        head = QStringLiteral("update ") + TableName + QStringLiteral(" set ");

    auto literal = [&](const TColumn &c, const QVariant &v) -> QString {
        switch (c.Type) {
        case fstString:
        case fstMemo:
            return Db->SqlStr(FBValue::ToString(v), false);
        case fstInteger:
            return QString::number(FBValue::ToInt64(v, c.Name));
        case fstBoolean:
            return Db->SqlStrBool(FBValue::ToBoolean(v, c.Name), false);
        case fstFloat:
            return FloatToStrTrim(FBValue::ToDouble(v, c.Name), 10, QLatin1Char('.'));
        case fstDate:
            return Db->SqlStrDate(FBValue::ToDateTime(v, c.Name), false);
        case fstTime: {
            const TDateTime t = FBValue::ToDateTime(v, c.Name);
            // Subtracting the day leaves the bare time of day: 45000.25 becomes 0.25, which is
            // 06:00.
            return Db->SqlStrDateTime(t - DateOf(t), true);
        }
        case fstDateTime:
            return Db->SqlStrDateTime(FBValue::ToDateTime(v, c.Name), true);
        default:
            return QString();
        }
    };

    TScriptWriter writer(Script, Codepage);
    const QLocale locale = QLocale::c();
    // A separator goes in wherever the number of digits left is a multiple of three: 1234567 has 6
    // left before the 2 and 3 left before the 5, giving 1,234,567.
    auto grouped = [&](qint64 n) {
        const QString digits = QString::number(n);
        const QChar sep = FormatSettings().ThousandSeparator;
        if (sep.isNull())
            return digits;
        QString out;
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                out += sep;
            out += digits[i];
        }
        return out;
    };
    Q_UNUSED(locale);
    QBuffer blobBuffer;
    qint64 row = 0;
    int sinceCommit = 0;
    while (!query->Eof()) {
        QString line = head;
        QString keyExpr;
        bool first = true;
        for (const TColumn &c : columns) {
            const QVariant v = query->Value(c.Index);
            const bool isNull = FBValue::IsNull(v);
            // The key condition is collected in each mode, as the blob updates need it too, for
            // example ID = 7 and POS = 2. In mode 2 a key column goes only into the "where" part,
            // not into the "set" list.
            if (c.Key) {
                if (!keyExpr.isEmpty())
                    keyExpr += QStringLiteral(" and ");
                keyExpr += c.Ident + QStringLiteral(" = ") + literal(c, v);
                if (Mode == 2)
                    continue;
            }
            // The first written column need not be the first in the list, since mode 2 skips keys,
            // so a flag decides about the comma and not the index.
            if (!first)
                line += QStringLiteral(", ");
            first = false;
            if (Mode == 2)
                line += c.Ident + QStringLiteral(" = ");
            line += isNull ? QStringLiteral("NULL") : literal(c, v);
        }
        line += Mode == 2 ? QStringLiteral(" where ") + keyExpr + QLatin1Char(';') : QStringLiteral(");");
        writer.Line(line);
        for (const TColumn &c : blobs) {
            // One buffer serves all blobs. It has to be closed before its data can be replaced,
            // and emptied so that a shorter blob does not keep the tail of the one before.
            blobBuffer.close();
            blobBuffer.setData(QByteArray());
            blobBuffer.open(QIODevice::ReadWrite);
            Db->ReadBlobField(query, c.Name, blobBuffer);
            blobBuffer.seek(0);
            // MakeBlobUpdateScript writes straight to Script. The row's own statement must leave
            // the buffer first, or the update would stand ahead of the row it changes.
            writer.Flush();
            Db->MakeBlobUpdateScript(TableName, c.Ident, keyExpr, true, blobBuffer, Script, Codepage);
        }
        ++row;
        ++sinceCommit;
        if (Progress) {
            QString text = QStringLiteral("Export ") + grouped(row);
            if (row < rowCount)
                text += QStringLiteral(" / ") + grouped(rowCount);
            Progress(text, int(row), int(rowCount), cancel);
        }
        // With CommitEvery 2 and five rows, commits follow rows 2 and 4, and the one after the
        // loop covers row 5. With four rows the counter is back at 0 and no second commit is
        // added. After a cancel the commit is left to the code behind the loop.
        if (!cancel && CommitEvery > 0 && sinceCommit >= CommitEvery) {
            writer.Line(QStringLiteral("commit;"));
            sinceCommit = 0;
        }
        if (cancel)
            break;
        query->Next();
    }
    if (CommitEvery > 0 && sinceCommit > 0)
        writer.Line(QStringLiteral("commit;"));
    // Flushing here lets a write error reach the caller; the destructor would swallow it.
    writer.Flush();
}
