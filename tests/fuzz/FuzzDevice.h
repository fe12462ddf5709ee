#pragma once

// What the device targets drive a device object with: a channel that hands over the fuzzer's
// bytes as the device's replies, and a host without a user or a database.

#include "qvu/io/QvuAbstract.h"
#include "vitalog/devices/UntDeviceHost.h"

#include <QByteArray>

#include <stdexcept>

// Hands Data over in pieces of Piece bytes, one per Recv, as a serial line does; swallows what
// is sent. Once everything was handed over it is closed, so that no wait of the protocol runs
// out its time.
class TFuzzChannel : public TChannel
{
public:
    TFuzzChannel(const QByteArray &Data, int Piece) : FData(Data), FPiece(Piece > 0 ? Piece : 1) {}
    using TChannel::Recv;
    using TChannel::Send;

    void Connect(const QString &) override { SetConnected(true); }
    void Disconnect() override { SetConnected(false); }
    void Send(const char *, int) override {}
    void Recv(QByteArray &Buffer) override
    {
        if (FPos >= FData.size()) {
            SetConnected(false);
            return;
        }
        Buffer.append(FData.mid(FPos, FPiece));
        FPos += FPiece;
    }
    QByteArray RecvWait(unsigned) override
    {
        QByteArray b;
        Recv(b);
        return b;
    }
    int InQueue() override { return int(std::max<qsizetype>(0, FData.size() - FPos)); }
    int OutQueue() override { return 0; }
    void FlushOutQueue() override {}

private:
    QByteArray FData;
    qsizetype FPiece;
    qsizetype FPos = 0;
};

// Answers every question with its default, shows nothing, never pauses; there is no database.
class TFuzzDeviceHost : public TDeviceHost
{
public:
    TFuzzDeviceHost() { SetDeviceHost(this); }
    ~TFuzzDeviceHost() override { SetDeviceHost(nullptr); }

    QString Text(const char *Id) override { return QString::fromLatin1(Id); }
    TFBConnection &Connection() override { throw std::logic_error("no database while fuzzing"); }
    TFBTransaction *DefaultTransaction() override { return nullptr; }
    int CurrentPatient() override { return 0; }
    void ReportDbError(const EFBError &) override {}
    void PeriodStored(TDevicePeriodQuery) override {}
    int MsgBox(const QString &, unsigned, QWidget *) override { return 0; }
    int MsgBox2(const QString &, const QString &, const QString &, unsigned, QWidget *) override { return 0; }
    void PushPopupMsg(const QString &, QWidget *) override {}
    void ReplacePopupMsg(const QString &) override {}
    void PopPopupMsg() override {}
    void BeginBusy() override {}
    void EndBusy() override {}
    void Beep() override {}
    void ShowTransferWindow() override {}
    void ShowTransferCountdown(int) override {}
    void ShowTransferReading() override {}
    void CloseTransferWindow() override {}
    bool ConversationCancelled() override { return false; }
    void Pause(int) override {}
    void ConversationPass() override {}
};
