/*
 * Gives Qt programs file names, times, sizes, checksums, file operations and sorted directory
 * lists on top of Qt and direct POSIX calls. Copies, and moves across file systems, run through
 * TUnnamedFile: the data, permissions and times go into a file beside the target, and Commit names
 * it at the end. The operations that fill an ErrorCode return false on failure, while the checksum
 * throws. Directory scans collect nodes first, then merge them with the list's earlier nodes in
 * one sort, so the sort keys and FileNodeCompare must agree on the order.
 */
#include "qvu/core/QvuFiles.h"

#include "qvu/core/QvuStrings.h"

#include <QCollatorSortKey>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most-significant-bit-first table of the CRC-32 polynomial 04C11DB7.
constexpr std::array<quint32, 256> MakeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i << 24;
        // Entry 1 shows the step: 01000000 shifted seven times is 80000000, and the eighth shift
        // drops that top bit and leaves the polynomial itself, 04C11DB7.
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}
constexpr std::array<quint32, 256> CrcTable = MakeCrcTable();

// The byte enters at the low end of the register, not at the table index, so it takes four further
// steps until it selects a table entry. GetFileCrc32 therefore feeds four more bytes after each
// block, which push the block's last bytes through the table.
inline quint32 CrcStep(quint32 reg, quint8 byte)
{
    return CrcTable[reg >> 24] ^ (reg << 8) ^ byte;
}

// Reads up to size bytes, fewer only at the end of the file; -1 on a read error.
qint64 ReadBlock(QFile &file, char *buffer, qint64 size)
{
    qint64 done = 0;
    // A single read may return less than asked. The CRC depends on where blocks begin and end, so
    // a short block in mid-file would change the result; looping keeps each block full up to the
    // end of the file.
    while (done < size) {
        const qint64 n = file.read(buffer + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The name under which an entry of folder is stored: name itself when it exists as
// written, else the single entry that differs from it only in case; empty when there is
// none or more than one.
QString StoredName(const QString &folder, const QString &name)
{
    const QFileInfo exact(JoinPath(folder, name));
    // exists() follows links and is false for a link whose target is gone; isSymLink() lets such
    // an entry still count as stored under this name.
    if (exact.exists() || exact.isSymLink())
        return name;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QString found;
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            // A second match makes the answer ambiguous: with "Data" and "data" on disk, "DATA"
            // gives an empty result, while "data" was already returned above as an exact match.
            if (!found.isEmpty())
                return QString();
            found = entry;
        }
    }
    return found;
}

QString WithTrailingSlash(const QString &folder)
{
    // "/" stays as it is and an empty folder becomes "/", the root, so the current folder has to
    // be passed as ".".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

const QString &AppFolder()
{
    // Worked out once, on the first call, and kept for the life of the process. The kernel's link
    // to the running program needs no application object, so this also works before
    // QCoreApplication exists; Qt's own path is asked when the link cannot be resolved.
    static const QString folder = [] {
        QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (exe.isEmpty() && QCoreApplication::instance())
            exe = QCoreApplication::applicationFilePath();
        return WithTrailingSlash(LongPathCase(QFileInfo(exe).absolutePath()));
    }();
    return folder;
}

TDateTime SearchRecTimeStamp(const QFileInfo &SearchRec)
{
    return QDateTimeToDateTime(SearchRec.lastModified());
}

TDateTime FileTimeStamp(const QString &FileName)
{
    const QFileInfo entry(FileName);
    return entry.exists() ? SearchRecTimeStamp(entry) : 0;
}

qint64 FileSizeByName(const QString &FileName)
{
    const QFileInfo entry(FileName);
    if (!entry.exists())
        return -1;
    return entry.isDir() ? 0 : entry.size();
}

quint32 GetFileCrc32(const QString &FileName)
{
    constexpr qint64 BlockSize = 1048576;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    const std::unique_ptr<char[]> buffer(new char[BlockSize]);
    quint32 value = 0;
    // Each pass chains one block onto value. A file of exactly 1 MiB takes one pass, then reads 0
    // bytes and leaves before value is touched again; an empty file leaves on the first pass with
    // 0.
    for (;;) {
        const qint64 n = ReadBlock(file, buffer.get(), BlockSize);
        if (n < 0)
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
        if (n == 0)
            break;
        quint32 reg = 0xFFFFFFFFu;
        const auto *p = reinterpret_cast<const quint8 *>(buffer.get());
        for (qint64 i = 0; i < n; ++i)
            reg = CrcStep(reg, p[i]);
        // The previous block's value goes in high byte first. For the first block these are four
        // zero bytes, which still have to be fed in, as they change the register.
        for (int shift = 24; shift >= 0; shift -= 8)
            reg = CrcStep(reg, quint8(value >> shift));
        value = reg;
        if (n < BlockSize)
            break;
    }
    return value;
}

// Works from left to right, looking up each component in the part already corrected. If the disk
// holds /srv/x/File, then "/SRV/x/FILE" turns "SRV" into "srv", takes "x" unchecked, and finds
// "File" in "/srv/x".
QString LongPathCase(const QString &Path)
{
    const QStringList parts = Path.split(QLatin1Char('/'));
    QStringList out;
    out.reserve(parts.size());
    for (const QString &part : parts) {
        if (part.size() <= 2) {
            out << part;
            continue;
        }
        QString folder = out.join(QLatin1Char('/'));
        // An empty join has two causes: nothing taken yet means a relative path, searched from
        // "."; one empty component taken means the path began with "/", searched from the root.
        if (folder.isEmpty())
            folder = out.isEmpty() ? QStringLiteral(".") : QStringLiteral("/");
        const QString stored = StoredName(folder, part);
        if (stored.isEmpty())
            return Path;
        out << stored;
    }
    return out.join(QLatin1Char('/'));
}

QString GetTempFolder()
{
    return WithTrailingSlash(LongPathCase(QDir::tempPath()));
}

QString ExtractFileNameNoExt(const QString &Path)
{
    // The last dot decides, even at the start of the name: "a.tar.gz" gives "a.tar" and ".profile"
    // gives an empty string.
    const QString name = QFileInfo(Path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool MatchesMask(const QString &Name, const QString &Mask)
{
    // Greedy match with one backtrack point: the last "*" seen.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < Name.size()) {
        if (m < Mask.size() && (Mask[m] == u'?' || Mask[m] == Name[n])) {
            ++n;
            ++m;
        } else if (m < Mask.size() && Mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            // On a mismatch the last star takes one more character and matching restarts behind
            // it. For "aXbXc" with "a*Xc" the first "X" matches, "b" fails against "c", and the
            // star grows until it covers "Xb"; then "Xc" matches the end.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the mask may only be stars, which match nothing
    // here: "ab" fits "ab**" but not "ab?".
    while (m < Mask.size() && Mask[m] == u'*')
        ++m;
    return m == Mask.size();
}

// ---- File operations -------------------------------------------------------------------------

namespace {

QByteArray Native(const QString &Path)
{
    return QFile::encodeName(Path);
}

// Renames without ever replacing To: renameat2 with RENAME_NOREPLACE; where the file system
// lacks it, a hard link and the removal of From; where that is missing too, a rename after
// checking that To does not exist.
bool RenameNoReplace(const QByteArray &From, const QByteArray &To, int &ErrorCode)
{
    if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0)
        return true;
    ErrorCode = errno;
    // These codes mean that the flag is not supported here. Others, such as EEXIST or EXDEV, are
    // real answers and go back at once; MoveFileNoReplace relies on EXDEV to switch to copying.
    if (ErrorCode != EINVAL && ErrorCode != ENOSYS && ErrorCode != ENOTSUP)
        return false;
    // link fails with EEXIST when To exists, so the kernel itself still guards the target, even
    // without the flag.
    if (::link(From.constData(), To.constData()) == 0) {
        ::unlink(From.constData());
        return true;
    }
    ErrorCode = errno;
    if (ErrorCode != EPERM && ErrorCode != ENOTSUP && ErrorCode != ENOSYS)
        return false;
    struct stat st;
    // lstat does not follow links, so a link that points nowhere also counts as an existing
    // target.
    if (::lstat(To.constData(), &st) == 0) {
        ErrorCode = EEXIST;
        return false;
    }
    if (::rename(From.constData(), To.constData()) == 0)
        return true;
    ErrorCode = errno;
    return false;
}

// Copies Source into Out (permissions and time stamp of Source, written to disk).
bool CopyIntoUnnamed(const QByteArray &Source, TUnnamedFile &Out, int &ErrorCode)
{
    // The constructor cannot return an error, so a file that could not be made is reported here;
    // callers may pass the object on without checking it.
    if (Out.Fd() < 0) {
        ErrorCode = Out.Error();
        return false;
    }
    const int in = ::open(Source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ErrorCode = errno;
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ErrorCode = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        return false;
    }
    const int out = Out.Fd();
    constexpr ssize_t BlockSize = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[BlockSize]);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), BlockSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !WriteAllToFd(out, buffer.get(), n))) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    if (ok) {
        // Set after the last write, because writing would move the modification time again. The
        // fsync comes last, so data and attributes are on disk before Commit gives the file its
        // name. The mask 07777 keeps the permission bits and drops the file type.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0 && ::fsync(out) == 0;
    }
    if (!ok)
        ErrorCode = errno;
    ::close(in);
    return ok;
}

} // namespace

// The file is made in the target's own folder because neither a hard link nor a rename can cross
// file systems: "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".". After a failure Fd()
// is -1 and Error() holds the reason.
TUnnamedFile::TUnnamedFile(const QByteArray &Target, unsigned Mode) : FTarget(Target)
{
    const qsizetype slash = Target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : Target.left(slash);
    FFd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, Mode);
    if (FFd >= 0)
        return;
    // No O_TMPFILE here: a hidden file of our own pattern.
    FTempName = TempPrefix(Target) + "XXXXXX";
    // mkostemp writes the chosen characters over the X's in FTempName, so afterwards it holds the
    // real name that Commit and the destructor need.
    FFd = ::mkostemp(FTempName.data(), O_CLOEXEC);
    if (FFd < 0) {
        FError = errno;
        FTempName.clear();
        return;
    }
    ::fchmod(FFd, Mode);
}

TUnnamedFile::~TUnnamedFile()
{
    // A successful Commit has cleared both members, so nothing happens here. Otherwise closing the
    // descriptor is enough to discard an O_TMPFILE file, while the fallback's hidden name has to
    // be removed as well.
    if (FFd >= 0)
        ::close(FFd);
    if (!FTempName.isEmpty())
        ::unlink(FTempName.constData());
}

QByteArray TUnnamedFile::TempPrefix(const QByteArray &Target)
{
    // "/data/a.txt" gives "/data/.a.txt."; without a slash lastIndexOf is -1, so the folder part
    // is empty and "a.txt" gives ".a.txt.".
    const qsizetype slash = Target.lastIndexOf('/');
    return Target.left(slash + 1) + '.' + Target.mid(slash + 1) + '.';
}

// Usable once: the descriptor is closed on success and on failure, so another try needs a new
// object. ErrorCode counts only when the result is false; a successful replacement can leave the
// EEXIST of its first step in it.
bool TUnnamedFile::Commit(bool Replace, int &ErrorCode)
{
    if (FFd < 0) {
        ErrorCode = FError;
        return false;
    }
    if (!FTempName.isEmpty()) { // the fallback: rename the hidden file
        ::close(FFd);
        FFd = -1;
        const bool named = Replace ? (::rename(FTempName.constData(), FTarget.constData()) == 0 || (ErrorCode = errno, false))
                                   : RenameNoReplace(FTempName, FTarget, ErrorCode);
        // Clearing the name tells the destructor that the file now belongs to the target; after a
        // failure the name stays, and the destructor removes the hidden file.
        if (named)
            FTempName.clear();
        return named;
    }
    // The file has no name to link from, so its /proc entry stands in for one; AT_SYMLINK_FOLLOW
    // makes linkat link the open file and not the /proc link. This needs the descriptor, so it
    // must come before the close.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FFd);
    // A new name is given in one step; only a name that exists already is replaced through a
    // name of the file's own, so a kill between the two steps can leave a hidden file only there.
    bool named = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, FTarget.constData(), AT_SYMLINK_FOLLOW) == 0;
    if (!named)
        ErrorCode = errno;
    if (Replace && !named && ErrorCode == EEXIST) {
        // A name of its own for a moment, then renamed over the target in one step.
        named = false;
        // linkat cannot replace a name, but rename can. A temporary name already taken leads to
        // another attempt with a different number; any other error ends the loop.
        for (int attempt = 0; attempt < 100 && !named; ++attempt) {
            QByteArray temp = TempPrefix(FTarget) + QByteArray::number(quint64(::getpid()) * 1000003u + quint64(attempt) * 7919u
                                                                           + quint64(FFd), 36).right(6);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) != 0) {
                ErrorCode = errno;
                if (ErrorCode == EEXIST)
                    continue;
                break;
            }
            named = ::rename(temp.constData(), FTarget.constData()) == 0;
            if (!named) {
                ErrorCode = errno;
                ::unlink(temp.constData());
                break;
            }
        }
    }
    ::close(FFd);
    FFd = -1;
    return named;
}

bool TSharedSaveFile::open(OpenMode Mode)
{
    if (!QSaveFile::open(Mode))
        return false;
    struct stat old, made;
    // Runs after the base class has made the new file, whose descriptor handle() returns. If user
    // 1001 rewrites a file of user 1000 and group 50, giving away the owner normally fails, and
    // the second call sets only group 50. Failure of that is accepted: the file stays open for
    // saving.
    if (::stat(Native(fileName()).constData(), &old) == 0 && ::fstat(handle(), &made) == 0
        && (old.st_uid != made.st_uid || old.st_gid != made.st_gid)
        && ::fchown(handle(), old.st_uid, old.st_gid) != 0 && old.st_gid != made.st_gid) {
        // Not allowed to give the file its owner: the group at least, where it is one of ours.
        [[maybe_unused]] const int ignored = ::fchown(handle(), uid_t(-1), old.st_gid);
    }
    return true;
}

bool WriteAllToFd(int Fd, const char *Data, qint64 Size)
{
    while (Size > 0) {
        // write may take only part of the data: if 4 of 10 bytes are accepted, the next call
        // starts at the fifth with 6 left.
        const ssize_t n = ::write(Fd, Data, size_t(Size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += n;
        Size -= n;
    }
    return true;
}

bool MoveFileNoReplace(const QString &Source, const QString &Target, int &ErrorCode)
{
    ErrorCode = 0;
    const QByteArray from = Native(Source), to = Native(Target);
    if (RenameNoReplace(from, to, ErrorCode))
        return true;
    if (ErrorCode != EXDEV)
        return false;
    // Mode 0600 keeps the contents from other users while the copy is being filled;
    // CopyIntoUnnamed sets the source's permissions at the end.
    TUnnamedFile copy(to, 0600);
    if (!CopyIntoUnnamed(from, copy, ErrorCode) || !copy.Commit(false, ErrorCode))
        return false;
    if (::unlink(from.constData()) != 0) {
        // Saved before the copy is removed, since that unlink may change errno and hide why the
        // source could not be deleted.
        ErrorCode = errno;
        ::unlink(to.constData());
        return false;
    }
    return true;
}

bool CopyFileTo(const QString &Source, const QString &Target, bool FailIfExists, int &ErrorCode)
{
    ErrorCode = 0;
    const QByteArray to = Native(Target);
    struct stat st;
    if (FailIfExists && ::lstat(to.constData(), &st) == 0) {
        ErrorCode = EEXIST; // checked before the copy is made; the rename checks again
        return false;
    }
    TUnnamedFile copy(to, 0600);
    // The target is touched only in Commit, so a failed copy leaves an existing target as it was.
    // The source is opened through links, so copying a link copies the file it points to.
    return CopyIntoUnnamed(Native(Source), copy, ErrorCode) && copy.Commit(!FailIfExists, ErrorCode);
}

bool DeleteFileEntry(const QString &FileName, int &ErrorCode)
{
    ErrorCode = 0;
    if (::unlink(Native(FileName).constData()) == 0)
        return true;
    ErrorCode = errno;
    return false;
}

// ---- File lists ----------------------------------------------------------------------------

TFileAttrs FileAttrsOf(const QFileInfo &Entry)
{
    TFileAttrs attrs;
    if (!Entry.permission(QFileDevice::WriteOwner))
        attrs.Include(fatReadOnly);
    if (Entry.fileName().startsWith(QLatin1Char('.')))
        attrs.Include(fatHidden);
    if (Entry.isSymLink())
        attrs.Include(fatSymLink);
    // Tested last, because fatNormal stands alone: a read-only ".conf" gets fatReadOnly and
    // fatHidden without it.
    if (attrs.IsEmpty())
        attrs.Include(fatNormal);
    return attrs;
}

TFileNode::TFileNode(const QString &Folder, const QFileInfo &Entry)
    : FPath(WithTrailingSlash(Folder)), FFilename(Entry.fileName()), FFileDate(SearchRecTimeStamp(Entry)),
      FFileSize(Entry.isDir() ? 0 : Entry.size()), FFileAttr(FileAttrsOf(Entry))
{
}

// Takes Folder as it stands, unlike the constructor for scanned entries; the caller must supply
// the trailing "/", or FullName() runs folder and name together.
TFileNode::TFileNode(const QString &Folder, TFileAttrs FileAttr, qint64 FileSize, TDateTime FileDate,
                     const QString &Filename)
    : FPath(Folder), FFilename(Filename), FFileDate(FileDate), FFileSize(FileSize), FFileAttr(FileAttr)
{
}

TFileNode *CreateFileNode(const QString &FullFileName, const TFileNodeClass &NodeClass)
{
    const QFileInfo entry(FullFileName);
    // The empty node is a plain TFileNode, not one made by NodeClass, so check for an empty
    // Filename() before casting to a derived class.
    if (!entry.exists() || entry.isDir())
        return new TFileNode();
    return NodeClass(entry.path(), entry);
}

namespace {

QString FileNodeSortText(const TFileNode *Node)
{
    // Padding starts every name at the same position for folders of up to 260 characters; longer
    // texts are not cut.
    return Node->Path().leftJustified(260, QLatin1Char(' ')) + Node->Filename().leftJustified(260, QLatin1Char(' '));
}

} // namespace

int FileNodeCompare(TListNode *Node1, TListNode *Node2)
{
    // The casts are unchecked: a list sorted with this function may hold only TFileNode objects.
    const auto *a = static_cast<TFileNode *>(Node1);
    const auto *b = static_cast<TFileNode *>(Node2);
    // In one folder the padded folders are the same text, so the names decide; blanks
    // padded to the names order them as the names alone do.
    if (a->Path() == b->Path())
        return AnsiCompareStr(a->Filename(), b->Filename());
    return AnsiCompareStr(FileNodeSortText(a), FileNodeSortText(b));
}

namespace {

// Scans one folder into Found; false when the progress callback asked to stop.
bool ScanFolder(const QString &Folder, std::vector<TFileNode *> &Found, bool Recursive,
                const TFileNodeClass &NodeClass, const TFileListProgress &Progress, const QString &Mask)
{
    const QString folder = WithTrailingSlash(Folder);
    bool cancel = false;
    QStringList subFolders;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isDir()) {
            // Subfolders are collected whatever their names, since the mask applies to files:
            // "*.txt" still finds "sub/a.txt". Not following links also keeps a link to a parent
            // folder from causing endless recursion.
            if (Recursive && !entry.isSymLink())
                subFolders << entry.fileName();
            continue;
        }
        if (!MatchesMask(entry.fileName(), Mask))
            continue;
        if (Progress) {
            // Asked before the node is made, so the file at which the user cancels is not listed.
            // The false result then ends the scan at every level of the recursion.
            Progress(folder + entry.fileName(), -1, cancel);
            if (cancel)
                return false;
        }
        Found.push_back(NodeClass(folder, entry));
    }
    for (const QString &sub : subFolders) {
        if (Progress) {
            Progress(folder + sub + QLatin1Char('/'), -1, cancel);
            if (cancel)
                return false;
        }
        if (!ScanFolder(folder + sub, Found, true, NodeClass, Progress, Mask))
            return false;
    }
    return true;
}

} // namespace

void ReadFileList(const QString &Folder, TLinkList &List, bool Recursive, const TFileNodeClass &NodeClass,
                  const TFileListProgress &Progress, const QString &Mask)
{
    std::vector<TFileNode *> found;
    // The result is not needed: after a cancel, the files found so far are sorted and added just
    // the same.
    ScanFolder(Folder, found, Recursive, NodeClass, Progress, Mask);
    if (found.empty())
        return;
    // One sort instead of an insertion per file; the list's earlier nodes (file nodes,
    // sorted the same way) take part, so every node ends at its sorted place. Names in one
    // folder compare by their sort keys, made once per node.
    std::vector<std::pair<QCollatorSortKey, TFileNode *>> keyed;
    keyed.reserve(found.size() + size_t(List.Count()));
    // The list is emptied into keyed, earlier nodes first. As the sort is stable, they stay ahead
    // of new nodes that compare equal; nothing here drops duplicates, so scanning a folder twice
    // adds its files twice.
    while (TListNode *node = List.First()) {
        List.Extract(node);
        auto *file = static_cast<TFileNode *>(node);
        keyed.emplace_back(AnsiSortKey(file->Filename(), true), file);
    }
    for (TFileNode *file : found)
        keyed.emplace_back(AnsiSortKey(file->Filename(), true), file);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        // Comparing ready-made keys is the fast path for one folder. It must order names as
        // FileNodeCompare does, or the two branches would contradict each other and
        // std::stable_sort would have no consistent order to work with.
        if (a.second->Path() == b.second->Path())
            return a.first.compare(b.first) < 0;
        return FileNodeCompare(a.second, b.second) < 0;
    });
    for (const auto &k : keyed)
        List.Add(k.second);
}

QString CommonAppDataFolder()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value such as "data" is ignored like an empty one, as it would depend on the
    // current folder; the home folder of the user running the program is used then.
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return WithTrailingSlash(data);
    return WithTrailingSlash(QDir::homePath() + QStringLiteral("/.local/share"));
}
