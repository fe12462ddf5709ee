#pragma once

// SIGTERM (logging out, shutting the machine down) read in a program's event loop.
//
// The Firebird client library installs its own SIGINT and SIGTERM handlers at its first use;
// they shut only its connections down and leave the program running. A program therefore
// blocks SIGTERM in every thread from its very start, before its application object and before
// any thread exists (threads inherit the mask, the client library's and the embedded engine's
// too): the library's handler never runs, no blocking call anywhere is interrupted, and the
// signal waits on a signal descriptor that the event loop reads.

#include <QObject>

#include <csignal>
#include <functional>

// Blocks SIGTERM in the calling thread (and the threads it starts later) and puts it into Set.
// Processes forked from then on start with SIGTERM unblocked: QProcess::startDetached and
// RunConsoleApp (qvu/core/QvuWin32.h) give their programs the normal mask; QProcess::start
// does not fork that way and needs a child-process modifier that unblocks it.
void BlockTermSignal(sigset_t &Set);

// Calls OnTerm from the event loop of Parent's thread each time signals of Set (blocked with
// BlockTermSignal) have come; several that came together call it once. Nothing happens when
// the system gives no signal descriptor.
void WatchTermSignal(const sigset_t &Set, QObject *Parent, const std::function<void()> &OnTerm);
