#include "qvu/db/QvuFBClient.h"

#include "qvu/db/QvuFBInternal.h"
#include "qvu/db/QvuFBSql.h"
#include "qvu/db/QvuFBStatement.h"

#include "qvu/core/QvuStrings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <ibase.h>
#include <climits>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Firebird;

// ---------------------------------------------------------------------------------------
// Internal helpers

namespace FBInternal {

IMaster *Master()
{
    static IMaster *master = fb_get_master_interface();
    return master;
}

IUtil *Util()
{
    static IUtil *util = Master()->getUtilInterface();
    return util;
}

IProvider *Provider()
{
    static IProvider *provider = Master()->getDispatcher();
    return provider;
}

TStatus::TStatus() : FStatus(Master()->getStatus()), FWrapper(FStatus) {}

TStatus::~TStatus()
{
    FStatus->dispose();
}

void TStatus::Raise()
{
    EFBError error = MakeError(&FWrapper);
    error.SetSQL(FSql);
    throw error;
}

EFBError MakeError(IStatus *status)
{
    char text[4096];
    const unsigned len = Util()->formatStatus(text, sizeof(text), status);
    const intptr_t *vector = status->getErrors();
    QList<int> codes;
    for (const intptr_t *p = vector; *p != isc_arg_end;) {
        const intptr_t kind = p[0];
        if (kind == isc_arg_gds)
            codes.append(int(p[1]));
        if (kind == isc_arg_cstring)
            p += 3;
        else
            p += 2;
    }
    const int sqlCode = int(isc_sqlcode(vector));
    char state[8] = {0};
    fb_sqlstate(state, vector);
    EFBError error(QString::fromUtf8(text, int(qstrnlen(text, len))).trimmed(), codes.value(0), sqlCode,
                   QString::fromLatin1(state), codes);
    if (sqlCode != 0) {
        char message[512] = {0};
        isc_sql_interprete(short(sqlCode), message, short(sizeof(message) - 1));
        error.SetSqlMessage(QString::fromUtf8(message).trimmed());
    }
    return error;
}

// Firebird's day 0 is 17 November 1858 (Julian day 2400001).
constexpr qint64 FBJulianOffset = 2400001;

ISC_DATE EncodeDate(const QDate &date)
{
    return ISC_DATE(date.toJulianDay() - FBJulianOffset);
}

QDate DecodeDate(ISC_DATE date)
{
    return QDate::fromJulianDay(qint64(date) + FBJulianOffset);
}

ISC_TIME EncodeTime(const QTime &time)
{
    return ISC_TIME(time.msecsSinceStartOfDay()) * 10;
}

QTime DecodeTime(ISC_TIME time)
{
    // 1/10000 s: round to the millisecond QTime can hold.
    return QTime::fromMSecsSinceStartOfDay(int(qMin<qint64>((qint64(time) + 5) / 10, MSecsPerDay - 1)));
}

} // namespace FBInternal

using namespace FBInternal;

// ---------------------------------------------------------------------------------------
// EFBError

EFBError::EFBError(const QString &message, int gdsCode, int sqlCode, const QString &sqlState, const QList<int> &gdsCodes)
    : EDatabaseError(message), FGdsCode(gdsCode), FSqlCode(sqlCode), FSqlState(sqlState), FGdsCodes(gdsCodes)
{
}

bool IsConnectionLost(const EFBError &error)
{
    using namespace FBErrorCodes;
    static const int lost[] = {ShutdownInProgress, Shutdown,         ConnLost,         NetworkError, NetConnectError,
                               NetReadError,       NetWriteError,    LostDbConnection, AttShutdown,  NetServerShutdown};
    for (int code : lost)
        if (error.HasGdsCode(code))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// TFBTextCodec

int FBCharSetCodePage(const QString &charSet)
{
    static const QHash<QString, int> pages = {
        {QStringLiteral("UTF8"), 65001},      {QStringLiteral("UNICODE_FSS"), 65001},
        {QStringLiteral("ASCII"), 20127},     {QStringLiteral("OCTETS"), 28591},
        {QStringLiteral("WIN1250"), 1250},    {QStringLiteral("WIN1251"), 1251},
        {QStringLiteral("WIN1252"), 1252},    {QStringLiteral("WIN1253"), 1253},
        {QStringLiteral("WIN1254"), 1254},    {QStringLiteral("WIN1255"), 1255},
        {QStringLiteral("WIN1256"), 1256},    {QStringLiteral("WIN1257"), 1257},
        {QStringLiteral("WIN1258"), 1258},    {QStringLiteral("ISO8859_1"), 28591},
        {QStringLiteral("ISO8859_2"), 28592}, {QStringLiteral("ISO8859_3"), 28593},
        {QStringLiteral("ISO8859_4"), 28594}, {QStringLiteral("ISO8859_5"), 28595},
        {QStringLiteral("ISO8859_6"), 28596}, {QStringLiteral("ISO8859_7"), 28597},
        {QStringLiteral("ISO8859_8"), 28598}, {QStringLiteral("ISO8859_9"), 28599},
        {QStringLiteral("ISO8859_13"), 28603}, {QStringLiteral("DOS437"), 437},
        {QStringLiteral("DOS737"), 737},      {QStringLiteral("DOS775"), 775},
        {QStringLiteral("DOS850"), 850},      {QStringLiteral("DOS852"), 852},
        {QStringLiteral("DOS857"), 857},      {QStringLiteral("DOS858"), 858},
        {QStringLiteral("DOS860"), 860},      {QStringLiteral("DOS861"), 861},
        {QStringLiteral("DOS862"), 862},      {QStringLiteral("DOS863"), 863},
        {QStringLiteral("DOS864"), 864},      {QStringLiteral("DOS865"), 865},
        {QStringLiteral("DOS866"), 866},      {QStringLiteral("DOS869"), 869},
        {QStringLiteral("KOI8R"), 20866},     {QStringLiteral("KOI8U"), 21866},
        {QStringLiteral("SJIS_0208"), 932},   {QStringLiteral("CP943C"), 932},
        {QStringLiteral("EUCJ_0208"), 20932}, {QStringLiteral("BIG_5"), 950},
        {QStringLiteral("GB_2312"), 936},     {QStringLiteral("GBK"), 936},
        {QStringLiteral("GB18030"), 54936},   {QStringLiteral("KSC_5601"), 949},
        {QStringLiteral("TIS620"), 874},
    };
    const QString key = charSet.trimmed().toUpper();
    if (key == QLatin1String("NONE"))
        return SystemAnsiCodePage();
    return pages.value(key, 0);
}

TFBTextCodec::TFBTextCodec(const QString &charSet)
{
    const int cp = FBCharSetCodePage(charSet);
    FCodePage = cp != 0 && IsCodePageAvailable(cp) ? cp : 65001;
}

QByteArray TFBTextCodec::Encode(const QString &text) const
{
    return FCodePage == 65001 ? text.toUtf8() : EncodeCodePage(text, FCodePage);
}

QString TFBTextCodec::Decode(const char *data, qsizetype size) const
{
    if (FCodePage == 65001)
        return QString::fromUtf8(data, size);
    return DecodeCodePage(QByteArray::fromRawData(data, size), FCodePage);
}

// ---------------------------------------------------------------------------------------
// The answer check: one thread of the process watches the calls that wait for a server

namespace FBInternal {

// How the answer check reaches the server of a connection: a short attach of its own.
struct TAnswerProbe
{
    QByteArray Name;
    QByteArray UserName;
    QByteArray Password;
    QByteArray Role;
    QByteArray CharSet;
    int Timeout = 0; // seconds
};

} // namespace FBInternal

namespace {

using TClock = std::chrono::steady_clock;

qint64 MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count();
}

// True when the server of the probe answers an attach within the probe's timeout (a refused
// login is an answer too); false when it takes the connection but says nothing, or cannot be
// reached at all.
bool ServerAnswers(const TAnswerProbe &probe)
{
    CheckStatusWrapper status(Master()->getStatus());
    IXpbBuilder *dpb = Util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    bool answers = true;
    if (!(status.getState() & IStatus::STATE_ERRORS)) {
        if (!probe.UserName.isEmpty())
            dpb->insertString(&status, isc_dpb_user_name, probe.UserName.constData());
        if (!probe.Password.isEmpty())
            dpb->insertString(&status, isc_dpb_password, probe.Password.constData());
        if (!probe.Role.isEmpty())
            dpb->insertString(&status, isc_dpb_sql_role_name, probe.Role.constData());
        dpb->insertString(&status, isc_dpb_lc_ctype, probe.CharSet.constData());
        dpb->insertInt(&status, isc_dpb_connect_timeout, probe.Timeout);
        IAttachment *att = Provider()->attachDatabase(&status, probe.Name.constData(), dpb->getBufferLength(&status),
                                                      dpb->getBuffer(&status));
        if (status.getState() & IStatus::STATE_ERRORS) {
            const EFBError e = MakeError(&status);
            using namespace FBErrorCodes;
            answers = !(e.HasGdsCode(ConnectReject) || e.HasGdsCode(NetworkError) || e.HasGdsCode(NetConnectError) ||
                        e.HasGdsCode(NetReadError) || e.HasGdsCode(NetWriteError));
        } else if (att) {
            status.init();
            att->detach(&status);
            if (status.getState() & IStatus::STATE_ERRORS)
                att->release();
        }
        dpb->dispose();
    }
    status.dispose();
    return answers;
}

// The calls that wait for a server, each with the time its server is checked next. When the
// check finds the server silent, the call's attachment is cut (the client library's abort):
// the waiting call returns at once with a network error. The thread lives as long as the
// process.
class TAnswerWatch
{
public:
    static TAnswerWatch &Instance()
    {
        static TAnswerWatch *watch = new TAnswerWatch; // never destroyed: its thread may still wait
        return *watch;
    }

    // Called on the connection's thread; the entry holds a reference to the attachment until
    // Disarm, so the watch never cuts an attachment that is gone.
    quint64 Arm(IAttachment *attachment, int seconds, std::shared_ptr<const TAnswerProbe> probe)
    {
        attachment->addRef();
        std::lock_guard<std::mutex> lock(FLock);
        if (!FStarted) {
            std::thread([this] { Run(); }).detach();
            FStarted = true;
        }
        const TClock::time_point due = TClock::now() + std::chrono::seconds(seconds);
        FEntries.push_back({++FLastTicket, attachment, due, seconds, std::move(probe), false, false});
        // Most calls return long before they are due: the thread is woken only when it would
        // otherwise sleep past the new entry.
        if (due < FSleepsUntil)
            FWake.notify_all();
        return FLastTicket;
    }

    // True when the call was given up.
    bool Disarm(quint64 ticket)
    {
        IAttachment *attachment = nullptr;
        bool aborted = false;
        {
            std::lock_guard<std::mutex> lock(FLock);
            for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
                if (it->Ticket == ticket) {
                    attachment = it->Attachment;
                    aborted = it->Aborted;
                    FEntries.erase(it);
                    break;
                }
            }
        }
        if (attachment)
            attachment->release();
        return aborted;
    }

private:
    struct TEntry
    {
        quint64 Ticket;
        IAttachment *Attachment;
        TClock::time_point Due;
        int Seconds;
        std::shared_ptr<const TAnswerProbe> Probe;
        bool Probing;
        bool Aborted;
    };

    TEntry *Find(quint64 ticket)
    {
        for (TEntry &e : FEntries)
            if (e.Ticket == ticket)
                return &e;
        return nullptr;
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            TEntry *next = nullptr;
            for (TEntry &e : FEntries)
                if (!e.Probing && !e.Aborted && (!next || e.Due < next->Due))
                    next = &e;
            if (!next) {
                FSleepsUntil = TClock::time_point::max();
                FWake.wait(lock);
                continue;
            }
            if (TClock::now() < next->Due) {
                FSleepsUntil = next->Due;
                FWake.wait_until(lock, FSleepsUntil);
                continue;
            }
            FSleepsUntil = TClock::time_point::min();
            // The probe waits without the lock: the call may return meanwhile.
            const quint64 ticket = next->Ticket;
            const std::shared_ptr<const TAnswerProbe> probe = next->Probe;
            next->Probing = true;
            lock.unlock();
            const bool answers = ServerAnswers(*probe);
            lock.lock();
            TEntry *entry = Find(ticket);
            if (!entry)
                continue;
            entry->Probing = false;
            if (answers) {
                entry->Due = TClock::now() + std::chrono::seconds(entry->Seconds);
                continue;
            }
            // Under the lock: the call cannot return and go on with the attachment meanwhile.
            CheckStatusWrapper status(Master()->getStatus());
            entry->Attachment->cancelOperation(&status, fb_cancel_abort);
            status.dispose();
            entry->Aborted = true;
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::vector<TEntry> FEntries;
    quint64 FLastTicket = 0;
    bool FStarted = false;
    // When the thread wakes next by itself (min: it is busy and looks again anyway).
    TClock::time_point FSleepsUntil = TClock::time_point::max();
};

// The lost-connection error of the layer itself (no server status behind it).
EFBError LostError(const QString &message, bool noAnswer, const QList<int> &moreCodes = {})
{
    QList<int> codes{FBErrorCodes::LostDbConnection};
    for (int c : moreCodes)
        if (!codes.contains(c))
            codes.append(c);
    EFBError e(message, FBErrorCodes::LostDbConnection, -902, QStringLiteral("08006"), codes);
    e.SetNoAnswer(noAnswer);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TFBConnection

namespace {

// Sleeping and waking on a 32-bit word (Linux futex): a thread that finds nothing to do sleeps
// in the kernel and costs nothing; the one that gives it work wakes it only when it sleeps.
void SleepOnWord(std::atomic<int> &word, int expected, const timespec *timeout)
{
    static_assert(sizeof(std::atomic<int>) == sizeof(int));
    ::syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void WakeWord(std::atomic<int> &word)
{
    ::syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Lets the other hyper-thread of the core go on while this one looks for news.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How long each side looks for news before it sleeps: the runner for the next call (a command
// makes its calls one after another, with a little work of its own between them), the handing
// thread for the answer (a server on the same machine or the next one answers most calls in
// well under this). Waking a sleeping thread costs tens of microseconds, on a virtual machine
// hundreds: looking this long keeps that out of the calls of a command, for a millisecond of
// one core's time at most after each.
constexpr auto RunnerLooksFor = std::chrono::microseconds(1000);
constexpr auto AnswerLooksFor = std::chrono::microseconds(1000);

// Looks at `done` until it is true or `span` has passed; true when it became true.
template <typename P>
bool LookFor(P done, std::chrono::nanoseconds span)
{
    if (done())
        return true;
    const TClock::time_point until = TClock::now() + span;
    for (unsigned i = 1;; ++i) {
        SpinPause();
        if (done())
            return true;
        // The clock is read now and then only; on a busy machine the thread lets others go
        // now and then (the server among them, whose answer it waits for).
        if (i % 64 == 0) {
            if (TClock::now() >= until)
                return false;
            if (i % 256 == 0)
                std::this_thread::yield();
        }
    }
}

// One call handed to the runner: it lives on the handing thread's stack until it is over.
struct TAwayPass
{
    FBInternal::TPassRef Work;
    std::exception_ptr Failure;
};

// The thread that runs the calls of the thread with a waiter while that thread serves its
// windows. One call at a time: the thread that hands one over waits until it is over. Each
// side looks for the other's news for a moment before it sleeps, so that a call the server
// answers at once costs a few microseconds more than on the calling thread, and a sleeping
// side is woken only when it sleeps.
class TCallRunner
{
public:
    static TCallRunner &Instance()
    {
        static TCallRunner *runner = new TCallRunner; // never destroyed: its thread may still wait
        return *runner;
    }

    // Hands the call over; its number for Wait().
    int Start(TAwayPass &pass)
    {
        if (!FStarted) {
            FStarted = true;
            std::thread([this] { Run(); }).detach();
        }
        FPass.store(&pass, std::memory_order_relaxed);
        const int ticket = FHanded.fetch_add(1, std::memory_order_seq_cst) + 1;
        if (FRunnerSleeps.load(std::memory_order_seq_cst))
            WakeWord(FHanded);
        return ticket;
    }

    // True when call `ticket` is over; waits at most `milliseconds` (-1: until it is).
    bool Wait(int ticket, int milliseconds)
    {
        auto over = [this, ticket] { return FFinished.load(std::memory_order_acquire) == ticket; };
        const auto look = milliseconds < 0 ? AnswerLooksFor : std::min<std::chrono::nanoseconds>(AnswerLooksFor, std::chrono::milliseconds(milliseconds));
        if (LookFor(over, look))
            return true;
        if (milliseconds == 0)
            return false;
        const TClock::time_point until = TClock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            FCallerSleeps.store(1, std::memory_order_seq_cst);
            const int finished = FFinished.load(std::memory_order_seq_cst);
            if (finished == ticket) {
                FCallerSleeps.store(0, std::memory_order_relaxed);
                return true;
            }
            timespec left{};
            if (milliseconds >= 0) {
                const auto rest = until - TClock::now();
                if (rest <= TClock::duration::zero()) {
                    FCallerSleeps.store(0, std::memory_order_relaxed);
                    return false;
                }
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
                left.tv_sec = time_t(ns / 1000000000);
                left.tv_nsec = long(ns % 1000000000);
            }
            SleepOnWord(FFinished, finished, milliseconds >= 0 ? &left : nullptr);
            FCallerSleeps.store(0, std::memory_order_relaxed);
            if (over())
                return true;
        }
    }

    // The number of the last call handed over.
    int LastTicket() const { return FHanded.load(std::memory_order_relaxed); }

private:
    void Run()
    {
        int seen = 0;
        for (;;) {
            auto handed = [this, &seen] { return FHanded.load(std::memory_order_acquire) != seen; };
            while (!LookFor(handed, RunnerLooksFor)) {
                FRunnerSleeps.store(1, std::memory_order_seq_cst);
                if (FHanded.load(std::memory_order_seq_cst) == seen)
                    SleepOnWord(FHanded, seen, nullptr);
                FRunnerSleeps.store(0, std::memory_order_relaxed);
            }
            seen = FHanded.load(std::memory_order_acquire);
            TAwayPass *pass = FPass.load(std::memory_order_relaxed);
            try {
                pass->Work();
            } catch (...) {
                pass->Failure = std::current_exception();
            }
            // The pass belongs to the handing thread again from here on: not touched any more.
            FFinished.store(seen, std::memory_order_seq_cst);
            if (FCallerSleeps.load(std::memory_order_seq_cst))
                WakeWord(FFinished);
        }
    }

    // Calls handed over and calls over, counted (the words both sides sleep on).
    std::atomic<int> FHanded{0};
    std::atomic<int> FFinished{0};
    std::atomic<int> FRunnerSleeps{0};
    std::atomic<int> FCallerSleeps{0};
    std::atomic<TAwayPass *> FPass{nullptr};
    bool FStarted = false; // only the thread with the waiter hands calls over
};

// The waiter and its thread (FBSetCallWaiter). Only that thread reads the waiter, which is
// never destroyed: a connection may still detach while the program ends. Both are made on first
// use: a waiter installed while the program's statics are made (a test's) is never undone by
// this file's statics made after it.
std::atomic<std::thread::id> &WaiterThread()
{
    static std::atomic<std::thread::id> thread;
    return thread;
}
TFBCallWaiter &Waiter()
{
    static TFBCallWaiter *waiter = new TFBCallWaiter;
    return *waiter;
}
// True while a call of this thread is away on the runner.
thread_local bool CallAway = false;

// A call made while this thread's own call is away (a window painted meanwhile calls the
// layer): never two at once on one attachment, and never past the answer check and the
// attaching again that every call goes through. It waits until the away call is over (the
// answer check bounds that one too) and then runs as a call of its own, on this thread.
void AwaitAwayCall()
{
    if (CallAway) {
        TCallRunner &runner = TCallRunner::Instance();
        runner.Wait(runner.LastTicket(), -1);
    }
}

// What new connections start with (FBSetDefaultAnswerCheck).
std::atomic<int> DefaultAnswerCheck{0};
std::atomic<int> DefaultProbeTimeout{0};
std::atomic<int> DefaultConnectTimeout{0};

} // namespace

void FBSetCallWaiter(TFBCallWaiter waiter)
{
    Waiter() = std::move(waiter);
    WaiterThread() = Waiter() ? std::this_thread::get_id() : std::thread::id();
}

void FBSetDefaultAnswerCheck(int seconds, int probeTimeout, int connectTimeout)
{
    DefaultAnswerCheck = qMax(0, seconds);
    DefaultProbeTimeout = qMax(0, probeTimeout);
    DefaultConnectTimeout = qMax(0, connectTimeout);
}

namespace {

// The embedded engine keeps its lock files in /tmp/firebird unless FIREBIRD_LOCK says
// otherwise; that folder belongs to the firebird user, so a normal user gets a private one.
// The engine reads the variable when it starts, so this runs before the first local attach.
void PrepareEmbeddedLockFolder()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (::geteuid() == 0 || !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/vitalog-firebird-%1").arg(::geteuid());
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

// "host:path", "host/port:path" (a host holds neither "/" nor ":" and a local path starts
// with "/" or has no colon in front of its first slash).
bool IsRemoteName(const QString &name)
{
    static const QRegularExpression remote(QStringLiteral("^[^/:\\\\]+(/[^:/]+)?:"));
    return remote.match(name).hasMatch();
}

} // namespace

TFBConnection::TFBConnection()
    : FConnectTimeout(DefaultConnectTimeout.load()), FAnswerCheck(DefaultAnswerCheck.load()),
      FProbeTimeout(DefaultProbeTimeout.load())
{
}

TFBConnection::~TFBConnection()
{
    // GenId's own objects go with the connection, before it detaches.
    FGenStatements.clear();
    FGenTransaction.reset();
    try {
        Disconnect();
    } catch (...) {
        // Nothing throws from a destructor; the attachment is gone either way.
    }
    // Objects that outlive the connection see that it is gone.
    for (TFBTransaction *t : FTransactions)
        t->FConnection = nullptr;
    for (TFBStatement *s : FStatements)
        s->FConnection = nullptr;
}

QString TFBConnection::ConnectString() const
{
    if (FServer.isEmpty())
        return FDatabase;
    return FServer + QLatin1Char(':') + FDatabase;
}

bool TFBConnection::IsLocal() const
{
    return FServer.isEmpty() && !IsRemoteName(FDatabase);
}

void TFBConnection::Connect()
{
    Attach(false);
}

void TFBConnection::CreateDatabase()
{
    Attach(true);
}

void TFBConnection::Attach(bool create)
{
    if (FAttachment)
        throw EDatabaseError(QStringLiteral("FBConnection: already connected to %1").arg(ConnectString()));
    if (FDatabase.isEmpty())
        throw EDatabaseError(QStringLiteral("FBConnection: no database given"));
    const bool local = IsLocal();
    if (local)
        PrepareEmbeddedLockFolder();

    TStatus st;
    IXpbBuilder *dpb = Util()->getXpbBuilder(st(), IXpbBuilder::DPB, nullptr, 0);
    st.Check();
    try {
        if (!FUserName.isEmpty())
            dpb->insertString(st(), isc_dpb_user_name, FUserName.toUtf8().constData());
        if (!FPassword.isEmpty())
            dpb->insertString(st(), isc_dpb_password, FPassword.toUtf8().constData());
        if (!FRole.isEmpty())
            dpb->insertString(st(), isc_dpb_sql_role_name, FRole.toUtf8().constData());
        dpb->insertString(st(), isc_dpb_lc_ctype, FCharSet.toUtf8().constData());
        dpb->insertInt(st(), isc_dpb_sql_dialect, 3);
        if (!local && FConnectTimeout > 0)
            dpb->insertInt(st(), isc_dpb_connect_timeout, FConnectTimeout);
        if (local) {
            // Only the embedded engine may serve a local path: never a silent loopback
            // connection to a server that happens to run on this machine.
            dpb->insertString(st(), isc_dpb_config, "Providers = Engine12");
        }
        if (create) {
            dpb->insertInt(st(), isc_dpb_page_size, FPageSize);
            dpb->insertString(st(), isc_dpb_set_db_charset, FDefaultCharSet.toUtf8().constData());
        }
        st.Check();
        const QByteArray name = QFile::encodeName(ConnectString());
        IAttachment *att = nullptr;
        // The attach may wait for the server as long as the connect timeout: a thread with a
        // waiter serves its windows meanwhile.
        FRemote = !local;
        auto attach = [&] {
            att = create ? Provider()->createDatabase(st(), name.constData(), dpb->getBufferLength(st()), dpb->getBuffer(st()))
                         : Provider()->attachDatabase(st(), name.constData(), dpb->getBufferLength(st()), dpb->getBuffer(st()));
        };
        AwaitAwayCall();
        RunPass(attach);
        if (st.Failed())
            st.Raise();
        FAttachment = att;
        FTextCodec = TFBTextCodec(FCharSet);
        ++FAttachCount;
        FBroken = false;
        if (!local) {
            auto probe = std::make_shared<TAnswerProbe>();
            probe->Name = name;
            probe->UserName = FUserName.toUtf8();
            probe->Password = FPassword.toUtf8();
            probe->Role = FRole.toUtf8();
            probe->CharSet = FCharSet.toUtf8();
            probe->Timeout = FProbeTimeout;
            FProbe = std::move(probe);
        } else {
            FProbe.reset();
        }
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
    if (local) {
        try {
            CheckEmbedded();
        } catch (...) {
            Disconnect();
            throw;
        }
    }
}

void TFBConnection::CheckEmbedded()
{
    TFBTransaction tr(*this, TFBIsolation::ReadCommitted);
    tr.SetReadOnly(true);
    TFBStatement st(tr, QStringLiteral("select mon$remote_protocol from mon$attachments "
                                       "where mon$attachment_id = current_connection"));
    st.Execute();
    const bool remote = !st.HasRow() || !st.Fields(0).IsNull();
    const QString protocol = st.HasRow() ? st.Fields(0).AsString().trimmed() : QString();
    st.Unprepare();
    tr.Commit();
    if (remote)
        throw EDatabaseError(QStringLiteral("FBConnection: %1 was not opened by the embedded engine (protocol %2)")
                                 .arg(FDatabase, protocol.isEmpty() ? QStringLiteral("unknown") : protocol));
}

void TFBConnection::ReleaseDependents()
{
    // Statements first (their cursors belong to transactions), then the transactions.
    const QList<TFBStatement *> statements = FStatements;
    for (TFBStatement *s : statements)
        s->ReleaseHandles();
    const QList<TFBTransaction *> transactions = FTransactions;
    for (TFBTransaction *t : transactions)
        t->ConnectionLost();
}

void TFBConnection::Disconnect()
{
    if (!FAttachment) {
        FBroken = false;
        return;
    }
    // Under the answer check: ending the program must not wait for a frozen server.
    auto detach = [this] {
        ReleaseDependents();
        TStatus st;
        FAttachment->detach(st());
        if (st.Failed()) {
            // A broken connection cannot be detached orderly; drop our reference anyway.
            FAttachment->release();
            FAttachment = nullptr;
            st.Raise();
        }
        FAttachment = nullptr;
    };
    try {
        Call(nullptr, kRelease, detach);
    } catch (...) {
        FBroken = false;
        throw;
    }
    FBroken = false;
}

// ---- Lost connections ----

void TFBConnection::SetAnswerCheck(int seconds, int probeTimeout)
{
    FAnswerCheck = qMax(0, seconds);
    FProbeTimeout = qMax(1, probeTimeout);
    if (FProbe) {
        auto probe = std::make_shared<TAnswerProbe>(*FProbe);
        probe->Timeout = FProbeTimeout;
        FProbe = std::move(probe);
    }
}

void TFBConnection::HoldOffReattach(int milliseconds)
{
    FNoAttachBefore = qMax(FNoAttachBefore, MonotonicMs() + milliseconds);
}

void TFBConnection::Reattach()
{
    if (MonotonicMs() < FNoAttachBefore)
        throw LostError(QStringLiteral("FBConnection: the server of %1 cannot be reached").arg(ConnectString()), FLastNoAnswer);
    FBroken = true;
    // Cut the old attachment first: giving back its statements and transactions, and
    // detaching, must not wait for a server that holds the line but no longer serves it.
    if (FAttachment && !IsLocal()) {
        TStatus st;
        FAttachment->cancelOperation(st(), fb_cancel_abort);
    }
    // What lives on the old attachment is given up: statements keep text and parameters,
    // transactions with work are marked lost.
    const QList<TFBStatement *> statements = FStatements;
    for (TFBStatement *s : statements)
        s->MarkStale();
    const QList<TFBTransaction *> transactions = FTransactions;
    for (TFBTransaction *t : transactions)
        t->ConnectionReset();
    if (FAttachment) {
        TStatus st;
        FAttachment->detach(st());
        if (st.Failed())
            FAttachment->release();
        FAttachment = nullptr;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        Attach(false);
    } catch (const EFBError &e) {
        // A refusal that came when the connect timeout ran out: the server did not answer.
        FLastNoAnswer = e.HasGdsCode(FBErrorCodes::ConnectReject) && FConnectTimeout > 0 &&
                        clock.elapsed() >= qint64(FConnectTimeout) * 1000 - 1000;
        FNoAttachBefore = MonotonicMs() + FReattachPauseMs;
        throw LostError(e.Message(), FLastNoAnswer, e.GdsCodes());
    }
    FLastNoAnswer = false;
    if (FOnReattached)
        FOnReattached();
}

void TFBConnection::BeforeCall(TCallKind kind)
{
    AwaitAwayCall();
    if (kind == kWork && FBroken && FAutoReattach)
        Reattach();
}

quint64 TFBConnection::ArmAnswerCheck()
{
    if (FAnswerCheck <= 0 || !FAttachment || !FProbe)
        return 0;
    return TAnswerWatch::Instance().Arm(FAttachment, FAnswerCheck, FProbe);
}

bool TFBConnection::DisarmAnswerCheck(quint64 ticket)
{
    return ticket != 0 && TAnswerWatch::Instance().Disarm(ticket);
}

void TFBConnection::NoteBroken(bool aborted)
{
    if (aborted)
        FBroken = true;
}

void TFBConnection::RunPass(FBInternal::TPassRef pass)
{
    if (!CallsGoAway()) {
        // Here: the embedded engine, a thread without a waiter, or a call made while this
        // thread's call is away (that one is over by now, see BeforeCall).
        pass();
        return;
    }
    TCallRunner &runner = TCallRunner::Instance();
    TAwayPass away{pass, nullptr};
    CallAway = true;
    const int ticket = runner.Start(away);
    std::exception_ptr waiterFailure;
    try {
        Waiter()([&runner, ticket](int milliseconds) { return runner.Wait(ticket, milliseconds); });
    } catch (...) {
        waiterFailure = std::current_exception();
    }
    runner.Wait(ticket, -1);
    CallAway = false;
    if (waiterFailure)
        std::rethrow_exception(waiterFailure);
    if (away.Failure)
        std::rethrow_exception(away.Failure);
}

bool TFBConnection::CallsGoAway() const
{
    return FRemote && !CallAway && WaiterThread().load(std::memory_order_relaxed) == std::this_thread::get_id() &&
           FPassThread.load(std::memory_order_relaxed) != std::this_thread::get_id();
}

bool TFBConnection::AfterFailure(EFBError &error, bool aborted, TFBTransaction *transaction, TCallKind kind, bool firstPass)
{
    if (aborted) {
        // The server did not answer: the call was given up. It does not run again now, which
        // would only wait once more.
        FBroken = true;
        error.SetNoAnswer(true);
        if (!IsConnectionLost(error))
            error = LostError(error.Message(), true, error.GdsCodes());
        return false;
    }
    if (!IsConnectionLost(error) || error.WorkLost())
        return false;
    FBroken = true;
    if (!FAutoReattach || kind != kWork || !firstPass || (transaction && !transaction->MayRunAgain()))
        return false;
    try {
        Reattach();
    } catch (const EFBError &e) {
        error.SetNoAnswer(e.NoAnswer());
        return false;
    }
    return true;
}

void TFBConnection::DropDatabase()
{
    if (!FAttachment)
        throw EDatabaseError(QStringLiteral("FBConnection: not connected"));
    ReleaseDependents();
    TStatus st;
    FAttachment->dropDatabase(st());
    if (st.Failed())
        st.Raise(); // still attached (e.g. other attachments): the caller may Disconnect
    FAttachment = nullptr;
}

void TFBConnection::ExecuteImmediate(const QString &sql)
{
    TFBTransaction tr(*this, TFBIsolation::ReadCommitted);
    ExecuteImmediate(tr, sql);
    tr.Commit();
}

void TFBConnection::ExecuteImmediate(TFBTransaction &transaction, const QString &sql)
{
    if (!FAttachment && !FBroken)
        throw EDatabaseError(QStringLiteral("FBConnection: not connected"));
    Call(&transaction, kWork, [&] {
        const QByteArray text = FTextCodec.Encode(sql);
        ITransaction *handle = transaction.Handle();
        TStatus st;
        FAttachment->execute(st(), handle, unsigned(text.size()), text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
        st.Check();
        transaction.NoteWork();
    });
}

qint64 TFBConnection::GenId(const QString &generator, qint64 step)
{
    if (!FAttachment && !FBroken)
        throw EDatabaseError(QStringLiteral("FBConnection: not connected"));
    const QString name = FBQuoteIdentifier(generator.trimmed().toUpper());
    if (!FGenTransaction) {
        FGenTransaction = std::make_unique<TFBTransaction>(*this, TFBIsolation::ReadCommitted);
        FGenTransaction->SetReadOnly(true);
    }
    TFBStatement *st = nullptr;
    for (const auto &entry : FGenStatements)
        if (entry.first == name)
            st = entry.second.get();
    if (!st) {
        // The name is quoted as an identifier: it can never change what the statement does.
        auto made = std::make_unique<TFBStatement>(
            *FGenTransaction, QStringLiteral("select gen_id(%1, cast(? as bigint)) from rdb$database").arg(name));
        st = made.get();
        FGenStatements.emplace_back(name, std::move(made));
    }
    return Call(FGenTransaction.get(), kWork, [&] {
        st->Params(0).SetAsInt64(step);
        st->Execute();
        return st->Fields(0).AsInt64();
    });
}

QByteArray TFBConnection::DatabaseInfo(unsigned char item)
{
    if (!FAttachment && !FBroken)
        throw EDatabaseError(QStringLiteral("FBConnection: not connected"));
    unsigned char buffer[1024];
    const unsigned char items[] = {item, isc_info_end};
    Call(nullptr, kWork, [&] {
        TStatus st;
        FAttachment->getInfo(st(), sizeof(items), items, sizeof(buffer), buffer);
        st.Check();
    });
    if (buffer[0] != item)
        return QByteArray();
    const int len = int(isc_portable_integer(buffer + 1, 2));
    return QByteArray(reinterpret_cast<const char *>(buffer + 3), qMin(len, int(sizeof(buffer)) - 3));
}

QString TFBConnection::ServerVersion()
{
    // Firebird version info: count, then per line its length and text.
    const QByteArray info = DatabaseInfo(isc_info_firebird_version);
    QStringList lines;
    int pos = 1;
    for (int i = 0; i < (info.isEmpty() ? 0 : int(quint8(info[0]))) && pos < info.size(); ++i) {
        const int len = quint8(info[pos]);
        lines.append(QString::fromLatin1(info.mid(pos + 1, len)));
        pos += 1 + len;
    }
    return lines.value(0);
}

int TFBConnection::OdsMajorVersion()
{
    const QByteArray info = DatabaseInfo(isc_info_ods_version);
    return int(isc_portable_integer(reinterpret_cast<const unsigned char *>(info.constData()), short(info.size())));
}

int TFBConnection::OdsMinorVersion()
{
    const QByteArray info = DatabaseInfo(isc_info_ods_minor_version);
    return int(isc_portable_integer(reinterpret_cast<const unsigned char *>(info.constData()), short(info.size())));
}

qint64 TFBConnection::DatabaseInfoInt(unsigned char item)
{
    const QByteArray info = DatabaseInfo(item);
    if (info.isEmpty() || info.size() > 8)
        return 0;
    return isc_portable_integer(reinterpret_cast<const unsigned char *>(info.constData()), short(info.size()));
}

QStringList TFBConnection::AttachedUserNames()
{
    if (!FAttachment && !FBroken)
        throw EDatabaseError(QStringLiteral("FBConnection: not connected"));
    // One isc_info_user_names item per attachment: length, then a counted name.
    QByteArray buffer(64 * 1024, '\0');
    const unsigned char items[] = {isc_info_user_names, isc_info_end};
    Call(nullptr, kWork, [&] {
        TStatus st;
        FAttachment->getInfo(st(), sizeof(items), items, unsigned(buffer.size()),
                             reinterpret_cast<unsigned char *>(buffer.data()));
        st.Check();
    });
    QStringList names;
    const auto *p = reinterpret_cast<const unsigned char *>(buffer.constData());
    const auto *end = p + buffer.size();
    while (p + 3 <= end && *p == isc_info_user_names) {
        const int len = int(isc_portable_integer(p + 1, 2));
        if (len < 1 || p + 3 + len > end)
            break;
        const int nameLen = qMin(int(p[3]), len - 1);
        names.append(QString::fromUtf8(reinterpret_cast<const char *>(p + 4), nameLen));
        p += 3 + len;
    }
    return names;
}

int TFBConnection::SqlDialect()
{
    const QByteArray info = DatabaseInfo(isc_info_db_sql_dialect);
    return int(isc_portable_integer(reinterpret_cast<const unsigned char *>(info.constData()), short(info.size())));
}

void TFBConnection::RegisterTransaction(TFBTransaction *transaction)
{
    FTransactions.append(transaction);
}

void TFBConnection::UnregisterTransaction(TFBTransaction *transaction)
{
    FTransactions.removeOne(transaction);
}

void TFBConnection::RegisterStatement(TFBStatement *statement)
{
    FStatements.append(statement);
}

void TFBConnection::UnregisterStatement(TFBStatement *statement)
{
    FStatements.removeOne(statement);
}

// ---------------------------------------------------------------------------------------
// TFBTransaction

TFBTransaction::TFBTransaction(TFBConnection &connection, TFBIsolation isolation)
    : FConnection(&connection), FIsolation(isolation), FLockTimeout(connection.DefaultLockTimeout())
{
    FConnection->RegisterTransaction(this);
}

TFBTransaction::~TFBTransaction()
{
    if (FTransaction) {
        try {
            Rollback();
        } catch (...) {
            // A connection that broke takes the transaction with it.
            if (FTransaction) {
                FTransaction->release();
                FTransaction = nullptr;
            }
        }
    }
    const QList<TFBStatement *> statements = FStatements;
    for (TFBStatement *s : statements)
        s->FTransaction = nullptr;
    if (FConnection)
        FConnection->UnregisterTransaction(this);
}

void TFBTransaction::StartTransaction()
{
    if (FTransaction)
        throw EDatabaseError(QStringLiteral("FBTransaction: transaction is already active"));
    if (FLost)
        RaiseLost();
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("FBTransaction: not connected"));
    FConnection->Call(this, TFBConnection::kWork, [this] {
        if (!FConnection->Attachment())
            throw EDatabaseError(QStringLiteral("FBTransaction: not connected"));
        TStatus st;
        IXpbBuilder *tpb = Util()->getXpbBuilder(st(), IXpbBuilder::TPB, nullptr, 0);
        st.Check();
        try {
            tpb->insertTag(st(), FReadOnly ? isc_tpb_read : isc_tpb_write);
            switch (FIsolation) {
            case TFBIsolation::ReadCommitted:
                tpb->insertTag(st(), isc_tpb_read_committed);
                tpb->insertTag(st(), isc_tpb_rec_version);
                break;
            case TFBIsolation::Snapshot:
                tpb->insertTag(st(), isc_tpb_concurrency);
                break;
            case TFBIsolation::Consistency:
                tpb->insertTag(st(), isc_tpb_consistency);
                break;
            }
            if (FLockTimeout == 0) {
                tpb->insertTag(st(), isc_tpb_nowait);
            } else {
                tpb->insertTag(st(), isc_tpb_wait);
                if (FLockTimeout > 0)
                    tpb->insertInt(st(), isc_tpb_lock_timeout, FLockTimeout);
            }
            st.Check();
            ITransaction *tra =
                FConnection->Attachment()->startTransaction(st(), tpb->getBufferLength(st()), tpb->getBuffer(st()));
            if (st.Failed())
                st.Raise();
            FTransaction = tra;
            FWorked = false;
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
    });
}

void TFBTransaction::EnsureStarted()
{
    if (!FTransaction)
        StartTransaction();
}

ITransaction *TFBTransaction::Handle()
{
    EnsureStarted();
    return FTransaction;
}

void TFBTransaction::CloseCursors()
{
    const QList<TFBStatement *> statements = FStatements;
    for (TFBStatement *s : statements)
        s->Close();
}

template <typename F>
void TFBTransaction::CommitCall(F &&op)
{
    try {
        FConnection->Call(this, TFBConnection::kRelease, op);
    } catch (EFBError &e) {
        // A commit whose answer never came: stored or not, nobody can tell.
        if (IsConnectionLost(e))
            e.SetCommitUnknown(true);
        throw;
    }
}

void TFBTransaction::Commit()
{
    if (FLost)
        RaiseLost();
    if (!FTransaction)
        throw EDatabaseError(QStringLiteral("FBTransaction: no active transaction to commit"));
    CloseCursors();
    CommitCall([this] {
        TStatus st;
        FTransaction->commit(st());
        st.Check(); // on failure the transaction stays active: the caller rolls back
    });
    FTransaction = nullptr;
    FWorked = false;
}

void TFBTransaction::CommitRetaining()
{
    if (FLost)
        RaiseLost();
    if (!FTransaction)
        throw EDatabaseError(QStringLiteral("FBTransaction: no active transaction to commit"));
    CommitCall([this] {
        TStatus st;
        FTransaction->commitRetaining(st());
        st.Check();
    });
    FWorked = false;
}

void TFBTransaction::Rollback()
{
    // A transaction lost with its attachment has nothing left to undo.
    FLost = false;
    FWorked = false;
    if (!FTransaction)
        return;
    CloseCursors();
    FConnection->Call(this, TFBConnection::kRelease, [this] {
        TStatus st;
        FTransaction->rollback(st());
        if (st.Failed()) {
            // The server lost the transaction (broken connection): nothing is left to undo here.
            FTransaction->release();
            FTransaction = nullptr;
            st.Raise();
        }
        FTransaction = nullptr;
    });
}

void TFBTransaction::RollbackRetaining()
{
    FLost = false;
    FWorked = false;
    if (!FTransaction)
        return;
    FConnection->Call(this, TFBConnection::kRelease, [this] {
        TStatus st;
        FTransaction->rollbackRetaining(st());
        st.Check();
    });
}

void TFBTransaction::ConnectionLost()
{
    CloseCursors();
    if (FTransaction) {
        TStatus st;
        FTransaction->rollback(st());
        if (st.Failed())
            FTransaction->release();
        FTransaction = nullptr;
    }
    FWorked = false;
    FLost = false;
}

void TFBTransaction::ConnectionReset()
{
    if (FTransaction) {
        // Nothing of it is left on the server to roll back: only our reference goes.
        FTransaction->release();
        FTransaction = nullptr;
        FLost = !MayRunAgain();
    }
    FWorked = false;
}

void TFBTransaction::RaiseLost() const
{
    EFBError e = LostError(QStringLiteral("FBTransaction: the connection to the database was lost; the work of this "
                                          "transaction was not stored"),
                           false);
    e.SetWorkLost(true);
    throw e;
}

void TFBTransaction::RegisterStatement(TFBStatement *statement)
{
    FStatements.append(statement);
}

void TFBTransaction::UnregisterStatement(TFBStatement *statement)
{
    FStatements.removeOne(statement);
}

// ---------------------------------------------------------------------------------------

void FBShutdown()
{
    TStatus st;
    Provider()->shutdown(st(), 0, fb_shutrsn_app_stopped);
}

TFBConnection &TFBTransaction::Connection() const
{
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("FBTransaction: the connection is gone"));
    return *FConnection;
}
