#pragma once

// The abstract byte channel and line logger that every device protocol programs against,
// and the channel's exception family. Single-threaded: a channel or logger belongs to the
// thread that made it.

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/core/QvuSet.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <functional>
#include <memory>

// A set of byte values (the ignore set of TChannel::RecvLine).
using TByteSet = TSet<unsigned char, 256>;

enum TLogType { ltInfo, ltSend, ltReceive, ltError, ltAction, ltStatus, ltProgress, ltWarning };
using TLogTypes = TSet<TLogType, 8>;

enum TLogDataFormat { lfNone, lfText, lfHexdump4, lfHexDump8, lfHexDump16 };

enum TLogDateOption { ldDate, ldTime, ldTimeMillisec };
using TLogDateOptions = TSet<TLogDateOption, 3>;

// The one-character code of a log type: I, S, R, E, A, $, P, W.
QChar LogTypeCode(TLogType LogType);

// A line logger: filters by type, puts an optional date/time prefix in front of each line
// and renders raw bytes as hex or text dumps. Concrete loggers deliver lines in WriteLine.
// A list node, so loggers can be kept in owning lists.
class TLogger : public TListNode
{
public:
    TLogger();
    ~TLogger() override;

    TLogTypes LogTypes() const { return FLogTypes; }
    void SetLogTypes(TLogTypes Value) { FLogTypes = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TLogDataFormat LogDataFormat() const { return FLogDataFormat; }
    void SetLogDataFormat(TLogDataFormat Value) { FLogDataFormat = Value; }
    TLogDateOptions LogDateOptions() const { return FLogDateOptions; }
    void SetLogDateOptions(TLogDateOptions Value) { FLogDateOptions = Value; }

    // Delivers one finished line.
    virtual void WriteLine(const QString &Text, TLogType LogType) = 0;
    // Dumps DataLength bytes in the LogDataFormat, one or more prefixed lines.
    virtual void LogData(const char *Data, int DataLength, TLogType LogType);
    // Does nothing here; loggers that keep their lines may clear them.
    virtual void ClearLog();
    // A line of 77 "-" as ltInfo.
    virtual void Separator();

    // Writes Text with the date/time prefix; an ltInfo call with empty text writes an
    // empty line without prefix. Nothing when disabled or the type is filtered out.
    void Log(const QString &Text, TLogType LogType = ltInfo);
    void LogData(const QByteArray &Data, TLogType LogType) { LogData(Data.constData(), int(Data.size()), LogType); }

protected:
    // Whether a line of this type passes the enabled switch and the type filter.
    bool Accepts(TLogType LogType) const { return FEnabled && FLogTypes.Contains(LogType); }
    // The prefix of the moment ("YYYY-MM-DD HH:NN:SS.zzz: " with all options) and Text.
    QString PrefixedLine(const QString &Text) const;

private:
    TLogTypes FLogTypes = TLogTypes::All();
    bool FEnabled = true;
    TLogDataFormat FLogDataFormat = lfText;
    TLogDateOptions FLogDateOptions;
};

QVU_DECLARE_ERROR(EChannelError, EQvuError);

// A byte channel over a serial port or the FTDI driver. Carries 8-bit data (QByteArray),
// owns its optional logger.
class TChannel
{
public:
    explicit TChannel(TLogger *Logger = nullptr);
    virtual ~TChannel();
    TChannel(const TChannel &) = delete;
    TChannel &operator=(const TChannel &) = delete;

    TLogger *Logger() const { return FLogger; }
    // Frees the logger held before and takes ownership of the new one (nullptr drops
    // logging); handing over the logger already held changes nothing.
    void SetLogger(TLogger *Logger);
    int LastError() const { return FLastError; }
    bool Connected() const { return FConnected; }

    // Upper bound of the waiting Recv overloads when the caller gives none, in ms.
    unsigned WaitBound() const { return FWaitBound; }
    void SetWaitBound(unsigned Milliseconds) { FWaitBound = Milliseconds; }
    static constexpr unsigned DefaultWaitBound = 10000;

    virtual void Connect(const QString &ConnectString) = 0;
    virtual void Disconnect() = 0;
    virtual void Send(const char *Buffer, int Length) = 0;
    // Returns at once what has arrived (possibly nothing).
    virtual void Recv(QByteArray &Buffer) = 0;
    // Waits up to the time-out for data.
    virtual QByteArray RecvWait(unsigned TimeoutMilliseconds) = 0;
    virtual int InQueue() = 0;
    virtual int OutQueue() = 0;
    // Empties the line buffer; concrete channels also flush their input.
    virtual void FlushInQueue();
    virtual void FlushOutQueue() = 0;
    virtual bool DataWaiting();

    void Send(const QByteArray &Buffer) { Send(Buffer.constData(), int(Buffer.size())); }
    // Collects until Buffer holds at least BytesToWaitFor bytes, the channel is closed, an
    // error code is set or the bound (0 = WaitBound) has passed. Returns whether the
    // count was reached.
    bool Recv(QByteArray &Buffer, int BytesToWaitFor, unsigned TimeoutMilliseconds = 0);
    // The same, until SequenceToWaitFor occurs in Buffer (nothing for an empty sequence).
    bool Recv(QByteArray &Buffer, const QByteArray &SequenceToWaitFor, unsigned TimeoutMilliseconds = 0);
    // The next line without its terminator; empty when a RecvWait brings nothing before a
    // whole line is there (the partial line is kept for the next call).
    QByteArray RecvLine(const QByteArray &LineTerminator, TByteSet IgnoreChars, unsigned Timeout);

    void Log(const QString &Text, TLogType LogType);
    void LogData(const char *Data, int Length, TLogType LogType);

    // Logs Msg as ltError and throws an E with it.
    template <typename E>
    [[noreturn]] void RaiseError(const QString &Msg)
    {
        Log(Msg, ltError);
        throw E(Msg);
    }

protected:
    // Stores the code; a non-zero code raises EChannelError "Communications Error No. <code>".
    virtual void SetLastError(int Code);
    // Stores the code without raising (concrete channels raise their own errors).
    void StoreLastError(int Code) { FLastError = Code; }
    void SetConnected(bool Value) { FConnected = Value; }
    QByteArray &LineBuffer() { return FLineBuffer; }

private:
    TLogger *FLogger = nullptr;
    bool FConnected = false;
    int FLastError = 0;
    QByteArray FLineBuffer;
    unsigned FWaitBound = DefaultWaitBound;
};

// ---- The bounded receive loop of every waiting receive and device protocol ------------------

// The bounds of RecvBounded; 0 leaves a bound out.
struct TRecvBounds
{
    unsigned TotalMs = 0;   // since the start
    unsigned SilenceMs = 0; // more than this since the last byte arrived (or the start)
    qsizetype MaxBytes = 0; // the buffer holds this many bytes or more
    // The pause after every pass; 0: 1 ms after a pass that brought nothing, none otherwise.
    unsigned PauseMs = 0;
};

// How RecvBounded ended: the wanted bytes are there; the channel was closed or has an error
// code; a bound was reached; the caller stopped it.
enum class TRecvEnd { Done, Closed, TotalTime, Silence, Full, Stopped };

// What a pass of RecvBounded brought, for the caller's own work between two reads.
struct TRecvPass
{
    bool Received = false; // bytes arrived in this pass
    qint64 ElapsedMs = 0;  // since the start
    qint64 SilentMs = 0;   // since the last byte (or the start)
};

// Appends what the channel's Recv brings to Buffer, pass by pass, until Done(Buffer) holds,
// the channel is closed or has an error code, a bound of Bounds is reached, or Pass (called
// after every read, may be null) returns false. A channel error raised by Recv goes to the
// caller. Never spins: a pass that brings nothing is followed by a pause.
TRecvEnd RecvBounded(TChannel &Channel, QByteArray &Buffer, const TRecvBounds &Bounds,
                     const std::function<bool(const QByteArray &Buffer)> &Done,
                     const std::function<bool(const TRecvPass &Pass)> &Pass = nullptr);

// The channel a device object owns: made by the caller (or by the device object), freed with
// the device object. The devices of the suite derive from it.
template <class TKind = TChannel>
class TChannelHolder
{
public:
    // Null until a channel is set.
    TKind *Channel() const { return FChannel.get(); }
    // Takes the channel, frees the one held before, and gives the new one back for connecting.
    template <class C>
    C *SetChannel(std::unique_ptr<C> Value)
    {
        C *channel = Value.get();
        FChannel = std::move(Value);
        return channel;
    }

protected:
    bool ChannelConnected() const { return FChannel && FChannel->Connected(); }

private:
    std::unique_ptr<TKind> FChannel;
};
