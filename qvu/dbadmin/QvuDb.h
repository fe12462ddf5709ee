#pragma once

// The database-neutral face of the administration tool's database layer. Everything above it
// (the connect dialog, the metadata model, the SQL editor, the script runner) reaches a
// database only through a TDbClass: the address of one stateless object per access library
// (the Firebird one is TDbIbc, QvuIbc.h). Connections, transactions, queries and prepared
// statements travel as handles of the client layer qvu/db; a null connection or transaction
// means the class's default connection or transaction.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuSet.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class TFBConnection;
class TFBTransaction;

// Progress of a script: action text, percent and a cancel flag the callee may set.
using TProgressProc = std::function<void(const QString &Action, int Percent, bool &WannaCancel)>;
// Progress of a counted job: action text, current position, maximum (0: none) and a cancel flag.
using TProgressPosProc = std::function<void(const QString &Action, int CurrentPos, int MaxPos, bool &WannaCancel)>;

// Options of a search text turned into a condition (LikeExpr).
enum TPrepareSearchStrOption { ppsoWildcardLeft, ppsoWildcardRight, ppsoUpper, ppsoUntrimmed };
using TPrepareSearchStrOptions = TSet<TPrepareSearchStrOption, 4>;

enum TDbAccessLib {
    daFirebirdIbo,
    daFirebirdIbc,
    daMsSQLAdo,
    daMsSQLUnidac,
    daMySqlDac,
    daMySqlUnidac,
    daOracleDoa,
    daOracleUnidac,
    daOdbcAdo,
};

// The kind of database an access library reaches: 0 Firebird, 1 Microsoft SQL, 2 MySQL,
// 3 Oracle, 4 ODBC; and its name.
int DbAccessLibKind(TDbAccessLib Lib);
QString DbAccessLibKindName(TDbAccessLib Lib);

enum TIsolation { tiReadUncommitted, tiReadCommitted, tiRepeatableRead, tiSerializable };

enum TDbScriptResult { srOK, srAborted, srError };

enum TQueryOption { qcoReadOnly, qcoUnidirectional, qcoCountRecords, qcoSkipBlobs, qcoFastRead };
using TQueryOptions = TSet<TQueryOption, 5>;

// Field types of a query's columns and parameters, named as the data-set interface names them.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
    ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
    ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord,
    ftShortint, ftByte, ftExtended, ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject,
    ftSingle,
};

enum TFieldSuperType {
    fstUnknown, fstString, fstInteger, fstBoolean, fstFloat, fstDate, fstTime, fstDateTime, fstBlob,
    fstMemo, fstOther,
};

TFieldSuperType FieldSuperType(TFieldType Type);

// The field type of a column or parameter as the client layer describes it.
TFieldType FieldTypeOf(const TFBColumnInfo &Info);
// Digits of a numeric type (SMALLINT 4, INTEGER 9, BIGINT 18, FLOAT 7, DOUBLE 15), else 0.
int FieldPrecisionOf(const TFBColumnInfo &Info);
// Characters of a text type (bytes for binary ones), else 0.
int FieldSizeOf(const TFBColumnInfo &Info);

struct TQueryParam
{
    QString Name;
    QVariant Value;
    TFieldType FieldType = ftUnknown;
    int Precision = 0;
    int NumericScale = 0;
    int Size = 0;
};
using TQueryParams = QList<TQueryParam>;

// A query of the layer: SQL lines, parameters, and the rows of its result read either through
// a cursor (unidirectional: no row is kept) or into a dataset with a current row.
class TDbQuery
{
public:
    TDbQuery(TFBTransaction &Transaction, TQueryOptions Options);
    ~TDbQuery();
    TDbQuery(const TDbQuery &) = delete;
    TDbQuery &operator=(const TDbQuery &) = delete;

    TFBTransaction &Transaction() const { return *FTransaction; }
    TQueryOptions Options() const { return FOptions; }
    void SetOptions(TQueryOptions Options);

    // The SQL lines; changing them takes effect at the next Prepare or Open.
    QStringList &SQL() { return FSql; }
    QString SQLText() const { return FSql.join(QLatin1Char('\n')); }
    // Key columns of the one base table (kept for the editing grid).
    const QString &KeyLinks() const { return FKeyLinks; }
    void SetKeyLinks(const QString &KeyLinks) { FKeyLinks = KeyLinks; }

    // Prepares the statement (parameters and columns are known afterwards).
    void Prepare();
    bool HasParam(const QString &Name);
    TFBParam &ParamByName(const QString &Name);
    // The input parameters as the server describes them, one per distinct name.
    TQueryParams Params();

    void Open();
    void Close();
    bool Active() const;
    bool Eof() const;
    void Next();
    // Rows fetched so far (buffered: all rows; unidirectional: the rows passed).
    int RowsFetched() const;
    // The rows of the result as the server counts them.
    qint64 CountRows();
    QString Plan();
    // Re-reads the current row (buffered queries with key links).
    void RefreshRecord();

    int FieldCount() const;
    const TFBColumnInfo &FieldInfo(int Index) const;
    QString FieldName(int Index) const;
    TFieldType FieldType(int Index) const;
    int FieldIndex(const QString &Name) const;
    // The value of the current row (see QvuFBStatement.h for the types); invalid for NULL.
    QVariant Value(int Index) const;
    bool IsNull(int Index) const { return FBValue::IsNull(Value(Index)); }

    // The dataset of a buffered query (null for a unidirectional one), for grids.
    TFBDataset *Dataset() const { return FDataset.get(); }

private:
    void Build();
    bool Unidirectional() const { return FOptions.Contains(qcoUnidirectional); }

    TFBTransaction *FTransaction;
    TQueryOptions FOptions;
    QStringList FSql;
    QString FBuiltSql;
    QString FKeyLinks;
    std::unique_ptr<TFBStatement> FStatement;
    std::unique_ptr<TFBDataset> FDataset;
    bool FCursorOpen = false;
    bool FEof = true;
    int FFetched = 0;
};

// The abstract database class: one stateless object per access library; every operation is
// virtual and takes its objects as arguments. Callers keep its address as TDbClass.
class TDb
{
public:
    virtual ~TDb() = default;

    virtual TDbAccessLib DbAccessLib() const = 0;

    // Never raises for a refused connection: false with a readable ErrMsg (CR LF line breaks).
    // A null Connection opens the class's default connection.
    virtual bool ConnectDatabase(const QString &Server, const QString &Database, const QString &Username,
                                 const QString &Role, const QString &Password, const QString &Charset,
                                 const QString &Provider, const QString &Dialect, const QString &Params,
                                 TFBConnection *Connection, TFBTransaction *Transaction, QString &ErrMsg) const = 0;
    virtual bool TestDbConnect(const QString &Server, const QString &Database, const QString &Username,
                               const QString &Role, const QString &Password, const QString &Charset,
                               const QString &Provider, const QString &Dialect, const QString &Params,
                               QString &ErrMsg) const = 0;
    virtual void Disconnect(TFBConnection *Connection) const = 0;
    virtual bool Connected(TFBConnection *Connection) const = 0;
    virtual QString DatabaseName(TFBConnection *Connection) const = 0;
    virtual TFBConnection *DefaultConnection() const = 0;

    // New objects, owned by the caller (free them with TransFree / QueryFree or delete).
    virtual TFBTransaction *CreateTransaction(TFBConnection *Connection, TIsolation Isolation, bool ReadOnly) const = 0;
    virtual void TransStart(TFBTransaction *Trans) const = 0;
    virtual void TransCommit(TFBTransaction *Trans) const = 0;
    virtual void TransRollback(TFBTransaction *Trans) const = 0;
    virtual void TransFree(TFBTransaction *Trans) const = 0;
    virtual bool TransIsActive(TFBTransaction *Trans) const = 0;

    virtual TDbQuery *CreateQuery(TFBTransaction *Transaction, TQueryOptions Options) const = 0;
    virtual QStringList &QuerySQL(TDbQuery *Query) const = 0;
    virtual void QuerySetKeyLinks(TDbQuery *Query, const QString &KeyLinks) const;
    virtual void QueryFree(TDbQuery *Query) const;
    // A text test: SELECT, EXECUTE BLOCK and WITH RECURSIVE statements count as selects.
    virtual bool QueryIsSelect(const QStringList &SQL, TFBTransaction *Trans) const;
    virtual TQueryParams QueryParams(const QStringList &SQL, TFBTransaction *Trans) const = 0;
    virtual TQueryParams QueryParams(TDbQuery *Query) const = 0;
    virtual void QuerySetParam(TDbQuery *Query, const QString &ParamName, const QVariant &Value) const = 0;
    virtual qint64 QueryRecordCount(TDbQuery *Query) const = 0;
    virtual QString GetQueryPlan(TDbQuery *Query) const = 0;
    virtual void QueryRefreshRecord(TDbQuery *Query) const = 0;
    virtual void ReadBlobField(TDbQuery *Query, const QString &FieldName, QIODevice &Blob) const = 0;

    virtual void ExecuteSql(const QString &SQL, TFBTransaction *Trans) const = 0;
    virtual void ExecuteSql(const QString &SQL, int &RowsAffected, TFBTransaction *Trans) const = 0;
    virtual TFBStatement *CreateDynSql(TFBTransaction *Transaction) const = 0;
    virtual QString DynSqlSQL(TFBStatement *DynSql) const = 0;
    virtual void DynSqlSetSQL(TFBStatement *DynSql, const QString &SQL) const = 0;
    virtual void DynSqlSetParam(TFBStatement *DynSql, const QString &ParamName, const QVariant &Value) const = 0;
    virtual void DynSqlExecute(TFBStatement *DynSql) const = 0;
    virtual QString SequenceSql(const QString &SequenceName, qint64 Increment) const = 0;
    virtual QString SequenceSelect(const QString &SequenceName, qint64 Increment) const = 0;
    // Never raises for a failing statement: it is reported in Output and the result.
    virtual TDbScriptResult ExecuteScript(TFBTransaction *Transaction, const QStringList &Script, QStringList *Output,
                                          const TProgressProc &Progress) const = 0;
    virtual void MakeBlobUpdateScript(const QString &TableName, const QString &BlobFieldName, const QString &KeyExpr,
                                      bool IncludeCommit, QIODevice &Blob, QIODevice &Script, int Codepage) const = 0;

    // Complete SQL literals (quotes included) or the word NULL.
    virtual QString SqlStr(const QString &Value, bool NullOnZero) const;
    virtual QString SqlStr(int Value, bool NullOnZero) const;
    virtual QString SqlStr(qint64 Value, bool NullOnZero) const;
    virtual QString SqlStrDateTime(TDateTime Value, bool NullOnZero) const = 0;
    virtual QString SqlStrDate(TDateTime Value, bool NullOnZero) const = 0;
    virtual QString SqlStrTime(TDateTime Value, bool IncludeMs, bool NullOnZero) const;
    virtual QString SqlStrBool(bool Value, bool NullOnFalse) const;
    virtual QString SqlStrDouble(double Value, int Decs, bool NullOnZero) const;

    virtual void SetBlobSetting(const QString &TableName, const QString &KeyFieldName, const QString &BlobFieldName,
                                const QString &SettingName, const QByteArray &BlobValue, TFBTransaction *Trans) const = 0;
    virtual void GetBlobSetting(const QString &TableName, const QString &KeyFieldName, const QString &BlobFieldName,
                                const QString &SettingName, QByteArray &BlobValue, TFBTransaction *Trans) const = 0;
    // Line and column of an error message (0 when it names none).
    virtual void ErrorPosition(const QString &ErrMsg, int &Line, int &Col) const;
    virtual QString LikeExpr(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options) const;
};

using TDbClass = const TDb *;

// The base LIKE form of a search text ("*" the wildcard); shared by the Firebird class.
QString BaseLikeExpr(const TDb &Db, const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options);
// Steps 1 to 5 of the LIKE builder: the search text prepared and the field expression
// upper-wrapped with ppsoUpper. Returns false when the text is just "*" (Result is then
// FieldExpr like '%').
bool PrepareLikeSearch(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options,
                       QString &Field, QString &Text, QString &Result);

// "HH:NN:SS" with the program's time separator, and "YYYY-MM-DD" of a day number.
QString TimeDigits(int Hour, int Min, int Sec);
QString DateDigits(TDateTime Value);

// Adds a condition to a SELECT held as lines: "where" and "  (<condition>)" when no line is
// "where", else "  and (<condition>)".
void AddSqlCondition(QStringList &Lines, const QString &Condition);

// A name in a data script: unchanged when it is a plain upper-case name and no reserved word,
// else in double quotes (inner quotes doubled).
QString DataScriptIdentifier(const QString &Name);

// Writes the rows of Select as an SQL data script into Script: Mode 0 INSERT, 1 UPDATE OR
// INSERT, 2 UPDATE keyed by KeyFields; blob columns as update statements behind each row;
// "commit;" after every CommitEvery rows and at the end. Errors pass on; rows written stay.
void MakeDataScriptFromSql(TDbClass Db, TFBConnection *Connection, const QString &Select, const QString &TableName,
                           const QStringList &KeyFields, int Mode, QIODevice &Script, int Codepage, int CommitEvery,
                           const TProgressPosProc &Progress);
