#pragma once

// The program-wide device objects of the RI-2430 recorder and of the Tonara monitors. They are
// re-created (by the main window's settings command and by their edit frames) whenever the
// per-user port settings change; each owns its channel, an FTDI USB channel or a serial port as
// the settings say. The oximeter has none: its object lives for one read-out.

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
// Frees both (program end).
void FreeDeviceObjects();
