/*
 * Wraps POSIX calls behind Qt strings: small stateless queries about errors, host, user and
 * versions, and a runner that captures a child program's output. The runner is synchronous: it
 * builds the argument and environment arrays, spawns the child with a pipe, then alternates
 * between reading the pipe and asking whether the child has ended. Its callback is called on the
 * calling thread and is the one way to stop it early. The spawn attributes are set in a function
 * of their own, so that other code that starts children can apply the same signal rules.
 */
#include "qvu/core/QvuWin32.h"

#include "qvu/core/QvuStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

QString SysErrorText(int Code)
{
    // strerrordesc_np gives the English text and no text at all for an unknown code.
    if (const char *text = ::strerrordesc_np(Code))
        return QString::fromLocal8Bit(text);
    return QStringLiteral("Error Code: %1").arg(Code);
}

QString GetComputerNameStr()
{
    // The array is zeroed and its last byte is kept out of the call, so the name stays terminated
    // even if the system cuts it short.
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return QString();
    QString host = QString::fromLocal8Bit(name);
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    // "pc1.lan" gives "pc1"; a name without a dot, or with one in front, is returned whole.
    return dot > 0 ? host.left(dot) : host;
}

QString GetClientOrComputerName()
{
    const QString client = qEnvironmentVariable("CLIENTNAME");
    return client.isEmpty() ? GetComputerNameStr() : client;
}

QString GetWindowsUserName()
{
    // The strings of pw point into this buffer, so it must live until pw_name has been converted.
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

bool IsWow64()
{
    if (sizeof(void *) != 4)
        return false;
    struct utsname u;
    if (::uname(&u) != 0)
        return false;
    // Machine names such as "x86_64" and "aarch64" contain "64"; "i686" does not.
    const QByteArray machine(u.machine);
    return machine.contains("64");
}

namespace {

// "3.0.11" -> "3.0.11.0"; empty unless one to four decimal numbers.
QString FourPartVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (text.isEmpty() || parts.size() > 4)
        return QString();
    QStringList out;
    for (const QString &p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        // toUInt accepts a leading plus sign, which is no part of a version number, so it is
        // refused here.
        if (!ok || p.isEmpty() || p.front() == QLatin1Char('+'))
            return QString();
        out << QString::number(v);
    }
    while (out.size() < 4)
        out << QStringLiteral("0");
    return out.join(QLatin1Char('.'));
}

} // namespace

QString GetFileVersionStr(const QString &FileName)
{
    const QString own = QCoreApplication::applicationFilePath();
    // The test for an empty own path matters: a missing file has an empty canonical path too and
    // would otherwise pass for the running program.
    if (FileName.isEmpty()
        || (!own.isEmpty() && QFileInfo(FileName).canonicalFilePath() == QFileInfo(own).canonicalFilePath()))
        return FourPartVersion(QCoreApplication::applicationVersion());
    // A shared library carries its version in the name of the file the links end at.
    const QString real = QFileInfo(FileName).canonicalFilePath();
    if (real.isEmpty())
        return QString();
    const QString name = QFileInfo(real).fileName();
    // In "libfbclient.so.3.0.11" the match is at 11, so the text from 15 on, "3.0.11", is parsed.
    const qsizetype so = name.indexOf(QLatin1String(".so."));
    return so < 0 ? QString() : FourPartVersion(name.mid(so + 4));
}

namespace {

// Owns one descriptor and closes it on every way out of the runner. Copying is forbidden because
// two owners would close the same number twice.
class TFd
{
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        // Makes a second Close, or the destructor after an early Close, do nothing; the number may
        // belong to another file by then.
        FFd = -1;
    }

private:
    int FFd;
};

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A program ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

constexpr int ReadBufferSize = 10240;
constexpr int DrainPieceSize = 2048;
constexpr int PollMs = 50;

} // namespace

// An exec keeps the signal mask and ignored signals, so both are reset here. The fork handler of
// BlockTermSignal cannot be relied on for this, because posix_spawn need not run such handlers.
void SetChildSpawnAttr(posix_spawnattr_t &Attr, short Flags)
{
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setflags(&Attr, Flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setsigmask(&Attr, &noSignals);
    ::posix_spawnattr_setsigdefault(&Attr, &defaults);
}

void RunConsoleApp(const QString &Program, const QStringList &Arguments, int &ExitCode,
                   const TConsoleOutputProc &Output, int &LastError, QString &ErrMsg,
                   const QStringList &Environment)
{
    ErrMsg.clear();
    LastError = 0;
    // Stays -1 on each return before the child has started.
    ExitCode = -1;
    bool cancel = false;
    const auto fail = [&](int code) {
        LastError = code;
        ErrMsg = SysErrorText(code);
    };
    const auto deliver = [&](const QString &text) {
        if (Output)
            Output(text, cancel);
    };

    int fds[2];
    // Close-on-exec keeps both ends out of other children started meanwhile; one holding the write
    // end would delay end of file. The duplicates made for descriptors 1 and 2 do not carry the
    // flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fail(errno);
        return;
    }
    TFd readEnd(fds[0]);
    TFd writeEnd(fds[1]);
    ::fcntl(readEnd.Get(), F_SETFL, ::fcntl(readEnd.Get(), F_GETFL) | O_NONBLOCK);

    // Argument vector and environment in the file-name encoding.
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(Program));
    for (const QString &a : Arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    // argv holds pointers into the byte arrays of argStore, which must stay unchanged until the
    // spawn.
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (const QString &e : Environment)
        envStore.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (char **e = environ; e && *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        const size_t nameLen = eq ? size_t(eq - *e) : std::strlen(*e);
        bool replaced = false;
        // An inherited variable is dropped when the caller gives the same name. For "PATH=/bin"
        // the length is 4, so "PATH=/x" replaces it, while "PATHEXT=/x" has no "=" at index 4 and
        // does not.
        for (const QByteArray &x : envStore)
            if (x.size() > qsizetype(nameLen) && x.at(nameLen) == '=' && std::strncmp(x.constData(), *e, nameLen) == 0)
                replaced = true;
        if (!replaced)
            envp.push_back(*e);
    }
    for (QByteArray &x : envStore)
        if (x.contains('='))
            envp.push_back(x.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 2);
    // Its own process group, so a cancel ends whatever the program started as well.
    SetChildSpawnAttr(attr, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = -1;
    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    writeEnd.Close(); // the child holds its copy; end of file comes when it closes its own
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (spawnError != 0) {
        fail(spawnError);
        return;
    }
    ExitCode = 0;

    // Output is text in the system ANSI code page; UTF-8 characters split between two reads
    // are put together by the decoder's state.
    const int codePage = SystemAnsiCodePage();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const auto decoder = [&](QByteArrayView piece) {
        return codePage == 65001 ? QString(utf8(piece)) : DecodeCodePage(piece.toByteArray(), codePage);
    };
    QByteArray buf(ReadBufferSize, Qt::Uninitialized);
    bool pipeOpen = true;
    int status = 0;
    bool ended = false;

    while (!ended) {
        bool delivered = false;
        if (pipeOpen) {
            struct pollfd pfd = {readEnd.Get(), POLLIN, 0};
            ::poll(&pfd, 1, PollMs);
            // The result of poll is not needed: after a timeout the non-blocking read fails with
            // EAGAIN, and the pass counts as one without output.
            const ssize_t n = ::read(readEnd.Get(), buf.data(), ReadBufferSize);
            if (n > 0) {
                deliver(decoder(QByteArrayView(buf.constData(), n)));
                delivered = true;
            } else if (n == 0) {
                pipeOpen = false; // every writer closed it; wait for the end alone
            } else if (errno != EAGAIN && errno != EINTR) {
                fail(errno);
                pipeOpen = false;
            }
        } else {
            ::poll(nullptr, 0, PollMs);
        }
        if (!delivered)
            deliver(QString());

        if (cancel) {
            // The negative pid addresses the whole process group. The child has not been reaped
            // yet, so its number cannot have passed to another process.
            LastError = ::kill(-pid, SIGKILL) == 0 ? 0 : errno;
            ErrMsg = QStringLiteral("Cancelled");
            // Waits for the killed child so that no zombie stays behind; output still in the pipe
            // is dropped.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ExitCode = -1;
            return;
        }

        // Returns 0 at once while the child runs, so the loop goes on reading and calling Output.
        // End of file alone does not end the loop, since a program may close its output and work
        // on.
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            ended = true;
            ExitCode = ExitCodeOf(status);
        } else if (w < 0 && errno != EINTR) {
            fail(errno); // the child is gone without an exit status for us
            ExitCode = -1; // never the 0 of success
            ended = true;
        }
    }

    // Whatever the program wrote just before it ended is still in the pipe.
    while (pipeOpen && !cancel) {
        // An empty pipe ends this loop through EAGAIN, so a background process that still holds
        // the write end cannot keep the caller waiting.
        const ssize_t n = ::read(readEnd.Get(), buf.data(), DrainPieceSize);
        if (n > 0) {
            deliver(decoder(QByteArrayView(buf.constData(), n)));
        } else {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                fail(errno);
            break;
        }
    }
}
