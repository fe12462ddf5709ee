/*
 * Turns log calls into prefixed lines and runs the waiting receives of a byte channel. Text and
 * dumped bytes pass the logger's filter, get their date and time prefix and end in the virtual
 * WriteLine. The two waiting Recv overloads differ only in their end condition and share
 * RecvBounded, which polls the channel's non-waiting Recv. RecvLine goes its own way through
 * RecvWait and keeps unfinished input in the channel's line buffer between calls.
 */
#include "qvu/io/QvuAbstract.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

// The codes stand in the order of TLogType, so a new type needs its letter at the same position
// and a larger bound; a value outside the range gives a question mark.
QChar LogTypeCode(TLogType LogType)
{
    static const char codes[] = "ISREA$PW";
    const int i = int(LogType);
    return (i >= 0 && i < 8) ? QChar::fromLatin1(codes[i]) : QChar(u'?');
}

// ---------------------------------------------------------------------------------------
// TLogger

TLogger::TLogger() = default;
TLogger::~TLogger() = default;

void TLogger::ClearLog() {}

QString TLogger::PrefixedLine(const QString &Text) const
{
    // The clock is read once, so date and time belong to the same moment even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QString prefix;
    if (FLogDateOptions.Contains(ldDate))
        prefix = now.toString(QStringLiteral("yyyy-MM-dd"));
    if (FLogDateOptions.Contains(ldTime)) {
        if (!prefix.isEmpty())
            prefix += QLatin1Char(' ');
        // Milliseconds only refine the time: ldTimeMillisec without ldTime adds nothing.
        prefix += now.toString(FLogDateOptions.Contains(ldTimeMillisec) ? QStringLiteral("HH:mm:ss.zzz")
                                                                         : QStringLiteral("HH:mm:ss"));
    }
    return prefix.isEmpty() ? Text : prefix + QStringLiteral(": ") + Text;
}

void TLogger::Log(const QString &Text, TLogType LogType)
{
    if (!Accepts(LogType))
        return;
    // Only an empty ltInfo text loses its prefix; an empty text of another type still gets it.
    if (LogType == ltInfo && Text.isEmpty())
        WriteLine(QString(), LogType);
    else
        WriteLine(PrefixedLine(Text), LogType);
}

void TLogger::Separator()
{
    Log(QString(77, QLatin1Char('-')), ltInfo);
}

void TLogger::LogData(const char *Data, int DataLength, TLogType LogType)
{
    if (FLogDataFormat == lfNone || !Accepts(LogType) || !Data || DataLength <= 0)
        return;
    // Plain char may be signed; without the unsigned view, bytes from 0x80 up would give negative
    // indexes into the digit table.
    const auto *bytes = reinterpret_cast<const unsigned char *>(Data);

    if (FLogDataFormat == lfText) {
        QString line;
        for (int i = 0; i < DataLength; ++i) {
            const unsigned char b = bytes[i];
            if (b < 32) {
                line += QLatin1Char('^');
                // Control bytes appear in caret form: 13 + 64 = 77 gives ^M, 10 + 64 = 74 gives
                // ^J.
                line += QChar(char16_t(b + 64));
            } else {
                line += QChar(char16_t(b));
            }
            // The length is tested after appending one or two characters, so a line breaks at 101
            // or 102 and a caret pair is never split.
            if (b == 10 || line.size() > 100) {
                WriteLine(PrefixedLine(line), LogType);
                line.clear();
            }
        }
        if (!line.isEmpty())
            WriteLine(PrefixedLine(line), LogType);
        return;
    }

    const int perLine = FLogDataFormat == lfHexdump4 ? 4 : FLogDataFormat == lfHexDump8 ? 8 : 16;
    // Width of a full hex column at three characters per byte: 4 gives 12, 8 gives 24, and 16
    // gives 48 plus 2 for the divider after the eighth byte.
    const int hexWidth = FLogDataFormat == lfHexdump4 ? 12 : FLogDataFormat == lfHexDump8 ? 24 : 50;
    static const char digits[] = "0123456789ABCDEF";
    QString hex, chars;
    int inLine = 0;
    for (int i = 0; i < DataLength; ++i) {
        const unsigned char b = bytes[i];
        hex += QLatin1Char(digits[b >> 4]);
        hex += QLatin1Char(digits[b & 15]);
        hex += QLatin1Char(' ');
        if (b == 10)
            chars += QChar(u'\u2193'); // ↓
        else if (b == 13)
            chars += QChar(u'\u2190'); // ←
        else if (b >= 32)
            chars += QChar(char16_t(b));
        else
            chars += QLatin1Char('.');
        ++inLine;
        if (perLine == 16 && inLine == 8)
            hex += QStringLiteral("- ");
        if (inLine == perLine) {
            WriteLine(PrefixedLine(hex + QLatin1Char(' ') + chars), LogType);
            hex.clear();
            chars.clear();
            inLine = 0;
        }
    }
    // The short last line is padded so its characters line up with those above: two bytes at four
    // per line fill 6 of 12 columns.
    if (inLine > 0)
        WriteLine(PrefixedLine(hex.leftJustified(hexWidth, QLatin1Char(' ')) + QLatin1Char(' ') + chars), LogType);
}

// ---------------------------------------------------------------------------------------
// TChannel

TChannel::TChannel(TLogger *Logger) : FLogger(Logger) {}

TChannel::~TChannel()
{
    delete FLogger;
}

void TChannel::SetLogger(TLogger *Logger)
{
    // Without this test, passing the held logger again would delete it and keep a dangling
    // pointer.
    if (Logger == FLogger)
        return;
    delete FLogger;
    FLogger = Logger;
}

void TChannel::SetLastError(int Code)
{
    // Stored before the throw, so LastError still tells the code after the exception is caught.
    FLastError = Code;
    if (Code != 0)
        RaiseError<EChannelError>(QStringLiteral("Communications Error No. ") + QString::number(Code));
}

void TChannel::FlushInQueue()
{
    FLineBuffer.clear();
}

bool TChannel::DataWaiting()
{
    return InQueue() > 0;
}

void TChannel::Log(const QString &Text, TLogType LogType)
{
    if (FLogger)
        FLogger->Log(Text, LogType);
}

void TChannel::LogData(const char *Data, int Length, TLogType LogType)
{
    if (FLogger)
        FLogger->LogData(Data, Length, LogType);
}

bool TChannel::Recv(QByteArray &Buffer, int BytesToWaitFor, unsigned TimeoutMilliseconds)
{
    Buffer.clear();
    // A count of zero or less is met at once, without reading; otherwise Buffer may end up with
    // more bytes than asked for.
    if (BytesToWaitFor <= 0)
        return true;
    TRecvBounds bounds;
    bounds.TotalMs = TimeoutMilliseconds ? TimeoutMilliseconds : FWaitBound;
    return RecvBounded(*this, Buffer, bounds,
                       [BytesToWaitFor](const QByteArray &b) { return b.size() >= BytesToWaitFor; })
           == TRecvEnd::Done;
}

bool TChannel::Recv(QByteArray &Buffer, const QByteArray &SequenceToWaitFor, unsigned TimeoutMilliseconds)
{
    Buffer.clear();
    // Every array contains the empty sequence, so the wait would otherwise report success
    // immediately.
    if (SequenceToWaitFor.isEmpty())
        return false;
    TRecvBounds bounds;
    bounds.TotalMs = TimeoutMilliseconds ? TimeoutMilliseconds : FWaitBound;
    return RecvBounded(*this, Buffer, bounds,
                       [&SequenceToWaitFor](const QByteArray &b) { return b.contains(SequenceToWaitFor); })
           == TRecvEnd::Done;
}

QByteArray TChannel::RecvLine(const QByteArray &LineTerminator, TByteSet IgnoreChars, unsigned Timeout)
{
    if (LineTerminator.isEmpty())
        return QByteArray();
    // Terminator bytes must survive the filter below, or the terminator would never be found.
    for (char c : LineTerminator)
        IgnoreChars.Exclude(static_cast<unsigned char>(c));
    for (;;) {
        const qsizetype pos = FLineBuffer.indexOf(LineTerminator);
        if (pos >= 0) {
            const QByteArray line = FLineBuffer.left(pos);
            // Bytes behind the terminator stay for the next call: with CR LF, "AB\r\nC" returns
            // "AB" and keeps "C".
            FLineBuffer.remove(0, pos + LineTerminator.size());
            return line;
        }
        // The time-out applies to each wait, so a line arriving in pieces can take longer in
        // total.
        const QByteArray received = RecvWait(Timeout);
        if (received.isEmpty())
            return QByteArray();
        for (char c : received)
            if (!IgnoreChars.Contains(static_cast<unsigned char>(c)))
                FLineBuffer += c;
    }
}

// ---------------------------------------------------------------------------------------
// RecvBounded

TRecvEnd RecvBounded(TChannel &Channel, QByteArray &Buffer, const TRecvBounds &Bounds,
                     const std::function<bool(const QByteArray &Buffer)> &Done,
                     const std::function<bool(const TRecvPass &Pass)> &Pass)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastByte = 0;
    QByteArray chunk;
    for (;;) {
        // Asked before the connection test, so a Buffer that already satisfies Done succeeds
        // without a read, even on a closed channel.
        if (Done && Done(Buffer))
            return TRecvEnd::Done;
        if (!Channel.Connected() || Channel.LastError() != 0)
            return TRecvEnd::Closed;
        // Tested between reads only, so the last chunk can carry Buffer past MaxBytes.
        if (Bounds.MaxBytes > 0 && Buffer.size() >= Bounds.MaxBytes)
            return TRecvEnd::Full;
        // A bound of time is judged after one more read: what the caller did between two
        // reads (a window's events) is no silence of the device, and what waits on the line
        // is taken.
        const qint64 now = clock.elapsed();
        chunk.clear();
        Channel.Recv(chunk);
        TRecvPass pass;
        pass.Received = !chunk.isEmpty();
        pass.ElapsedMs = clock.elapsed();
        if (pass.Received) {
            Buffer += chunk;
            lastByte = pass.ElapsedMs;
        }
        // Uses the time from before the read: with TotalMs 100, a pass begun at 99 goes on and one
        // begun at 100 is the last. Done is asked again because that read may have completed the
        // data.
        if (Bounds.TotalMs > 0 && now >= qint64(Bounds.TotalMs))
            return Done && Done(Buffer) ? TRecvEnd::Done : TRecvEnd::TotalTime;
        if (!pass.Received && Bounds.SilenceMs > 0 && now - lastByte > qint64(Bounds.SilenceMs))
            return TRecvEnd::Silence;
        pass.SilentMs = pass.ElapsedMs - lastByte;
        if (Pass && !Pass(pass))
            return Done && Done(Buffer) ? TRecvEnd::Done : TRecvEnd::Stopped;
        if (Bounds.PauseMs > 0)
            QThread::msleep(Bounds.PauseMs);
        else if (!pass.Received)
            QThread::msleep(1); // nothing yet: do not spin the processor
    }
}
