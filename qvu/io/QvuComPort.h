#pragma once

// The serial-port channel on termios: exclusive, raw, polled without blocking.
// Port names: an absolute path is opened as it is; "COMn" goes through the COM port map
// of the settings (ComPortDevicePath); any other name is taken below /dev.

#include "qvu/io/QvuAbstract.h"

#include <QStringList>

enum TParity { paNone, paOdd, paEven, paMark, paSpace };
enum TStopBits { sb1, sb15, sb2 };

// "N", "O", "E", "M", "S" and "1", "1.5", "2".
QString ParityText(TParity Parity);
QString StopBitsText(TStopBits StopBits);

QVU_DECLARE_ERROR(EComPortError, EChannelError);

class TComPort : public TChannel
{
public:
    explicit TComPort(TLogger *Logger = nullptr);
    ~TComPort() override;

    using TChannel::Connect;
    using TChannel::Recv;
    using TChannel::Send;

    int Handle() const { return FHandle; } // -1 while closed
    const QString &ComPort() const { return FComPort; }

    // "device[,baud[,databits[,parity[,stopbits]]]]", e.g. "COM3,9600,8,N,2".
    void Connect(const QString &ConnectString) override;
    void Connect(const QString &Device, int BaudRate, int DataBits, TParity Parity, TStopBits StopBits);
    void Disconnect() override;
    void Send(const char *Buffer, int Length) override;
    void Recv(QByteArray &Buffer) override;
    QByteArray RecvWait(unsigned TimeoutMilliseconds) override;
    int InQueue() override;
    int OutQueue() override;
    void FlushInQueue() override;
    void FlushOutQueue() override;

    bool DtrStatus();
    void SetDtrStatus(bool On);
    bool RtsStatus();
    void SetRtsStatus(bool On);
    bool CtsStatus();
    bool DsrStatus();
    bool DcdStatus();
    bool RingStatus();

    // How long Send waits for room in the driver's output queue before it gives up, in ms
    // (5000); tests shorten it.
    static int SendStallTimeout();
    static void SetSendStallTimeout(int Milliseconds);

private:
    [[noreturn]] void RaiseOsError(const QString &Prefix, int Code);
    void SetModemLine(int Line, bool On);
    bool ModemLine(int Line);

    int FHandle = -1;
    QString FComPort;
};

// Opens the port for an automatic port search (Connect with the line settings). A port that
// cannot be opened, or that opens but refuses its line settings (a device that is no serial
// line), is closed again and gives false; its error is not raised, so the search goes on.
bool ConnectForSearch(TComPort &Port, const QString &Device, int BaudRate, int DataBits, TParity Parity,
                      TStopBits StopBits);

class TSettings;

// The device path a port name stands for: an absolute path as it is; "COMn" (any case) by
// the entry "COMn" of section "SerialPorts" in Store (null: the per-user program store,
// AppRegSettings), default /dev/ttyS<n-1>; any other name below /dev.
QString ComPortDevicePath(const QString &PortName, TSettings *Store = nullptr);

// The serial ports of the machine: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* in natural order.
// The environment variable QVU_SERIAL_PORTS (paths separated by ":"), when set, replaces the
// scan: tests put pseudo-terminals into automatic port searches with it.
void GetComPortList(QStringList &Strings);
