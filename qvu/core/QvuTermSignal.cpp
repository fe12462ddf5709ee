#include "qvu/core/QvuTermSignal.h"

#include <QSocketNotifier>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

void BlockTermSignal(sigset_t &Set)
{
    sigemptyset(&Set);
    sigaddset(&Set, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &Set, nullptr);
    // A child would inherit the mask across exec and could not be ended by SIGTERM: a forked
    // child (QProcess::startDetached, the desktop's opener) unblocks it before it runs.
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] {
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        });
        return true;
    }();
    (void)registered;
}

void WatchTermSignal(const sigset_t &Set, QObject *Parent, const std::function<void()> &OnTerm)
{
    const int fd = ::signalfd(-1, &Set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        return;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, Parent);
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    QObject::connect(notifier, &QSocketNotifier::activated, Parent, [fd, OnTerm] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
        }
        OnTerm();
    });
}
