// The real VitalogNX program as a child process, the way ./run.sh starts it: the shipped
// database installed in a private common data folder, local mode, offscreen.

#include "support/ProductDb.h"
#include "support/TestEnv.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainStartup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

namespace {

// The program's private folders: data (with the database), per-user and machine settings,
// runtime (the single-instance lock).
struct TProgramEnv
{
    QString Data, Config, Machine, Runtime;

    TProgramEnv()
    {
        const QString base = TestEnv::NewTempDir("program");
        for (QString *dir : {&Data, &Config, &Machine, &Runtime}) {
            static int n = 0;
            *dir = base + QStringLiteral("/d%1").arg(n++);
            QDir().mkpath(*dir);
            ::chmod(QFile::encodeName(*dir).constData(), 0700);
        }
        const QString db = Data + "/Orvana/VitalogNX/vitalog5.fdb";
        QDir().mkpath(QFileInfo(db).path());
        QFile::copy(ProductDb::ShippedPath(), db);
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Data);
        env.insert("XDG_CONFIG_HOME", Config);
        env.insert("QVU_MACHINE_SETTINGS_DIR", Machine);
        env.insert("XDG_RUNTIME_DIR", Runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    QString UserStore() const { return Config + "/qvu/HKEY_CURRENT_USER.reg"; }
};

QByteArray ReadAll(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits until the file contains the text; false after the timeout or when the process ended.
bool WaitForText(QProcess &Process, const QString &File, const QByteArray &Text, int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < TimeoutMs) {
        if (ReadAll(File).contains(Text))
            return true;
        if (Process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

TEST(Program, StartsOnTheShippedDatabaseAndEndsOnSigterm)
{
    const TProgramEnv env;
    QProcess program;
    program.setProcessEnvironment(env.Environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(TestEnv::BinaryDir() + "/bin/VitalogNX", {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The main window reads the enabled applications when it is created (and writes the
    // default back): from then on the program runs its message loop.
    const bool running = WaitForText(program, env.UserStore(), "\"Apps\"", 60000);
    if (!running)
        program.kill();
    ASSERT_TRUE(running) << "the main window did not come up";

    // It holds the single-instance lock.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(env.Runtime));
    EXPECT_TRUE(CheckSingleInstance());

    // SIGTERM closes it like the user would, without the question: layouts saved, database
    // closed, exit code 0.
    program.terminate();
    const bool ended = program.waitForFinished(60000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray store = ReadAll(env.UserStore());
    EXPECT_TRUE(store.contains("\"FrmMain\"=")) << store.constData();
    EXPECT_TRUE(store.contains("\"PatientsFieldsWidths\"="));

    // The lock is free again.
    EXPECT_FALSE(CheckSingleInstance());
    FinalizeDMMainUnit();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}
