#include "DbkeeperTestSupport.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace DbkeeperTest {

namespace {

// A port on 127.0.0.1 that nothing listens on right now.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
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

TOwnServer::TOwnServer(const QString &SysdbaPassword) : FPassword(SysdbaPassword)
{
    FBase = TestEnv::NewTempDir(QStringLiteral("ownserver"));
    for (int attempt = 0; attempt < 5 && !FStarted; ++attempt) {
        FPort = FreePort();
        FStarted = Run(QStringLiteral("init")) && Run(QStringLiteral("start"));
        if (!FStarted)
            Run(QStringLiteral("stop"));
    }
}

TOwnServer::~TOwnServer()
{
    Run(QStringLiteral("stop"));
}

QString TOwnServer::Host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(FPort);
}

bool TOwnServer::Run(const QString &Command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FB_BASE"), FBase);
    env.insert(QStringLiteral("FB_PORT"), QString::number(FPort));
    env.insert(QStringLiteral("FB_SYSDBA_PASSWORD"), FPassword);
    env.remove(QStringLiteral("FIREBIRD"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TestEnv::SourceDir() + QStringLiteral("/tools/fbserver.sh"), {Command});
    p.waitForFinished(120000);
    FOutput += QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MakeDamagedDatabase(const QString &Path)
{
    int relation = 0;
    {
        TFBConnection db;
        db.SetDatabase(Path);
        db.SetUserName(QStringLiteral("SYSDBA"));
        db.CreateDatabase();
        db.ExecuteImmediate(QStringLiteral("create table T (ID integer, S varchar(1000))"));
        db.ExecuteImmediate(QStringLiteral("execute block as declare i integer = 0; begin while (i < 3000) do begin "
                                           "insert into T values (:i, lpad('', 1000, 'x')); i = i + 1; end end"));
        TFBTransaction tr(db);
        TFBStatement st(tr, QStringLiteral("select rdb$relation_id from rdb$relations where rdb$relation_name = 'T'"));
        st.Execute();
        relation = st.Fields(0).AsInteger();
    }
    QFile file(Path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    // The page size stands in the header page; a data page is of type 5 and names its table.
    const int pageSize = qFromLittleEndian<quint16>(data.constData() + 16);
    QList<qint64> pages;
    for (qint64 p = 1; pageSize > 0 && (p + 1) * pageSize <= data.size(); ++p)
        if (data.at(p * pageSize) == 5 && qFromLittleEndian<quint16>(data.constData() + p * pageSize + 20) == relation)
            pages << p;
    if (pages.size() < 3)
        return false;
    file.seek(pages.at(pages.size() / 2) * pageSize);
    return file.write(QByteArray(pageSize, '\0')) == pageSize && file.flush();
}

} // namespace DbkeeperTest
