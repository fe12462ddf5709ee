/*
 * Implements the Firebird side of the database layer: free Ibc functions do the work, and TDbIbc
 * offers them through the common TDb interface. A process-wide set of one connection and two
 * transactions serves callers that pass null; small helpers resolve such a null to the default
 * object, and the transaction helpers raise an error when there is none. Connect functions report
 * failure as a result with text and code, whereas SQL functions let exceptions through. Executing
 * SQL does not commit by itself, so the caller ends the transaction, except where a function opens
 * its own or works through indexes one by one.
 */
#include "qvu/dbadmin/QvuIbc.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuFBSql.h"
#include "qvu/io/QvuSockets.h"
#include "qvu/ui/QvuDmLang.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include <firebird/Interface.h>

#include <memory>

namespace {

// The unit's default objects.
struct TDefaults
{
    // Both transactions are built on this connection, so they are released before it. After
    // IbcConnectDefault the three are either all set or, on failure, all null.
    std::unique_ptr<TFBConnection> Connection;
    std::unique_ptr<TFBTransaction> Transaction;
    std::unique_ptr<TFBTransaction> ReadTransaction;
    // Text and code of the last default connect. They outlive the objects above, which a failed
    // connect has already released when the caller asks for the reason.
    QString ErrMsg;
    int ErrCode = 0;
};

TDefaults &Defaults()
{
    // Freed when the application object goes (IbcDisconnectDefault), before the client
    // library unloads.
    static TDefaults *defaults = [] {
        // The holder itself is not deleted; the clean-up empties it. That clean-up is registered
        // on the first call and needs the application object, so the first use belongs after its
        // creation.
        auto *d = new TDefaults;
        if (QCoreApplication::instance())
            qAddPostRoutine(IbcDisconnectDefault);
        return d;
    }();
    return *defaults;
}

QString SharedText(const char *Id)
{
    return DmLangQvu()->siLang()->GetTextOrDefault(QString::fromLatin1(Id));
}

// Line breaks as CR LF, trimmed.
QString CrLfText(const QString &Text)
{
    QString t = Text.trimmed();
    // Pairs are reduced to a single LF first; otherwise the CR and the LF of one break would each
    // become a break. "a CR LF b CR c" ends as a and b and c with one CR LF between them.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

// The message of any exception, trimmed with CR LF line breaks.
QString ExceptionText(const std::exception &e)
{
    // EQvuError carries its text as a QString, so that is preferred to decoding what().
    const auto *q = dynamic_cast<const EQvuError *>(&e);
    return CrLfText(q ? q->Message() : QString::fromUtf8(e.what()));
}

// The given transaction wins, then the default one. What goes into the error text, for example
// "IBC Commit: No Transaction".
TFBTransaction &TransOrDefault(TFBTransaction *Trans, const char *What)
{
    if (Trans)
        return *Trans;
    if (TFBTransaction *t = Defaults().Transaction.get())
        return *t;
    throw EDatabaseError(QStringLiteral("IBC %1: No Transaction").arg(QLatin1String(What)));
}

// (read): the default read-only transaction when there is one.
TFBTransaction &ReadTransOrDefault(TFBTransaction *Trans, const char *What)
{
    // Without a default read transaction the common rule applies, including its error.
    if (!Trans && Defaults().ReadTransaction)
        return *Defaults().ReadTransaction;
    return TransOrDefault(Trans, What);
}

// The result can be null when no default connection exists; callers test for it.
TFBConnection *ConnectionOrDefault(TFBConnection *Connection)
{
    return Connection ? Connection : Defaults().Connection.get();
}

// The first value of a one-row query on the transaction.
QVariant SelectOne(TFBTransaction &Trans, const QString &Sql)
{
    TFBStatement st(Trans, Sql);
    st.Execute();
    // A query without a row gives an invalid QVariant instead of an error.
    return st.HasRow() ? st.Fields(0).Value() : QVariant();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connections

bool IbcConnect(const QString &Database, const QString &User, const QString &Password, int &ErrCode, QString &ErrMsg,
                TFBConnection *Connection, TFBTransaction *Transaction, const QString &Charset,
                const QString &ClientLibrary, const QString &Role)
{
    Q_UNUSED(Transaction);
    Q_UNUSED(ClientLibrary); // the program's client library serves every connection
    // Result contract: ErrCode is 0 on success, the server's own code for an EFBError and 1 for
    // other exceptions, a null Connection among them. TDbIbc::ConnectDatabase decides on its
    // second attempt by this code.
    ErrMsg.clear();
    ErrCode = 0;
    try {
        if (!Connection)
            throw EDatabaseError(QStringLiteral("IBC Connect: No Connection"));
        // An open connection is closed first, so the new settings take effect with the Connect
        // below.
        if (Connection->Connected())
            Connection->Disconnect();
        // Database holds the whole "server:path" text; a server left from earlier use would
        // otherwise be kept beside it.
        Connection->SetServer(QString());
        Connection->SetDatabase(Database);
        Connection->SetUserName(User);
        Connection->SetPassword(Password);
        // A blank character set means NONE, that is, no conversion by the server.
        Connection->SetCharSet(Charset.trimmed().isEmpty() ? QStringLiteral("NONE") : Charset.trimmed());
        Connection->SetRole(Role);
        Connection->Connect();
        return true;
    } catch (const EFBError &e) {
        ErrCode = e.GdsCode();
        // The number follows the message after a blank line, so the user sees it as well.
        ErrMsg = CrLfText(e.Message()) + QStringLiteral("\r\n\r\n") + QString::number(ErrCode);
    } catch (const std::exception &e) {
        ErrCode = 1;
        ErrMsg = ExceptionText(e);
    }
    return false;
}

// Replaces the default objects. The old ones go first, even if the new connect then fails, so
// pointers taken from IbcDefaultConnection or the transaction getters are invalid after this call.
bool IbcConnectDefault(const QString &Database, const QString &User, const QString &Password, const QString &Charset,
                       const QString &ClientLibrary, const QString &Role)
{
    IbcDisconnectDefault();
    TDefaults &d = Defaults();
    d.Connection = std::make_unique<TFBConnection>();
    // Both transactions are made while the connection is still closed; they refer to it and become
    // usable once it connects.
    d.Transaction = std::make_unique<TFBTransaction>(*d.Connection, TFBIsolation::ReadCommitted);
    d.ReadTransaction = std::make_unique<TFBTransaction>(*d.Connection, TFBIsolation::ReadCommitted);
    d.ReadTransaction->SetReadOnly(true);
    // Error text and code are written straight into the shared holder, where IbcLastConnectError
    // reads them.
    if (IbcConnect(Database, User, Password, d.ErrCode, d.ErrMsg, d.Connection.get(), nullptr, Charset, ClientLibrary,
                   Role))
        return true;
    d.ReadTransaction.reset();
    d.Transaction.reset();
    d.Connection.reset();
    return false;
}

// Can be called at any time, also with nothing connected, and runs as the application's exit
// routine; therefore a failing disconnect must not throw.
void IbcDisconnectDefault()
{
    TDefaults &d = Defaults();
    if (d.Connection) {
        try {
            d.Connection->Disconnect();
        } catch (...) {
            // A broken connection is gone either way.
        }
    }
    // Transactions go before the connection they refer to.
    d.ReadTransaction.reset();
    d.Transaction.reset();
    d.Connection.reset();
}

void IbcLastConnectError(QString &ErrMsg, int &ErrCode)
{
    ErrMsg = Defaults().ErrMsg;
    ErrCode = Defaults().ErrCode;
}

bool IbcTestConnect(const QString &Database, const QString &User, const QString &Password, QString &ErrMsg,
                    const QString &ClientLibrary, const QString &Role)
{
    // A connection of its own leaves the default objects and their last error untouched.
    TFBConnection connection;
    int code = 0;
    const bool ok =
        IbcConnect(Database, User, Password, code, ErrMsg, &connection, nullptr, QStringLiteral("NONE"), ClientLibrary, Role);
    if (ok) {
        // The test has already succeeded, so an error while closing does not change the answer.
        try {
            connection.Disconnect();
        } catch (...) {
        }
    }
    return ok;
}

bool IbcCreateDatabase(const QString &Database, const QString &User, const QString &Password, QString &ErrMsg,
                       int Dialect, int PageSize, const QString &ClientLibrary, const QString &Charset)
{
    Q_UNUSED(Dialect); // the layer creates dialect 3 databases, the only dialect the tool creates
    Q_UNUSED(ClientLibrary);
    ErrMsg.clear();
    try {
        TFBConnection connection;
        connection.SetDatabase(Database);
        connection.SetUserName(User);
        connection.SetPassword(Password);
        // Page size and default character set are fixed at creation, so they are set before
        // CreateDatabase.
        connection.SetPageSize(PageSize);
        connection.SetDefaultCharSet(Charset.trimmed().isEmpty() ? QStringLiteral("NONE") : Charset.trimmed());
        connection.CreateDatabase();
        connection.Disconnect();
        return true;
    } catch (const std::exception &e) {
        ErrMsg = ExceptionText(e);
    }
    return false;
}

bool IbcDropDatabase(const QString &Database, const QString &User, const QString &Password, QString &ErrMsg,
                     const QString &ClientLibrary)
{
    Q_UNUSED(ClientLibrary);
    ErrMsg.clear();
    try {
        TFBConnection connection;
        connection.SetDatabase(Database);
        connection.SetUserName(User);
        connection.SetPassword(Password);
        // Firebird drops a database through an open attachment, hence the connect first. The
        // server refuses while others are attached, and that message reaches ErrMsg.
        connection.Connect();
        connection.DropDatabase();
        return true;
    } catch (const std::exception &e) {
        ErrMsg = ExceptionText(e);
    }
    return false;
}

TFBConnection *IbcDefaultConnection()
{
    return Defaults().Connection.get();
}

TFBTransaction *IbcDefaultTransaction()
{
    return Defaults().Transaction.get();
}

TFBTransaction *IbcDefaultReadTransaction()
{
    return Defaults().ReadTransaction.get();
}

// ---------------------------------------------------------------------------------------------
// Information

TServerVersion IbcServerVersion(TFBConnection *Connection)
{
    TFBConnection *c = ConnectionOrDefault(Connection);
    // A missing or closed connection is an ordinary answer here, not an error.
    if (!c || !c->Connected())
        return svUnknown;
    return FbVersionCode(c->ServerVersion(), InterBaseVersionText(*c));
}

// Levels are compared in this file as numbers: 4 is ODS 11.1, 5 is 11.2 and 6 is 12.0. 0 stands
// both for no open connection and for anything below ODS 10.
int IbcOdsLevel(TFBConnection *Connection)
{
    TFBConnection *c = ConnectionOrDefault(Connection);
    if (!c || !c->Connected())
        return 0;
    return FbOdsLevel(c->OdsMajorVersion(), c->OdsMinorVersion());
}

QString IbcDatabaseOwner(TFBTransaction *Transaction)
{
    // The owner of a system table is the user who created the database. System names are padded
    // with blanks, hence the trimming.
    return FBValue::ToString(SelectOne(ReadTransOrDefault(Transaction, "DatabaseOwner"),
                                       QStringLiteral("select first 1 rdb$owner_name from rdb$relations "
                                                      "where rdb$relation_name = 'RDB$DATABASE'")))
        .trimmed()
        .toUpper();
}

QString IbcDatabaseCharset(TFBTransaction *Transaction)
{
    return FBValue::ToString(SelectOne(ReadTransOrDefault(Transaction, "DatabaseCharset"),
                                       QStringLiteral("select rdb$character_set_name from rdb$database")))
        .trimmed()
        .toUpper();
}

int IbcSecurityDatabaseKind(TFBTransaction *Transaction)
{
    TFBTransaction &trans = ReadTransOrDefault(Transaction, "SecurityDatabaseKind");
    // The column mon$sec_database exists from ODS 12.0 on; on older databases the query would
    // fail, so they count as 0, "Default".
    if (IbcOdsLevel(&trans.Connection()) < 6)
        return 0;
    return FbSecDatabaseKind(
        FBValue::ToString(SelectOne(trans, QStringLiteral("select mon$sec_database from mon$database"))));
}

// Drops parts that differ at most in case and keeps the spelling with mixed case. "Anna", "ANNA",
// "pc1" clears the second; "anna", "Anna", "pc1" clears the first, since "Anna" is neither all
// upper nor all lower. The parameters are copies, so clearing them does not touch the caller's
// strings.
QString JoinDistinctParts(QString A, QString B, QString C, const QString &Separator)
{
    QString *parts[3] = {&A, &B, &C};
    auto isSingleCase = [](const QString &s) { return s == s.toUpper() || s == s.toLower(); };
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            // Testing for empty also covers a part cleared earlier in the same round.
            if (parts[i]->isEmpty() || parts[j]->isEmpty() || parts[i]->compare(*parts[j], Qt::CaseInsensitive) != 0)
                continue;
            if (isSingleCase(*parts[j]))
                parts[j]->clear();
            else
                parts[i]->clear();
        }
    }
    return JoinStrings({A, B, C}, Separator);
}

namespace {

// The simple source: each entry gets a DbUser and its other fields keep their initial values.
TConnectedUsersArray UsersFromNameList(TFBConnection &Connection)
{
    TConnectedUsersArray users;
    for (const QString &name : Connection.AttachedUserNames()) {
        TConnectedUser u;
        u.DbUser = name;
        users.append(u);
    }
    return users;
}

// Builds the query from the columns the ODS level offers, then fills one record per attachment.
// The level tests in the reading loop must match those in the query text, because FieldByName and
// text() look for the same columns.
TConnectedUsersArray UsersFromMonitoring(TFBConnection &Connection, int Level)
{
    QStringList sql;
    sql << QStringLiteral("select a.mon$user, a.mon$role, a.mon$remote_address, a.mon$timestamp, a.mon$remote_process,");
    if (Level > 5)
        sql << QStringLiteral("  a.mon$client_version, mon$remote_host, mon$remote_os_user, mon$system_flag,");
    sql << QStringLiteral("  a.mon$attachment_id, current_connection");
    // Context variables can be read from ODS 11.2 on. The subselects pick up what
    // IbcSetSessionContext stored in each attachment; a session that did not store a value yields
    // null.
    if (Level > 4) {
        sql << QStringLiteral("  ,");
        const char *vars[][2] = {{"TELVAR$WIN_USER", "win_user"},
                                 {"TELVAR$COMPUTER", "computer"},
                                 {"TELVAR$USER_REALNAME", "user_realname"}};
        // i < 2 puts a comma after the first two columns and none before "from".
        for (int i = 0; i < 3; ++i) {
            sql << QStringLiteral("  (select cv2.mon$variable_value from mon$context_variables cv2 where "
                                  "cv2.mon$attachment_id = a.mon$attachment_id and cv2.mon$variable_name = ") +
                       IbcSqlStr(QString::fromLatin1(vars[i][0]), false) + QStringLiteral(") as ") +
                       QString::fromLatin1(vars[i][1]) + (i < 2 ? QStringLiteral(",") : QString());
        }
    }
    sql << QStringLiteral("from mon$attachments a") << QStringLiteral("order by a.mon$timestamp desc");

    // Firebird freezes the monitoring tables at their first use in a transaction. A new
    // transaction for each call therefore gives the present state, not an older picture.
    TFBTransaction trans(Connection, TFBIsolation::ReadCommitted);
    trans.SetReadOnly(true);
    TFBStatement st(trans, sql.join(QLatin1Char('\n')));
    st.Open();
    TConnectedUsersArray users;
    // A column absent from the query gives an empty text instead of an exception.
    auto text = [&st](const char *name) {
        const int i = st.FieldIndex(QString::fromLatin1(name));
        return i < 0 ? QString() : st.Fields(i).AsString().trimmed();
    };
    while (st.Next()) {
        TConnectedUser u;
        u.AttachmentId = st.FieldByName(QStringLiteral("MON$ATTACHMENT_ID")).AsInt64();
        u.IsOwnConnection = u.AttachmentId == st.FieldByName(QStringLiteral("CURRENT_CONNECTION")).AsInt64();
        u.ConnectedSince = st.FieldByName(QStringLiteral("MON$TIMESTAMP")).AsDateTime();
        if (Level > 5)
            u.OsUser = text("MON$REMOTE_OS_USER");
        if (Level > 4) {
            u.WinUser = text("WIN_USER");
            u.UserRealName = text("USER_REALNAME");
            u.ClientComputer = text("COMPUTER");
        }
        // Needs the three names above filled first; equal ones are merged, so a user with the same
        // Windows and system name appears once.
        u.UserStr = JoinDistinctParts(u.UserRealName, u.WinUser, u.OsUser, QStringLiteral(" - "));
        u.DbUser = text("MON$USER");
        const QString role = text("MON$ROLE");
        // Firebird reports NONE for an attachment without a role; that is shown as no role.
        u.DbRole = role == QLatin1String("NONE") ? QString() : role;
        u.DbUserStr = u.DbRole.isEmpty() ? u.DbUser : u.DbUser + QStringLiteral(" as ") + u.DbRole;
        if (Level > 5)
            u.RemoteHost = text("MON$REMOTE_HOST");
        // Keeps what stands before the first slash, which cuts off a port: "host/50012" becomes
        // "host".
        u.ClientIpAddr = text("MON$REMOTE_ADDRESS").section(QLatin1Char('/'), 0, 0);
        // A local attachment has no address, and then no name is looked up.
        u.ClientName = u.ClientIpAddr.isEmpty() ? QString() : HostNameFromAddress(u.ClientIpAddr);
        u.ClientStr = JoinDistinctParts(u.ClientComputer, u.ClientName, u.RemoteHost, QStringLiteral(" / "));
        if (Level > 5)
            u.ClientVersion = text("MON$CLIENT_VERSION");
        u.RemoteProcess = text("MON$REMOTE_PROCESS");
        users.append(u);
    }
    // The statement object lives until the function ends, so its cursor is released by hand before
    // the commit.
    st.Unprepare();
    trans.Commit();
    return users;
}

} // namespace

// Tries the detailed source first and falls back twice: a failing monitoring query leads to the
// plain name list, and a failure there to an empty result. Database errors of either query do not
// reach the caller.
TConnectedUsersArray IbcGetConnectedUsers(TFBConnection *Connection)
{
    TFBConnection *c = ConnectionOrDefault(Connection);
    if (!c || !c->Connected())
        return {};
    const int level = IbcOdsLevel(c);
    // The monitoring tables exist from ODS 11.1 on.
    if (level >= 4) {
        try {
            return UsersFromMonitoring(*c, level);
        } catch (const std::exception &) {
            // No rights on the monitoring tables and the like: the plain list below.
        }
    }
    try {
        return UsersFromNameList(*c);
    } catch (const std::exception &) {
        return {};
    }
}

void IbcSetSessionContext(TFBTransaction *Transaction)
{
    TFBTransaction &trans = TransOrDefault(Transaction, "SetSessionContext");
    // Variables in USER_SESSION belong to the attachment and survive the end of the transaction,
    // so other sessions can find them as long as this one is connected.
    const QString ns = IbcSqlStr(QStringLiteral("USER_SESSION"), false);
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("TELVAR$WIN_USER"), GetWindowsUserName()},
        {QStringLiteral("TELVAR$COMPUTER"), GetComputerNameStr()},
        {QStringLiteral("TELVAR$USER_ID"), QString()},
        {QStringLiteral("TELVAR$USER_REALNAME"), QString()},
    };
    for (const auto &v : values) {
        // rdb$set_context is a function, so it is called through a select on the one-row table
        // rdb$database. Names and values go in as quoted literals.
        TFBStatement st(trans, QStringLiteral("select rdb$set_context (") + ns + QStringLiteral(", ") +
                                   IbcSqlStr(v.first, false) + QStringLiteral(", ") + IbcSqlStr(v.second, false) +
                                   QStringLiteral(") from rdb$database"));
        st.Execute();
    }
}

QString IbcDatabaseInfoText(TFBConnection *Connection)
{
    TFBConnection *c = ConnectionOrDefault(Connection);
    if (!c || !c->Connected())
        return QString();
    QStringList lines;
    const QString colon = QStringLiteral(": ");
    lines << SharedText("IDS_21") + colon + c->ConnectString();
    QString user = c->UserName();
    // A connection opened without a user name still has a server-side user, which the query
    // fetches in a short transaction of its own.
    if (user.isEmpty()) {
        TFBTransaction trans(*c, TFBIsolation::ReadCommitted);
        trans.SetReadOnly(true);
        user = FBValue::ToString(SelectOne(trans, QStringLiteral("select current_user from rdb$database"))).trimmed();
        trans.Commit();
    }
    lines << SharedText("IDS_22") + colon + user + (c->Role().isEmpty() ? QString() : QStringLiteral(" role ") + c->Role());
    lines << SharedText("IDS_23") + colon + c->ServerVersion();
    // Database size is page size times allocated pages: 8192 bytes and 1000 pages are 8192000
    // bytes. 64-bit values keep large databases from overflowing.
    const qint64 pageSize = c->DatabaseInfoInt(isc_info_page_size);
    const qint64 pages = c->DatabaseInfoInt(isc_info_allocation);
    lines << SharedText("IDS_21") + QStringLiteral(" Info: ODS %1.%2, Sweep %3, Dialect %4, ")
                                        .arg(c->OdsMajorVersion())
                                        .arg(c->OdsMinorVersion())
                                        .arg(c->DatabaseInfoInt(isc_info_sweep_interval))
                                        .arg(c->SqlDialect()) +
                 (c->DatabaseInfoInt(isc_info_forced_writes) ? QStringLiteral("Forced Writes")
                                                             : QStringLiteral("Buffered Writes")) +
                 QStringLiteral(", ") + ByteSizeStr(pageSize * pages, 1);
    const QString client = GetFbClientLibrary();
    const QString charset = c->CharSet().trimmed().toUpper();
    // The second test is needed because contains() is true for an empty string.
    const bool unicode = QStringLiteral("UTF8|UNICODE_FSS").contains(charset) && !charset.isEmpty();
    lines << SharedText("IDS_24") + colon + client + QStringLiteral(" (") + GetFileVersionStr(client) +
                 QStringLiteral(")") + QStringLiteral(" CS: ") + c->CharSet() +
                 (unicode ? QStringLiteral(" (Unicode)") : QString());
    // The major number sits above the low byte and the minor number in it: 768 is 3 * 256 + 0 and
    // prints as "3.0".
    const unsigned clientVersion = Firebird::fb_get_master_interface()->getUtilInterface()->getClientVersion();
    lines << SharedText("IDS_25") + colon +
                 QStringLiteral("qvu/db (Firebird OO API, client %1.%2)").arg(clientVersion >> 8).arg(clientVersion & 0xFF);
    lines << SharedText("IDS_32") + QLatin1Char(':');
    const QString ownProgram = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Taken once, so the rows are compared with the same day even if midnight passes meanwhile.
    const TDateTime today = Today();
    for (const TConnectedUser &u : IbcGetConnectedUsers(c)) {
        QString line = u.IsOwnConnection ? QStringLiteral("  *  ") : QStringLiteral("  \u2013  ");
        line += u.UserStr.isEmpty() ? QStringLiteral("(") + u.DbUserStr + QLatin1Char(')')
                                    : u.UserStr + QStringLiteral(" (") + u.DbUserStr + QLatin1Char(')');
        line += QLatin1Char(' ') + SharedText("IDS_28") + QLatin1Char(' ') + u.ClientStr;
        // Connections of today show the time alone; older ones use the translated format with
        // IDS_27.
        const QString since = DateOf(u.ConnectedSince) == today ? FormatDateTime(QStringLiteral("hh:nn:ss"), u.ConnectedSince)
                                                                : FormatDateTime(SharedText("IDS_27"), u.ConnectedSince);
        line += QLatin1Char(' ') + SharedText("IDS_26") + QLatin1Char(' ') + since;
        // Backslashes become slashes because QFileInfo splits at a backslash on Windows but not
        // elsewhere: "C:\Apps\tool.exe" gives "tool.exe". Sessions of this same program are left
        // without a process name.
        const QString process = QFileInfo(QString(u.RemoteProcess).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        if (!process.isEmpty() && process.compare(ownProgram, Qt::CaseInsensitive) != 0)
            line += QStringLiteral(" (") + process + QLatin1Char(')');
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------------------
// SQL

TFBTransaction *IbcCreateTransaction(TFBConnection *Connection, TIsolation Isolation, bool ReadOnly)
{
    // The caller owns the returned object and frees it, for instance with TransFree. It must go
    // before its connection, and it is not started here.
    TFBConnection *c = ConnectionOrDefault(Connection);
    if (!c)
        throw EDatabaseError(QStringLiteral("IBC CreateTransaction: No Connection"));
    // Repeatable read and serializable are treated alike: Consistency for a read-only transaction,
    // Snapshot for a writing one. Every other level becomes read committed.
    TFBIsolation isolation = TFBIsolation::ReadCommitted;
    if (Isolation == tiRepeatableRead || Isolation == tiSerializable)
        isolation = ReadOnly ? TFBIsolation::Consistency : TFBIsolation::Snapshot;
    auto *t = new TFBTransaction(*c, isolation);
    t->SetReadOnly(ReadOnly);
    return t;
}

TDbQuery *IbcCreateReadQuery(TFBTransaction *Transaction, bool DeferredBlobRead)
{
    Q_UNUSED(DeferredBlobRead); // blob values are read when a column is asked for
    // The query reads forward only and belongs to the caller.
    return new TDbQuery(TransOrDefault(Transaction, "CreateReadQuery"), TQueryOptions{qcoReadOnly, qcoUnidirectional});
}

// Leaves the transaction open; the change becomes lasting with a commit such as IbcCommit.
void IbcExecuteSql(const QString &SQL, TFBTransaction *Transaction)
{
    TFBStatement st(TransOrDefault(Transaction, "ExecuteSql"), SQL);
    st.Execute();
}

void IbcCommit(TFBTransaction *Transaction)
{
    TFBTransaction &t = TransOrDefault(Transaction, "Commit");
    // Without an active transaction there is nothing to end, so calling this twice does no harm.
    if (t.InTransaction())
        t.Commit();
}

// The query must return at least two columns when Objects is given: a number first and the text
// second. A row (7, 'Anna') appends "Anna" to Strings and 7 to Objects, so equal positions in both
// lists belong together.
void IbcFillStringsFromSql(const QString &SQL, QStringList &Strings, TFBTransaction *Transaction, QList<int> *Objects)
{
    Strings.clear();
    if (Objects)
        Objects->clear();
    TFBStatement st(ReadTransOrDefault(Transaction, "FillStringsFromSql"), SQL);
    st.Open();
    while (st.Next()) {
        Strings.append(st.Fields(1).AsString());
        if (Objects)
            Objects->append(st.Fields(0).AsInteger());
    }
}

// Collects the names of the user indexes first, then recomputes them one at a time with a commit
// after each. Progress may be empty; it can set cancel in both phases, and indexes done by then
// keep their new statistics.
void IbcRecomputeIndexStatistics(TFBTransaction *Transaction, const TProgressPosProc &Progress)
{
    TFBTransaction &trans = TransOrDefault(Transaction, "RecomputeIndexStatistics");
    const QString reading = SharedText("IDS_34");
    bool cancel = false;
    if (Progress)
        Progress(reading, 0, 0, cancel);
    QStringList names;
    {
        // The inner block ends the statement, and with it the cursor, before the transaction is
        // committed.
        TFBStatement st(trans, QStringLiteral("select rdb$index_name\nfrom rdb$indices\nwhere\n  rdb$system_flag = 0"));
        st.Open();
        while (st.Next()) {
            names.append(st.Fields(0).AsString().trimmed());
            if (Progress)
                Progress(reading, 1, 0, cancel);
            if (cancel)
                break;
        }
    }
    // Runs after a cancel as well, so the reading transaction is not left open.
    if (trans.InTransaction())
        trans.Commit();
    if (cancel)
        return;
    for (int i = 0; i < names.size(); ++i) {
        if (Progress)
            Progress(QStringLiteral("Index ") + names[i], i + 1, int(names.size()), cancel);
        if (cancel)
            return;
        try {
            {
                // Quoted, because an index name may contain lower case or special characters. The
                // block again frees the statement before the commit.
                TFBStatement st(trans, QStringLiteral("set statistics index ") + FBQuoteIdentifier(names[i]));
                st.Execute();
            }
            // Firebird recomputes the statistics at commit, so a failure can show up here as well
            // as in Execute; both lie within the try.
            trans.Commit();
        } catch (const EDatabaseError &) {
            // A failing index is left out; the next one follows.
            try {
                // Ends the failed transaction so that the next index begins a new one. Should even
                // that fail, the loop still goes on.
                trans.Rollback();
            } catch (...) {
            }
        }
    }
    if (trans.InTransaction())
        trans.Commit();
}

// Literal rules live in TDbIbc; this and the two functions for numbers are shortcuts to its single
// instance.
QString IbcSqlStr(const QString &Value, bool NullOnZero)
{
    return TDbIbc::Class()->SqlStr(Value, NullOnZero);
}

QString IbcSqlInt32(int Value, bool NullOnZero)
{
    return TDbIbc::Class()->SqlStr(Value, NullOnZero);
}

QString IbcSqlInt(qint64 Value, bool NullOnZero)
{
    return TDbIbc::Class()->SqlStr(Value, NullOnZero);
}

// Picks the simplest operator for the stars in the text: "abc" gives =, "abc*" gives starting with
// 'abc', "*abc*" gives containing 'abc'. Patterns such as "a*c" go to the general like expression.
QString IbcLikeExpr(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options)
{
    const TDb &db = *TDbIbc::Class();
    QString field, text, result;
    // False means the preparation has already settled the expression, and result is returned as it
    // stands.
    if (!PrepareLikeSearch(FieldExpr, SearchStr, Options, field, text, result))
        return result;
    const bool upper = Options.Contains(ppsoUpper);
    // With ppsoUpper the server converts the literal too, so its rules for upper case apply to the
    // value as well.
    auto wrap = [&](const QString &value) {
        const QString literal = db.SqlStr(value, false);
        return upper ? QStringLiteral("upper (") + literal + QLatin1Char(')') : literal;
    };
    const qsizetype stars = text.count(QLatin1Char('*'));
    if (stars == 0)
        return field + QStringLiteral(" = ") + wrap(text);
    if (stars == 1 && text.endsWith(QLatin1Char('*')))
        return field + QStringLiteral(" starting with ") + wrap(text.left(text.size() - 1));
    // The size test keeps a bare "**" out, since nothing would remain between the stars.
    if (stars == 2 && text.size() > 2 && text.startsWith(QLatin1Char('*')) && text.endsWith(QLatin1Char('*')))
        return field + QStringLiteral(" containing ") + wrap(text.mid(1, text.size() - 2));
    // The general form receives the original arguments, not the prepared field and text.
    return BaseLikeExpr(db, FieldExpr, SearchStr, Options);
}

// ---------------------------------------------------------------------------------------------
// TDbIbc

TDbClass TDbIbc::Class()
{
    // One constant instance serves all callers; the pointer stays valid until the program ends and
    // must not be deleted.
    static const TDbIbc instance;
    return &instance;
}

// Connects the given connection or, when it is null, the default one, and may try a second time
// with a substitute character set taken from Params.
bool TDbIbc::ConnectDatabase(const QString &Server, const QString &Database, const QString &Username,
                             const QString &Role, const QString &Password, const QString &Charset,
                             const QString &Provider, const QString &Dialect, const QString &Params,
                             TFBConnection *Connection, TFBTransaction *Transaction, QString &ErrMsg) const
{
    Q_UNUSED(Dialect);
    ErrMsg.clear();
    QString fallback;
    // Params holds one "name=value" per line. "csfallback = WIN1252" sets the substitute to
    // WIN1252, as case and blanks do not matter; of several such lines the last counts.
    for (const QString &line : QString(Params).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(QLatin1String("CSFALLBACK"), Qt::CaseInsensitive) == 0)
            fallback = line.mid(eq + 1).trimmed();
    }
    const QString database = Server.isEmpty() ? Database : Server + QLatin1Char(':') + Database;
    // Brings both routes to the same pair of result and code; the default route leaves its error
    // in the shared holder, from where it is fetched.
    auto attempt = [&](const QString &charset) {
        int code = 0;
        bool ok;
        if (Connection) {
            ok = IbcConnect(database, Username, Password, code, ErrMsg, Connection, Transaction, charset, Provider, Role);
        } else {
            ok = IbcConnectDefault(database, Username, Password, charset, Provider, Role);
            IbcLastConnectError(ErrMsg, code);
        }
        return std::make_pair(ok, code);
    };
    const auto [ok, code] = attempt(Charset);
    // Firebird reports an unknown character set as bad attach parameters. That code alone leads to
    // the second attempt; a wrong password or missing file would fail again in the same way.
    if (ok || code != FBErrorCodes::BadDpbContent || fallback.isEmpty())
        return ok;
    // ErrMsg now describes the second attempt.
    return attempt(fallback).first;
}

bool TDbIbc::TestDbConnect(const QString &Server, const QString &Database, const QString &Username, const QString &Role,
                           const QString &Password, const QString &Charset, const QString &Provider,
                           const QString &Dialect, const QString &Params, QString &ErrMsg) const
{
    // The test connects with NONE, so neither the character set nor a substitute from Params plays
    // a part.
    Q_UNUSED(Charset);
    Q_UNUSED(Dialect);
    Q_UNUSED(Params);
    const QString database = Server.isEmpty() ? Database : Server + QLatin1Char(':') + Database;
    return IbcTestConnect(database, Username, Password, ErrMsg, Provider, Role);
}

void TDbIbc::Disconnect(TFBConnection *Connection) const
{
    // The default connection cannot be closed alone: its transactions are released with it. Any
    // other connection is merely closed and its object stays with the caller.
    if (!Connection || Connection == Defaults().Connection.get()) {
        IbcDisconnectDefault();
        return;
    }
    Connection->Disconnect();
}

bool TDbIbc::Connected(TFBConnection *Connection) const
{
    // Null means not connected here; it does not stand for the default connection as it does in
    // Disconnect.
    return Connection && Connection->Connected();
}

QString TDbIbc::DatabaseName(TFBConnection *Connection) const
{
    return Connection ? Connection->ConnectString() : QString();
}

TFBConnection *TDbIbc::DefaultConnection() const
{
    return Defaults().Connection.get();
}

TFBTransaction *TDbIbc::CreateTransaction(TFBConnection *Connection, TIsolation Isolation, bool ReadOnly) const
{
    return IbcCreateTransaction(Connection, Isolation, ReadOnly);
}

void TDbIbc::TransStart(TFBTransaction *Trans) const
{
    TFBTransaction &t = TransOrDefault(Trans, "TransStart");
    // Starting is skipped when a transaction is already active, so the call may be repeated.
    if (!t.InTransaction())
        t.StartTransaction();
}

void TDbIbc::TransCommit(TFBTransaction *Trans) const
{
    IbcCommit(Trans);
}

void TDbIbc::TransRollback(TFBTransaction *Trans) const
{
    TFBTransaction &t = TransOrDefault(Trans, "Rollback");
    if (t.InTransaction())
        t.Rollback();
}

void TDbIbc::TransFree(TFBTransaction *Trans) const
{
    // For transactions from CreateTransaction. The default ones belong to the shared holder and
    // must not be passed; null is allowed.
    delete Trans; // an active transaction is rolled back
}

bool TDbIbc::TransIsActive(TFBTransaction *Trans) const
{
    return Trans && Trans->InTransaction();
}

TDbQuery *TDbIbc::CreateQuery(TFBTransaction *Transaction, TQueryOptions Options) const
{
    return new TDbQuery(TransOrDefault(Transaction, "CreateQuery"), Options);
}

QStringList &TDbIbc::QuerySQL(TDbQuery *Query) const
{
    return Query->SQL();
}

void TDbIbc::QuerySetKeyLinks(TDbQuery *Query, const QString &KeyLinks) const
{
    Query->SetKeyLinks(KeyLinks);
}

bool TDbIbc::QueryIsSelect(const QStringList &SQL, TFBTransaction *Trans) const
{
    // The answer comes from the statement's kind and does not run it, so a data-changing text has
    // no effect.
    TFBStatement st(TransOrDefault(Trans, "QueryIsSelect"), SQL.join(QLatin1Char('\n')));
    return st.HasCursor();
}

TQueryParams TDbIbc::QueryParams(const QStringList &SQL, TFBTransaction *Trans) const
{
    TDbQuery query(TransOrDefault(Trans, "QueryParams"), TQueryOptions{qcoReadOnly, qcoUnidirectional});
    // A temporary query serves to find the parameters in the text; it is not opened here.
    query.SQL() = SQL;
    return query.Params();
}

TQueryParams TDbIbc::QueryParams(TDbQuery *Query) const
{
    return Query->Params();
}

void TDbIbc::QuerySetParam(TDbQuery *Query, const QString &ParamName, const QVariant &Value) const
{
    // A misspelt name raises an error instead of leaving the real parameter unset.
    if (!Query->HasParam(ParamName))
        throw EDatabaseError(QStringLiteral("IBDAC QuerySetParam: Parameter \"%1\" not found.").arg(ParamName));
    Query->ParamByName(ParamName).SetValue(Value);
}

qint64 TDbIbc::QueryRecordCount(TDbQuery *Query) const
{
    return Query->CountRows();
}

QString TDbIbc::GetQueryPlan(TDbQuery *Query) const
{
    return Query ? Query->Plan() : QString();
}

void TDbIbc::QueryRefreshRecord(TDbQuery *Query) const
{
    Query->RefreshRecord();
}

void TDbIbc::ReadBlobField(TDbQuery *Query, const QString &FieldName, QIODevice &Blob) const
{
    const int i = Query->FieldIndex(FieldName);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("IBC ReadBlobField: Field \"%1\" not found.").arg(FieldName));
    const QVariant v = Query->Value(i);
    // A text blob arrives as a QString and is encoded again with the connection's character set,
    // so the file receives bytes in that set; other values are taken as bytes directly.
    const QByteArray bytes = v.typeId() == QMetaType::QString ? Query->Transaction().Connection().TextCodec().Encode(v.toString())
                                                              : FBValue::ToBytes(v);
    // An empty or null blob writes nothing. A short write counts as an error, so a full disk does
    // not pass as success.
    if (!bytes.isEmpty() && Blob.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("IBC ReadBlobField: the blob cannot be written"));
}

void TDbIbc::ExecuteSql(const QString &SQL, TFBTransaction *Trans) const
{
    IbcExecuteSql(SQL, Trans);
}

void TDbIbc::ExecuteSql(const QString &SQL, int &RowsAffected, TFBTransaction *Trans) const
{
    // Stays -1 if preparing or executing throws, which tells the caller that no count exists.
    RowsAffected = -1;
    TFBStatement st(TransOrDefault(Trans, "ExecuteSql"), SQL);
    st.Prepare();
    st.Execute();
    RowsAffected = int(st.RowsAffected());
}

TFBStatement *TDbIbc::CreateDynSql(TFBTransaction *Transaction) const
{
    // The caller owns the statement and sets its text with DynSqlSetSQL before executing it.
    return new TFBStatement(TransOrDefault(Transaction, "CreateDynSql"));
}

QString TDbIbc::DynSqlSQL(TFBStatement *DynSql) const
{
    return DynSql->SQL();
}

void TDbIbc::DynSqlSetSQL(TFBStatement *DynSql, const QString &SQL) const
{
    DynSql->SetSQL(SQL);
}

void TDbIbc::DynSqlSetParam(TFBStatement *DynSql, const QString &ParamName, const QVariant &Value) const
{
    if (!DynSql->HasParam(ParamName))
        throw EDatabaseError(QStringLiteral("IBDAC DynSqlSetParam: Parameter \"%1\" not found.").arg(ParamName));
    DynSql->ParamByName(ParamName).SetValue(Value);
}

void TDbIbc::DynSqlExecute(TFBStatement *DynSql) const
{
    DynSql->Execute();
}

// Gives an expression for use inside another statement, whereas SequenceSelect gives a complete
// query. An increment of 0 reads the current value without changing the sequence.
QString TDbIbc::SequenceSql(const QString &SequenceName, qint64 Increment) const
{
    return QStringLiteral("GEN_ID (%1, %2)").arg(SequenceName).arg(Increment);
}

QString TDbIbc::SequenceSelect(const QString &SequenceName, qint64 Increment) const
{
    return QStringLiteral("select gen_id (%1, %2) from rdb$database").arg(SequenceName).arg(Increment);
}

// Runs a script statement by statement, logging each one with its duration, and turns an error
// into a log entry and the result srError instead of an exception. This method neither commits nor
// rolls back; that is left to the script and the caller.
TDbScriptResult TDbIbc::ExecuteScript(TFBTransaction *Transaction, const QStringList &Script, QStringList *Output,
                                      const TProgressProc &Progress) const
{
    TFBTransaction &trans = TransOrDefault(Transaction, "ExecuteScript");
    QStringList own;
    // Without Output the log goes into a local list, which spares the code below a null test.
    QStringList &out = Output ? *Output : own;
    const QString text = Script.join(QStringLiteral("\r\n"));
    const qint64 size = text.size();
    const QString action = SharedText("IDS_38");
    bool cancel = false;
    bool error = false;
    TDateTime lastStep = Now();

    TFBScript runner(trans);
    // Terminator changes and client settings are left out of the log. Since lastStep does not move
    // for them, their time is counted into the next logged statement.
    auto logged = [](const TFBScriptStatement &st) {
        return st.Kind != TFBScriptStatement::skSetTerm && st.Kind != TFBScriptStatement::skClientSetting;
    };
    runner.OnBeforeStatement = [&](const TFBScriptStatement &st) {
        // The share comes from the start position in the joined text: 250 of 1000 characters is
        // 25. An empty script reports 0.
        if (Progress)
            Progress(action, size > 0 ? int(qint64(st.StartPos) * 100 / size) : 0, cancel);
        // False stops the run before this statement, so it is neither executed nor logged.
        if (cancel)
            return false;
        if (logged(st))
            out.append(st.Text);
        return true;
    };
    runner.OnAfterStatement = [&](const TFBScriptStatement &st, bool) {
        if (!logged(st))
            return;
        const TDateTime now = Now();
        out.append(QStringLiteral("--- ") + DurationStr(2, now - lastStep));
        lastStep = now;
    };
    try {
        runner.Execute(text);
    } catch (const std::exception &e) {
        error = true;
        const QString stars(51, QLatin1Char('*'));
        const QString banner = QStringLiteral("*********************  ERROR  *********************");
        const int startLine = runner.FailedStatement().Text.isEmpty() ? 1 : runner.FailedStatement().StartLine;
        out << QString() << stars << stars << banner << QStringLiteral("*** StartLine: ") + QString::number(startLine)
            << ExceptionText(e) << banner << stars << stars;
        // The script is over at this point, so a cancel from this last notice has no effect on the
        // result.
        bool ignored = false;
        if (Progress)
            Progress(QStringLiteral("ERROR"), -2, ignored);
    }
    // Tested before the error flag: a cancelled run counts as aborted even if an error was logged.
    if (cancel || runner.Aborted())
        return srAborted;
    return error ? srError : srOK;
}

void TDbIbc::MakeBlobUpdateScript(const QString &TableName, const QString &BlobFieldName, const QString &KeyExpr,
                                  bool IncludeCommit, QIODevice &Blob, QIODevice &Script, int Codepage) const
{
    // Script and Blob change places here: the interface names the source first, the function the
    // target.
    MakeFbBlobUpdateScript(TableName, BlobFieldName, KeyExpr, Codepage, Script, Blob, IncludeCommit);
}

QString TDbIbc::SqlStrDateTime(TDateTime Value, bool NullOnZero) const
{
    if (NullOnZero && Value == 0)
        return QStringLiteral("NULL");
    // The whole part of the value is the day and the fraction the time. Three forms follow: a
    // whole day gives the date alone, a day with a time gives both without milliseconds, and day 0
    // gives the time alone. A plain 0 with NullOnZero off counts as a whole day.
    const TDateTime day = DateOf(Value);
    int h, mi, sec, ms;
    DecodeTime(Value, h, mi, sec, ms);
    const QString date = DateDigits(Value);
    const QString time = TimeDigits(h, mi, sec);
    QString text;
    if (Value == day)
        text = date;
    else if (day != 0)
        text = date + QLatin1Char(' ') + time;
    else
        text = time + QLatin1Char('.') + QString::number(ms).rightJustified(3, QLatin1Char('0')) + QLatin1Char('0');
    // In the form with time alone the milliseconds are padded to three digits and get a zero, as
    // Firebird keeps ten-thousandths of a second: 7 ms ends in ".0070".
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString TDbIbc::SqlStrDate(TDateTime Value, bool NullOnZero) const
{
    if (NullOnZero && Value == 0)
        return QStringLiteral("NULL");
    // A time of day in Value is dropped.
    return QLatin1Char('\'') + DateDigits(Value) + QLatin1Char('\'');
}

QString TDbIbc::SqlStrBool(bool Value, bool NullOnFalse) const
{
    if (!Value && NullOnFalse)
        return QStringLiteral("NULL");
    return Value ? QStringLiteral("true") : QStringLiteral("false");
}

void TDbIbc::SetBlobSetting(const QString &TableName, const QString &KeyFieldName, const QString &BlobFieldName,
                            const QString &SettingName, const QByteArray &BlobValue, TFBTransaction *Trans) const
{
    // Without a matching clause Firebird looks for the existing row by the primary key, so
    // KeyFieldName must be that key. Table and field names go into the text unquoted; the key and
    // the blob are bound as parameters.
    TFBStatement st(TransOrDefault(Trans, "SetBlobSetting"),
                    QStringLiteral("update or insert into ") + TableName + QStringLiteral(" (") + KeyFieldName +
                        QStringLiteral(", ") + BlobFieldName + QStringLiteral(")\n  values (:KEY, :BLOB)"));
    st.ParamByName(QStringLiteral("KEY")).SetAsString(SettingName);
    st.ParamByName(QStringLiteral("BLOB")).SetAsBytes(BlobValue);
    st.Execute();
}

void TDbIbc::GetBlobSetting(const QString &TableName, const QString &KeyFieldName, const QString &BlobFieldName,
                            const QString &SettingName, QByteArray &BlobValue, TFBTransaction *Trans) const
{
    // Cleared first, so a setting that does not exist gives an empty value, not the caller's old
    // bytes.
    BlobValue.clear();
    TFBStatement st(TransOrDefault(Trans, "GetBlobSetting"),
                    QStringLiteral("select ") + BlobFieldName + QStringLiteral("\nfrom ") + TableName +
                        QStringLiteral("\nwhere ") + KeyFieldName + QStringLiteral(" = ") + SqlStr(SettingName, false));
    st.Execute();
    if (st.HasRow())
        BlobValue = st.Fields(0).AsBytes();
}

void TDbIbc::ErrorPosition(const QString &ErrMsg, int &Line, int &Col) const
{
    Line = 0;
    Col = 0;
    // Lower case lets one search text match every spelling.
    const QString msg = CrLfText(ErrMsg).toLower();
    auto numberAfter = [&msg](const QString &rest, const QString &key) {
        const qsizetype at = rest.indexOf(key);
        return at < 0 ? 0 : LeadingIntDef(rest.mid(at + key.size()).trimmed(), 0);
    };
    // The blank after "line" tells this form from the one with a colon; when it is found, the
    // second is not tried.
    qsizetype at = msg.indexOf(QLatin1String("line "));
    if (at >= 0) {
        const QString rest = msg.mid(at + 5).trimmed();
        Line = LeadingIntDef(rest, 0);
        Col = numberAfter(rest, QStringLiteral("column "));
        return;
    }
    at = msg.indexOf(QLatin1String("line: "));
    if (at >= 0) {
        const QString rest = msg.mid(at + 6).trimmed();
        Line = LeadingIntDef(rest, 0);
        Col = numberAfter(rest, QStringLiteral("col: "));
    }
}

QString TDbIbc::LikeExpr(const QString &FieldExpr, const QString &SearchStr, TPrepareSearchStrOptions Options) const
{
    return IbcLikeExpr(FieldExpr, SearchStr, Options);
}
