/*
 * Turns the per-user settings into a port and opens or closes the recorder's channel on it.
 * Choose2430Port records in T2430Port how the name was found, and Connect2430 needs that to read
 * the name correctly.
 */
#include "vitalog/abpm/Unt2430Port.h"

#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuPortList.h"
#include "qvu/settings/QvuAppSettings.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/UntDeviceObjects.h"

bool Recorder2430OldCommandSet()
{
    return AppRegSettings()->RdBoolean(QStringLiteral("Interface\r2430OldCommandSet\r0"));
}

bool Recorder2430UsesFtdi()
{
    TSettings &user = *AppRegSettings();
    return user.RdBoolean(QStringLiteral("Interface\r2430AutoUSB\r0"))
           || IsUsbPort(user.RdString(QStringLiteral("Interface\r2430Port\rCOM1")));
}

T2430Port Choose2430Port(TDevRI2430 &Dev, QWidget *Owner, bool AllowAutoCOM)
{
    TSettings &user = *AppRegSettings();
    T2430Port port;
    // The USB search wins over the COM search, and the fixed port counts only when neither
    // applies.
    if (user.RdBoolean(QStringLiteral("Interface\r2430AutoUSB\r0"))) {
        port.Searched = port.FromUsbSearch = true;
        port.Name = Dev.GetAutoUSBPortName(Owner);
    } else if (AllowAutoCOM && user.RdBoolean(QStringLiteral("Interface\r2430AutoCOM\r0"))) {
        port.Searched = true;
        port.Name = Dev.GetAutoCOMPortName(Owner);
    } else {
        port.Name = user.RdString(QStringLiteral("Interface\r2430Port\rCOM1")).trimmed();
    }
    return port;
}

bool Connect2430(TDevRI2430 &Dev, const T2430Port &Port)
{
    const bool usb = Dev.ChannelType() == ctUSB;
    // A name from the USB search already is the serial number; a fixed entry such as "USB (123)"
    // has it cut out.
    const QByteArray serial = !usb ? QByteArray() : Port.FromUsbSearch ? Port.Name.toLatin1() : SerialFromPortName(Port.Name);
    return ConnectDeviceChannel(Dev, usb, serial, Port.Name, 9600);
}

void Disconnect2430(TDevRI2430 &Dev) noexcept
{
    // An exception leaving a noexcept function ends the program, and T2430Connection calls this
    // from its destructor.
    try {
        if (Dev.Channel() && Dev.Channel()->Connected())
            Dev.Channel()->Disconnect();
    } catch (...) {
        // Closing a port that went away: nothing is left to close.
    }
}
