// Shared main() of the test executables: a QApplication on the offscreen platform and
// private XDG folders per process, so tests never touch the user's settings or data
// and can run in parallel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

namespace TestEnv { void SetProcessDir(const QString &dir); }

// "NAME=value" entries of the test target's ENVIRONMENT (generated per executable).
extern const char *const qvu_test_environment[];

int main(int argc, char **argv)
{
    for (const char *const *e = qvu_test_environment; *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            qputenv(entry.left(eq).constData(), entry.mid(eq + 1));
    }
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

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
