// The real Konverter program as a child process, offscreen: SIGTERM while it is connected and
// while a migration waits at its list of patients.

#include "KonverterTest.h"

#include "support/ProgramRun.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

using namespace KonverterTest;

namespace {

// The program with an NX 4.x source and a target where a local installation keeps them.
struct TKonverterRun : TestEnv::TProgramRun
{
    QString Target;
    TKonverterRun() : TProgramRun(QStringLiteral("Konverter"))
    {
        const QString folder = Data + QStringLiteral("/Orvana/VitalogNX/");
        QDir().mkpath(folder);
        QFile::copy(BuildSource(TSource::Nx41), folder + QStringLiteral("vitalog.fdb"));
        Target = folder + QStringLiteral("vitalog5.fdb");
        QFile::copy(NewTarget(), Target);
        Environment.insert(QStringLiteral("QVU_TEST_BOX_ANSWER"), QStringLiteral("none"));
    }
};

} // namespace

// Connected to both databases (the Firebird client has been used, and with it has installed its
// own signal handlers), the program ends on one SIGTERM as its close command does.
TEST(KonverterProgram, EndsOnSigtermOnceConnected)
{
    TKonverterRun run;
    run.Environment.insert(QStringLiteral("QVU_TEST_CLICK"), QStringLiteral("BtnConnectVlNx4"));
    ASSERT_TRUE(run.Start()) << run.Failure().toStdString();
    ASSERT_TRUE(run.AwaitLog("clicked BtnConnectVlNx4")) << run.Failure().toStdString();
    QThread::msleep(1500); // the connect runs in the click
    EXPECT_FALSE(run.Log().contains("box ")) << run.Log().constData();
    EXPECT_TRUE(run.EndsOnSigterm(5000));
    EXPECT_TRUE(run.Log().contains("closed FrmMain")) << run.Log().constData();
}

// A migration waiting at its list of patients (its transaction open): SIGTERM declines the list,
// nothing of the run is stored, and the program ends.
TEST(KonverterProgram, SigtermDuringAMigrationKeepsNothing)
{
    TKonverterRun run;
    const QString before = DumpTarget(run.Target);
    run.Environment.insert(QStringLiteral("QVU_TEST_CLICK"), QStringLiteral("BtnConnectVlNx4 BtnConvertVlNx4"));
    ASSERT_TRUE(run.Start()) << run.Failure().toStdString();
    ASSERT_TRUE(run.AwaitLog("window FrmPatientList")) << run.Failure().toStdString();
    EXPECT_TRUE(run.EndsOnSigterm(5000));
    EXPECT_TRUE(run.Log().contains("closed FrmPatientList")) << run.Log().constData();
    EXPECT_EQ(DumpTarget(run.Target), before);
}
