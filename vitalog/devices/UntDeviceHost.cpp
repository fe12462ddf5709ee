/*
 * Gives the device units one host to talk to: the installed one, else the program's own. The short
 * functions look it up again on each call, so a host set with SetDeviceHost serves the very next
 * request.
 */
#include "vitalog/devices/UntDeviceHost.h"

#include "qvu/db/QvuFBStatement.h"
#include "vitalog/devices/UntDMDeviceHost.h"

namespace {

TDeviceHost *gHost = nullptr;

} // namespace

TDeviceHost::~TDeviceHost() = default;

TDeviceHost &DeviceHost()
{
    if (gHost)
        return *gHost;
    // Built on the first call that finds no installed host, so a host installed early enough keeps
    // this one from being created at all.
    static TDMDeviceHost program;
    return program;
}

void SetDeviceHost(TDeviceHost *Host)
{
    gHost = Host;
}

void DevicePause(int Milliseconds)
{
    TDeviceHost &host = DeviceHost();
    host.ConversationPass();
    host.Pause(Milliseconds);
}

TFBConnection &DeviceConnection()
{
    return DeviceHost().Connection();
}

TFBTransaction *DeviceDefaultTransaction()
{
    return DeviceHost().DefaultTransaction();
}

int DeviceCurrentPatient()
{
    return DeviceHost().CurrentPatient();
}

void ReportDeviceDbError(const EFBError &E)
{
    DeviceHost().ReportDbError(E);
}

void DevicePeriodStored(TDevicePeriodQuery Query)
{
    DeviceHost().PeriodStored(Query);
}

void SetTextOrNull(TFBParam &Param, const QString &Text)
{
    if (Text.isEmpty())
        Param.SetNull();
    else
        Param.SetAsString(Text);
}
