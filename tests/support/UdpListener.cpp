/*
 * Gathers datagrams sent to a loopback UDP socket. WaitFor() and Settle() both read through
 * ReadOne(), which appends to FDatagrams; between those calls nothing is taken from the socket.
 */
#include "support/UdpListener.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

TUdpListener::TUdpListener(quint16 Port)
{
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(Port);
    socklen_t len = sizeof a;
    // For port 0 the system picks a free port, which getsockname() reports. The socket is closed
    // by hand because the destructor does not run when the constructor throws.
    if (::bind(FSocket, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(FSocket);
        throw std::runtime_error("cannot bind the UDP listener");
    }
    FPort = ntohs(a.sin_port);
}

TUdpListener::~TUdpListener()
{
    ::close(FSocket);
}

bool TUdpListener::ReadOne(int TimeoutMilliseconds)
{
    pollfd p{FSocket, POLLIN, 0};
    if (::poll(&p, 1, TimeoutMilliseconds) <= 0)
        return false;
    char buf[65536];
    const ssize_t n = ::recv(FSocket, buf, sizeof buf, 0);
    // Zero is no failure: an empty datagram is collected as an empty entry.
    if (n < 0)
        return false;
    FDatagrams.append(QByteArray(buf, n));
    return true;
}

bool TUdpListener::WaitFor(int Count, int TimeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (FDatagrams.size() < Count) {
        // One deadline covers the whole call: after 1500 of 2000 ms the next read waits at most
        // 500.
        const qint64 left = TimeoutMilliseconds - clock.elapsed();
        if (left <= 0 || !ReadOne(int(left)))
            return FDatagrams.size() >= Count;
    }
    return true;
}

void TUdpListener::Settle(int QuietMilliseconds)
{
    while (ReadOne(QuietMilliseconds)) {
    }
}
