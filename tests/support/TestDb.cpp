/*
 * Gives tests their databases: embedded files in fresh temporary folders, files on a shared server
 * described by environment variables, and files on a server that one test starts for itself.
 * Remote creation runs from a unique path through the connection settings to CreateDatabase. A
 * test's own server is driven by a shell script, with init, start and stop going through one
 * runner that keeps the last failure's text. A flag notes whether that server is frozen, so that
 * it is resumed before it is told to stop.
 */
#include "support/TestDb.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBWait.h"
#include "support/TestEnv.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestDb {

namespace {

// Calls to a server wait as in the programs: the main thread serves its windows meanwhile.
const bool WaiterInstalled = (InstallDatabaseWaiter(), true);
QAtomicInt gRemoteCounter;

QString RequiredVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // A variable set to an empty text counts as missing, just as in ServerSkipReason.
    if (value.isEmpty())
        throw EDatabaseError(QStringLiteral("test server: %1 is not set (./test.sh sets it)").arg(QLatin1String(name)));
    return value;
}
} // namespace

QString NewLocalPath(const QString &hint)
{
    // The hint names both folder and file: "test" may give t0-test/test.fdb. NewTempDir makes the
    // folder, CreateDatabase the file.
    return TestEnv::NewTempDir(hint) + QLatin1Char('/') + hint + QStringLiteral(".fdb");
}

std::unique_ptr<TFBConnection> CreateLocal(const QString &hint)
{
    auto db = std::make_unique<TFBConnection>();
    db->SetDatabase(NewLocalPath(hint));
    db->SetUserName(QStringLiteral("SYSDBA"));
    db->CreateDatabase();
    return db;
}

QStringList Rows(TFBConnection &Db, const QString &Sql)
{
    TFBTransaction tr(Db);
    // Declared after the transaction, so the statement is destroyed before the transaction it runs
    // in.
    TFBStatement st(tr, Sql);
    st.Open();
    QStringList rows;
    while (st.Next()) {
        QStringList cells;
        for (int i = 0; i < st.FieldCount(); ++i)
            cells << (st.Fields(i).IsNull() ? QStringLiteral("<null>") : st.Fields(i).AsString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QString ServerHost() { return RequiredVariable("VITALOG_TEST_FB_SERVER"); }
QString ServerDataDir() { return RequiredVariable("VITALOG_TEST_FB_DATA"); }
QString ServerPassword() { return RequiredVariable("VITALOG_TEST_FB_PASSWORD"); }

QString ServerSkipReason()
{
    if (qEnvironmentVariableIsEmpty("VITALOG_TEST_FB_SERVER") && qEnvironmentVariableIsEmpty("VITALOG_TEST_FB_DATA") &&
        qEnvironmentVariableIsEmpty("VITALOG_TEST_FB_PASSWORD"))
        return QStringLiteral("no test Firebird server: VITALOG_TEST_FB_SERVER, VITALOG_TEST_FB_DATA and "
                              "VITALOG_TEST_FB_PASSWORD are not set (./test.sh starts one and sets them)");
    return QString();
}

QString NewRemotePath(const QString &hint)
{
    // The process id separates test processes running at once, the counter the calls within one:
    // "test-4711-0.fdb", then "test-4711-1.fdb".
    return ServerDataDir() + QStringLiteral("/%1-%2-%3.fdb").arg(hint).arg(::getpid()).arg(gRemoteCounter.fetchAndAddRelaxed(1));
}

void UseServer(TFBConnection &Db, const QString &path)
{
    Db.SetServer(ServerHost());
    Db.SetDatabase(path);
    Db.SetUserName(QStringLiteral("SYSDBA"));
    Db.SetPassword(ServerPassword());
}

std::unique_ptr<TFBConnection> RemoteConnection(const QString &path)
{
    auto db = std::make_unique<TFBConnection>();
    UseServer(*db, path);
    return db;
}

std::unique_ptr<TFBConnection> CreateRemote(const QString &hint)
{
    auto db = RemoteConnection(NewRemotePath(hint));
    db->CreateDatabase();
    return db;
}

namespace {

// A TCP port of 127.0.0.1 that was free a moment ago (the server start refuses a busy one).
int FreePort()
{
    // Binding to port 0, left so by the zeroed address, lets the kernel choose a free port, which
    // getsockname then reads back. Any failure leaves 0, which the caller takes as "no port".
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace

TOwnServer::TOwnServer(const QString &SysdbaPassword)
{
    FBase = TestEnv::NewTempDir(QStringLiteral("ownserver")) + QStringLiteral("/fb");
    FDataDir = FBase + QStringLiteral("/data");
    FPassword = SysdbaPassword.isEmpty() ? QStringLiteral("own%1").arg(QRandomGenerator::global()->generate() % 1000000)
                                         : SysdbaPassword;
    // Another process may take the port between the look and the start: then another one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Set before Run, which hands FPort to the script; each attempt looks for a new port but
        // keeps the same base folder.
        FPort = FreePort();
        if (FPort > 0 && Run(QStringLiteral("init")) && Run(QStringLiteral("start"))) {
            // Earlier attempts may have left their text here, and an empty FError is what tells
            // the test that the server runs.
            FError.clear();
            return;
        }
        // Ends whatever a failed start left running before the next attempt moves to another port.
        Run(QStringLiteral("stop"));
    }
    // Still empty only when no attempt found a port, since a failing Run leaves its own text.
    if (FError.isEmpty())
        FError = QStringLiteral("own test server: no free port");
}

TOwnServer::~TOwnServer()
{
    // A process held by SIGSTOP cannot act on a request to shut down, so it has to be resumed
    // first.
    Thaw();
    Run(QStringLiteral("stop"));
}

bool TOwnServer::Run(const QString &command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FB_BASE"), FBase);
    env.insert(QStringLiteral("FB_PORT"), QString::number(FPort));
    env.insert(QStringLiteral("FB_SYSDBA_PASSWORD"), FPassword);
    // Keeps a FIREBIRD setting of the calling environment from reaching the script.
    env.remove(QStringLiteral("FIREBIRD"));
    p.setProcessEnvironment(env);
    // Puts the script's error output into what readAll returns, and so into the failure text
    // below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TestEnv::SourceDir() + QStringLiteral("/tools/fbserver.sh"), {command});
    // Waits at most 60 seconds. After the kill, the second wait lets the process end before its
    // QProcess is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        FError = QStringLiteral("own test server: fbserver.sh %1 did not finish").arg(command);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is checked for first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        FError = QStringLiteral("own test server: fbserver.sh %1 failed: %2").arg(command, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool TOwnServer::Stop()
{
    // Also clears FFrozen, so that a process started later is not taken for a frozen one.
    Thaw();
    return Run(QStringLiteral("stop"));
}

bool TOwnServer::Start()
{
    return Run(QStringLiteral("start"));
}

QString TOwnServer::Host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(FPort);
}

void TOwnServer::Use(TFBConnection &Db, const QString &path) const
{
    Db.SetServer(Host());
    Db.SetDatabase(path);
    Db.SetUserName(QStringLiteral("SYSDBA"));
    Db.SetPassword(FPassword);
}

QString TOwnServer::NewPath(const QString &hint)
{
    // No process id is needed here, as the folder belongs to this object; the first path for "a"
    // is "a-1.fdb".
    return FDataDir + QStringLiteral("/%1-%2.fdb").arg(hint).arg(++FCounter);
}

qint64 TOwnServer::Pid() const
{
    // Without the file, GetFile returns "<missing>", which converts to 0.
    return TestEnv::GetFile(FBase + QStringLiteral("/firebird.pid")).trimmed().toLongLong();
}

void TOwnServer::Freeze()
{
    const qint64 pid = Pid();
    // The check for a positive id matters: kill with 0 would stop the test's own process group.
    // The flag is set only once the signal has gone out.
    if (pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0)
        FFrozen = true;
}

TSafetyThaw::TSafetyThaw(qint64 Pid, int Seconds)
    : FThread([this, Pid, Seconds] {
          // Sleeps in steps of 100 ms, 250 of them for 25 seconds, so that the destructor's join
          // waits about one step at most instead of the whole time.
          for (int i = 0; i < Seconds * 10 && !FDone; ++i)
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (!FDone)
              ::kill(pid_t(Pid), SIGCONT);
      })
{
}

TSafetyThaw::~TSafetyThaw()
{
    FDone = true;
    FThread.join();
}

void TOwnServer::Thaw()
{
    if (!FFrozen)
        return;
    const qint64 pid = Pid();
    if (pid > 0)
        ::kill(pid_t(pid), SIGCONT);
    // Cleared even when the process is gone, as there is nothing left to resume.
    FFrozen = false;
}

} // namespace TestDb
