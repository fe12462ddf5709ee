#pragma once

#include "qvu/core/QvuDateTime.h"
#include "qvu/db/QvuFBClient.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVarLengthArray>

#include <memory>
#include <vector>

// Prepared statements with ":name" parameters, typed parameter setters and typed column
// getters, cursors and rows affected.
//
// Types: SMALLINT/INTEGER read as int, BIGINT as qint64, NUMERIC/DECIMAL with a scale as
// double (written exactly to the scale, rounded half away from zero), FLOAT/DOUBLE as double,
// CHAR/VARCHAR as QString (CHAR without its trailing blanks; CHARACTER SET OCTETS as
// QByteArray), DATE as QDate, TIME as QTime (to the millisecond), TIMESTAMP as QDateTime,
// BLOB SUB_TYPE TEXT as QString, other blobs as QByteArray, BOOLEAN as bool. The
// integer 0/1 domain "BOOLEAN" of the product database is an INTEGER like any other.
// Every typed getter converts from the column's type where that makes sense (an INTEGER read
// with AsString gives its digits); a NULL reads as 0, 0.0, an empty text, an invalid date, or
// day 0 for TDateTime. A conversion that cannot work raises EDatabaseError.
//
// A TIMESTAMP is a wall-clock value without a zone. The layer hands it out as a QDateTime in
// Qt::UTC spec carrying exactly the stored date and time, so that no time-zone rule can shift
// or invalidate it (a local-time QDateTime is invalid in the spring-forward hour). Read it with
// date() and time() or as TDateTime; setters take date() and time() of any QDateTime.
// Texts are read as "yyyy-MM-dd", "HH:mm:ss[.zzz]" and "yyyy-MM-dd HH:mm:ss[.zzz]".

class TFBStatement;
namespace FBInternal {
struct TStatementData;
struct TInValue;
} // namespace FBInternal

// Conversions of the layer's values (QVariant as Value() gives it); shared by statements
// and datasets. "what" names the column or parameter in error messages.
namespace FBValue {
bool IsNull(const QVariant &value);
qint64 ToInt64(const QVariant &value, const QString &what);
int ToInteger(const QVariant &value, const QString &what);
double ToDouble(const QVariant &value, const QString &what);
bool ToBoolean(const QVariant &value, const QString &what);
QString ToString(const QVariant &value);
QByteArray ToBytes(const QVariant &value);
QDate ToDate(const QVariant &value, const QString &what);
QTime ToTime(const QVariant &value, const QString &what);
QDateTime ToQDateTime(const QVariant &value, const QString &what);
TDateTime ToDateTime(const QVariant &value, const QString &what);
} // namespace FBValue

// The typed getters of a column value, shared by statement fields and dataset fields: each
// converts Value() of the derived class (see the conversions above; NULL reads as 0, 0.0, an
// empty text, an invalid date or day 0). A derived class may answer a getter faster itself.
template <class TDerived>
class TFBValueReader
{
public:
    bool IsNull() const { return FBValue::IsNull(Self().Value()); }
    int AsInteger() const { return FBValue::ToInteger(QVariant(qlonglong(Self().AsInt64())), Self().Name()); }
    qint64 AsInt64() const { return FBValue::ToInt64(Self().Value(), Self().Name()); }
    double AsDouble() const { return FBValue::ToDouble(Self().Value(), Self().Name()); }
    bool AsBoolean() const { return FBValue::ToBoolean(Self().Value(), Self().Name()); }
    QString AsString() const { return FBValue::ToString(Self().Value()); }
    QByteArray AsBytes() const { return FBValue::ToBytes(Self().Value()); }
    QDate AsDate() const { return FBValue::ToDate(Self().Value(), Self().Name()); }
    QTime AsTime() const { return FBValue::ToTime(Self().Value(), Self().Name()); }
    QDateTime AsQDateTime() const { return FBValue::ToQDateTime(Self().Value(), Self().Name()); }
    TDateTime AsDateTime() const { return FBValue::ToDateTime(Self().Value(), Self().Name()); }

private:
    const TDerived &Self() const { return static_cast<const TDerived &>(*this); }
};

// One named parameter of a prepared statement (all places the name occurs). Values are
// converted to the type the server described for each place. A value set stays set for
// further executions until it is changed.
class TFBParam
{
public:
    const QString &Name() const { return FName; }

    void SetNull();
    bool IsNull() const;
    void SetAsInteger(int value) { SetAsInt64(value); }
    void SetAsInt64(qint64 value);
    void SetAsDouble(double value);
    void SetAsBoolean(bool value);
    void SetAsString(const QString &value);
    // Raw bytes: for CHARACTER SET OCTETS columns and binary blobs.
    void SetAsBytes(const QByteArray &value);
    void SetAsDate(const QDate &value);
    void SetAsTime(const QTime &value);
    // The wall-clock date() and time() of the value (its time spec is not applied).
    void SetAsQDateTime(const QDateTime &value);
    // A day number (QvuDateTime.h); for a DATE the time part is dropped.
    void SetAsDateTime(TDateTime value);
    // By the variant's type; an invalid or null variant sets NULL.
    void SetValue(const QVariant &value);
    // The value as it was set, read back from the statement's buffer (blobs as their ids are
    // not read back: a blob parameter gives its last value set).
    QVariant Value() const;

private:
    friend class TFBStatement;
    TFBParam(TFBStatement *statement, const QString &name) : FStatement(statement), FName(name) {}
    void SetEncoded(const QByteArray &utf8OrBytes, bool isText);
    void Put(const FBInternal::TInValue &value);
    // kind: a TInValue kind (date, time or date-time).
    void PutDateTime(int kind, const QDate &date, const QTime &time);
    // Keeps a blob parameter's last value for Value() (blob places hold only an id).
    void KeepBlobValue(const QVariant &value)
    {
        if (FHasBlob)
            FBlobValue = value;
    }

    TFBStatement *FStatement;
    QString FName;
    QVarLengthArray<unsigned, 2> FPositions;
    bool FHasBlob = false;
    QVariant FBlobValue;
};

// One column of a statement's result (the current row of the cursor, or the single row of
// an executed procedure or RETURNING clause).
class TFBField : public TFBValueReader<TFBField>
{
public:
    // The column's alias as the server gives it (upper case for unquoted names).
    const QString &Name() const;
    int Index() const { return int(FIndex); }

    // Straight from the row buffer (the other getters convert Value()).
    bool IsNull() const;
    qint64 AsInt64() const;
    // The bytes of a text column (CHAR without its trailing blanks, VARCHAR, text blob) as the
    // attachment delivered them, undecoded: on an attachment with character set NONE these are
    // the stored bytes in whatever code page wrote them. Other columns give their text in
    // UTF-8; NULL gives an empty array.
    QByteArray AsRawBytes() const;
    // The value in the type listed at the top of this header; an invalid QVariant for NULL.
    // Blobs are read from the database when asked for.
    QVariant Value() const;

private:
    friend class TFBStatement;
    TFBField(const TFBStatement *statement, unsigned index) : FStatement(statement), FIndex(index) {}
    const TFBStatement *FStatement;
    unsigned FIndex;
};

// What a column of a result is, as the server describes it.
struct TFBColumnInfo
{
    QString Name;       // alias
    QString Relation;   // table, empty for expressions
    QString Field;      // column of the table, empty for expressions
    unsigned SqlType = 0; // SQL_LONG, SQL_VARYING, ... without the null bit
    int SubType = 0;
    int Scale = 0;
    unsigned Length = 0;
    unsigned CharSet = 0;
    bool Nullable = true;
    // The QMetaType id Value() gives for this column.
    int MetaType() const;
    // True for numbers (SMALLINT, INTEGER, BIGINT, NUMERIC, DECIMAL, FLOAT, DOUBLE).
    bool IsNumeric() const;
};

// The column of that name (case-blind, a qualifier ignored) in a result's columns, given
// also as a map of upper-cased names to the first column of each; -1 when there is none.
int FBFindColumn(const QList<TFBColumnInfo> &columns, const QHash<QString, int> &byUpperName, const QString &name);

// Statements prepared by this process so far (benchmarks show that a loop prepares once).
qint64 FBPrepareCount();

// A prepared statement on a transaction. The SQL may use ":name" parameters (translated to
// positional ones; literals, quoted identifiers and comments are left alone; the same name
// twice is bound in both places) or "?" markers (by index). Prepare() happens on first use.
class TFBStatement
{
public:
    explicit TFBStatement(TFBTransaction &transaction, const QString &sql = QString());
    ~TFBStatement();
    TFBStatement(const TFBStatement &) = delete;
    TFBStatement &operator=(const TFBStatement &) = delete;

    TFBTransaction &Transaction() const { return *FTransaction; }
    // Moves the statement to another transaction of the same connection (closes a cursor).
    void SetTransaction(TFBTransaction &transaction);

    const QString &SQL() const { return FSql; }
    // Sets the text; frees a prepared statement.
    void SetSQL(const QString &sql);

    void Prepare();
    // True once prepared, also while the statement waits to be prepared again on a new
    // attachment (its parameters and columns are known; see TFBConnection::AutoReattach).
    bool Prepared() const { return FStatement != nullptr || FStale; }
    // Frees the server's statement (closing a cursor); parameter values are forgotten.
    void Unprepare();

    // The parameter of that name (case-blind); EDatabaseError when the statement has none.
    TFBParam &ParamByName(const QString &name);
    // The index-th "?" or ":name" place (0-based); for statements with "?" markers.
    TFBParam &Params(int index);
    int ParamCount();
    bool HasParam(const QString &name);
    // The distinct parameter names in order of first use (upper case; "?" places have none).
    QStringList ParamNames();
    // Sets every parameter to NULL.
    void ClearParams();

    // Executes the statement. A SELECT fetches its first row into the fields and closes the
    // cursor at once (HasRow() tells whether there was one); EXECUTE PROCEDURE and RETURNING
    // fill the fields with their single row.
    void Execute();
    // Opens the cursor of a SELECT (also on a selectable procedure). Then Next() for each row.
    void Open();
    // Fetches the next row; false at the end (and the cursor closes itself). While calls to a
    // server hand over to the layer's thread (FBSetCallWaiter), a SELECT's rows are fetched
    // ahead in blocks, each block one call.
    bool Next();
    // Closes the cursor (nothing happens when none is open).
    void Close();
    // True from Open() until Next() said that there are no more rows (or Close()).
    bool Active() const;
    // True when the current fields hold a row (after Next() returned true or Execute() found one).
    bool HasRow() const { return FHasRow; }
    // Rows the last Execute() inserted, updated or deleted (for a SELECT: 1 when it found a
    // row, else 0). Asked from the server on demand.
    qint64 RowsAffected();

    int FieldCount();
    TFBField Fields(int index);
    // The column of that name (case-blind, a qualifier "sm." is ignored); EDatabaseError when
    // the result has none.
    TFBField FieldByName(const QString &name);
    // -1 when the result has no such column.
    int FieldIndex(const QString &name);
    const TFBColumnInfo &ColumnInfo(int index);
    // The statement kind as the server reports it (isc_info_sql_stmt_... values).
    unsigned StatementType();
    // What the server expects at the index-th "?" or ":name" place (0-based): Name is the
    // parameter's name (empty for "?"), the rest as for a result column (a CHAR place is
    // described as VARCHAR).
    TFBColumnInfo ParamInfo(int index);
    // True when the statement gives a result set (a SELECT, a selectable EXECUTE BLOCK).
    bool HasCursor();
    // The server's plan of the statement (prepares it), e.g. "PLAN (T NATURAL)"; empty when
    // the server gives none.
    QString Plan();
    // The number of rows the statement's SELECT gives, counted by the server as
    // "select count(*) from (<statement>)" on the same transaction with the same parameter
    // values; the statement's own cursor is not touched.
    qint64 CountRows();
    // The codec of the connection's texts.
    const TFBTextCodec &TextCodec() const;
    // The SQL the server got ("?" in place of the names).
    const QString &ServerSQL() const { return FServerSql; }

private:
    friend class TFBParam;
    friend class TFBField;
    friend class TFBTransaction;
    friend class TFBConnection;

    void ReleaseHandles();
    // Parameters and columns known (prepares when they are not).
    void CheckPrepared();
    // The server's statement there: prepares, or prepares again after a new attachment.
    void CheckServerStatement();
    // The statement's attachment was replaced: the server's handles are given up; text,
    // parameter values and the columns of the last row stay.
    void MarkStale();
    // Prepares the kept text on the new attachment; the parameter values stay.
    void Reprepare();
    Firebird::IStatement *PrepareOnServer(FBInternal::TStatementData &impl);
    // Fetches the next rows of the open cursor into the statement's block in one call.
    void FetchBlock();
    void Run(bool wantRow);
    QByteArray ReadBlob(const unsigned char *blobId) const;
    void WriteBlob(unsigned place, const QByteArray &data);
    void Put(unsigned place, const FBInternal::TInValue &value, const QString &what);

    TFBTransaction *FTransaction;
    TFBConnection *FConnection;
    QString FSql;
    QString FServerSql;
    std::unique_ptr<FBInternal::TStatementData> FImpl;
    Firebird::IStatement *FStatement = nullptr;
    Firebird::IResultSet *FCursor = nullptr;
    bool FStale = false;      // prepared on an attachment that was replaced
    bool FCursorLost = false; // its open cursor went with that attachment
    bool FHasRow = false;
    qint64 FRowsAffected = 0;
    std::vector<std::unique_ptr<TFBParam>> FParams;      // one per distinct name / "?"
    std::vector<TFBParam *> FParamByPlace;               // per "?" place
    QHash<QString, TFBParam *> FParamByName;
    QList<TFBColumnInfo> FColumns;
    QHash<QString, int> FColumnByName;
};

// Statements run through TFBStatement in this process so far (cursors opened, statements
// executed), for benchmarks that count the statements of one action.
qint64 FBStatementsRun();
