#pragma once

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/core/QvuSet.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <concepts>
#include <functional>

// The folder of the running program, with a trailing "/".
const QString &AppFolder();

// The last-write time of a directory entry as a local date-time; 0 for no entry.
TDateTime SearchRecTimeStamp(const QFileInfo &SearchRec);

// The last-write time of the file or folder FileName as a local date-time; 0 when there is
// no such entry.
TDateTime FileTimeStamp(const QString &FileName);
// The size of the file FileName; 0 for a folder, -1 when there is no such entry.
qint64 FileSizeByName(const QString &FileName);

// The file's 32-bit CRC (polynomial 04C11DB7, most significant bit first), computed per
// 1 MiB block and chained: each block's register starts at FFFFFFFF, takes the block's
// bytes and then the previous value's four bytes; an empty file gives 0. Callers show it
// as 8 hexadecimal digits. Throws EFOpenError / EReadError.
quint32 GetFileCrc32(const QString &FileName);

// Path with each component in the letter case stored on disk: a component that exists as
// written stays; otherwise the one entry whose name differs only in case replaces it.
// Components of one or two characters are taken as they are (".", ".."). When a component
// is missing, or matches several entries, the path comes back as given.
QString LongPathCase(const QString &Path);

// The system temporary folder, with a trailing "/".
QString GetTempFolder();

// The file name without folder and without the text from its last ".".
QString ExtractFileNameNoExt(const QString &Path);

// Whether a file name matches a mask of "*" (any run of characters) and "?" (exactly one
// character); letter case counts, as it does in file names here.
bool MatchesMask(const QString &Name, const QString &Mask);

// ---- File operations ---------------------------------------------------------------------
// Each returns false with the system's error code (errno) in ErrorCode on failure; the
// text for it is SysErrorText (qvu/core/QvuWin32.h).

// Writes all Size bytes to a file descriptor, going on after interruptions; false (errno
// set) when a write fails.
bool WriteAllToFd(int Fd, const char *Data, qint64 Size);
// A new file in the folder of Target that has no name until Commit gives it Target's: made
// with O_TMPFILE, so a process killed before Commit leaves nothing behind. Where the file
// system lacks O_TMPFILE it is a hidden ".<name>.XXXXXX" file (TempPrefix), which Commit
// renames and the destructor removes when not committed.
class TUnnamedFile
{
public:
    TUnnamedFile(const QByteArray &Target, unsigned Mode);
    ~TUnnamedFile();
    TUnnamedFile(const TUnnamedFile &) = delete;
    TUnnamedFile &operator=(const TUnnamedFile &) = delete;
    // The open file; -1 when it could not be made (errno in Error()).
    int Fd() const { return FFd; }
    int Error() const { return FError; }
    // Closes the file and names it Target: with Replace atomically over an existing one,
    // else never over one (EEXIST).
    bool Commit(bool Replace, int &ErrorCode);
    // The hidden names of the fallback for Target: TempPrefix(Target) + six characters.
    static QByteArray TempPrefix(const QByteArray &Target);

private:
    QByteArray FTarget;
    QByteArray FTempName; // the fallback's name; empty for an O_TMPFILE file
    int FFd = -1;
    int FError = 0;
};

// A QSaveFile whose new file takes the owner and group of the file it replaces, as far as this
// user may give them (a user may give a file only to a group of its own): a file the practice
// shares through its group stays shared when a program writes it anew. QSaveFile itself keeps
// the mode; a file that did not exist is made as QSaveFile makes it.
class TSharedSaveFile : public QSaveFile
{
public:
    using QSaveFile::QSaveFile;
    bool open(OpenMode Mode) override;
};

// Moves Source to Target and never replaces an existing Target (EEXIST). Across file
// systems Source is copied (permissions and time stamp kept) and then removed; when it
// cannot be removed the copy is taken back and the move fails.
bool MoveFileNoReplace(const QString &Source, const QString &Target, int &ErrorCode);
// Copies Source to Target, keeping its permissions and time stamp. The copy is written into
// a TUnnamedFile beside the target and named at the end, so Target never holds a part-written
// file and a killed copy leaves no half copy behind.
// With FailIfExists an existing Target is never touched (EEXIST); otherwise it is replaced.
bool CopyFileTo(const QString &Source, const QString &Target, bool FailIfExists, int &ErrorCode);
// Removes a file; a symbolic link is removed itself, never what it points to.
bool DeleteFileEntry(const QString &FileName, int &ErrorCode);

// ---- File lists ----------------------------------------------------------------------------

// Attributes of a directory entry. Here: fatReadOnly when the owner may not write,
// fatHidden for names beginning with ".", fatSymLink for symbolic links, fatNormal when
// none of these; the others are never set.
enum TFileAttr { fatReadOnly, fatHidden, fatSysFile, fatArchive, fatNormal, fatTemporary, fatSymLink,
                 fatCompressed, fatEncrypted, fatVirtual };
using TFileAttrs = TSet<TFileAttr, 10>;

TFileAttrs FileAttrsOf(const QFileInfo &Entry);

// One directory entry in a file list.
class TFileNode : public TListNode
{
public:
    TFileNode() = default;
    // From a scan: Folder (a trailing "/" is added) and the entry found there.
    TFileNode(const QString &Folder, const QFileInfo &Entry);
    TFileNode(const QString &Folder, TFileAttrs FileAttr, qint64 FileSize, TDateTime FileDate,
              const QString &Filename);

    const QString &Path() const { return FPath; }         // folder with a trailing "/"
    const QString &Filename() const { return FFilename; } // name without folder
    TDateTime FileDate() const { return FFileDate; }      // last write
    qint64 FileSize() const { return FFileSize; }
    TFileAttrs FileAttr() const { return FFileAttr; }
    QString FullName() const { return FPath + FFilename; }

private:
    QString FPath;
    QString FFilename;
    TDateTime FFileDate = 0;
    qint64 FFileSize = 0;
    TFileAttrs FFileAttr;
};

// Makes the node of a scanned entry, so a scan can fill a list with nodes of a derived class.
using TFileNodeClass = std::function<TFileNode *(const QString &Folder, const QFileInfo &Entry)>;
template <std::derived_from<TFileNode> T>
TFileNodeClass FileNodeClass()
{
    return [](const QString &Folder, const QFileInfo &Entry) -> TFileNode * { return new T(Folder, Entry); };
}

// The node of an existing file by its full name (via NodeClass); an empty TFileNode when
// there is no such file.
TFileNode *CreateFileNode(const QString &FullFileName, const TFileNodeClass &NodeClass = FileNodeClass<TFileNode>());

// Order by folder, then name: each padded with blanks to 260 characters, compared with the
// locale's case-sensitive comparison.
int FileNodeCompare(TListNode *Node1, TListNode *Node2);

// Progress of a long operation: an action text, a percentage (-1: unknown), and a cancel
// flag the callee sets to ask the caller to stop.
using TFileListProgress = std::function<void(const QString &Text, int Percent, bool &Cancel)>;

// Adds the files of Folder whose names match Mask (MatchesMask) to List, at their sorted
// places (FileNodeCompare); folders are never listed. Recursive also scans the subfolders
// (symbolic links to folders are not followed). Progress, when given, is called with each
// file's full name and -1, and with each subfolder before it is scanned; a cancel stops the
// whole scan (what was found stays in the list).
void ReadFileList(const QString &Folder, TLinkList &List, bool Recursive,
                  const TFileNodeClass &NodeClass = FileNodeClass<TFileNode>(),
                  const TFileListProgress &Progress = nullptr, const QString &Mask = QStringLiteral("*"));

// The machine's common application data folder, where the programs keep data shared by the
// users of the machine (the product database of a local installation): $XDG_DATA_HOME, else
// ~/.local/share; with a trailing "/".
QString CommonAppDataFolder();
