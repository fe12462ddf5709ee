#pragma once

// Collects UDP datagrams on 127.0.0.1, standing in for the trace viewer of the UDP loggers.
// Tests run in parallel: bind port 0 (the default) and hand Port() to the code under test.
//
//     TUdpListener listener;
//     SetUdpTracePortOverride(listener.Port());   // or TUdpLogger("127.0.0.1", listener.Port())
//     ...
//     ASSERT_TRUE(listener.WaitFor(2));
//     EXPECT_EQ(listener.Datagrams().at(0), "I: hello");

#include <QByteArray>
#include <QList>

class TUdpListener
{
public:
    explicit TUdpListener(quint16 Port = 0); // throws std::runtime_error when it cannot bind
    ~TUdpListener();
    TUdpListener(const TUdpListener &) = delete;
    TUdpListener &operator=(const TUdpListener &) = delete;

    quint16 Port() const { return FPort; }

    // Reads until at least Count datagrams were collected in all; false on time-out.
    bool WaitFor(int Count, int TimeoutMilliseconds = 2000);
    // Reads whatever arrives until nothing came for QuietMilliseconds.
    void Settle(int QuietMilliseconds = 100);
    // What has been collected so far (in arrival order), and clearing it.
    const QList<QByteArray> &Datagrams() const { return FDatagrams; }
    void Clear() { FDatagrams.clear(); }

private:
    bool ReadOne(int TimeoutMilliseconds);

    int FSocket = -1;
    quint16 FPort = 0;
    QList<QByteArray> FDatagrams;
};
