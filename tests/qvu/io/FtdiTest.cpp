/*
 * Runs the USB serial channel TFTDIPort, the driver binding below it and the port lists against a
 * fake driver. A test gives FakeFtdi devices and status codes, uses a port or the binding, then
 * checks the bytes received, the driver calls in CallLog or the reports. RecordReport takes the
 * place of FtdiReportProc, so reported failures land in gBoxes. The fixture sets these up afresh
 * before a test, since the library, the hook and the receive delay are shared by the whole
 * process.
 */
#include "IoTestUtil.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuPortList.h"
#include "support/FakeFtdi.h"
#include "support/PtySimulator.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

// Every failure the layer reports, as "text|detail".
QStringList gBoxes;

// With no detail the entry ends in the bar, as in "FT_Read - General IO error...|".
void RecordReport(const QString &Text, const QString &Detail)
{
    gBoxes << Text + QLatin1Char('|') + Detail;
}

class Ftdi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FakeFtdi::Available());
        FakeFtdi::Reset();
        gBoxes.clear();
        FSavedReport = FtdiReportProc;
        FtdiReportProc = RecordReport;
        // The receive delay is static, not a setting of one port, so TearDown sets it to 50 again.
        TFTDIPort::SetRecvDelay(1);
        // Loaded again for each test, as MissingLibraryIsNoFailure unloads the library on its way.
        LoadFtdiLib();
        ASSERT_TRUE(FtdiLibLoaded());
    }
    void TearDown() override
    {
        FtdiReportProc = FSavedReport;
        TFTDIPort::SetRecvDelay(50);
        qunsetenv("QVU_SERIAL_PORTS");
    }

    TFtdiReportProc FSavedReport = nullptr;
};

} // namespace

TEST_F(Ftdi, UsbEntriesComeBeforeTheComPorts)
{
    FakeFtdi::AddDevice(QStringLiteral("FT0001"));
    FakeFtdi::AddDevice(QStringLiteral("FT0002"));
    qputenv("QVU_SERIAL_PORTS", "/dev/ttyS0:/dev/ttyS2");
    QStringList list;
    GetComAndUsbPortList(list);
    EXPECT_EQ(list, QStringList({QStringLiteral("USB (FT0001)"), QStringLiteral("USB (FT0002)"),
                                 QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS2")}));
    EXPECT_EQ(SerialFromPortName(list.first()), QByteArray("FT0001"));
    // The serial number is taken from the text between the brackets; no device FT4711 is attached
    // here.
    EXPECT_EQ(SerialFromPortName(QStringLiteral("USB (FT4711)")), QByteArray("FT4711"));
    QByteArray first;
    GetFirstFtdiSerialNo(first);
    EXPECT_EQ(first, QByteArray("FT0001"));
    EXPECT_TRUE(gBoxes.isEmpty());

    // A failing count: only the serial ports, and the driver's error box.
    FakeFtdi::SetListStatus(4);
    GetComAndUsbPortList(list);
    // The list still held four entries from the first call, so it is refilled, not appended to.
    EXPECT_EQ(list, QStringList({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS2")}));
    GetFirstFtdiSerialNo(first);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(gBoxes.first(), QStringLiteral("GetFTDeviceCount - General IO error...|"));

    // No cable attached.
    FakeFtdi::Reset();
    GetFirstFtdiSerialNo(first);
    EXPECT_TRUE(first.isEmpty());
}

TEST_F(Ftdi, ConnectSetsTheLineAndCarriesBytes)
{
    FakeFtdi::AddDevice(QStringLiteral("FT4711")); // loopback
    auto *log = new TMemoryLogger;
    TFTDIPort port(log);
    port.Connect(QByteArray("FT4711"), 9600, 8, 0, 2);
    ASSERT_TRUE(port.Connected());
    EXPECT_EQ(port.SerNo(), QByteArray("FT4711"));
    // The whole log is compared, so an extra call or another order fails too. Connect's 8, 0, 2
    // reaches the driver as 8,2,0: the last two values change places.
    EXPECT_EQ(FakeFtdi::CallLog(),
              QStringLiteral("FT_OpenEx(FT4711);FT_SetBaudRate(9600);FT_SetDataCharacteristics(8,2,0);FT_SetTimeouts(50,0);"));

    port.Send(QByteArray("hello"));
    EXPECT_TRUE(log->Lines.isEmpty()); // sending is not logged
    EXPECT_FALSE(port.DataWaiting());  // the USB channel reports no queue counts
    EXPECT_EQ(port.InQueue(), 0);
    QElapsedTimer t;
    t.start();
    // RecvWait returns empty at once although hello was sent over the loopback and 5000 was
    // allowed; the bytes stay for the Recv below.
    EXPECT_TRUE(port.RecvWait(5000).isEmpty()); // no waiting receive
    EXPECT_LT(t.elapsed(), 100);
    QByteArray got;
    port.Recv(got);
    EXPECT_EQ(got, QByteArray("hello"));
    EXPECT_EQ(log->Texts(ltReceive), QStringList({QStringLiteral("hello")}));
    EXPECT_THROW(port.Connect(QStringLiteral("COM1,9600")), EChannelError);

    FakeFtdi::ClearCallLog();
    port.Disconnect();
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(FakeFtdi::CallLog(), QStringLiteral("FT_Close;"));
    EXPECT_TRUE(gBoxes.isEmpty());
}

TEST_F(Ftdi, OpenFailureShowsTheDriverError)
{
    FakeFtdi::AddDevice(QStringLiteral("FT0001"));
    FakeFtdi::SetOpenStatus(QStringLiteral("FT0001"), 3);
    // NOPE was never added and FT0001 refuses to open with status 3, yet both end in the same
    // report. Connect does not throw here, so a caller has to ask Connected().
    for (const char *serial : {"NOPE", "FT0001"}) {
        gBoxes.clear();
        auto *log = new TMemoryLogger;
        TFTDIPort port(log);
        port.Connect(QByteArray(serial), 9600, 8, 0, 2);
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(log->Lines.size(), 1);
        EXPECT_EQ(log->Texts(ltInfo), QStringList({QStringLiteral("Error on opening ") + QLatin1String(serial)}));
        EXPECT_EQ(gBoxes, QStringList({QStringLiteral("FTDI Driver Error|Device not found: ") + QLatin1String(serial)}));
        // Nothing to close: no second box.
        port.Disconnect();
        EXPECT_EQ(gBoxes.size(), 1);
    }
}

// Without the driver library (not installed) the port lists hold the serial ports only and
// nothing is reported; the binding, called anyway, answers with a status and no report.
TEST_F(Ftdi, MissingLibraryIsNoFailure)
{
    UnloadFtdiLib();
    const QByteArray saved = qgetenv("FTD2XX_LIBRARY");
    qputenv("FTD2XX_LIBRARY", "/nonexistent/libftd2xx.so");
    LoadFtdiLib();
    // Put back right after the load and before the checks, so the LoadFtdiLib at the end and later
    // tests find the fake library again.
    qputenv("FTD2XX_LIBRARY", saved);
    EXPECT_FALSE(FtdiLibLoaded());
    qputenv("QVU_SERIAL_PORTS", "/dev/ttyS0");
    QStringList list;
    GetComAndUsbPortList(list);
    EXPECT_EQ(list, QStringList({QStringLiteral("/dev/ttyS0")}));
    QByteArray serial = "x";
    GetFirstFtdiSerialNo(serial);
    EXPECT_TRUE(serial.isEmpty());
    EXPECT_EQ(GetFTDeviceCount(), FT_OTHER_ERROR);
    EXPECT_EQ(GetFTDeviceSerialNo(0), FT_OTHER_ERROR);
    EXPECT_EQ(SetFtdiBaudRate(), FT_OTHER_ERROR);
    EXPECT_EQ(ReadFtdiBuffer(10), 0);
    EXPECT_EQ(CloseFtdiDevice(), FT_OTHER_ERROR);
    EXPECT_TRUE(gBoxes.isEmpty()) << gBoxes.join(QLatin1Char('\n')).toStdString();
    LoadFtdiLib();
    EXPECT_TRUE(FtdiLibLoaded());
}

TEST_F(Ftdi, DriverErrorTexts)
{
    const struct {
        FT_STATUS status;
        const char *text;
    } cases[] = {
        {1, " - Invalid handle..."},
        {8, " Device not opened for erase..."},
        {9, " Device not opened for write..."},
        {17, " - Other error ..."},
        {42, " - Unknown status 42..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FtdiStatusText(c.status), QLatin1String(c.text));
    ReportFtdiError(QStringLiteral("FT_Read"), FT_OK);
    EXPECT_TRUE(gBoxes.isEmpty());

    // A failing read: its box, and an empty receive.
    FakeFtdi::AddDevice(QStringLiteral("FT0001"));
    TFTDIPort port;
    port.Connect(QByteArray("FT0001"), 9600, 8, 0, 2);
    port.Send(QByteArray("data"));
    // The status is set after Send and cleared before Disconnect, so the read alone meets it.
    FakeFtdi::SetIoStatus(4);
    // Starts non-empty, so the check shows that a failing Recv empties the buffer.
    QByteArray got = "x";
    port.Recv(got);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(gBoxes, QStringList({QStringLiteral("FT_Read - General IO error...|")}));
    FakeFtdi::SetIoStatus(0);
    port.Disconnect();
}

TEST_F(Ftdi, DeviceSimulatorBehindTheDriver)
{
    TPtySimulator sim;
    sim.SetEcho(true);
    sim.Start();
    FakeFtdi::AddDevice(QStringLiteral("FTSIM"), sim.SlavePath());
    TFTDIPort port;
    port.Connect(QByteArray("FTSIM"), 9600, 8, 0, 2);
    ASSERT_TRUE(port.Connected());
    QByteArray all;
    // All 256 byte values are sent, because the path runs through a pseudo-terminal, where control
    // bytes such as line feed and carriage return can be altered.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    port.Send(all);
    EXPECT_EQ(RecvAll(port, 256), all);
    // Checked after RecvAll, since the echo of all 256 bytes proves that the simulator has read
    // them.
    EXPECT_EQ(sim.Received(), all);

    // A second channel that never connected does not close the device of the first.
    TFTDIPort other;
    other.Disconnect();
    sim.SetEcho(false);
    sim.Write("still open");
    EXPECT_EQ(RecvAll(port, 10), QByteArray("still open"));
    port.Disconnect();
}
