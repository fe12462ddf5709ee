/*
 * Plays a serial device on the master side of a pseudo-terminal. The thread in Run polls the
 * master and a wake pipe, records what it reads and passes the unconsumed bytes to Process, which
 * answers through Reply, Pause and WriteBytes. FLock guards the record and the script, FBusyLock
 * the step from reading to being busy, and FWriteLock a whole message being written. Stop sets
 * FStop and then writes to the wake pipe, which ends waits on the device thread early.
 */
#include "support/PtySimulator.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <stdexcept>
#include <unistd.h>

TPtySimulator::TPtySimulator()
{
    char name[128] = {};
    if (::openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    FSlavePath = QString::fromLocal8Bit(name);
    ::fcntl(FMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(FSlave, F_SETFD, FD_CLOEXEC);
    ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    // Non-blocking, because Start reads the pipe until it is empty and would otherwise hang there.
    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe failed");
}

TPtySimulator::~TPtySimulator()
{
    // The thread must be joined before the descriptors are closed, or it would go on polling
    // numbers that may already belong to other files.
    Stop();
    for (int fd : {FMaster, FSlave, FWake[0], FWake[1]})
        if (fd >= 0)
            ::close(fd);
}

void TPtySimulator::Start()
{
    if (FThread.joinable())
        return;
    FStop = false;
    char drain[16];
    // Run and Pause only poll the pipe and leave its byte in place. A byte left by the last Stop
    // would end the new thread at once.
    while (::read(FWake[0], drain, sizeof drain) > 0) {
    }
    FThread = std::thread([this] { Run(); });
}

void TPtySimulator::Stop()
{
    if (!FThread.joinable())
        return;
    // The flag goes first, so that a thread woken by the byte already sees it.
    FStop = true;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(FWake[1], &c, 1);
    FThread.join();
}

void TPtySimulator::AddReply(const QByteArray &Request, const QByteArray &Reply, int DelayMs)
{
    std::lock_guard<std::mutex> g(FLock);
    FScript.append({Request, Reply, DelayMs});
}

void TPtySimulator::SetEcho(bool On)
{
    std::lock_guard<std::mutex> g(FLock);
    FEcho = On;
}

void TPtySimulator::SetByteDelay(int Milliseconds)
{
    FByteDelay = Milliseconds;
}

QByteArray TPtySimulator::Received() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FReceived;
}

void TPtySimulator::ClearReceived()
{
    std::lock_guard<std::mutex> g(FLock);
    FReceived.clear();
}

bool TPtySimulator::WaitForReceived(qsizetype Count, int TimeoutMilliseconds) const
{
    std::unique_lock<std::mutex> g(FLock);
    // The wait releases FLock, so Run can append meanwhile. The condition is tested first: a Count
    // that has already been reached returns at once.
    return FReceivedChanged.wait_for(g, std::chrono::milliseconds(TimeoutMilliseconds),
                                     [&] { return FReceived.size() >= Count; });
}

bool TPtySimulator::WaitUntilIdle(int TimeoutMilliseconds) const
{
    // A pty hands written bytes to the other side through a kernel work queue, so a byte just
    // written may not yet be counted by FIONREAD there. poll() on a side pushes that queue
    // through first; the slave is polled through the simulator's own descriptor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMilliseconds);
    for (;;) {
        bool idle;
        {
            // Holding FBusyLock over both checks keeps Run from being between its read and setting
            // FBusy. Without it, bytes just read could be missed: gone from the queue and not yet
            // marked busy.
            std::lock_guard<std::mutex> g(FBusyLock);
            pollfd p{FMaster, POLLIN, 0};
            ::poll(&p, 1, 0);
            int waiting = 0;
            // Without a running thread nobody will answer, so unread bytes do not count as work.
            idle = !FBusy && (!FThread.joinable() || (::ioctl(FMaster, FIONREAD, &waiting) == 0 && waiting == 0));
        }
        if (idle) {
            pollfd p{FSlave, POLLIN, 0};
            ::poll(&p, 1, 0);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TPtySimulator::Write(const QByteArray &Bytes, int DelayMs)
{
    if (DelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
    WriteBytes(Bytes);
}

bool TPtySimulator::Reply(const QByteArray &Bytes, int DelayMs)
{
    if (!Pause(DelayMs))
        return false;
    return WriteBytes(Bytes);
}

bool TPtySimulator::Pause(int Milliseconds)
{
    if (Milliseconds <= 0)
        return !FStop;
    // Waits on the wake pipe, so Stop() ends the pause at once.
    pollfd p{FWake[0], POLLIN, 0};
    ::poll(&p, 1, Milliseconds);
    return !FStop;
}

// The bytes go into the record but not into Pending, so the caller must handle them itself. One
// call takes at most 4096 bytes; nothing waiting and a read error both give an empty array.
QByteArray TPtySimulator::ReadWaiting()
{
    char buf[4096];
    const ssize_t n = ::read(FMaster, buf, sizeof buf);
    if (n <= 0)
        return QByteArray();
    const QByteArray chunk(buf, n);
    {
        std::lock_guard<std::mutex> g(FLock);
        FReceived += chunk;
    }
    FReceivedChanged.notify_all();
    return chunk;
}

bool TPtySimulator::WriteBytes(const QByteArray &Bytes)
{
    // Held for the whole message, byte delays included, so that data from Write() on a test thread
    // cannot land in the middle of a reply.
    std::lock_guard<std::mutex> g(FWriteLock);
    const int byteDelay = FByteDelay;
    // With a byte delay of 10 ms, three bytes go out as three writes with two pauses between them,
    // about 20 ms in all; there is no pause after the last.
    const qsizetype step = byteDelay > 0 ? 1 : Bytes.size();
    qsizetype done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(FMaster, Bytes.constData() + done, size_t(std::min(step, Bytes.size() - done)));
        // The pty's buffer is full. The wait for room is cut into 50 ms pieces so that FStop is
        // noticed even if the other side never reads.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{FMaster, POLLOUT, 0};
            ::poll(&p, 1, 50);
            if (FStop)
                return false;
            continue;
        }
        if (n <= 0 && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
        if (byteDelay > 0 && done < Bytes.size() && !Pause(byteDelay))
            return false;
    }
    return true;
}

void TPtySimulator::Process(QByteArray &Pending)
{
    // Working on a copy keeps FLock free during reply delays. A script changed meanwhile applies
    // from the next call.
    QList<TScriptEntry> script;
    bool echo;
    {
        std::lock_guard<std::mutex> g(FLock);
        script = FScript;
        echo = FEcho;
    }
    if (echo) {
        const QByteArray bytes = Pending;
        Pending.clear();
        Reply(bytes);
        return;
    }
    for (;;) {
        // The earliest request in the pending bytes is answered first.
        qsizetype best = -1;
        const TScriptEntry *hit = nullptr;
        for (const TScriptEntry &e : script) {
            // An empty request would match at position 0 without consuming anything and so repeat
            // forever; it is skipped.
            const qsizetype at = e.Request.isEmpty() ? -1 : Pending.indexOf(e.Request);
            // The strict comparison lets the entry added first win when two requests start at the
            // same position.
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                hit = &e;
            }
        }
        // What is left may be the start of a request, so it stays in Pending for the next read.
        if (!hit)
            return;
        // With request "PING" and pending "xxPINGab", best is 2 and six bytes go, leaving "ab".
        Pending.remove(0, best + hit->Request.size());
        if (!Reply(hit->Reply, hit->DelayMs))
            return;
    }
}

void TPtySimulator::Run()
{
    // Local to one run of the thread: an incomplete request is forgotten over Stop and Start.
    QByteArray pending;
    char buf[4096];
    while (!FStop) {
        pollfd p[2] = {{FMaster, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        if (p[1].revents)
            break;
        ssize_t n;
        {
            std::lock_guard<std::mutex> g(FBusyLock);
            n = ::read(FMaster, buf, sizeof buf);
            FBusy = n > 0;
        }
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                Pause(5); // e.g. EIO while no slave is open: do not spin
            continue;
        }
        const QByteArray chunk(buf, n);
        {
            std::lock_guard<std::mutex> g(FLock);
            FReceived += chunk;
        }
        FReceivedChanged.notify_all();
        pending += chunk;
        Process(pending);
        // Cleared only after Process has returned, so WaitUntilIdle also waits for delayed
        // replies.
        std::lock_guard<std::mutex> g(FBusyLock);
        FBusy = false;
    }
}
