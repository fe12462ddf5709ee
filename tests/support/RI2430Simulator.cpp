/*
 * Simulates a device that speaks a framed serial protocol. Process cuts the incoming bytes into
 * six-byte acknowledgements, seven-byte commands and data frames of variable length. Answer
 * replies to a command from the stored state, or notes in FExpectData that a data frame must
 * follow, which TakeData then checks, stores and acknowledges. Both reply through Send, which
 * applies the chosen fault and logs the frame. FStateLock guards the state shared with the test
 * thread and is released before Send, because sending may pause.
 */
#include "support/RI2430Simulator.h"

namespace {
constexpr char STX = 0x02;
constexpr char SOH = 0x01;
constexpr char ACK = 0x06;
constexpr char NAK = 0x0F;

// The check character is the byte sum modulo 256. "CPC11" adds up to 312, which leaves 56, the
// character '8'. The cast matters because char may be signed.
unsigned char Sum(const QByteArray &Bytes)
{
    unsigned s = 0;
    for (char c : Bytes)
        s += static_cast<unsigned char>(c);
    return static_cast<unsigned char>(s);
}

// One line of the traffic log: the direction, then the frame with its control characters named.
QString TrafficLine(const char *Direction, const QByteArray &Frame)
{
    QString line = QLatin1String(Direction);
    for (char c : Frame) {
        const auto u = static_cast<unsigned char>(c);
        if (c == STX)
            line += QStringLiteral("<STX>");
        else if (c == SOH)
            line += QStringLiteral("<SOH>");
        else if (c == ACK)
            line += QStringLiteral("<ACK>");
        else if (u < 0x20 || u > 0x7E)
            line += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0'));
        else
            line += QLatin1Char(c);
    }
    return line;
}

// Returns -1 when the digits do not parse, which includes a position past the end, where mid()
// gives nothing.
qint64 ReadHex(const QByteArray &Bytes, int Pos, int Digits)
{
    bool ok = false;
    const qint64 v = Bytes.mid(Pos, Digits).toLongLong(&ok, 16);
    return ok ? v : -1;
}
} // namespace

// The clock stands still at this fixed time, which keeps replies reproducible; it moves only
// through SetClock or a data frame after command 31.
TRI2430Simulator::TRI2430Simulator()
    : FClock(QDate(2019, 4, 2), QTime(14, 5))
{
}

TRI2430Simulator::~TRI2430Simulator()
{
    // Process uses members of this class, which are already gone when the base destructor runs, so
    // the thread has to end here.
    Stop();
}

QByteArray TRI2430Simulator::Hex(qint64 Value, int Digits)
{
    // Pads short values and cuts long ones to their lowest digits: 5 in two digits is "05", 300
    // (12C) becomes "2C".
    return QByteArray::number(static_cast<qulonglong>(Value), 16).toUpper().right(Digits).rightJustified(Digits, '0');
}

QByteArray TRI2430Simulator::ReplyFrame(const QByteArray &Head4, const QByteArray &Payload)
{
    // The length counts the payload alone, and the check covers the body without its STX: payload
    // "ABCD" gives the body "DPC00040ABCD".
    const QByteArray body = "DPC" + Hex(Payload.size(), 4) + "0" + Payload;
    return QByteArray(1, SOH) + Head4 + ACK + STX + body + char(Sum(body));
}

// Systolic pressure travels as its difference to the diastolic: 120 over 80 is sent as "2850".
// Twenty characters are common to both formats; the ID adds 10 in the new one and 2 in the old, so
// a record has 30 or 22. Month 13 spoils the date while length and check stay right.
QByteArray TRI2430Simulator::Record(const TSimReading2430 &R, bool NewFormat, bool InvalidDate)
{
    const QDate d = R.DateTime.date();
    const QTime t = R.DateTime.time();
    return Hex(R.Sys - R.Dia, 2) + Hex(R.Dia, 2) + Hex(R.Puls, 2) + Hex(R.Err, 2) + Hex(R.Event, 1)
           + (NewFormat ? Hex(R.IHB, 1) : QByteArray(" ")) + Hex(d.year() - 1900, 2)
           + Hex(InvalidDate ? 13 : d.month(), 2) + Hex(d.day(), 2) + Hex(t.hour(), 2) + Hex(t.minute(), 2)
           + Hex(R.ID, NewFormat ? 10 : 2);
}

void TRI2430Simulator::SetPlan(const TSimPlan2430 &Plan)
{
    std::lock_guard g(FStateLock);
    FPlan = Plan;
}

TSimPlan2430 TRI2430Simulator::Plan() const
{
    std::lock_guard g(FStateLock);
    return FPlan;
}

void TRI2430Simulator::SetClock(const QDateTime &Clock)
{
    std::lock_guard g(FStateLock);
    FClock = Clock;
}

QDateTime TRI2430Simulator::Clock() const
{
    std::lock_guard g(FStateLock);
    return FClock;
}

void TRI2430Simulator::SetMaxInflation(int Value)
{
    std::lock_guard g(FStateLock);
    FMaxInflation = Value;
}

int TRI2430Simulator::MaxInflation() const
{
    std::lock_guard g(FStateLock);
    return FMaxInflation;
}

int TRI2430Simulator::InitInflation() const
{
    std::lock_guard g(FStateLock);
    return FInitInflation;
}

void TRI2430Simulator::SetReadings(const QList<TSimReading2430> &Readings)
{
    std::lock_guard g(FStateLock);
    FReadings = Readings;
    // MemoryCleared thus tells whether command 12 has arrived since the last SetReadings.
    FCleared = false;
}

int TRI2430Simulator::ReadingCount() const
{
    std::lock_guard g(FStateLock);
    return int(FReadings.size());
}

bool TRI2430Simulator::MemoryCleared() const
{
    std::lock_guard g(FStateLock);
    return FCleared;
}

void TRI2430Simulator::SetReadoutHead(const QByteArray &Head)
{
    std::lock_guard g(FStateLock);
    FReadoutHead = Head;
}

// A fault stays in force for the following replies until it is set again. SlowHeadMs matters for
// fSlowHead only.
void TRI2430Simulator::SetFault(TFault Fault, int SlowHeadMs)
{
    std::lock_guard g(FStateLock);
    FFault = Fault;
    FSlowHeadMs = SlowHeadMs;
}

void TRI2430Simulator::SetLatency(int Milliseconds)
{
    std::lock_guard g(FStateLock);
    FLatency = Milliseconds;
}

QList<QByteArray> TRI2430Simulator::Commands() const
{
    std::lock_guard g(FStateLock);
    // The caller gets a copy made under the lock, so it can inspect the list while the simulator
    // thread goes on appending.
    return FCommands;
}

QList<QByteArray> TRI2430Simulator::DataFrames() const
{
    std::lock_guard g(FStateLock);
    return FDataFrames;
}

QList<QByteArray> TRI2430Simulator::Replies() const
{
    std::lock_guard g(FStateLock);
    return FReplies;
}

int TRI2430Simulator::Acceptances() const
{
    std::lock_guard g(FStateLock);
    return FAcceptances;
}

int TRI2430Simulator::Rejections() const
{
    std::lock_guard g(FStateLock);
    return FRejections;
}

int TRI2430Simulator::BadFrames() const
{
    std::lock_guard g(FStateLock);
    return FBadFrames;
}

QStringList TRI2430Simulator::Traffic() const
{
    std::lock_guard g(FStateLock);
    return FTraffic;
}

void TRI2430Simulator::ClearLog()
{
    std::lock_guard g(FStateLock);
    FTraffic.clear();
    FCommands.clear();
    FDataFrames.clear();
    FReplies.clear();
    FAcceptances = FRejections = FBadFrames = 0;
    // This takes FLock while FStateLock is held. Code that locks the two in the opposite order
    // could deadlock with it.
    ClearReceived();
}

void TRI2430Simulator::Process(QByteArray &Pending)
{
    // One read may bring several frames or part of one. Complete frames are consumed in turn; an
    // incomplete one makes the method return and stays in Pending until more bytes come.
    while (!Pending.isEmpty()) {
        const char first = Pending.at(0);
        if (first == SOH) {
            if (Pending.size() < 6)
                return;
            const QByteArray frame = Pending.left(6);
            Pending.remove(0, 6);
            std::lock_guard g(FStateLock);
            FTraffic.append(TrafficLine("PC> ", frame));
            // Acknowledgements are only counted; the simulator sends nothing back for them.
            if (frame == QByteArray(1, SOH) + "PC30" + ACK)
                ++FAcceptances;
            else if (frame == QByteArray(1, SOH) + "PC30" + NAK)
                ++FRejections;
            else
                ++FBadFrames;
            continue;
        }
        // Out of step with the sender, bytes are dropped singly until a possible frame start
        // appears. Each one counts as a bad frame, so BadFrames can exceed the number of damaged
        // frames.
        if (first != STX) {
            Pending.remove(0, 1);
            std::lock_guard g(FStateLock);
            ++FBadFrames;
            continue;
        }
        if (Pending.size() < 4)
            return;
        if (Pending.mid(1, 3) == "CPC") {
            if (Pending.size() < 7)
                return;
            // STX, "CPC", two decimal digits and the check character make seven bytes.
            const QByteArray frame = Pending.left(7);
            Pending.remove(0, 7);
            const QByteArray body = frame.mid(1, 5);
            const qint64 number = body.mid(3, 2).toInt();
            // A damaged command gets no reply, so the program under test runs into its time-out.
            if (static_cast<unsigned char>(frame.at(6)) != Sum(body)) {
                std::lock_guard g(FStateLock);
                ++FBadFrames;
                continue;
            }
            {
                // The lock ends with this block because Answer takes it again.
                std::lock_guard g(FStateLock);
                FCommands.append(frame);
                FTraffic.append(TrafficLine("PC> ", frame));
            }
            Answer(int(number));
        } else if (Pending.mid(1, 3) == "DPC") {
            if (Pending.size() < 9)
                return;
            // Nine bytes precede the payload and one check character follows it. Length "0022" is
            // 34, so the whole frame has 44 bytes.
            const qint64 length = ReadHex(Pending, 4, 4);
            if (length < 0) {
                // Only the STX goes, so that a real frame start among the next bytes is still
                // found.
                Pending.remove(0, 1);
                std::lock_guard g(FStateLock);
                ++FBadFrames;
                continue;
            }
            if (Pending.size() < 10 + length)
                return;
            const QByteArray frame = Pending.left(10 + length);
            Pending.remove(0, 10 + length);
            TakeData(frame);
        } else {
            Pending.remove(0, 1);
            std::lock_guard g(FStateLock);
            ++FBadFrames;
        }
    }
}

void TRI2430Simulator::Send(QByteArray Reply, bool Faulty)
{
    TFault fault;
    int slow, latency;
    {
        std::lock_guard g(FStateLock);
        // Replies sent with Faulty false keep their content but still wait for the latency.
        fault = Faulty ? FFault : fNone;
        slow = FSlowHeadMs;
        latency = FLatency;
    }
    switch (fault) {
    case fSilence:
        // A suppressed reply is not logged either, so Replies() lists no frame for it.
        return;
    case fShortReply:
        Reply.chop(1);
        break;
    case fBadCheck:
        // Changing the check character alone leaves a frame that is well formed in everything
        // else.
        Reply.back() = char(Reply.back() + 1);
        break;
    case fWrongHead:
        Reply.replace(1, 4, "99XX");
        break;
    case fSlowHead:
        // The slow time replaces the normal latency rather than adding to it.
        latency = slow;
        break;
    default:
        break;
    }
    {
        // Logged with the fault applied and before the delay, so a test can see a reply here
        // before its bytes are on the line.
        std::lock_guard g(FStateLock);
        FReplies.append(Reply);
        FTraffic.append(TrafficLine("PC< ", Reply));
    }
    // The parameter hides the method of the same name, hence the qualified call.
    TPtySimulator::Reply(Reply, latency);
}

void TRI2430Simulator::Answer(int Command)
{
    QByteArray reply;
    bool invalid;
    {
        std::lock_guard g(FStateLock);
        invalid = FFault == fInvalidDate;
        // Any new command cancels an outstanding data frame, so data is accepted only for the
        // command just before it.
        FExpectData = 0;
        switch (Command) {
        case 11:
        case 16: {
            // The field order must match what TakeData reads back after commands 30 and 32; only
            // the width of the ID differs between the two formats.
            QByteArray p = Hex(FPlan.Display, 2) + Hex(FPlan.ID, Command == 11 ? 2 : 10) + Hex(FPlan.Mode, 2)
                           + Hex(FPlan.Sleep, 2);
            for (int v : FPlan.Times)
                p += Hex(v, 2);
            p += Hex(FPlan.EndTime, 2);
            reply = ReplyFrame("30PC", p);
            break;
        }
        case 13: {
            const QDate d = FClock.date();
            const QTime t = FClock.time();
            // Five fields of two hex digits: 2019-04-02 14:05 is sent as "7704020E05", the year
            // counted from 1900.
            reply = ReplyFrame("30PC", Hex(d.year() - 1900, 2) + Hex(invalid ? 13 : d.month(), 2) + Hex(d.day(), 2)
                                           + Hex(t.hour(), 2) + Hex(t.minute(), 2));
            break;
        }
        case 19: {
            // The pressure reply: four payload characters, six more the program skips, and a
            // check over positions 8 to 19 only.
            const QByteArray head = QByteArray(1, SOH) + "30PC" + ACK;
            const QByteArray body = QByteArray(1, STX) + "DPC" + Hex(4, 4) + "0" + Hex(FMaxInflation, 4);
            reply = head + body + "000000";
            // Counted from zero, 7 to 18 runs from the D of "DPC" to the last digit of the value;
            // the six zeros stay outside the sum.
            reply += char(Sum(reply.mid(7, 12)));
            break;
        }
        case 10:
        case 17: {
            const bool fresh = Command == 17;
            QByteArray p;
            // With fInvalidDate only the first record is spoiled. No readings still give a frame,
            // with length 0000. The four length digits reach 65535, enough for 2184 records of 30
            // characters.
            for (int i = 0; i < FReadings.size(); ++i)
                p += Record(FReadings.at(i), fresh, invalid && i == 0);
            reply = ReplyFrame(FReadoutHead, p);
            break;
        }
        case 12:
            FReadings.clear();
            FCleared = true;
            reply = QByteArray(1, ACK);
            break;
        case 30:
        case 31:
        case 32:
        case 33:
        case 34:
            // No reply yet: TakeData answers once the data frame has arrived.
            FExpectData = Command;
            return;
        default:
            return;
        }
    }
    // The reply to 12 is a single ACK without a frame, so the faults, which alter parts of a
    // frame, are kept away from it.
    Send(reply, Command != 12);
}

void TRI2430Simulator::TakeData(const QByteArray &Frame)
{
    bool ok;
    {
        std::lock_guard g(FStateLock);
        FDataFrames.append(Frame);
        FTraffic.append(TrafficLine("PC> ", Frame));
        const QByteArray body = Frame.mid(1, Frame.size() - 2);
        const qint64 length = ReadHex(Frame, 4, 4);
        const QByteArray payload = Frame.mid(9, length);
        ok = static_cast<unsigned char>(Frame.back()) == Sum(body) && Frame.at(8) == '0';
        const int command = FExpectData;
        // Used up even if the frame turns out bad; the program has to repeat the command before it
        // sends the data again.
        FExpectData = 0;
        auto field = [&](int pos, int digits) { return ReadHex(payload, pos, digits); };
        if (ok) {
            switch (command) {
            case 30:
            case 32: {
                const int idDigits = command == 30 ? 2 : 10;
                // Two characters each for display, mode, sleep and end time plus 24 for twelve
                // times make 32; with the ID that is 34 or 42.
                ok = payload.size() == 32 + idDigits;
                if (!ok)
                    break;
                // Filled separately and assigned at the end, so a frame of the wrong size leaves
                // the old plan untouched.
                TSimPlan2430 p;
                p.Display = int(field(0, 2));
                p.ID = field(2, idDigits);
                // With a two-digit ID the mode starts at 4, sleep at 6, the times at 8 and the end
                // time at 32; a ten-digit ID shifts them all by 8.
                int pos = 2 + idDigits;
                p.Mode = int(field(pos, 2));
                p.Sleep = int(field(pos + 2, 2));
                for (int i = 0; i < 12; ++i)
                    p.Times[i] = int(field(pos + 4 + 2 * i, 2));
                p.EndTime = int(field(pos + 28, 2));
                FPlan = p;
                break;
            }
            case 31: {
                ok = payload.size() == 10;
                const QDate d(int(field(0, 2)) + 1900, int(field(2, 2)), int(field(4, 2)));
                const QTime t(int(field(6, 2)), int(field(8, 2)));
                // The clock is set only from a date and time that exist; month 13, for example, is
                // rejected.
                ok = ok && d.isValid() && t.isValid();
                if (ok)
                    FClock = QDateTime(d, t);
                break;
            }
            case 33:
            case 34:
                ok = payload.size() == 4;
                // Commands 33 and 34 share the format and differ only in the target: "0118" stores
                // 280.
                if (ok)
                    (command == 33 ? FMaxInflation : FInitInflation) = int(field(0, 4));
                break;
            default:
                ok = false; // a data frame without its command
            }
        }
        if (!ok)
            ++FBadFrames;
    }
    // Unlike a damaged command, a bad data frame does get an answer, the NAK form. The frame stays
    // listed in DataFrames() either way.
    Send(QByteArray(1, SOH) + "30PC" + (ok ? ACK : NAK), false);
}
