#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Files of the settings stores. Every change is made at once for every reader and writer:
// the file is locked, its current content read, the new content written to a temporary
// file in the same folder and renamed over it. A reader therefore always sees a whole file,
// and two programs changing the same file one after the other lose nothing.

// What tells one state of a settings file on disk from another without reading it: its
// identity (device, inode), size and the times of its last change of content (mtime) and of
// its node (ctime), in nanoseconds. A writer that puts a new file in place brings a new inode;
// a write into the file itself, or an edit in place, changes the times. Only two writes in
// place within one tick of the file system's clock, of the same size, leave equal stamps:
// Racy() says when a stamp is that young, so that a reader that keeps what it parsed compares
// the content itself until the stamp is older.
struct TSettingsFileStamp
{
    bool Known = false;  // false: the file could not be looked at, or changed while read
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;

    // Equal and known: the file is as it was.
    bool Same(const TSettingsFileStamp &Other) const;
    // Whether the file could still change within the clock tick of its times, as seen at
    // NowNs (nanoseconds since the epoch, taken before its content was read).
    bool Racy(qint64 NowNs) const;
};

// The wall clock in nanoseconds since the epoch (the clock the file times are taken from).
qint64 SettingsClockNs();
// The stamp of FileName as it is now (Known and not Exists when there is no such file).
TSettingsFileStamp SettingsFileStamp(const QString &FileName);

// The whole content of FileName; false (and an empty Content) when the file does not exist
// or cannot be read. Stamp, when given, receives the stamp of the content read (not Known when
// the file changed while it was read).
bool ReadSettingsFile(const QString &FileName, QByteArray &Content, TSettingsFileStamp *Stamp = nullptr);
// Why the file FileName exists but cannot be read (the system's text); empty when it can be
// read or does not exist.
QString SettingsFileReadError(const QString &FileName);

// Locks FileName (creating it and its folder when missing), hands its current content to
// Change and writes what Change returns; no write when Change returns nothing or the same
// bytes. A file made here has mode 0600 (settings files may hold passwords); an existing file
// keeps its mode, owner and group. Where the new file cannot be given them, or the folder
// takes no new file, the content is written into the locked file itself. A symbolic link
// stays; the file it names is written. Written, when given, receives the stamp of the file
// written (not Known when nothing was written or another writer replaced it at once).
// Raises ESettingsError when the file cannot be locked, read or written.
void UpdateSettingsFile(const QString &FileName,
                        const std::function<std::optional<QByteArray>(const QByteArray &Old)> &Change,
                        TSettingsFileStamp *Written = nullptr);
