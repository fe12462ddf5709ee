/*
 * Turns the version texts of a server into a version code, a display name and an on-disk structure
 * number, and checks each result. The first test feeds in literal texts and needs no database. The
 * second asks a local database and then one on the test server, and compares the structure number
 * derived from the version text with the one got through the connection.
 */
#include "qvu/db/QvuIboFirebird.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

struct TVersionCase
{
    const char *Firebird;
    // Where both texts are given, the Firebird one decides: LI-V6.3.11.33703 beside Firebird 3.0
    // still gives svFirebird30.
    const char *InterBase;
    TServerVersion Expected;
    const char *Name;
};

} // namespace

TEST(IboFirebird, VersionFromTexts)
{
    // A version that falls between the known ones, such as 2.2, is unknown and is not rounded to a
    // neighbour.
    const TVersionCase cases[] = {
        {"WI-V1.0.3.972 Firebird 1.0", "", svFirebird10, "Firebird 1.0"},
        {"WI-V1.5.6.5026 Firebird 1.5", "", svFirebird15, "Firebird 1.5"},
        {"LI-V2.0.7.13318 Firebird 2.0", "", svFirebird20, "Firebird 2.0"},
        {"WI-V2.1.7.18553 Firebird 2.1", "", svFirebird21, "Firebird 2.1"},
        {"WI-V2.5.9.27139 Firebird 2.5", "", svFirebird25, "Firebird 2.5"},
        {"LI-V3.0.11.33703 Firebird 3.0", "LI-V6.3.11.33703 Firebird 3.0", svFirebird30, "Firebird 3.0"},
        // newer servers count as the newest version known here, not as unknown
        {"LI-V4.0.0.2496 Firebird 4.0", "", svFirebird30, "Firebird 3.0"},
        {"WI-V5.0.1.1469 Firebird 5.0", "", svFirebird30, "Firebird 3.0"},
        {"WI-V2.2.0 Firebird 2.2", "", svUnknown, "?"},
        {"garbage", "", svUnknown, "?"},
        {"", "WI-V6.0.1.6 InterBase 6.0", svInterBase60, "InterBase 6.0"},
        {"", "WI-V7.1.0 InterBase 7.1", svUnknown, "?"},
        {"", "", svUnknown, "?"},
    };
    for (const TVersionCase &c : cases) {
        SCOPED_TRACE(c.Firebird);
        const TServerVersion v = ServerVersionCode(QString::fromLatin1(c.Firebird), QString::fromLatin1(c.InterBase));
        EXPECT_EQ(v, c.Expected);
        EXPECT_EQ(ServerVersionName(v).toStdString(), c.Name);
    }
    EXPECT_EQ(EngineOdsVersion("WI-V2.5.9.27139 Firebird 2.5").toStdString(), "11.2");
    EXPECT_EQ(EngineOdsVersion("LI-V3.0.11.33703 Firebird 3.0").toStdString(), "12.0");
    EXPECT_EQ(EngineOdsVersion("LI-V4.0.0.2496 Firebird 4.0").toStdString(), "13.0");
    // A version without a known structure number gives an empty text.
    EXPECT_TRUE(EngineOdsVersion("WI-V2.1.7.18553 Firebird 2.1").isEmpty());
}

// The engine of the machine: embedded and through the test server it is Firebird 3 and the
// database it made carries its own on-disk structure.
TEST(IboFirebird, RealServer)
{
    // Neither a null pointer nor a connection that was never opened raises; both count as unknown.
    EXPECT_EQ(IboServerVersion(nullptr), svUnknown);
    TFBConnection closed;
    EXPECT_EQ(IboServerVersion(&closed), svUnknown);

    auto local = TestDb::CreateLocal();
    EXPECT_EQ(IboServerVersion(local.get()), svFirebird30);
    EXPECT_TRUE(InterBaseVersionText(*local).startsWith("LI-V6.")) << InterBaseVersionText(*local).toStdString();
    EXPECT_EQ(GetOdsVersion(*local).toStdString(), "12.0");
    EXPECT_EQ(EngineOdsVersion(local->ServerVersion()), GetOdsVersion(*local));

    // Asked for only here, after the checks on the local database have run.
    QVU_REQUIRE_FB_SERVER();
    auto remote = TestDb::CreateRemote();
    EXPECT_EQ(IboServerVersion(remote.get()), svFirebird30) << remote->ServerVersion().toStdString();
    EXPECT_EQ(EngineOdsVersion(remote->ServerVersion()), GetOdsVersion(*remote));
    remote->DropDatabase();
}
