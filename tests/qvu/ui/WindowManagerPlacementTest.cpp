// Form placement on a real X display (Xvfb) under a window manager that frames its windows
// (twm): what a save writes, a restore sets, so reopening a window never moves or grows it.
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// A process of the test, ended when the test ends.
struct TChild
{
    QProcess Process;
    ~TChild()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(3000))
                Process.kill();
            Process.waitForFinished(3000);
        }
    }
};

// What the probe stored: "left,top,width,height,state,monitor".
QString RunProbe(const QString &Display, const QString &Ini)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.setProcessEnvironment(env);
    probe.start(qEnvironmentVariable("FORM_PLACEMENT_PROBE"), {Ini});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("probe failed: ") + QString::fromLocal8Bit(probe.readAllStandardError());
    return QString::fromLocal8Bit(probe.readAllStandardOutput()).section(QLatin1Char('|'), 0, 0);
}

} // namespace

TEST(WindowManagerPlacement, SaveRestoreSaveKeepsTheFigures)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString twm = QStandardPaths::findExecutable(QStringLiteral("twm"));
    if (xvfb.isEmpty() || twm.isEmpty())
        GTEST_SKIP() << "Xvfb and twm are installed by tools/install-deps.sh --tests";

    // A display of its own: Xvfb picks a free number and writes it to its output.
    TChild server;
    server.Process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.Process.waitForReadyRead(20000)) << "Xvfb did not start";
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.Process.readLine().trimmed());

    // twm with the server's built-in font and without interactive placement.
    const QString dir = TestEnv::NewTempDir();
    ASSERT_TRUE(TestEnv::PutFile(dir + QStringLiteral("/twmrc"),
                                 "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\nTitleFont \"fixed\"\nResizeFont \"fixed\"\n"
                                 "MenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n"));
    TChild manager;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    manager.Process.setProcessEnvironment(env);
    manager.Process.start(twm, {QStringLiteral("-f"), dir + QStringLiteral("/twmrc")});
    ASSERT_TRUE(manager.Process.waitForStarted(10000));
    ASSERT_FALSE(manager.Process.waitForFinished(1000)) << manager.Process.readAllStandardError().toStdString();

    // First show places the window; every later show restores and saves the same figures.
    const QString ini = dir + QStringLiteral("/placement.ini");
    const QString first = RunProbe(display, ini);
    ASSERT_TRUE(first.endsWith(QLatin1String(",420,280,0,"))) << first.toStdString();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RunProbe(display, ini).toStdString(), first.toStdString()) << "reopened " << i + 1;

    // A placement the user left elsewhere comes back as it was stored.
    ASSERT_TRUE(TestEnv::PutFile(ini, "[Forms]\r\nFrmProbe=100,120,500,300,0,\r\n"));
    EXPECT_EQ(RunProbe(display, ini).toStdString(), "100,120,500,300,0,");
    EXPECT_EQ(RunProbe(display, ini).toStdString(), "100,120,500,300,0,");
}
