#pragma once

// The four-cuff ABI/PWV device (USB HID 04D8:FE12) in process, behind the HID transport
// interface of qvu/io: install it with SetHidTransport(&fake) and the program's controllers
// find it, open it (each opener gets every input report) and write commands to it.
//
// It behaves as the device is described:
// - each cuff message goes out once, in one report, and that cuff then waits for its own
//   acknowledgement ("CAR", "CAL", "CBR", "CBL") before its next message; the other cuffs go
//   on meanwhile, so one report may carry messages of several cuffs and the next report may
//   carry another cuff's message while the first is still unanswered;
// - 0xB0, 0xC0, 0xF1, 0xF2 and pulse-wave records are answered by "CLR", and the device sends
//   nothing more until it comes; "CLR" clears every wait, "STP" and "TEST OFF" also the queue;
// - blocks without news carry the unlisted code 0x00; while it waits for nothing and has
//   nothing to tell, the device sends a report without news every NoNewsIntervalMs;
// - unplugged, it is no longer listed and every handle opened before fails for good (ENODEV),
//   also after it is plugged in again: only a new opening reaches it then.
// It answers STR (the ABI script), STP and TEST OFF (stop, queue emptied), CLR, TEST ON and
// TEST PWV (pressure messages of every cuff), the PWV command (the PWV script) and its own start
// key (PressStartKey), logs every command it receives, and can be made to refuse opening or
// writing. Its block builders make well-formed (or, on request, broken) messages for the
// decoding tests.
//
//     TFakeAbiDevice dev;
//     SetHidTransport(&dev);
//     dev.Queue(TFakeAbiDevice::LeftArm, TFakeAbiDevice::Result(TFakeAbiDevice::LeftArm, 40, 80, 70, 93));
//     ...
//     SetHidTransport(nullptr);

#include "qvu/io/QvuHid.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class TFakeAbiDevice : public THidTransport
{
public:
    // The cuffs in the order of their blocks in a report.
    enum TCuff { RightArm, LeftArm, RightLeg, LeftLeg };

    static constexpr quint16 VendorId = 0x04D8;
    static constexpr quint16 ProductId = 0xFE12;
    static constexpr int NoNewsIntervalMs = 100;

    TFakeAbiDevice();
    ~TFakeAbiDevice() override;
    TFakeAbiDevice(const TFakeAbiDevice &) = delete;
    TFakeAbiDevice &operator=(const TFakeAbiDevice &) = delete;

    // ---- transport ----
    QList<THidDeviceInfo> Enumerate(quint16 VendorId, quint16 ProductId) override;
    std::unique_ptr<THidHandle> Open(const THidDeviceInfo &Device, int &Error) override;

    // ---- the device ----
    void Plug();
    // Gone: listing finds nothing, reads and writes of the open handles fail (ENODEV), also
    // after Plug.
    void Unplug();
    bool Plugged() const;
    void SetProduct(const QString &Product); // default "Orvana Ankora ABI-PWV"
    QString Product() const;
    // Opening fails with this error (0: opens).
    void SetOpenError(int Error);
    // Writes fail with this error (0: they work).
    void SetWriteError(int Error);
    // The pause of the reports without news (0: none; for tests of the transport alone).
    void SetNoNewsInterval(int Milliseconds);
    int OpenHandles() const;
    // Reports sent but not yet read by every opener.
    int QueuedReports() const;
    // Reports sent to the handles open now, each counted once per handle since it was opened
    // (with one opener: what its reader must have read).
    int ReportsSentToOpeners() const;

    // Every command received, as text (report id and the zero padding removed; the PWV
    // command keeps its final 0x03).
    QStringList Commands() const;
    void ClearCommands();
    // The whole output reports as written (65 bytes each).
    QList<QByteArray> RawReports() const;

    // ---- script ----
    // Queues one cuff message; it goes out in a report as soon as the device is not waiting.
    void Queue(TCuff Cuff, const QByteArray &Block);
    // Queues a pulse-wave record (a whole report; acknowledged by "CLR").
    void QueueRecord(const QByteArray &Record);
    // Sends a report at once, whatever the device waits for (injections of broken reports).
    void SendReport(const QByteArray &Report);
    // The device's own start key: "B0" in the right-arm block (ABI with PWV) or "B1" in every
    // block (ABI alone), then the ABI script once the program answered (CLR, or the four
    // cuff acknowledgements of B1).
    void PressStartKey(bool Pwv);
    // Messages not yet sent.
    int Pending() const;
    // Whether the device waits for an acknowledgement.
    bool Waiting() const;
    // Reports without news sent so far.
    int NoNewsReports() const;
    // The last report sent (64 bytes), empty before the first.
    QByteArray LastReport() const;

    // What STR starts: per cuff, the messages in order (default: DefaultAbiScript()).
    using TScript = QList<QPair<TCuff, QByteArray>>;
    void SetAbiScript(const TScript &Script);
    // What the PWV command starts (default: none).
    void SetPwvScript(const TScript &Script, const QList<QByteArray> &Records = {});
    // Whether TEST PWV makes the cuffs send pressure messages (default true).
    void SetTestBData(bool Value);
    // The pressures of the last PWV command (right arm, left arm, right leg, left leg), -1 before.
    QList<int> PwvPressures() const;

    // A plain measurement: every cuff inflates (0x40 up to 0x41), sends three oscillation
    // samples and its result (arms 120/80, legs 130/80).
    static TScript DefaultAbiScript();

    // ---- builders (16-character blocks, 64-character reports) ----
    static QByteArray Tag(TCuff Cuff); // "AR", "AL", "BR", "BL"
    // Tag, two hex digits of Code, then Payload, padded with "0" to 16 characters.
    static QByteArray Block(TCuff Cuff, int Code, const QByteArray &Payload = QByteArray());
    static QByteArray Filler(TCuff Cuff);
    // 0x40 below 256, else 0x41; Mismatch makes the repeated pressure digits differ.
    static QByteArray Pressure(TCuff Cuff, int MmHg, bool Mismatch = false);
    // 0x50 below 256, else 0x51; Step in 1/64 s; BadCheck makes the check byte wrong.
    static QByteArray Sample(TCuff Cuff, int MmHg, int Amplitude, int Step, bool BadCheck = false);
    static QByteArray Result(TCuff Cuff, int PP, int Dia, int Puls, int Map, int Arr = 0, bool BadCheck = false);
    static QByteArray TransitTime(TCuff Cuff, int PA, int PL, int Milliseconds, bool BadCheck = false);
    // A status code without payload (0x69, 0x81, 0x84, 0xB0, 0xB1, 0xC0, 0xF1, 0xF2 ...).
    static QByteArray Code(TCuff Cuff, int Code);
    // "T", "U", "V" or "W" for right arm, left arm, right leg, left leg, twenty samples of three
    // hex digits (0..4095) and their XOR.
    static QByteArray PwaRecord(TCuff Cuff, const QList<int> &Samples, bool BadCheck = false);
    // Four blocks in report order (fillers for empty ones).
    static QByteArray Report(const QByteArray &RightArmBlock, const QByteArray &LeftArmBlock,
                             const QByteArray &RightLegBlock, const QByteArray &LeftLegBlock);

private:
    class THandle;
    friend class THandle;
    struct TItem
    {
        int Cuff; // -1 for a pulse-wave record
        QByteArray Data;
    };

    int WriteFromHandle(THandle *Handle, const QByteArray &Report);
    // Sends what the cuffs may send now (FLock held).
    void PumpLocked();
    void BroadcastLocked(const QByteArray &Report);
    void HandleCommandLocked(const QByteArray &Command);
    void QueueScriptLocked(const TScript &Script);
    bool WaitingLocked() const;
    void ClearWaitsLocked();
    // The reports without news, from a thread of the device.
    void NoNewsLoop();
    // The acknowledgement a message needs: "CAR" ... for cuff codes, "CLR" for the others,
    // none for unlisted codes.
    static QByteArray AckFor(int Cuff, const QByteArray &Data);

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FPlugged = true;
    bool FStopping = false;
    QString FProduct = QStringLiteral("Orvana Ankora ABI-PWV");
    int FOpenError = 0;
    int FWriteError = 0;
    int FNoNewsIntervalMs = NoNewsIntervalMs;
    QList<THandle *> FHandles; // the live ones
    QStringList FCommands;
    QList<QByteArray> FRawReports;
    std::deque<TItem> FQueue;
    QByteArray FCuffAwaits[4]; // per cuff: the acknowledgement it waits for, empty for none
    bool FAwaitsClr = false;   // the whole device waits for "CLR"
    bool FStartPending = false; // the start key was pressed: the ABI script follows the answer
    QByteArray FLastReport;
    int FNoNewsReports = 0;
    std::chrono::steady_clock::time_point FLastSent = std::chrono::steady_clock::now();
    TScript FAbiScript;
    TScript FPwvScript;
    QList<QByteArray> FPwvRecords;
    bool FTestBData = true;
    QList<int> FPwvPressures{-1, -1, -1, -1};
    std::thread FNoNewsThread;
};
