#pragma once

// The Firebird database class of the administration tool (TDbIbc) over the client layer
// qvu/db, and the free Ibc routines the tool calls directly: connecting and the unit's default
// connection, creating and dropping databases, the information text, attached users and the
// program's session context, index statistics and small SQL routines.
//
// The default connection lives from a successful ConnectDatabase without a connection (or
// IbcConnectDefault) until IbcDisconnectDefault. It comes with a read-write read-committed
// default transaction and a read-only read-committed one. A null transaction argument means the
// default transaction; routines marked "(read)" take the read-only one when it exists.
// Connect routines never raise: they return false with the error text.

#include "qvu/dbadmin/QvuDb.h"
#include "qvu/dbadmin/QvuFirebird.h"

#include <QStringList>

struct TConnectedUser
{
    qint64 AttachmentId = 0;
    bool IsOwnConnection = false;
    TDateTime ConnectedSince = 0;
    QString OsUser;
    QString WinUser;
    QString UserRealName;
    QString UserStr;
    QString DbUser;
    QString DbRole;
    QString DbUserStr;
    QString ClientComputer;
    QString RemoteHost;
    QString ClientIpAddr;
    QString ClientName;
    QString ClientStr;
    QString ClientVersion;
    QString RemoteProcess;
};
using TConnectedUsersArray = QList<TConnectedUser>;

class TDbIbc : public TDb
{
public:
    // The one instance, handed to callers as their TDbClass.
    static TDbClass Class();

    TDbAccessLib DbAccessLib() const override { return daFirebirdIbc; }
    bool ConnectDatabase(const QString &Server, const QString &Database, const QString &Username, const QString &Role,
                         const QString &Password, const QString &Charset, const QString &Provider,
                         const QString &Dialect, const QString &Params, TFBConnection *Connection,
                         TFBTransaction *Transaction, QString &ErrMsg) const override;
    bool TestDbConnect(const QString &Server, const QString &Database, const QString &Username, const QString &Role,
                       const QString &Password, const QString &Charset, const QString &Provider, const QString &Dialect,
                       const QString &Params, QString &ErrMsg) const override;
    void Disconnect(TFBConnection *Connection) const override;
    bool Connected(TFBConnection *Connection) const override;
    QString DatabaseName(TFBConnection *Connection) const override;
    TFBConnection *DefaultConnection() const override;

    TFBTransaction *CreateTransaction(TFBConnection *Connection, TIsolation Isolation, bool ReadOnly) const override;
    void TransStart(TFBTransaction *Trans) const override;
    void TransCommit(TFBTransaction *Trans) const override;
    void TransRollback(TFBTransaction *Trans) const override;
    void TransFree(TFBTransaction *Trans) const override;
    bool TransIsActive(TFBTransaction *Trans) const override;

    TDbQuery *CreateQuery(TFBTransaction *Transaction, TQueryOptions Options) const override;
    QStringList &QuerySQL(TDbQuery *Query) const override;
    void QuerySetKeyLinks(TDbQuery *Query, const QString &KeyLinks) const override;
    bool QueryIsSelect(const QStringList &SQL, TFBTransaction *Trans) const override;
    TQueryParams QueryParams(const QStringList &SQL, TFBTransaction *Trans) const override;
    TQueryParams QueryParams(TDbQuery *Query) const override;
    void QuerySetParam(TDbQuery *Query, const QString &ParamName, const QVariant &Value) const override;
    qint64 QueryRecordCount(TDbQuery *Query) const override;
    QString GetQueryPlan(TDbQuery *Query) const override;
    void QueryRefreshRecord(TDbQuery *Query) const override;
    void ReadBlobField(TDbQuery *Query, const QString &FieldName, QIODevice &Blob) const override;

    void ExecuteSql(const QString &SQL, TFBTransaction *Trans) const override;
    void ExecuteSql(const QString &SQL, int &RowsAffected, TFBTransaction *Trans) const override;
    TFBStatement *CreateDynSql(TFBTransaction *Transaction) const override;
    QString DynSqlSQL(TFBStatement *DynSql) const override;
    void DynSqlSetSQL(TFBStatement *DynSql, const QString &SQL) const override;
    void DynSqlSetParam(TFBStatement *DynSql, const QString &ParamName, const QVariant &Value) const override;
    void DynSqlExecute(TFBStatement *DynSql) const override;
    QString SequenceSql(const QString &SequenceName, qint64 Increment) const override;
    QString SequenceSelect(const QString &SequenceName, qint64 Increment) const override;
    TDbScriptResult ExecuteScript(TFBTransaction *Transaction, const QStringList &Script, QStringList *Output,
                                  const TProgressProc &Progress) const override;
    void MakeBlobUpdateScript(const QString &TableName, const QString &BlobFieldName, const QString &KeyExpr,
                              bool IncludeCommit, QIODevice &Blob, QIODevice &Script, int Codepage) const override;

    QString SqlStrDateTime(TDateTime Value, bool NullOnZero) const override;
    QString SqlStrDate(TDateTime Value, bool NullOnZero) const override;
    QString SqlStrBool(bool Value, bool NullOnFalse) const override;

    void SetBlobSetting(const QString &TableName, const QString &KeyFieldName, const QString &BlobFieldName,
                        const QString &SettingName, const QByteArray &BlobValue, TFBTransaction *Trans) const override;
    void GetBlobSetting(const QString &TableName, const QString &KeyFieldName, const QString &BlobFieldName,
                        const QString &SettingName, QByteArray &BlobValue, TFBTransaction *Trans) const override;
    void ErrorPosition(const QString &ErrMsg, int &Line, int &Col) const override;
    QString LikeExpr(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options) const override;
};

// ---- Connections -------------------------------------------------------------------------

// Connects Connection (closed first when connected) with the database string, user, password,
// character set and role; Transaction is not used. False with ErrMsg (the server's text, an
// empty line and the error code) and ErrCode (the Firebird code, 1 for other errors).
bool IbcConnect(const QString &Database, const QString &User, const QString &Password, int &ErrCode, QString &ErrMsg,
                TFBConnection *Connection, TFBTransaction *Transaction, const QString &Charset,
                const QString &ClientLibrary, const QString &Role);
// Makes and connects the default objects (after IbcDisconnectDefault); on failure none is left
// and the error stays for IbcLastConnectError.
bool IbcConnectDefault(const QString &Database, const QString &User, const QString &Password, const QString &Charset,
                       const QString &ClientLibrary, const QString &Role);
void IbcDisconnectDefault();
// Text and code of the last connect of the default connection.
void IbcLastConnectError(QString &ErrMsg, int &ErrCode);
// A connection of its own with character set NONE, freed again.
bool IbcTestConnect(const QString &Database, const QString &User, const QString &Password, QString &ErrMsg,
                    const QString &ClientLibrary, const QString &Role);
// User, password, page size and character set go into the creation parameters (never SQL text).
bool IbcCreateDatabase(const QString &Database, const QString &User, const QString &Password, QString &ErrMsg,
                       int Dialect, int PageSize, const QString &ClientLibrary, const QString &Charset);
bool IbcDropDatabase(const QString &Database, const QString &User, const QString &Password, QString &ErrMsg,
                     const QString &ClientLibrary);

// The default objects (null without a default connection).
TFBConnection *IbcDefaultConnection();
TFBTransaction *IbcDefaultTransaction();
TFBTransaction *IbcDefaultReadTransaction();

// ---- Information -------------------------------------------------------------------------

QString IbcDatabaseInfoText(TFBConnection *Connection);
TConnectedUsersArray IbcGetConnectedUsers(TFBConnection *Connection);
// The text parts joined with Separator, a part equal (without case) to another dropped: the
// later one when it is all upper- or all lower-case, else the earlier one.
QString JoinDistinctParts(QString A, QString B, QString C, const QString &Separator);
void IbcSetSessionContext(TFBTransaction *Transaction);

TServerVersion IbcServerVersion(TFBConnection *Connection);
int IbcOdsLevel(TFBConnection *Connection);
QString IbcDatabaseOwner(TFBTransaction *Transaction);
QString IbcDatabaseCharset(TFBTransaction *Transaction);
int IbcSecurityDatabaseKind(TFBTransaction *Transaction);

// ---- SQL -----------------------------------------------------------------------------------

TFBTransaction *IbcCreateTransaction(TFBConnection *Connection, TIsolation Isolation, bool ReadOnly);
// A read-only unidirectional query (rows fetched as needed).
TDbQuery *IbcCreateReadQuery(TFBTransaction *Transaction, bool DeferredBlobRead);
void IbcExecuteSql(const QString &SQL, TFBTransaction *Transaction);
void IbcCommit(TFBTransaction *Transaction);
// Strings cleared and filled with the second column of each row; Objects (when given) with
// the integer of the first.
void IbcFillStringsFromSql(const QString &SQL, QStringList &Strings, TFBTransaction *Transaction,
                           QList<int> *Objects = nullptr);
void IbcRecomputeIndexStatistics(TFBTransaction *Transaction, const TProgressPosProc &Progress);

QString IbcSqlStr(const QString &Value, bool NullOnZero);
QString IbcSqlInt32(int Value, bool NullOnZero);
QString IbcSqlInt(qint64 Value, bool NullOnZero);
QString IbcLikeExpr(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options);
