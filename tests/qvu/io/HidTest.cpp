// The HID controller and device over the fake ABI device, and the hidapi transport itself.

#include "qvu/io/QvuHid.h"
#include "support/FakeAbiDevice.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <functional>

namespace {

QByteArray Numbered(int N)
{
    return QByteArray::number(N).leftJustified(64, ' ');
}

struct TReceived
{
    QList<QByteArray> Reports;
    bool OffThread = false;
    THidDevice::TDataHandler Handler()
    {
        return [this](THidDevice *, int ReportId, const QByteArray &Data) {
            OffThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            EXPECT_EQ(ReportId, 0);
            Reports.append(Data);
        };
    }
};

class Hid : public ::testing::Test
{
protected:
    // The transport is under test here, not the device: only the reports the tests send.
    void SetUp() override { fake.SetNoNewsInterval(0); }

    TFakeAbiDevice fake;
    THidDeviceController ctl{TFakeAbiDevice::VendorId, TFakeAbiDevice::ProductId, fake};
};

} // namespace

TEST_F(Hid, ReportsReachTheUserInterfaceThreadInOrder)
{
    std::unique_ptr<THidDevice> dev = ctl.CheckOutByID(0x04D8, 0xFE12);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->ProductName(), QStringLiteral("Orvana Ankora ABI-PWV"));
    EXPECT_EQ(dev->OutputReportLength(), 65);
    dev->SetThreadSleep(0);
    TReceived got;
    dev->SetOnData(got.Handler());
    for (int i = 0; i < 200; ++i)
        fake.SendReport(Numbered(i));
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return got.Reports.size() == 200; }));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(got.Reports.at(i), Numbered(i)) << i;
    EXPECT_FALSE(got.OffThread);
}

TEST_F(Hid, ADetachedHandlerGetsTheNewestHeldReportsOnReattach)
{
    std::unique_ptr<THidDevice> dev = ctl.CheckOutByID(0x04D8, 0xFE12);
    ASSERT_TRUE(dev);
    dev->SetThreadSleep(0);
    TReceived got;
    dev->SetOnData(got.Handler());
    fake.SendReport(Numbered(0));
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return got.Reports.size() == 1; }));

    dev->SetOnData({});
    for (int i = 1; i <= 40; ++i)
        fake.SendReport(Numbered(i));
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return fake.QueuedReports() == 0; })); // the thread read them all
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(got.Reports.size(), 1); // nothing while detached

    dev->SetOnData(got.Handler());
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return got.Reports.size() == 1 + THidDevice::HeldReports; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(got.Reports.size(), 1 + THidDevice::HeldReports);
    for (int i = 0; i < THidDevice::HeldReports; ++i)
        EXPECT_EQ(got.Reports.at(1 + i), Numbered(40 - THidDevice::HeldReports + 1 + i));
}

TEST_F(Hid, PluggingAndUnpluggingRaiseDeviceChange)
{
    int changes = 0;
    std::unique_ptr<THidDevice> dev;
    ctl.SetOnDeviceChange([&](THidDeviceController &C) {
        ++changes;
        dev.reset();
        dev = C.CheckOutByID(0x04D8, 0xFE12);
    });
    EXPECT_EQ(changes, 1); // at once when attached
    ASSERT_TRUE(dev);

    ctl.Poll();
    EXPECT_EQ(changes, 1); // nothing changed

    // The failed read of the device that went raises the change before the next poll.
    THidDevice *gone = dev.get();
    fake.Unplug();
    EXPECT_FALSE(gone->WriteFile(QByteArray(65, '\0')));
    EXPECT_EQ(gone->LastError(), ENODEV);
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return changes == 2; }));
    EXPECT_FALSE(dev);
    EXPECT_EQ(fake.OpenHandles(), 0);
    ctl.Poll();
    EXPECT_EQ(changes, 2);

    fake.Plug();
    ctl.Poll();
    EXPECT_EQ(changes, 3);
    ASSERT_TRUE(dev);
    EXPECT_EQ(fake.OpenHandles(), 1);
}

// Unplugged and plugged in again between two polls: the listing looks the same, but the
// handle is dead; the device is opened anew and works.
TEST_F(Hid, ADeviceRepluggedBetweenTwoPollsIsOpenedAnew)
{
    int changes = 0;
    std::unique_ptr<THidDevice> dev;
    TReceived got;
    ctl.SetOnDeviceChange([&](THidDeviceController &C) {
        ++changes;
        dev.reset();
        dev = C.CheckOutByID(0x04D8, 0xFE12);
        if (dev)
            dev->SetOnData(got.Handler());
    });
    ASSERT_TRUE(dev);
    fake.Unplug();
    fake.Plug();
    ctl.Poll(); // the same devices are listed as before
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return changes == 2; }));
    ASSERT_TRUE(dev);
    EXPECT_FALSE(dev->ReadFailed());
    EXPECT_EQ(fake.OpenHandles(), 1);
    QByteArray report(65, '\0');
    report.replace(1, 3, "CLR");
    EXPECT_TRUE(dev->WriteFile(report));
    fake.SendReport(Numbered(7));
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return got.Reports.size() == 1; }));
    EXPECT_EQ(got.Reports.at(0), Numbered(7));
}

TEST_F(Hid, ADeviceThatCannotBeOpenedGoesToTheCreateErrorHandlerUntilUnplugged)
{
    fake.SetOpenError(EACCES);
    QStringList reported;
    bool retry = false;
    ctl.SetOnDeviceCreateError([&](THidDeviceController &, const THidDeviceInfo &Info, bool &Handled, bool &Retry) {
        reported << Info.Path;
        Handled = true;
        Retry = retry;
    });
    EXPECT_FALSE(ctl.CheckOutByID(0x04D8, 0xFE12));
    EXPECT_EQ(ctl.LastError(), EACCES);
    EXPECT_EQ(reported, QStringList{QStringLiteral("/dev/hidraw-fake-abi")});

    fake.SetOpenError(0);
    EXPECT_FALSE(ctl.CheckOutByID(0x04D8, 0xFE12)); // given up: not opened again
    EXPECT_EQ(reported.size(), 1);

    fake.Unplug();
    ctl.Poll();
    fake.Plug();
    ctl.Poll();
    EXPECT_TRUE(ctl.CheckOutByID(0x04D8, 0xFE12)); // a new plug-in is a new device

    // A handler that always asks for a retry gets a bounded number of attempts.
    fake.SetOpenError(EBUSY);
    retry = true;
    reported.clear();
    fake.Unplug();
    ctl.Poll();
    fake.Plug();
    ctl.Poll();
    EXPECT_FALSE(ctl.CheckOutByID(0x04D8, 0xFE12));
    EXPECT_EQ(reported.size(), 3);
}

TEST_F(Hid, WritesReachTheDeviceAndAFailedWriteKeepsTheSystemError)
{
    std::unique_ptr<THidDevice> dev = ctl.CheckOutByID(0x04D8, 0xFE12);
    ASSERT_TRUE(dev);
    QByteArray report(65, '\0');
    report.replace(1, 3, "CLR");
    EXPECT_TRUE(dev->WriteFile(report));
    EXPECT_EQ(fake.Commands(), QStringList{QStringLiteral("CLR")});
    fake.SetWriteError(EPIPE);
    EXPECT_FALSE(dev->WriteFile(report));
    EXPECT_EQ(dev->LastError(), EPIPE);
    EXPECT_EQ(fake.Commands().size(), 1);
}

// The real transport, on a machine without the device: nothing is found and opening a path
// that is no device fails with the system's error instead of crashing or hanging.
TEST(HidApi, WithoutADeviceNothingIsFoundAndOpeningFailsCleanly)
{
    THidApiTransport hid;
    EXPECT_TRUE(hid.Enumerate(0x04D8, 0xFE12).isEmpty());
    THidDeviceInfo none;
    none.Path = QStringLiteral("/dev/hidraw-does-not-exist");
    int error = 0;
    EXPECT_FALSE(hid.Open(none, error));
    EXPECT_EQ(error, ENOENT);

    THidDeviceController ctl(0x04D8, 0xFE12, hid);
    int changes = 0;
    ctl.SetOnDeviceChange([&](THidDeviceController &C) {
        ++changes;
        EXPECT_FALSE(C.CheckOutByID(0x04D8, 0xFE12));
    });
    EXPECT_EQ(changes, 1);
}

// The fake device the ABI tests run on keeps to the device's description: a cuff waits only for
// its own acknowledgement, a report without news comes regularly while nothing is awaited
// (never inside the write of an acknowledgement), and a handle of before an unplug stays dead.
TEST(FakeAbiDevice, BehavesAsTheDeviceIsDescribed)
{
    using F = TFakeAbiDevice;
    F fake;
    int error = 0;
    std::unique_ptr<THidHandle> h = fake.Open(fake.Enumerate(0, 0).value(0), error);
    ASSERT_TRUE(h);
    const auto command = [&](const char *Text) {
        QByteArray report(65, '\0');
        report.replace(1, int(qstrlen(Text)), Text);
        return h->Write(report);
    };
    const auto next = [&](int TimeoutMs = 2000) {
        QByteArray report;
        return h->Read(report, TimeoutMs) > 0 ? report : QByteArray();
    };
    const QByteArray noNews = F::Report({}, {}, {}, {});
    while (next(0) == noNews) {
    }

    fake.Queue(F::RightArm, F::Pressure(F::RightArm, 10));
    fake.Queue(F::RightArm, F::Pressure(F::RightArm, 20));
    fake.Queue(F::LeftArm, F::Pressure(F::LeftArm, 10));
    EXPECT_EQ(next(), F::Report(F::Pressure(F::RightArm, 10), {}, {}, {}));
    EXPECT_EQ(next(), F::Report({}, F::Pressure(F::LeftArm, 10), {}, {})); // not behind the right arm
    ASSERT_EQ(command("CAL"), 65);
    EXPECT_EQ(next(F::NoNewsIntervalMs * 3), QByteArray()); // the right arm still waits: silence
    ASSERT_EQ(command("CAR"), 65);
    EXPECT_EQ(next(), F::Report(F::Pressure(F::RightArm, 20), {}, {}, {}));
    ASSERT_EQ(command("CAR"), 65);
    EXPECT_EQ(next(0), QByteArray()); // nothing inside the answer
    EXPECT_EQ(next(), noNews);
    EXPECT_EQ(next(), noNews);        // and again, regularly
    EXPECT_FALSE(fake.Waiting());

    fake.Unplug();
    fake.Plug();
    QByteArray report;
    EXPECT_EQ(h->Read(report, 10), -1);
    EXPECT_EQ(command("CLR"), -1);
    EXPECT_EQ(h->LastError(), ENODEV);
    std::unique_ptr<THidHandle> again = fake.Open(fake.Enumerate(0, 0).value(0), error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Read(report, 2000), 64);
}
