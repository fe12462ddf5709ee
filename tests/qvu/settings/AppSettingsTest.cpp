// The program-wide settings stores.
#include "qvu/settings/QvuAppSettings.h"

#include "qvu/core/QvuFiles.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Converting to std::string lets a failed EXPECT_EQ print readable text, which gtest cannot do for
// a QString by itself.
std::string S(const QString &s) { return s.toStdString(); }

} // namespace

TEST(AppSettings, InitMakesAndReplacesTheStores)
{
    const QString dir = TestEnv::NewTempDir();
    // Set before the first InitAppSettings(), so that the per-user store is looked for below this
    // test's temporary folder.
    qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(dir + QStringLiteral("/user")));
    InitAppSettings(QStringLiteral("Software/Telvar/MiscTest"), false, dir + QStringLiteral("/app.ini"));
    // The slashes of the path given come back as backslashes, with one added at each end.
    EXPECT_EQ(S(AppRegSettings()->KeyPrefix()), "\\Software\\Telvar\\MiscTest\\");
    EXPECT_EQ(AppRegSettings()->Root(), hkCurrentUser);
    EXPECT_TRUE(AppRegSettings()->WriteBack());
    // The false passed above reaches the ini store alone; the registry store still writes back.
    EXPECT_FALSE(AppIniSettings()->WriteBack());
    EXPECT_EQ(S(AppIniSettings()->FileName()), S(dir + QStringLiteral("/app.ini")));

    // Without a user interface the application title is the application's name.
    InitAppSettings(QString(), true, QStringLiteral("vitalognx5.ini"));
    EXPECT_EQ(S(AppRegSettings()->KeyPrefix()),
              S(QStringLiteral("\\Software\\Telvar\\") + QCoreApplication::applicationName() + QLatin1Char('\\')));
    // A bare file name is placed in AppFolder(), whereas the absolute path of the first call was
    // kept unchanged.
    EXPECT_EQ(S(AppIniSettings()->FileName()), S(AppFolder() + QStringLiteral("vitalognx5.ini")));
    EXPECT_TRUE(AppIniSettings()->WriteBack());
    InitAppSettings();
    // completeBaseName() cuts only the last suffix, so a program file "a.b.exe" would give
    // "a.b.ini".
    EXPECT_EQ(S(AppIniSettings()->FileName()),
              S(AppFolder() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini")));

    // A console program's ini file replaces the ini store alone.
    TRegistrySettings *user = AppRegSettings();
    auto *console = new TIniSettings(dir + QStringLiteral("/console.ini"), false);
    SetAppIniSettings(console);
    EXPECT_EQ(AppIniSettings(), console);
    EXPECT_EQ(AppRegSettings(), user);

    auto *third = new TIniSettings(dir + QStringLiteral("/third.ini"), false);
    SetAppOtherSettings(third);
    EXPECT_EQ(AppOtherSettings(), third);
    // From here the accessors return null, so their results must not be dereferenced.
    FreeAppSettings();
    EXPECT_EQ(AppRegSettings(), nullptr);
    EXPECT_EQ(AppIniSettings(), nullptr);
    EXPECT_EQ(AppOtherSettings(), nullptr);
    // The environment belongs to the whole process, so later tests would otherwise inherit this
    // folder.
    qunsetenv("QVU_USER_SETTINGS_DIR");
}
