// A server connection that is cut, a server that ends and comes back, a server that freezes:
// every call of the layer passes through one place (TFBConnection::Call), which attaches
// again and runs a call once more where nothing can be lost by it, and gives up a call whose
// server does not answer.
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBWait.h"

#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

int CurrentAttachment(TFBConnection &Db)
{
    TFBTransaction tr(Db, TFBIsolation::ReadCommitted);
    tr.SetReadOnly(true);
    TFBStatement st(tr, QStringLiteral("select current_connection from rdb$database"));
    st.Execute();
    return st.Fields(0).AsInteger();
}

// The server ends the connection's attachment, as when the server goes away under it.
void Cut(TFBConnection &Victim, TFBConnection &Other)
{
    const int id = CurrentAttachment(Victim);
    Other.ExecuteImmediate(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1").arg(id));
}

QStringList Rows(TFBConnection &Db) { return TestDb::Rows(Db, QStringLiteral("select id, v from t order by id")); }

class FBLostConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QVU_REQUIRE_FB_SERVER();
        Db = TestDb::CreateRemote(QStringLiteral("lost"));
        Db->ExecuteImmediate(QStringLiteral("create table t (id integer not null primary key, v varchar(20))"));
        Db->ExecuteImmediate(QStringLiteral("create generator gen_t"));
        Db->ExecuteImmediate(QStringLiteral("insert into t values (1, 'one')"));
        Db->SetAutoReattach(true);
        Other = TestDb::RemoteConnection(Db->Database());
        Other->Connect();
    }

    std::unique_ptr<TFBConnection> Db;
    std::unique_ptr<TFBConnection> Other;
};

// A Firebird server of the test's own, which the test freezes (SIGSTOP).
class FBServerNoAnswer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Server.Error().isEmpty()) << Server.Error().toStdString(); }
    // Db on a fresh database of the server, attached, with short bounds: the server is checked
    // after 1 s, the check and an attach wait 2 s each; a lost attachment is replaced.
    void CreateWithShortBounds(const QString &Hint)
    {
        Server.Use(Db, Server.NewPath(Hint));
        Db.CreateDatabase();
        Db.SetAutoReattach(true);
        Db.SetAnswerCheck(1, 2);
        Db.SetConnectTimeout(2);
    }

    TestDb::TOwnServer Server;
    TFBConnection Db;
};

} // namespace

// Each kind of work after the attachment was cut at the server: what may run once more does,
// at the first try and with its parameter values; what had done work is lost whole, never
// stored in half and never run on in the new attachment.
TEST_F(FBLostConnection, WorkRunsOnceMoreOnlyWhereNothingIsLost)
{
    TFBTransaction reader(*Db, TFBIsolation::ReadCommitted);
    reader.SetReadOnly(true);
    TFBStatement count(reader, QStringLiteral("select count(*) from t"));
    TFBTransaction fresh(*Db, TFBIsolation::Snapshot);
    TFBStatement insert(fresh, QStringLiteral("insert into t (id, v) values (:id, :v)"));
    const struct
    {
        const char *Case;
        std::function<void()> Before; // on the whole attachment
        std::function<void()> After;  // on the cut one
    } cases[] = {
        {"a read of a read-only read-committed transaction that read before", [&] { count.Execute(); },
         [&] {
             count.Execute();
             EXPECT_EQ(count.Fields(0).AsInteger(), 1);
         }},
        {"a prepared insert of a transaction without work keeps its values",
         [&] {
             insert.ParamByName(QStringLiteral("id")).SetAsInteger(10);
             insert.ParamByName(QStringLiteral("v")).SetAsString(QStringLiteral("ten"));
         },
         [&] {
             insert.Execute();
             fresh.Commit();
             EXPECT_EQ(Rows(*Other), (QStringList{"1|one", "10|ten"}));
         }},
        {"a generator", [&] { Db->GenId(QStringLiteral("gen_t")); }, [&] { EXPECT_EQ(Db->GenId(QStringLiteral("gen_t")), 2); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        c.Before();
        const int before = CurrentAttachment(*Db);
        const int attaches = Db->AttachCount();
        Cut(*Db, *Other);
        c.After();
        EXPECT_EQ(Db->AttachCount(), attaches + 1);
        EXPECT_FALSE(Db->Broken());
        EXPECT_NE(CurrentAttachment(*Db), before);
    }

    // A transaction that had stored a row: its work went with the attachment. Its next
    // statement, its commit raise a lost connection until it is rolled back; nothing of it
    // is stored, and the connection works on.
    {
        TFBTransaction writer(*Db, TFBIsolation::Snapshot);
        TFBStatement ins(writer, QStringLiteral("insert into t (id, v) values (:id, 'w')"));
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(20);
        ins.Execute();
        Cut(*Db, *Other);
        count.Execute(); // another call attaches again
        ins.ParamByName(QStringLiteral("id")).SetAsInteger(21);
        try {
            ins.Execute();
            ADD_FAILURE() << "a lost transaction went on in the new attachment";
        } catch (const EFBError &e) {
            EXPECT_TRUE(IsConnectionLost(e)) << e.what();
        }
        EXPECT_THROW(writer.Commit(), EFBError);
        writer.Rollback();
        ins.Execute(); // a new transaction
        writer.Commit();
        EXPECT_EQ(Rows(*Other), (QStringList{"1|one", "10|ten", "21|w"}));
    }

    // A commit that meets the cut attachment: whether the server stored the work cannot be
    // told from the client, so it is said as unknown, never run again.
    {
        TFBTransaction writer(*Db, TFBIsolation::Snapshot);
        TFBStatement ins(writer, QStringLiteral("insert into t (id, v) values (22, 'c')"));
        ins.Execute();
        Cut(*Db, *Other);
        try {
            writer.Commit();
            ADD_FAILURE() << "a commit on a cut attachment succeeded";
        } catch (const EFBError &e) {
            EXPECT_TRUE(IsConnectionLost(e)) << e.what();
            EXPECT_TRUE(e.CommitUnknown());
        }
    }
    EXPECT_EQ(Rows(*Other), (QStringList{"1|one", "10|ten", "21|w"}));

    // An open cursor that went with the attachment raises once it has given the rows it had
    // received: they are not the whole result.
    {
        Other->ExecuteImmediate(QStringLiteral("execute block as declare i integer = 0; begin while (i < 20000) do begin "
                                               "insert into t values (1000 + :i, 'x'); i = i + 1; end end"));
        TFBStatement all(reader, QStringLiteral("select id from t order by id"));
        all.Open();
        ASSERT_TRUE(all.Next());
        Cut(*Db, *Other);
        count.Execute();
        int more = 0;
        EXPECT_THROW(
            {
                while (all.Next())
                    ++more;
            },
            EFBError);
        EXPECT_LT(more, 20000);
    }
}

// A server of the test's own stops where it stands (SIGSTOP): a call waits no longer than the
// answer check and its probe, then raises a lost connection that says the server did not
// answer; while the server stays frozen the next call gives up after the connect timeout; once
// it goes on, the next call attaches again and works. A busy server that answers the probe (a
// lock wait) is waited for.
TEST_F(FBServerNoAnswer, AFrozenServerIsGivenUpABusyOneIsWaitedFor)
{
    CreateWithShortBounds(QStringLiteral("frozen"));
    Db.ExecuteImmediate(QStringLiteral("create table t (id integer not null primary key, v varchar(20))"));
    Db.ExecuteImmediate(QStringLiteral("insert into t values (1, 'one')"));

    // Busy: a row another attachment holds; the write waits its lock timeout (2-3 s) and gets
    // the server's answer, although the check came twice meanwhile.
    {
        TFBConnection other;
        Server.Use(other, Db.Database());
        other.Connect();
        TFBTransaction holder(other, TFBIsolation::Snapshot);
        TFBStatement hold(holder, QStringLiteral("update t set v = 'held' where id = 1"));
        hold.Execute();
        TFBTransaction tr(Db, TFBIsolation::Snapshot);
        tr.SetLockTimeout(3);
        TFBStatement upd(tr, QStringLiteral("update t set v = 'mine' where id = 1"));
        QElapsedTimer clock;
        clock.start();
        try {
            upd.Execute();
            ADD_FAILURE() << "no lock conflict";
        } catch (const EFBError &e) {
            EXPECT_FALSE(IsConnectionLost(e)) << e.what();
            EXPECT_FALSE(e.NoAnswer());
        }
        EXPECT_GE(clock.elapsed(), 1500); // the engine counts lock timeouts in whole seconds, loosely
        EXPECT_FALSE(Db.Broken());
    }

    TFBTransaction reader(Db, TFBIsolation::ReadCommitted);
    reader.SetReadOnly(true);
    TFBStatement count(reader, QStringLiteral("select count(*) from t"));
    count.Execute();
    Server.Freeze();
    for (const char *call : {"the call that meets the frozen server", "the next call while it stays frozen"}) {
        SCOPED_TRACE(call);
        QElapsedTimer clock;
        clock.start();
        try {
            count.Execute();
            ADD_FAILURE() << "a frozen server answered";
        } catch (const EFBError &e) {
            EXPECT_TRUE(IsConnectionLost(e)) << e.what();
            EXPECT_TRUE(e.NoAnswer()) << e.what();
        }
        EXPECT_GE(clock.elapsed(), 1500);
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_TRUE(Db.Broken());
    }
    Server.Thaw();
    count.Execute();
    EXPECT_EQ(count.Fields(0).AsInteger(), 1);
    EXPECT_FALSE(Db.Broken());
}

namespace {

// A window that notes when it was painted (milliseconds on the test's clock).
class TNotedWidget : public QWidget
{
public:
    explicit TNotedWidget(const QElapsedTimer &clock) : FClock(clock) { resize(200, 100); }
    QList<qint64> Painted;

protected:
    void paintEvent(QPaintEvent *) override
    {
        Painted.append(FClock.elapsed());
        QPainter(this).fillRect(rect(), Qt::white);
    }

private:
    const QElapsedTimer &FClock;
};

} // namespace

// While a call waits for a frozen server the main thread keeps its windows painted, but runs
// nothing else meanwhile: a timer that falls due and work posted before the call wait until the
// thread is back in its event loop, and then run exactly once. So with the attach that follows
// while the server stays frozen.
TEST_F(FBServerNoAnswer, WindowsArePaintedWhileACallWaitsAndNothingElseRuns)
{
    CreateWithShortBounds(QStringLiteral("painted"));
    TFBTransaction reader(Db, TFBIsolation::ReadCommitted);
    reader.SetReadOnly(true);
    TFBStatement count(reader, QStringLiteral("select count(*) from rdb$relations"));
    count.Execute();

    QElapsedTimer clock;
    TNotedWidget window(clock);
    window.show();
    QCoreApplication::processEvents();
    Server.Freeze();
    TestDb::TSafetyThaw safety(Server.Pid());
    for (const char *call : {"the call that meets the frozen server", "the attach while it stays frozen"}) {
        SCOPED_TRACE(call);
        QList<qint64> timerFired;
        QList<qint64> postedRan;
        QObject context;
        QTimer::singleShot(50, &context, [&] { timerFired.append(clock.elapsed()); });
        // The posted work waits for events of its own (as a box would): its timer fires.
        bool ownTimerFired = false;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                postedRan.append(clock.elapsed());
                QTimer::singleShot(20, &context, [&] { ownTimerFired = true; });
                QElapsedTimer guard;
                guard.start();
                while (!ownTimerFired && guard.elapsed() < 2000)
                    QCoreApplication::processEvents();
            },
            Qt::QueuedConnection);
        window.Painted.clear();
        window.update();
        clock.start();
        EXPECT_THROW(count.Execute(), EFBError);
        const qint64 over = clock.elapsed();
        EXPECT_GE(over, 1500);
        ASSERT_FALSE(window.Painted.isEmpty()) << "not painted while the call waited";
        EXPECT_LT(window.Painted.first(), over - 1000);
        // Nothing else ran while the call waited, nor when it was over: the command goes on.
        EXPECT_TRUE(postedRan.isEmpty());
        EXPECT_TRUE(timerFired.isEmpty());
        EXPECT_TRUE(TestEnv::ProcessEventsUntil([&] { return !postedRan.isEmpty() && !timerFired.isEmpty(); }));
        EXPECT_TRUE(ownTimerFired);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents();
        EXPECT_EQ(postedRan.size(), 1);
        EXPECT_EQ(timerFired.size(), 1);
    }
    Server.Thaw();
    count.Execute();
    EXPECT_GT(count.Fields(0).AsInteger(), 0);
}

namespace {

// A window event posted to the main thread, as a window message is.
class TMessageReceiver : public QObject
{
public:
    std::function<void()> OnMessage;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User + 7)
            return QObject::event(e);
        OnMessage();
        return true;
    }
};

// A window whose painting reads from the database once, and notes how that call ended.
class TReadingWidget : public QWidget
{
public:
    explicit TReadingWidget(TFBStatement &Statement) : FStatement(Statement) { resize(200, 100); }
    bool Read = false;
    bool Failed = false;
    bool NoAnswer = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        if (Read)
            return;
        Read = true;
        try {
            FStatement.Execute();
        } catch (const EFBError &e) {
            Failed = true;
            NoAnswer = e.NoAnswer();
        }
    }

private:
    TFBStatement &FStatement;
};

} // namespace

// Work queued before a command (a zero-delay timer, a queued call, a window message) waits
// until the command is over, however long its calls wait for a frozen server: nothing of it
// runs between two calls of the command, so what the command looked at stays as it was. A call
// made meanwhile from a window painted during the wait goes through the answer check and the
// attaching again like every call, and so do the queued work's own calls once it runs.
TEST_F(FBServerNoAnswer, WorkQueuedBeforeACommandRunsAfterItAndEveryCallIsBounded)
{
    CreateWithShortBounds(QStringLiteral("queued"));
    TFBTransaction reader(Db, TFBIsolation::ReadCommitted);
    reader.SetReadOnly(true);
    TFBStatement count(reader, QStringLiteral("select count(*) from rdb$relations"));
    TFBStatement painted(reader, QStringLiteral("select count(*) from rdb$database"));
    TFBStatement queued(reader, QStringLiteral("select count(*) from rdb$fields"));
    count.Execute();
    TReadingWidget window(painted);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.Read);
    window.Read = false;

    int current = 1; // what the command works on, as the current patient
    QStringList ran;
    bool queuedCallNoAnswer = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        current = 2;
        ran << "zero-delay timer";
        try {
            queued.Execute();
        } catch (const EFBError &e) {
            queuedCallNoAnswer = e.NoAnswer();
        }
    });
    QMetaObject::invokeMethod(
        &context,
        [&] {
            current = 3;
            ran << "queued call";
        },
        Qt::QueuedConnection);
    TMessageReceiver receiver;
    receiver.OnMessage = [&] {
        current = 4;
        ran << "window message";
    };
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 7)));
    window.update();

    Server.Freeze();
    TestDb::TSafetyThaw safety(Server.Pid());
    QElapsedTimer clock;
    clock.start();
    QList<int> seen{current};
    EXPECT_THROW(count.Execute(), EFBError);
    seen << current;
    EXPECT_THROW(count.Execute(), EFBError);
    seen << current;
    const qint64 took = clock.elapsed();
    EXPECT_EQ(seen, (QList<int>{1, 1, 1}));
    EXPECT_TRUE(ran.isEmpty()) << ran.join(", ").toStdString();
    EXPECT_LT(took, 15000);
    EXPECT_TRUE(window.Read) << "not painted while the command waited";
    EXPECT_TRUE(window.Failed);
    EXPECT_TRUE(window.NoAnswer) << "the painted window's call passed neither the answer check nor the attaching again";

    // Back in the event loop: each queued piece runs once; its call is bounded too.
    clock.restart();
    EXPECT_TRUE(TestEnv::ProcessEventsUntil([&] { return ran.size() == 3; }, 10000));
    EXPECT_LT(clock.elapsed(), 10000);
    ran.sort();
    EXPECT_EQ(ran, (QStringList{"queued call", "window message", "zero-delay timer"}));
    EXPECT_TRUE(queuedCallNoAnswer);

    Server.Thaw();
    count.Execute();
    EXPECT_GT(count.Fields(0).AsInteger(), 0);
}

// A connection made after the programs' waiter is installed (the test main installs it, as
// VitalogNX, Dbkeeper and Konverter do at start) carries the programs' bound without setting
// one: its call to a frozen server is given up and said as not answering, never waited for.
TEST_F(FBServerNoAnswer, ConnectionsMadeAfterTheWaiterHaveTheProgramsBound)
{
    EXPECT_EQ(Db.AnswerCheck(), FBProgramAnswerCheck);
    EXPECT_EQ(Db.ConnectTimeout(), FBProgramConnectTimeout);
    Server.Use(Db, Server.NewPath(QStringLiteral("bound")));
    Db.CreateDatabase();
    TFBTransaction reader(Db, TFBIsolation::ReadCommitted);
    reader.SetReadOnly(true);
    TFBStatement count(reader, QStringLiteral("select count(*) from rdb$relations"));
    count.Execute();
    Server.Freeze();
    TestDb::TSafetyThaw safety(Server.Pid(), 40);
    QElapsedTimer clock;
    clock.start();
    try {
        count.Execute();
        ADD_FAILURE() << "a frozen server answered";
    } catch (const EFBError &e) {
        EXPECT_TRUE(e.NoAnswer()) << e.what();
    }
    EXPECT_GE(clock.elapsed(), (FBProgramAnswerCheck - 1) * 1000);
    EXPECT_LT(clock.elapsed(), (FBProgramAnswerCheck + FBProgramAnswerProbe + 5) * 1000);
}
