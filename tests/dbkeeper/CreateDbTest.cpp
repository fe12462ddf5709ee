// The create-database dialog: checks, the cache-size text, remembered values, a created
// database with its settings, and a script run at once.
#include "dbkeeper/UntFrmCreateDb.h"

#include "DbkeeperTestSupport.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/dbadmin/QvuFbSecurity.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

using namespace DbkeeperTest;

namespace {

// Boxes stands in for real message boxes during a test, so the tests read the dialog's messages
// from TBoxes::Shown. The expected texts are those of language 2, which is why SetUp selects it
// before a dialog is built.
struct TCreateFixture : ::testing::Test
{
    TBoxes Boxes;
    void SetUp() override
    {
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        InitAppSettings(QStringLiteral("Software/Telvar/Dbkeeper"));
    }
    // gtest calls this before Boxes is destroyed, so a box raised while disconnecting would still
    // be recorded instead of opening a window.
    void TearDown() override
    {
        IbcDisconnectDefault();
        FreeAppSettings();
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    }
};

} // namespace

TEST_F(TCreateFixture, ChecksAndCacheSize)
{
    // Planted before SetControls reads the remembered values. KLINGON is no Firebird character
    // set, so the dialog has to fall back to UTF8.
    AppRegSettings()->WrString(QStringLiteral("LastCreateDB\rDefault Character Set"), QStringLiteral("KLINGON"));
    TFrmCreateDb dlg;
    dlg.SetControls();
    EXPECT_EQ(dlg.CmbCharset->currentText(), QStringLiteral("UTF8"));
    EXPECT_EQ(dlg.CmbPageSize->currentText(), QStringLiteral("16384"));
    EXPECT_EQ(dlg.EdtSweep->AsInteger(), 20000);
    EXPECT_EQ(dlg.LblCacheSize->text(), QStringLiteral(" (Default)"));
    // The label multiplies the page count by the page size: 2048 * 16384 = 33554432 bytes, which
    // is 32 MB.
    dlg.EdtPageBuffers->SetAsInteger(2048);
    EXPECT_EQ(dlg.LblCacheSize->text(), QStringLiteral("= 32 MB"));
    EXPECT_FALSE(dlg.ChkScriptStart->isChecked());
    EXPECT_TRUE(dlg.EdtScript->isReadOnly());

    dlg.EdtDatabase->setText(QStringLiteral("\\\\srv\\share\\x.fdb"));
    dlg.EdtUsername->setText(QStringLiteral("SYSDBA"));
    dlg.EdtPassword->setText(QStringLiteral("pw"));
    dlg.BtnCreateDbClick();
    EXPECT_EQ(TBoxes::Shown.last(),
              QStringLiteral("Please enter the name of a local file or an alias The database name must not be a UNC path name."));
    const QString path = TestDb::NewLocalPath(QStringLiteral("small"));
    dlg.EdtDatabase->setText(path);
    // The question arrives through MsgBox, whose scripted answer is IDOK. The dialog must not take
    // that for a yes, so no file may exist afterwards.
    dlg.CmbPageSize->setCurrentText(QStringLiteral("1024"));
    dlg.BtnCreateDbClick();
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("Are you sure you want to create the database with a page size < 4096?"));
    EXPECT_FALSE(QFile::exists(path));
    // The page size is still 1024, yet the password message is the last one: the password check
    // comes before the page-size question.
    dlg.EdtPassword->clear();
    dlg.BtnCreateDbClick();
    EXPECT_EQ(TBoxes::Shown.last(), QStringLiteral("Please enter the password for user \"SYSDBA\"."));
}

TEST_F(TCreateFixture, CreatesTheDatabaseAndRunsItsScript)
{
    const QString dir = TestEnv::NewTempDir(QStringLiteral("create"));
    const QString path = dir + QStringLiteral("/new.fdb"); // a local file that does not exist yet: location 5
    const QString script = dir + QStringLiteral("/init.sql");
    // The table is committed before the insert because Firebird needs the new table committed
    // before rows go in. The insert itself is left pending.
    ASSERT_TRUE(TestEnv::PutFile(script, "create table T (ID integer);\ncommit;\ninsert into T values (42);\n"));
    TFrmCreateDb dlg;
    dlg.SetControls();
    dlg.EdtDatabase->setText(path);
    dlg.EdtUsername->setText(QStringLiteral("SYSDBA"));
    dlg.EdtPassword->setText(QStringLiteral("secret"));
    dlg.EdtSweep->SetAsInteger(1000);
    dlg.EdtPageBuffers->SetAsInteger(2048);
    dlg.ChkScriptStart->setChecked(true);
    dlg.EdtScript->setText(script);
    // The pending insert depends on the second answer: with the list used up, MsgBox2 would return
    // -2 and the row 42 would be missing below.
    TBoxes::Answers2 = {-1, -1}; // the script's success box, then "Commit" as its window closes
    dlg.BtnCreateDbClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();

    THeaderStatistics h;
    ASSERT_TRUE(h.Load(path, QStringLiteral("SYSDBA"), QString()));
    EXPECT_EQ(h.PageSize, 16384);
    EXPECT_EQ(h.SweepInterval, 1000);
    EXPECT_EQ(h.PageBuffers, 2048);
    EXPECT_TRUE(h.ForcedWrites);
    TFBConnection db;
    db.SetDatabase(path);
    db.Connect();
    TFBTransaction tr(db);
    // rdb$database has a single row, so one fetch brings both values. The inner select would fail
    // if the script had run twice and left two rows in T.
    TFBStatement st(tr, QStringLiteral("select trim(rdb$character_set_name), (select ID from T) from rdb$database"));
    st.Execute();
    EXPECT_EQ(st.Fields(0).AsString(), QStringLiteral("UTF8"));
    EXPECT_EQ(st.Fields(1).AsInteger(), 42);

    // Remembered, the password not in clear.
    TFrmCreateDb again;
    again.SetControls();
    EXPECT_EQ(again.EdtDatabase->text(), path);
    // The password must come back readable in the dialog while its stored form differs from it.
    // The two checks belong together, since an empty stored value alone would also differ.
    EXPECT_EQ(again.EdtPassword->text(), QStringLiteral("secret"));
    EXPECT_TRUE(again.ChkScriptStart->isChecked());
    EXPECT_NE(AppRegSettings()->RdString(QStringLiteral("LastCreateDB\rPassword")), QStringLiteral("secret"));
}
