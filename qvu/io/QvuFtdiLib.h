#pragma once

// FTDI's D2XX driver library, bound at run time from libftd2xx.so (or the file named by the
// environment variable FTD2XX_LIBRARY), so the program runs on machines without it. One
// program-wide open device with one pair of 64 KiB buffers: at most one FTDI device is open
// at a time. Failing driver calls return their status and are reported at once through
// FtdiReportProc (ReportFtdiError); the layer itself never shows a window.
//
// TFTDIPort is the channel over that device, opened by serial number.

#include "qvu/io/QvuAbstract.h"

#include <cstdint>

// Types as the vendor's Linux header defines them.
using FT_STATUS = std::uint32_t; // ULONG
using FT_HANDLE = void *;

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_OTHER_ERROR = 17;

constexpr int FtdiBufferSize = 65536;

bool FtdiLibLoaded();
// Loads the library unless loaded; a missing library leaves it unloaded, quietly.
void LoadFtdiLib();
void UnloadFtdiLib();
// The library loaded for a scope and unloaded when it ends, also on an error.
class TFtdiLibScope
{
public:
    TFtdiLibScope() { LoadFtdiLib(); }
    ~TFtdiLibScope() { UnloadFtdiLib(); }
    TFtdiLibScope(const TFtdiLibScope &) = delete;
    TFtdiLibScope &operator=(const TFtdiLibScope &) = delete;
};
// Without the library every routine below returns FT_OTHER_ERROR (or nothing read or
// written) and reports nothing: the driver is not installed, which is no failure.

// Counts the attached devices into FtdiDeviceCount.
FT_STATUS GetFTDeviceCount();
int FtdiDeviceCount();
// Reads the serial number of device Index into FtdiLastSerialNo.
FT_STATUS GetFTDeviceSerialNo(int Index);
QByteArray FtdiLastSerialNo();
// Opens the device with this serial number (at most 49 characters used); not reported.
FT_STATUS OpenFtdiBySerial(const QByteArray &SerNo);
FT_STATUS CloseFtdiDevice();
// Reads up to Count bytes into FtdiInputBuffer; returns the number read.
int ReadFtdiBuffer(int Count);
// Writes Count bytes from FtdiOutputBuffer; returns the number written.
int WriteFtdiBuffer(int Count);
char *FtdiInputBuffer();
char *FtdiOutputBuffer();
// Status of the last read or write.
FT_STATUS FtdiLastStatus();
// The line settings the two setting calls use.
void SetFtdiPendingLine(int BaudRate, unsigned char WordLength, unsigned char StopBits, unsigned char Parity);
FT_STATUS SetFtdiBaudRate();
FT_STATUS SetFtdiDataCharacteristics();
FT_STATUS SetFtdiTimeouts(unsigned ReadTimeout, unsigned WriteTimeout);

// Where the layer's failures go: a driver call's as Text (the operation directly followed by
// the status text) with an empty Detail, a device that cannot be opened as "FTDI Driver
// Error" with the detail "Device not found: " and its serial number. Null: reported nowhere
// (console programs). The user-interface layer shows them as error boxes (QvuMisc.h).
using TFtdiReportProc = void (*)(const QString &Text, const QString &Detail);
extern TFtdiReportProc FtdiReportProc;
// For a non-zero status: Operation directly followed by the status text to FtdiReportProc.
void ReportFtdiError(const QString &Operation, FT_STATUS Status);
// " - Invalid handle..." and so on; for an unknown status " - Unknown status <n>...".
QString FtdiStatusText(FT_STATUS Status);

class TFTDIPort : public TChannel
{
public:
    explicit TFTDIPort(TLogger *Logger = nullptr);
    // Does not close the device: callers disconnect first.
    ~TFTDIPort() override;

    using TChannel::Recv;
    using TChannel::Send;

    const QByteArray &SerNo() const { return FSerNo; }

    // The USB channel has no connect string: raises EChannelError.
    void Connect(const QString &ConnectString) override;
    // Opens the device with this serial number and sets the line (D2XX coding: 8 data bits
    // as 8, one or two stop bits as 0 or 2, no parity as 0), read time-out 50 ms. A device
    // that cannot be opened is reported ("FTDI Driver Error", FtdiReportProc) and leaves the
    // channel not connected.
    void Connect(const QByteArray &SerNo, int Baud, int DataBits, int Parity, int StopBits);
    void Disconnect() override;
    void Send(const char *Buffer, int Length) override; // not logged
    // Pauses RecvDelay ms, then reads what arrived (at most 255 bytes).
    void Recv(QByteArray &Buffer) override;
    QByteArray RecvWait(unsigned TimeoutMilliseconds) override; // always empty at once
    int InQueue() override { return 0; }
    int OutQueue() override { return 0; }
    void FlushInQueue() override;
    void FlushOutQueue() override;

    // The pause before each read, 50 ms; tests shorten it.
    static unsigned RecvDelay();
    static void SetRecvDelay(unsigned Milliseconds);

private:
    QByteArray FSerNo;
};
