#include "vitalog/devices/UntDeviceHost.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuTranslation.h"

static void InitDevicesResource()
{
    Q_INIT_RESOURCE(vitalog_devices);
}

QString DeviceText(const char *Id)
{
    static TSiLang *table = [] {
        InitDevicesResource();
        return new TSiLang(QStringLiteral(":/vitalog/devices/lang/DeviceTexts.lang"), DmLangQvu()->LangDisp(),
                           DmLangQvu());
    }();
    return table->GetTextOrDefault(QLatin1String(Id));
}

TDeviceIds::TDeviceIds(TFBConnection &Connection)
    : FTransaction(std::make_unique<TFBTransaction>(Connection, TFBIsolation::ReadCommitted))
{
}

TDeviceIds::~TDeviceIds()
{
    for (auto &s : FStatements)
        s.reset();
    if (FTransaction->InTransaction()) {
        try {
            FTransaction->Commit();
        } catch (const EFBError &) {
            // Nothing was written here; a failed end only releases the transaction.
        }
    }
}

int TDeviceIds::Next(const QString &Generator)
{
    int slot = 0;
    while (slot < 3 && FStatements[slot] && FGenerators[slot] != Generator)
        ++slot;
    if (slot == 3)
        slot = 2;
    if (!FStatements[slot] || FGenerators[slot] != Generator) {
        // Generator names come from this program's code only, never from outside input.
        FStatements[slot] = std::make_unique<TFBStatement>(
            *FTransaction, QStringLiteral("select gen_id(%1, 1) from rdb$database").arg(Generator));
        FGenerators[slot] = Generator;
    }
    FStatements[slot]->Execute();
    return FStatements[slot]->Fields(0).AsInteger();
}

void SetTextOrNull(TFBParam &Param, const QString &Text)
{
    if (Text.isEmpty())
        Param.SetNull();
    else
        Param.SetAsString(Text);
}

TDeviceDbErrorProc DeviceDbErrorProc = nullptr;

void ReportDeviceDbError(const EFBError &E)
{
    if (DeviceDbErrorProc)
        DeviceDbErrorProc(E);
}

TDevicePeriodStoredProc DevicePeriodStoredProc = nullptr;

void DevicePeriodStored(TDevicePeriodQuery Query)
{
    if (DevicePeriodStoredProc)
        DevicePeriodStoredProc(Query);
}

TDeviceCurrentPatientProc DeviceCurrentPatientProc = nullptr;

int DeviceCurrentPatient()
{
    return DeviceCurrentPatientProc ? DeviceCurrentPatientProc() : 0;
}

TDeviceDefaultTransactionProc DeviceDefaultTransactionProc = nullptr;

TFBTransaction *DeviceDefaultTransaction()
{
    return DeviceDefaultTransactionProc ? DeviceDefaultTransactionProc() : nullptr;
}
