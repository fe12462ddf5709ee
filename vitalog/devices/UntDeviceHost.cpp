#include "vitalog/devices/UntDeviceHost.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"

#include <QPointer>

void InitVitalogCoreResources();

QString DeviceText(const char *Id)
{
    if (DMMain)
        return DMMain->Text(QLatin1String(Id));
    // Owned by the translation module, made anew should that be freed and made again.
    static QPointer<TSiLang> table;
    if (!table) {
        InitVitalogCoreResources();
        table = new TSiLang(QStringLiteral(":/vitalog/core/lang/DMMain.lang"), DmLangQvu_NX()->LangDisp(),
                            DmLangQvu_NX());
    }
    return table->GetTextOrDefault(QLatin1String(Id));
}

TFBConnection &DeviceConnection()
{
    if (!DMMain)
        throw EDatabaseError(QStringLiteral("No database connection"));
    return DMMain->Connection();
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
    else if (DMMain)
        DMMain->HandleFBException(E);
}

TDevicePeriodStoredProc DevicePeriodStoredProc = nullptr;

void DevicePeriodStored(TDevicePeriodQuery Query)
{
    if (DevicePeriodStoredProc) {
        DevicePeriodStoredProc(Query);
        return;
    }
    if (!DMMain)
        return;
    TFBDataset *q = Query == DmQry2430Periods     ? DMMain->Qry2430Periods
                    : Query == DmQryTonaraPeriods ? DMMain->QryTonaraPeriods
                                                  : DMMain->QrySpO2Periods;
    if (!q->Active())
        return; // the views open it with the data module's queries; they read the period then
    try {
        q->Refresh();
    } catch (const EFBError &E) {
        ReportDeviceDbError(E);
    }
}

TDeviceCurrentPatientProc DeviceCurrentPatientProc = nullptr;

int DeviceCurrentPatient()
{
    if (DeviceCurrentPatientProc)
        return DeviceCurrentPatientProc();
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return 0;
    return DMMain->QryPatients->FieldByName(QStringLiteral("pa_id")).AsInteger();
}

TDeviceDefaultTransactionProc DeviceDefaultTransactionProc = nullptr;

TFBTransaction *DeviceDefaultTransaction()
{
    if (DeviceDefaultTransactionProc)
        return DeviceDefaultTransactionProc();
    return DMMain ? &DMMain->Transaction() : nullptr;
}
