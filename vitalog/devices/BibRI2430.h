#pragma once

// The RI-2430 ambulatory blood-pressure recorder: programming (plan, clock, cuff pressures,
// clearing the memory), read-out (plan and readings), the automatic port searches, and the
// storing of a read-out as one measurement period.
//
// The device object owns its channel (a TComPort or a TFTDIPort at 9600 baud, 8 data bits,
// no parity, 2 stop bits, made and connected by the caller) and its UDP trace logger (silent
// unless UdpTraceEnabled). It never raises and never hangs for a silent or misbehaving
// recorder: every wait has its bound (Timing()), wrong replies are ignored or rejected on the
// line, and the results are empty or 0 (a plan with ID -1). Errors of the channel itself
// reach the caller. What the user is asked or told goes through the device host
// (UntDeviceHost.h).

#include "qvu/core/QvuDateTime.h"
#include "qvu/io/QvuAbstract.h"
#include "qvu/io/QvuPortList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class TFBConnection;
class TFBTransaction;
class TUdpLogger;

// The recorder's measuring mode; on the wire its ordinal plus 1.
enum T2430Setting { seStd2430, seSleepButton2430, seUserSettings2430 };

// The measurement plan.
// A recorder's patient identifier that can be a pa_id (a 32-bit integer above 0). The recorder
// carries ten hex digits: anything else names no patient and is never cut down to one.
bool Is2430PatientId(qint64 ID);

struct TCond2430
{
    bool Display = false;
    qint64 ID = 0; // patient identifier; -1 after a plan read that got no valid answer
    T2430Setting Setting = seStd2430;
    int Sleep = 0;
    int StartTime1 = 0, IntTime1 = 0;
    int StartTime2 = 0, IntTime2 = 0;
    int StartTime3 = 0, IntTime3 = 0;
    int StartTime4 = 0, IntTime4 = 0;
    int StartTime5 = 0, IntTime5 = 0;
    int StartTime6 = 0, IntTime6 = 0;
    int EndTime = 0;
    int Minutes1 = 0; // minutes of the day start (StartTime1), never sent
    int Minutes2 = 0; // minutes of the night start (StartTime2), never sent
};

// Event flag bits of a reading.
constexpr int Event2430Manual = 1; // started by hand
constexpr int Event2430Sleep = 8;  // taken while the sleep button was active

// One reading.
struct TMeas2430
{
    int Sys = 0;
    int Dia = 0;
    int Puls = 0;
    int Err = 0;   // 0 = valid reading
    int Event = 0; // Event2430... bits
    int IHB = 0;   // irregular heartbeat (new command set only)
    TDateTime DateTime = 0;
    qint64 ID = 0;
};
using TMeasures2430 = QList<TMeas2430>;

// The bounds of the protocol's waits, in milliseconds. Tests shorten them.
struct T2430Timing
{
    int ReplyMs = 500;          // plan, clock and pressure replies
    int HeadMs = 500;           // first 15 characters of a read-out
    int ReadDataMs = 10000;     // whole read-out, old command set
    int ReadData2Ms = 20000;    // whole read-out, new command set
    int ShortWaitMs = 250;      // clock, pressure, clearing the memory
    int ConditionWaitMs = 500;  // programming the plan
    int CountdownStepMs = 1000; // one step of the port search's count-down
};

// Frame building blocks, exposed for the protocol's tests and the recorder simulator.
namespace RI2430Frames {
constexpr char STX = 0x02;
constexpr char SOH = 0x01;
constexpr char ACK = 0x06;
constexpr char NAK = 0x0F;
// Low byte of the sum of the character codes.
unsigned char CheckSum(const QByteArray &Bytes);
// STX, "CPC", the two-digit number and the check character over the five characters.
QByteArray Command(int Number);
// STX, "DPC", the payload length as four hex digits, "0", the payload and the check character
// over everything after STX.
QByteArray Data(const QByteArray &Payload);
// SOH "PC30" ACK and SOH "PC30" 0x0F.
QByteArray Acceptance();
QByteArray Rejection();
// Upper-case hexadecimal of Value in Digits digits (the low digits when it does not fit).
QByteArray Hex(qint64 Value, int Digits);
// The hexadecimal number at 0-based Pos, Digits long; 0 when unreadable.
qint64 HexField(const QByteArray &Bytes, int Pos, int Digits);
} // namespace RI2430Frames

// Channel(): made by the caller (SetChannel), owned by the device object.
class TDevRI2430 : public TChannelHolder<>
{
public:
    TDevRI2430();
    ~TDevRI2430();
    TDevRI2430(const TDevRI2430 &) = delete;
    TDevRI2430 &operator=(const TDevRI2430 &) = delete;

    // The waits of this object (the defaults above).
    const T2430Timing &Timing() const { return FTiming; }
    void SetTiming(const T2430Timing &Value) { FTiming = Value; }

    TChannelType ChannelType() const { return FChannelType; }
    void SetChannelType(TChannelType Value) { FChannelType = Value; }
    const TMeasures2430 &Measures() const { return FMeasures; }
    const TCond2430 &Condition() const { return FCondition; }
    TUdpLogger *Logger() const { return FLogger.get(); }
    // Why the last read-out gave no readings although they were asked for ("" when the reply
    // came whole and valid, or the user cancelled): no reply, a reply that did not come whole
    // or failed its check, or a reading whose date or time is invalid (DamagedReading()). The
    // recorder may hold readings then: the read-out is no proof that it is empty.
    const QString &ReadError() const { return FReadError; }
    // The reading the last read-out was refused for: its number (from 1; 0 when none), the
    // number of readings the reply held, and its time as the recorder sent it, unchecked
    // ("yyyy-mm-dd hh:nn" of the raw fields, e.g. "2024-13-06 09:00").
    int DamagedReading() const { return FDamagedReading; }
    int ReadingsInReply() const { return FReadingsInReply; }
    const QString &DamagedTime() const { return FDamagedTime; }
    // The last request or read-out was ended by the user (no result).
    bool Cancelled() const { return FCancelled; }
    // Progress of a read-out's readings: characters received of the reply's length.
    void SetOnReadProgress(const std::function<void(int Received, int Total)> &Proc) { FOnReadProgress = Proc; }

    // Earliest and latest time of the readings without error; Now() when there is none.
    TDateTime PeriodMinDateTime() const;
    TDateTime PeriodMaxDateTime() const;

    void ClearMemory();
    void GetCondition(TCond2430 &Cond);
    void GetCondition2(TCond2430 &Cond);
    int GetMaxInflation();
    TDateTime GetTime();
    // The read-outs. The user may end them (the host's ConversationCancelled, asked on every
    // pass): the reply is refused, what is still coming dropped, and Cancelled() is true.
    void ReadData();
    void ReadData2();
    void SetCondition(const TCond2430 &Cond);
    void SetCondition2(const TCond2430 &Cond);
    void SetTime(TDateTime DateTime);
    void SetMaxInflation(int Inf);
    void SetInitInflation(int Inf);
    void SetConditionID(qint64 ID) { FCondition.ID = ID; }
    void SetTimeLimits(const TCond2430 &Cond);

    // The automatic port searches: a COM port name (a path of the port list) or an FTDI serial
    // number; empty when no recorder answered. Both leave the channel disconnected (the
    // channel of the device object is replaced by one of the searched kind).
    QString GetAutoCOMPortName(QWidget *Owner);
    QString GetAutoUSBPortName(QWidget *Owner);

    // Stores the readings as a new period of the plan's patient with its day and night starts, in
    // one snapshot transaction; the new period's identifier. 0 when there are no readings, the
    // plan's ID is no pa_id (0, negative, beyond the 32-bit range), or the store failed (rolled
    // back and reported, no period is left).
    int MeasuresToDB(TFBConnection &Connection);
    // The same on the host's connection (DeviceConnection, UntDeviceHost.h).
    int MeasuresToDB();
    // The newest RI-2430 period of patient PaID that already holds these readings: as many
    // recorder readings (manual entries left out), from the same first to the same last reading
    // time. 0 when there is none, or no readings were read.
    int StoredPeriod(TFBConnection &Connection, int PaID) const;

private:
    bool Ready() const { return ChannelConnected(); }
    void SendCommand(int Number);
    // Collects into FBuf until Count characters are there, the bound has passed or the user
    // cancelled (Cancelled(); the reply refused); Progress: reported to FOnReadProgress.
    void Collect(int Count, int TimeoutMs, bool Progress = false);
    void Accept();
    void Reject();
    // Command with a fixed-length reply; true with a valid, accepted reply in FBuf.
    bool Request(int Number, int ReplyLength);
    void ReadCondition(int Number, int ReplyLength, int IdDigits, TCond2430 &Cond);
    void SendData(int Number, const QByteArray &Payload, int WaitMs, const QString &TraceTitle);
    void ReadOut(int Number, int TimeoutMs, int RecordLength, const QList<QByteArray> &Heads, bool TraceChecks);
    void DeriveSleepStarts();
    template <typename TSearch>
    QString SearchPorts(QWidget *Owner, TSearch Search);

    TChannelType FChannelType = ctRS232;
    QByteArray FBuf;
    TMeasures2430 FMeasures;
    TCond2430 FCondition;
    std::unique_ptr<TUdpLogger> FLogger;
    QString FReadError;
    int FDamagedReading = 0;
    int FReadingsInReply = 0;
    QString FDamagedTime;
    bool FCancelled = false;
    std::function<void(int Received, int Total)> FOnReadProgress;
    T2430Timing FTiming;
};

// Night flag of a reading: its time of day t in whole seconds against the day start D and the
// night start N (times of day). With N later than D a reading is a night reading unless
// D <= t < N; otherwise it is one when N <= t < D. A reading at a start belongs to the side
// that begins there (06:59:59 night, 07:00:00 day, 22:00:00 night for 07:00 and 22:00).
bool IsNightReading(TDateTime DateTime, TDateTime DayStart, TDateTime NightStart);
// Dia + (Sys - Dia) / 3, to the nearest integer.
int MeanArterialPressure(int Sys, int Dia);

// Averages of the not excluded readings of the period by day (nightflag 0) and by night; 0 for
// a part without readings. Database errors reach the caller.
void Get2430DayNightAverages(TFBTransaction &Transaction, int PeID, double &DaySys, double &NightSys,
                             double &DayDia, double &NightDia);
// The outlier-filter tags found in the remarks of the period's excluded readings, in the order
// of FilterTags2430, without separator.
void Get2430FilterRemark(TFBTransaction &Transaction, int PeID, QString &Remark);
const QStringList &FilterTags2430();
