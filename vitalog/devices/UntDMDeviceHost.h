#pragma once

// The program's device host: the device units' data from the main data module (DMMain,
// vitalog/core/UntDMMain.h) and their questions, reports and windows through the shared
// dialogs (qvu/ui), the "Transfer Data" window (FrmPressStartKey.h) and the progress window
// of a read-out (FrmProgress_NX.h). Without a data module the texts follow the program's
// translation module (DmLangQvu_NX), a failed store is not reported, and there is no
// connection, current patient or default transaction.

#include "vitalog/devices/UntDeviceHost.h"

#include <memory>

class TFrmPressStartKey;
class TQxcActivityBar;

class TDMDeviceHost : public TDeviceHost
{
public:
    TDMDeviceHost();
    ~TDMDeviceHost() override;

    QString Text(const char *Id) override;
    TFBConnection &Connection() override;
    TFBTransaction *DefaultTransaction() override;
    int CurrentPatient() override;
    void ReportDbError(const EFBError &E) override;
    void PeriodStored(TDevicePeriodQuery Query) override;

    int MsgBox(const QString &Text, unsigned Flags, QWidget *Owner = nullptr) override;
    int MsgBox2(const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags,
                QWidget *Owner = nullptr) override;
    void PushPopupMsg(const QString &Text, QWidget *Owner = nullptr) override;
    void ReplacePopupMsg(const QString &Text) override;
    void PopPopupMsg() override;
    void BeginBusy() override;
    void EndBusy() override;
    void Beep() override;

    void ShowTransferWindow() override;
    void ShowTransferCountdown(int Seconds) override;
    void ShowTransferReading() override;
    void CloseTransferWindow() override;
    // The transfer window's Cancel, else the program's progress window's (FrmProgress_NX.h).
    bool ConversationCancelled() override;

    // Sleeps in short slices, moving the activity bar between them.
    void Pause(int Milliseconds) override;
    // Steps and repaints the activity bar (SetDeviceActivityBar) at most once per 50 ms.
    void ConversationPass() override;

    // The "Transfer Data" window while it is shown (null otherwise).
    TFrmPressStartKey *TransferWindow() const { return FWindow.get(); }

private:
    std::unique_ptr<TFrmPressStartKey> FWindow;
};

// The bar of the activity window a recorder conversation shows (null: none). The window sets
// it while it exists; the program's host moves it on the conversation's passes.
void SetDeviceActivityBar(TQxcActivityBar *Bar);
TQxcActivityBar *DeviceActivityBar();
