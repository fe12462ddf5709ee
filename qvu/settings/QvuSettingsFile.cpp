#include "qvu/settings/QvuSettingsFile.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/settings/QvuAbstract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n > 0)
            out.append(buf, n);
        else if (n == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

} // namespace

bool ReadSettingsFile(const QString &FileName, QByteArray &Content)
{
    Content.clear();
    TFileHandle fd(::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    if (!ReadAll(fd.Get(), Content)) {
        Content.clear();
        return false;
    }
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
                        const std::function<std::optional<QByteArray>(const QByteArray &Old)> &Change)
{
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
        return;
    }

    if ((created && ::fchmod(out.Fd(), mode) != 0) || !WriteAllToFd(out.Fd(), next->constData(), next->size())
        || ::fsync(out.Fd()) != 0)
        Fail(QStringLiteral("cannot write"), fileName, errno);
    int code = 0;
    if (!out.Commit(true, code))
        Fail(QStringLiteral("cannot replace"), fileName, code);
    TFileHandle dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    // The lock on the old file ends when fd closes; waiting writers then find the new one.
}
