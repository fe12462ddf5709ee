// The install step against fake package and service commands: a Firebird server that was
// there before it ran is never stopped or disabled.
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

using TestEnv::GetFile;
using TestEnv::PutFile;

// Fake commands on PATH: dpkg-query reports every package installed but those named in
// "missing"; apt-get notes its call and installs (removes from "missing"); systemctl and
// sudo note their calls (sudo then runs the command).
void WriteFakeCommands(const QString &Bin, const QString &Dir)
{
    const QString script[][2] = {
        {QStringLiteral("dpkg-query"),
         QStringLiteral("p=\"${@: -1}\"\ngrep -qx -- \"$p\" '%1/missing' && exit 1\nprintf 'install ok installed'\n")},
        {QStringLiteral("apt-get"),
         QStringLiteral("echo \"apt-get $*\" >> '%1/calls'\n[ \"$1\" = install ] || exit 0\n"
                        "for p in \"$@\"; do case $p in -*) ;; *) grep -vx -- \"$p\" '%1/missing' > '%1/m' || true; "
                        "mv '%1/m' '%1/missing';; esac; done\n")},
        {QStringLiteral("systemctl"), QStringLiteral("echo \"systemctl $*\" >> '%1/calls'\n")},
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
        // The packages only the tests use come with --tests alone.
        {"xvfb\ntwm\n", "", "", "xvfb\ntwm\n"},
        {"xvfb\ntwm\n", "--tests", "apt-get update -q\napt-get install -y -q --no-install-recommends xvfb twm\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.missing) + c.args);
        const QString dir = TestEnv::NewTempDir();
        WriteFakeCommands(dir + QStringLiteral("/bin"), dir);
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
