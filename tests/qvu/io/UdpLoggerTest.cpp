/*
 * Checks the UDP logger by what arrives on the wire: a listener opens a local port, the logger
 * sends to it, and the raw datagrams are compared byte by byte. Delivery is asynchronous, so the
 * tests wait for the expected number before they read the list. The settings store, the ANSI code
 * page and the trace port override outlive a single test, so a test that changes one resets it.
 * The last test covers host name lookups.
 */
#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuSockets.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/settings/QvuAppSettings.h"
#include "support/UdpListener.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(UdpLogger, DatagramPerLine)
{
    TUdpListener listener;
    TUdpLogger log(QStringLiteral("127.0.0.1"), listener.Port());
    log.SetLogDateOptions({ldDate, ldTime});
    log.Log(QString(), ltInfo); // the empty info line: no prefix
    log.SetLogDateOptions({});
    // Steps through the type values by number, so ltInfo to ltWarning must stay contiguous: eight
    // datagrams here, ten with the empty line and the hex dump.
    for (int t = ltInfo; t <= ltWarning; ++t)
        log.Log(QStringLiteral("t"), TLogType(t));
    log.SetLogDataFormat(lfHexdump4);
    log.LogData(QByteArray("\x01\x02"), ltReceive);
    ASSERT_TRUE(listener.WaitFor(10));
    EXPECT_EQ(listener.Datagrams(),
              QList<QByteArray>({"I: ", "I: t", "S: t", "R: t", "E: t", "A: t", "$: t", "P: t", "W: t",
                                 "R: 01 02        .."}));
}

// The separator ignores the type filter; a disabled logger sends nothing at all.
TEST(UdpLogger, SeparatorIgnoresTheFilterNotTheSwitch)
{
    TUdpListener listener;
    TUdpLogger log(QStringLiteral("localhost"), listener.Port()); // a host name is resolved
    log.SetEnabled(false);
    log.Separator();
    log.Log(QStringLiteral("not sent"), ltInfo);
    log.SetEnabled(true);
    log.SetLogTypes(TLogTypes{ltError});
    log.Separator();
    log.Log(QStringLiteral("sent"), ltError);
    ASSERT_TRUE(listener.WaitFor(2));
    // WaitFor(2) could return before an unwanted third datagram has come in.
    listener.Settle(50);
    EXPECT_EQ(listener.Datagrams(), QList<QByteArray>({QByteArray(80, '='), "E: sent"}));
}

// The device and preview traces are off without a store, with a store that lacks the entry,
// and on once the user sets it.
TEST(UdpLogger, TracesNeedThePerUserEntry)
{
    // A store left by another test would otherwise decide the first check.
    FreeAppSettings();
    EXPECT_FALSE(UdpTraceEnabled());
    QTemporaryDir dir;
    InitAppSettings(QStringLiteral("Software/Orvana/UdpTraceSwitch"), false, dir.filePath(QStringLiteral("app.ini")));
    EXPECT_FALSE(UdpTraceEnabled());
    AppRegSettings()->WrBoolean(QStringLiteral("Debug\rUdpTraceEnabled"), true);
    EXPECT_TRUE(UdpTraceEnabled());
    // Released while the temporary folder with its ini file still exists.
    FreeAppSettings();
}

TEST(UdpLogger, TextInTheAnsiCodePage)
{
    TUdpListener listener;
    const int saved = SystemAnsiCodePage();
    // In code page 1252 the ü is the single byte FC, in 65001 (UTF-8) the pair C3 BC.
    SetSystemAnsiCodePage(1252);
    UdpLog(QStringLiteral("M\u00fcller"), ltAction, QStringLiteral("127.0.0.1"), listener.Port());
    SetSystemAnsiCodePage(65001);
    UdpLog(QStringLiteral("M\u00fcller"), ltAction, QStringLiteral("127.0.0.1"), listener.Port());
    // Restored ahead of the ASSERT, which leaves the test when it fails.
    SetSystemAnsiCodePage(saved);
    ASSERT_TRUE(listener.WaitFor(2));
    EXPECT_EQ(listener.Datagrams(), QList<QByteArray>({"A: M\xfcller", "A: M\xc3\xbcller"}));
}

TEST(UdpLogger, TracePortRedirectForTests)
{
    TUdpListener listener;
    // Redirects the destination alone: Port() still reports 6702 while the datagram reaches the
    // listener.
    SetUdpTracePortOverride(listener.Port());
    TUdpLogger log; // 127.0.0.1, 6702, as the program makes it
    EXPECT_EQ(log.Peer(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(log.Port(), 6702);
    log.Log(QStringLiteral("trace"), ltInfo);
    SetUdpTracePortOverride(0);
    ASSERT_TRUE(listener.WaitFor(1));
    EXPECT_EQ(listener.Datagrams().first(), QByteArray("I: trace"));
}

TEST(UdpLogger, UnresolvablePeerSendsNothing)
{
    TUdpListener listener;
    // The .invalid domain is reserved and never resolves.
    for (const char *peer : {"no-such-host.invalid", ""}) {
        TUdpLogger log(QLatin1String(peer), listener.Port());
        EXPECT_NO_THROW(log.Log(QStringLiteral("lost"), ltInfo));
        EXPECT_NO_THROW(log.Separator());
    }
    listener.Settle(50);
    EXPECT_TRUE(listener.Datagrams().isEmpty());
}

TEST(Sockets, NameLookups)
{
    EXPECT_TRUE(SocketsAvailable());
    const QString host = GetLocalHostName();
    EXPECT_FALSE(host.isEmpty());
    EXPECT_FALSE(host.contains(QChar(0)));
    EXPECT_EQ(HostNameFromAddress(QStringLiteral("localhost")), QStringLiteral("localhost")); // no dotted address
    EXPECT_EQ(HostNameFromAddress(QStringLiteral("not an address")), QStringLiteral("not an address"));
    const QString loop = HostNameFromAddress(QStringLiteral("127.0.0.1"));
    // The name differs between machines, so it is not compared with a fixed one.
    EXPECT_FALSE(loop.isEmpty());
    EXPECT_NE(loop, QStringLiteral("127.0.0.1")); // the loopback address has a name
    // ESocketsError is a channel error.
    EXPECT_THROW(throw ESocketsError(QStringLiteral("WsaStartup not successful")), EChannelError);
}
