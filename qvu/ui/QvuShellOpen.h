#pragma once

#include <QString>

#include <functional>

// Opens a folder (the shell's "explore"), or a file or web address ("open"), with the
// desktop's handler. Returns false when nothing could be started.
bool ShellOpen(const QString &Target);

// Replaces the opener, so that tests launch nothing; returns the one it replaces.
using TShellOpener = std::function<bool(const QString &Target)>;
TShellOpener SetShellOpener(TShellOpener Opener);
