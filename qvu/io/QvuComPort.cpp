/*
 * Drives a serial line through a non-blocking termios descriptor and maps port names to device
 * paths. The string form of Connect fills in defaults and calls the full form, which checks the
 * parameters, opens and locks the device, marks the channel connected and then applies the line
 * settings. Sending and receiving work on that one descriptor, with InQueue telling the receivers
 * how much to read and poll making Send wait for room. System errors go through RaiseOsError,
 * which stores the code before raising. A port search lists the devices, then tries each through
 * ConnectForSearch, which closes a port that refuses its settings.
 */
#include "qvu/io/QvuComPort.h"

#include "qvu/core/QvuWin32.h"
#include "qvu/settings/QvuAppSettings.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One value for every port in the process; being atomic, it can be changed while another thread is
// sending.
std::atomic<int> gSendStallTimeout{5000};

// termios takes speed constants rather than plain numbers, so a rate has to be in this table to be
// usable. Speed stays unset when the result is false.
bool BaudToSpeed(int Baud, speed_t &Speed)
{
    static const struct { int baud; speed_t speed; } table[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
        {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    };
    for (const auto &e : table)
        if (e.baud == Baud) {
            Speed = e.speed;
            return true;
        }
    return false;
}

} // namespace

QString ParityText(TParity Parity)
{
    // The letters stand in the order of TParity, so a new parity value needs its letter at the
    // same position. The clamp keeps an out-of-range value inside the string.
    static const char letters[] = "NOEMS";
    return QString(QLatin1Char(letters[std::clamp(int(Parity), 0, 4)]));
}

QString StopBitsText(TStopBits StopBits)
{
    switch (StopBits) {
    case sb15: return QStringLiteral("1.5");
    case sb2: return QStringLiteral("2");
    default: return QStringLiteral("1");
    }
}

TComPort::TComPort(TLogger *Logger) : TChannel(Logger) {}

TComPort::~TComPort()
{
    // An exception leaving a destructor would end the program, so errors while closing are
    // swallowed here.
    try {
        if (FHandle >= 0)
            Disconnect();
    } catch (...) {
    }
}

// The code comes in as an argument because logging or string work could overwrite errno before it
// is used.
void TComPort::RaiseOsError(const QString &Prefix, int Code)
{
    StoreLastError(Code);
    RaiseError<EComPortError>(Prefix + SysErrorText(Code));
}

void TComPort::Connect(const QString &ConnectString)
{
    const QStringList f = ConnectString.split(QLatin1Char(','));
    // Fields left out read as empty and fall to the defaults below, so "COM3" alone means 9600
    // baud, 8 data bits, no parity and 1 stop bit.
    auto field = [&f](int i) { return i < f.size() ? f.at(i) : QString(); };
    bool ok = false;
    int baud = field(1).trimmed().toInt(&ok);
    // Zero and unreadable text become 9600, but another unsupported rate passes on and is refused
    // when the line is set up.
    if (!ok || baud == 0)
        baud = 9600;
    int dataBits = field(2).trimmed().toInt(&ok);
    // Only unreadable text gets the default; a number such as 9 passes through and is refused by
    // the range check in the other Connect.
    if (!ok)
        dataBits = 8;
    const QString p = field(3).trimmed().toUpper();
    TParity parity = paNone;
    if (p == QLatin1String("O"))
        parity = paOdd;
    else if (p == QLatin1String("E"))
        parity = paEven;
    else if (p == QLatin1String("M"))
        parity = paMark;
    else if (p == QLatin1String("S"))
        parity = paSpace;
    const QString s = field(4).trimmed();
    TStopBits stop = sb1;
    if (s == QLatin1String("1.5"))
        stop = sb15;
    else if (s == QLatin1String("2"))
        stop = sb2;
    Connect(field(0), baud, dataBits, parity, stop);
}

void TComPort::Connect(const QString &Device, int BaudRate, int DataBits, TParity Parity, TStopBits StopBits)
{
    QString device = Device;
    // The name may be written with a colon at the end, so "COM1:" opens as "COM1".
    while (device.endsWith(QLatin1Char(':')))
        device.chop(1);
    if (Connected())
        RaiseError<EComPortError>(QStringLiteral("ComPort: Port is already connected"));
    if (device.isEmpty())
        RaiseError<EComPortError>(QStringLiteral("ComPort: No device name specified"));
    if (DataBits < 5 || DataBits > 8)
        RaiseError<EComPortError>(QStringLiteral("ComPort: DataBits parameter (%1) invalid. Must be 5..8").arg(DataBits));
    // One termios flag stands for both longer stop lengths: it means 1.5 bits with 5 data bits and
    // 2 bits with 6 or more. The pairs refused here are those the flag cannot express. Checking
    // before the open means a bad combination leaves no descriptor behind.
    if ((DataBits == 5 && StopBits == sb2) || (DataBits >= 6 && StopBits == sb15))
        RaiseError<EComPortError>(QStringLiteral("ComPort: Invalid parameter combination: %1 databits and %2 stopbits")
                                      .arg(DataBits)
                                      .arg(StopBitsText(StopBits)));

    Log(QStringLiteral("Opening Device ") + device, ltAction);
    const QByteArray path = QFile::encodeName(ComPortDevicePath(device));
    // O_NOCTTY keeps the line from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier and makes full or empty queues report EAGAIN, and O_CLOEXEC keeps
    // started programs from inheriting the port.
    int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int code = fd < 0 ? errno : 0;
    // Exclusive like a Windows port: TIOCEXCL refuses further opens of the tty, the lock
    // also holds against privileged processes that TIOCEXCL lets through.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere is turned into EBUSY so that it reaches the "occupied" message
        // below. errno is read before close can change it.
        code = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        StoreLastError(code);
        switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            RaiseError<EComPortError>(QStringLiteral("Unknown device ") + device);
        case EACCES:
        case EPERM:
        case EBUSY:
            RaiseError<EComPortError>(QStringLiteral("Access denied, device ") + device + QStringLiteral(" is occupied"));
        default:
            RaiseError<EComPortError>(QStringLiteral("Unable to open device ") + device + QStringLiteral(": ") + SysErrorText(code));
        }
    }
    ::ioctl(fd, TIOCEXCL);
    // From here on the port counts as open. A failure in the settings below raises but does not
    // close it, so the caller has to call Disconnect before trying again.
    FHandle = fd;
    FComPort = device;
    // A new connection starts without the error code of an earlier failed one (an automatic
    // port search opens many ports on one channel).
    StoreLastError(0);
    SetConnected(true);

    Log(QStringLiteral("Setting %1 Parameters: %2,%3,%4,%5")
            .arg(device)
            .arg(BaudRate)
            .arg(DataBits)
            .arg(ParityText(Parity), StopBitsText(StopBits)),
        ltAction);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        RaiseOsError(QStringLiteral("ComPort: Unable to set device parameters: "), errno);
    ::cfmakeraw(&tio);
    speed_t speed;
    // A rate missing from the table, such as 12345, is reported as EINVAL, like a setting the
    // driver refuses.
    if (!BaudToSpeed(BaudRate, speed))
        RaiseOsError(QStringLiteral("ComPort: Unable to set device parameters: "), EINVAL);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // The size, parity, stop and flow control bits are cleared first because the steps below only
    // add bits; leftovers from earlier settings would mix with the new ones.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes the line ignore the carrier signal, so a device that does not drive it still
    // works; CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag |= DataBits == 5 ? CS5 : DataBits == 6 ? CS6 : DataBits == 7 ? CS7 : CS8;
    switch (Parity) {
    case paOdd: tio.c_cflag |= PARENB | PARODD; break;
    case paEven: tio.c_cflag |= PARENB; break;
    // CMSPAR fixes the parity bit instead of computing it: with PARODD it is constantly 1 (mark),
    // without it constantly 0 (space).
    case paMark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case paSpace: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (StopBits != sb1)
        tio.c_cflag |= CSTOPB; // with 5 data bits the UART sends 1.5 stop bits
    // Software flow control would swallow the bytes 0x11 and 0x13, which are ordinary data on a
    // raw line.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
    // A break on the line is dropped instead of being read as a zero byte. cfmakeraw clears this
    // flag, so it has to be set afterwards.
    tio.c_iflag |= IGNBRK;
    // With both values at zero a read returns at once with whatever is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        RaiseOsError(QStringLiteral("ComPort: Unable to set device parameters: "), errno);
    // DTR and RTS on, as the port's control mode "enabled" does; a tty without modem lines
    // (a pseudo-terminal) refuses this harmlessly.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
}

int TComPort::SendStallTimeout()
{
    return gSendStallTimeout;
}

void TComPort::SetSendStallTimeout(int Milliseconds)
{
    gSendStallTimeout = Milliseconds;
}

void TComPort::Disconnect()
{
    // Calling this on a closed port does nothing, so cleanup code may call it without checking.
    if (FHandle < 0)
        return;
    Log(QStringLiteral("Closing Device ") + FComPort, ltAction);
    ::ioctl(FHandle, TIOCNXCL); // the tty stays exclusive otherwise while others hold it open
    ::close(FHandle);
    FHandle = -1;
    SetConnected(false);
    FComPort.clear();
}

void TComPort::Send(const char *Buffer, int Length)
{
    if (FHandle < 0)
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to send: Port is not connected."));
    const QString prefix = QStringLiteral("ComPort ") + FComPort + QStringLiteral(": Unable to send data: ");
    int done = 0;
    // The driver may take part of the data. If 6 of 10 bytes go out, the next write starts at
    // offset 6 with 4 left. A length of zero writes nothing.
    while (done < Length) {
        const ssize_t n = ::write(FHandle, Buffer + done, size_t(Length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                // The driver's queue is full: wait for room, but not for ever.
                pollfd p{FHandle, POLLOUT, 0};
                // The timeout applies to each wait, not to the whole transfer, so a long block on
                // a slow line may take far longer as long as the queue keeps draining.
                const int r = ::poll(&p, 1, SendStallTimeout());
                if (r > 0)
                    continue;
                RaiseOsError(prefix, r < 0 ? errno : EAGAIN);
            }
            RaiseOsError(prefix, errno);
        }
        if (n == 0) // no progress: end instead of looping
            RaiseOsError(prefix, EIO);
        // Logging each accepted piece keeps the log true to what the driver took, even if a later
        // write fails.
        LogData(Buffer + done, int(n), ltSend);
        done += int(n);
    }
}

// Returns at once with the bytes waiting now, and leaves Buffer empty when there are none.
void TComPort::Recv(QByteArray &Buffer)
{
    Buffer.clear();
    if (FHandle < 0)
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to receive: Port is not connected."));
    const int waiting = InQueue();
    if (waiting < 0)
        RaiseOsError(QStringLiteral("ComPort: Unable to read input queue: "), errno);
    if (waiting == 0)
        return;
    Buffer.resize(waiting);
    ssize_t n;
    do
        n = ::read(FHandle, Buffer.data(), size_t(waiting));
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN) {
        // The code is saved before the buffer is cleared, since freeing memory may change errno.
        const int code = errno;
        Buffer.clear();
        RaiseOsError(QStringLiteral("ComPort: Unable to read data: "), code);
    }
    // The read can deliver fewer bytes than were counted, so the buffer is cut to the real number;
    // EAGAIN counts as no data.
    Buffer.resize(n > 0 ? n : 0);
    if (!Buffer.isEmpty())
        LogData(Buffer.constData(), int(Buffer.size()), ltReceive);
}

// Works in two stages: it polls until the first byte arrives or the timeout ends, then collects
// until the queue is found empty after a short pause. The timeout covers the first stage alone, so
// a sender that never pauses keeps the call going.
QByteArray TComPort::RecvWait(unsigned TimeoutMilliseconds)
{
    if (FHandle < 0)
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to receive: Port is not connected."));
    QElapsedTimer clock;
    clock.start();
    // Ten polls per timeout: 500 ms gives steps of 50 ms. Below 10 ms the division yields 0, and
    // the lower bound of 1 keeps the loop from spinning.
    const unsigned step = std::max(1u, TimeoutMilliseconds / 10);
    int waiting;
    for (;;) {
        waiting = InQueue();
        if (waiting > 0)
            break;
        if (waiting < 0)
            RaiseOsError(QStringLiteral("ComPort: Unable to read input queue: "), errno);
        // The queue is tested before the clock, so a timeout of 0 still picks up data already
        // waiting.
        if (clock.elapsed() >= qint64(TimeoutMilliseconds))
            return QByteArray();
        QThread::msleep(step);
    }
    QByteArray result;
    while (waiting > 0) {
        const qsizetype at = result.size();
        result.resize(at + waiting);
        ssize_t n;
        do
            n = ::read(FHandle, result.data() + at, size_t(waiting));
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN) {
            const int code = errno;
            result.resize(at);
            RaiseOsError(QStringLiteral("ComPort: Unable to read data: "), code);
        }
        result.resize(at + (n > 0 ? n : 0));
        if (n <= 0)
            break;
        // The pause lets the following bytes of a message arrive. At 9600 baud with 10 bits per
        // character, one takes about 1 ms. On slower lines a message can come back in pieces, so
        // callers should be ready to join them.
        QThread::msleep(2);
        waiting = InQueue();
        if (waiting < 0)
            RaiseOsError(QStringLiteral("ComPort: Unable to read input queue: "), errno);
    }
    if (!result.isEmpty())
        LogData(result.constData(), int(result.size()), ltReceive);
    return result;
}

// On a closed port the result is -1 without errno being set, which is why the receivers test the
// handle before they call this and report errno.
int TComPort::InQueue()
{
    int n = 0;
    if (FHandle < 0 || ::ioctl(FHandle, FIONREAD, &n) != 0)
        return -1;
    return n;
}

int TComPort::OutQueue()
{
    int n = 0;
    if (FHandle < 0 || ::ioctl(FHandle, TIOCOUTQ, &n) != 0)
        return -1;
    return n;
}

void TComPort::FlushInQueue()
{
    // The inherited flush runs even while the port is closed; the driver's own queue needs an open
    // handle.
    TChannel::FlushInQueue();
    if (FHandle >= 0)
        ::tcflush(FHandle, TCIFLUSH);
}

// Bytes written but not yet transmitted are discarded, not sent.
void TComPort::FlushOutQueue()
{
    if (FHandle >= 0)
        ::tcflush(FHandle, TCOFLUSH);
}

// Line is expected to be the DTR or the RTS bit, as the log text knows just these two. The ioctl
// sets or clears the given bit and leaves the other lines as they are.
void TComPort::SetModemLine(int Line, bool On)
{
    Log(QStringLiteral("Set %1 line %2")
            .arg(Line == TIOCM_DTR ? QStringLiteral("DTR") : QStringLiteral("RTS"),
                 On ? QStringLiteral("ON") : QStringLiteral("OFF")),
        ltInfo);
    if (FHandle >= 0)
        ::ioctl(FHandle, On ? TIOCMBIS : TIOCMBIC, &Line);
}

bool TComPort::ModemLine(int Line)
{
    int status = 0;
    // A closed port or a device without modem lines also gives false, so false does not prove that
    // the line is off.
    if (FHandle < 0 || ::ioctl(FHandle, TIOCMGET, &status) != 0)
        return false;
    return (status & Line) != 0;
}

bool TComPort::DtrStatus() { return ModemLine(TIOCM_DTR); }
void TComPort::SetDtrStatus(bool On) { SetModemLine(TIOCM_DTR, On); }
bool TComPort::RtsStatus() { return ModemLine(TIOCM_RTS); }
void TComPort::SetRtsStatus(bool On) { SetModemLine(TIOCM_RTS, On); }
// The other end drives this line and the three below, so they can be read but not set.
bool TComPort::CtsStatus() { return ModemLine(TIOCM_CTS); }
bool TComPort::DsrStatus() { return ModemLine(TIOCM_DSR); }
bool TComPort::DcdStatus() { return ModemLine(TIOCM_CAR); }
bool TComPort::RingStatus() { return ModemLine(TIOCM_RNG); }

// Port must come in closed: if it is already connected, Connect raises and the handler below
// closes that existing connection.
bool ConnectForSearch(TComPort &Port, const QString &Device, int BaudRate, int DataBits, TParity Parity,
                      TStopBits StopBits)
{
    try {
        Port.Connect(Device, BaudRate, DataBits, Parity, StopBits);
        return Port.Connected();
    } catch (const EChannelError &) {
        // Refused line settings leave the port open: close it, or every later port of the
        // search would be refused as "already connected".
        try {
            Port.Disconnect();
        } catch (const EChannelError &) {
        }
        return false;
    }
}

QString ComPortDevicePath(const QString &PortName, TSettings *Store)
{
    if (PortName.startsWith(QLatin1Char('/')))
        return PortName;
    // Numbers start at 1 without leading zeros, so "COM0" and "COM01" do not match and are taken
    // as plain names below /dev.
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(PortName);
    if (m.hasMatch()) {
        const QString name = QStringLiteral("COM") + m.captured(1);
        // COM numbers count from 1 and ttyS numbers from 0, so "com3" stands for /dev/ttyS2 unless
        // the settings say otherwise.
        const QString standard = QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
        if (!Store)
            Store = AppRegSettings();
        if (!Store)
            return standard;
        // Section, entry and default travel in one string, separated by carriage returns. An entry
        // that is present but blank also falls back to the default.
        const QString path = Store->RdString(QStringLiteral("SerialPorts\r%1\r%2").arg(name, standard)).trimmed();
        if (path.isEmpty())
            return standard;
        return path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/dev/") + path;
    }
    return QStringLiteral("/dev/") + PortName;
}

void GetComPortList(QStringList &Strings)
{
    Strings.clear();
    // A variable that is set but empty gives an empty list and still suppresses the scan.
    if (qEnvironmentVariableIsSet("QVU_SERIAL_PORTS")) {
        for (const QString &p : qEnvironmentVariable("QVU_SERIAL_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
            Strings << p;
        return;
    }
    QDir dev(QStringLiteral("/dev"));
    if (!dev.exists() || !dev.isReadable()) {
        // Without a readable /dev the list offers COM1 to COM16, names that ComPortDevicePath can
        // resolve.
        for (int i = 1; i <= 16; ++i)
            Strings << QStringLiteral("COM%1").arg(i);
        return;
    }
    QCollator natural;
    // Numeric mode puts ttyS2 before ttyS10. Each pattern is sorted by itself, so the three device
    // kinds stay in the order of the loop.
    natural.setNumericMode(true);
    for (const char *pattern : {"ttyS*", "ttyUSB*", "ttyACM*"}) {
        // Qt counts device nodes as system files, so without QDir::System the serial ports would
        // not be listed.
        QStringList names = dev.entryList({QLatin1String(pattern)}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end(), natural);
        for (const QString &n : names)
            Strings << QStringLiteral("/dev/") + n;
    }
}
