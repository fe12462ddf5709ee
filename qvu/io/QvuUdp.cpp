/*
 * Trace lines are encoded and sent as single datagrams, each over a socket made and closed for it.
 * The logger object and the free function both end in UdpSend, which reports no failure, so
 * tracing cannot disturb the caller.
 */
#include "qvu/io/QvuUdp.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuSockets.h"
#include "qvu/settings/QvuAppSettings.h"

#include <arpa/inet.h>
#include <atomic>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Atomic, as a test may set it while other threads send.
std::atomic<int> gTracePortOverride{0};

// One socket per datagram; an unresolvable peer drops the line, send errors are ignored.
void UdpSend(const QByteArray &Bytes, const QString &Peer, int Port)
{
    if (!SocketsAvailable())
        return;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0)
        return;
    const QByteArray host = EncodeCodePage(Peer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ::inet_addr(host.constData());
    bool resolved = to.sin_addr.s_addr != INADDR_NONE;
    // A text that is no dotted address is looked up as an IPv4 host name, and the first result is
    // taken.
    if (!resolved) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *found = nullptr;
        if (!host.isEmpty() && ::getaddrinfo(host.constData(), nullptr, &hints, &found) == 0 && found) {
            to.sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
            resolved = true;
        }
        // The list belongs to the caller of getaddrinfo and is freed whether or not it was used.
        if (found)
            ::freeaddrinfo(found);
    }
    if (resolved) {
        const int redirect = gTracePortOverride;
        // Redirects only the fixed trace port; a logger made with another port keeps it.
        to.sin_port = htons(quint16(Port == UdpTracePort && redirect > 0 ? redirect : Port));
        ::sendto(s, Bytes.constData(), size_t(Bytes.size()), MSG_DONTROUTE, reinterpret_cast<const sockaddr *>(&to),
                 sizeof to);
    }
    ::close(s);
}

QByteArray TraceLine(const QString &Text, TLogType LogType)
{
    return EncodeCodePage(LogTypeCode(LogType) + QStringLiteral(": ") + Text);
}

} // namespace

const QString UdpTraceEnabledEntry = QStringLiteral("Debug\rUdpTraceEnabled\r0");

bool UdpTraceEnabled()
{
    // The store is tested first, since it may be absent.
    return AppRegSettings() && AppRegSettings()->RdBoolean(UdpTraceEnabledEntry);
}

TUdpLogger::TUdpLogger(const QString &Peer, int Port) : FPeer(Peer), FPort(Port) {}

// Does not look at Enabled or the log types; a caller such as TMultiLogger filters beforehand.
void TUdpLogger::WriteLine(const QString &Text, TLogType LogType)
{
    UdpSend(TraceLine(Text, LogType), FPeer, FPort);
}

void TUdpLogger::Separator()
{
    if (Enabled())
        UdpSend(QByteArray(80, '='), FPeer, FPort);
}

void UdpLog(const QString &Text, TLogType LogType, const QString &Peer, int Port)
{
    UdpSend(TraceLine(Text, LogType), Peer, Port);
}

void SetUdpTracePortOverride(int Port)
{
    gTracePortOverride = Port;
}
