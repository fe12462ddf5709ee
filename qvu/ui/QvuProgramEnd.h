#pragma once

// A program with windows ending on SIGTERM as its close command does: it asks nothing and
// keeps nothing half-done. From the first SIGTERM on, ProgramEnding() is true, so a window that
// would ask before it closes (an open transaction, a running console program) rolls back or
// cancels instead; every modal window, open or opened later, is declined as Escape would; and
// the program's close runs from the event loop.

#include <QObject>

#include <csignal>
#include <functional>

// True once SIGTERM came (or a test set it).
bool ProgramEnding();
void SetProgramEnding(bool Ending);

// Watches the signals of Set (blocked with BlockTermSignal, qvu/core/QvuTermSignal.h): on each
// one the program is ending, the open modal windows are declined (and those that open later,
// every 50 ms) and Close runs from the event loop once they have returned.
void CloseOnTermSignal(const sigset_t &Set, QObject *Parent, const std::function<void()> &Close);

// Declines the active modal windows (a dialog rejected, another window closed) until none is
// left or one stays open (it asks, or it waits for its work to end).
void DeclineModalWindows();
