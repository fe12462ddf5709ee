#pragma once

// Shared by the benchmarks that run against the test server: where it is (the variables
// ./test.sh sets), fresh database paths on it, the waiter and answer check the programs run
// their calls with, and medians of alternating rounds.

#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBWait.h"

#include <firebird/Interface.h>

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <unistd.h>

namespace BenchServer {

// The test server ("127.0.0.1/port"), its data folder and SYSDBA's password; Host() is empty
// when VITALOG_TEST_FB_SERVER or VITALOG_TEST_FB_DATA is not set.
struct TServer
{
    QString Host = qEnvironmentVariable("VITALOG_TEST_FB_SERVER");
    QString Data = qEnvironmentVariable("VITALOG_TEST_FB_DATA");
    QString Password = qEnvironmentVariable("VITALOG_TEST_FB_PASSWORD");
    bool Usable() const { return !Host.isEmpty() && !Data.isEmpty(); }
    // A fresh database path in the server's data folder.
    QString NewPath(const QString &Hint) const
    {
        static int counter = 0;
        return Data + QStringLiteral("/bench-%1-%2-%3.fdb").arg(Hint).arg(::getpid()).arg(++counter);
    }
    // Points a connection (not attached) at Path on the server, as SYSDBA.
    void Use(TFBConnection &Db, const QString &Path) const
    {
        Db.SetServer(Host);
        Db.SetDatabase(Path);
        Db.SetUserName(QStringLiteral("SYSDBA"));
        Db.SetPassword(Password);
    }
};

// The main thread's calls to a server as the programs make them (the waiter that serves the
// windows, the connection's answer check), or as the bare layer makes them.
inline void UseProgramWaiter(bool On, std::initializer_list<TFBConnection *> Connections)
{
    if (On)
        InstallDatabaseWaiter();
    else
        FBSetCallWaiter(nullptr);
    for (TFBConnection *db : Connections)
        db->SetAnswerCheck(On ? FBProgramAnswerCheck : 0, FBProgramAnswerProbe);
}

// A bare OO API loop's status after a step: when it failed, the client's text, and the
// benchmark ends.
inline void CheckBare(Firebird::IStatus *Status)
{
    if (!(Status->getState() & Firebird::IStatus::STATE_ERRORS))
        return;
    char text[2048];
    Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof(text), Status);
    std::fprintf(stderr, "bare loop: %s\n", text);
    std::exit(4);
}

inline double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// Seconds of one run of Work.
inline double Seconds(const std::function<void()> &Work)
{
    QElapsedTimer t;
    t.start();
    Work();
    return double(t.nsecsElapsed()) / 1e9;
}

// Runs the variants Rounds times, each round in another order (so that none always runs
// first), and gives the seconds of each variant's runs.
inline std::vector<std::vector<double>> AlternatingRounds(int Rounds, const std::vector<std::function<void()>> &Variants)
{
    std::vector<std::vector<double>> times(Variants.size());
    for (int r = 0; r < Rounds; ++r)
        for (size_t k = 0; k < Variants.size(); ++k) {
            const size_t v = (k + size_t(r)) % Variants.size();
            times[v].push_back(Seconds(Variants[v]));
        }
    return times;
}

} // namespace BenchServer
