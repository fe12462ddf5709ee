#pragma once

// The UDP trace logger: every line goes as one datagram to a trace viewer on this machine.
// The program's traces go to UdpTraceHost, port UdpTracePort.

#include "qvu/io/QvuAbstract.h"

inline constexpr char UdpTraceHost[] = "127.0.0.1";
inline constexpr int UdpTracePort = 6702;

// The per-user settings entry (section Debug) that lets the device and preview traces go out.
// Off by default: the lines hold readings and patient identifiers, and any program on this
// machine may listen on the port.
extern const QString UdpTraceEnabledEntry;
// Whether that entry is set in the program's per-user store (false without a store). Read it
// when a logger is made, not per line: every read reads the store's file.
bool UdpTraceEnabled();

class TUdpLogger : public TLogger
{
public:
    explicit TUdpLogger(const QString &Peer = QString::fromLatin1(UdpTraceHost), int Port = UdpTracePort);

    const QString &Peer() const { return FPeer; }
    int Port() const { return FPort; }

    // One datagram: the type's code, ": " and the line, in the system ANSI code page.
    void WriteLine(const QString &Text, TLogType LogType) override;
    // A datagram of 80 "=", sent even when ltInfo is filtered out; nothing while disabled.
    void Separator() override;

private:
    QString FPeer;
    int FPort;
};

// Sends one line (type code, ": ", Text) without a logger object; problems are not reported.
void UdpLog(const QString &Text, TLogType LogType, const QString &Peer, int Port);

// For tests only: datagrams for UdpTracePort go to Port instead (0 ends the redirection), so
// a test's listener on a free port receives the traces of code that uses the fixed port.
void SetUdpTracePortOverride(int Port);
