#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include <spawn.h>

// Operating-system services: error texts, computer and user names, the 32-on-64 test,
// file versions and the console-program runner.

// The system's text for an error code (an errno value); "Error Code: <n>" when the
// system has no text for it.
QString SysErrorText(int Code);

// The computer's host name (without domain); empty on failure.
QString GetComputerNameStr();
// The remote client's name (environment variable CLIENTNAME) when set, else the computer name.
QString GetClientOrComputerName();
// The logged-on user's name; empty only when the system cannot tell.
QString GetWindowsUserName();
// True for a 32-bit process on a 64-bit system.
bool IsWow64();

// Four numbers joined by "." for an executable or library: an empty FileName (or the
// running program's own file) gives the application version; a shared library gives the
// numbers of its versioned file name (libfbclient.so.3.0.11 -> 3.0.11.0); empty when the
// file carries no version.
QString GetFileVersionStr(const QString &FileName = QString());

// Sets the flags Flags (POSIX_SPAWN_SETPGROUP, POSIX_SPAWN_SETSID, ...) on a child's spawn
// attributes, together with what every child of these programs needs: the signals the
// program blocks or ignores (SIGTERM, SIGINT, SIGPIPE) back to normal in the child.
void SetChildSpawnAttr(posix_spawnattr_t &Attr, short Flags);

// Output procedure of RunConsoleApp: called with every piece of output, and with an empty
// piece on every pass without output (about 20 times a second), so the caller can keep its
// window alive and ask to cancel by setting WannaCancel.
using TConsoleOutputProc = std::function<void(const QString &Data, bool &WannaCancel)>;

// Runs Program with Arguments (an argument vector; no shell ever sees them), standard input
// /dev/null, standard output and standard error captured and handed to Output as text in
// the system ANSI code page. Environment holds extra "NAME=value" entries added to the
// caller's environment (the way to pass secrets: never on a command line). A Program
// without "/" is looked up in PATH.
// Results: ExitCode is the program's exit code (128 + signal number when a signal ended
// it), -1 when it could not be started or was cancelled; LastError is 0 or the errno of the
// failing step; ErrMsg is empty, SysErrorText(LastError) or "Cancelled". Never raises for a
// failing start or pipe. A cancel kills the program (and the processes it started).
void RunConsoleApp(const QString &Program, const QStringList &Arguments, int &ExitCode,
                   const TConsoleOutputProc &Output, int &LastError, QString &ErrMsg,
                   const QStringList &Environment = QStringList());
