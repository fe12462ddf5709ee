/*
 * Keeps one HID device checked out and passes its input reports to the endpoint's callbacks, and
 * the endpoint's commands to the device as fixed-length output reports. Creating the controller
 * leads to a device change, which checks the device out and attaches the data handler; from then
 * on reports run through HidData to Received. Commands and incoming reports share the recursive
 * mutex FCS, so a report is not handed on while a command is being written. The free functions
 * decode status codes, judge whether a report matters and build the output report.
 */
#include "vitalog/devices/UntAbiLink.h"

#include "qvu/core/QvuWin32.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/settings/QvuAppSettings.h"

#include <cctype>
#include <exception>

namespace {

// Carriage returns separate the section, the entry name and the default, here 0 for off.
const QString HidLoggerEnabledEntry = QStringLiteral("Debug\rHIDLoggerEnabled\r0");

} // namespace

int AbiBlockCode(const QByteArray &Block)
{
    // The casts to uchar matter because isxdigit is undefined for negative char values. A block
    // reading "018B" gives 0x8B, that is 139; one of three characters gives 0, which
    // AbiReportHasNews counts as no news.
    if (Block.size() < 4 || !isxdigit(uchar(Block.at(2))) || !isxdigit(uchar(Block.at(3))))
        return 0;
    return Block.mid(2, 2).toInt(nullptr, 16);
}

bool IsPwaRecord(const QByteArray &Report)
{
    return !Report.isEmpty() && QByteArray("TUVW").contains(Report.at(0));
}

bool AbiReportHasNews(const QByteArray &Report)
{
    // Comes first because a pulse-wave record is not divided into cuff blocks, so its characters
    // must not be read as status codes.
    if (IsPwaRecord(Report))
        return true;
    // A short report needs no length check: mid yields a short or empty block past the end, and
    // its code is 0.
    for (int block = 0; block < 4; ++block) {
        switch (AbiBlockCode(Report.mid(16 * block, 16))) {
        case 0x40: case 0x41: case 0x50: case 0x51: case 0x60: case 0x69: case 0x80: case 0x81: case 0x82:
        case 0x83: case 0x84: case 0x89: case 0x8B: case 0xB0: case 0xB1: case 0xC0: case 0xF1: case 0xF2:
            return true;
        default:
            break;
        }
    }
    return false;
}

QByteArray AbiCommandReport(const QByteArray &Command)
{
    QByteArray report(THidDevice::ReportLength, '\0');
    // Replaces as many bytes as it inserts, so the report keeps its length. "CLR" becomes 00 43 4C
    // 52 followed by zeros; a command longer than ReportLength - 1 is cut.
    report.replace(1, std::min<qsizetype>(Command.size(), THidDevice::ReportLength - 1),
                   Command.left(THidDevice::ReportLength - 1));
    return report;
}

bool HidLoggerEnabled()
{
    return AppRegSettings() && AppRegSettings()->RdBoolean(HidLoggerEnabledEntry);
}

std::unique_ptr<TUdpLogger> NewHidLogger()
{
    auto logger = std::make_unique<TUdpLogger>(QString::fromLatin1(UdpTraceHost), UdpTracePort);
    // The setting is read once, here; a later change of the entry does not reach a logger already
    // made.
    logger->SetEnabled(HidLoggerEnabled());
    return logger;
}

TAbiHidLink::TAbiHidLink(TAbiLinkCallbacks Callbacks, TLogger *Logger, int ReadSleepMs)
    : FCallbacks(std::move(Callbacks)), FLogger(Logger), FReadSleepMs(ReadSleepMs)
{
}

TAbiHidLink::~TAbiHidLink()
{
    // Released explicitly because FCS is declared last and would otherwise be destroyed first,
    // while the device's data handler still refers to it.
    FAbiHid.reset();
    FHidCtl.reset();
}

void TAbiHidLink::Log(const QString &Text, bool Error)
{
    if (FLogger)
        FLogger->Log(Text, Error ? ltError : ltInfo);
}

void TAbiHidLink::CreateController(THidTransport &Transport)
{
    FreeController();
    FHidCtl = std::make_unique<THidDeviceController>(AbiVendorId, AbiProductId, Transport);
    // Set before the change handler, since attaching that one looks for the device at once and an
    // open error may already occur then.
    FHidCtl->SetOnDeviceCreateError(
        [this](THidDeviceController &C, const THidDeviceInfo &Info, bool &Handled, bool &Retry) {
            HidDeviceCreateError(C, Info, Handled, Retry);
        });
    FHidCtl->SetOnDeviceChange([this](THidDeviceController &C) { HidDeviceChange(C); });
}

void TAbiHidLink::FreeController()
{
    FAbiHid.reset();
    FDevOK = false;
    FHidCtl.reset();
}

void TAbiHidLink::HidDeviceChange(THidDeviceController &Controller)
{
    try {
        // The old device must go before the checkout; assignment alone would release it only after
        // CheckOutByID had returned.
        FAbiHid.reset();
        FAbiHid = Controller.CheckOutByID(AbiVendorId, AbiProductId);
        FDevOK = bool(FAbiHid);
        if (FAbiHid) {
            if (FReadSleepMs >= 0)
                FAbiHid->SetThreadSleep(FReadSleepMs);
            AttachData();
            if (FCallbacks.DeviceCheckedOut)
                FCallbacks.DeviceCheckedOut();
        }
    } catch (const std::exception &E) {
        // An exception thrown by the DeviceCheckedOut callback ends up here too and costs the link
        // its device.
        FAbiHid.reset();
        FDevOK = false;
        Log(QStringLiteral("HID DeviceChangeError - Message: ") + QString::fromUtf8(E.what()), true);
    }
}

void TAbiHidLink::HidDeviceCreateError(THidDeviceController &Controller, const THidDeviceInfo &Info, bool &Handled,
                                       bool &Retry)
{
    const std::pair<const char *, QString> lines[] = {
        {"E: HID DeviceCreateError; DevicePath     : ", Info.Path},
        {"E: HID DeviceCreateError; ClassDescr     : ", Info.ClassDescr},
        {"E: HID DeviceCreateError; ClassGUID      : ", Info.ClassGUID},
        {"E: HID DeviceCreateError; DeviceDescr    : ", Info.DeviceDescr},
        {"E: HID DeviceCreateError; FriendlyName   : ", Info.FriendlyName},
        {"E: HID DeviceCreateError; Mfg            : ", Info.ManufacturerString},
        {"E: HID DeviceCreateError; Driver         : ", Info.Driver},
        {"E: HID DeviceCreateError; Characteristics: ", Info.Characteristics},
        {"E: HID DeviceCreateError; Enumeratorname : ", Info.EnumeratorName},
        {"E: HID DeviceCreateError; LocationInfo   : ", Info.LocationInfo},
        {"E: HID DeviceCreateError; PhysDevObjName : ", Info.PhysDevObjName},
        {"E: HID DeviceCreateError; Service        : ", Info.Service},
        {"E: GetLastError                          : ", SysErrorText(Controller.LastError())},
    };
    for (const auto &line : lines)
        Log(QLatin1String(line.first) + line.second, false);
    Handled = true;
    Retry = false;
}

void TAbiHidLink::HidData(THidDevice *Device, int ReportId, const QByteArray &Data)
{
    const QByteArray report = Data.left(64);
    if (!Device)
        return;
    // The mutex is recursive so that Received may send a command from this same thread without
    // blocking on FCS.
    std::lock_guard<std::recursive_mutex> lock(FCS);
    if (FCallbacks.Received)
        FCallbacks.Received(report);
}

void TAbiHidLink::AttachData()
{
    if (FAbiHid)
        FAbiHid->SetOnData([this](THidDevice *D, int Id, const QByteArray &Data) { HidData(D, Id, Data); });
}

void TAbiHidLink::DetachData()
{
    if (FAbiHid)
        FAbiHid->SetOnData({});
}

void TAbiHidLink::DropWaitingReports()
{
    if (FAbiHid)
        FAbiHid->DropWaitingReports();
}

QString TAbiHidLink::ProductName() const
{
    return FAbiHid ? FAbiHid->ProductName() : QString();
}

void TAbiHidLink::SendCommand(const QByteArray &Command)
{
    if (!FAbiHid) {
        if (FCallbacks.NotConnected)
            FCallbacks.NotConnected();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(FCS);
    if (FCallbacks.SetTimerEnabled)
        FCallbacks.SetTimerEnabled(false);
    // Reports arriving during the write do not reach Received; the handler is set again below even
    // when the write fails.
    DetachData();
    if (!FAbiHid->WriteFile(AbiCommandReport(Command)) && FCallbacks.ShowMessage) {
        const int code = FAbiHid->LastError();
        // The code is shown in hex: error 1167 appears as "48f".
        FCallbacks.ShowMessage(QStringLiteral("WRITE ERROR: %1 (%2)").arg(SysErrorText(code)).arg(code, 0, 16));
    }
    AttachData();
    if (FCallbacks.SetTimerEnabled)
        FCallbacks.SetTimerEnabled(true);
}

bool TAbiHidLink::WriteCommand(const QByteArray &Command)
{
    if (!FAbiHid)
        return false;
    // Timer and data handler stay as they are, and a failure is only returned, not shown, unlike
    // in SendCommand.
    std::lock_guard<std::recursive_mutex> lock(FCS);
    return FAbiHid->WriteFile(AbiCommandReport(Command));
}
