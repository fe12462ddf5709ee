#pragma once

// Program-wide socket start-up and two name look-ups. The unit starts the socket interface
// when the program starts (LoadWinsock); on POSIX the start-up cannot fail.

#include "qvu/io/QvuAbstract.h"

#include <QString>

QVU_DECLARE_ERROR(ESocketsError, EChannelError);

// Whether the socket interface is there (WinsockLoaded).
bool SocketsAvailable();
// The local host name (system ANSI code page); empty when sockets are unavailable or the
// call fails.
QString GetLocalHostName();
// The official host name of a dotted IPv4 address by reverse look-up; Address unchanged
// when it is no dotted address, sockets are unavailable or the look-up fails.
QString HostNameFromAddress(const QString &Address);
