/*
 * Exercises TComPort on pseudo-terminals: a TPtySimulator plays the device, and the port opens its
 * slave path like a serial line. Where the device has to read, echo or answer, the simulator is
 * set up and started before traffic begins; its Write also works without that. Each logger is
 * handed to a port, which owns it, so the raw log pointer may be used only while that port lives.
 * Failures are expected as EComPortError with an exact text or prefix, and the tests also check
 * what state the port is left in. Time limits are kept loose upwards, so that a busy machine does
 * not break them.
 */
#include "IoTestUtil.h"
#include "qvu/io/QvuComPort.h"
#include "qvu/settings/QvuAppSettings.h"
#include "support/PtySimulator.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <termios.h>

namespace {

// Gives the 256 byte values in ascending order, among them NUL, CR, LF and the XON/XOFF
// characters, which a terminal line not in raw mode may alter or swallow.
QByteArray AllByteValues()
{
    QByteArray b;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

} // namespace

TEST(ComPort, ConnectStringSetsTheLine)
{
    TPtySimulator sim;
    const QString dev = sim.SlavePath();
    // The suffix holds baud, data bits, parity and stop bits. A field that is empty or not usable
    // falls back on its own to 9600, 8, N or 1: ",abc,,X,3" ends up with all four defaults, while
    // ",0,6,M,2" replaces only the baud rate.
    const struct {
        QString suffix;
        const char *logged; // baud,bits,parity,stop as logged
        speed_t speed;
        tcflag_t stop; // a pty keeps speed and stop bits (it forces 8 bits, no parity)
    } cases[] = {
        {QString(), "9600,8,N,1", B9600, 0},
        {QStringLiteral(",4800,7,e,2"), "4800,7,E,2", B4800, CSTOPB},
        {QStringLiteral(",115200,8, o ,1"), "115200,8,O,1", B115200, 0},
        {QStringLiteral(",abc,,X,3"), "9600,8,N,1", B9600, 0},
        {QStringLiteral(",0,6,M,2"), "9600,6,M,2", B9600, CSTOPB},
        {QStringLiteral(",9600,5,s,1.5"), "9600,5,S,1.5", B9600, CSTOPB},
    };
    for (const auto &c : cases) {
        auto *log = new TMemoryLogger;
        TComPort port(log);
        port.Connect(dev + c.suffix);
        ASSERT_TRUE(port.Connected());
        // The list is compared whole, so the order is fixed too: the device is opened first and
        // its parameters are set after that.
        EXPECT_EQ(log->Texts(ltAction),
                  QStringList({QStringLiteral("Opening Device ") + dev,
                               QStringLiteral("Setting %1 Parameters: %2").arg(dev, QLatin1String(c.logged))}));
        // Reads the settings back through the port's own descriptor, which shows what the driver
        // really holds and not just what was logged.
        termios tio{};
        ASSERT_EQ(tcgetattr(port.Handle(), &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.logged;
        // termios has a single flag for more than one stop bit, so 1.5 and 2 both show up as
        // CSTOPB.
        EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop) << c.logged;
        // ICANON would hold input back until a line end, and ECHO would send received bytes back
        // to the device.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw mode";
        port.Disconnect();
        EXPECT_EQ(log->Texts(ltAction).last(), QStringLiteral("Closing Device ") + dev);
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(port.Handle(), -1);
    }
}

TEST(ComPort, ConnectErrors)
{
    TPtySimulator sim;
    const QString dev = sim.SlavePath();
    const QString dir = TestEnv::NewTempDir();
    // A name made only of colons counts as no name. The data and stop bit cases use a device that
    // exists, so the refusal comes from the parameters: 1.5 stop bits do not go with 8 data bits,
    // nor 2 with 5.
    const struct {
        QString device;
        int bits;
        TStopBits stop;
        QString message;
    } cases[] = {
        {QString(), 8, sb1, QStringLiteral("ComPort: No device name specified")},
        {QStringLiteral("::"), 8, sb1, QStringLiteral("ComPort: No device name specified")},
        {dev, 9, sb1, QStringLiteral("ComPort: DataBits parameter (9) invalid. Must be 5..8")},
        {dev, 4, sb1, QStringLiteral("ComPort: DataBits parameter (4) invalid. Must be 5..8")},
        {dev, 8, sb15, QStringLiteral("ComPort: Invalid parameter combination: 8 databits and 1.5 stopbits")},
        {dev, 5, sb2, QStringLiteral("ComPort: Invalid parameter combination: 5 databits and 2 stopbits")},
        {QStringLiteral("/dev/qvu-no-such-tty"), 8, sb1, QStringLiteral("Unknown device /dev/qvu-no-such-tty")},
        {dir, 8, sb1, QStringLiteral("Unable to open device ") + dir + QStringLiteral(": Is a directory")},
    };
    for (const auto &c : cases) {
        auto *log = new TMemoryLogger;
        TComPort port(log);
        try {
            port.Connect(c.device, 9600, c.bits, paNone, c.stop);
            ADD_FAILURE() << "no exception for " << c.message.toStdString();
        } catch (const EComPortError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_FALSE(port.Connected());
        // The error is logged exactly once, with the same text as the exception carries.
        EXPECT_EQ(log->Texts(ltError), QStringList({c.message}));
    }

    // Line settings the driver refuses: the error, and the port stays open until closed.
    TComPort port;
    // 12345 is a valid number, so it does not fall back to 9600 as "abc" does, but it is not a
    // standard termios speed.
    try {
        port.Connect(dev + QStringLiteral(",12345"));
        ADD_FAILURE() << "no exception";
    } catch (const EComPortError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ComPort: Unable to set device parameters: Invalid argument"));
    }
    EXPECT_TRUE(port.Connected());
    EXPECT_NE(port.LastError(), 0);
    port.Disconnect();
    EXPECT_FALSE(port.Connected());
}

// The connect of an automatic port search: a port that opens but refuses its line settings is
// closed again, so the same channel opens the next port.
TEST(ComPort, SearchConnectClosesAPortThatRefusesItsLineSettings)
{
    TPtySimulator sim;
    TComPort port;
    // /dev/null can be opened but is not a terminal, so setting the line fails. The result is
    // false instead of an exception. Were the port left open, the later connect on the same object
    // would be refused.
    EXPECT_FALSE(ConnectForSearch(port, QStringLiteral("/dev/null"), 9600, 8, paNone, sb2));
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(ConnectForSearch(port, QStringLiteral("/dev/no-such-port"), 9600, 8, paNone, sb2));
    EXPECT_TRUE(ConnectForSearch(port, sim.SlavePath(), 9600, 8, paNone, sb2));
    EXPECT_TRUE(port.Connected());
}

TEST(ComPort, PortIsExclusive)
{
    TPtySimulator sim;
    // Both ports live through the whole test, because second is used again after its failed open
    // to show that it recovers.
    TComPort first, second;
    first.Connect(sim.SlavePath() + QStringLiteral(":"), 9600, 8, paNone, sb2);
    EXPECT_EQ(first.ComPort(), sim.SlavePath()); // reported without the colon
    try {
        second.Connect(sim.SlavePath());
        ADD_FAILURE() << "second open succeeded";
    } catch (const EComPortError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Access denied, device ") + sim.SlavePath() + QStringLiteral(" is occupied"));
    }
    EXPECT_NE(second.LastError(), 0);
    // A second Connect on the open port is refused and leaves it open.
    const int handle = first.Handle();
    EXPECT_THROW(first.Connect(sim.SlavePath()), EComPortError);
    EXPECT_EQ(first.Handle(), handle);
    EXPECT_TRUE(first.Connected());
    // Closed, the port can be opened again; the failed open's error code is gone, so the
    // waiting receive works on the new connection.
    first.Disconnect();
    second.Connect(sim.SlavePath());
    EXPECT_TRUE(second.Connected());
    EXPECT_EQ(second.LastError(), 0);
    // The simulator is not started here; Write alone puts the bytes on the line, and the receive
    // below waits up to 2 seconds for both of them.
    sim.Write("ok");
    QByteArray got;
    EXPECT_TRUE(second.Recv(got, 2, 2000));
    EXPECT_EQ(got, QByteArray("ok"));
}

TEST(ComPort, ClosedPortRefusesTraffic)
{
    TComPort port;
    QByteArray buf;
    // The lambdas hold port and buf by reference, so both are declared before the table. Storing
    // the calls as std::function lets three different signatures share one loop.
    const struct {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { port.Send(QByteArray("x")); }, "ComPort: Unable to send: Port is not connected."},
        {[&] { port.Recv(buf); }, "ComPort: Unable to receive: Port is not connected."},
        {[&] { port.RecvWait(10); }, "ComPort: Unable to receive: Port is not connected."},
    };
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const EComPortError &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
    }
    // The queue queries do not throw on a closed port. They return -1, which a caller must tell
    // apart from 0, an open port with nothing queued.
    EXPECT_EQ(port.InQueue(), -1);
    EXPECT_EQ(port.OutQueue(), -1);
    port.Disconnect(); // closed: nothing happens
}

TEST(ComPort, EveryByteValuePassesUnchanged)
{
    TPtySimulator sim;
    // The echo returns what the device received, so a single Send checks both directions.
    sim.SetEcho(true);
    sim.Start();
    auto *log = new TMemoryLogger;
    log->SetLogDataFormat(lfHexDump16);
    TComPort port(log);
    port.Connect(sim.SlavePath(), 9600, 8, paNone, sb2);
    const QByteArray all = AllByteValues();

    port.Send(all);
    // Waits until the device has all 256 bytes; comparing earlier could see only part of them.
    // ASSERT ends the test here if they do not arrive.
    ASSERT_TRUE(sim.WaitForReceived(256));
    EXPECT_EQ(sim.Received(), all);
    EXPECT_EQ(RecvAll(port, 256), all);
    EXPECT_EQ(log->Texts(ltSend).size(), 16); // 256 bytes, 16 per dump line
    // Only a lower bound, since the echo may arrive in several reads and each can end in a short
    // dump line: 100 + 156 bytes would take 7 + 10 = 17 lines.
    EXPECT_GE(log->Texts(ltReceive).size(), 16);

    // And from the device side alone.
    sim.SetEcho(false);
    sim.Write(all);
    EXPECT_EQ(RecvAll(port, 256), all);
}

TEST(ComPort, RecvReturnsOnlyWhatIsWaiting)
{
    TPtySimulator sim;
    sim.Start();
    auto *log = new TMemoryLogger;
    TComPort port(log);
    port.Connect(sim.SlavePath());
    // Starts with old content, so the empty result proves that Recv clears the buffer when nothing
    // is waiting.
    QByteArray buf = "stale";
    port.Recv(buf);
    EXPECT_TRUE(buf.isEmpty());
    EXPECT_TRUE(log->Texts(ltReceive).isEmpty());
    EXPECT_FALSE(port.DataWaiting());

    sim.Write("12345");
    QElapsedTimer t;
    t.start();
    // Written bytes may take a moment to show up on the port's side, so this polls for up to a
    // second. InQueue only counts, and the bytes stay waiting for the checks below.
    while (port.InQueue() < 5 && t.elapsed() < 1000)
        QThread::msleep(1);
    EXPECT_EQ(port.InQueue(), 5);
    EXPECT_TRUE(port.DataWaiting());
    EXPECT_EQ(port.OutQueue(), 0);
    port.FlushInQueue();
    EXPECT_EQ(port.InQueue(), 0);
}

TEST(ComPort, RecvWait)
{
    TPtySimulator sim;
    sim.AddReply("PING", "PONG", 30);
    sim.AddReply("SLOW", "ABCDEFGH", 0);
    sim.Start();
    TComPort port;
    port.Connect(sim.SlavePath());

    // Silence: empty after the time-out, no error.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(port.RecvWait(50).isEmpty());
    // The lower limit shows that the full time-out was waited out; the upper one only catches a
    // wait that goes far beyond it.
    EXPECT_GE(t.elapsed(), 50);
    EXPECT_LT(t.elapsed(), 500);

    // The first poll that finds data ends the wait (polls every tenth of the time-out).
    port.Send(QByteArray("PING"));
    t.restart();
    // With 1000 ms the polls are 100 ms apart, so a quick answer is picked up after a few of them
    // at most. A wait that used up its whole time-out would fail the 400 ms check.
    EXPECT_EQ(port.RecvWait(1000), QByteArray("PONG"));
    EXPECT_LT(t.elapsed(), 400);

    // Bytes that keep arriving are taken together; a gap longer than the 2 ms step ends it.
    sim.SetByteDelay(1);
    port.Send(QByteArray("SLOW"));
    QByteArray got = port.RecvWait(500);
    // The spacing of the bytes is close to the 2 ms step, so a delay may split the answer, for
    // example into "ABCDE" and "FGH"; the loop joins the pieces. An empty result ends it, so lost
    // bytes fail the comparison instead of looping forever.
    while (got.size() < 8) {
        const QByteArray more = port.RecvWait(500);
        if (more.isEmpty())
            break;
        got += more;
    }
    EXPECT_EQ(got, QByteArray("ABCDEFGH"));

    // RecvLine over the serial port.
    sim.SetByteDelay(0);
    // Both lines go out in one write, so the first RecvLine has to keep whatever it read beyond
    // its terminator for the second.
    sim.Write("line one\r\nline two\r\n");
    EXPECT_EQ(port.RecvLine("\r\n", {}, 200), QByteArray("line one"));
    EXPECT_EQ(port.RecvLine("\r\n", {}, 200), QByteArray("line two"));
}

TEST(ComPort, DestroyClosesThePort)
{
    TPtySimulator sim;
    int destroyed = 0;
    auto *log = new TMemoryLogger(&destroyed);
    QStringList lines;
    {
        // No Disconnect is called: leaving the scope must close the device and delete the logger,
        // which is counted in destroyed.
        TComPort port(log);
        port.Connect(sim.SlavePath());
        lines = log->Texts(ltAction);
    }
    EXPECT_EQ(destroyed, 1);
    // Opened again at once: the first port was closed and released.
    TComPort again;
    // Ports are opened exclusively, so this would throw if the first descriptor were still open.
    again.Connect(sim.SlavePath());
    EXPECT_TRUE(again.Connected());
}

TEST(ComPort, ComNamesMapToDevicesBySetting)
{
    // The settings have to exist before AppRegSettings is asked for the store; FreeAppSettings at
    // the end releases them again.
    InitAppSettings(QStringLiteral("Software/Orvana/IoTest"));
    TRegistrySettings *store = AppRegSettings();
    ASSERT_NE(store, nullptr);
    TPtySimulator sim;
    // The key joins the section SerialPorts and the port name with a carriage return. A value may
    // be a full path, used as it stands, or a bare device name such as ttyUSB3, which gets /dev/
    // in front.
    store->WrString(QStringLiteral("SerialPorts\rCOM7"), sim.SlavePath());
    store->WrString(QStringLiteral("SerialPorts\rCOM8"), QStringLiteral("ttyUSB3"));
    EXPECT_EQ(ComPortDevicePath(QStringLiteral("com8")), QStringLiteral("/dev/ttyUSB3"));
    // An unmapped name reads its standard device, which then stands in the settings.
    EXPECT_EQ(ComPortDevicePath(QStringLiteral("COM2")), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(store->RdString(QStringLiteral("SerialPorts\rCOM2")), QStringLiteral("/dev/ttyS1"));

    auto *log = new TMemoryLogger;
    TComPort port(log);
    port.Connect(QStringLiteral("COM7:,9600,8,N,2"));
    EXPECT_TRUE(port.Connected());
    // The port goes by the name it was given, without the colon, here and in the log; the mapped
    // device path is used only for opening.
    EXPECT_EQ(port.ComPort(), QStringLiteral("COM7"));
    EXPECT_EQ(log->Texts(ltAction).first(), QStringLiteral("Opening Device COM7"));
    port.Disconnect();
    FreeAppSettings();
}

TEST(ComPort, DevicePathOfAPortName)
{
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes ttyS11. The case of the name
    // does not matter, an absolute path passes unchanged, and any other bare name shown gets /dev/
    // in front.
    const struct {
        const char *name, *path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com12", "/dev/ttyS11"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComPortDevicePath(QLatin1String(c.name)), QLatin1String(c.path)) << c.name;
}

TEST(ComPort, PortListOverride)
{
    TPtySimulator a, b;
    // The variable holds device paths separated by colons and takes the place of the real port
    // search.
    qputenv("QVU_SERIAL_PORTS", (a.SlavePath() + QLatin1Char(':') + b.SlavePath()).toLocal8Bit());
    // The old entry must be gone afterwards: the list is replaced, not appended to.
    QStringList list{QStringLiteral("old")};
    GetComPortList(list);
    // The environment belongs to the whole process, so the variable is removed before the next
    // call, which is to list the machine's real ports.
    qunsetenv("QVU_SERIAL_PORTS");
    EXPECT_EQ(list, QStringList({a.SlavePath(), b.SlavePath()}));

    GetComPortList(list);
    // A machine without serial ports may give an empty list, and then the loop checks nothing.
    for (const QString &p : list)
        EXPECT_TRUE(p.startsWith(QLatin1String("/dev/tty"))) << p.toStdString();
}

TEST(ComPort, SendEndsWhenTheDeviceTakesNothing)
{
    TPtySimulator sim; // not started: nobody reads, the queue fills up
    TComPort port;
    port.Connect(sim.SlavePath());
    // The time-out is static and applies to all ports, so it is set back below once the send has
    // ended.
    TComPort::SetSendStallTimeout(50);
    QElapsedTimer t;
    t.start();
    try {
        // 1 << 20 is 1,048,576 bytes, far more than a pty buffers, so the send is bound to stall.
        port.Send(QByteArray(1 << 20, 'x'));
        ADD_FAILURE() << "a megabyte went into a pty nobody reads";
    } catch (const EComPortError &e) {
        // Only the start of the message is compared; the reason that follows the prefix is left
        // open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ComPort ") + sim.SlavePath() + QStringLiteral(": Unable to send data: ")))
            << e.what();
    }
    TComPort::SetSendStallTimeout(5000);
    // 2 seconds is far above the 50 ms set here but below the 5000 ms put back afterwards, so
    // passing shows that the short time-out was in force.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_NE(port.LastError(), 0);
}
