/*
 * Answers each request with records and a trailer, as the test has set them up. The setters store
 * readings, delays and faults under FStateLock; Process() copies them under the same lock for each
 * request, then sends through Reply() with the lock released. A setter therefore takes effect with
 * the next request, not in an answer already under way.
 */
#include "support/TonaraSimulator.h"

// Two upper-case hex digits of the low byte: 40 gives "28", 7 gives "07", 300 wraps to "2C".
static QByteArray Hex2(int Value)
{
    return QByteArray::number(Value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

TTonaraSimulator::TTonaraSimulator() = default;

TTonaraSimulator::~TTonaraSimulator()
{
    // Stopped here because the members Process() uses are destroyed before the base destructor
    // runs.
    Stop();
}

QByteArray TTonaraSimulator::Record(const TSimReadingTon &R, bool BadCheck)
{
    // Sys goes out as its difference to Dia: 120 over 80 gives "28", then "50".
    const QByteArray fields = Hex2(R.Sys - R.Dia) + Hex2(R.Dia) + Hex2(R.Puls) + Hex2(R.Err) + Hex2(R.IHB) + "00"
                              + Hex2(R.Month) + Hex2(R.Day) + Hex2(R.Hour) + Hex2(R.Minute);
    // The check value is the XOR of the 20 field characters as text, without the prefix.
    int x = 0;
    for (char c : fields)
        x ^= static_cast<unsigned char>(c);
    if (BadCheck)
        x ^= 0x01;
    return "M012345678" + fields + Hex2(x);
}

QByteArray TTonaraSimulator::Trailer(const QByteArray &ModelCode)
{
    return ModelCode + "  21";
}

void TTonaraSimulator::SetReadings(const QList<TSimReadingTon> &Readings)
{
    std::lock_guard g(FStateLock);
    FReadings = Readings;
}

void TTonaraSimulator::SetModel(const QByteArray &ModelCode)
{
    std::lock_guard g(FStateLock);
    FModel = ModelCode;
}

void TTonaraSimulator::SetButtonDelay(int Milliseconds)
{
    std::lock_guard g(FStateLock);
    FButtonDelay = Milliseconds;
}

void TTonaraSimulator::SetRecordDelay(int Milliseconds)
{
    std::lock_guard g(FStateLock);
    FRecordDelay = Milliseconds;
}

void TTonaraSimulator::SetBadChecks(const QSet<int> &Records)
{
    std::lock_guard g(FStateLock);
    FBadChecks = Records;
}

void TTonaraSimulator::SetMissingTrailer(bool On)
{
    std::lock_guard g(FStateLock);
    FMissingTrailer = On;
}

void TTonaraSimulator::SetSilent(bool On)
{
    std::lock_guard g(FStateLock);
    FSilent = On;
}

void TTonaraSimulator::SetEndlessStream(bool On)
{
    std::lock_guard g(FStateLock);
    FEndless = On;
}

int TTonaraSimulator::Requests() const
{
    std::lock_guard g(FStateLock);
    return FRequests;
}

void TTonaraSimulator::Process(QByteArray &Pending)
{
    // The literal is split because "\x02CPC" would be read as the escape \x02C followed by "PC".
    static const QByteArray request("\x02" "CPC" "\x03");
    for (;;) {
        const qsizetype at = Pending.indexOf(request);
        if (at < 0)
            return;
        // Bytes before the request go too; an incomplete request stays in Pending for the next
        // call.
        Pending.remove(0, at + request.size());
        QList<QByteArray> records;
        QByteArray trailer;
        int button, between;
        bool endless;
        {
            std::lock_guard g(FStateLock);
            ++FRequests;
            if (FSilent)
                continue;
            for (int i = 0; i < FReadings.size(); ++i)
                records << Record(FReadings.at(i), FBadChecks.contains(i));
            if (!FMissingTrailer)
                trailer = Trailer(FModel);
            button = FButtonDelay;
            between = FRecordDelay;
            endless = FEndless;
        }
        if (endless) {
            // Never ends: the records again and again, no trailer, until the simulator stops.
            if (records.isEmpty())
                records << Record(TSimReadingTon());
            const QByteArray all = records.join();
            int delay = button;
            while (!Stopping() && Reply(all, delay))
                delay = between;
            return;
        }
        if (between == 0) {
            // All at once, as one stream.
            if (!Reply(records.join() + trailer, button))
                return;
            continue;
        }
        // Only the first part sent waits for the button; without records that is the trailer.
        int delay = button;
        for (const QByteArray &r : records) {
            if (!Reply(r, delay))
                return;
            delay = between;
        }
        if (!trailer.isEmpty() && !Reply(trailer, delay))
            return;
    }
}
