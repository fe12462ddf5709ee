/*
 * Binds the D2XX driver's entry points by name with dlopen and dlsym and runs one serial device
 * through them. The free functions share one state object holding the library, its function
 * pointers, the device handle, the line settings and both transfer buffers, so a second channel
 * would work on the same handle and buffers. LoadFtdiLib has to come before the driver calls, and
 * SetFtdiPendingLine before the two calls that send its values. TFTDIPort strings these together:
 * Connect opens and configures, Send copies through the output buffer, and Recv copies out of the
 * input buffer.
 */
#include "qvu/io/QvuFtdiLib.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>

namespace {

using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UCHAR = unsigned char;

constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;
constexpr DWORD FT_LIST_BY_INDEX_SERIAL = 0x40000001u; // by index | by serial number
constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;

using TFT_ListDevices = FT_STATUS (*)(void *, void *, DWORD);
using TFT_OpenEx = FT_STATUS (*)(void *, DWORD, FT_HANDLE *);
using TFT_Close = FT_STATUS (*)(FT_HANDLE);
using TFT_Read = FT_STATUS (*)(FT_HANDLE, void *, DWORD, DWORD *);
using TFT_Write = TFT_Read;
using TFT_SetBaudRate = FT_STATUS (*)(FT_HANDLE, ULONG);
using TFT_SetDataCharacteristics = FT_STATUS (*)(FT_HANDLE, UCHAR, UCHAR, UCHAR);
using TFT_SetTimeouts = FT_STATUS (*)(FT_HANDLE, ULONG, ULONG);

// The library's entry points; empty ones where the library lacks a name.
struct TFtdiEntries {
    TFT_ListDevices ListDevices = nullptr;
    TFT_OpenEx OpenEx = nullptr;
    TFT_Close Close = nullptr;
    TFT_Read Read = nullptr;
    TFT_Write Write = nullptr;
    TFT_SetBaudRate SetBaudRate = nullptr;
    TFT_SetDataCharacteristics SetDataCharacteristics = nullptr;
    TFT_SetTimeouts SetTimeouts = nullptr;
};

// The program-wide state of the binding.
struct TFtdi {
    void *Library = nullptr;
    TFtdiEntries Fn;
    FT_HANDLE Device = nullptr;
    FT_STATUS LastStatus = FT_OK;
    DWORD DeviceCount = 0;
    char SerialBuffer[16] = {};
    QByteArray LastSerialNo;
    char OpenBuffer[50] = {};
    int BaudRate = 9600;
    UCHAR WordLength = 8, StopBits = 0, Parity = 0;
    char InBuffer[FtdiBufferSize] = {};
    char OutBuffer[FtdiBufferSize] = {};
};

TFtdi &Ftdi()
{
    // Allocated and not deleted, so the order of destructors at exit cannot take the state away
    // from a late caller, such as a channel held in another static.
    static TFtdi *state = new TFtdi; // lives to the end of the program
    return *state;
}

// Atomic, so that SetRecvDelay can run in one thread while Recv reads the pause in another.
std::atomic<unsigned> gRecvDelay{50};

// F is deduced from the entry, so the address gets that entry's signature; nothing checks it
// against the library. dlsym gives null for an unknown name, which is why the callers test an
// entry before using it.
template <typename F>
void Bind(F &Entry, const char *Name)
{
    Entry = reinterpret_cast<F>(::dlsym(Ftdi().Library, Name));
}

// A call through a missing entry point is reported as a driver failure, never a crash. Without
// the library (the driver is not installed) nothing is reported: that is no failure.
FT_STATUS Reported(const char *Operation, FT_STATUS Status)
{
    if (Ftdi().Library)
        ReportFtdiError(QString::fromLatin1(Operation), Status);
    return Status;
}

// FT_Read or FT_Write of up to Count bytes of Buffer; keeps and reports the status.
int Transfer(TFT_Read Call, char *Buffer, int Count, const char *Operation)
{
    TFtdi &f = Ftdi();
    DWORD moved = 0;
    // Both bounds matter, as the buffers have a fixed size: a Count of -1 becomes 0 and one of
    // 70000 becomes 65536.
    Count = std::clamp(Count, 0, FtdiBufferSize);
    // A missing entry point sets the status too, so FtdiLastStatus does not show an earlier
    // success after a transfer that never took place.
    f.LastStatus = Call ? Call(f.Device, Buffer, DWORD(Count), &moved) : FT_OTHER_ERROR;
    if (f.Library)
        ReportFtdiError(QString::fromLatin1(Operation), f.LastStatus);
    // The driver's count is capped by what was asked for, so callers can use the result as a
    // length within Buffer: asked for 255 and told 300, it is 255. A failed call gives 0 even if
    // some bytes were moved.
    return f.LastStatus == FT_OK ? int(std::min<DWORD>(moved, DWORD(Count))) : 0;
}

} // namespace

QString FtdiStatusText(FT_STATUS Status)
{
    // Indexed by the status code, so the order is fixed: status 2 gives the text for a device not
    // found. The 18 entries cover 0 to 17 (FT_OTHER_ERROR); higher codes get the text with the
    // number.
    static const char *const texts[] = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    if (Status < std::size(texts))
        return QString::fromLatin1(texts[Status]);
    return QStringLiteral(" - Unknown status %1...").arg(Status);
}

TFtdiReportProc FtdiReportProc = nullptr;

void ReportFtdiError(const QString &Operation, FT_STATUS Status)
{
    if (Status != FT_OK && FtdiReportProc)
        FtdiReportProc(Operation + FtdiStatusText(Status), QString());
}

bool FtdiLibLoaded()
{
    return Ftdi().Library != nullptr;
}

void LoadFtdiLib()
{
    TFtdi &f = Ftdi();
    if (f.Library)
        return;
    const QByteArray path = qEnvironmentVariableIsSet("FTD2XX_LIBRARY") ? qgetenv("FTD2XX_LIBRARY")
                                                                        : QByteArray("libftd2xx.so");
    // RTLD_NOW resolves the library's symbols here, so one with unmet dependencies fails at
    // loading and not in the middle of a later call. RTLD_LOCAL keeps its names out of the symbol
    // lookup of other libraries.
    f.Library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!f.Library)
        return;
    Bind(f.Fn.ListDevices, "FT_ListDevices");
    Bind(f.Fn.OpenEx, "FT_OpenEx");
    Bind(f.Fn.Close, "FT_Close");
    Bind(f.Fn.Read, "FT_Read");
    Bind(f.Fn.Write, "FT_Write");
    Bind(f.Fn.SetBaudRate, "FT_SetBaudRate");
    Bind(f.Fn.SetDataCharacteristics, "FT_SetDataCharacteristics");
    Bind(f.Fn.SetTimeouts, "FT_SetTimeouts");
}

// An open device is not closed here. CloseFtdiDevice has to come first, since both the handle and
// the entry point that closes it are gone afterwards. The device count, the last serial number and
// the line settings survive.
void UnloadFtdiLib()
{
    TFtdi &f = Ftdi();
    if (!f.Library)
        return;
    ::dlclose(f.Library);
    f.Library = nullptr;
    // Empty pointers make later calls fail their null test instead of jumping into unmapped code.
    f.Fn = TFtdiEntries{};
    f.Device = nullptr;
}

FT_STATUS GetFTDeviceCount()
{
    TFtdi &f = Ftdi();
    if (!f.Fn.ListDevices)
        return Reported("GetFTDeviceCount", FT_OTHER_ERROR);
    DWORD count = 0;
    const FT_STATUS st = f.Fn.ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    // After a failure the earlier count stays, so FtdiDeviceCount is only up to date when this
    // call returned FT_OK.
    if (st == FT_OK)
        f.DeviceCount = count;
    ReportFtdiError(QStringLiteral("GetFTDeviceCount"), st);
    return st;
}

int FtdiDeviceCount()
{
    return int(Ftdi().DeviceCount);
}

FT_STATUS GetFTDeviceSerialNo(int Index)
{
    TFtdi &f = Ftdi();
    if (!f.Fn.ListDevices)
        return Reported("GetFTDeviceSerialNo", FT_OTHER_ERROR);
    std::memset(f.SerialBuffer, 0, sizeof f.SerialBuffer);
    // With the by-index flag the driver takes the first argument as the number itself and not as
    // an address: index 2 travels as the pointer value 2.
    const FT_STATUS st = f.Fn.ListDevices(reinterpret_cast<void *>(std::uintptr_t(DWORD(Index))), f.SerialBuffer,
                                       FT_LIST_BY_INDEX_SERIAL);
    // strnlen stops at the end of the buffer, so a serial number that fills all 16 bytes without a
    // closing zero is still read within bounds. On failure the previous serial number stays.
    if (st == FT_OK)
        f.LastSerialNo = QByteArray(f.SerialBuffer, qsizetype(::strnlen(f.SerialBuffer, sizeof f.SerialBuffer)));
    ReportFtdiError(QStringLiteral("GetFTDeviceSerialNo"), st);
    return st;
}

QByteArray FtdiLastSerialNo()
{
    return Ftdi().LastSerialNo;
}

FT_STATUS OpenFtdiBySerial(const QByteArray &SerNo)
{
    TFtdi &f = Ftdi();
    // Returned without a report, because TFTDIPort::Connect tells of a failed open in its own
    // words.
    if (!f.Fn.OpenEx)
        return FT_OTHER_ERROR;
    std::memset(f.OpenBuffer, 0, sizeof f.OpenBuffer);
    // A longer serial number is cut at 49 bytes; the 50th byte stays zero from the memset and ends
    // the string for the driver.
    std::memcpy(f.OpenBuffer, SerNo.constData(), size_t(std::min<qsizetype>(SerNo.size(), 49)));
    return f.Fn.OpenEx(f.OpenBuffer, FT_OPEN_BY_SERIAL_NUMBER, &f.Device);
}

FT_STATUS CloseFtdiDevice()
{
    TFtdi &f = Ftdi();
    if (!f.Fn.Close)
        return Reported("FT_Close", FT_OTHER_ERROR);
    const FT_STATUS st = f.Fn.Close(f.Device);
    // The handle is forgotten only once the driver has confirmed the close.
    if (st == FT_OK)
        f.Device = nullptr;
    ReportFtdiError(QStringLiteral("FT_Close"), st);
    return st;
}

int ReadFtdiBuffer(int Count)
{
    return Transfer(Ftdi().Fn.Read, Ftdi().InBuffer, Count, "FT_Read");
}

int WriteFtdiBuffer(int Count)
{
    return Transfer(Ftdi().Fn.Write, Ftdi().OutBuffer, Count, "FT_Write");
}

// The bytes last until the next read or flush overwrites them, so a caller that keeps them has to
// copy them, as Recv does.
char *FtdiInputBuffer()
{
    return Ftdi().InBuffer;
}

char *FtdiOutputBuffer()
{
    return Ftdi().OutBuffer;
}

FT_STATUS FtdiLastStatus()
{
    return Ftdi().LastStatus;
}

void SetFtdiPendingLine(int BaudRate, unsigned char WordLength, unsigned char StopBits, unsigned char Parity)
{
    TFtdi &f = Ftdi();
    f.BaudRate = BaudRate;
    f.WordLength = WordLength;
    f.StopBits = StopBits;
    f.Parity = Parity;
}

FT_STATUS SetFtdiBaudRate()
{
    TFtdi &f = Ftdi();
    const FT_STATUS st = f.Fn.SetBaudRate ? f.Fn.SetBaudRate(f.Device, ULONG(f.BaudRate)) : FT_OTHER_ERROR;
    return Reported("FT_SetBaudRate", st);
}

FT_STATUS SetFtdiDataCharacteristics()
{
    TFtdi &f = Ftdi();
    const FT_STATUS st = f.Fn.SetDataCharacteristics ? f.Fn.SetDataCharacteristics(f.Device, f.WordLength, f.StopBits, f.Parity)
                                                  : FT_OTHER_ERROR;
    return Reported("FT_SetDataCharacteristics", st);
}

FT_STATUS SetFtdiTimeouts(unsigned ReadTimeout, unsigned WriteTimeout)
{
    TFtdi &f = Ftdi();
    const FT_STATUS st = f.Fn.SetTimeouts ? f.Fn.SetTimeouts(f.Device, ULONG(ReadTimeout), ULONG(WriteTimeout)) : FT_OTHER_ERROR;
    return Reported("FT_SetTimeouts", st);
}

// ---------------------------------------------------------------------------------------
// TFTDIPort

TFTDIPort::TFTDIPort(TLogger *Logger) : TChannel(Logger) {}

TFTDIPort::~TFTDIPort() = default;

unsigned TFTDIPort::RecvDelay()
{
    return gRecvDelay;
}

void TFTDIPort::SetRecvDelay(unsigned Milliseconds)
{
    gRecvDelay = Milliseconds;
}

void TFTDIPort::Connect(const QString &)
{
    RaiseError<EChannelError>(QStringLiteral("FTDI: the USB channel is opened by serial number"));
}

void TFTDIPort::Connect(const QByteArray &SerNo, int Baud, int DataBits, int Parity, int StopBits)
{
    // One device handle for the whole program: close what this channel holds before it
    // takes another, or the first device stays open and unreachable.
    if (Connected())
        Disconnect();
    // Kept even when the open fails, so SerNo names the device last asked for.
    FSerNo = SerNo;
    if (OpenFtdiBySerial(SerNo) != FT_OK) {
        Log(QStringLiteral("Error on opening ") + QString::fromLatin1(SerNo), ltInfo);
        if (FtdiReportProc)
            FtdiReportProc(QStringLiteral("FTDI Driver Error"), QStringLiteral("Device not found: ") + QString::fromLatin1(SerNo));
        return;
    }
    SetFtdiPendingLine(Baud, UCHAR(DataBits), UCHAR(StopBits), UCHAR(Parity));
    // The setting calls need the handle that the open has just stored. Their results do not stop
    // the connect: a refused setting is reported, and the channel still counts as connected.
    SetFtdiBaudRate();
    SetFtdiDataCharacteristics();
    SetFtdiTimeouts(50, 0);
    SetConnected(true);
}

void TFTDIPort::Disconnect()
{
    // Only the channel that opened the device closes it: the handle is program-wide.
    if (!Connected())
        return;
    const FT_STATUS st = CloseFtdiDevice();
    if (st != FT_OK)
        Log(QStringLiteral("Error on closing: ") + QString::number(st), ltInfo);
    SetConnected(false);
}

void TFTDIPort::Send(const char *Buffer, int Length)
{
    // In pieces of the output buffer's size; a failed or empty write ends the send (the
    // driver's error has been reported).
    int done = 0;
    // 100000 bytes go out as 65536 and 34464. If the first write moves only 60000, the next piece
    // starts there and holds the remaining 40000. A Length of 0 or less sends nothing. The caller
    // gets no result; FtdiLastStatus tells whether the last write failed.
    while (done < Length) {
        const int piece = std::min(Length - done, FtdiBufferSize);
        std::memset(FtdiOutputBuffer(), 0, FtdiBufferSize);
        std::memcpy(FtdiOutputBuffer(), Buffer + done, size_t(piece));
        const int written = WriteFtdiBuffer(piece);
        if (written <= 0)
            return;
        done += written;
    }
}

void TFTDIPort::Recv(QByteArray &Buffer)
{
    Buffer.clear();
    QThread::msleep(RecvDelay());
    // Asking for 255 bytes does not mean waiting for all of them: the read time-out of 50 ms set
    // in Connect ends the call with what has arrived. With the default pause, one Recv therefore
    // takes between about 50 and 100 ms.
    const int n = ReadFtdiBuffer(255);
    if (n <= 0) // nothing, or a failed read whose count is not to be trusted
        return;
    Buffer = QByteArray(FtdiInputBuffer(), n);
    LogData(Buffer.constData(), n, ltReceive);
}

QByteArray TFTDIPort::RecvWait(unsigned)
{
    return QByteArray();
}

void TFTDIPort::FlushInQueue()
{
    TChannel::FlushInQueue();
    std::memset(FtdiInputBuffer(), 0, FtdiBufferSize);
}

// Send hands each piece to the driver before it returns, so no unsent data waits in this buffer
// and only old contents are wiped.
void TFTDIPort::FlushOutQueue()
{
    std::memset(FtdiOutputBuffer(), 0, FtdiBufferSize);
}
