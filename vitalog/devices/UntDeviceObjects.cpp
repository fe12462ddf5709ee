/*
 * Builds the two long-lived device objects from the user's port settings and opens device
 * channels. Creating an object only chooses the kind of channel; ConnectDeviceChannel later opens
 * it and may still exchange it for the other kind.
 */
#include "vitalog/devices/UntDeviceObjects.h"

#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuPortList.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibTonara.h"

std::unique_ptr<TDevRI2430> Dev2430;
std::unique_ptr<TDevTonara> DevTonara;

bool IsUsbPort(const QString &Port)
{
    return Port.startsWith(QLatin1String("USB"), Qt::CaseInsensitive);
}

void CreateDev2430()
{
    TSettings &user = *AppRegSettings();
    // The part after the last carriage return is the entry's default: without stored settings the
    // automatic USB choice is off and the port is COM1, which gives a serial port.
    const bool usb = user.RdBoolean(QStringLiteral("Interface\r2430AutoUSB\r0")) ||
                     IsUsbPort(user.RdString(QStringLiteral("Interface\r2430Port\rCOM1")));
    auto dev = std::make_unique<TDevRI2430>();
    dev->SetChannelType(usb ? ctUSB : ctRS232);
    if (usb)
        dev->SetChannel(std::make_unique<TFTDIPort>());
    else
        dev->SetChannel(std::make_unique<TComPort>());
    // Assigned only once the new object is complete; the previous one is freed here, so pointers
    // taken from Dev2430.get() earlier become invalid.
    Dev2430 = std::move(dev);
}

void CreateDevTonara()
{
    TSettings &user = *AppRegSettings();
    const QString port = user.RdString(QStringLiteral("Interface\rTonaraPort\rCOM1"));
    const bool usb = user.RdBoolean(QStringLiteral("Interface\rTonaraAutoUSB\r1")) || IsUsbPort(port);
    auto dev = std::make_unique<TDevTonara>();
    dev->SetChannelType(usb ? ctUSB : ctRS232);
    if (usb) {
        dev->SetChannel(std::make_unique<TFTDIPort>());
        dev->SetSerNo(SerialFromPortName(port));
    } else {
        dev->SetChannel(std::make_unique<TComPort>());
    }
    DevTonara = std::move(dev);
}

bool ConnectDeviceChannel(TChannelHolder<> &Dev, bool Usb, const QByteArray &Serial, const QString &Port, int Baud)
{
    if (Usb) {
        // The cast gives null both for a missing channel and for one of the other kind, so either
        // case leads to a new cable object, while a matching channel is reused.
        auto *cable = dynamic_cast<TFTDIPort *>(Dev.Channel());
        if (!cable)
            cable = Dev.SetChannel(std::make_unique<TFTDIPort>());
        cable->Connect(Serial, Baud, 8, 0, 2);
        return cable->Connected();
    }
    auto *serialPort = dynamic_cast<TComPort *>(Dev.Channel());
    if (!serialPort)
        serialPort = Dev.SetChannel(std::make_unique<TComPort>());
    serialPort->Connect(Port, Baud, 8, paNone, sb2);
    return serialPort->Connected();
}

void FreeDeviceObjects()
{
    Dev2430.reset();
    DevTonara.reset();
}
