#pragma once

// The combined port list of the device settings (FTDI USB cables first, then the serial
// ports) and the two routines that turn list entries and the first cable into a serial
// number. Without the FTDI library (LoadFtdiLib; the driver not installed) there are no USB
// entries and nothing is reported.

#include <QByteArray>
#include <QStringList>

// The kind of channel a device object was made with: a serial port or the FTDI USB cable.
enum TChannelType { ctRS232, ctUSB };

// "USB (" + serial number + ")" per attached FTDI device in index order, then GetComPortList.
void GetComAndUsbPortList(QStringList &Strings);
// The serial number of FTDI device 0; empty when none is attached or it cannot be read.
void GetFirstFtdiSerialNo(QByteArray &SerNo);
// The entry from its sixth character on without any ")": "USB (FT4711)" gives FT4711.
QByteArray SerialFromPortName(const QString &Entry);
