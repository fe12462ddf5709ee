#pragma once

// The program-wide device objects of the RI-2430 recorder and of the Tonara monitors. They are
// re-created (by the main window's settings command and by their edit frames) whenever the
// per-user port settings change; each owns its channel, an FTDI USB channel or a serial port as
// the settings say. The oximeter has none: its object lives for one read-out.

#include "qvu/io/QvuAbstract.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TDevRI2430;
class TDevTonara;

extern std::unique_ptr<TDevRI2430> Dev2430;
extern std::unique_ptr<TDevTonara> DevTonara;

// True when a port setting names an FTDI cable ("USB (" serial ")", "usb" in any case).
bool IsUsbPort(const QString &Port);

// A new recorder object: USB when Interface\2430AutoUSB is set or Interface\2430Port names a
// cable, else a serial port. The channel is not opened.
void CreateDev2430();
// A new Tonara object: USB when Interface\TonaraAutoUSB is set (default) or Interface\TonaraPort
// names a cable, then with the cable's serial number from the port entry; else a serial port.
void CreateDevTonara();
// Connects a device object's channel at Baud with 8 data bits, no parity and 2 stop bits: the
// FTDI cable with serial number Serial when Usb, else the serial port Port (a channel of the
// other kind is replaced first). A serial port that does not open raises its channel error; the
// cable's failure is reported by the driver layer and leaves it closed. True when connected.
bool ConnectDeviceChannel(TChannelHolder<> &Dev, bool Usb, const QByteArray &Serial, const QString &Port, int Baud);
// Frees both (program end).
void FreeDeviceObjects();
