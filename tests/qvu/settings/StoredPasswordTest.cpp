// Passwords in settings files: the protected form is told apart from clear text by its mark.
#include "qvu/settings/QvuSettings.h"
#include "qvu/settings/QvuStoredPassword.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

std::string S(const QString &s) { return s.toStdString(); }

} // namespace

TEST(StoredPassword, ClearValuesOfOlderFilesStayClear)
{
    // Clear passwords that are even-length hexadecimal unscrambling to printable text
    // ("]F", "oV", "Orva") and ordinary ones.
    const char *clear[] = {"1234", "2024", "00000000", "ABCDEF", "plovertin", "pass word", ""};
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/vitalognx5.ini");
    for (const char *value : clear) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(TestEnv::PutFile(file, QByteArray("[Database]\r\nPassword=") + value + "\r\n"));
        TIniSettings ini(file, false);
        EXPECT_EQ(S(ReadStoredPassword(ini, QStringLiteral("Database\rPassword"), VitalogPasswordKey)), value);
    }
    TIniSettings ini(file, false);
    EXPECT_EQ(S(ReadStoredPassword(ini, QStringLiteral("Database\rMissing\rWulk"), VitalogPasswordKey)), "Wulk");
}

TEST(StoredPassword, ProtectedValuesRoundTripAndHideTheText)
{
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/vitalognx5.ini");
    const QString values[] = {QStringLiteral("1234"), QStringLiteral("00000000"), QStringLiteral("s3cr\u00e9t \u20ac"),
                              StoredPasswordMark + QStringLiteral("x")};
    for (const QString &value : values) {
        SCOPED_TRACE(S(value));
        {
            TIniSettings ini(file, false);
            WriteStoredPassword(ini, QStringLiteral("Database\rPassword"), VitalogPasswordKey, value);
        }
        TIniSettings ini(file, false);
        const QString stored = ini.RdString(QStringLiteral("Database\rPassword"));
        EXPECT_TRUE(stored.startsWith(StoredPasswordMark)) << S(stored);
        EXPECT_FALSE(stored.mid(StoredPasswordMark.size()).contains(value.left(3))) << S(stored);
        EXPECT_EQ(S(ReadStoredPassword(ini, QStringLiteral("Database\rPassword"), VitalogPasswordKey)), S(value));
        // another key does not give it back
        EXPECT_NE(S(ReadStoredPassword(ini, QStringLiteral("Database\rPassword"), QStringLiteral("other"))), S(value));
    }
    // an empty password is stored empty; a damaged protected text gives no password
    EXPECT_EQ(S(ProtectPasswordText(QString(), VitalogPasswordKey)), "");
    EXPECT_EQ(S(StoredPasswordToClear(StoredPasswordMark + QStringLiteral("12G4"), VitalogPasswordKey)), "");
}
