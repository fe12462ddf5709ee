#pragma once

// The pulse-oximetry recorder that speaks the CMS50F protocol (the firm's QX71): identity,
// clock, user field, recording length and start time, and the read-out of the stored
// SpO2/pulse samples, one per second. 115200 baud, 8 data bits, no parity, 1 stop bit.
//
// The program's frames are 9 bytes: type, high-bit byte, seven data bytes. Every data byte
// travels with bit 7 set; bit n of the high-bit byte carries bit 7 of data byte n + 2. The
// recorder answers with packages of the same make whose length depends on their type; the
// program ignores the types and reads each value at its position over the whole reply (the
// start time's date package and time package: 8 bytes each, hour at 12). Stored samples come
// as 8-byte packets of three (SpO2, pulse) pairs. Texts may end in NULs (C strings).
//
// A device object lives for one read-out, programming run or port search. Every call blocks
// the calling thread with short pauses (the device host's, UntDeviceHost.h). A silent or
// misbehaving recorder never raises and never hangs: replies that are missing or short give
// blanks, 0 or an empty result; only the serial port's own errors (opening it, a vanished
// device) are exceptions.
//
//   TDevCMS50F dev;
//   dev.Channel()->Connect(port, 115200, 8, paNone, sb1);
//   if (dev.IsOrvanaDevice() && dev.AskForStartTime() > 10) { dev.AskForStorageData(); ... }

#include "qvu/core/QvuDateTime.h"
#include "qvu/io/QvuComPort.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TFBConnection;

// The maker and model texts the firm's recorder reports (AskForManufacturer and
// AskForDeviceCompany), compared without case.
inline constexpr char CMS50FExpectedMaker[] = "ORVANA";
inline constexpr char CMS50FExpectedModel[] = "QX71";

// The recorder's marker of a missing SpO2 value, as it arrives in the stored samples.
inline constexpr int CMS50FNoO2Value = 127;

// One sample of the recording.
struct TO2Meas
{
    quint8 O2Val = 0;   // SpO2 in %
    quint8 PulsVal = 0; // pulse per minute; 0 = no value
    TDateTime DateTime = 0;
};
using TO2MeasArray = std::vector<TO2Meas>;

// Progress: samples so far and the expected total.
using TPosProc = std::function<void(int nPos, int nLen)>;

// The waits of the protocol, in milliseconds, and the bounds of the storage read. Tests make
// them short; a program keeps the defaults.
struct TCMS50FTiming
{
    int ReplyWait = 100;       // after a command, before its reply is read
    int PollInterval = 10;     // between two reads of the storage stream
    int SilenceEnd = 1000;     // the storage stream has ended after this much silence
    int MaxReadTime = 300000;  // the storage read stops after this time in any case
    int MaxReadBytes = 1048576; // ... or once it holds this many bytes (393,216 samples)
};

// Channel(): the serial channel, made and owned by the device object; it owns the UDP trace
// logger and traces all traffic.
class TDevCMS50F : public TChannelHolder<TComPort>
{
public:
    TDevCMS50F();
    ~TDevCMS50F();
    TDevCMS50F(const TDevCMS50F &) = delete;
    TDevCMS50F &operator=(const TDevCMS50F &) = delete;

    // The waits of this object (the defaults above).
    const TCMS50FTiming &Timing() const { return FTiming; }
    void SetTiming(const TCMS50FTiming &Value) { FTiming = Value; }

    // The device name: the first six characters of the first reply frame and the first
    // three of the second; 32 blanks without a whole reply. Trailing NULs count as blanks.
    void AskForDeviceCompany(QString &Name);
    // Seven characters, trimmed (trailing NULs too); 32 blanks without a reply.
    void AskForManufacturer(QString &Name);
    // The user field (seven characters in the system's ANSI code page); empty without a reply.
    void GetUser(QString &Name);
    // The start of the recording, also kept in StartTime(); 0 when the reply is short or no
    // valid date and time (StartTime() then stays as it was).
    TDateTime AskForStartTime();
    // The recording's length in samples, also kept in DataLen(); 0 without a reply.
    int AskForStorageDataLength();
    // Reads the stored samples into Measures(), stamped from StartTime() on, until the
    // recorder falls silent (or a bound of the timing is reached). Nothing is sent and
    // Measures() stays as it was while the channel is not connected. When the user cancels
    // (the host's ConversationCancelled, asked on every pass) the recorder is told to stop
    // sending, Measures() is empty and Cancelled() true.
    void AskForStorageData();
    // The last storage read was ended by the user.
    bool Cancelled() const { return FCancelled; }
    // Sets the recorder's clock.
    void SetDateTime(TDateTime Value);
    // Writes the user field: Name left-padded with blanks to seven characters.
    void SetUser(const QString &Name);
    void DeleteStorageData();
    void StopSendingData();
    // True when maker and model are the firm's own (CMS50FExpectedMaker/-Model).
    bool IsOrvanaDevice();

    // Stores the samples of the last read-out as a new SpO2 period of patient PaID in one
    // transaction (BibSpO2.h, O2SaveRecording), has the SpO2 period query refreshed
    // (UntDeviceHost.h) and returns the pe_id; sets StartIndex() and EndIndex(). Database
    // errors reach the caller with nothing stored.
    int SaveToDB(TFBConnection &Connection, int PaID);
    // The same on the host's connection (DeviceConnection, UntDeviceHost.h).
    int SaveToDB(int PaID);
    // The newest SpO2 period of patient PaID that already holds the samples of the last
    // read-out: same start, as many seconds (O2StoredRecording, BibSpO2.h). 0 when there is
    // none or nothing was read.
    int StoredPeriod(TFBConnection &Connection, int PaID) const;

    // The first and the last sample's date-time (0 without samples).
    TDateTime GetPeriodMinDateTime() const;
    TDateTime GetPeriodMaxDateTime() const;

    TDateTime StartTime() const { return FStartTime; }
    int DataLen() const { return FDataLen; }
    const TO2MeasArray &Measures() const { return FMeasures; }
    // The raw bytes of the last storage read.
    const QByteArray &Buf() const { return FBuf; }
    // First and last valid sample, set when a read-out is stored (-1 before, or when no
    // sample is valid).
    int StartIndex() const { return FStartIndex; }
    int EndIndex() const { return FEndIndex; }

    // Progress of the storage read (samples received, DataLen()).
    const TPosProc &OnCurPosChange() const { return FGetCurPos; }
    void SetOnCurPosChange(const TPosProc &Proc) { FGetCurPos = Proc; }
    // Progress of storing a read-out (samples processed, samples in all).
    const TPosProc &OnInsertProgress() const { return FInsertProgress; }
    void SetOnInsertProgress(const TPosProc &Proc) { FInsertProgress = Proc; }

private:
    // Sends a command frame, waits, and returns what has arrived (empty when unconnected).
    QByteArray Exchange(const QByteArray &Frame);
    QByteArray ReadAvailable();
    // A name reply (maker or model), waiting once more after reading; 32 blanks unconnected.
    void AskForIdentity(quint8 Code, QString (*Decode)(const QByteArray &), QString &Name);

    QByteArray FBuf;
    TO2MeasArray FMeasures;
    TDateTime FStartTime = 0;
    int FDataLen = 0;
    TPosProc FGetCurPos;
    TPosProc FInsertProgress;
    int FStartIndex = -1;
    int FEndIndex = -1;
    bool FCancelled = false;
    TCMS50FTiming FTiming;
};

// ---- Frame coding ----------------------------------------------------------------------------

// Command codes of the program.
enum TCMS50FCommand : quint8 {
    cmdStorageDataLength = 0xA4,
    cmdStartTime = 0xA5,
    cmdStorageData = 0xA6,
    cmdStopSendingData = 0xA7,
    cmdDeviceCompany = 0xA8,
    cmdManufacturer = 0xA9,
    cmdGetUser = 0xAA,
    cmdDeleteStorageData = 0xAE,
    cmdSetTime = 0xB1,
    cmdSetDate = 0xB2,
};
inline constexpr quint8 CMS50FCommandType = 0x7D;
inline constexpr quint8 CMS50FUserFrameType = 0x04;
inline constexpr int CMS50FFrameSize = 9;
inline constexpr int CMS50FPacketSize = 8;

// A 9-byte frame: Type, the high-bit byte, then the seven values, each with bit 7 set (a
// value's own bit 7 goes into the high-bit byte).
QByteArray CMS50FEncodeFrame(quint8 Type, const quint8 (&Data)[7]);
// A command frame: 0x7D, 0x81, the code, six zero values.
QByteArray CMS50FCommandFrame(quint8 Code);
// The user frame of SetUser: 0x04, 0x80, then the first seven characters of the left-padded
// name, each as (code - 0x80) modulo 256.
QByteArray CMS50FUserFrame(const QString &Name);
// The value at position Pos of a reply (positions count over the whole reply, frames of 9
// bytes): the byte minus 0x80, with bit 7 restored from the frame's high-bit byte when
// RestoreBit7 is set.
quint8 CMS50FDecodeByte(const QByteArray &Reply, int Pos, bool RestoreBit7 = false);

// The reply decoders of the device object, on a received reply.
int CMS50FDecodeLength(const QByteArray &Reply);         // 0 for a short reply
TDateTime CMS50FDecodeStartTime(const QByteArray &Reply); // 0 for a short or invalid reply
QString CMS50FDecodeDeviceName(const QByteArray &Reply);  // 32 blanks for a short reply
QString CMS50FDecodeManufacturer(const QByteArray &Reply);
QString CMS50FDecodeUser(const QByteArray &Reply);
// The stored samples of a storage stream: three per whole 8-byte packet (trailing bytes are
// dropped), sample s at Start + s seconds; a pulse of 255 becomes 0.
void CMS50FDecodeStorage(const QByteArray &Buf, TDateTime Start, TO2MeasArray &Measures);

// ---- Port search ---------------------------------------------------------------------------

// The first of Ports on which the firm's recorder answers with its device name (a port that
// cannot be opened is skipped); -1 when none does. Timing: the device's waits.
int CMS50FFindDevice(const QStringList &Ports, const TCMS50FTiming &Timing = TCMS50FTiming());
// The same over the machine's serial ports (GetComPortList): the port's name or "".
QString CMS50FFindDevicePort(const TCMS50FTiming &Timing = TCMS50FTiming());
