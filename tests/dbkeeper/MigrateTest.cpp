// The character-set migration dialog on an embedded database through the default connection,
// with stand-in upgrade scripts: stub rdb$check_metadata and rdb$fix_metadata procedures whose
// check fails until the fix has stored the character set in a table of their own.
#include "dbkeeper/UntFrmMigrate15to20.h"

#include "DbkeeperTestSupport.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/ui/QvuDmLang.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

using namespace DbkeeperTest;

namespace {

// The check divides by the rows of MIG_FIXED: it fails until a fix has stored a row.
const char CreateScript[] = R"(/* stand-in for the server's metadata_charset_create.sql */
CREATE TABLE MIG_FIXED (CHARSET VARCHAR(31));
COMMIT;
%1
SET TERM ^ ;
CREATE PROCEDURE RDB$CHECK_METADATA RETURNS (MSG VARCHAR(60)) AS
DECLARE N INTEGER;
BEGIN
  SELECT 1 / COUNT(*) FROM MIG_FIXED INTO :N;
  MSG = 'ok';
  SUSPEND;
END^
CREATE PROCEDURE RDB$FIX_METADATA (CHARSET VARCHAR(31)) RETURNS (MSG VARCHAR(60)) AS
DECLARE N INTEGER;
BEGIN
  %2
  MSG = CHARSET;
  SUSPEND;
END^
SET TERM ; ^
)";

// Keeps MIG_FIXED, so a test sees what the fix stored.
const char DropScript[] = "DROP PROCEDURE RDB$CHECK_METADATA;\nDROP PROCEDURE RDB$FIX_METADATA;\n";

const QString StoreFix = QStringLiteral("INSERT INTO MIG_FIXED VALUES (:CHARSET);");

struct TMigrateFixture : ::testing::Test
{
    TBoxes Boxes;
    QString Folder;
    QString Database;

    void SetUp() override
    {
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        Database = TestDb::CreateLocal(QStringLiteral("migrate"))->Database();
        QString error;
        int code = 0;
        ASSERT_TRUE(IbcConnectDefault(Database, QStringLiteral("SYSDBA"), QString(), QStringLiteral("UTF8"),
                                      GetFbClientLibrary(), QString()))
            << (IbcLastConnectError(error, code), error.toStdString());
        Folder = TestEnv::NewTempDir(QStringLiteral("upgrade")) + QStringLiteral("/metadata");
        QDir().mkpath(Folder);
    }
    void TearDown() override
    {
        IbcDisconnectDefault();
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    }

    // The two scripts in the upgrade folder: BeforeProcedures runs after the table exists, FixBody
    // is the fix procedure's work.
    void WriteScripts(const QString &BeforeProcedures, const QString &FixBody)
    {
        ASSERT_TRUE(TestEnv::PutFile(Folder + QStringLiteral("/metadata_charset_create.sql"),
                                     QString::fromLatin1(CreateScript).arg(BeforeProcedures, FixBody).toUtf8()));
        ASSERT_TRUE(TestEnv::PutFile(Folder + QStringLiteral("/metadata_charset_drop.sql"), DropScript));
    }

    // Rows of a query on a connection of its own (what another user of the database would see).
    QStringList Rows(const QString &Sql)
    {
        TFBConnection db;
        db.SetDatabase(Database);
        db.SetUserName(QStringLiteral("SYSDBA"));
        db.Connect();
        return TestDb::Rows(db, Sql);
    }
    // The stub procedures left in the database and the character sets the fix stored.
    QStringList Procedures()
    {
        return Rows(QStringLiteral("select trim(rdb$procedure_name) from rdb$procedures "
                                   "where rdb$procedure_name starting with 'RDB$' order by 1"));
    }
    QStringList Fixed() { return Rows(QStringLiteral("select charset from MIG_FIXED")); }

    std::unique_ptr<TFrmMigrate15to20> Open()
    {
        auto dlg = std::make_unique<TFrmMigrate15to20>();
        dlg->Setup(Database, QStringLiteral("SYSDBA"));
        dlg->EdtUpgradeFolder->setText(Folder);
        dlg->show();
        return dlg;
    }
};

} // namespace

TEST_F(TMigrateFixture, OpeningProposesTheServersFolderAndIso8859_1)
{
    TFrmMigrate15to20 dlg;
    dlg.Setup(Database, QStringLiteral("SYSDBA"));
    EXPECT_EQ(dlg.LblDb->text(), Database);
    EXPECT_EQ(dlg.LblUser->text(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(dlg.LblFirebird->text().contains(QLatin1String("3."))) << dlg.LblFirebird->text().toStdString();
    EXPECT_EQ(dlg.EdtUpgradeFolder->text(), GetFbDefaultInstanceDir() + QStringLiteral("misc/upgrade/metadata"));
    EXPECT_EQ(dlg.CmbCharset->count(), 48);
    EXPECT_EQ(dlg.CmbCharset->currentText(), QStringLiteral("ISO8859_1"));
}

// A missing folder, either missing script or no character set: refused before anything changes.
TEST_F(TMigrateFixture, IncompleteInputIsRefusedBeforeAnythingChanges)
{
    WriteScripts(QString(), StoreFix);
    const QString f = Folder + QLatin1Char('/');
    struct TCase
    {
        const char *Remove; // a file of the folder, or "" for the whole folder
        QString Message;
    } cases[] = {
        {"", QStringLiteral("The folder \"%1\" does not exist.").arg(f + QStringLiteral("missing/"))},
        {"metadata_charset_create.sql", QStringLiteral("The file metadata_charset_create.sql in \"%1\" does not exist.").arg(f)},
        {"metadata_charset_drop.sql", QStringLiteral("The file metadata_charset_drop.sql in \"%1\" does not exist.").arg(f)},
    };
    for (const TCase &c : cases) {
        WriteScripts(QString(), StoreFix);
        auto dlg = Open();
        if (*c.Remove)
            QFile::remove(f + QString::fromLatin1(c.Remove));
        else
            dlg->EdtUpgradeFolder->setText(f + QStringLiteral("missing"));
        TBoxes::Shown.clear();
        dlg->BtnStartClick();
        EXPECT_EQ(TBoxes::Shown, QStringList{c.Message});
        EXPECT_TRUE(dlg->isVisible());
    }
    WriteScripts(QString(), StoreFix);
    auto dlg = Open();
    dlg->CmbCharset->setCurrentIndex(-1);
    TBoxes::Shown.clear();
    dlg->BtnStartClick();
    EXPECT_EQ(TBoxes::Shown, QStringList{QStringLiteral("Please select the character set.")});
    EXPECT_EQ(dlg->CmbCharset->currentText(), QStringLiteral("ISO8859_1"));
    EXPECT_EQ(Procedures(), QStringList());
    EXPECT_TRUE(IbcDefaultConnection()->Connected());
}

// The runs of the migration: what the user is told, what stays in the database, whether the
// dialog closes; the default connection is open again afterwards.
TEST_F(TMigrateFixture, MigrationRuns)
{
    const QStringList stubs{"RDB$CHECK_METADATA", "RDB$FIX_METADATA"};
    struct TCase
    {
        const char *Name;
        QString BeforeProcedures, FixBody;
        QStringList Shown; // "main|detail" of the result boxes; the start of a plain box
        QStringList Left, Fixed;
        bool Closes;
    } cases[] = {
        {"already valid", QStringLiteral("INSERT INTO MIG_FIXED VALUES ('OK');\nCOMMIT;"), StoreFix,
         {"Migration not necessary|All metadata was OK, so no fix was necessary."}, {}, {"OK"}, true},
        {"fixed", QString(), StoreFix, {"Success|The Migration has succeeded."}, {}, {"WIN1252"}, true},
        {"fix fails", QString(), QStringLiteral("N = 1 / 0;"), {"rdb$fix_metadata-Error: "}, stubs, {}, false},
        {"errors left", QString(), QStringLiteral("N = 0;"),
         {"There are errors left. Please perform migration manually.\r\n\r\n",
          "Not successful!|The migration was not successful. Please repeat it manually."},
         {}, {}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        IbcDisconnectDefault();
        SetUp();
        WriteScripts(c.BeforeProcedures, c.FixBody);
        auto dlg = Open();
        dlg->CmbCharset->setCurrentText(QStringLiteral("WIN1252"));
        TBoxes::Shown.clear();
        dlg->BtnStartClick();
        ASSERT_EQ(TBoxes::Shown.size(), c.Shown.size()) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < c.Shown.size(); ++i)
            EXPECT_TRUE(TBoxes::Shown[i].startsWith(c.Shown[i])) << TBoxes::Shown[i].toStdString();
        EXPECT_EQ(Procedures(), c.Left);
        EXPECT_EQ(Fixed(), c.Fixed);
        EXPECT_EQ(dlg->result() == QDialog::Accepted, c.Closes);
        EXPECT_EQ(dlg->isVisible(), !c.Closes);
        ASSERT_TRUE(IbcDefaultConnection() && IbcDefaultConnection()->Connected());
    }
}

// A create script the server refuses: reported, nothing of it stays, the dialog stays open.
TEST_F(TMigrateFixture, FailingCreateScriptEndsTheRun)
{
    WriteScripts(QStringLiteral("CREATE TABLE MIG_FIXED (X INTEGER);"), StoreFix);
    auto dlg = Open();
    dlg->BtnStartClick();
    ASSERT_EQ(TBoxes::Shown.size(), 1);
    EXPECT_TRUE(TBoxes::Shown[0].startsWith(
        QStringLiteral("metadata_charset_create.sql NOT successful! Please migrate manually.\r\n\r\n")));
    EXPECT_EQ(Procedures(), QStringList());
    EXPECT_TRUE(dlg->isVisible());
}
