#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Files of the settings stores. Every change is made at once for every reader and writer:
// the file is locked, its current content read, the new content written to a temporary
// file in the same folder and renamed over it. A reader therefore always sees a whole file,
// and two programs changing the same file one after the other lose nothing.

// The whole content of FileName; false (and an empty Content) when the file does not exist
// or cannot be read.
bool ReadSettingsFile(const QString &FileName, QByteArray &Content);
// Why the file FileName exists but cannot be read (the system's text); empty when it can be
// read or does not exist.
QString SettingsFileReadError(const QString &FileName);

// Locks FileName (creating it and its folder when missing), hands its current content to
// Change and writes what Change returns; no write when Change returns nothing or the same
// bytes. A file made here has mode 0600 (settings files may hold passwords); an existing file
// keeps its mode, owner and group. Where the new file cannot be given them, or the folder
// takes no new file, the content is written into the locked file itself. A symbolic link
// stays; the file it names is written.
// Raises ESettingsError when the file cannot be locked, read or written.
void UpdateSettingsFile(const QString &FileName,
                        const std::function<std::optional<QByteArray>(const QByteArray &Old)> &Change);
