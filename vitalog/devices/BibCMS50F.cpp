/*
 * Talks to an SpO2 recorder over a serial port and turns its replies into time-stamped oxygen and
 * pulse values. The free functions build frames and decode reply bytes without touching the port;
 * the device class sends the frames, waits and hands what arrived to the decoders. A read-out asks
 * for the start time before the storage data, because the measures are stamped from the kept
 * start, and for the length, which serves as the total in the progress callback. The decoded
 * measures stay in the object for saving and for the period's limits.
 */
#include "vitalog/devices/BibCMS50F.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuUdp.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/devices/UntDeviceHost.h"

#include <QDate>

namespace {

quint8 Byte(const QByteArray &Bytes, int Pos)
{
    return quint8(Bytes.at(Pos));
}

// Trims blanks at both ends, and the NULs that end the recorder's texts (C strings,
// NUL-terminated and NUL-filled) with them: "QX71" and the firm's maker are found in either
// padding.
QString TrimBlanks(const QString &Text)
{
    qsizetype first = 0, last = Text.size();
    // Only blanks are dropped in front, so a leading NUL stays; a text of nothing but blanks ends
    // with first equal to last and gives an empty string.
    while (first < last && Text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && (Text.at(last - 1) == QLatin1Char(' ') || Text.at(last - 1) == QChar(0)))
        --last;
    return Text.mid(first, last - first);
}

} // namespace

// ---- Frame coding ----------------------------------------------------------------------------

QByteArray CMS50FEncodeFrame(quint8 Type, const quint8 (&Data)[7])
{
    // Every byte after the type goes out with bit 7 set, so the real bit 7 of data byte n travels
    // as bit n of byte 1. A first data byte of 0xA7 is sent as 0xA7 with byte 1 at 0x81; 0x27 is
    // also sent as 0xA7, but with byte 1 at 0x80.
    QByteArray frame(CMS50FFrameSize, '\0');
    quint8 high = 0x80;
    frame[0] = char(Type);
    for (int n = 0; n < 7; ++n) {
        if (Data[n] & 0x80)
            high |= quint8(1u << n);
        frame[2 + n] = char(Data[n] | 0x80);
    }
    frame[1] = char(high);
    return frame;
}

QByteArray CMS50FCommandFrame(quint8 Code)
{
    const quint8 data[7] = {Code, 0, 0, 0, 0, 0, 0};
    return CMS50FEncodeFrame(CMS50FCommandType, data);
}

// Pads on the left, so "Ann" is sent as four blanks and the name. Subtracting 0x80 modulo 256
// flips bit 7: 0x41 becomes 0xC1 and 0xE4 becomes 0x64. CMS50FDecodeUser subtracts once more and
// gets both back, which is why byte 1 stays at 0x80 and carries no high bits.
QByteArray CMS50FUserFrame(const QString &Name)
{
    // A longer name keeps its length here: its first seven characters are sent.
    const QByteArray chars = EncodeCodePage(Name.rightJustified(7, QLatin1Char(' '))).left(7);
    QByteArray frame(2, '\0');
    frame[0] = char(CMS50FUserFrameType);
    frame[1] = char(0x80);
    for (char c : chars)
        frame += char(quint8(quint8(c) - 0x80));
    // A code page with multi-byte characters may give fewer than seven bytes: blanks fill up.
    while (frame.size() < CMS50FFrameSize)
        frame += char(quint8(' ' - 0x80));
    return frame;
}

// Pos counts from the start of the whole reply and must lie inside it; the position within its
// frame finds that frame's own high-bit byte. Without RestoreBit7 the value is just the byte less
// 0x80, so 0x94 gives 20.
quint8 CMS50FDecodeByte(const QByteArray &Reply, int Pos, bool RestoreBit7)
{
    quint8 value = quint8(Byte(Reply, Pos) - 0x80);
    const int inFrame = Pos % CMS50FFrameSize;
    if (RestoreBit7 && inFrame >= 2) {
        const quint8 high = Byte(Reply, Pos - inFrame + 1);
        if (high & (1u << (inFrame - 2)))
            value |= 0x80;
    }
    return value;
}

int CMS50FDecodeLength(const QByteArray &Reply)
{
    if (Reply.size() < 8)
        return 0;
    quint32 raw = 0;
    // Puts the number together with the lowest byte first: 0x88 and 0x8E followed by two 0x80,
    // with no high bits set, give 8 + 14 * 256 = 3592, and half of that, 1796, is the length.
    for (int i = 0; i < 4; ++i)
        raw |= quint32(CMS50FDecodeByte(Reply, 4 + i, true)) << (8 * i);
    int length = qint32(raw) / 2;
    // The recorder's quirk: a high-bit byte of exactly 0x84 adds 128.
    if (Byte(Reply, 1) == 0x84)
        length += 128;
    return length;
}

// Returns 0 for a short reply or an impossible date or time, so callers can take 0 as "no start
// time". The year comes in two parts, century first: 20 and 24 make 2024.
TDateTime CMS50FDecodeStartTime(const QByteArray &Reply)
{
    if (Reply.size() < 15)
        return 0;
    const int year = CMS50FDecodeByte(Reply, 4) * 100 + CMS50FDecodeByte(Reply, 5);
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, CMS50FDecodeByte(Reply, 6), CMS50FDecodeByte(Reply, 7), date) ||
        !TryEncodeTime(CMS50FDecodeByte(Reply, 12), CMS50FDecodeByte(Reply, 13), CMS50FDecodeByte(Reply, 14), 0, time))
        return 0;
    return date + time;
}

QString CMS50FDecodeDeviceName(const QByteArray &Reply)
{
    QString text(32, QLatin1Char(' '));
    if (Reply.size() < 18)
        return text;
    // The characters land at the same indexes they have in the reply, with blanks in the gap
    // between the two groups.
    for (int i = 0; i < 6; ++i) {
        text[3 + i] = QChar(char16_t(CMS50FDecodeByte(Reply, 3 + i)));
        text[12 + i] = QChar(char16_t(CMS50FDecodeByte(Reply, 12 + i)));
    }
    const QString trimmed = TrimBlanks(text);
    // With the first character at index 3, trimming moves it to 0 and the second group from 12 to
    // 9. The name is thus the first six characters plus up to three of the second group; a name
    // that ends within the first group comes out alone, since mid past the end is empty.
    return trimmed.left(6) + trimmed.mid(9, 3);
}

QString CMS50FDecodeManufacturer(const QByteArray &Reply)
{
    QString text(32, QLatin1Char(' '));
    if (Reply.size() < CMS50FFrameSize)
        return text;
    for (int i = 0; i < 7; ++i)
        text[2 + i] = QChar(char16_t(CMS50FDecodeByte(Reply, 2 + i)));
    return TrimBlanks(text);
}

QString CMS50FDecodeUser(const QByteArray &Reply)
{
    QByteArray chars;
    for (int i = 2; i < CMS50FFrameSize && i < Reply.size(); ++i)
        chars += char(CMS50FDecodeByte(Reply, i));
    return DecodeCodePage(chars);
}

// Each packet holds its high bits in byte 1 and then three pairs of oxygen and pulse. An
// incomplete packet at the end is dropped by the integer division.
void CMS50FDecodeStorage(const QByteArray &Buf, TDateTime Start, TO2MeasArray &Measures)
{
    Measures.clear();
    const qsizetype packets = Buf.size() / CMS50FPacketSize;
    Measures.reserve(size_t(packets * 3));
    const auto *bytes = reinterpret_cast<const quint8 *>(Buf.constData());
    for (qsizetype k = 0; k < packets; ++k) {
        const quint8 *p = bytes + k * CMS50FPacketSize;
        for (int j = 0; j < 3; ++j) {
            TO2Meas m;
            m.O2Val = quint8(p[2 + 2 * j] - 0x80);
            int pulse = quint8(p[3 + 2 * j] - 0x80);
            // Only the pulse gets its bit 7 back, as it can exceed 127: a first pulse of 150
            // arrives as 0x96, which gives 22, and bit 1 of the high-bit byte restores 150.
            if (p[1] & (1u << (2 * j + 1)))
                pulse |= 0x80;
            // 255 is stored as 0 and so does not pass for a real pulse.
            m.PulsVal = pulse == 255 ? 0 : quint8(pulse);
            // Measures lie one second apart, 86400 to the day: the second measure of packet 2,
            // counted from 0, is 7 seconds after Start.
            m.DateTime = Start + double(k * 3 + j) / 86400.0;
            Measures.push_back(m);
        }
    }
}

// ---- The device object -----------------------------------------------------------------------

TDevCMS50F::TDevCMS50F()
{
    auto *logger = new TUdpLogger(QString::fromLatin1(UdpTraceHost), UdpTracePort);
    logger->SetLogDataFormat(lfHexDump16);
    logger->SetEnabled(UdpTraceEnabled());
    SetChannel(std::make_unique<TComPort>(logger));
}

TDevCMS50F::~TDevCMS50F() = default;

QByteArray TDevCMS50F::ReadAvailable()
{
    QByteArray bytes;
    Channel()->Recv(bytes);
    return bytes;
}

// Waits a fixed time and reads once, with no check that the reply is complete; the decoders
// therefore have to cope with short or empty replies. Without a connection the result is empty.
QByteArray TDevCMS50F::Exchange(const QByteArray &Frame)
{
    if (!Channel()->Connected())
        return QByteArray();
    Channel()->Send(Frame);
    DeviceHost().Pause(FTiming.ReplyWait);
    return ReadAvailable();
}

void TDevCMS50F::AskForIdentity(quint8 Code, QString (*Decode)(const QByteArray &), QString &Name)
{
    // Name is 32 blanks when the port is closed, the same text the decoders return for a short
    // reply.
    Name = QString(32, QLatin1Char(' '));
    if (!Channel()->Connected())
        return;
    const QByteArray reply = Exchange(CMS50FCommandFrame(Code));
    DeviceHost().Pause(FTiming.ReplyWait);
    Name = Decode(reply);
}

void TDevCMS50F::AskForDeviceCompany(QString &Name)
{
    AskForIdentity(cmdDeviceCompany, CMS50FDecodeDeviceName, Name);
}

void TDevCMS50F::AskForManufacturer(QString &Name)
{
    AskForIdentity(cmdManufacturer, CMS50FDecodeManufacturer, Name);
}

void TDevCMS50F::GetUser(QString &Name)
{
    Name.clear();
    if (!Channel()->Connected())
        return;
    Name = CMS50FDecodeUser(Exchange(CMS50FCommandFrame(cmdGetUser)));
}

TDateTime TDevCMS50F::AskForStartTime()
{
    if (!Channel()->Connected())
        return 0;
    const TDateTime start = CMS50FDecodeStartTime(Exchange(CMS50FCommandFrame(cmdStartTime)));
    // A failed request leaves the earlier start in place, and AskForStorageData stamps its
    // measures from FStartTime.
    if (start != 0)
        FStartTime = start;
    return start;
}

// The length is only kept as the total for the progress callback; it does not decide when the
// storage read ends.
int TDevCMS50F::AskForStorageDataLength()
{
    FDataLen = Channel()->Connected() ? CMS50FDecodeLength(Exchange(CMS50FCommandFrame(cmdStorageDataLength))) : 0;
    return FDataLen;
}

// Ends on silence, a bound or the user's cancelling. At a bound what was read is still decoded;
// after cancelling, buffer and measures are emptied. Without a connection the earlier measures
// stay.
void TDevCMS50F::AskForStorageData()
{
    if (!Channel()->Connected())
        return;
    FBuf.clear();
    FCancelled = false;
    TDeviceHost &host = DeviceHost();
    Channel()->Send(CMS50FCommandFrame(cmdStorageData));
    host.Pause(FTiming.ReplyWait);

    // Until the recorder falls silent; a recorder that never stops sending must not fill the
    // memory or hold the program. The user may end it in the read-out's window.
    TRecvBounds bounds;
    bounds.SilenceMs = unsigned(FTiming.SilenceEnd);
    bounds.TotalMs = unsigned(FTiming.MaxReadTime);
    bounds.MaxBytes = FTiming.MaxReadBytes;
    bounds.PauseMs = unsigned(std::max(1, FTiming.PollInterval));
    const TRecvEnd end = RecvBounded(*Channel(), FBuf, bounds, nullptr, [this, &host](const TRecvPass &) {
        // Counts whole packets at three measures each, the unit FDataLen is compared in.
        if (FGetCurPos)
            FGetCurPos(int(FBuf.size() / CMS50FPacketSize) * 3, FDataLen);
        return !host.ConversationCancelled();
    });
    FCancelled = end == TRecvEnd::Stopped;
    if (FCancelled || end == TRecvEnd::Full || end == TRecvEnd::TotalTime) {
        // The recorder is told to stop its stream and what it sent meanwhile is dropped, so
        // that its next conversation starts clean.
        FBuf.truncate(FTiming.MaxReadBytes);
        Channel()->Log(FCancelled ? QStringLiteral("Storage read cancelled by the user after %1 bytes").arg(FBuf.size())
                                  : QStringLiteral("Storage read stopped at its bound after %1 bytes").arg(FBuf.size()),
                       FCancelled ? ltInfo : ltWarning);
        // The stop command has to come before the flush, or the running stream would fill the
        // queue again.
        StopSendingData();
        Channel()->FlushInQueue();
    }
    if (FCancelled) {
        FBuf.clear();
        FMeasures.clear();
        return;
    }
    CMS50FDecodeStorage(FBuf, FStartTime, FMeasures);
}

void TDevCMS50F::SetDateTime(TDateTime Value)
{
    if (!Channel()->Connected())
        return;
    int year, month, day, hour, minute, second, msec;
    DecodeDate(Value, year, month, day);
    DecodeTime(Value, hour, minute, second, msec);
    const int century = year / 100;
    // The century and the year within it go out separately, 2024 as 20 and 24; the weekday follows
    // Qt, Monday 1 to Sunday 7.
    const quint8 date[7] = {cmdSetDate,        quint8(century), quint8(year - 100 * century), quint8(month),
                            quint8(day),       quint8(DateTimeToQDate(Value).dayOfWeek()), 0};
    const quint8 time[7] = {cmdSetTime, quint8(hour), quint8(minute), quint8(second), 0, 0, 0};
    Exchange(CMS50FEncodeFrame(CMS50FCommandType, date));
    DeviceHost().Pause(FTiming.ReplyWait);
    Exchange(CMS50FEncodeFrame(CMS50FCommandType, time));
}

void TDevCMS50F::SetUser(const QString &Name)
{
    if (!Channel()->Connected())
        return;
    Exchange(CMS50FUserFrame(Name));
    StopSendingData();
}

void TDevCMS50F::DeleteStorageData()
{
    Exchange(CMS50FCommandFrame(cmdDeleteStorageData));
}

void TDevCMS50F::StopSendingData()
{
    if (!Channel()->Connected())
        return;
    // Pauses before sending too, which keeps the stop command apart from the exchange that SetUser
    // has just made.
    DeviceHost().Pause(FTiming.ReplyWait);
    Exchange(CMS50FCommandFrame(cmdStopSendingData));
}

bool TDevCMS50F::IsOrvanaDevice()
{
    if (!Channel()->Connected())
        return false;
    QString maker, model;
    AskForManufacturer(maker);
    AskForDeviceCompany(model);
    // Both answers must match, in any letter case; a missing reply leaves blanks in place of a
    // name.
    return maker.compare(QLatin1String(CMS50FExpectedMaker), Qt::CaseInsensitive) == 0 &&
           model.compare(QLatin1String(CMS50FExpectedModel), Qt::CaseInsensitive) == 0;
}

// Stores the measures of the last storage read and keeps the first and last valid index from the
// statistics.
int TDevCMS50F::SaveToDB(TFBConnection &Connection, int PaID)
{
    TO2Statistics stats;
    const int peId = O2SaveRecording(Connection, PaID, FMeasures, &stats, FInsertProgress);
    FStartIndex = stats.FirstValid;
    FEndIndex = stats.LastValid;
    DevicePeriodStored(DmQrySpO2Periods);
    return peId;
}

int TDevCMS50F::SaveToDB(int PaID)
{
    return SaveToDB(DeviceConnection(), PaID);
}

int TDevCMS50F::StoredPeriod(TFBConnection &Connection, int PaID) const
{
    return O2StoredRecording(Connection, PaID, FMeasures);
}

TDateTime TDevCMS50F::GetPeriodMinDateTime() const
{
    // The decoder appends measures in time order, so the first and last elements are the limits; 0
    // means there are none.
    return FMeasures.empty() ? 0 : FMeasures.front().DateTime;
}

TDateTime TDevCMS50F::GetPeriodMaxDateTime() const
{
    return FMeasures.empty() ? 0 : FMeasures.back().DateTime;
}

// ---- Port search -------------------------------------------------------------------------------

int CMS50FFindDevice(const QStringList &Ports, const TCMS50FTiming &Timing)
{
    TDevCMS50F device;
    device.SetTiming(Timing);
    for (int i = 0; i < Ports.size(); ++i) {
        if (!ConnectForSearch(*device.Channel(), Ports.at(i), 115200, 8, paNone, sb1))
            continue; // a port that cannot be opened is no recorder
        QString name;
        device.AskForDeviceCompany(name);
        // One device object serves all ports, so each is closed before the next is opened, and the
        // found port is free again for the caller.
        device.Channel()->Disconnect();
        if (name.compare(QLatin1String(CMS50FExpectedModel), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString CMS50FFindDevicePort(const TCMS50FTiming &Timing)
{
    QStringList ports;
    GetComPortList(ports);
    const int found = CMS50FFindDevice(ports, Timing);
    return found < 0 ? QString() : ports.at(found);
}
