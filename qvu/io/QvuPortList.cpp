/*
 * FTDI serial numbers become list entries and are read back from them, with the five characters
 * "USB (" as the common form.
 */
#include "qvu/io/QvuPortList.h"

#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuFtdiLib.h"

void GetComAndUsbPortList(QStringList &Strings)
{
    GetComPortList(Strings);
    if (!FtdiLibLoaded() || GetFTDeviceCount() != FT_OK)
        return;
    // Counts down because each entry is prepended: devices 0 and 1 end up in index order before
    // the serial ports.
    for (int i = FtdiDeviceCount() - 1; i >= 0; --i) {
        // A device whose serial number cannot be read is left out (its failure has been reported).
        if (GetFTDeviceSerialNo(i) == FT_OK)
            Strings.prepend(QStringLiteral("USB (") + QString::fromLatin1(FtdiLastSerialNo()) + QLatin1Char(')'));
    }
}

void GetFirstFtdiSerialNo(QByteArray &SerNo)
{
    SerNo.clear();
    if (FtdiLibLoaded() && GetFTDeviceCount() == FT_OK && FtdiDeviceCount() > 0 && GetFTDeviceSerialNo(0) == FT_OK)
        SerNo = FtdiLastSerialNo();
}

QByteArray SerialFromPortName(const QString &Entry)
{
    return Entry.mid(5, 255).remove(QLatin1Char(')')).toLatin1();
}
