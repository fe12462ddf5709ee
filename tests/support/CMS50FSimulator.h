#pragma once

// A pulse-oximetry recorder that speaks the CMS50F protocol, on a pseudo-terminal, with the
// reply layout of the recorder family's published protocol description and real recorders.
//
// It decodes the program's 9-byte frames (type 0x7D for a command, 0x04 for the user field;
// high-bit byte; seven data bytes with bit 7 set), keeps a clock, a user field and one
// recording, and answers with packages: the package type, the high-bit byte (bit 7 always
// set, bit n the bit 7 of data byte n), then the data bytes, each with bit 7 set. By request:
//
//   0xA4 storage length  0x08, 8 bytes: user, segment, the length (twice the samples) as four
//                        bytes little-endian
//   0xA5 start time      0x07, 8 bytes: user, segment, century, year, month, day; then
//                        0x12, 8 bytes: user, segment, hour, minute, second, 0
//   0xA6 storage data    packets 0x0F, 8 bytes: three (SpO2, pulse) pairs; the last packet
//                        filled with 0; streamed, then silence; 0xA7 arriving meanwhile
//                        ends the stream after the packet being sent
//   0xA8 model           two packages 0x02, 9 bytes: index (0, then 0xFF), six characters
//   0xA9 maker           0x03, 9 bytes: seven characters
//   0xAA user            0x04, 9 bytes: seven characters
//   0xA2, 0xA7           0x0C, 2 bytes
//   0xA3                 0x0A, 4 bytes: two zero bytes
//   0xAE, 0xB1, 0xB2 and anything else (the user field too): command feedback 0x0B, 4 bytes:
//                        the command, the reason (0 done, 5 unknown command)
//
// Texts are C strings: NUL-terminated and NUL-filled (SetBlankPadding: blanks instead). Fault
// switches make it cut its replies short, report month 13, send no samples or never stop
// sending.
//
//     TCMS50FSimulator sim;
//     sim.SetRecording(QDateTime(QDate(2019, 3, 2), QTime(8, 5, 9)), samples);
//     sim.Start();
//     dev.Channel()->Connect(sim.SlavePath(), 115200, 8, paNone, sb1);

#include "support/PtySimulator.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

class TCMS50FSimulator : public TPtySimulator
{
public:
    // One stored second: SpO2 (127 = no value) and pulse (255 = no value).
    struct TSample
    {
        quint8 O2;
        quint8 Puls;
    };
    // A decoded frame the simulator received: its type and the seven values with bit 7
    // restored from the high-bit byte (for a command, Values[0] is its code).
    struct TFrame
    {
        quint8 Type;
        quint8 High;
        quint8 Values[7];
    };

    TCMS50FSimulator();
    ~TCMS50FSimulator() override;

    // Identity texts: the maker (up to 7 characters) and the model (up to 6 characters in the
    // first package, the rest in the second).
    void SetIdentity(const QByteArray &Maker, const QByteArray &Model);
    // Texts filled with blanks instead of NULs.
    void SetBlankPadding(bool On);
    void SetUser(const QByteArray &User); // up to seven characters as the recorder holds them
    QByteArray User() const;
    void SetRecording(const QDateTime &Start, const QList<TSample> &Samples);
    // The storage stream as raw bytes, sent as it is instead of the encoded recording.
    void SetRawStorage(const QByteArray &Bytes);
    // The clock as the last date and time frames set it (invalid before).
    QDateTime Clock() const;
    bool Deleted() const;

    // Fault switches.
    void SetShortReplies(int Bytes);   // every reply (its packages together) cut to that many bytes (-1: off)
    void SetMonth13(bool On);          // the start time reports month 13
    void SetNoData(bool On);           // the storage request brings nothing
    void SetEndlessStream(bool On);    // the storage stream never ends (until Stop)

    // Every frame received so far, in order.
    QList<TFrame> Frames() const;
    // Waits until at least Count frames were received; false on time-out.
    bool WaitForFrames(int Count, int TimeoutMilliseconds = 2000) const;

    // A package: Type, the high-bit byte, the data bytes each with bit 7 set.
    static QByteArray Package(quint8 Type, const QByteArray &Data);
    // The 8-byte packets 0x0F of the samples (the last packet filled with 0).
    static QByteArray EncodeStorage(const QList<TSample> &Samples);

protected:
    void Process(QByteArray &Pending) override;

private:
    void Answer(const TFrame &Frame);
    void Send(QByteArray Bytes);
    void StreamStorage();
    // Text cut or filled to Length characters (NUL or blank), under FStateLock.
    QByteArray Padded(const QByteArray &Text, int Length) const;

    mutable std::mutex FStateLock;
    mutable std::condition_variable FFramesChanged;
    QByteArray FMaker = "ORVANA";
    QByteArray FModel = "QX71";
    QByteArray FUser;
    bool FBlankPadding = false;
    QDateTime FStart;
    QList<TSample> FSamples;
    QByteArray FRawStorage;
    bool FUseRawStorage = false;
    quint8 FDate[5] = {}; // century, year, month, day, weekday of the last date frame
    quint8 FTime[3] = {};
    bool FClockSet = false;
    bool FDeleted = false;
    int FShortReplies = -1;
    bool FMonth13 = false;
    bool FNoData = false;
    bool FEndless = false;
    QList<TFrame> FFrames;
    QByteArray FHeldInput; // received while a stream ran, answered after it
};
