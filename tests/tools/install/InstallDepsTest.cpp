// The install step against fake package, service and locale commands: a Firebird server that
// was there before it ran is never stopped or disabled; one it installed itself is, with
// systemd or without. With --tests it generates the German locale the tests run under.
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
// Systemd systemctl fails as it does where systemd does not run (a container). locale -a lists
// "locales"; locale-gen notes its call and adds the locales enabled in $LOCALE_GEN_FILE.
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
        {QStringLiteral("locale"), QStringLiteral("[ \"$1\" = -a ] && cat '%1/locales'\n")},
        {QStringLiteral("locale-gen"),
         QStringLiteral("echo \"locale-gen $*\" >> '%1/calls'\n"
                        "sed -n -E 's/^([^# ]+)\\.UTF-8 UTF-8$/\\1.utf8/p' \"$LOCALE_GEN_FILE\" >> '%1/locales'\n")},
    };
    for (const auto &s : script) {
        const QString file = Bin + QLatin1Char('/') + s[0];
        ASSERT_TRUE(PutFile(file, (QStringLiteral("#!/bin/bash\n") + s[1].arg(Dir)).toUtf8()));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

struct TRun
{
    std::string Calls;   // the commands the run gave
    std::string Missing; // packages still missing afterwards
    std::string LocaleGen; // the locale list afterwards, "<none>" when there is none
};

// Runs the install step with Args on the fake commands; Missing are the packages not installed
// before, Locales what locale -a lists, LocaleGen the locale list ("<none>": no such file).
TRun RunInstall(const char *Missing, const char *Args, bool Systemd, const char *Locales = "C.utf8\nPOSIX\nde_DE.utf8\n",
                const char *LocaleGen = "<none>")
{
    const QString dir = TestEnv::NewTempDir();
    WriteFakeCommands(dir + QStringLiteral("/bin"), dir, Systemd);
    EXPECT_TRUE(PutFile(dir + QStringLiteral("/missing"), Missing));
    EXPECT_TRUE(PutFile(dir + QStringLiteral("/calls"), ""));
    EXPECT_TRUE(PutFile(dir + QStringLiteral("/locales"), Locales));
    const QString localeGen = dir + QStringLiteral("/locale.gen");
    if (QByteArray(LocaleGen) != "<none>")
        EXPECT_TRUE(PutFile(localeGen, LocaleGen));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), dir + QStringLiteral("/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("LOCALE_GEN_FILE"), localeGen);
    run.setProcessEnvironment(env);
    QStringList args = {TestEnv::SourceDir() + QStringLiteral("/tools/install-deps.sh")};
    if (*Args)
        args << QString::fromLatin1(Args);
    run.start(QStringLiteral("/bin/bash"), args);
    EXPECT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return {GetFile(dir + QStringLiteral("/calls")).toStdString(), GetFile(dir + QStringLiteral("/missing")).toStdString(),
            QFile::exists(localeGen) ? GetFile(localeGen).toStdString() : std::string("<none>")};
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
        const TRun run = RunInstall(c.missing, c.args, c.systemd);
        EXPECT_EQ(run.Calls, c.calls);
        EXPECT_EQ(run.Missing, c.left);
    }
}

// A fresh machine has no German locale: with --tests its line in the list is enabled (the
// other lines kept) or added, and locale-gen keeps the locales there are. Without --tests, or
// where the locale is there, nothing is generated.
TEST(InstallDeps, GeneratesTheGermanLocaleForTheTests)
{
    const char *const bare = "C.utf8\nPOSIX\n";
    const struct {
        const char *missing, *args, *locales, *localeGen;
        const char *calls, *localeGenAfter;
    } cases[] = {
        // Debian's list as the locales package brings it: every line commented.
        {"locales\n", "--tests", bare, "# de_CH.UTF-8 UTF-8\n# de_DE ISO-8859-1\n# de_DE.UTF-8 UTF-8\n",
         "apt-get update -q\napt-get install -y -q --no-install-recommends locales\nlocale-gen --keep-existing\n",
         "# de_CH.UTF-8 UTF-8\n# de_DE ISO-8859-1\nde_DE.UTF-8 UTF-8\n"},
        // Another locale enabled, German missing from the list: added.
        {"", "--tests", bare, "en_GB.UTF-8 UTF-8\n", "locale-gen --keep-existing\n", "en_GB.UTF-8 UTF-8\nde_DE.UTF-8 UTF-8\n"},
        {"", "--tests", bare, "<none>", "locale-gen --keep-existing\n", "de_DE.UTF-8 UTF-8\n"},
        {"", "--tests", "C.utf8\nde_DE.utf8\n", "# de_DE.UTF-8 UTF-8\n", "", "# de_DE.UTF-8 UTF-8\n"},
        {"", "", bare, "# de_DE.UTF-8 UTF-8\n", "", "# de_DE.UTF-8 UTF-8\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + c.localeGen);
        const TRun run = RunInstall(c.missing, c.args, false, c.locales, c.localeGen);
        EXPECT_EQ(run.Calls, c.calls);
        EXPECT_EQ(run.LocaleGen, c.localeGenAfter);
        EXPECT_EQ(run.Missing, "");
    }
}
