#pragma once

// An RI-2430 ambulatory blood-pressure recorder on a pseudo-terminal (or behind the fake FTDI
// driver: FakeFtdi::AddDevice(serial, sim.SlavePath())).
//
// It checks every 7-byte command frame (STX "CPC" nn check) and every data frame (STX "DPC"
// length "0" payload check), answers the plan (11, 16), clock (13) and pressure (19) requests,
// streams its readings for 10 (old records, 22 characters) and 17 (new records, 30 characters),
// takes plan (30, 32), clock (31) and pressures (33, 34) from the data frame that follows the
// command and answers each data frame with acceptance or rejection, clears its memory on 12,
// and counts the program's acceptance (SOH "PC30" ACK) and rejection (SOH "PC30" 0x0F) frames.
// Its frames are built here by hand, independent of the code under test.
//
//     TRI2430Simulator sim;
//     sim.SetReadings({{130, 80, 70}, ...});
//     sim.Start();
//     port.Connect(sim.SlavePath(), 9600, 8, paNone, sb2);

#include "support/PtySimulator.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <mutex>

struct TSimReading2430
{
    int Sys = 120;
    int Dia = 80;
    int Puls = 70;
    int Err = 0;
    int Event = 0;
    int IHB = 0;
    QDateTime DateTime;
    qint64 ID = 0;
};

// The plan in wire order: Display, ID, mode code (1..3), Sleep, StartTime1, IntTime1, ...,
// StartTime6, IntTime6, EndTime.
struct TSimPlan2430
{
    int Display = 1;
    qint64 ID = 0;
    int Mode = 1;
    int Sleep = 0;
    int Times[12] = {7, 15, 22, 30, 0, 0, 0, 0, 0, 0, 0, 0};
    int EndTime = 0;
};

class TRI2430Simulator : public TPtySimulator
{
public:
    enum TFault {
        fNone,
        fShortReply,  // the reply lacks its last character
        fBadCheck,    // the check character is off by one
        fWrongHead,   // SOH "99XX" ACK in place of the head
        fSlowHead,    // the reply starts after SlowHeadMs
        fInvalidDate, // month 13 in the clock and in the first reading
        fSilence,     // no reply at all
    };

    TRI2430Simulator();
    ~TRI2430Simulator() override;

    // Recorder state.
    void SetPlan(const TSimPlan2430 &Plan);
    TSimPlan2430 Plan() const;
    void SetClock(const QDateTime &Clock);
    QDateTime Clock() const;
    void SetMaxInflation(int Value);
    int MaxInflation() const;
    int InitInflation() const;
    void SetReadings(const QList<TSimReading2430> &Readings);
    int ReadingCount() const;
    bool MemoryCleared() const;
    // The read-out head's four middle characters ("30PC" by default; "30CP", "50PC").
    void SetReadoutHead(const QByteArray &Head);

    void SetFault(TFault Fault, int SlowHeadMs = 0);
    // Answers after this many ms (the recorder's latency), default 5.
    void SetLatency(int Milliseconds);

    // What the program sent.
    QList<QByteArray> Commands() const;   // every valid command frame, whole
    QList<QByteArray> DataFrames() const; // every data frame, whole
    QList<QByteArray> Replies() const;    // every reply the recorder sent, whole
    int Acceptances() const;
    int Rejections() const;
    int BadFrames() const; // command or data frames with a wrong check or form
    // Both directions in the order they passed, one frame a line: "PC> " what the program
    // sent (commands, data frames, acceptances), "PC< " what the recorder replied; control
    // characters as <STX>, <SOH>, <ACK>, others as <xx>.
    QStringList Traffic() const;
    void ClearLog();

    // The reply frame the recorder sends for a payload: head, STX "DPC", length, "0", payload,
    // check over the characters from position 8.
    static QByteArray ReplyFrame(const QByteArray &Head4, const QByteArray &Payload);
    static QByteArray Hex(qint64 Value, int Digits);
    static QByteArray Record(const TSimReading2430 &R, bool NewFormat, bool InvalidDate);

protected:
    void Process(QByteArray &Pending) override;

private:
    void Answer(int Command);
    void TakeData(const QByteArray &Frame);
    void Send(QByteArray Reply, bool Faulty);

    mutable std::mutex FStateLock;
    TSimPlan2430 FPlan;
    QDateTime FClock;
    int FMaxInflation = 200;
    int FInitInflation = 160;
    QList<TSimReading2430> FReadings;
    bool FCleared = false;
    QByteArray FReadoutHead = "30PC";
    TFault FFault = fNone;
    int FSlowHeadMs = 0;
    int FLatency = 5;
    int FExpectData = 0; // command whose data frame comes next

    QList<QByteArray> FCommands;
    QList<QByteArray> FDataFrames;
    QList<QByteArray> FReplies;
    QStringList FTraffic;
    int FAcceptances = 0;
    int FRejections = 0;
    int FBadFrames = 0;
};
