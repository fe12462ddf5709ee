/*
 * Plays the recorder's side of the protocol. Process cuts the incoming bytes into frames, logs
 * them and hands each one to Answer, which changes the state or builds packages for Send. The
 * storage stream bypasses Send and goes to Reply in small packets, so that a stop command can be
 * noticed between them. FStateLock guards the settings, the recording and the frame log, which the
 * test's calls and the protocol code share. The mutex is not recursive, so Answer must release it
 * before it calls Send or StreamStorage, which both lock it again.
 */
#include "support/CMS50FSimulator.h"

namespace {

// Package types of the replies.
constexpr quint8 pkModel = 0x02;
constexpr quint8 pkMaker = 0x03;
constexpr quint8 pkUser = 0x04;
constexpr quint8 pkDate = 0x07;
constexpr quint8 pkLength = 0x08;
constexpr quint8 pkFreeze = 0x0A;
constexpr quint8 pkFeedback = 0x0B;
constexpr quint8 pkStop = 0x0C;
constexpr quint8 pkStorage = 0x0F;
constexpr quint8 pkTime = 0x12;

// Reasons of the command feedback.
constexpr quint8 FeedbackDone = 0;
constexpr quint8 FeedbackUnknown = 5;

QByteArray Bytes(std::initializer_list<quint8> Values)
{
    QByteArray b;
    for (quint8 v : Values)
        b += char(v);
    return b;
}

} // namespace

TCMS50FSimulator::TCMS50FSimulator() = default;

TCMS50FSimulator::~TCMS50FSimulator()
{
    // Stopped here and not left to the base class: once this destructor ends, the Process override
    // and the members it uses are gone.
    Stop();
}

void TCMS50FSimulator::SetIdentity(const QByteArray &Maker, const QByteArray &Model)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FMaker = Maker;
    FModel = Model;
}

void TCMS50FSimulator::SetBlankPadding(bool On)
{
    std::lock_guard<std::mutex> g(FStateLock);
    FBlankPadding = On;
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
    // A new recording takes the place of raw storage bytes set earlier and takes back a deletion,
    // so the order of the two setters matters: the later one decides what is streamed.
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
    // Only the time frame (0xB1) sets this flag. A date frame alone leaves the clock invalid, so
    // the program has to send both.
    if (!FClockSet)
        return QDateTime();
    // The year comes in two parts: 20 and 19 give 20 * 100 + 19 = 2019. The fifth date value, the
    // weekday, is not used.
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
    // The wait gives up the lock while it sleeps, so Process can append. A frame counts as soon as
    // it is logged, which is before Answer handles it: a true result does not prove that its reply
    // was sent or its effect stored.
    return FFramesChanged.wait_for(g, std::chrono::milliseconds(TimeoutMilliseconds),
                                   [&] { return FFrames.size() >= Count; });
}

QByteArray TCMS50FSimulator::Package(quint8 Type, const QByteArray &Data)
{
    QByteArray p(2, '\0');
    // Bit 7 of this byte is the marker, which leaves bits 0 to 6 for the data, so a package
    // carries at most seven data bytes. Example: the data 96, 200 (0x60, 0xC8) under type 0x0F
    // becomes 0F 82 E0 C8, bit 1 standing for the second byte.
    quint8 high = 0x80;
    p[0] = char(Type);
    for (int n = 0; n < Data.size(); ++n) {
        const quint8 v = quint8(Data.at(n));
        if (v & 0x80)
            high |= quint8(1u << n);
        p += char(v | 0x80);
    }
    p[1] = char(high);
    return p;
}

QByteArray TCMS50FSimulator::EncodeStorage(const QList<TSample> &Samples)
{
    QByteArray bytes;
    // Rounded up to whole packets of 8 bytes: 4 samples give (4 + 2) / 3 = 2 packets, 16 bytes.
    bytes.reserve((Samples.size() + 2) / 3 * 8);
    for (qsizetype k = 0; k < Samples.size(); k += 3) {
        QByteArray pairs;
        for (int j = 0; j < 3; ++j) {
            const TSample s = k + j < Samples.size() ? Samples.at(k + j) : TSample{0, 0};
            pairs += char(s.O2);
            pairs += char(s.Puls);
        }
        bytes += Package(pkStorage, pairs);
    }
    return bytes;
}

QByteArray TCMS50FSimulator::Padded(const QByteArray &Text, int Length) const
{
    // Cut first, then filled, so the result has exactly Length characters. A text that fills the
    // field carries no NUL at its end.
    return Text.left(Length).leftJustified(Length, FBlankPadding ? ' ' : '\0');
}

void TCMS50FSimulator::Process(QByteArray &Pending)
{
    // Whole frames only; a byte that cannot start a frame is skipped.
    while (Pending.size() >= 9) {
        const quint8 type = quint8(Pending.at(0));
        const quint8 high = quint8(Pending.at(1));
        // Dropping one byte at a time finds the next frame start after noise. An incomplete frame
        // stays in Pending for the next call.
        if ((type != 0x7D && type != 0x04) || !(high & 0x80)) {
            Pending.remove(0, 1);
            continue;
        }
        TFrame frame{type, high, {}};
        for (int n = 0; n < 7; ++n) {
            // Takes off the bit 7 set for the transfer; the high-bit byte then tells whether the
            // value had one. The stop command arrives as 7D 81 A7: 0xA7 - 0x80 = 0x27, and bit 0
            // of 0x81 makes it 0xA7 again.
            quint8 v = quint8(quint8(Pending.at(2 + n)) - 0x80);
            if (high & (1u << n))
                v |= 0x80;
            frame.Values[n] = v;
        }
        Pending.remove(0, 9);
        {
            // Locked for the append alone, because Answer takes the same lock.
            std::lock_guard<std::mutex> g(FStateLock);
            FFrames.append(frame);
        }
        FFramesChanged.notify_all();
        Answer(frame);
        // What came while a stream ran (a stop command) is answered next.
        Pending += FHeldInput;
        // Cleared once its bytes are behind the older ones in Pending, or they would be answered
        // twice.
        FHeldInput.clear();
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
    // The cut applies to the whole reply, so a small value can remove the second of two joined
    // packages entirely. 0 suppresses the reply, a negative value leaves it whole.
    if (cut >= 0)
        Bytes.truncate(cut);
    if (!Bytes.isEmpty())
        Reply(Bytes);
}

void TCMS50FSimulator::Answer(const TFrame &F)
{
    if (F.Type == 0x04) { // the user field the program writes
        QByteArray user;
        for (int n = 0; n < 7; ++n)
            user += char(F.Values[n]);
        {
            std::lock_guard<std::mutex> g(FStateLock);
            FUser = user;
        }
        Send(Package(pkFeedback, Bytes({F.Type, FeedbackDone})));
        return;
    }
    const quint8 code = F.Values[0];
    // A unique_lock, so that each case can copy what it needs, unlock and then send.
    std::unique_lock<std::mutex> g(FStateLock);
    switch (code) {
    case 0xA4: { // length: twice the number of samples, little-endian
        // Example: 300 samples give 600 = 0x258, sent as 58 02 00 00. The count comes from
        // FSamples even when raw storage bytes are set.
        const quint32 raw = quint32(FSamples.size()) * 2;
        const QByteArray data = Bytes({0, 0, quint8(raw), quint8(raw >> 8), quint8(raw >> 16), quint8(raw >> 24)});
        g.unlock();
        Send(Package(pkLength, data));
        break;
    }
    case 0xA5: { // start time: the date package, then the time package
        const QDate d = FStart.date();
        const QTime t = FStart.time();
        const QByteArray date = Bytes({0, 0, quint8(d.year() / 100), quint8(d.year() % 100),
                                       quint8(FMonth13 ? 13 : d.month()), quint8(d.day())});
        const QByteArray time = Bytes({0, 0, quint8(t.hour()), quint8(t.minute()), quint8(t.second()), 0});
        g.unlock();
        Send(Package(pkDate, date) + Package(pkTime, time));
        break;
    }
    case 0xA6:
        g.unlock();
        StreamStorage();
        break;
    case 0xA8: { // model: six characters in each package, after its index
        const QByteArray model = Padded(FModel, 12);
        g.unlock();
        // The index byte and six characters fill the seven data places of a package. The index
        // 0xFF has bit 7 set and so also shows in the high-bit byte.
        Send(Package(pkModel, char(0) + model.left(6)) + Package(pkModel, char(0xFF) + model.mid(6)));
        break;
    }
    case 0xA9:
    case 0xAA: {
        const QByteArray text = Padded(code == 0xA9 ? FMaker : FUser, 7);
        g.unlock();
        Send(Package(code == 0xA9 ? pkMaker : pkUser, text));
        break;
    }
    case 0xA2:
    case 0xA7:
        g.unlock();
        Send(Package(pkStop, QByteArray()));
        break;
    case 0xA3:
        g.unlock();
        Send(Package(pkFreeze, Bytes({0, 0})));
        break;
    case 0xAE:
        // After this the length request reports 0 and the storage request finds no samples, while
        // the start time stays as it was.
        FSamples.clear();
        FUseRawStorage = false;
        FDeleted = true;
        g.unlock();
        Send(Package(pkFeedback, Bytes({code, FeedbackDone})));
        break;
    case 0xB2:
        for (int i = 0; i < 5; ++i)
            FDate[i] = F.Values[1 + i];
        g.unlock();
        Send(Package(pkFeedback, Bytes({code, FeedbackDone})));
        break;
    case 0xB1:
        for (int i = 0; i < 3; ++i)
            FTime[i] = F.Values[1 + i];
        FClockSet = true;
        g.unlock();
        Send(Package(pkFeedback, Bytes({code, FeedbackDone})));
        break;
    default:
        g.unlock();
        Send(Package(pkFeedback, Bytes({code, FeedbackUnknown})));
        break;
    }
}

void TCMS50FSimulator::StreamStorage()
{
    QByteArray bytes;
    bool endless;
    {
        // Works on copies taken under the lock, so the setters stay usable during a long stream.
        // Changing a switch then affects the next request, not the running one.
        std::lock_guard<std::mutex> g(FStateLock);
        if (FNoData)
            return;
        bytes = FUseRawStorage ? FRawStorage : EncodeStorage(FSamples);
        endless = FEndless;
    }
    // Never ends: the same packets again and again until the simulator stops.
    if (endless && bytes.isEmpty())
        bytes = EncodeStorage({{96, 60}, {96, 60}, {96, 60}});
    // Packet by packet, listening between them: 0xA7 ends the stream.
    const QByteArray stop = Bytes({0x7D, 0x81, 0xA7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
    do {
        for (qsizetype at = 0; at < bytes.size(); at += 8) {
            FHeldInput += ReadWaiting();
            // The search covers everything held so far, so a stop frame split over two reads is
            // still found. It stays in FHeldInput, and Process answers it with the stop package
            // after the return.
            if (FHeldInput.contains(stop) || Stopping() || !Reply(bytes.mid(at, 8)))
                return;
        }
    } while (endless);
}
