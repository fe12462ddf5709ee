/*
 * Host names are looked up here, each query guarded by a program-wide flag that a static object
 * sets at start and clears at exit.
 */
#include "qvu/io/QvuSockets.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuWinsock11.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Unit initialisation and finalisation: start the socket interface for the whole program.
struct TSocketsUnit {
    TSocketsUnit() { LoadWinsock(); }
    ~TSocketsUnit() { UnloadWinsock(); }
} gSocketsUnit;

} // namespace

bool SocketsAvailable()
{
    return WinsockLoaded();
}

QString GetLocalHostName()
{
    if (!SocketsAvailable())
        return QString();
    char name[257] = {};
    if (::gethostname(name, 256) != 0)
        return QString();
    // A name cut to fit may come without a terminator, hence the spare byte.
    name[256] = 0;
    return DecodeCodePage(QByteArray(name));
}

QString HostNameFromAddress(const QString &Address)
{
    if (!SocketsAvailable())
        return Address;
    const QByteArray ansi = EncodeCodePage(Address);
    const in_addr_t addr = ::inet_addr(ansi.constData());
    if (addr == INADDR_NONE)
        return Address;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name fail instead of returning its digits.
    if (::getnameinfo(reinterpret_cast<sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return Address;
    return DecodeCodePage(QByteArray(host));
}
