#pragma once

#include <QString>

#include <functional>

// Opens a file with the desktop's default application for its type (the shell's "open").
// Returns false when no application could be started.
bool ShellOpenFile(const QString &FileName);

// Replaces the opener (tests); returns the one it replaces.
using TDocumentOpener = std::function<bool(const QString &FileName)>;
TDocumentOpener SetDocumentOpener(TDocumentOpener Opener);
