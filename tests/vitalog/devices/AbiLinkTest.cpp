// The link to the ABI/PWV device through the fake device: device change, reports, commands,
// write errors, the not-connected state and the HID diagnostics.

#include "qvu/io/QvuUdp.h"
#include "qvu/settings/QvuAppSettings.h"
#include "support/FakeAbiDevice.h"
#include "support/TestEnv.h"
#include "support/UdpListener.h"
#include "vitalog/devices/UntAbiLink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>

using F = TFakeAbiDevice;

namespace {

// Each test runs a TAbiHidLink against a fake HID device instead of hardware. SetUp installs the
// fake and redirects UDP trace output to a local listener before a link exists. The callbacks then
// record what the link does: reports in one list, check-outs in a counter, and timer switches,
// messages and the not-connected state together in one list, so that tests can compare their
// order.
class AbiLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHidTransport(&fake);
        SetUdpTracePortOverride(udp.Port());
        FDir = TestEnv::NewTempDir(QStringLiteral("abilink"));
        InitAppSettings(QStringLiteral("Software/Orvana/AbiLinkTest"), false, FDir + QStringLiteral("/app.ini"));
        callbacks.Received = [this](const QByteArray &R) { received << R; };
        callbacks.SetTimerEnabled = [this](bool On) { events << (On ? "timer on" : "timer off"); };
        callbacks.ShowMessage = [this](const QString &T) { events << T; };
        callbacks.NotConnected = [this] { events << "not connected"; };
        callbacks.DeviceCheckedOut = [this] { ++checkedOut; };
    }
    // The transport and trace port are process-wide settings that refer to members of this
    // fixture, so they are reset before those members are destroyed.
    void TearDown() override
    {
        FreeAppSettings();
        SetUdpTracePortOverride(0);
        SetHidTransport(nullptr);
    }

    TFakeAbiDevice fake;
    TUdpListener udp;
    QString FDir;
    TAbiLinkCallbacks callbacks;
    QList<QByteArray> received;
    QStringList events;
    int checkedOut = 0;
};

} // namespace

TEST(AbiReport, StatusCodesCommandsAndRecords)
{
    // The code is the two hex digits after the two-letter prefix, in either case: "ALb1" gives
    // 0xB1. A non-hex digit, a blank or a text that is too short gives 0.
    const QList<QPair<QByteArray, int>> codes = {
        {"AR41", 0x41}, {"ALb1", 0xB1}, {"BRC0", 0xC0}, {"AR4g", 0}, {"AR", 0}, {"", 0}, {"AR 4", 0}};
    for (const auto &c : codes)
        EXPECT_EQ(AbiBlockCode(c.first), c.second) << c.first.constData();
    EXPECT_TRUE(IsPwaRecord("T123"));
    EXPECT_TRUE(IsPwaRecord("W"));
    EXPECT_FALSE(IsPwaRecord("AR40"));
    EXPECT_FALSE(IsPwaRecord(""));
    // A command report is one leading zero byte plus 64 payload bytes. "TEST ON" takes 7 of these,
    // so 1 + 7 = 8 bytes are set and 57 zeros follow.
    const QByteArray r = AbiCommandReport("TEST ON");
    EXPECT_EQ(r.size(), 65);
    // The explicit length is needed because the literal starts with a NUL, which would otherwise
    // end it at once.
    EXPECT_EQ(r.left(8), QByteArray("\0TEST ON", 8));
    EXPECT_EQ(r.mid(8), QByteArray(57, '\0'));
}

TEST_F(AbiLink, ADeviceChangeChecksOutTheDeviceAndItsReportsReachTheEndpoint)
{
    TAbiHidLink link(callbacks, nullptr, 10);
    link.CreateController();
    EXPECT_TRUE(link.DevOK());
    ASSERT_TRUE(link.Device());
    EXPECT_EQ(link.Device()->ThreadSleep(), 10);
    EXPECT_EQ(checkedOut, 1);
    EXPECT_EQ(link.ProductName(), QStringLiteral("Orvana Ankora ABI-PWV"));

    fake.Queue(F::RightArm, F::Pressure(F::RightArm, 60));
    // Reports arrive through the event loop, so the test has to process events until the queued
    // one appears.
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return received.contains(F::Report(F::Pressure(F::RightArm, 60), {}, {}, {})); }));
    for (const QByteArray &r : received)
        EXPECT_EQ(r.size(), 64); // the device's reports without news came too

    // A report with a null device is not taken.
    const qsizetype before = received.size();
    link.HidData(nullptr, 0, F::Report("AR41", {}, {}, {}));
    EXPECT_EQ(received.size(), before);

    fake.Unplug();
    // Polling by hand makes the link notice the unplugging at once, without waiting for events.
    link.Controller()->Poll();
    EXPECT_FALSE(link.DevOK());
    EXPECT_FALSE(link.Device());
    fake.Plug();
    link.Controller()->Poll();
    EXPECT_TRUE(link.DevOK());
    EXPECT_EQ(checkedOut, 2);

    // Unplugged and plugged in again before the next poll: the dead device gives way to the
    // new one, and commands reach the device again.
    fake.Unplug();
    fake.Plug();
    // No manual poll here: processing events alone must bring the third check-out.
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return checkedOut == 3; }));
    EXPECT_TRUE(link.WriteCommand("CLR"));
    EXPECT_EQ(fake.Commands().last(), QStringLiteral("CLR"));
}

TEST_F(AbiLink, SendingDetachesAroundTheWriteAndReportsAFailedWrite)
{
    TAbiHidLink link(callbacks, nullptr);
    link.CreateController();
    link.SendCommand("CLR");
    EXPECT_EQ(fake.Commands(), QStringList{QStringLiteral("CLR")});
    EXPECT_EQ(fake.RawReports().at(0), AbiCommandReport("CLR"));
    // The timer is off during the write and comes back on afterwards; the failing write below must
    // keep the same frame.
    EXPECT_EQ(events, QStringList({QStringLiteral("timer off"), QStringLiteral("timer on")}));
    EXPECT_TRUE(link.Device()->HasDataHandler());

    events.clear();
    fake.SetWriteError(EPIPE);
    link.SendCommand("STR");
    // The number in brackets is the error code in hex: EPIPE is 32 on Linux, hence 20.
    EXPECT_EQ(events, QStringList({QStringLiteral("timer off"), QStringLiteral("WRITE ERROR: Broken pipe (20)"),
                                   QStringLiteral("timer on")}));
    EXPECT_EQ(fake.Commands().size(), 1); // not repeated
    EXPECT_FALSE(link.WriteCommand("STP"));
    // The fake keeps failing writes until the error is cleared, which is why the STP before this
    // returned false.
    fake.SetWriteError(0);
    EXPECT_TRUE(link.WriteCommand("STP"));
    EXPECT_EQ(fake.Commands().last(), QStringLiteral("STP"));
}

TEST_F(AbiLink, WithoutADeviceACommandGivesTheNotConnectedState)
{
    fake.Unplug();
    TAbiHidLink link(callbacks, nullptr);
    link.CreateController();
    EXPECT_FALSE(link.DevOK());
    link.SendCommand("STR");
    // The exact list also proves that the timer is left alone when there is no device to write to.
    EXPECT_EQ(events, QStringList{QStringLiteral("not connected")});
    EXPECT_FALSE(link.WriteCommand("STP"));
    EXPECT_EQ(checkedOut, 0);
}

TEST_F(AbiLink, DiagnosticsReachTheTraceViewerOnlyWithHidLoggerEnabled)
{
    // The device is present but cannot be opened, which produces the diagnostics while DevOK stays
    // false.
    fake.SetOpenError(EACCES);
    {
        // The logger is declared before the link that holds its raw pointer, so it is destroyed
        // after it.
        std::unique_ptr<TUdpLogger> logger = NewHidLogger();
        TAbiHidLink link(callbacks, logger.get());
        link.CreateController();
        EXPECT_FALSE(link.DevOK());
    }
    // Without this wait, a datagram still under way would go unnoticed and the empty list would
    // prove nothing.
    udp.Settle(100);
    EXPECT_TRUE(udp.Datagrams().isEmpty());

    AppRegSettings()->WrBoolean(QStringLiteral("Debug\rHIDLoggerEnabled\r0"), true);
    std::unique_ptr<TUdpLogger> logger = NewHidLogger();
    TAbiHidLink link(callbacks, logger.get());
    link.CreateController();
    // Must be an ASSERT, since index 12 below is valid only once 13 datagrams have arrived.
    ASSERT_TRUE(udp.WaitFor(13));
    const QList<QByteArray> &d = udp.Datagrams();
    EXPECT_EQ(d.at(0), "I: E: HID DeviceCreateError; DevicePath     : /dev/hidraw-fake-abi");
    EXPECT_EQ(d.at(5), "I: E: HID DeviceCreateError; Mfg            : Orvana");
    EXPECT_EQ(d.at(8), "I: E: HID DeviceCreateError; Enumeratorname : USB");
    EXPECT_EQ(d.at(2), "I: E: HID DeviceCreateError; ClassGUID      : ");
    EXPECT_EQ(d.at(12), "I: E: GetLastError                          : Permission denied");
    // Handled: the device is not tried again until it is plugged in anew.
    udp.Clear();
    link.Controller()->Poll();
    link.HidDeviceChange(*link.Controller());
    udp.Settle(100);
    EXPECT_TRUE(udp.Datagrams().isEmpty());
}
