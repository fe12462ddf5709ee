#include "support/CMS50FSimulator.h"

namespace {

// A 9-byte frame: type, high-bit byte, the seven values each with bit 7 set.
QByteArray Frame(quint8 Type, const quint8 (&Values)[7])
{
    QByteArray f(9, '\0');
    quint8 high = 0x80;
    f[0] = char(Type);
    for (int n = 0; n < 7; ++n) {
        if (Values[n] & 0x80)
            high |= quint8(1u << n);
        f[2 + n] = char(Values[n] | 0x80);
    }
    f[1] = char(high);
    return f;
}

quint8 At(const QByteArray &Text, int Index)
{
    return Index < Text.size() ? quint8(Text.at(Index)) : quint8(' ');
}

} // namespace

TCMS50FSimulator::TCMS50FSimulator() = default;

TCMS50FSimulator::~TCMS50FSimulator()
{
    Stop();
}

void TCMS50FSimulator::SetIdentity(const QByteArray &Maker, const QByteArray &Model)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FMaker = Maker;
    FModel = Model;
}

void TCMS50FSimulator::SetUser(const QByteArray &User)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FUser = User;
}

QByteArray TCMS50FSimulator::User() const
{
    std::lock_guard<std::mutex> g(FStateLock);
    return FUser;
}

void TCMS50FSimulator::SetRecording(const QDateTime &Start, const QList<TSample> &Samples)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FStart = Start;
    FSamples = Samples;
    FUseRawStorage = false;
    FDeleted = false;
}

void TCMS50FSimulator::SetRawStorage(const QByteArray &Bytes)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FRawStorage = Bytes;
    FUseRawStorage = true;
}

QDateTime TCMS50FSimulator::Clock() const
{
    std::lock_guard<std::mutex> g(FStateLock);
    if (!FClockSet)
        return QDateTime();
    return QDateTime(QDate(FDate[0] * 100 + FDate[1], FDate[2], FDate[3]), QTime(FTime[0], FTime[1], FTime[2]));
}

bool TCMS50FSimulator::Deleted() const
{
    std::lock_guard<std::mutex> g(FStateLock);
    return FDeleted;
}

void TCMS50FSimulator::SetShortReplies(int Bytes)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FShortReplies = Bytes;
}

void TCMS50FSimulator::SetMonth13(bool On)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FMonth13 = On;
}

void TCMS50FSimulator::SetNoData(bool On)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FNoData = On;
}

void TCMS50FSimulator::SetEndlessStream(bool On)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FEndless = On;
}

QList<TCMS50FSimulator::TFrame> TCMS50FSimulator::Frames() const
{
    std::lock_guard<std::mutex> g(FStateLock);
    return FFrames;
}

bool TCMS50FSimulator::WaitForFrames(int Count, int TimeoutMilliseconds) const
{
    std::unique_lock<std::mutex> g(FStateLock);
    return FFramesChanged.wait_for(g, std::chrono::milliseconds(TimeoutMilliseconds),
                                   [&] { return FFrames.size() >= Count; });
}

QByteArray TCMS50FSimulator::EncodeStorage(const QList<TSample> &Samples)
{
    QByteArray bytes;
    bytes.reserve((Samples.size() + 2) / 3 * 8);
    for (qsizetype k = 0; k < Samples.size(); k += 3) {
        quint8 high = 0x80;
        QByteArray packet(8, '\0');
        packet[0] = 0x01;
        for (int j = 0; j < 3; ++j) {
            const TSample s = k + j < Samples.size() ? Samples.at(k + j) : TSample{127, 255};
            if (s.O2 & 0x80)
                high |= quint8(1u << (2 * j));
            if (s.Puls & 0x80)
                high |= quint8(1u << (2 * j + 1));
            packet[2 + 2 * j] = char(s.O2 | 0x80);
            packet[3 + 2 * j] = char(s.Puls | 0x80);
        }
        packet[1] = char(high);
        bytes += packet;
    }
    return bytes;
}

void TCMS50FSimulator::Process(QByteArray &Pending)
{
    // Whole frames only; a byte that cannot start a frame is skipped.
    while (Pending.size() >= 9) {
        const quint8 type = quint8(Pending.at(0));
        const quint8 high = quint8(Pending.at(1));
        if ((type != 0x7D && type != 0x04) || !(high & 0x80)) {
            Pending.remove(0, 1);
            continue;
        }
        TFrame frame{type, high, {}};
        for (int n = 0; n < 7; ++n) {
            quint8 v = quint8(quint8(Pending.at(2 + n)) - 0x80);
            if (high & (1u << n))
                v |= 0x80;
            frame.Values[n] = v;
        }
        Pending.remove(0, 9);
        {
            std::lock_guard<std::mutex> g(FStateLock);
            FFrames.append(frame);
        }
        FFramesChanged.notify_all();
        Answer(frame);
        if (Stopping())
            return;
    }
}

void TCMS50FSimulator::Send(QByteArray Bytes)
{
    int cut;
    {
        std::lock_guard<std::mutex> g(FStateLock);
        cut = FShortReplies;
    }
    if (cut >= 0)
        Bytes.truncate(cut);
    if (!Bytes.isEmpty())
        Reply(Bytes);
}

void TCMS50FSimulator::Answer(const TFrame &F)
{
    const quint8 ack[7] = {0, 0, 0, 0, 0, 0, 0};
    if (F.Type == 0x04) {
        QByteArray user;
        for (int n = 0; n < 7; ++n)
            user += char(F.Values[n] & 0x7F);
        {
            std::lock_guard<std::mutex> g(FStateLock);
            FUser = user;
        }
        Send(Frame(0x04, ack));
        return;
    }
    const quint8 code = F.Values[0];
    const quint8 replyType = code & 0x7F;
    std::unique_lock<std::mutex> g(FStateLock);
    switch (code) {
    case 0xA4: { // length: twice the number of samples, little-endian in values 2..5
        const quint32 raw = quint32(FSamples.size()) * 2;
        const quint8 v[7] = {0, 0, quint8(raw), quint8(raw >> 8), quint8(raw >> 16), quint8(raw >> 24), 0};
        g.unlock();
        Send(Frame(replyType, v));
        break;
    }
    case 0xA5: { // start time: century, year, month, day; then hour, minute, second
        const QDate d = FStart.date();
        const QTime t = FStart.time();
        const quint8 v1[7] = {0, 0, quint8(d.year() / 100), quint8(d.year() % 100), quint8(FMonth13 ? 13 : d.month()),
                              quint8(d.day()), 0};
        const quint8 v2[7] = {0, quint8(t.hour()), quint8(t.minute()), quint8(t.second()), 0, 0, 0};
        g.unlock();
        Send(Frame(replyType, v1) + Frame(replyType, v2));
        break;
    }
    case 0xA6:
        g.unlock();
        StreamStorage();
        break;
    case 0xA8: { // device name: six characters in each frame, from value 1 on
        quint8 v1[7] = {}, v2[7] = {};
        for (int i = 0; i < 6; ++i) {
            v1[1 + i] = At(FModel, i);
            v2[1 + i] = At(FModel, 6 + i);
        }
        g.unlock();
        Send(Frame(replyType, v1) + Frame(replyType, v2));
        break;
    }
    case 0xA9:
    case 0xAA: {
        const QByteArray &text = code == 0xA9 ? FMaker : FUser;
        quint8 v[7];
        for (int i = 0; i < 7; ++i)
            v[i] = At(text, i);
        g.unlock();
        Send(Frame(replyType, v));
        break;
    }
    case 0xAE:
        FSamples.clear();
        FUseRawStorage = false;
        FDeleted = true;
        g.unlock();
        Send(Frame(replyType, ack));
        break;
    case 0xB2:
        for (int i = 0; i < 5; ++i)
            FDate[i] = F.Values[1 + i];
        g.unlock();
        Send(Frame(replyType, ack));
        break;
    case 0xB1:
        for (int i = 0; i < 3; ++i)
            FTime[i] = F.Values[1 + i];
        FClockSet = true;
        g.unlock();
        Send(Frame(replyType, ack));
        break;
    default: // 0xA7 and anything else: acknowledged
        g.unlock();
        Send(Frame(replyType, ack));
        break;
    }
}

void TCMS50FSimulator::StreamStorage()
{
    QByteArray bytes;
    bool endless;
    {
        std::lock_guard<std::mutex> g(FStateLock);
        if (FNoData)
            return;
        bytes = FUseRawStorage ? FRawStorage : EncodeStorage(FSamples);
        endless = FEndless;
    }
    if (!endless) {
        Reply(bytes);
        return;
    }
    // Never ends: the same packets again and again until the simulator stops.
    if (bytes.isEmpty())
        bytes = EncodeStorage({{96, 60}, {96, 60}, {96, 60}});
    while (!Stopping() && Reply(bytes)) {
    }
}
