#pragma once

// The link to the four-cuff ABI/PWV device (USB HID 04D8:FE12). Two endpoints open the device,
// each with a link of its own: the live measurement view and the main window's watcher. The
// link has the endpoint's device-change, device-create-error and data handlers and its command
// sending; what they touch of the endpoint (its received strings, its timer, its message label,
// its not-connected state) is reached through callbacks, so the endpoints keep their handlers.
//
//   TAbiHidLink link({.Received = ..., .SetTimerEnabled = ..., ...}, logger, 10);
//   link.CreateController();          // looks for the device at once
//   link.SendCommand("CLR");
//
// Output reports are 65 bytes: report id 0, then the command's characters. An input report is
// 64 characters: four 16-character cuff blocks (right arm, left arm, right leg, left leg) with
// the status code in hex at characters 3-4, or one pulse-wave record starting T, U, V or W.

#include "qvu/io/QvuHid.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class TLogger;
class TUdpLogger;

constexpr quint16 AbiVendorId = 0x04D8;
constexpr quint16 AbiProductId = 0xFE12;

// The status code of a cuff block: characters 3-4 as hex (either case); 0 when the block is
// shorter or they are not hex.
int AbiBlockCode(const QByteArray &Block);
// A pulse-wave record: the report starts with "T", "U", "V" or "W".
bool IsPwaRecord(const QByteArray &Report);
// Whether a report tells anything: a pulse-wave record, or a block whose code the live view
// acts on (the others are blocks without news).
bool AbiReportHasNews(const QByteArray &Report);
// The output report of a command: 65 bytes, all zero, report id 0, the command from byte 1.
QByteArray AbiCommandReport(const QByteArray &Command);

// The per-user entry Debug/HIDLoggerEnabled (default off).
bool HidLoggerEnabled();
// A trace logger for the HID diagnostics of an endpoint: the loopback trace viewer, enabled
// only with HIDLoggerEnabled.
std::unique_ptr<TUdpLogger> NewHidLogger();

struct TAbiLinkCallbacks
{
    // A report arrived (its first 64 characters); called while the link's FCS is held.
    std::function<void(const QByteArray &Report)> Received;
    // The endpoint's timer on or off.
    std::function<void(bool Enabled)> SetTimerEnabled;
    // A line for the endpoint's message label.
    std::function<void(const QString &Text)> ShowMessage;
    // A command was to be sent without a device.
    std::function<void()> NotConnected;
    // A device change checked a device out and attached the data handler.
    std::function<void()> DeviceCheckedOut;
};

class TAbiHidLink
{
public:
    // ReadSleepMs: the read thread's pause after each report (negative: the library's default).
    // Logger (not owned, may be null) takes the diagnostics.
    TAbiHidLink(TAbiLinkCallbacks Callbacks, TLogger *Logger, int ReadSleepMs = -1);
    ~TAbiHidLink();
    TAbiHidLink(const TAbiHidLink &) = delete;
    TAbiHidLink &operator=(const TAbiHidLink &) = delete;

    // Creates the controller with HidDeviceCreateError and attaches HidDeviceChange, which
    // looks for the device at once. Errors reach the caller (each endpoint logs its own line).
    void CreateController(THidTransport &Transport = HidTransport());
    // Frees the device and the controller.
    void FreeController();

    // Device change: frees the device, checks out the first 04D8:FE12 device (FDevOK), sets its
    // read pause and attaches HidData. An exception is logged as "HID DeviceChangeError -
    // Message: " and its text and leaves no device.
    void HidDeviceChange(THidDeviceController &Controller);
    // Logs the thirteen lines of a device that cannot be opened; handled, no retry.
    void HidDeviceCreateError(THidDeviceController &Controller, const THidDeviceInfo &Info, bool &Handled,
                              bool &Retry);
    // Unless Device is null: holding FCS, hands the report's first 64 characters to Received.
    void HidData(THidDevice *Device, int ReportId, const QByteArray &Data);

    // Sends one command: without a device the endpoint's not-connected state; else holding
    // FCS, timer off, data handler detached, the report written ("WRITE ERROR: %s (%x)" to the
    // message label on failure), data handler attached, timer on.
    void SendCommand(const QByteArray &Command);
    // Writes one command holding FCS and nothing else; false without a device or on failure.
    bool WriteCommand(const QByteArray &Command);

    void AttachData();
    void DetachData();
    // Drops the reports the device read while no data handler was attached.
    void DropWaitingReports();

    THidDeviceController *Controller() const { return FHidCtl.get(); }
    THidDevice *Device() const { return FAbiHid.get(); }
    bool DevOK() const { return FDevOK; }
    // The product string of the device (string descriptor 2); empty without one.
    QString ProductName() const;
    std::recursive_mutex &CS() { return FCS; }
    TLogger *Logger() const { return FLogger; }

private:
    void Log(const QString &Text, bool Error);

    TAbiLinkCallbacks FCallbacks;
    TLogger *FLogger;
    int FReadSleepMs;
    std::unique_ptr<THidDeviceController> FHidCtl;
    std::unique_ptr<THidDevice> FAbiHid;
    bool FDevOK = false;
    std::recursive_mutex FCS;
};
