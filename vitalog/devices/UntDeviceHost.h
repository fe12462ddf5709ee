#pragma once

// The device host: everything a device unit takes from the program around it or asks and
// tells its user. A device unit (BibRI2430, BibTonara, BibCMS50F) shows no window and knows no
// data module itself; it goes through DeviceHost().
//
// The program's host (TDMDeviceHost, UntDMDeviceHost.h) serves it from the main data module
// (DMMain: texts, connection, default transaction, current patient, database-error message,
// period-query refresh) and the shared dialogs (message boxes, popups, busy cursor, the
// "Transfer Data" window). Tests install a host of their own that records what the user would
// have seen (SetDeviceHost). Identifiers are drawn from generators outside the storing
// transaction (TFBConnection::GenId).

#include "qvu/core/QvuMsgBoxFlags.h"

#include <QString>

class EFBError;
class QWidget;
class TFBConnection;
class TFBParam;
class TFBTransaction;

// The data module's period queries a store refreshes.
enum TDevicePeriodQuery { DmQry2430Periods, DmQryTonaraPeriods, DmQrySpO2Periods };

class TDeviceHost
{
public:
    virtual ~TDeviceHost();

    // ---- The program's data ---------------------------------------------------------------

    // A text of the data module's table by identifier (IDS_73 ..., strStr20 ...) in the
    // program's active language, English where a language has none.
    virtual QString Text(const char *Id) = 0;
    // The connection the device units store and read on by default; EDatabaseError when
    // there is none.
    virtual TFBConnection &Connection() = 0;
    // The transaction of the reads without a transaction of their own (null when none).
    virtual TFBTransaction *DefaultTransaction() = 0;
    // The current patient (pa_id; 0 when none).
    virtual int CurrentPatient() = 0;
    // A store failed and was rolled back: the user is told.
    virtual void ReportDbError(const EFBError &E) = 0;
    // A period was stored (committed): the query of that kind of period is refreshed when it is
    // open, keeping its current row; a failed refresh is reported, never raised.
    virtual void PeriodStored(TDevicePeriodQuery Query) = 0;

    // ---- The user -------------------------------------------------------------------------

    // Questions and reports as MsgBox and MsgBox2 (qvu/ui/QvuMisc.h) take them.
    virtual int MsgBox(const QString &Text, unsigned Flags, QWidget *Owner = nullptr) = 0;
    virtual int MsgBox2(const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags,
                        QWidget *Owner = nullptr) = 0;
    // The working text of a pause (PushPopupMsg, ReplacePopupMsg, PopPopupMsg).
    virtual void PushPopupMsg(const QString &Text, QWidget *Owner = nullptr) = 0;
    virtual void ReplacePopupMsg(const QString &Text) = 0;
    virtual void PopPopupMsg() = 0;
    // The nestable busy cursor.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    // The system's default beep.
    virtual void Beep() = 0;

    // The "Transfer Data" window of a read-out the user starts at the device: shown (not
    // modal) until closed; the request to press START/STOP with a count-down of seconds, or
    // "Reading data..." once data flows.
    virtual void ShowTransferWindow() = 0;
    virtual void ShowTransferCountdown(int Seconds) = 0;
    virtual void ShowTransferReading() = 0;
    virtual void CloseTransferWindow() = 0;
    // Whether the user asked to end the conversation with the device: Cancel in the "Transfer
    // Data" window or in the progress window of a read-out. Lets the open window process what
    // is pending first; false while neither is open. The device units ask it on every pass and
    // between the steps of a read-out, and end the conversation as their protocol allows.
    virtual bool ConversationCancelled() = 0;

    // A pause of a protocol between a command and what follows it: the thread sleeps.
    virtual void Pause(int Milliseconds) = 0;
    // Made on every receive pass and before every pause of a conversation with a recorder that
    // runs on the user-interface thread: the program's host moves its activity bar there (the
    // thread processes no events meanwhile).
    virtual void ConversationPass() = 0;
};

// The installed host; the program's host (TDMDeviceHost) when none is installed.
TDeviceHost &DeviceHost();
// Installs a host (not owned; null: the program's host again).
void SetDeviceHost(TDeviceHost *Host);

// The busy cursor of the host for a scope, also when an error leaves it.
class TDeviceBusy
{
public:
    TDeviceBusy() { DeviceHost().BeginBusy(); }
    ~TDeviceBusy() { DeviceHost().EndBusy(); }
    TDeviceBusy(const TDeviceBusy &) = delete;
    TDeviceBusy &operator=(const TDeviceBusy &) = delete;
};

// The host's transfer window for a scope, closed also when an error leaves it.
class TDeviceTransferWindow
{
public:
    TDeviceTransferWindow() { DeviceHost().ShowTransferWindow(); }
    ~TDeviceTransferWindow() { DeviceHost().CloseTransferWindow(); }
    TDeviceTransferWindow(const TDeviceTransferWindow &) = delete;
    TDeviceTransferWindow &operator=(const TDeviceTransferWindow &) = delete;
};

// The host's services by their short names, as the device units use them.
// A pause of a conversation: the host's pass call, then its pause.
void DevicePause(int Milliseconds);
inline QString DeviceText(const char *Id) { return DeviceHost().Text(Id); }
TFBConnection &DeviceConnection();
TFBTransaction *DeviceDefaultTransaction();
int DeviceCurrentPatient();
void ReportDeviceDbError(const EFBError &E);
void DevicePeriodStored(TDevicePeriodQuery Query);

// NULL for an empty text, else the text.
void SetTextOrNull(TFBParam &Param, const QString &Text);
