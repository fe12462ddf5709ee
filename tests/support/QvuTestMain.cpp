// Shared main() of the test executables: a QApplication on the offscreen platform and
// private XDG folders per process, so tests never touch the user's settings or data
// and can run in parallel.
#include "qvu/core/QvuStrings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace TestEnv { void SetProcessDir(const QString &dir); }

// "NAME=value" entries of the test target's ENVIRONMENT (generated per executable).
extern const char *const qvu_test_environment[];

// Set before the libraries' static initialisers run: some create Qt objects (the translation
// modules) that read the system locale once, from the environment as it is then.
__attribute__((constructor(101))) static void ApplyTestEnvironment()
{
    for (const char *const *e = qvu_test_environment; *e; ++e) {
        const std::string entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0)
            ::setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qvutest-XXXXXX"));
    if (!root.isValid())
        return 3;
    root.setAutoRemove(qEnvironmentVariableIsEmpty("QVU_KEEP_TEST_DIRS"));
    const QString base = root.path();
    const struct { const char *var; const char *sub; } dirs[] = {
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"QVU_MACHINE_SETTINGS_DIR", "machine"},
    };
    for (const auto &d : dirs) {
        const QString path = base + QLatin1Char('/') + QLatin1String(d.sub);
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        qputenv(d.var, QFile::encodeName(path));
    }
    const QString scratch = base + QStringLiteral("/scratch");
    QDir().mkpath(scratch);
    TestEnv::SetProcessDir(scratch);

    // A locale the run names must exist (the whole executables run under de_DE.UTF-8): else the
    // C library would quietly stay "C" and the run would test less than it says.
    if (!qEnvironmentVariableIsEmpty("LC_ALL") && !std::setlocale(LC_ALL, "")) {
        std::fprintf(stderr, "The locale LC_ALL=%s is not installed (tools/install-deps.sh --tests generates it).\n",
                     qgetenv("LC_ALL").constData());
        return 2;
    }
    QApplication app(argc, argv);
    UseCNumericLocale(); // as every program of the suite
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
