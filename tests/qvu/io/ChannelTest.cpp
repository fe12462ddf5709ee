#include "IoTestUtil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

namespace {

// A channel whose received bytes come from a queue of chunks, one chunk per Recv/RecvWait.
class TQueueChannel : public TChannel
{
public:
    using TChannel::Recv;
    using TChannel::SetLastError;
    explicit TQueueChannel(TLogger *Logger = nullptr) : TChannel(Logger) { SetConnected(true); }

    void Connect(const QString &) override { SetConnected(true); }
    void Disconnect() override { SetConnected(false); }
    void Send(const char *, int) override {}
    void Recv(QByteArray &Buffer) override { Buffer = Chunks.isEmpty() ? QByteArray() : Chunks.takeFirst(); }
    QByteArray RecvWait(unsigned) override
    {
        ++Waits;
        return Chunks.isEmpty() ? QByteArray() : Chunks.takeFirst();
    }
    int InQueue() override { return Chunks.isEmpty() ? 0 : int(Chunks.first().size()); }
    int OutQueue() override { return 0; }
    void FlushOutQueue() override {}

    QList<QByteArray> Chunks;
    int Waits = 0;
};

} // namespace

TEST(Channel, RecvLine)
{
    TQueueChannel ch;
    // Lines split across receives; ignored characters dropped; the rest kept for later.
    ch.Chunks = {"ab\r", QByteArray("\ncd\0", 4), "e\r\nfg\r\n\r\n", "tail"};
    const TByteSet ignore{'\r', 0};
    EXPECT_EQ(ch.RecvLine("\n", ignore, 10), QByteArray("ab"));
    EXPECT_EQ(ch.RecvLine("\n", ignore, 10), QByteArray("cde"));
    EXPECT_EQ(ch.RecvLine("\n", ignore, 10), QByteArray("fg"));
    EXPECT_EQ(ch.RecvLine("\n", ignore, 10), QByteArray()); // an empty line
    EXPECT_EQ(ch.RecvLine("\n", ignore, 10), QByteArray()); // "tail", no terminator: nothing yet
    ch.Chunks = {"!\n"};
    EXPECT_EQ(ch.RecvLine("\n", ignore, 10), QByteArray("tail!"));
}

TEST(Channel, RecvLineNeverIgnoresTheTerminator)
{
    TQueueChannel ch;
    ch.Chunks = {"x\r", "\ny\r\n"};
    const TByteSet ignore{'\r', '\n'};
    EXPECT_EQ(ch.RecvLine("\r\n", ignore, 10), QByteArray("x"));
    EXPECT_EQ(ch.Waits, 2);
    // A line already in the buffer is returned without waiting.
    EXPECT_EQ(ch.RecvLine("\r\n", ignore, 10), QByteArray("y"));
    EXPECT_EQ(ch.Waits, 2);
    // FlushInQueue drops a partial line.
    ch.Chunks = {"part"};
    EXPECT_EQ(ch.RecvLine("\n", {}, 10), QByteArray());
    ch.FlushInQueue();
    ch.Chunks = {"new\n"};
    EXPECT_EQ(ch.RecvLine("\n", {}, 10), QByteArray("new"));
}

TEST(Channel, WaitingRecvEndsAtCountSequenceOrBound)
{
    TQueueChannel ch;
    QByteArray buf = "old";
    ch.Chunks = {"ab", "cd", "ef"};
    EXPECT_TRUE(ch.Recv(buf, 3));
    EXPECT_EQ(buf, QByteArray("abcd"));

    ch.Chunks = {"x", "yE", "ND!", "z"};
    EXPECT_TRUE(ch.Recv(buf, QByteArray("END")));
    EXPECT_EQ(buf, QByteArray("xyEND!"));

    // A silent channel: the bound ends the wait.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ch.Recv(buf, 5, 60));
    EXPECT_GE(t.elapsed(), 60);
    EXPECT_LT(t.elapsed(), 1000);
    ch.SetWaitBound(30);
    t.restart();
    EXPECT_FALSE(ch.Recv(buf, QByteArray("?")));
    EXPECT_LT(t.elapsed(), 1000);

    // A closed channel returns at once.
    ch.Disconnect();
    ch.Chunks = {"abc"};
    EXPECT_FALSE(ch.Recv(buf, 2));
    EXPECT_TRUE(buf.isEmpty());
}

// The bounds of time count from the last read: a caller that was busy longer than the
// silence bound between two reads (a window's events) still gets what waits on the line, and
// a wait whose time ran out still takes the bytes that arrived.
TEST(Channel, BoundedRecvReadsTheLineBeforeATimeBound)
{
    TQueueChannel ch;
    QByteArray buf;
    TRecvBounds bounds;
    bounds.SilenceMs = 20;
    ch.Chunks = {"ab", "cd", "ef"};
    int passes = 0;
    EXPECT_EQ(RecvBounded(ch, buf, bounds, nullptr,
                          [&](const TRecvPass &) {
                              if (++passes <= 3)
                                  QThread::msleep(40); // busy; the next chunk waits meanwhile
                              return true;
                          }),
              TRecvEnd::Silence);
    EXPECT_EQ(buf, QByteArray("abcdef"));

    buf.clear();
    bounds = TRecvBounds();
    bounds.TotalMs = 20;
    ch.Chunks = {"x", "yz"};
    EXPECT_EQ(RecvBounded(
                  ch, buf, bounds, [](const QByteArray &b) { return b.size() >= 3; },
                  [](const TRecvPass &) {
                      QThread::msleep(40);
                      return true;
                  }),
              TRecvEnd::Done);
    EXPECT_EQ(buf, QByteArray("xyz"));
}

TEST(Channel, LastErrorRaisesAndLogs)
{
    auto *log = new TMemoryLogger;
    TQueueChannel ch(log);
    try {
        ch.SetLastError(31);
        FAIL() << "no exception";
    } catch (const EChannelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Communications Error No. 31"));
    }
    EXPECT_EQ(ch.LastError(), 31);
    EXPECT_EQ(log->Texts(ltError), QStringList({QStringLiteral("Communications Error No. 31")}));
    ch.SetLastError(0);
    EXPECT_EQ(ch.LastError(), 0);
}

TEST(Channel, OwnsItsLogger)
{
    int destroyed = 0;
    {
        auto *first = new TMemoryLogger(&destroyed);
        TQueueChannel ch(first);
        ch.SetLogger(first); // the same logger: kept
        EXPECT_EQ(destroyed, 0);
        ch.SetLogger(new TMemoryLogger(&destroyed));
        EXPECT_EQ(destroyed, 1);
        ch.SetLogger(nullptr);
        EXPECT_EQ(destroyed, 2);
        ch.Log(QStringLiteral("no logger: nothing happens"), ltInfo);
        ch.SetLogger(new TMemoryLogger(&destroyed));
    }
    EXPECT_EQ(destroyed, 3);
}
