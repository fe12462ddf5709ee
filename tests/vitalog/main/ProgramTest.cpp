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

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// The program's private folders: data (with the database), per-user and machine settings,
// runtime (the single-instance lock).
struct TProgramEnv
{
    QString Data, Config, Machine, Runtime;

    // InstallDb: the shipped database in the data folder, else the folder stays empty.
    explicit TProgramEnv(bool InstallDb = true)
    {
        const QString base = TestEnv::NewTempDir("program");
        for (QString *dir : {&Data, &Config, &Machine, &Runtime}) {
            static int n = 0;
            *dir = base + QStringLiteral("/d%1").arg(n++);
            QDir().mkpath(*dir);
            ::chmod(QFile::encodeName(*dir).constData(), 0700);
        }
        BoxLog = base + QStringLiteral("/boxes.txt");
        QDir().mkpath(QFileInfo(Db()).path());
        if (!InstallDb)
            return;
        QFile::copy(ProductDb::ShippedPath(), Db());
        QFile::setPermissions(Db(), QFile::ReadOwner | QFile::WriteOwner);
    }

    // The program's boxes are answered by the default button and logged to BoxLog.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Data);
        env.insert("XDG_CONFIG_HOME", Config);
        env.insert("QVU_MACHINE_SETTINGS_DIR", Machine);
        env.insert("XDG_RUNTIME_DIR", Runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_PLUGIN_PATH", TestEnv::BinaryDir() + "/tests/plugins");
        env.insert("QT_QPA_GENERIC_PLUGINS", "boxanswer");
        env.insert("QVU_TEST_BOX_LOG", BoxLog);
        return env;
    }

    QString Db() const { return Data + "/Orvana/VitalogNX/vitalog5.fdb"; }
    QString UserStore() const { return Config + "/qvu/HKEY_CURRENT_USER.reg"; }
    QString BoxLog;
};

QByteArray ReadAll(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// How the program ended, for a failure's message.
std::string HowItEnded(const QProcess &Program)
{
    if (Program.exitStatus() == QProcess::CrashExit)
        return "the program crashed";
    return "the program ended with exit code " + std::to_string(Program.exitCode());
}

// Waits until the file contains the text; false after the timeout or as soon as the process
// has ended. The pause between two looks waits on the process itself: QProcess learns of the
// child's end only while it waits or runs the event loop.
bool WaitForText(QProcess &Process, const QString &File, const QByteArray &Text, int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < TimeoutMs) {
        if (ReadAll(File).contains(Text))
            return true;
        if (Process.state() == QProcess::NotRunning || Process.waitForFinished(50))
            return ReadAll(File).contains(Text);
    }
    return false;
}

void StartProgram(QProcess &Program, const QProcessEnvironment &Environment, const QStringList &Arguments = {})
{
    Program.setProcessEnvironment(Environment);
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    Program.start(TestEnv::BinaryDir() + "/bin/VitalogNX", Arguments);
}

// Waits up to a minute (TimeoutMs) for the text in the file; fails at once when the program
// ends first, and kills it when the text does not come.
::testing::AssertionResult AwaitOrKill(QProcess &Program, const QString &File, const QByteArray &Text, int TimeoutMs = 60000)
{
    if (WaitForText(Program, File, Text, TimeoutMs))
        return ::testing::AssertionSuccess();
    if (Program.state() == QProcess::NotRunning)
        return ::testing::AssertionFailure() << HowItEnded(Program) << " before \"" << Text.constData() << "\"";
    Program.kill();
    Program.waitForFinished();
    return ::testing::AssertionFailure() << "no \"" << Text.constData() << "\" within " << TimeoutMs << " ms";
}

// SIGTERM; success when the program then ends by itself with exit code 0 within a minute
// (TimeoutMs).
::testing::AssertionResult EndsNormallyOnSigterm(QProcess &Program, int TimeoutMs = 60000)
{
    Program.terminate();
    if (!Program.waitForFinished(TimeoutMs)) {
        Program.kill();
        Program.waitForFinished();
        return ::testing::AssertionFailure() << "still running " << TimeoutMs << " ms after SIGTERM";
    }
    if (Program.exitStatus() != QProcess::NormalExit || Program.exitCode() != 0)
        return ::testing::AssertionFailure() << "ended abnormally: " << HowItEnded(Program);
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Program, StartsOnTheShippedDatabaseAndEndsOnSigterm)
{
    const TProgramEnv env;
    QProcess program;
    StartProgram(program, env.Environment());
    ASSERT_TRUE(program.waitForStarted(10000));

    // The main window reads the enabled applications when it is created (and writes the
    // default back): from then on the program runs its message loop.
    ASSERT_TRUE(AwaitOrKill(program, env.UserStore(), "\"Apps\"")) << "the main window did not come up";

    // It holds the single-instance lock.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(env.Runtime));
    EXPECT_TRUE(CheckSingleInstance());

    // SIGTERM closes it like the user would, without the question: layouts saved, database
    // closed, exit code 0.
    ASSERT_TRUE(EndsNormallyOnSigterm(program));
    const QByteArray store = ReadAll(env.UserStore());
    EXPECT_TRUE(store.contains("\"FrmMain\"=")) << store.constData();
    EXPECT_TRUE(store.contains("\"PatientsFieldsWidths\"="));

    // The lock is free again.
    EXPECT_FALSE(CheckSingleInstance());
    FinalizeDMMainUnit();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// A local database that is missing, not a database, or unreadable (a folder in its place: no
// user, root included, reads it as a file): the program shows the connection error, answered
// with OK, opens its main window without patient data and ends normally on SIGTERM.
TEST(Program, StartsWithoutItsDatabaseAndEndsNormally)
{
    const struct
    {
        const char *Name;
        std::function<void(const QString &Db)> Prepare;
    } cases[] = {
        {"missing", [](const QString &) {}},
        {"not a database", [](const QString &Db) { ASSERT_TRUE(TestEnv::PutFile(Db, QByteArray(16384, 'x'))); }},
        {"unreadable", [](const QString &Db) { ASSERT_TRUE(QDir().mkpath(Db)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgramEnv env(false);
        c.Prepare(env.Db());
        QProcess program;
        StartProgram(program, env.Environment(), {"-ns"});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(AwaitOrKill(program, env.BoxLog, "window FrmMain"))
            << "the main window did not come up: " << ReadAll(env.BoxLog).constData();
        const QList<QByteArray> lines = ReadAll(env.BoxLog).split('\n');
        const auto box = std::find_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.startsWith("box "); });
        ASSERT_NE(box, lines.end()) << ReadAll(env.BoxLog).constData();
        EXPECT_TRUE(box->contains(QFile::encodeName(env.Db()))) << box->constData();
        // What the shown window posted to itself runs.
        ASSERT_FALSE(program.waitForFinished(500)) << "after its main window came up, " << HowItEnded(program);
        EXPECT_TRUE(EndsNormallyOnSigterm(program));
        if (QFileInfo(env.Db()).isFile()) // the file that is no database stays as it was
            EXPECT_EQ(ReadAll(env.Db()), QByteArray(16384, 'x'));
    }
}

// SIGTERM while the start-up error is still open ends the program there: no main window, exit 0.
TEST(Program, SigtermDuringTheStartUpErrorEndsTheStart)
{
    const TProgramEnv env(false);
    QProcess program;
    QProcessEnvironment environment = env.Environment();
    environment.insert("QVU_TEST_BOX_ANSWER", "none");
    StartProgram(program, environment, {"-ns"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(AwaitOrKill(program, env.BoxLog, "box "));
    EXPECT_TRUE(EndsNormallyOnSigterm(program));
    EXPECT_FALSE(ReadAll(env.BoxLog).contains("window FrmMain"));
}

// A per-user store swollen to 20,000 values in the key of the window placements (270 KB) does
// not hold the program up: it starts in about a second and ends on SIGTERM at once as with a
// normal store (20 s each allow for a loaded machine), keeping the values.
TEST(Program, StartsAndEndsPromptlyWithASwollenSettingsStore)
{
    const TProgramEnv env;
    QByteArray store = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Orvana\\VitalogNX\\Forms]\r\n";
    for (int i = 0; i < 20000; ++i)
        store += "\"FrmSaved" + QByteArray::number(i) + "\"=\"10,20,640,480,0,0\"\r\n";
    ASSERT_TRUE(TestEnv::PutFile(env.UserStore(), store));

    QElapsedTimer timer;
    timer.start();
    QProcess program;
    StartProgram(program, env.Environment(), {"-ns"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(AwaitOrKill(program, env.BoxLog, "window FrmMain", 20000)) << ReadAll(env.BoxLog).constData();
    const qint64 started = timer.elapsed();
    timer.restart();
    ASSERT_TRUE(EndsNormallyOnSigterm(program, 20000)) << "started in " << started << " ms";
    const qint64 ended = timer.elapsed();
    RecordProperty("StartMs", int(started));
    RecordProperty("EndMs", int(ended));
    const QByteArray after = ReadAll(env.UserStore());
    EXPECT_TRUE(after.contains("\"FrmSaved19999\"=\"10,20,640,480,0,0\"\r\n"));
    EXPECT_TRUE(after.contains("\"FrmMain\"="));
}
