#pragma once

// A pulse-oximetry recorder that speaks the CMS50F protocol, on a pseudo-terminal.
//
// It decodes the program's 9-byte frames (type, high-bit byte, seven data bytes with bit 7
// set), keeps a clock, a user field and one recording, answers the identity, length,
// start-time and user requests, streams the recording as 8-byte packets on request and then
// falls silent. Fault switches make it answer short, report month 13, send no samples or
// never stop sending.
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
    // first reply frame, the rest in the second).
    void SetIdentity(const QByteArray &Maker, const QByteArray &Model);
    void SetUser(const QByteArray &User); // seven characters as the recorder holds them
    QByteArray User() const;
    void SetRecording(const QDateTime &Start, const QList<TSample> &Samples);
    // The storage stream as raw bytes, sent as it is instead of the encoded recording.
    void SetRawStorage(const QByteArray &Bytes);
    // The clock as the last date and time frames set it (invalid before).
    QDateTime Clock() const;
    bool Deleted() const;

    // Fault switches.
    void SetShortReplies(int Bytes);   // every reply cut to that many bytes (-1: off)
    void SetMonth13(bool On);          // the start time reports month 13
    void SetNoData(bool On);           // the storage request brings nothing
    void SetEndlessStream(bool On);    // the storage stream never ends (until Stop)

    // Every frame received so far, in order.
    QList<TFrame> Frames() const;
    // Waits until at least Count frames were received; false on time-out.
    bool WaitForFrames(int Count, int TimeoutMilliseconds = 2000) const;

    // The 8-byte packets of the samples (the last packet filled with missing values).
    static QByteArray EncodeStorage(const QList<TSample> &Samples);

protected:
    void Process(QByteArray &Pending) override;

private:
    void Answer(const TFrame &Frame);
    void Send(QByteArray Bytes);
    void StreamStorage();

    mutable std::mutex FStateLock;
    mutable std::condition_variable FFramesChanged;
    QByteArray FMaker = "ORVANA";
    QByteArray FModel = "QX71";
    QByteArray FUser = "       ";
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
};
