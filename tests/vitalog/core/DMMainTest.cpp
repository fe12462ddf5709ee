// The data module's database helpers: the translated database-error messages and the
// one-value statements, on a copy of the shipped product database.

#include "DMMainFixture.h"

using namespace VitalogTest;

namespace {

class DMMain : public DMMainOnProductDb
{
protected:
    // The message HandleFBException shows for the error the statement raises.
    QString MessageOf(const std::function<void()> &Fail)
    {
        Boxes().clear();
        try {
            Fail();
            ADD_FAILURE() << "no error";
        } catch (const EFBError &e) {
            Dm->HandleFBException(e);
        }
        if (Boxes().size() != 1)
            return QStringLiteral("<%1 boxes>").arg(Boxes().size());
        EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
        return Lf(Boxes()[0].Text);
    }
};

} // namespace

TEST_F(DMMain, HandleFBExceptionTexts)
{
    Exec("insert into settings (name, content) values ('X', '1')");
    Exec("create unique index rem_templates_name on rem_templates (te_name)");
    Exec("insert into rem_templates (te_id, te_name) values (1, 'A')");

    // Deadlock: a snapshot changes a row that another transaction changed since it began.
    EXPECT_EQ(MessageOf([this] {
                  TFBTransaction a(Dm->Connection(), TFBIsolation::Snapshot);
                  a.StartTransaction();
                  Exec("update settings set content = '2' where name = 'X'");
                  TFBStatement st(a, "update settings set content = '3' where name = 'X'");
                  st.Execute();
              }),
              "\nAccess conflict. \nThe record has been altered by another user in the meantime. \nSolution: Enter modifications again.");
    // Unique and primary keys.
    EXPECT_EQ(MessageOf([this] { Exec("insert into settings (name, content) values ('X', 'again')"); }),
              "\nDatabase conflict. \nPrimary key violation: Double primary key. ");
    EXPECT_EQ(MessageOf([this] { Exec("insert into rem_templates (te_id, te_name) values (2, 'A')"); }),
              "Record could not be entered correctly.\nThe value entered is probably already assigned. \n"
              "(Duplicate value in unique index)");
    // Foreign key: a period of a patient that does not exist.
    EXPECT_EQ(MessageOf([this] { Exec("insert into periods (pe_id, pa_id, device) values (1, 99999, '3')"); }),
              "Record could not be entered or deleted correctly. Probably wrong connection to help table. "
              "(Foreign key violation)");
    // The database file cannot be opened: the server's text follows.
    const QString io = MessageOf([] {
        TFBConnection missing;
        missing.SetDatabase(TestEnv::NewTempDir("io") + "/missing.fdb");
        missing.SetUserName("SYSDBA");
        missing.Connect();
    });
    EXPECT_TRUE(io.startsWith("\nError when opening the database file. \n")) << io.toStdString();
    EXPECT_TRUE(io.contains("missing.fdb")) << io.toStdString();
    // No rights: a user the database knows nothing of reads a table.
    EXPECT_EQ(MessageOf([this] {
                  TFBConnection other;
                  other.SetDatabase(FPath);
                  other.SetUserName("NOBODY");
                  other.Connect();
                  TFBTransaction tr(other, TFBIsolation::ReadCommitted);
                  TFBStatement st(tr, "select count(*) from settings");
                  st.Execute();
              }),
              "You do not have sufficient user rights to carry out this action.."); // IDS_10 directly followed by IDS_11 "."
    // Any other error: the server's text.
    const QString other = MessageOf([this] { Exec("select * from no_such_table"); });
    EXPECT_TRUE(other.startsWith("\nUnspecified database access conflict. \nMessage: ")) << other.toStdString();
    EXPECT_TRUE(other.contains("NO_SUCH_TABLE"));
}

TEST_F(DMMain, InsertSettingWritesOrReportsAndKeepsTheRow)
{
    const QString name = "PRN_CFG|Dr. O'Neil";
    EXPECT_TRUE(Dm->InsertSetting(name, "1|0|0|0|0|1|1"));
    EXPECT_TRUE(Dm->InsertSetting(name, "1|1|1|1|1|1|1")); // update of the same row
    EXPECT_EQ(Dm->SelectOneString("select content from settings where name like 'PRN_CFG|Dr.%'"), "1|1|1|1|1|1|1");
    EXPECT_EQ(Dm->SelectOneInt("select count(*) from settings where name like 'PRN_CFG|Dr.%'"), 1);

    // A failed write is reported and leaves the table as it was.
    EXPECT_FALSE(Dm->InsertSetting(name, QString(2000, 'x')));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Lf(Boxes()[0].Text).startsWith("\nUnspecified database access conflict. \nMessage: "));
    EXPECT_EQ(Dm->SelectOneString("select content from settings where name like 'PRN_CFG|Dr.%'"), "1|1|1|1|1|1|1");
}

TEST_F(DMMain, SchemaVersionAndOneValueStatements)
{
    EXPECT_EQ(Dm->GetSchemaVersion(), 53);
    EXPECT_DOUBLE_EQ(Dm->SelectOneFloat("select 2.5 from rdb$database"), 2.5);
    EXPECT_EQ(Dm->SelectOneInt64("select gen_id(gen_periods_id, 0) + 5000000000 from rdb$database"), 5000000000LL);

    // No row, or NULL: the empty value of each type.
    Exec("delete from settings where name = 'SCHEMA_VERSION'");
    EXPECT_EQ(Dm->GetSchemaVersion(), 0);
    EXPECT_EQ(Dm->SelectOneString("select content from settings where name = 'SCHEMA_VERSION'"), "");
    EXPECT_EQ(Dm->SelectOneDateTime("select current_timestamp from rdb$database where 1 = 0"), 0.0);
    EXPECT_EQ(Dm->SelectOneInt("select cast(null as integer) from rdb$database"), 0);
}
