#pragma once

#include <QString>

#include <functional>

class QWidget;

// Opens a folder (the shell's "explore"), or a file or web address ("open"), with the
// desktop's handler. Returns false when nothing could open it.
//
// The handler is the desktop's opener program (xdg-open; the environment variable
// QVU_DESKTOP_OPENER names another, for tests), run from an argument vector in a session of
// its own. Its exit status is the answer: it returns at once after handing the file to the
// application, with a status other than 0 when no application is set up (xdg-open: 3). Where
// the opener runs the application itself until it closes (xdg-open on a desktop without its
// own opener), it has succeeded once it is still running after OpenerAnswerMs; it is left
// running and never ended by this program.
bool ShellOpen(const QString &Target);
constexpr int OpenerAnswerMs = 5000;

// ShellOpen for a file the program wrote for the user to look at: when no application opens
// it, a warning box names the file, which stays where it is. Returns whether it was opened.
bool ShellOpenFile(const QString &FileName, QWidget *Owner);

// Replaces the opener, so that tests launch nothing; returns the one it replaces.
using TShellOpener = std::function<bool(const QString &Target)>;
TShellOpener SetShellOpener(TShellOpener Opener);
