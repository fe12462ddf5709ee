// The install step against fake package and service commands: a Firebird server that was
// there before it ran is never stopped or disabled; one it installed itself is, with systemd
// or without.
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

using TestEnv::GetFile;
using TestEnv::PutFile;

// Fake commands on PATH: dpkg-query reports every package installed but those named in
// "missing"; apt-get notes its call and installs (removes from "missing"); systemctl,
// service, invoke-rc.d and update-rc.d note their calls; sudo runs the command. Without
// Systemd systemctl fails as it does where systemd does not run (a container).
void WriteFakeCommands(const QString &Bin, const QString &Dir, bool Systemd)
{
    const QString script[][2] = {
        {QStringLiteral("dpkg-query"),
         QStringLiteral("p=\"${@: -1}\"\ngrep -qx -- \"$p\" '%1/missing' && exit 1\nprintf 'install ok installed'\n")},
        {QStringLiteral("apt-get"),
         QStringLiteral("echo \"apt-get $*\" >> '%1/calls'\n[ \"$1\" = install ] || exit 0\n"
                        "for p in \"$@\"; do case $p in -*) ;; *) grep -vx -- \"$p\" '%1/missing' > '%1/m' || true; "
                        "mv '%1/m' '%1/missing';; esac; done\n")},
        {QStringLiteral("systemctl"),
         Systemd ? QStringLiteral("echo \"systemctl $*\" >> '%1/calls'\n")
                 : QStringLiteral("echo 'System has not been booted with systemd as init system (PID 1).' >&2\nexit 1\n")},
        {QStringLiteral("service"), QStringLiteral("echo \"service $*\" >> '%1/calls'\n")},
        {QStringLiteral("invoke-rc.d"), QStringLiteral("echo \"invoke-rc.d $*\" >> '%1/calls'\n")},
        {QStringLiteral("update-rc.d"), QStringLiteral("echo \"update-rc.d $*\" >> '%1/calls'\n")},
        {QStringLiteral("sudo"), QStringLiteral("\"$@\"\n")},
    };
    for (const auto &s : script) {
        const QString file = Bin + QLatin1Char('/') + s[0];
        ASSERT_TRUE(PutFile(file, (QStringLiteral("#!/bin/bash\n") + s[1].arg(Dir)).toUtf8()));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

} // namespace

TEST(InstallDeps, TouchesOnlyAServerItInstalledItself)
{
    const struct {
        const char *missing; // packages not installed before the run
        const char *args;
        const char *calls;   // the commands the run gave
        const char *left;    // still missing afterwards
        bool systemd = true;
    } cases[] = {
        {"", "", "", ""},
        // A practice machine whose system server serves the practice: only unzip is added.
        {"unzip\n", "", "apt-get update -q\napt-get install -y -q --no-install-recommends unzip\n", ""},
        {"firebird3.0-utils\nunzip\n", "",
         "apt-get update -q\napt-get install -y -q --no-install-recommends firebird3.0-utils unzip\n", ""},
        // The run brings the server itself: its new service is stopped and disabled again.
        {"firebird3.0-server\nunzip\n", "",
         "apt-get update -q\napt-get install -y -q --no-install-recommends firebird3.0-server unzip\n"
         "systemctl disable --now firebird3.0\n", ""},
        // The same without systemd: the package's init script started it; it is stopped and
        // disabled through the init script's tools.
        {"firebird3.0-server\n", "",
         "apt-get update -q\napt-get install -y -q --no-install-recommends firebird3.0-server\n"
         "service firebird3.0 stop\nupdate-rc.d firebird3.0 disable\n", "", false},
        // A server that was there before is not touched there either.
        {"unzip\n", "", "apt-get update -q\napt-get install -y -q --no-install-recommends unzip\n", "", false},
        // The packages only the tests use come with --tests alone.
        {"xvfb\ntwm\n", "", "", "xvfb\ntwm\n"},
        {"xvfb\ntwm\n", "--tests", "apt-get update -q\napt-get install -y -q --no-install-recommends xvfb twm\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.missing) + c.args + (c.systemd ? "" : " without systemd"));
        const QString dir = TestEnv::NewTempDir();
        WriteFakeCommands(dir + QStringLiteral("/bin"), dir, c.systemd);
        ASSERT_TRUE(PutFile(dir + QStringLiteral("/missing"), c.missing));
        ASSERT_TRUE(PutFile(dir + QStringLiteral("/calls"), ""));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), dir + QStringLiteral("/bin:/usr/bin:/bin"));
        run.setProcessEnvironment(env);
        QStringList args = {TestEnv::SourceDir() + QStringLiteral("/tools/install-deps.sh")};
        if (*c.args)
            args << QString::fromLatin1(c.args);
        run.start(QStringLiteral("/bin/bash"), args);
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_EQ(GetFile(dir + QStringLiteral("/calls")).toStdString(), c.calls);
        EXPECT_EQ(GetFile(dir + QStringLiteral("/missing")).toStdString(), c.left);
    }
}
