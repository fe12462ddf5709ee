#pragma once

// What the device units take from the program around them: the data-module texts they ask for
// by identifier, identifiers drawn from generators outside the storing transaction, the report
// of a database error, and the refresh of the period queries after a store.

#include <QString>

#include <memory>

class EFBError;
class TFBConnection;
class TFBParam;
class TFBStatement;
class TFBTransaction;

// A text by identifier (IDS_73 ..., strStr20 ...) in the program's active language, English
// where a language has none.
QString DeviceText(const char *Id);

// Draws generator values one by one ("select gen_id(<generator>, 1) from rdb$database"), each
// statement prepared once, on a read-committed transaction of its own: generator values are
// never given back, so they are drawn outside the storing transaction.
class TDeviceIds
{
public:
    explicit TDeviceIds(TFBConnection &Connection);
    ~TDeviceIds();
    int Next(const QString &Generator);

private:
    std::unique_ptr<TFBTransaction> FTransaction;
    std::unique_ptr<TFBStatement> FStatements[3];
    QString FGenerators[3];
};

// NULL for an empty text, else the text.
void SetTextOrNull(TFBParam &Param, const QString &Text);

// A store failed and was rolled back: the user is told (the data module's database-error
// handler, where one is installed).
using TDeviceDbErrorProc = void (*)(const EFBError &E);
extern TDeviceDbErrorProc DeviceDbErrorProc;
void ReportDeviceDbError(const EFBError &E);

// A period was stored: the views' query of that kind of period is refreshed (where installed).
enum TDevicePeriodQuery { DmQry2430Periods, DmQryTonaraPeriods, DmQrySpO2Periods };
using TDevicePeriodStoredProc = void (*)(TDevicePeriodQuery Query);
extern TDevicePeriodStoredProc DevicePeriodStoredProc;
void DevicePeriodStored(TDevicePeriodQuery Query);

// The data module's current patient (pa_id of the patient query's current row; 0 when none).
using TDeviceCurrentPatientProc = int (*)();
extern TDeviceCurrentPatientProc DeviceCurrentPatientProc;
int DeviceCurrentPatient();

// The data module's default transaction, for the loading of the manual-entry lists (null when
// no data module is there).
using TDeviceDefaultTransactionProc = TFBTransaction *(*)();
extern TDeviceDefaultTransactionProc DeviceDefaultTransactionProc;
TFBTransaction *DeviceDefaultTransaction();
