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

    fake.Unplug();
    ASSERT_TRUE(TestEnv::ProcessEventsUntil([&] { return dev->ReadFailed(); }));
    EXPECT_FALSE(dev->WriteFile(QByteArray(65, '\0')));
    EXPECT_EQ(dev->LastError(), ENODEV);
    ctl.Poll();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(dev);
    EXPECT_EQ(fake.OpenHandles(), 0);

    fake.Plug();
    ctl.Poll();
    EXPECT_EQ(changes, 3);
    ASSERT_TRUE(dev);
    EXPECT_EQ(fake.OpenHandles(), 1);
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
