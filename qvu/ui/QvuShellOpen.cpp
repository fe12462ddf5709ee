/*
 * Hands a file, folder or web address to a replaceable opener function, which by default starts
 * the desktop's opener program and judges it by its exit status. ShellOpenFile builds on ShellOpen
 * and adds a warning box when that fails. The default opener blocks its caller while it polls the
 * child, for about OpenerAnswerMs at most, and leaves a child still running then to a detached
 * thread.
 */
#include "qvu/ui/QvuShellOpen.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace {

constexpr int OpenerPollMs = 20;

// The desktop's opener with the target; see ShellOpen.
bool RunDesktopOpener(const QString &Target)
{
    const QString opener = qEnvironmentVariableIsSet("QVU_DESKTOP_OPENER") ? qEnvironmentVariable("QVU_DESKTOP_OPENER")
                                                                          : QStringLiteral("xdg-open");
    // A local path goes absolute, so the opener never takes it for an option.
    const QString argument = Target.contains(QLatin1String("://")) ? Target : QFileInfo(Target).absoluteFilePath();
    QByteArray program = QFile::encodeName(opener);
    QByteArray arg = QFile::encodeName(argument);
    // The pointers lead into program and arg, so both byte arrays have to live until the spawn
    // call is done.
    char *argv[] = {program.data(), arg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A session of its own: the application it starts outlives this program.
    SetChildSpawnAttr(attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns the error number itself, so errno is not looked at
    // here.
    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (spawnError != 0)
        return false; // no opener installed

    TBusy busy;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs, which lets the loop keep the
        // time.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        if (waited.elapsed() >= OpenerAnswerMs) {
            // It runs the application itself: opened. Its end is collected on the side.
            std::thread([pid] {
                // Without this wait the ended child would stay a zombie for as long as this
                // program runs.
                int s = 0;
                while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return true;
        }
        ::poll(nullptr, 0, OpenerPollMs);
    }
}

TShellOpener &Opener()
{
    static TShellOpener opener = RunDesktopOpener;
    return opener;
}

} // namespace

bool ShellOpen(const QString &Target)
{
    // An empty function set through SetShellOpener counts as a failure; calling it would throw.
    return Opener() && Opener()(Target);
}

bool ShellOpenFile(const QString &FileName, QWidget *Owner)
{
    if (ShellOpen(FileName))
        return true;
    DmLangQvu(); // the published texts
    MsgBox(FillPlaceholders(StrShellNoOpener, {QFileInfo(FileName).absoluteFilePath()}), MB_ICONWARNING, Owner);
    return false;
}

TShellOpener SetShellOpener(TShellOpener Opener)
{
    // The parameter hides the function of the same name, hence the leading colons.
    TShellOpener previous = std::move(::Opener());
    ::Opener() = std::move(Opener);
    return previous;
}
