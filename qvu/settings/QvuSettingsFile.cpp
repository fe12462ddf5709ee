#include "qvu/settings/QvuSettingsFile.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/settings/QvuAbstract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TFileHandle
{
public:
    explicit TFileHandle(int fd = -1) : FFd(fd) {}
    ~TFileHandle()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileHandle(const TFileHandle &) = delete;
    TFileHandle &operator=(const TFileHandle &) = delete;
    int Get() const { return FFd; }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

[[noreturn]] void Fail(const QString &what, const QString &fileName, int code)
{
    throw ESettingsError(QStringLiteral("Settings: %1 \"%2\": %3").arg(what, fileName, SysErrorText(code).trimmed()));
}

bool ReadAll(int fd, QByteArray &out)
{
    out.clear();
    // Read into room for the file's size and one more byte (which shows its end), doubled when
    // the file grew meanwhile: a large file is not copied again for every piece read.
    struct stat info;
    const qsizetype room = ::fstat(fd, &info) == 0 && info.st_size > 0 ? qsizetype(info.st_size) + 1 : 8192;
    qsizetype size = 0;
    for (;;) {
        if (size == out.size())
            out.resize(size == 0 ? room : size * 2);
        const ssize_t n = ::read(fd, out.data() + size, size_t(out.size() - size));
        if (n > 0) {
            size += n;
        } else if (n == 0) {
            out.truncate(size);
            return true;
        } else if (errno != EINTR) {
            out.clear();
            return false;
        }
    }
}

// How long after its last change a file's times may still stay the same through another change:
// the kernel takes file times from a clock that moves in ticks (up to 10 ms), FAT keeps two
// seconds, and a network file system takes the server's clock, which may be a little behind.
constexpr qint64 StampTickNs = 2'000'000'000;

TSettingsFileStamp StampOf(const struct stat &Info)
{
    TSettingsFileStamp stamp;
    stamp.Known = stamp.Exists = true;
    stamp.Device = quint64(Info.st_dev);
    stamp.Inode = quint64(Info.st_ino);
    stamp.Size = qint64(Info.st_size);
    stamp.ModifiedNs = qint64(Info.st_mtim.tv_sec) * 1'000'000'000 + Info.st_mtim.tv_nsec;
    stamp.ChangedNs = qint64(Info.st_ctim.tv_sec) * 1'000'000'000 + Info.st_ctim.tv_nsec;
    return stamp;
}

TSettingsFileStamp FdStamp(int Fd)
{
    struct stat info;
    return ::fstat(Fd, &info) == 0 ? StampOf(info) : TSettingsFileStamp{};
}

} // namespace

bool TSettingsFileStamp::Same(const TSettingsFileStamp &Other) const
{
    return Known && Other.Known && Exists == Other.Exists && Device == Other.Device && Inode == Other.Inode
        && Size == Other.Size && ModifiedNs == Other.ModifiedNs && ChangedNs == Other.ChangedNs;
}

bool TSettingsFileStamp::Racy(qint64 NowNs) const
{
    // A change of content sets the modification time to the clock's tick: a time older than
    // a tick can only become another. (A tool that sets the time back after writing, such as
    // a copy that keeps time stamps, changes the node time with it.)
    if (!Known)
        return true;
    return Exists && ModifiedNs + StampTickNs >= NowNs;
}

qint64 SettingsClockNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

TSettingsFileStamp SettingsFileStamp(const QString &FileName)
{
    struct stat info;
    if (::stat(QFile::encodeName(FileName).constData(), &info) == 0)
        return StampOf(info);
    TSettingsFileStamp missing;
    missing.Known = errno == ENOENT || errno == ENOTDIR;
    return missing;
}

bool ReadSettingsFile(const QString &FileName, QByteArray &Content, TSettingsFileStamp *Stamp)
{
    Content.clear();
    if (Stamp)
        *Stamp = TSettingsFileStamp{};
    TFileHandle fd(::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (Stamp)
            *Stamp = SettingsFileStamp(FileName);
        return false;
    }
    const TSettingsFileStamp before = Stamp ? FdStamp(fd.Get()) : TSettingsFileStamp{};
    if (!ReadAll(fd.Get(), Content))
        return false;
    // A file written in place while it was read has no stamp that stands for what was read.
    if (Stamp && before.Same(FdStamp(fd.Get())))
        *Stamp = before;
    return true;
}

QString SettingsFileReadError(const QString &FileName)
{
    TFileHandle fd(::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return errno == ENOENT ? QString() : SysErrorText(errno).trimmed();
    QByteArray content;
    if (!ReadAll(fd.Get(), content))
        return SysErrorText(errno).trimmed();
    return QString();
}

void UpdateSettingsFile(const QString &FileName,
                        const std::function<std::optional<QByteArray>(const QByteArray &Old)> &Change,
                        TSettingsFileStamp *Written)
{
    if (Written)
        *Written = TSettingsFileStamp{};
    // A symbolic link stays: the file it names is the one rewritten.
    QString fileName = FileName;
    const QFileInfo given(FileName);
    if (given.isSymLink()) {
        const QString canonical = given.canonicalFilePath();
        fileName = canonical.isEmpty() ? given.symLinkTarget() : canonical;
    }
    const QByteArray path = QFile::encodeName(fileName);
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            Fail(QStringLiteral("cannot create the folder of"), fileName, errno ? errno : EACCES);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }

    // Lock the file itself. A writer that renamed a new file into place in the meantime
    // leaves our lock on the old one: then open the new file and lock again.
    TFileHandle fd;
    bool created = false;
    for (int attempt = 0;; ++attempt) {
        created = false;
        int h = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (h < 0 && errno == ENOENT) {
            h = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            created = h >= 0;
            if (h < 0 && errno == EEXIST)
                continue;
        }
        if (h < 0)
            Fail(QStringLiteral("cannot open"), fileName, errno);
        fd.Reset(h);
        while (::flock(fd.Get(), LOCK_EX) != 0)
            if (errno != EINTR)
                Fail(QStringLiteral("cannot lock"), fileName, errno);
        struct stat locked, current;
        if (::fstat(fd.Get(), &locked) == 0 && ::stat(path.constData(), &current) == 0
            && locked.st_dev == current.st_dev && locked.st_ino == current.st_ino)
            break;
        if (attempt > 1000)
            Fail(QStringLiteral("cannot lock"), fileName, EDEADLK);
    }

    QByteArray old;
    if (!ReadAll(fd.Get(), old))
        Fail(QStringLiteral("cannot read"), fileName, errno);

    const std::optional<QByteArray> next = Change(old);
    if (!next || *next == old) {
        if (created) // nothing to keep: take back the empty file made for the lock
            ::unlink(path.constData());
        return;
    }

    // Temporaries of this file that a killed writer left (only where the file system lacks
    // unnamed files): every writer holds the lock while it has one, so under it they are stale.
    const QByteArray prefix = TUnnamedFile::TempPrefix(path);
    const QFileInfo target(fileName);
    for (const QFileInfo &stale : QDir(folder).entryInfoList({QLatin1Char('.') + target.fileName() + QStringLiteral(".??????")},
                                                             QDir::Files | QDir::Hidden | QDir::System))
        if (QFile::encodeName(stale.absoluteFilePath()).startsWith(prefix))
            ::unlink(QFile::encodeName(stale.absoluteFilePath()).constData());

    // A new file is the owner's alone (settings files may hold passwords). An existing one
    // keeps its mode, owner and group: a file the practice shares through its group stays
    // shared after a write.
    struct stat held;
    if (::fstat(fd.Get(), &held) != 0)
        Fail(QStringLiteral("cannot read"), fileName, errno);
    const mode_t mode = created ? 0600 : (held.st_mode & 0777);

    // The new content in a file without a name until it replaces the old one in one step.
    TUnnamedFile out(path, 0600);
    bool inPlace = false;
    if (out.Fd() < 0) {
        // A folder in which this user may not make files: the file itself may still be written.
        if (created || (out.Error() != EACCES && out.Error() != EPERM))
            Fail(QStringLiteral("cannot write"), fileName, out.Error());
        inPlace = true;
    } else if (!created) {
        // The mode first, while the new file is still ours; then its owner and group.
        // Who may not give them (not the owner, not in the group) writes into the file itself.
        struct stat made;
        if (::fchmod(out.Fd(), mode) != 0 || ::fstat(out.Fd(), &made) != 0)
            Fail(QStringLiteral("cannot write"), fileName, errno);
        if ((made.st_uid != held.st_uid || made.st_gid != held.st_gid) && ::fchown(out.Fd(), held.st_uid, held.st_gid) != 0) {
            if (errno != EPERM)
                Fail(QStringLiteral("cannot write"), fileName, errno);
            inPlace = true;
        }
    }

    if (inPlace) {
        // Under the lock, over the old content: written whole first, then cut to its length,
        // so a reader never finds the file empty.
        if (::lseek(fd.Get(), 0, SEEK_SET) != 0 || !WriteAllToFd(fd.Get(), next->constData(), next->size())
            || ::ftruncate(fd.Get(), next->size()) != 0 || ::fsync(fd.Get()) != 0)
            Fail(QStringLiteral("cannot write"), fileName, errno);
        if (Written)
            *Written = FdStamp(fd.Get());
        return;
    }

    if ((created && ::fchmod(out.Fd(), mode) != 0) || !WriteAllToFd(out.Fd(), next->constData(), next->size())
        || ::fsync(out.Fd()) != 0)
        Fail(QStringLiteral("cannot write"), fileName, errno);
    const TSettingsFileStamp ours = FdStamp(out.Fd());
    int code = 0;
    if (!out.Commit(true, code))
        Fail(QStringLiteral("cannot replace"), fileName, code);
    if (Written) {
        // Naming the file changed its node time only; a file of another inode is another
        // writer's already.
        const TSettingsFileStamp named = SettingsFileStamp(fileName);
        if (named.Known && named.Exists && named.Device == ours.Device && named.Inode == ours.Inode && named.Size == ours.Size
            && named.ModifiedNs == ours.ModifiedNs)
            *Written = named;
    }
    TFileHandle dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    // The lock on the old file ends when fd closes; waiting writers then find the new one.
}
