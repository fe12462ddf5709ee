#pragma once

// The RI-2430 recorder's port as the per-user settings (section Interface) give it, and the
// connection over it, shared by the read-out, the programming dialog and the main window's
// question for the recorder's patient: the automatic USB search (2430AutoUSB), the automatic
// COM search (2430AutoCOM, where the caller allows it) or the fixed port 2430Port. Only the
// search windows of the device object are shown here; every other message is the caller's.

#include "qvu/io/QvuFtdiLib.h"

#include <QString>

class QWidget;
class TDevRI2430;

struct T2430Port
{
    QString Name;          // a COM port name or an FTDI serial number; empty when there is none
    bool Searched = false; // an automatic search gave Name (an empty name: it found nothing)
    bool FromUsbSearch = false;
};

// The per-user choice: 2430OldCommandSet.
bool Recorder2430OldCommandSet();
// Whether the recorder's channel is the USB cable (2430AutoUSB, or 2430Port names a cable).
bool Recorder2430UsesFtdi();

// The port by the settings; AllowAutoCOM: 2430AutoCOM is consulted. The searches replace the
// device object's channel with one of their kind.
T2430Port Choose2430Port(TDevRI2430 &Dev, QWidget *Owner, bool AllowAutoCOM);

// Connects the device object's channel to Port at 9600 baud, 8 data bits, no parity, 2 stop
// bits: the FTDI cable by serial number (cut out of a "USB (serial)" entry unless the USB search
// gave it) when the channel type is ctUSB, else the serial port. A serial port's failure raises
// its channel error; the cable's is reported by the driver layer. True when connected.
bool Connect2430(TDevRI2430 &Dev, const T2430Port &Port);
// Disconnects the channel when it is connected; never raises.
void Disconnect2430(TDevRI2430 &Dev) noexcept;

// The channel disconnected when the scope ends, also on an error.
class T2430Connection
{
public:
    explicit T2430Connection(TDevRI2430 &Dev) : FDev(Dev) {}
    ~T2430Connection() { Disconnect2430(FDev); }
    T2430Connection(const T2430Connection &) = delete;
    T2430Connection &operator=(const T2430Connection &) = delete;

private:
    TDevRI2430 &FDev;
};

// The USB-cable driver library loaded for a scope and unloaded when it ends, also on an error.
using T2430FtdiLib = TFtdiLibScope;
