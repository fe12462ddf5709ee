/*
 * Lists HID devices through hidapi, adds facts from sysfs and moves reports over the hidraw node
 * with plain system calls. A THidDevice has a read thread that queues reports under a lock and
 * posts them one at a time to the object's own thread, where the data handler runs.
 * THidDeviceController polls for changed device paths and failed devices, tells its change
 * handler, and opens devices on request. Controller and device know the hardware only as a
 * transport and a handle, so another implementation can stand in.
 */
#include "qvu/io/QvuHid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <hidapi/hidapi.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// ---- hidapi transport --------------------------------------------------------------------
//
// Devices are listed through hidapi; reports go through the hidraw node it names, with plain
// read and write calls. hidapi's own read and write share one error buffer per device, which
// is not safe between the read thread and a writer on the user-interface thread.

namespace {

QString FromWide(const wchar_t *Text)
{
    return Text ? QString::fromWCharArray(Text) : QString();
}

// KEY=value lines of a sysfs uevent file.
QHash<QString, QString> ReadUevent(const QString &Path)
{
    QHash<QString, QString> values;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray &line : lines) {
        // Only the first = splits, so a value may contain more of them: A=b=c gives the key A with
        // the value b=c. A line without a key is passed over, as is the empty one after the last
        // newline.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

// The part of HID_ID before the first colon is the bus number in hex: 0003:00001234:00005678 gives
// USB. A bus not listed here is returned as its number, and a missing HID_ID gives an empty
// string.
QString BusName(const QString &HidId)
{
    const QString bus = HidId.section(QLatin1Char(':'), 0, 0).toUpper();
    if (bus == QLatin1String("0003"))
        return QStringLiteral("USB");
    if (bus == QLatin1String("0005"))
        return QStringLiteral("BLUETOOTH");
    if (bus == QLatin1String("0018"))
        return QStringLiteral("I2C");
    return bus;
}

// The plug-and-play facts of a hidraw node from sysfs.
void FillSysfsProperties(THidDeviceInfo &Info)
{
    const QString node = QFileInfo(Info.Path).fileName();
    // Paths of another form, such as those of hidapi's libusb backend, have no entry under
    // /sys/class/hidraw; the fields below then stay as they are.
    if (!node.startsWith(QLatin1String("hidraw")))
        return;
    const QString device = QStringLiteral("/sys/class/hidraw/") + node + QStringLiteral("/device");
    const QHash<QString, QString> uevent = ReadUevent(device + QStringLiteral("/uevent"));
    Info.ClassDescr = QStringLiteral("hidraw");
    Info.DeviceDescr = Info.ProductString;
    Info.FriendlyName = uevent.value(QStringLiteral("HID_NAME"));
    Info.Driver = uevent.value(QStringLiteral("DRIVER"));
    Info.EnumeratorName = BusName(uevent.value(QStringLiteral("HID_ID")));
    Info.LocationInfo = uevent.value(QStringLiteral("HID_PHYS"));
    // The device entry is a symbolic link; this resolves it to the real place in the device tree.
    // The result is empty if the device has vanished since it was listed.
    Info.PhysDevObjName = QFileInfo(device).canonicalFilePath();
    // The driver of the interface the HID device hangs on (usbhid for USB).
    Info.Service = QFileInfo(QFileInfo(device + QStringLiteral("/../driver")).symLinkTarget()).fileName();
}

void HidInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

// Owns the file descriptor and closes it in the destructor. The read thread and a writer may use
// one handle at the same time, hence the atomic error value; they share it, so the later failure
// is the one that LastError shows.
class THidrawHandle : public THidHandle
{
public:
    explicit THidrawHandle(int Fd) : FFd(Fd) {}
    ~THidrawHandle() override { ::close(FFd); }

    int Write(const QByteArray &Report) override
    {
        const ssize_t n = ::write(FFd, Report.constData(), size_t(Report.size()));
        if (n < 0) {
            FLastError = errno;
            return -1;
        }
        return int(n);
    }

    // Returns the length of one report, 0 if none came within TimeoutMs, or -1 with the reason in
    // LastError. The descriptor is a blocking one, so poll is what limits the wait.
    int Read(QByteArray &Report, int TimeoutMs) override
    {
        pollfd p{FFd, POLLIN, 0};
        const int r = ::poll(&p, 1, TimeoutMs);
        if (r < 0) {
            // A signal that interrupts the wait is no failure; the read loop simply comes round
            // again.
            if (errno == EINTR)
                return 0;
            FLastError = errno;
            return -1;
        }
        if (r == 0)
            return 0;
        // An unplugged device shows up in these flags while poll itself succeeds, so errno holds
        // nothing of use and ENODEV is set by hand.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            FLastError = ENODEV;
            return -1;
        }
        // Grown to the full ReportLength for the read and then cut to what came, so a 9-byte
        // report leaves an array of 9 bytes.
        Report.resize(THidDevice::ReportLength);
        const ssize_t n = ::read(FFd, Report.data(), size_t(Report.size()));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return 0;
            FLastError = errno;
            return -1;
        }
        Report.resize(n);
        return int(n);
    }

    int LastError() const override { return FLastError; }

private:
    int FFd;
    std::atomic<int> FLastError{0};
};

THidApiTransport &DefaultTransport()
{
    static THidApiTransport transport;
    return transport;
}

// Null selects the built-in transport. The pointer is not owned: whoever installs a transport
// keeps it alive for as long as it is in use.
THidTransport *InstalledTransport = nullptr;

} // namespace

QList<THidDeviceInfo> THidApiTransport::Enumerate(quint16 VendorId, quint16 ProductId)
{
    HidInitOnce();
    QList<THidDeviceInfo> devices;
    // An id of 0 matches any vendor or product. No match gives a null list, for which the loop
    // does not run and there is nothing to free.
    hid_device_info *list = hid_enumerate(VendorId, ProductId);
    for (hid_device_info *d = list; d; d = d->next) {
        THidDeviceInfo info;
        info.Path = QString::fromLocal8Bit(d->path);
        info.VendorId = d->vendor_id;
        info.ProductId = d->product_id;
        info.ProductString = FromWide(d->product_string);
        info.ManufacturerString = FromWide(d->manufacturer_string);
        info.SerialNumber = FromWide(d->serial_number);
        // Has to follow the strings, because DeviceDescr is copied from ProductString.
        FillSysfsProperties(info);
        devices.append(info);
    }
    hid_free_enumeration(list);
    return devices;
}

std::unique_ptr<THidHandle> THidApiTransport::Open(const THidDeviceInfo &Device, int &Error)
{
    Error = 0;
    // O_CLOEXEC keeps programs started by this one from inheriting the descriptor and holding the
    // device open. Error receives the errno value, for example EACCES where the user has no rights
    // to the node.
    const int fd = ::open(QFile::encodeName(Device.Path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Error = errno;
        return nullptr;
    }
    return std::make_unique<THidrawHandle>(fd);
}

THidTransport &HidTransport()
{
    return InstalledTransport ? *InstalledTransport : DefaultTransport();
}

void SetHidTransport(THidTransport *Transport)
{
    InstalledTransport = Transport;
}

// ---- THidDevice --------------------------------------------------------------------------

THidDevice::THidDevice(const THidDeviceInfo &Info, std::unique_ptr<THidHandle> Handle, QObject *Parent)
    : QObject(Parent), FInfo(Info), FHandle(std::move(Handle))
{
    // Started in the body, when the members are constructed, since ReadLoop uses the handle and
    // the queue at once.
    FThread = std::thread([this] { ReadLoop(); });
}

THidDevice::~THidDevice()
{
    // The join makes the handle and the queue outlive their last use by the thread. It can take
    // one read time-out plus the FThreadSleep pause, since the flag is only looked at between
    // rounds.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

void THidDevice::ReadLoop()
{
    // A short wait keeps the end of the thread prompt when the device is freed.
    constexpr int ReadTimeoutMs = 50;
    while (!FStop) {
        QByteArray report;
        const int n = FHandle->Read(report, ReadTimeoutMs);
        if (n < 0) {
            // Set before the signal, so the Poll it triggers already finds the failure. The thread
            // ends here; reading goes on only with a newly checked out device.
            FReadFailed = true;
            emit ReadStopped();
            return;
        }
        if (n == 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(FLock);
            ++FReportsRead;
            FReports.push_back(report);
            // While nobody listens, the oldest reports go and the newest HeldReports stay. With a
            // handler set this limit does not apply, so a slow handler loses no reports.
            if (!FHandler) {
                while (int(FReports.size()) > HeldReports)
                    FReports.pop_front();
            }
            ScheduleLocked();
        }
        // The pause lies outside the lock, so it does not hold up a delivery or a caller of
        // SetOnData.
        const int sleep = FThreadSleep;
        if (sleep > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
    }
}

// The caller holds FLock. At most one delivery is posted at a time: three reports read in a row
// post one call, and DeliverOne posts the next. This lets the event loop serve other events
// between reports.
void THidDevice::ScheduleLocked()
{
    if (!FHandler || FReports.empty() || FDeliveryPending)
        return;
    FDeliveryPending = true;
    // Queued to this object's thread; dropped should the device be freed before it runs.
    QMetaObject::invokeMethod(this, [this] { DeliverOne(); }, Qt::QueuedConnection);
}

void THidDevice::DeliverOne()
{
    TDataHandler handler;
    QByteArray report;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Cleared before the tests, so that a call which finds no handler or no report still
        // leaves the way open for the next posting.
        FDeliveryPending = false;
        if (!FHandler || FReports.empty())
            return;
        report = FReports.front();
        FReports.pop_front();
        // A copy, so the handler can be called after the lock is released. It may then use
        // SetOnData or ReportsWaiting, which take the same non-recursive mutex, and replacing the
        // handler does not destroy the function that is running.
        handler = FHandler;
        ScheduleLocked(); // the next one, after this one
    }
    handler(this, 0, report);
}

// Reports held from before are delivered to the new handler, oldest first. An empty Handler cuts
// the queue back to HeldReports, and a delivery already posted then ends without calling anything.
void THidDevice::SetOnData(TDataHandler Handler)
{
    std::lock_guard<std::mutex> lock(FLock);
    FHandler = std::move(Handler);
    if (!FHandler) {
        while (int(FReports.size()) > HeldReports)
            FReports.pop_front();
    }
    ScheduleLocked();
}

bool THidDevice::HasDataHandler() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return bool(FHandler);
}

// Counts the reports since construction, including those dropped before anyone took them.
int THidDevice::ReportsRead() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FReportsRead;
}

int THidDevice::ReportsWaiting() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return int(FReports.size());
}

// A delivery already posted is not withdrawn: it finds the queue empty and returns, or takes a
// report that has come in since.
void THidDevice::DropWaitingReports()
{
    std::lock_guard<std::mutex> lock(FLock);
    FReports.clear();
}

// Runs in the caller's thread and without FLock, so a write that blocks does not keep the read
// thread from queueing.
bool THidDevice::WriteFile(const QByteArray &Report)
{
    if (FHandle->Write(Report) < 0) {
        FLastError = FHandle->LastError();
        return false;
    }
    FLastError = 0;
    return true;
}

// ---- THidDeviceController ----------------------------------------------------------------

THidDeviceController::THidDeviceController(quint16 VendorId, quint16 ProductId, THidTransport &Transport,
                                           QObject *Parent)
    : QObject(Parent), FVendorId(VendorId), FProductId(ProductId), FTransport(Transport)
{
    // Taken before the timer starts, so devices already plugged in do not count as a change at the
    // first poll; SetOnDeviceChange makes a call for them instead.
    FKnownPaths = PresentPaths();
    FTimer.setInterval(PollIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &THidDeviceController::Poll);
    FTimer.start();
}

QStringList THidDeviceController::PresentPaths()
{
    QStringList paths;
    for (const THidDeviceInfo &d : FTransport.Enumerate(FVendorId, FProductId))
        paths.append(d.Path);
    // Sorted, so that a different listing order alone does not look like a change to Poll.
    paths.sort();
    return paths;
}

void THidDeviceController::SetOnDeviceChange(TDeviceChangeHandler Handler)
{
    FOnDeviceChange = std::move(Handler);
    if (FOnDeviceChange)
        FOnDeviceChange(*this);
}

bool THidDeviceController::CheckedOutDeviceFailed()
{
    // A QPointer turns null when its device is freed. Removing those first lets the loop
    // dereference the rest.
    FCheckedOut.removeAll(QPointer<THidDevice>());
    for (const QPointer<THidDevice> &d : FCheckedOut)
        if (d->ReadFailed())
            return true;
    return false;
}

void THidDeviceController::Poll()
{
    const QStringList paths = PresentPaths();
    // The paths alone are not enough: a device pulled and plugged in again between two polls can
    // have its old path while its old handle is dead. As long as a failed device is not freed,
    // each poll calls the handler again.
    if (paths == FKnownPaths && !CheckedOutDeviceFailed())
        return;
    FKnownPaths = paths;
    // A path that has disappeared is forgotten, so a device given up on is tried again once it is
    // plugged back in.
    for (auto it = FGivenUp.begin(); it != FGivenUp.end();) {
        if (paths.contains(*it))
            ++it;
        else
            it = FGivenUp.erase(it);
    }
    if (FOnDeviceChange)
        FOnDeviceChange(*this);
}

// Returns the first matching device that opens, or null. The caller owns it; the controller keeps
// only a QPointer to watch for failure.
std::unique_ptr<THidDevice> THidDeviceController::CheckOutByID(quint16 VendorId, quint16 ProductId)
{
    for (const THidDeviceInfo &info : FTransport.Enumerate(VendorId, ProductId)) {
        if (FGivenUp.count(info.Path))
            continue;
        // A handler that keeps asking for a retry gets a few, not an endless loop.
        for (int attempt = 0; attempt < 3; ++attempt) {
            int error = 0;
            std::unique_ptr<THidHandle> handle = FTransport.Open(info, error);
            if (handle) {
                auto device = std::make_unique<THidDevice>(info, std::move(handle));
                FCheckedOut.removeAll(QPointer<THidDevice>());
                FCheckedOut.append(device.get());
                // Queued: the handler may free the device that stopped.
                connect(device.get(), &THidDevice::ReadStopped, this, &THidDeviceController::Poll, Qt::QueuedConnection);
                return device;
            }
            FLastError = error;
            // The two answers are independent: handled makes later calls pass over this path until
            // it disappears, and retry opens it again now. With both false the next device is
            // tried, and this one again at the next call. A handler that asks for a retry each
            // time is called three times per device.
            bool handled = false;
            bool retry = false;
            if (FOnCreateError)
                FOnCreateError(*this, info, handled, retry);
            if (handled)
                FGivenUp.insert(info.Path);
            if (!retry)
                break;
        }
    }
    return nullptr;
}
