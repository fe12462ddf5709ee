/*
 * Talks to a blood-pressure recorder over a serial or USB channel and stores its readings in a
 * Firebird database as one period with its single measures. A query sends a command frame, gathers
 * the reply in FBuf, tests its length and checksum and answers with an acceptance or a rejection;
 * the setters read the recorder's answer and drop it. The methods share FBuf, FCondition and
 * FMeasures, so a reply has to be decoded before the next query overwrites it. Storing takes the
 * patient number and the day and night starts from FCondition, which means the condition must be
 * read before the readings are stored.
 */
#include "vitalog/devices/BibRI2430.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuUdp.h"
#include "vitalog/devices/UntDeviceHost.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace RI2430Frames;

// ---- Frames ------------------------------------------------------------------------------

unsigned char RI2430Frames::CheckSum(const QByteArray &Bytes)
{
    // The sum is kept modulo 256. For "CPC11" the bytes 43, 50, 43, 31 and 31 (hex) add up to 138,
    // so the check byte is 38.
    unsigned sum = 0;
    for (char c : Bytes)
        sum += static_cast<unsigned char>(c);
    return static_cast<unsigned char>(sum & 0xFF);
}

QByteArray RI2430Frames::Command(int Number)
{
    // One-digit numbers are padded to two places. The leading STX is not part of the checksum,
    // here or in Data.
    const QByteArray body = "CPC" + QByteArray::number(Number).rightJustified(2, '0');
    return STX + body + char(CheckSum(body));
}

QByteArray RI2430Frames::Data(const QByteArray &Payload)
{
    // The length field counts the payload characters alone: the ten characters of a clock setting
    // give "000A". The "0" after it belongs to neither the length nor the payload, but it is
    // summed.
    const QByteArray body = "DPC" + Hex(Payload.size(), 4) + "0" + Payload;
    return STX + body + char(CheckSum(body));
}

QByteArray RI2430Frames::Acceptance()
{
    // The one-byte array has to come first: a plain char added to a literal would be pointer
    // arithmetic, not concatenation.
    return QByteArray(1, SOH) + "PC30" + ACK;
}

QByteArray RI2430Frames::Rejection()
{
    return QByteArray(1, SOH) + "PC30" + NAK;
}

QByteArray RI2430Frames::Hex(qint64 Value, int Digits)
{
    // A negative value is turned into its 64-bit two's complement, so -1 in two digits goes out as
    // "FF" and reads back as 255.
    QByteArray h = QByteArray::number(static_cast<qulonglong>(Value), 16).toUpper();
    // The field width is kept at the cost of the high digits: 300 is 12C, which leaves "2C" in two
    // digits. Callers have to keep values in range.
    if (h.size() > Digits)
        h = h.right(Digits);
    return h.rightJustified(Digits, '0');
}

qint64 RI2430Frames::HexField(const QByteArray &Bytes, int Pos, int Digits)
{
    // A field outside the buffer and one that is not hexadecimal both give 0, so a caller can't
    // tell them from a real zero. That is why replies are checked for length and checksum before
    // their fields are read.
    if (Pos < 0 || Pos + Digits > Bytes.size())
        return 0;
    bool ok = false;
    const qint64 v = Bytes.mid(Pos, Digits).toLongLong(&ok, 16);
    return ok ? v : 0;
}

// ---- Helpers -----------------------------------------------------------------------------

int MeanArterialPressure(int Sys, int Dia)
{
    // Half-up on the third: (Sys - Dia) / 3 is never exactly .5, so this is the nearest integer.
    return Dia + static_cast<int>(std::lround((Sys - Dia) / 3.0));
}

bool IsNightReading(TDateTime DateTime, TDateTime DayStart, TDateTime NightStart)
{
    // Whole seconds of the day. The rule's added second only keeps a reading taken exactly at
    // a start on the side that begins there despite the rounding of day fractions; on whole
    // seconds that is: a reading at D is a day reading, one at N a night reading.
    auto secs = [](TDateTime t) { return qint64(std::llround(TimeOf(t) * 86400.0)) % 86400; };
    // A time a fraction of a second before midnight rounds up to 86400; the modulo in secs folds
    // it to 0.
    const qint64 t = secs(DateTime);
    const qint64 d = secs(DayStart);
    const qint64 n = secs(NightStart);
    // The day lies within one calendar day here. With the day from 06:00 (21600) and the night
    // from 22:00 (79200), a reading at 23:00 (82800) is outside the day span and counts as night.
    if (n > d)
        return !(d <= t && t < n);
    // The night starts after midnight here, for example 01:00 to 09:00, so the night is the
    // closed-in span. Equal starts leave that span empty and make every reading a day reading.
    return n <= t && t < d;
}

// ---- Device ------------------------------------------------------------------------------

TDevRI2430::TDevRI2430() : FLogger(std::make_unique<TUdpLogger>())
{
    FLogger->SetEnabled(UdpTraceEnabled());
}

TDevRI2430::~TDevRI2430() = default;

TDateTime TDevRI2430::PeriodMinDateTime() const
{
    // Readings with an error code are skipped, so the span can be narrower than that of the stored
    // readings. The flag any, not a zero date, marks that nothing was found yet; without a usable
    // reading the current time is returned.
    TDateTime r = 0;
    bool any = false;
    for (const TMeas2430 &m : FMeasures)
        if (m.Err == 0 && (!any || m.DateTime < r)) {
            r = m.DateTime;
            any = true;
        }
    return any ? r : Now();
}

TDateTime TDevRI2430::PeriodMaxDateTime() const
{
    TDateTime r = 0;
    bool any = false;
    for (const TMeas2430 &m : FMeasures)
        if (m.Err == 0 && (!any || m.DateTime > r)) {
            r = m.DateTime;
            any = true;
        }
    return any ? r : Now();
}

void TDevRI2430::SendCommand(int Number)
{
    // What a conversation ended early left on the line is no reply to this command.
    Channel()->FlushInQueue();
    Channel()->Send(Command(Number));
}

void TDevRI2430::Collect(int Count, int TimeoutMs, bool Progress)
{
    // Characters already in FBuf count towards Count, which lets ReadOut call this first for the
    // head and then for the whole reply. After a cancel nothing more is read.
    if (FBuf.size() >= Count || FCancelled)
        return;
    TRecvBounds bounds;
    // The remaining time can be 0, and a negative int would turn into a huge unsigned bound, so at
    // least one millisecond is passed.
    bounds.TotalMs = unsigned(std::max(1, TimeoutMs));
    TDeviceHost &host = DeviceHost();
    // FBuf may end up longer than Count, since the test is made on what has arrived. A timeout is
    // not reported here: callers recognise it by the size of FBuf.
    const TRecvEnd end = RecvBounded(
        *Channel(), FBuf, bounds, [Count](const QByteArray &Buffer) { return Buffer.size() >= Count; },
        [&](const TRecvPass &) {
            // The host gets its turn on each pass of the wait, before progress is reported and the
            // cancel state is asked. Returning false is what ends the wait as Stopped.
            host.ConversationPass();
            if (Progress && FOnReadProgress)
                FOnReadProgress(int(FBuf.size()), Count);
            return !host.ConversationCancelled();
        });
    if (end == TRecvEnd::Stopped) {
        // The user ended the conversation: the reply is refused, as any reply the program does
        // not take, and what is still coming is dropped.
        FCancelled = true;
        FLogger->Log(QStringLiteral("Cancelled by the user after %1 characters").arg(FBuf.size()), ltInfo);
        Reject();
        Channel()->FlushInQueue();
    }
}

void TDevRI2430::Accept()
{
    Channel()->Send(Acceptance());
}

void TDevRI2430::Reject()
{
    Channel()->Send(Rejection());
}

bool TDevRI2430::Request(int Number, int ReplyLength)
{
    FCancelled = false;
    SendCommand(Number);
    FBuf.clear();
    Collect(ReplyLength, FTiming.ReplyMs);
    // The length must match exactly, so a reply that is too long is dropped just like a short one.
    // After a cancel Collect has already sent the rejection.
    if (FBuf.size() != ReplyLength)
        return false; // ignored: nothing is sent back
    bool valid;
    // The reply to command 19 is laid out differently: 26 characters with a payload of 4 (26 -
    // 22). The sum covers the 12 characters from position 7 to 18, yet the check byte stands at
    // 25, not straight after them.
    if (Number == 19) {
        valid = HexField(FBuf, 10, 4) == FBuf.size() - 22
                && static_cast<unsigned char>(FBuf.at(25)) == CheckSum(FBuf.mid(7, 12));
    } else {
        // Six head characters, STX, three letters, four length digits, one more character and the
        // check byte make 16 around the payload. The clock reply has 10 + 16 = 26 characters,
        // summed from position 7 to 24.
        valid = HexField(FBuf, 10, 4) + 16 == FBuf.size()
                && static_cast<unsigned char>(FBuf.back()) == CheckSum(FBuf.mid(7, FBuf.size() - 8));
    }
    if (valid)
        Accept();
    else
        Reject();
    return valid;
}

void TDevRI2430::ReadCondition(int Number, int ReplyLength, int IdDigits, TCond2430 &Cond)
{
    // Both the caller's copy and FCondition are reset before anything is sent, so a failed read
    // leaves ID at -1 in both. MeasuresToDB refuses that ID, and readings can't be stored under
    // the patient of an earlier condition.
    Cond = TCond2430();
    Cond.ID = -1;
    FCondition = Cond;
    FCancelled = false;
    if (!Ready() || !Request(Number, ReplyLength))
        return;
    const QByteArray &b = FBuf;
    // The payload starts at 15; field() reads the next digits and moves pos on, so the order of
    // the calls below is the order on the wire.
    int pos = 15;
    auto field = [&](int digits) {
        const qint64 v = HexField(b, pos, digits);
        pos += digits;
        return v;
    };
    TCond2430 c;
    c.Display = field(2) != 0;
    c.ID = field(IdDigits);
    // The wire value is one above the enumerator, and PlanPayload adds the one again. Zero or an
    // unknown value falls back to seStd2430.
    const int mode = int(field(2)) - 1;
    c.Setting = (mode >= seStd2430 && mode <= seUserSettings2430) ? T2430Setting(mode) : seStd2430;
    c.Sleep = int(field(2));
    // These thirteen two-digit fields must stay in wire order. With display, mode and sleep they
    // take 32 characters; a two-digit ID makes a payload of 34 and a reply of 50, a ten-digit ID
    // 42 and 58, the lengths GetCondition and GetCondition2 ask for.
    int *pairs[] = {&c.StartTime1, &c.IntTime1, &c.StartTime2, &c.IntTime2, &c.StartTime3, &c.IntTime3,
                    &c.StartTime4, &c.IntTime4, &c.StartTime5, &c.IntTime5, &c.StartTime6, &c.IntTime6,
                    &c.EndTime};
    for (int *p : pairs)
        *p = int(field(2));
    // The reply holds hours without minutes. Minutes1 and Minutes2 are filled in later by
    // SetTimeLimits or DeriveSleepStarts, and a new read of the condition discards them.
    FCondition = c;
    Cond = c;
}

void TDevRI2430::GetCondition(TCond2430 &Cond)
{
    ReadCondition(11, 50, 2, Cond);
}

void TDevRI2430::GetCondition2(TCond2430 &Cond)
{
    ReadCondition(16, 58, 10, Cond);
}

int TDevRI2430::GetMaxInflation()
{
    // A result of 0 stands for an unready channel or a refused reply as well as for a reported
    // zero.
    if (!Ready() || !Request(19, 26))
        return 0;
    return int(HexField(FBuf, 15, 4));
}

TDateTime TDevRI2430::GetTime()
{
    if (!Ready() || !Request(13, 26))
        return 0;
    // The year travels as an offset from 1900 in two hex digits: "73" is 115, hence 2015.
    const int year = int(HexField(FBuf, 15, 2)) + 1900;
    const int month = int(HexField(FBuf, 17, 2));
    const int day = int(HexField(FBuf, 19, 2));
    const int hour = int(HexField(FBuf, 21, 2));
    const int minute = int(HexField(FBuf, 23, 2));
    TDateTime date, time;
    // The checksum has passed and the reply is accepted by now, but the values may still form no
    // real date. The recorder sends no seconds, so they are set to 0.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, 0, 0, time)) {
        DeviceHost().MsgBox(QStringLiteral("Invalid argument to date encode"), MB_ICONWARNING);
        return 0;
    }
    return date + time;
}

void TDevRI2430::ClearMemory()
{
    if (!Ready())
        return;
    SendCommand(12);
    // The answer is taken off the line without being looked at. The caller does not learn whether
    // the memory was cleared.
    DevicePause(FTiming.ShortWaitMs);
    QByteArray discard;
    Channel()->Recv(discard);
}

void TDevRI2430::SendData(int Number, const QByteArray &Payload, int WaitMs, const QString &TraceTitle)
{
    if (!Ready())
        return;
    // Writing takes two steps: the command announces what follows, and after a pause the data
    // frame brings the values. The same wait is used again before the answer is collected.
    SendCommand(Number);
    DevicePause(WaitMs);
    const QByteArray frame = Data(Payload);
    Channel()->Send(frame);
    // An empty title means that the frame is not traced.
    if (!TraceTitle.isEmpty()) {
        FLogger->Separator();
        FLogger->Log(TraceTitle + QString::fromLatin1(frame) + QStringLiteral(" - Int : $")
                         + QString::fromLatin1(Hex(static_cast<unsigned char>(frame.back()), 2)),
                     ltInfo);
        FLogger->Separator();
    }
    DevicePause(WaitMs);
    // The answer is read but not evaluated, so none of the setters can report a refusal.
    QByteArray discard;
    Channel()->Recv(discard);
}

static QByteArray PlanPayload(const TCond2430 &Cond, int IdDigits)
{
    // Field order and widths mirror ReadCondition, including the mode sent one above its
    // enumerator; a change here needs the same change there.
    QByteArray p = Hex(Cond.Display ? 1 : 0, 2) + Hex(Cond.ID, IdDigits) + Hex(int(Cond.Setting) + 1, 2)
                   + Hex(Cond.Sleep, 2) + Hex(Cond.StartTime1, 2) + Hex(Cond.IntTime1, 2)
                   + Hex(Cond.StartTime2, 2) + Hex(Cond.IntTime2, 2) + Hex(Cond.StartTime3, 2);
    // The fields from IntTime3 to EndTime go out as zeros.
    p += QByteArray(16, '0');
    // Sixteen zeros stand for eight two-digit fields. This brings the payload to 34 characters
    // with a two-digit ID and to 42 with a ten-digit one, as in the replies.
    return p;
}

void TDevRI2430::SetCondition(const TCond2430 &Cond)
{
    SendData(30, PlanPayload(Cond, 2), FTiming.ConditionWaitMs, QString());
}

void TDevRI2430::SetCondition2(const TCond2430 &Cond)
{
    SendData(32, PlanPayload(Cond, 10), FTiming.ConditionWaitMs, QStringLiteral("Command Set Condition : "));
}

void TDevRI2430::SetTime(TDateTime DateTime)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(DateTime, y, mo, d);
    DecodeTime(DateTime, h, mi, s, ms);
    // Seconds are dropped. Two hex digits carry the year offset up to 255, that is 2155.
    const QByteArray payload = Hex(y - 1900, 2) + Hex(mo, 2) + Hex(d, 2) + Hex(h, 2) + Hex(mi, 2);
    SendData(31, payload, FTiming.ShortWaitMs, QStringLiteral("Command Set Time : "));
}

void TDevRI2430::SetMaxInflation(int Inf)
{
    SendData(33, Hex(Inf, 4), FTiming.ShortWaitMs, QStringLiteral("Command Set Max Inflation : "));
}

void TDevRI2430::SetInitInflation(int Inf)
{
    SendData(34, Hex(Inf, 4), FTiming.ShortWaitMs, QString());
}

void TDevRI2430::SetTimeLimits(const TCond2430 &Cond)
{
    // Nothing is sent to the recorder: the values are kept for MeasuresToDB, where set 1 is the
    // start of the day and set 2 the start of the night. Call this after reading the condition,
    // which overwrites them. A read-out in sleep-button mode may replace them too.
    FCondition.StartTime1 = Cond.StartTime1;
    FCondition.StartTime2 = Cond.StartTime2;
    FCondition.Minutes1 = Cond.Minutes1;
    FCondition.Minutes2 = Cond.Minutes2;
}

void TDevRI2430::ReadOut(int Number, int TimeoutMs, int RecordLength, const QList<QByteArray> &Heads, bool TraceChecks)
{
    // The results of an earlier read-out go first, so that after a failure FMeasures is empty and
    // can't be stored again by mistake.
    FMeasures.clear();
    FReadError.clear();
    FDamagedReading = 0;
    FReadingsInReply = 0;
    FDamagedTime.clear();
    FCancelled = false;
    if (!Ready())
        return;
    // The clock starts before the command, so the time spent on the head is taken off TimeoutMs
    // for the rest.
    QElapsedTimer t;
    t.start();
    SendCommand(Number);
    FBuf.clear();
    // Fifteen characters reach up to the start of the payload and contain the length field at 10
    // to 13, which tells how much is still to come.
    Collect(15, FTiming.HeadMs);
    if (FCancelled)
        return;
    if (FBuf.size() < 15) {
        FReadError = QStringLiteral("No complete reply to the read-out");
        Reject();
        return;
    }
    const qint64 payloadLength = HexField(FBuf, 10, 4);
    const qint64 total = payloadLength + 16;
    const int rest = int(std::max<qint64>(0, TimeoutMs - t.elapsed()));
    // Four hex digits announce at most 65535 characters, 65551 with the frame, so the cap of
    // 1048576 stays clear of a genuine reply.
    Collect(int(std::min<qint64>(total, 1 << 20)), rest, true);
    if (FCancelled)
        return;
    if (FBuf.size() < total || !Heads.contains(FBuf.left(6))) {
        FReadError = QStringLiteral("No complete reply to the read-out");
        Reject();
        return;
    }
    const unsigned char computed = CheckSum(FBuf.mid(7, FBuf.size() - 8));
    const unsigned char received = static_cast<unsigned char>(FBuf.back());
    if (TraceChecks) {
        FLogger->Separator();
        FLogger->Log(QStringLiteral("Checksum Software : %1").arg(computed), ltInfo);
        FLogger->Log(QStringLiteral("Checksum Device   : %1").arg(received), ltInfo);
        FLogger->Separator();
    }
    // More characters than announced are refused as well, because the last one would then not be
    // the check byte.
    if (FBuf.size() != total || computed != received) {
        FReadError = QStringLiteral("Read-out reply failed its check");
        Reject();
        return;
    }
    // The acceptance goes out before the records are decoded. A broken date found below is
    // therefore reported through FReadError and not to the recorder.
    Accept();
    FLogger->Log(QString::fromLatin1(FBuf), ltInfo);

    const bool newFormat = RecordLength == 30;
    // The division drops an incomplete record at the end: 66 characters of 22 each give three
    // readings.
    const int count = int(payloadLength / RecordLength);
    TMeasures2430 readings;
    readings.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int p = 15 + i * RecordLength;
        TMeas2430 m;
        // The first field is the difference between systolic and diastolic pressure. With "28"
        // (40) and "50" (80), Sys becomes 120.
        const int pp = int(HexField(FBuf, p, 2));
        m.Dia = int(HexField(FBuf, p + 2, 2));
        m.Sys = pp + m.Dia;
        m.Puls = int(HexField(FBuf, p + 4, 2));
        m.Err = int(HexField(FBuf, p + 6, 2));
        m.Event = int(HexField(FBuf, p + 8, 1));
        // Records of 22 characters carry no value of this kind at p + 9, so IHB keeps its default
        // there.
        if (newFormat)
            m.IHB = int(HexField(FBuf, p + 9, 1));
        const int year = int(HexField(FBuf, p + 10, 2)) + 1900;
        const int month = int(HexField(FBuf, p + 12, 2));
        const int day = int(HexField(FBuf, p + 14, 2));
        const int hour = int(HexField(FBuf, p + 16, 2));
        const int minute = int(HexField(FBuf, p + 18, 2));
        // The ID closes the record: 20 characters come before it, and 2 or 10 digits make up the
        // record length of 22 or 30.
        m.ID = HexField(FBuf, p + 20, newFormat ? 10 : 2);
        TDateTime date, time;
        if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, 0, 0, time)) {
            // The whole read-out is refused: a reading with a broken time cannot be placed, and
            // storing the others could let the recorder's memory be cleared with it unread.
            FReadError = QStringLiteral("Invalid argument to date encode");
            FDamagedReading = i + 1;
            FReadingsInReply = count;
            FDamagedTime = QString::asprintf("%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
            FLogger->Log(QStringLiteral("Reading %1: %2 (%3)").arg(i + 1).arg(FReadError, FDamagedTime), ltError);
            return;
        }
        m.DateTime = date + time;
        readings.append(m);
    }
    // The list is taken over once the last record has decoded, so FMeasures never holds part of a
    // read-out.
    FMeasures = readings;
    // Setting comes from the last condition read, so the condition must be read before the
    // readings for this step to apply.
    if (FCondition.Setting == seSleepButton2430)
        DeriveSleepStarts();
}

void TDevRI2430::ReadData()
{
    ReadOut(10, FTiming.ReadDataMs, 22,
            {QByteArray(1, SOH) + "30PC" + ACK, QByteArray(1, SOH) + "30CP" + ACK}, false);
}

void TDevRI2430::ReadData2()
{
    ReadOut(17, FTiming.ReadData2Ms, 30,
            {QByteArray(1, SOH) + "30PC" + ACK, QByteArray(1, SOH) + "50PC" + ACK}, true);
}

void TDevRI2430::DeriveSleepStarts()
{
    auto sleeping = [this](int i) { return (FMeasures.at(i).Event & Event2430Sleep) != 0; };
    auto hourMinute = [this](int i, int &h, int &m) {
        int s, ms;
        DecodeTime(FMeasures.at(i).DateTime, h, m, s, ms);
    };
    // The first change from awake to asleep sets the night start. The search begins at 1 because
    // it needs a predecessor: a recording that opens asleep has no such change at its first
    // reading. Without any change the earlier values stay.
    for (int i = 1; i < FMeasures.size(); ++i)
        if (sleeping(i) && !sleeping(i - 1)) {
            hourMinute(i, FCondition.StartTime2, FCondition.Minutes2);
            break;
        }
    // The day start is searched from the beginning again, independently of the night start, so a
    // waking that comes before the first falling asleep counts.
    for (int i = 1; i < FMeasures.size(); ++i)
        if (!sleeping(i) && sleeping(i - 1)) {
            hourMinute(i, FCondition.StartTime1, FCondition.Minutes1);
            break;
        }
}

// ---- Port searches -----------------------------------------------------------------------

template <typename TSearch>
QString TDevRI2430::SearchPorts(QWidget *Owner, TSearch Search)
{
    QString result;
    for (;;) {
        int found = 0;
        // A false result ends the search without the warning and without another round.
        if (!Search(result, found))
            return result;
        // With two or more recorders the choice would be arbitrary, so the user is warned, given a
        // countdown to unplug the others, and the search runs again until no more than one
        // answers.
        if (found <= 1)
            return result;
        TDeviceHost &host = DeviceHost();
        host.MsgBox2(DeviceText("IDS_73"),
                     DeviceText("IDS_75") + QString::number(found) + QStringLiteral(". ") + DeviceText("IDS_76"),
                     QString(), MB_ICONWARNING, Owner);
        const QString head = DeviceText("IDS_77") + QLatin1Char('\n');
        auto line = [&](int n) { return head + QString::number(n) + DeviceText(n == 1 ? "IDS_79" : "IDS_78"); };
        host.PushPopupMsg(line(5), Owner);
        // The message starts at 5 and is replaced after each of five pauses, down to 0.
        for (int n = 4; n >= 0; --n) {
            host.Pause(FTiming.CountdownStepMs);
            host.ReplacePopupMsg(line(n));
        }
        host.PopPopupMsg();
    }
}

QString TDevRI2430::GetAutoCOMPortName(QWidget *Owner)
{
    // The new port has to be installed as the channel first, since GetTime talks through Channel()
    // and not through the local pointer.
    TComPort *port = SetChannel(std::make_unique<TComPort>());
    FChannelType = ctRS232;
    return SearchPorts(Owner, [&](QString &result, int &found) {
        QStringList ports;
        GetComPortList(ports);
        for (const QString &name : ports) {
            if (!ConnectForSearch(*port, name, 9600, 8, paNone, sb2))
                continue;
            TDateTime clock = 0;
            // An error on one port must not end the search of the others; clock then stays 0 and
            // the port does not count.
            try {
                clock = GetTime();
            } catch (const EChannelError &) {
            }
            // Disconnecting has its own try block, so the port is released even after GetTime has
            // failed on it.
            try {
                port->Disconnect();
            } catch (const EChannelError &) {
            }
            // GetTime gives 0 when there is no valid reply, so a plausible clock is the proof that
            // a recorder is connected.
            if (clock > 1.0) {
                ++found;
                result = name;
            }
        }
        return true;
    });
}

QString TDevRI2430::GetAutoUSBPortName(QWidget *Owner)
{
    TFTDIPort *port = SetChannel(std::make_unique<TFTDIPort>());
    FChannelType = ctUSB;
    return SearchPorts(Owner, [&](QString &result, int &found) {
        if (!FtdiLibLoaded() || GetFTDeviceCount() != FT_OK)
            return false; // no driver, or counting failed: the search ends at once
        const int count = FtdiDeviceCount();
        for (int i = 0; i < count; ++i) {
            if (GetFTDeviceSerialNo(i) != FT_OK)
                continue;
            const QByteArray serial = FtdiLastSerialNo();
            port->Connect(serial, 9600, 8, 0, 2);
            if (!port->Connected())
                continue;
            const TDateTime clock = GetTime();
            port->Disconnect();
            if (clock > 1.0) {
                ++found;
                // The result is the serial number of the USB device, the same value Connect takes,
                // and not a port name.
                result = QString::fromLatin1(serial);
            }
        }
        return true;
    });
}

// ---- Storing -----------------------------------------------------------------------------

bool Is2430PatientId(qint64 ID)
{
    // A ten-digit ID reaches 1099511627775, far beyond the int that pa_id is written as. Zero and
    // the -1 of a failed condition read are refused too.
    return ID >= 1 && ID <= std::numeric_limits<int>::max();
}

int TDevRI2430::MeasuresToDB(TFBConnection &Connection)
{
    if (FMeasures.isEmpty() || !Is2430PatientId(FCondition.ID))
        return 0;
    TDateTime dayStart, nightStart;
    // Hours and minutes come from the recorder or the caller and may form no valid time. Nothing
    // is stored then, as the night flag could not be worked out.
    if (!TryEncodeTime(FCondition.StartTime1, FCondition.Minutes1, 0, 0, dayStart)
        || !TryEncodeTime(FCondition.StartTime2, FCondition.Minutes2, 0, 0, nightStart)) {
        FLogger->Log(QStringLiteral("MeasuresToDB: invalid day or night start"), ltError);
        return 0;
    }
    const QString manualStart = DeviceText("IDS_84");
    try {
        // Firebird generators stand outside transactions, so a rollback leaves a gap in the
        // numbers but never a number used twice.
        const int peId = int(Connection.GenId(QStringLiteral("gen_periods_id")));
        TFBTransaction tr(Connection, TFBIsolation::Snapshot);
        TFBStatement period(tr, QStringLiteral("insert into periods   (pe_id, pa_id, start_date, end_date, device, "
                                               "daystart, nightstart)values   (:peid, :paid, :sd, :ed, :dev, :ds, :ns)"));
        TFBStatement reading(tr, QStringLiteral(
                                     "insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, "
                                     "remarks, date_time, nightflag)values   (:meid, :peid, :sys, :dia, :pulse, :map, "
                                     ":ihb, :excl, :rem, :dt, :nf)"));
        period.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
        period.ParamByName(QStringLiteral("paid")).SetAsInteger(int(FCondition.ID));
        period.ParamByName(QStringLiteral("sd")).SetAsDateTime(PeriodMinDateTime());
        period.ParamByName(QStringLiteral("ed")).SetAsDateTime(PeriodMaxDateTime());
        // StoredPeriod looks for this same device value; the two have to change together.
        period.ParamByName(QStringLiteral("dev")).SetAsString(QStringLiteral("3"));
        period.ParamByName(QStringLiteral("ds")).SetAsDateTime(dayStart);
        period.ParamByName(QStringLiteral("ns")).SetAsDateTime(nightStart);
        period.Execute();
        // The period number is set once and holds for all the inserts below; the other parameters
        // are set anew for each reading.
        reading.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
        for (const TMeas2430 &m : FMeasures) {
            const int meId = int(Connection.GenId(QStringLiteral("gen_si_measures_id")));
            reading.ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
            reading.ParamByName(QStringLiteral("sys")).SetAsInteger(m.Sys);
            reading.ParamByName(QStringLiteral("dia")).SetAsInteger(m.Dia);
            reading.ParamByName(QStringLiteral("pulse")).SetAsInteger(m.Puls);
            reading.ParamByName(QStringLiteral("map")).SetAsInteger(MeanArterialPressure(m.Sys, m.Dia));
            reading.ParamByName(QStringLiteral("ihb")).SetAsInteger(m.IHB);
            reading.ParamByName(QStringLiteral("dt")).SetAsDateTime(m.DateTime);
            reading.ParamByName(QStringLiteral("nf")).SetAsInteger(IsNightReading(m.DateTime, dayStart, nightStart) ? 1 : 0);
            // The manual-start text comes first, and an error or an arrhythmia is appended. An
            // error takes precedence, so such a reading does not mention the arrhythmia.
            QString remark = (m.Event & Event2430Manual) ? manualStart : QString();
            if (m.Err != 0)
                remark += QStringLiteral("Error ") + QString::number(m.Err);
            else if (m.IHB > 0)
                remark += QStringLiteral("Arrhythmie");
            // Readings with an error are stored but excluded, which keeps them out of the averages
            // while the number of rows still matches the read-out for StoredPeriod.
            reading.ParamByName(QStringLiteral("excl")).SetAsInteger(m.Err != 0 ? 1 : 0);
            SetTextOrNull(reading.ParamByName(QStringLiteral("rem")), remark);
            reading.Execute();
        }
        tr.Commit();
        // The refresh comes after the commit, because other transactions can't see the new rows
        // before it.
        DevicePeriodStored(DmQry2430Periods);
        return peId;
    } catch (const EFBError &E) {
        // The transaction rolled back when it went out of scope: no period, no readings.
        FLogger->Log(QStringLiteral("MeasuresToDB: ") + E.Message(), ltError);
        ReportDeviceDbError(E);
        return 0;
    }
}

int TDevRI2430::MeasuresToDB()
{
    return MeasuresToDB(DeviceConnection());
}

int TDevRI2430::StoredPeriod(TFBConnection &Connection, int PaID) const
{
    if (FMeasures.isEmpty())
        return 0;
    // Readings with errors take part here, unlike in PeriodMinDateTime, because their rows are in
    // single_measures and count in the query's minimum and maximum.
    const auto [first, last] = std::minmax_element(FMeasures.begin(), FMeasures.end(),
                                                   [](const TMeas2430 &A, const TMeas2430 &B) { return A.DateTime < B.DateTime; });
    TFBTransaction tr(Connection, TFBIsolation::ReadCommitted);
    // A period matches when its number of rows and its first and last times equal those of the
    // read-out. Rows marked ismanually are left out, so readings added by hand don't hide a match.
    // The descending order puts the highest pe_id first.
    TFBStatement st(tr, QStringLiteral("select m.pe_id from single_measures m join periods p on p.pe_id = m.pe_id "
                                       "where p.pa_id = :paid and p.device = '3' and coalesce(m.ismanually, 0) = 0 "
                                       "group by m.pe_id "
                                       "having count(*) = :n and min(m.date_time) = :first and max(m.date_time) = :last "
                                       "order by m.pe_id desc"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaID);
    st.ParamByName(QStringLiteral("n")).SetAsInteger(int(FMeasures.size()));
    st.ParamByName(QStringLiteral("first")).SetAsDateTime(first->DateTime);
    st.ParamByName(QStringLiteral("last")).SetAsDateTime(last->DateTime);
    st.Execute();
    return st.HasRow() ? st.Fields(0).AsInteger() : 0;
}

void Get2430DayNightAverages(TFBTransaction &Transaction, int PeID, double &DaySys, double &NightSys, double &DayDia,
                             double &NightDia)
{
    // Firebird averages integers as integers, so without the cast 120 and 121 would give 120
    // instead of 120.5.
    TFBStatement q(Transaction, QStringLiteral("select   avg(cast(sys as num15_6)) as avgsys, avg(cast(dia as num15_6)) as "
                                               "avgdia from   single_measures where   (pe_id = :peid) and   (exclude = 0) "
                                               "and   (nightflag = :nf)"));
    q.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    // The prepared statement runs twice, first for nightflag 0 (day), then for 1 (night); peid
    // keeps its value between the runs.
    for (int nf = 0; nf <= 1; ++nf) {
        q.ParamByName(QStringLiteral("nf")).SetAsInteger(nf);
        q.Execute();
        const double sys = q.HasRow() ? q.FieldByName(QStringLiteral("avgsys")).AsDouble() : 0;
        const double dia = q.HasRow() ? q.FieldByName(QStringLiteral("avgdia")).AsDouble() : 0;
        (nf == 0 ? DaySys : NightSys) = sys;
        (nf == 0 ? DayDia : NightDia) = dia;
    }
}

const QStringList &FilterTags2430()
{
    // The order here is the order in which Get2430FilterRemark joins the tags. The texts are
    // searched for in stored remarks, so changing one stops older rows from being found.
    static const QStringList tags = {QStringLiteral("[FILTER ±50 mmHg]"), QStringLiteral("[FILTER ±40 mmHg]"),
                                     QStringLiteral("[FILTER ±30 mmHg]"), QStringLiteral("[FILTER PP >= 20 mmHg]")};
    return tags;
}

void Get2430FilterRemark(TFBTransaction &Transaction, int PeID, QString &Remark)
{
    // The table rdb$database has exactly one row, so the query yields a single 1 or 0. CONTAINING
    // looks for a plain substring without wildcards, which lets the brackets in the tags stand for
    // themselves.
    TFBStatement q(Transaction, QStringLiteral("select   case     when exists (select 1 from single_measures where (pe_id "
                                               "= :peid) and (exclude = 1) and (remarks containing :rem)) then 1     else 0 "
                                               "   end from rdb$database "));
    q.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    Remark.clear();
    for (const QString &tag : FilterTags2430()) {
        q.ParamByName(QStringLiteral("rem")).SetAsString(tag);
        q.Execute();
        // A tag is added once however many excluded readings carry it, and without a separator,
        // since its brackets already set it apart.
        if (q.HasRow() && q.Fields(0).AsInteger() == 1)
            Remark += tag;
    }
}
