#include "support/TestDb.h"

#include "qvu/db/QvuFBStatement.h"
#include "support/TestEnv.h"

#include <QAtomicInt>
#include <QDir>

#include <unistd.h>

namespace TestDb {

namespace {
QAtomicInt gRemoteCounter;

QString RequiredVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        throw EDatabaseError(QStringLiteral("test server: %1 is not set (./test.sh sets it)").arg(QLatin1String(name)));
    return value;
}
} // namespace

QString NewLocalPath(const QString &hint)
{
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

} // namespace TestDb
