#pragma once

// The device host of the device tests: records what the user would have been asked or shown
// (boxes, popup texts, busy cursor, the transfer window, beeps), answers from a script, and
// stands in for the program's data where a test gives its own (current patient, default
// transaction, database-error reports, period refreshes). Texts come from the program's table
// as the program's host gives them. Installed while it lives.

#include "vitalog/devices/UntDMDeviceHost.h"

#include <QList>
#include <QStringList>
#include <QThread>

#include <functional>

class TRecordingDeviceHost : public TDMDeviceHost
{
public:
    struct TBox
    {
        QString Text;
        QString Text2; // empty for MsgBox
        unsigned Flags = 0;
    };

    TRecordingDeviceHost() { SetDeviceHost(this); }
    ~TRecordingDeviceHost() override { SetDeviceHost(nullptr); }

    // ---- What the user saw ----------------------------------------------------------------
    QList<TBox> Boxes;
    int BoxAnswer = IDOK;
    std::function<void()> OnBox; // runs while a box is "open" (the user acts meanwhile)
    // Every popup text as it was shown (pushed or replaced), and how many are open.
    QStringList Popups;
    int OpenPopups = 0;
    int Busy = 0;     // the busy cursor's depth now
    int MaxBusy = 0;  // and the deepest it went
    int Beeps = 0;
    // The transfer window: how often it opened, whether it is open, the count-down values
    // shown in order (repeats dropped) and whether "Reading data..." was shown.
    int TransferWindows = 0;
    bool TransferOpen = false;
    QList<int> Countdowns;
    bool TransferReading = false;
    // The program's own "Transfer Data" window is shown as well (TransferWindow()), and its
    // Cancel ends the transfer unless CancelTransfer answers.
    bool RealTransferWindow = false;
    // Asked in every pass and between the steps of a read-out: true cancels. Without it the
    // program's progress window answers (its Cancel button, when a read-out shows it).
    std::function<bool()> CancelTransfer;
    // The pauses of the protocols; by default the thread sleeps as long as asked.
    QList<int> Pauses;
    std::function<void(int Milliseconds)> OnPause;
    // The conversations' pass calls (receive passes and pauses); the program's host's own work
    // (the activity bar) runs on as well.
    int PassCalls = 0;

    // ---- The program's data ---------------------------------------------------------------
    TFBConnection *ConnectionOf = nullptr; // null: the program's (data module)
    TFBTransaction *Default = nullptr;
    int Patient = 0;
    int DbErrors = 0;
    QList<TDevicePeriodQuery> Refreshed;
    bool RefreshPeriods = false; // the program's refresh of the period query runs as well

    TFBConnection &Connection() override { return ConnectionOf ? *ConnectionOf : TDMDeviceHost::Connection(); }
    TFBTransaction *DefaultTransaction() override { return Default; }
    int CurrentPatient() override { return Patient; }
    void ReportDbError(const EFBError &) override { ++DbErrors; }
    void PeriodStored(TDevicePeriodQuery Query) override
    {
        Refreshed.append(Query);
        if (RefreshPeriods)
            TDMDeviceHost::PeriodStored(Query);
    }

    int MsgBox(const QString &Text, unsigned Flags, QWidget *) override
    {
        Boxes.append({Text, QString(), Flags});
        if (OnBox)
            OnBox();
        return BoxAnswer;
    }
    int MsgBox2(const QString &Text, const QString &Text2, const QString &, unsigned Flags, QWidget *) override
    {
        Boxes.append({Text, Text2, Flags});
        if (OnBox)
            OnBox();
        return BoxAnswer;
    }
    void PushPopupMsg(const QString &Text, QWidget *) override
    {
        Popups.append(Text);
        ++OpenPopups;
    }
    void ReplacePopupMsg(const QString &Text) override
    {
        Popups.append(Text);
        if (OpenPopups == 0)
            OpenPopups = 1;
    }
    void PopPopupMsg() override { OpenPopups = std::max(0, OpenPopups - 1); }
    void BeginBusy() override { MaxBusy = std::max(MaxBusy, ++Busy); }
    void EndBusy() override { Busy = std::max(0, Busy - 1); }
    void Beep() override { ++Beeps; }

    void ShowTransferWindow() override
    {
        ++TransferWindows;
        TransferOpen = true;
        if (RealTransferWindow)
            TDMDeviceHost::ShowTransferWindow();
    }
    void ShowTransferCountdown(int Seconds) override
    {
        if (Countdowns.isEmpty() || Countdowns.last() != Seconds)
            Countdowns.append(Seconds);
        TDMDeviceHost::ShowTransferCountdown(Seconds); // nothing without the real window
    }
    void ShowTransferReading() override
    {
        TransferReading = true;
        TDMDeviceHost::ShowTransferReading();
    }
    void CloseTransferWindow() override
    {
        TransferOpen = false;
        TDMDeviceHost::CloseTransferWindow();
    }
    bool ConversationCancelled() override
    {
        return CancelTransfer ? CancelTransfer() : TDMDeviceHost::ConversationCancelled();
    }

    void ConversationPass() override
    {
        ++PassCalls;
        TDMDeviceHost::ConversationPass();
    }

    void Pause(int Milliseconds) override
    {
        Pauses.append(Milliseconds);
        if (OnPause)
            OnPause(Milliseconds);
        else if (Milliseconds > 0)
            QThread::msleep(static_cast<unsigned long>(Milliseconds));
    }
};
