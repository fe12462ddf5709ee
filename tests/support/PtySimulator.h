#pragma once

// A serial device on a pseudo-terminal, for tests of code that talks through TComPort.
//
// The simulator owns both sides of a pty. The code under test opens SlavePath() through the
// normal TComPort::Connect; a thread of the simulator reads the master side, records every
// byte it receives and answers. A pty has no baud timing (writes are instant), so the
// simulator pauses where timing matters: before a reply (DelayMs) and after each written
// byte (SetByteDelay).
//
// Out of the box it answers by script: AddReply("PING", "PONG") writes PONG each time the
// received bytes contain PING (what came before it is dropped). Device simulators derive
// and override Process():
//
//     class TMySim : public TPtySimulator {
//     protected:
//         void Process(QByteArray &Pending) override {   // runs on the simulator thread
//             while (Pending.size() >= 7) {               // whole 7-byte commands only
//                 const QByteArray cmd = Pending.left(7);
//                 Pending.remove(0, 7);
//                 Reply(Answer(cmd), 20);                 // 20 ms "device latency"
//             }
//         }
//     };
//     TMySim sim; sim.Start();                            // start after construction
//     port.Connect(sim.SlavePath(), 9600, 8, paNone, sb2);
//
// The slave side stays open in the simulator for its whole life, so the master never
// sees a hang-up between two connects of the code under test. Stop() (or the destructor)
// ends the thread; a derived destructor must call Stop() first when Process() uses members
// of the derived class.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TPtySimulator
{
public:
    TPtySimulator();          // opens the pty; throws std::runtime_error when it cannot
    virtual ~TPtySimulator(); // Stop(), then closes both sides
    TPtySimulator(const TPtySimulator &) = delete;
    TPtySimulator &operator=(const TPtySimulator &) = delete;

    // The path the code under test connects to, e.g. /dev/pts/7.
    QString SlavePath() const { return FSlavePath; }

    void Start(); // starts the simulator thread (again after Stop)
    void Stop();  // ends it; pending pauses end at once

    // Script of the base Process(): answer Reply after DelayMs whenever Request arrives.
    void AddReply(const QByteArray &Request, const QByteArray &Reply, int DelayMs = 0);
    // Write every received byte back at once (after the script).
    void SetEcho(bool On);
    // Pause after every byte the simulator writes (a slow device or a low baud rate).
    void SetByteDelay(int Milliseconds);

    // Writes from the device side now, from the calling thread (unsolicited data).
    void Write(const QByteArray &Bytes, int DelayMs = 0);

    // Every byte received since the start or the last ClearReceived.
    QByteArray Received() const;
    void ClearReceived();
    // Waits until at least Count bytes were received; false on time-out.
    bool WaitForReceived(qsizetype Count, int TimeoutMilliseconds = 2000) const;
    // Waits until the simulator has read and answered every byte written to it so far (its
    // replies, pauses included, are written) and those replies are readable on the slave
    // side; false on time-out. Tests call it where the code under test would wait for the
    // device, instead of sleeping a guessed time.
    bool WaitUntilIdle(int TimeoutMilliseconds = 5000) const;

protected:
    // Called on the simulator thread after each read, with every byte not yet consumed.
    // Remove what you answered; what stays is handed in again with the next bytes.
    virtual void Process(QByteArray &Pending);
    // For Process(): pause DelayMs, then write Bytes (byte by byte with a byte delay).
    // Returns false when the simulator was stopped meanwhile (nothing more written).
    bool Reply(const QByteArray &Bytes, int DelayMs = 0);
    // Sleeps on the simulator thread; false when the simulator is stopping.
    bool Pause(int Milliseconds);
    // For Process(): what the code under test wrote meanwhile (recorded as received), without
    // waiting; for a device that listens while it sends (a stop command in a long stream).
    QByteArray ReadWaiting();
    bool Stopping() const { return FStop.load(); }
    int MasterFd() const { return FMaster; }

private:
    void Run();
    bool WriteBytes(const QByteArray &Bytes);

    struct TScriptEntry {
        QByteArray Request;
        QByteArray Reply;
        int DelayMs;
    };

    int FMaster = -1;
    int FSlave = -1;
    int FWake[2] = {-1, -1}; // self-pipe that ends poll() and pauses on Stop
    QString FSlavePath;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int> FByteDelay{0};

    // Held while the thread reads; FBusy stays set until what it read was answered.
    mutable std::mutex FBusyLock;
    bool FBusy = false;

    mutable std::mutex FLock; // FReceived, FScript, FEcho
    mutable std::condition_variable FReceivedChanged;
    QByteArray FReceived;
    QList<TScriptEntry> FScript;
    bool FEcho = false;
    std::mutex FWriteLock; // one writer at a time on the master side
};
