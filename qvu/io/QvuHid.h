#pragma once

// USB HID devices: a small transport (enumerate, open, write, read with a time-out, close),
// implemented on hidapi (hidraw) and replaceable by a fake in tests; a controller that watches
// the devices of one vendor and product and checks one out; and the checked-out device with a
// read thread that hands every input report to the user-interface thread.
//
//   THidDeviceController ctl(0x04D8, 0xFE12);
//   ctl.SetOnDeviceCreateError(...);          // a matching device that cannot be opened
//   ctl.SetOnDeviceChange([&](THidDeviceController &c) {   // once now, then on every change
//       dev = c.CheckOutByID(0x04D8, 0xFE12);  // null when none can be opened
//       if (dev) dev->SetOnData(handler);      // reports arrive on the user-interface thread
//   });
//
// hidapi 0.13 has no hot-plug notification: the controller compares the set of matching
// devices once a second. A checked-out device whose reading failed counts as gone: the
// controller raises device change for it at once, so a device unplugged and plugged in again
// between two polls (same node, dead handle) is opened anew. A device without numbered reports
// delivers its data without a report id (report id 0 is given to the handler).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

// One HID device as the system lists it. The plug-and-play fields carry what Linux has
// (sysfs properties of the hidraw node), else they stay empty.
struct THidDeviceInfo
{
    QString Path; // the hidraw node, e.g. /dev/hidraw3
    quint16 VendorId = 0;
    quint16 ProductId = 0;
    QString ProductString;      // string descriptor 2
    QString ManufacturerString; // string descriptor 1
    QString SerialNumber;
    // Plug-and-play properties.
    QString ClassDescr;
    QString ClassGUID;
    QString DeviceDescr;
    QString FriendlyName;
    QString Driver;
    QString Characteristics;
    QString EnumeratorName;
    QString LocationInfo;
    QString PhysDevObjName;
    QString Service;
};

// An open device. Write and Read may be called from different threads at once.
class THidHandle
{
public:
    virtual ~THidHandle() = default;
    // Writes one output report (byte 0 the report id). The number of bytes written; -1 on
    // failure, with the system's error code in LastError().
    virtual int Write(const QByteArray &Report) = 0;
    // Waits up to TimeoutMs for one input report and puts its data into Report. The number of
    // bytes; 0 on time-out; -1 when the device failed or is gone (LastError()).
    virtual int Read(QByteArray &Report, int TimeoutMs) = 0;
    // The system error code of the last failure (an errno value), 0 when none.
    virtual int LastError() const = 0;
};

class THidTransport
{
public:
    virtual ~THidTransport() = default;
    // The present devices of the vendor and product (0 matches every value).
    virtual QList<THidDeviceInfo> Enumerate(quint16 VendorId, quint16 ProductId) = 0;
    // Opens the device; null on failure, with the system error code in Error.
    virtual std::unique_ptr<THidHandle> Open(const THidDeviceInfo &Device, int &Error) = 0;
};

// The transport over hidapi's hidraw back end.
class THidApiTransport : public THidTransport
{
public:
    QList<THidDeviceInfo> Enumerate(quint16 VendorId, quint16 ProductId) override;
    std::unique_ptr<THidHandle> Open(const THidDeviceInfo &Device, int &Error) override;
};

// The transport the program uses: hidapi unless a test installed another (null: hidapi again).
// The installed transport is not owned and must outlive every controller made on it.
THidTransport &HidTransport();
void SetHidTransport(THidTransport *Transport);

// A device checked out of a controller. Its read thread reads the input reports and hands each
// to the user-interface thread (the thread that made the device), where the data handler runs.
// While no handler is attached the thread keeps reading and holds the newest HeldReports
// reports in order; attaching a handler delivers them first.
class THidDevice : public QObject
{
    Q_OBJECT
public:
    using TDataHandler = std::function<void(THidDevice *Device, int ReportId, const QByteArray &Data)>;
    static constexpr int HeldReports = 32;
    // Output and input report lengths with the report id (hidapi gives no capabilities).
    static constexpr int ReportLength = 65;

    THidDevice(const THidDeviceInfo &Info, std::unique_ptr<THidHandle> Handle, QObject *Parent = nullptr);
    // Stops the read thread (at most one read time-out) and closes the device.
    ~THidDevice() override;

    const THidDeviceInfo &Info() const { return FInfo; }
    // The product string (string descriptor 2).
    const QString &ProductName() const { return FInfo.ProductString; }
    int OutputReportLength() const { return ReportLength; }

    // Pause of the read thread after each report, in ms (default DefaultThreadSleep).
    int ThreadSleep() const { return FThreadSleep; }
    void SetThreadSleep(int Milliseconds) { FThreadSleep = Milliseconds; }
    static constexpr int DefaultThreadSleep = 5;

    // Attaches the data handler (an empty one detaches it).
    void SetOnData(TDataHandler Handler);
    bool HasDataHandler() const;

    // Writes one output report; false on failure (LastError()).
    bool WriteFile(const QByteArray &Report);
    int LastError() const { return FLastError; }
    // True once the read thread stopped because the device failed or is gone.
    bool ReadFailed() const { return FReadFailed; }
    // Reports read from the device so far, and those read but not yet handed to a handler.
    int ReportsRead() const;
    int ReportsWaiting() const;
    // Drops the reports read but not yet handed to a handler.
    void DropWaitingReports();

signals:
    // The read thread stopped because the device failed or is gone (sent from that thread).
    void ReadStopped();

private:
    void ReadLoop();
    // Delivers the oldest held report to the handler (user-interface thread).
    void DeliverOne();
    // Schedules DeliverOne when a handler is attached and reports wait (FLock held).
    void ScheduleLocked();

    THidDeviceInfo FInfo;
    std::unique_ptr<THidHandle> FHandle;
    std::atomic<int> FThreadSleep{DefaultThreadSleep};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FReadFailed{false};
    int FLastError = 0;

    mutable std::mutex FLock; // guards the fields below
    TDataHandler FHandler;
    std::deque<QByteArray> FReports;
    int FReportsRead = 0;
    bool FDeliveryPending = false;

    std::thread FThread;
};

// Watches the HID devices of one vendor and product. The device-change handler runs once when
// it is attached and whenever the set of matching devices changes (checked every
// PollIntervalMs on the user-interface thread, or by Poll()).
class THidDeviceController : public QObject
{
    Q_OBJECT
public:
    using TDeviceChangeHandler = std::function<void(THidDeviceController &Controller)>;
    // A matching device could not be opened. Handled: it is left alone until it is unplugged;
    // Retry: opening it is tried once more at once.
    using TCreateErrorHandler =
        std::function<void(THidDeviceController &Controller, const THidDeviceInfo &Info, bool &Handled, bool &Retry)>;
    static constexpr int PollIntervalMs = 1000;

    THidDeviceController(quint16 VendorId, quint16 ProductId, THidTransport &Transport = HidTransport(),
                         QObject *Parent = nullptr);

    void SetOnDeviceCreateError(TCreateErrorHandler Handler) { FOnCreateError = std::move(Handler); }
    // Attaches the handler and raises it once; an empty handler detaches it.
    void SetOnDeviceChange(TDeviceChangeHandler Handler);

    // Opens the first present device of the vendor and product that was not given up;
    // null when there is none or none could be opened. The controller watches the device's
    // reading while it lives.
    std::unique_ptr<THidDevice> CheckOutByID(quint16 VendorId, quint16 ProductId);
    // The system error code of the last device that could not be opened.
    int LastError() const { return FLastError; }

    // Compares the present devices with the last known set; raises device change on a change
    // or when a checked-out device's reading failed.
    void Poll();

private:
    QStringList PresentPaths();
    bool CheckedOutDeviceFailed();

    quint16 FVendorId;
    quint16 FProductId;
    THidTransport &FTransport;
    TDeviceChangeHandler FOnDeviceChange;
    TCreateErrorHandler FOnCreateError;
    QStringList FKnownPaths;
    std::set<QString> FGivenUp; // devices a create error was handled for, until unplugged
    QList<QPointer<THidDevice>> FCheckedOut;
    int FLastError = 0;
    QTimer FTimer;
};
