#pragma once

// What the device units take from the program around them, the main data module (DMMain,
// vitalog/core/UntDMMain.h): its texts by identifier, its connection, default transaction and
// current patient, its report of a database error (HandleFBException) and the refresh of its
// period queries after a store. Identifiers are drawn from generators outside the storing
// transaction (TFBConnection::GenId).
//
// Each service below asks the data module while one exists. The hooks (...Proc) replace it
// where set: tests of the device units without a data module install their own.

#include <QString>


class EFBError;
class TFBConnection;
class TFBParam;
class TFBStatement;
class TFBTransaction;

// A text of the data module's table by identifier (IDS_73 ..., strStr20 ...) in the program's
// active language, English where a language has none. Without a data module the same table
// follows the program's translation module (DmLangQvu_NX).
QString DeviceText(const char *Id);

// The data module's connection, on which the device units store and read by default. Raises
// EDatabaseError when there is no data module.
TFBConnection &DeviceConnection();

// NULL for an empty text, else the text.
void SetTextOrNull(TFBParam &Param, const QString &Text);

// A store failed and was rolled back: the user is told (the data module's HandleFBException;
// nothing without a data module).
using TDeviceDbErrorProc = void (*)(const EFBError &E);
extern TDeviceDbErrorProc DeviceDbErrorProc;
void ReportDeviceDbError(const EFBError &E);

// A period was stored: the data module's query of that kind of period (Qry2430Periods,
// QryTonaraPeriods, QrySpO2Periods) is refreshed when it is open, keeping its current row. The
// period is committed by then: a failed refresh is reported (HandleFBException), never raised.
enum TDevicePeriodQuery { DmQry2430Periods, DmQryTonaraPeriods, DmQrySpO2Periods };
using TDevicePeriodStoredProc = void (*)(TDevicePeriodQuery Query);
extern TDevicePeriodStoredProc DevicePeriodStoredProc;
void DevicePeriodStored(TDevicePeriodQuery Query);

// The data module's current patient (pa_id of QryPatients' current row; 0 when none).
using TDeviceCurrentPatientProc = int (*)();
extern TDeviceCurrentPatientProc DeviceCurrentPatientProc;
int DeviceCurrentPatient();

// The data module's default transaction, for the reads without a transaction of their own
// (null when no data module is there).
using TDeviceDefaultTransactionProc = TFBTransaction *(*)();
extern TDeviceDefaultTransactionProc DeviceDefaultTransactionProc;
TFBTransaction *DeviceDefaultTransaction();
