// Updating a product database of schema 50, 51 or 52 to the current schema.

#include "vitalog/core/UntSchemaUpdate.h"

#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuFBStatement.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

class SchemaUpdateTest : public testing::Test
{
protected:
    // A database of the given version: the base script of schema 50 and the updates up to it.
    void MakeDatabase(int version)
    {
        FConnection.SetDatabase(TestDb::NewLocalPath(QStringLiteral("schema%1").arg(version)));
        FConnection.SetUserName(QStringLiteral("SYSDBA"));
        MakeDatabase(FConnection, version);
    }

    static void MakeDatabase(TFBConnection &connection, int version)
    {
        connection.CreateDatabase();
        connection.Disconnect();
        QFile base(TestEnv::SourceDir() + QStringLiteral("/db/schema50.sql"));
        ASSERT_TRUE(base.open(QIODevice::ReadOnly));
        FBRunScriptOnNewConnection(connection, QString::fromUtf8(base.readAll()));
        for (const TSchemaUpdateScript &script : SchemaUpdateScripts()) {
            if (script.ToVersion <= version)
                RunSchemaUpdate(connection, script);
        }
        ASSERT_EQ(SchemaVersion(connection), version);
    }

    int SchemaVersion() { return SchemaVersion(FConnection); }

    static int SchemaVersion(const TFBConnection &like)
    {
        TFBConnection c;
        c.SetDatabase(like.Database());
        c.SetServer(like.Server());
        c.SetUserName(like.UserName());
        c.SetPassword(like.Password());
        c.Connect();
        TFBTransaction tr(c);
        TFBStatement q(tr, QStringLiteral("select content from settings where upper(name) = 'SCHEMA_VERSION'"));
        q.Execute();
        return q.Fields(0).AsString().toInt();
    }

    // Runs the update and lists the scripts it started.
    QStringList Update(int version, int *reached = nullptr)
    {
        QStringList started;
        const int r = UpdateSchema(FConnection, version, [&started](const TSchemaUpdateScript &s) { started << s.Name; });
        if (reached)
            *reached = r;
        return started;
    }

    TFBConnection FConnection;
};

TEST_F(SchemaUpdateTest, Schema50BecomesTheShippedSchema)
{
    MakeDatabase(50);
    int reached = 0;
    EXPECT_EQ(Update(50, &reached), QStringList({"ScrUpdate50To51", "ScrUpdate51To52", "ScrUpdate52To53"}));
    EXPECT_EQ(reached, 53);
    EXPECT_EQ(SchemaVersion(), 53);
    EXPECT_EQ(ProductDb::Extract(FConnection.Database()), ProductDb::ShippedExtract());
    const QString rows = ProductDb::Isql(FConnection.Database(), QStringLiteral("select count(*) from settings where name starting 'O2_';"));
    EXPECT_TRUE(rows.contains(QStringLiteral(" 2"))) << qPrintable(rows);
}

TEST_F(SchemaUpdateTest, RunsOnlyTheScriptsAboveTheVersion)
{
    MakeDatabase(52);
    int reached = 0;
    EXPECT_EQ(Update(52, &reached), QStringList({"ScrUpdate52To53"}));
    EXPECT_EQ(reached, 53);
    EXPECT_EQ(SchemaVersion(), 53);
    EXPECT_EQ(Update(53, &reached), QStringList());
    EXPECT_EQ(reached, 53);
}

// Another user has the settings row in work: the update breaks off at its last statement,
// after its definitions were committed one by one. SCHEMA_VERSION stays, and once the other
// user is done the same update runs through.
TEST_F(SchemaUpdateTest, UpdateBrokenOffHalfWayRunsAgain)
{
    MakeDatabase(50);
    {
        TFBConnection other;
        other.SetDatabase(FConnection.Database());
        other.SetUserName(QStringLiteral("SYSDBA"));
        other.Connect();
        TFBTransaction tr(other);
        TFBStatement edit(tr, QStringLiteral("update settings set content = content where name = 'SCHEMA_VERSION'"));
        edit.Execute();
        try {
            Update(50);
            FAIL() << "the update ran through";
        } catch (const EFBError &e) {
            EXPECT_EQ(e.GdsCode(), FBErrorCodes::Deadlock) << e.what();
        }
    } // the other user's work is rolled back
    EXPECT_EQ(SchemaVersion(), 50);
    EXPECT_TRUE(ProductDb::Isql(FConnection.Database(), QStringLiteral("show table weights;")).contains(QStringLiteral("WE_ID")));

    int reached = 0;
    EXPECT_EQ(Update(50, &reached).size(), 3);
    EXPECT_EQ(reached, 53);
    EXPECT_EQ(ProductDb::Extract(FConnection.Database()), ProductDb::ShippedExtract());
}

// In server mode the update connects to the server with the login of the main connection.
TEST_F(SchemaUpdateTest, UpdatesThroughTheServer)
{
    QVU_REQUIRE_FB_SERVER();
    std::unique_ptr<TFBConnection> remote = TestDb::RemoteConnection(TestDb::NewRemotePath(QStringLiteral("schema51")));
    MakeDatabase(*remote, 51);
    EXPECT_EQ(UpdateSchema(*remote, 51), 53);
    EXPECT_EQ(SchemaVersion(*remote), 53);
    remote->Connect();
    remote->DropDatabase();
}

} // namespace
