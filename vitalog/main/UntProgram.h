#pragma once

// The start and end of the main program VitalogNX.
//
// Start, in this order: the shared translation module; the splash window (unless the first
// argument is "-ns"); the program's translation module, which the message boxes follow;
// the socket layer; the data module's unit (application title, settings stores); then the
// data module, whose start-up may refuse, and, unless it refused, the main window.

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuTermSignal.h"

#include <QString>
#include <QStringList>

class TFrmMain;

// Runs the start. Returns the main window, shown, or null when the start-up refused or SIGTERM
// came before the main window. An error the data module's start-up does not catch is shown
// (error icon) and the main window then opens without its database work.
TFrmMain *StartVitalogNX(const QStringList &Arguments, const QString &ProgramFolder = AppFolder());
// Frees the main window (when it still exists), the data module, a splash window left over
// and the units' state (the single-instance lock is free afterwards).
void EndVitalogNX();
// The program: start, message loop until the main window is closed, end. SIGTERM closes the
// main window as the user would, without the closing question. Returns the exit code.
// SIGTERM is blocked in every thread of the program (it is read from a signal descriptor):
// a child process the program starts must get it unblocked again before it runs.
int RunVitalogNX(int argc, char **argv);

// What the program does with an exception no handler caught: "ApplicationException - Message: "
// and the text as an error line in the main window's trace log, when it has one; nothing else.
void LogApplicationException(const QString &Message);

