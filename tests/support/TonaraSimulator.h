#pragma once

// A Tonara or Kalemo home blood-pressure monitor on a pseudo-terminal (or behind the fake FTDI
// driver). On the request STX "CPC" ETX it waits for the START/STOP button (ButtonDelayMs),
// then sends its records of 32 characters (RecordDelayMs between them) and the trailer: the
// model code, two blanks and "21". The records are built here by hand, independent of the code
// under test.

#include "support/PtySimulator.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <mutex>

struct TSimReadingTon
{
    int Sys = 120;
    int Dia = 80;
    int Puls = 70;
    int Err = 0;
    int IHB = 0;
    int Month = 1;
    int Day = 1;
    int Hour = 8;
    int Minute = 0;
};

class TTonaraSimulator : public TPtySimulator
{
public:
    TTonaraSimulator();
    ~TTonaraSimulator() override;

    void SetReadings(const QList<TSimReadingTon> &Readings);
    void SetModel(const QByteArray &ModelCode); // "KT4420" by default
    void SetButtonDelay(int Milliseconds);      // before the first record, default 10
    void SetRecordDelay(int Milliseconds);      // between records, default 0

    // Faults: records (0-based) whose check value is off, no trailer, no answer at all, and a
    // monitor that keeps sending its records again and again without a trailer until the
    // simulator stops.
    void SetBadChecks(const QSet<int> &Records);
    void SetMissingTrailer(bool On);
    void SetSilent(bool On);
    void SetEndlessStream(bool On);

    int Requests() const; // requests received

    // The 32-character record and the 10-character trailer.
    static QByteArray Record(const TSimReadingTon &R, bool BadCheck = false);
    static QByteArray Trailer(const QByteArray &ModelCode);

protected:
    void Process(QByteArray &Pending) override;

private:
    mutable std::mutex FStateLock;
    QList<TSimReadingTon> FReadings;
    QByteArray FModel = "KT4420";
    int FButtonDelay = 10;
    int FRecordDelay = 0;
    QSet<int> FBadChecks;
    bool FMissingTrailer = false;
    bool FSilent = false;
    bool FEndless = false;
    int FRequests = 0;
};
