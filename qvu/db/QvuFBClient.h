#pragma once

#include "qvu/core/QvuExceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The Firebird client layer: attachments, transactions and (QvuFBStatement.h) prepared
// statements over the Firebird 3 OO API. All objects belong to one thread (the user-interface
// thread); calls block until the server answers, or (SetAnswerCheck) until the layer found
// that the server does not answer any more. A thread with a waiter (FBSetCallWaiter) keeps
// serving its windows meanwhile: its calls to a server run on a thread of the layer.
//
//   TFBConnection db;
//   db.SetDatabase(path);                   // a plain path: embedded engine
//   db.Connect();                           // or CreateDatabase()
//   TFBTransaction tr(db, TFBIsolation::Snapshot);
//   TFBStatement st(tr, "insert into t (a, b) values (:a, :b)");
//   st.ParamByName("a").SetAsInteger(1);
//   st.ParamByName("b").SetNull();
//   st.Execute();
//   tr.Commit();                            // a transaction not committed is rolled back

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
} // namespace Firebird

class TFBTransaction;
class TFBStatement;

// Errors of the database layer that do not come from the server: misuse (no such parameter,
// not connected, no current row) and values that do not fit.
QVU_DECLARE_ERROR(EDatabaseError, EQvuError);

// An error reported by the Firebird client or server. Message() is the server's text as the
// client formats it (all lines of the status vector, joined by line feeds).
class EFBError : public EDatabaseError
{
public:
    EFBError(const QString &message, int gdsCode, int sqlCode, const QString &sqlState, const QList<int> &gdsCodes);

    // The first Firebird error code of the status vector (e.g. 335544665 for a primary or
    // unique key violation, 335544349 for a duplicate in a unique index).
    int GdsCode() const { return FGdsCode; }
    // All error codes of the status vector in order (the first equals GdsCode()).
    const QList<int> &GdsCodes() const { return FGdsCodes; }
    // The legacy SQLCODE (e.g. -803 for a duplicate key), 0 when the client gives none.
    int SqlCode() const { return FSqlCode; }
    // The five-character SQLSTATE (e.g. "23000").
    const QString &SqlState() const { return FSqlState; }
    // True when GdsCodes() contains the code.
    bool HasGdsCode(int code) const { return FGdsCodes.contains(code); }
    // The client's text of the SQLCODE (e.g. "Attempt to store duplicate value ..."), empty
    // when there is none.
    const QString &SqlMessage() const { return FSqlMessage; }
    void SetSqlMessage(const QString &text) { FSqlMessage = text; }
    // The SQL of the statement that failed, as its caller wrote it; empty for errors outside a
    // statement (attaching, committing, ...).
    const QString &SQL() const { return FSql; }
    void SetSQL(const QString &sql) { FSql = sql; }
    // True when the layer gave the call up because the server did not answer in time
    // (TFBConnection::SetAnswerCheck, or an attach that ran into its connect timeout). The
    // error is a lost connection then (IsConnectionLost).
    bool NoAnswer() const { return FNoAnswer; }
    void SetNoAnswer(bool noAnswer) { FNoAnswer = noAnswer; }
    // True when the attachment was replaced meanwhile and this error only says that the work
    // done on the old one (a transaction's statements, an open cursor) is gone: the
    // connection itself works.
    bool WorkLost() const { return FWorkLost; }
    void SetWorkLost(bool workLost) { FWorkLost = workLost; }
    // True when the connection broke during a commit: the server may have stored the work
    // or not, and nobody can tell from here. Such work is never run again by itself.
    bool CommitUnknown() const { return FCommitUnknown; }
    void SetCommitUnknown(bool unknown) { FCommitUnknown = unknown; }

private:
    int FGdsCode;
    int FSqlCode;
    QString FSqlState;
    QList<int> FGdsCodes;
    QString FSqlMessage;
    QString FSql;
    bool FNoAnswer = false;
    bool FWorkLost = false;
    bool FCommitUnknown = false;
};

// Firebird error codes the suite reacts to.
namespace FBErrorCodes {
constexpr int Deadlock = 335544336;            // deadlock / update conflict
constexpr int IoError = 335544344;             // I/O error opening the file
constexpr int LockConflict = 335544345;        // lock conflict on no-wait transaction
constexpr int NoDup = 335544349;               // duplicate value in a unique index
constexpr int NoPriv = 335544352;              // no permission
constexpr int BadOdsVersion = 335544379;       // unsupported on-disk structure
constexpr int BadDpbContent = 335544325;       // bad parameters on attach (e.g. an unknown character set)
constexpr int ForeignKey = 335544466;          // foreign key violation
constexpr int LoginFailed = 335544472;         // user name or password not defined
constexpr int TooManyExecutions = 335544663;   // too many concurrent executions of one request
constexpr int UniqueKeyViolation = 335544665;  // PRIMARY or UNIQUE KEY constraint
constexpr int PasswordTooLong = 335544748;
constexpr int UpdateConflict = 335544451;      // update conflicts with concurrent update
constexpr int LockTimeout = 335544510;         // lock time-out on wait transaction
// The server did not take the attach: it refused it, or did not answer within the connect
// timeout (a stopped or overloaded server process).
constexpr int ConnectReject = 335544421;       // connection rejected by remote interface
// The connection to the server is gone (network down, server stopped or shut down).
constexpr int ShutdownInProgress = 335544506;  // database shutdown in progress
constexpr int Shutdown = 335544528;            // database shut down
constexpr int ConnLost = 335544648;            // connection lost to pipe server
constexpr int NetworkError = 335544721;        // unable to complete network request to host
constexpr int NetConnectError = 335544722;     // failed to establish a connection
constexpr int NetReadError = 335544726;        // error reading data from the connection
constexpr int NetWriteError = 335544727;       // error writing data to the connection
constexpr int LostDbConnection = 335544741;    // connection lost to database
constexpr int AttShutdown = 335544856;         // connection shutdown
constexpr int NetServerShutdown = 335544971;   // the server is shutting down
} // namespace FBErrorCodes

// True when the error says that the connection to the database is gone: the server cannot be
// reached, was stopped or shut the database or the attachment down. Nothing on the
// attachment works any more; only a new attach does.
bool IsConnectionLost(const EFBError &error);

// How the texts of an attachment travel: UTF8 and UNICODE_FSS as UTF-8; another character set
// in its code page (WIN1252, ISO8859_1, DOS850, ...); NONE in the system's ANSI code page.
// A character set without a code page here travels as UTF-8.
class TFBTextCodec
{
public:
    explicit TFBTextCodec(const QString &charSet = QStringLiteral("UTF8"));
    // The code page of the texts (65001 for UTF-8).
    int CodePage() const { return FCodePage; }
    QByteArray Encode(const QString &text) const;
    QString Decode(const char *data, qsizetype size) const;
    QString Decode(const QByteArray &data) const { return Decode(data.constData(), data.size()); }

private:
    int FCodePage = 65001;
};

// The code page of a Firebird character set name (without case); 0 when there is none here.
int FBCharSetCodePage(const QString &charSet);

namespace FBInternal {
struct TAnswerProbe;
}

// How the thread that installs it waits for its connections' calls to a server (not for the
// embedded engine): such a call runs on a thread of the layer while `waiter` is called with
// `finished`; finished(ms) waits at most ms milliseconds (-1: as long as it takes) and says
// whether the call is over. The hand-over costs a few microseconds: the layer's thread keeps
// looking for work for a moment after each call, and finished() looks for the answer for a
// moment before it sleeps. The waiter returns once finished() said so; it must not call the
// layer meanwhile. A call made anyway on that thread while its call is away (from a window
// painted meanwhile) waits until the away call is over and then runs on its own, with the
// same answer check and attaching again as every call. Other threads, and every thread
// without a waiter, run their calls themselves. An empty waiter takes it back.
using TFBCallWaiter = std::function<void(const std::function<bool(int milliseconds)> &finished)>;
void FBSetCallWaiter(TFBCallWaiter waiter);

// The answer check and connect timeout every connection made afterwards starts with (see
// TFBConnection::SetAnswerCheck and SetConnectTimeout); all 0 by default: calls wait as long
// as the server takes, an attach as long as the client library lets it.
void FBSetDefaultAnswerCheck(int seconds, int probeTimeout, int connectTimeout);

namespace FBInternal {
// A reference to a callable (no copy, no allocation): what one pass of a call runs.
class TPassRef
{
public:
    template <typename L>
    TPassRef(L &callable) : FContext(&callable), FCall([](void *c) { (*static_cast<L *>(c))(); })
    {
    }
    void operator()() const { FCall(FContext); }

private:
    void *FContext;
    void (*FCall)(void *);
};
} // namespace FBInternal

// One attachment to a database: local (a plain path, served in-process by the embedded
// engine) or remote ("host:path" or "host/port:path" over TCP). Character set UTF8, SQL
// dialect 3. Disconnecting (or destroying the connection) rolls back and releases every
// transaction and statement still open on it.
//
// Every call of the layer to the server passes through Call(): that is where a server that
// does not answer is given up (SetAnswerCheck) and where a lost attachment is replaced
// (SetAutoReattach), for every statement, transaction and dataset on the connection alike.
class TFBConnection
{
public:
    TFBConnection();
    ~TFBConnection();
    TFBConnection(const TFBConnection &) = delete;
    TFBConnection &operator=(const TFBConnection &) = delete;

    // The database: a plain file path for local mode, or a full remote name
    // "host[/port]:path". With SetServer() the database is the path on that server.
    const QString &Database() const { return FDatabase; }
    void SetDatabase(const QString &database) { FDatabase = database; }
    // The server ("host" or "host/port"); empty for local mode.
    const QString &Server() const { return FServer; }
    void SetServer(const QString &server) { FServer = server; }
    const QString &UserName() const { return FUserName; }
    void SetUserName(const QString &userName) { FUserName = userName; }
    const QString &Password() const { return FPassword; }
    void SetPassword(const QString &password) { FPassword = password; }
    const QString &Role() const { return FRole; }
    void SetRole(const QString &role) { FRole = role; }
    // Character set of the attachment (default "UTF8"); texts travel in it (TFBTextCodec).
    const QString &CharSet() const { return FCharSet; }
    void SetCharSet(const QString &charSet) { FCharSet = charSet; }
    // The codec of the attachment's texts, set when it attaches.
    const TFBTextCodec &TextCodec() const { return FTextCodec; }
    // Page size of a database made by CreateDatabase (default 8192).
    int PageSize() const { return FPageSize; }
    void SetPageSize(int pageSize) { FPageSize = pageSize; }
    // Lock wait in seconds that transactions made on this connection start with (see
    // TFBTransaction::LockTimeout); -1, the default, waits for ever.
    int DefaultLockTimeout() const { return FDefaultLockTimeout; }
    void SetDefaultLockTimeout(int seconds) { FDefaultLockTimeout = seconds; }
    // Seconds a remote attach waits for the server to answer; 0, the default, leaves it to
    // the client library.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int seconds) { FConnectTimeout = seconds; }
    // Default character set of a database made by CreateDatabase (default "UTF8").
    const QString &DefaultCharSet() const { return FDefaultCharSet; }
    void SetDefaultCharSet(const QString &charSet) { FDefaultCharSet = charSet; }

    // ---- A server that stops, freezes or comes back ----
    // A remote call still waiting after `seconds` makes the layer check the server with a
    // second, short attach of its own (at most probeTimeout seconds): a server that answers it
    // is busy and the call waits on; one that does not is given up: the attachment is cut and
    // the call raises a lost-connection EFBError with NoAnswer(). 0 seconds (the default):
    // calls wait as long as the server takes.
    void SetAnswerCheck(int seconds, int probeTimeout);
    int AnswerCheck() const { return FAnswerCheck; }
    // With AutoReattach (default off), a call that finds the attachment gone attaches again
    // and runs once more, when nothing of its transaction's work is lost by that: the
    // transaction has run no statement since it started, or it only reads (read-only, read
    // committed). The first call after a loss attaches again before it runs. Statements keep
    // their text and parameter values and are prepared again on the new attachment; a
    // transaction that had done work on the lost one raises a lost-connection error until it
    // is rolled back. A server that does not answer is not attached to again within the same
    // call (that would wait once more).
    bool AutoReattach() const { return FAutoReattach; }
    void SetAutoReattach(bool on) { FAutoReattach = on; }
    // True from the moment a call found the attachment gone until it is attached again (or
    // disconnected).
    bool Broken() const { return FBroken; }
    // Releases what is left of the attachment and attaches again (as AutoReattach does).
    // Raises a lost-connection EFBError when the server still cannot be reached (NoAnswer when
    // it did not answer within ConnectTimeout). After a failed attempt, calls within the next
    // `ReattachPause` milliseconds fail at once instead of trying again.
    void Reattach();
    void SetReattachPause(int milliseconds) { FReattachPauseMs = milliseconds; }
    // No new attach is tried for the next `milliseconds` (e.g. while one loss is being said).
    void HoldOffReattach(int milliseconds);
    // Called after each attach that replaced a lost one (its lists may read again).
    void SetOnReattached(std::function<void()> proc) { FOnReattached = std::move(proc); }
    // Attaches so far (each Reattach adds one).
    int AttachCount() const { return FAttachCount; }

    // What a call risks: kWork may attach again first and run once more after a loss;
    // kRelease never runs twice and never attaches again (commits, fetches of an open cursor,
    // and what only gives back what the server holds: rollback, closing).
    enum TCallKind { kWork, kRelease };
    // Runs `op`, which talks to the server, as one call of the connection (see above);
    // `transaction` is whose work is at stake (null: none). Calls inside a call belong to it.
    template <typename F>
    auto Call(TFBTransaction *transaction, TCallKind kind, F &&op) -> decltype(op());

    // The name handed to the client: Database(), or Server() + ":" + Database().
    QString ConnectString() const;
    // True when ConnectString() names a local file (no "host:" or "host/port:" in front).
    bool IsLocal() const;

    // Attaches. A local attach is served by the embedded engine only; it is verified
    // through MON$ATTACHMENTS and refused (EDatabaseError) if any server answered instead.
    // Failures raise EFBError (wrong password, missing file, ...).
    void Connect();
    // Creates the database (page size, dialect 3, default character set) and stays attached
    // to it. Fails when the file exists.
    void CreateDatabase();
    // Drops the attached database: releases everything on it, deletes the file, detaches.
    void DropDatabase();
    // Rolls back and releases open transactions and statements, then detaches. Does nothing
    // when not connected.
    void Disconnect();
    bool Connected() const { return FAttachment != nullptr; }

    // Runs one statement without parameters in a transaction of its own (read committed),
    // committed at once. For DDL and one-off commands.
    void ExecuteImmediate(const QString &sql);
    // Runs one statement without parameters in the given transaction.
    void ExecuteImmediate(TFBTransaction &transaction, const QString &sql);

    // GEN_ID(generator, step), drawn outside the caller's transaction (generator values are
    // never given back): on a read-only read-committed transaction of the connection's own,
    // which holds nothing back, with one statement per generator prepared on first use and
    // kept while the connection lives, so drawing an identifier per stored row costs one
    // round trip. (A generator drawn from cannot be dropped on the same connection.)
    qint64 GenId(const QString &generator, qint64 step = 1);

    // Server and database facts, read from the attachment.
    QString ServerVersion();   // e.g. "LI-V3.0.11.33703 Firebird 3.0"
    int OdsMajorVersion();     // on-disk structure, e.g. 12
    int OdsMinorVersion();     // e.g. 0
    int SqlDialect();          // dialect of the database, 3
    // An integer item of the database information (isc_info_sweep_interval,
    // isc_info_forced_writes, isc_info_allocation, isc_info_page_size, ...); 0 when the
    // server does not give it.
    qint64 DatabaseInfoInt(unsigned char item);
    // The user names of the attachments (isc_info_user_names), one per attachment.
    QStringList AttachedUserNames();

    // The underlying attachment (for the layer's own classes and low-level work).
    Firebird::IAttachment *Attachment() const { return FAttachment; }

private:
    friend class TFBTransaction;
    friend class TFBStatement;
    void RegisterTransaction(TFBTransaction *transaction);
    void UnregisterTransaction(TFBTransaction *transaction);
    void RegisterStatement(TFBStatement *statement);
    void UnregisterStatement(TFBStatement *statement);
    void Attach(bool create);
    void ReleaseDependents();
    void CheckEmbedded();
    QByteArray DatabaseInfo(unsigned char item);
    // Call's steps: waiting for this thread's call that is away (a call made meanwhile),
    // attaching again first, arming and disarming the answer check, and after a failure
    // whether it runs once more (attached again already then).
    void BeforeCall(TCallKind kind);
    quint64 ArmAnswerCheck();
    bool DisarmAnswerCheck(quint64 ticket);
    bool AfterFailure(EFBError &error, bool aborted, TFBTransaction *transaction, TCallKind kind, bool firstPass);
    void NoteBroken(bool aborted);
    // Runs what waits for the server: on the layer's own thread while the calling thread's
    // waiter (FBSetCallWaiter) waits, else right here.
    void RunPass(FBInternal::TPassRef pass);
    // True when a call made on this thread now would run on the layer's thread (a remote
    // connection, the thread with the waiter, not inside a running call).
    bool CallsGoAway() const;

    QString FDatabase;
    QString FServer;
    QString FUserName;
    QString FPassword;
    QString FRole;
    QString FCharSet = QStringLiteral("UTF8");
    TFBTextCodec FTextCodec;
    int FPageSize = 8192;
    int FDefaultLockTimeout = -1;
    int FConnectTimeout = 0;
    QString FDefaultCharSet = QStringLiteral("UTF8");
    Firebird::IAttachment *FAttachment = nullptr;
    QList<TFBTransaction *> FTransactions;
    QList<TFBStatement *> FStatements;
    // GenId's transaction and its statements by quoted generator name.
    std::unique_ptr<TFBTransaction> FGenTransaction;
    std::vector<std::pair<QString, std::unique_ptr<TFBStatement>>> FGenStatements;
    // Lost connections.
    int FAnswerCheck = 0;
    int FProbeTimeout = 0;
    std::shared_ptr<const FBInternal::TAnswerProbe> FProbe;
    bool FAutoReattach = false;
    bool FBroken = false;
    // The thread running a call's pass just now (none: no pass runs): calls it makes inside
    // the pass belong to that call.
    std::atomic<std::thread::id> FPassThread{};
    bool FRemote = false;
    int FAttachCount = 0;
    int FReattachPauseMs = 0;
    qint64 FNoAttachBefore = 0; // monotonic milliseconds
    bool FLastNoAnswer = false;
    std::function<void()> FOnReattached;
};

template <typename F>
auto TFBConnection::Call(TFBTransaction *transaction, TCallKind kind, F &&op) -> decltype(op())
{
    using TResult = decltype(op());
    if (FPassThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return op(); // a call inside the running call
    BeforeCall(kind);
    for (bool first = true;; first = false) {
        std::conditional_t<std::is_void_v<TResult>, bool, std::optional<TResult>> result{};
        std::exception_ptr failure;
        bool aborted = false;
        auto pass = [&] {
            FPassThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
            const quint64 ticket = ArmAnswerCheck();
            try {
                if constexpr (std::is_void_v<TResult>)
                    op();
                else
                    result.emplace(op());
            } catch (...) {
                failure = std::current_exception();
            }
            aborted = DisarmAnswerCheck(ticket);
            FPassThread.store(std::thread::id(), std::memory_order_relaxed);
        };
        RunPass(pass);
        if (!failure) {
            if (aborted)
                NoteBroken(true);
            if constexpr (std::is_void_v<TResult>)
                return;
            else
                return std::move(*result);
        }
        try {
            std::rethrow_exception(failure);
        } catch (EFBError &e) {
            if (!AfterFailure(e, aborted, transaction, kind, first))
                throw;
        } catch (...) {
            if (aborted)
                NoteBroken(true);
            throw;
        }
    }
}

enum class TFBIsolation {
    ReadCommitted, // sees what others committed, up to each statement (record versions)
    Snapshot,      // "concurrency": one stable view from its start
    Consistency,   // snapshot with table stability
};

// A transaction on one connection. Several may run at once on the same connection. It
// starts on StartTransaction() or automatically when a statement first needs it. The
// destructor rolls back a transaction still active, so a transaction left by an exception
// never commits half a piece of work. A transaction whose attachment was lost after it had
// done work raises a lost-connection error on every use until it is rolled back: it never
// goes on in a new attachment with half of its work.
class TFBTransaction
{
public:
    explicit TFBTransaction(TFBConnection &connection, TFBIsolation isolation = TFBIsolation::ReadCommitted);
    ~TFBTransaction();
    TFBTransaction(const TFBTransaction &) = delete;
    TFBTransaction &operator=(const TFBTransaction &) = delete;

    // The connection (it must outlive the transaction's use).
    TFBConnection &Connection() const;
    TFBIsolation Isolation() const { return FIsolation; }
    // Takes effect at the next start.
    void SetIsolation(TFBIsolation isolation) { FIsolation = isolation; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    // Lock wait in seconds: -1 waits for ever, 0 fails at once on a lock conflict; a new
    // transaction takes its connection's DefaultLockTimeout().
    int LockTimeout() const { return FLockTimeout; }
    void SetLockTimeout(int seconds) { FLockTimeout = seconds; }

    void StartTransaction();
    // Starts the transaction when it is not active.
    void EnsureStarted();
    bool InTransaction() const { return FTransaction != nullptr; }
    // Ends the transaction; open cursors on it are closed first.
    void Commit();
    // Commits the work so far and goes on in the same transaction context: a snapshot keeps
    // its view (it sees others' commits only after Commit() and a new start).
    void CommitRetaining();
    void Rollback();
    void RollbackRetaining();

    // The underlying transaction; starts it when needed.
    Firebird::ITransaction *Handle();

private:
    friend class TFBConnection;
    friend class TFBStatement;
    void RegisterStatement(TFBStatement *statement);
    void UnregisterStatement(TFBStatement *statement);
    // Called by the connection before it detaches.
    void ConnectionLost();
    // Called by the connection when it attaches again: the handle is dropped; a transaction
    // whose work is gone with the attachment is marked lost.
    void ConnectionReset();
    void CloseCursors();
    // A statement of the transaction ran: its work would be lost with the attachment.
    void NoteWork() { FWorked = true; }
    // Whether a call that failed with a lost attachment may run once more in a new one.
    bool MayRunAgain() const { return !FWorked || (FReadOnly && FIsolation == TFBIsolation::ReadCommitted); }
    [[noreturn]] void RaiseLost() const;
    // Runs a commit through the connection; a lost connection is marked CommitUnknown.
    template <typename F>
    void CommitCall(F &&op);

    TFBConnection *FConnection;
    TFBIsolation FIsolation;
    bool FReadOnly = false;
    int FLockTimeout = -1;
    Firebird::ITransaction *FTransaction = nullptr;
    QList<TFBStatement *> FStatements;
    bool FWorked = false;
    bool FLost = false;
};

// Releases the client library and the embedded engine; call once at program end after every
// connection is gone (optional: process exit does the same).
void FBShutdown();
