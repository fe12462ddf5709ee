// The real Dbkeeper program as a child process, offscreen: SIGTERM once it is connected.

#include "dbkeeper/Bib.h"

#include "qvu/settings/QvuSettings.h"
#include "support/ProgramRun.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

// Connected to a local database through the recent connection (the Firebird client has been
// used, and with it has installed its own signal handlers), the program ends on one SIGTERM as
// its close command does: the window closes (its placement stored) and the exit code is 0.
TEST(DbkeeperProgram, EndsOnSigtermOnceConnected)
{
    QString path;
    {
        auto db = TestDb::CreateLocal(QStringLiteral("term"));
        path = db->Database();
        db->Disconnect();
    }
    TestEnv::TProgramRun run(QStringLiteral("Dbkeeper"));
    {
        // The recent connection in the program's per-user store.
        const QByteArray saved = qgetenv("QVU_USER_SETTINGS_DIR");
        qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(run.Config + QStringLiteral("/qvu")));
        TRegistrySettings store(DbkeeperRegKey, hkCurrentUser);
        TMruList(&store).Put(path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QString());
        store.WrInteger(QStringLiteral("\rActiveLanguage"), 1);
        qputenv("QVU_USER_SETTINGS_DIR", saved);
    }
    // The connect button clicked; the connect dialog closes by itself once connected.
    run.Environment.insert(QStringLiteral("QVU_TEST_CLICK"), QStringLiteral("BtnConnect"));
    run.Environment.insert(QStringLiteral("QVU_TEST_BOX_ANSWER"), QStringLiteral("none"));
    ASSERT_TRUE(run.Start()) << run.Failure().toStdString();
    ASSERT_TRUE(run.AwaitLog("closed FrmDbConnect")) << run.Failure().toStdString();
    ASSERT_FALSE(run.Log().contains("box ")) << run.Log().constData(); // no error, no question
    QThread::msleep(500);

    EXPECT_TRUE(run.EndsOnSigterm(5000));
    EXPECT_TRUE(run.Log().contains("closed FrmMain")) << run.Log().constData();
    EXPECT_TRUE(TestEnv::GetFile(run.Config + QStringLiteral("/qvu/HKEY_CURRENT_USER.reg")).contains("FrmMain"));
}
