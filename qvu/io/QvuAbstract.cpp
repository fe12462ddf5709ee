#include "qvu/io/QvuAbstract.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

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
    const QDateTime now = QDateTime::currentDateTime();
    QString prefix;
    if (FLogDateOptions.Contains(ldDate))
        prefix = now.toString(QStringLiteral("yyyy-MM-dd"));
    if (FLogDateOptions.Contains(ldTime)) {
        if (!prefix.isEmpty())
            prefix += QLatin1Char(' ');
        prefix += now.toString(FLogDateOptions.Contains(ldTimeMillisec) ? QStringLiteral("HH:mm:ss.zzz")
                                                                         : QStringLiteral("HH:mm:ss"));
    }
    return prefix.isEmpty() ? Text : prefix + QStringLiteral(": ") + Text;
}

void TLogger::Log(const QString &Text, TLogType LogType)
{
    if (!Accepts(LogType))
        return;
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
    const auto *bytes = reinterpret_cast<const unsigned char *>(Data);

    if (FLogDataFormat == lfText) {
        QString line;
        for (int i = 0; i < DataLength; ++i) {
            const unsigned char b = bytes[i];
            if (b < 32) {
                line += QLatin1Char('^');
                line += QChar(char16_t(b + 64));
            } else {
                line += QChar(char16_t(b));
            }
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
    if (Logger == FLogger)
        return;
    delete FLogger;
    FLogger = Logger;
}

void TChannel::SetLastError(int Code)
{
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

template <typename Done>
bool TChannel::CollectUntil(QByteArray &Buffer, unsigned TimeoutMilliseconds, Done done)
{
    const qint64 bound = TimeoutMilliseconds ? TimeoutMilliseconds : FWaitBound;
    QElapsedTimer clock;
    clock.start();
    while (!done(Buffer)) {
        if (!FConnected || FLastError != 0 || clock.elapsed() >= bound)
            return false;
        QByteArray chunk;
        Recv(chunk);
        if (chunk.isEmpty())
            QThread::msleep(1); // nothing yet: do not spin the processor
        else
            Buffer += chunk;
    }
    return true;
}

bool TChannel::Recv(QByteArray &Buffer, int BytesToWaitFor, unsigned TimeoutMilliseconds)
{
    Buffer.clear();
    if (BytesToWaitFor <= 0)
        return true;
    return CollectUntil(Buffer, TimeoutMilliseconds,
                        [BytesToWaitFor](const QByteArray &b) { return b.size() >= BytesToWaitFor; });
}

bool TChannel::Recv(QByteArray &Buffer, const QByteArray &SequenceToWaitFor, unsigned TimeoutMilliseconds)
{
    Buffer.clear();
    if (SequenceToWaitFor.isEmpty())
        return false;
    return CollectUntil(Buffer, TimeoutMilliseconds,
                        [&SequenceToWaitFor](const QByteArray &b) { return b.contains(SequenceToWaitFor); });
}

QByteArray TChannel::RecvLine(const QByteArray &LineTerminator, TByteSet IgnoreChars, unsigned Timeout)
{
    if (LineTerminator.isEmpty())
        return QByteArray();
    for (char c : LineTerminator)
        IgnoreChars.Exclude(static_cast<unsigned char>(c));
    for (;;) {
        const qsizetype pos = FLineBuffer.indexOf(LineTerminator);
        if (pos >= 0) {
            const QByteArray line = FLineBuffer.left(pos);
            FLineBuffer.remove(0, pos + LineTerminator.size());
            return line;
        }
        const QByteArray received = RecvWait(Timeout);
        if (received.isEmpty())
            return QByteArray();
        for (char c : received)
            if (!IgnoreChars.Contains(static_cast<unsigned char>(c)))
                FLineBuffer += c;
    }
}
