// Dbkeeper's main window driven offscreen: connecting, properties, setters, shutdown, index
// work, text windows, drop, role list, attachments and server information.
#include "dbkeeper/Bib.h"
#include "dbkeeper/Main.h"
#include "dbkeeper/QvuFrmGbakBackup.h"

#include "DbkeeperTestSupport.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/dbadmin/QvuFrmDbConnect.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmQueryValue.h"
#include "qvu/ui/QvuFrmTextDisplay.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <firebird/Interface.h>

using namespace DbkeeperTest;

namespace {

// Drives a real TFrmMain offscreen through its public slots and fields and compares the labels,
// boxes and files that result. Each test gets a new window, built after the settings are ready and
// destroyed before the default connection is closed. Box answers are queued in TBoxes::Answers2
// before an action and the texts read from TBoxes::Shown after it. Modal dialogs are handled by a
// WhenModal callback, which has to be registered first because the action that opens the dialog
// blocks until it closes.
struct TMainFixture : ::testing::Test
{
    TBoxes Boxes;
    std::unique_ptr<TFrmMain> Form;

    // The settings and the language entry come before the window, whose construction already reads
    // stored values. Language 2 gives the English texts that most expectations here compare with.
    void SetUp() override
    {
        InitAppSettings(DbkeeperRegKey);
        AppRegSettings()->WrInteger(QStringLiteral("\rActiveLanguage"), 2);
        Form = std::make_unique<TFrmMain>();
        Form->show();
    }
    // The window goes first, as it works on the default connection and the settings released after
    // it. The active language outlives the fixture, so it is put back to 1 for whatever test runs
    // next.
    void TearDown() override
    {
        Form.reset();
        IbcDisconnectDefault();
        FreeAppSettings();
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    }
    void Fields(const QString &Database, const QString &User, const QString &Password)
    {
        Form->EdtDatabase->setText(Database);
        Form->EdtUsername->setText(User);
        Form->EdtPassword->setText(Password);
    }
    // Runs on the default connection, so the window must be connected: the pointer is dereferenced
    // unchecked. Only the first column is returned, trimmed because Firebird pads CHAR values with
    // blanks.
    QStringList Query(const QString &Sql)
    {
        TFBTransaction tr(*IbcDefaultConnection());
        TFBStatement st(tr, Sql);
        st.Open();
        QStringList rows;
        while (st.Next())
            rows << st.Fields(0).AsString().trimmed();
        return rows;
    }
    // The text of the next text window, closing it.
    static void CaptureText(QString *Text)
    {
        // Title and body are joined by a line break, so one string comparison covers both. The
        // callback writes through the pointer while the window is open, so the caller's string
        // must live until the action has returned.
        WhenModal<TFrmTextDisplay>([Text](TFrmTextDisplay *d) {
            *Text = d->windowTitle() + QLatin1Char('\n') + d->MmoText->toPlainText();
            d->done(1);
        });
    }
};

} // namespace

TEST_F(TMainFixture, LocalDatabaseFromConnectToDrop)
{
    const QString path = TestDb::NewLocalPath(QStringLiteral("main"));
    // The user name is in lower case on purpose: the password must still end up in the SYSDBA
    // cache, checked below under "localhost".
    Fields(path, QStringLiteral("sysdba"), QStringLiteral("pw"));
    // A missing local file warns with reason 5 and connects only after "Connect".
    TBoxes::Answers2 = {-2};
    // The queued -2 declines the warning, so no connection is made; -1 accepts it in the second
    // attempt.
    EXPECT_FALSE(Form->Connect());
    EXPECT_TRUE(TBoxes::Shown.last().contains(QStringLiteral("Reason: Die angegebene Datenbank-Datei existiert nicht.")))
        << TBoxes::Shown.last().toStdString();
    EXPECT_FALSE(Form->Connected());
    TBoxes::Answers2 = {-1};
    // The file is still missing when the connect dialog appears. The callback builds the database
    // under another name and moves it to the expected path only when it is complete and closed,
    // then double-clicks the label so that the waiting connect can succeed.
    WhenModal<TFrmDbConnect>([path](TFrmDbConnect *d) {
        {
            const QString other = TestDb::NewLocalPath(QStringLiteral("made"));
            TFBConnection db;
            db.SetDatabase(other);
            db.CreateDatabase();
            db.ExecuteImmediate(QStringLiteral("create table T (ID integer, V integer)"));
            // The quotes keep the mixed case. Unquoted, Firebird would fold the name to MYIDX, so
            // any later statement that omits the quotes would not find this index.
            db.ExecuteImmediate(QStringLiteral("create index \"MyIdx\" on T (V)"));
            db.ExecuteImmediate(QStringLiteral("create role R_LIST"));
            // The remainder by 5 leaves the values 0 to 4, for example 7 becomes 2, so V has five
            // distinct values. The index was created on the empty table, so its stored statistics
            // do not describe these rows until they are recalculated.
            db.ExecuteImmediate(QStringLiteral("insert into T select rdb$relation_id, mod(rdb$relation_id, 5) from rdb$relations"));
            db.Disconnect();
            QFile::rename(other, path);
        }
        d->LblVersuchDblClick();
    });
    ASSERT_TRUE(Form->Connect());
    EXPECT_TRUE(Form->Connected());
    EXPECT_EQ(SysdbaPasswordCache().GetItem(QStringLiteral("localhost")), QStringLiteral("pw"));
    EXPECT_EQ(Form->MruList()->Entry(0)->FDatabase, path);

    // Properties agree with the database's own view.
    EXPECT_EQ(Form->LblOds->text(), QStringLiteral("12.0"));
    // The database was created without sweep or dialect options, so these labels show defaults;
    // 20000 is Firebird's own sweep interval.
    EXPECT_EQ(Form->LblDialect->text(), QStringLiteral("3"));
    EXPECT_EQ(Form->LblSweep->text(), QStringLiteral("20000"));
    EXPECT_EQ(Form->LblWriteMode->text(), QStringLiteral("Synchronous (Forced Writes)"));
    EXPECT_EQ(Form->LblPageBuffers->text(), QStringLiteral("Default"));
    EXPECT_EQ(Form->LblCharacterSet->text(), QStringLiteral("UTF8"));
    const QStringList mon = Query(QStringLiteral("select mon$pages * mon$page_size from mon$database"));
    // Both sides go through ByteSizeStr, so the check is about the number of bytes, pages times
    // page size, and not about the formatting.
    EXPECT_EQ(Form->LblDbSize->text(), ByteSizeStr(mon.value(0).toLongLong(), 1));
    int ownRows = 0;
    for (int r = 0; r < Form->ViewUsers->RecordCount(); ++r)
        ownRows += Form->ViewUsers->GetCell(r, 6).toBool() ? 1 : 0;
    // Column 6 marks the window's own attachment, and exactly one row may carry the mark.
    EXPECT_EQ(ownRows, 1);
    EXPECT_TRUE(Form->LblShutdownMode->text().startsWith(QLatin1String("Online")));

    // A setter disconnects, sets and connects again.
    WhenModal<TFrmQueryValue>([](TFrmQueryValue *q) {
        q->EdtInteger->SetAsInteger(1234);
        q->BtnOK->click();
    });
    Form->ActSetSweepExecute();
    EXPECT_TRUE(Form->Connected());
    EXPECT_EQ(Form->LblSweep->text(), QStringLiteral("1234"));

    // Index rebuild and statistics, the mixed-case index included.
    TBoxes::Shown.clear();
    Form->ActRebuildIndexesExecute();
    EXPECT_TRUE(TBoxes::Shown.isEmpty()) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    TBoxes::Answers2 = {-1};
    Form->ActIndexStatsExecute();
    // Firebird stores the selectivity as 1 divided by the number of distinct keys: five values of
    // V give 1 / 5 = 0.2. The tolerance absorbs the rounding of the stored floating-point number.
    EXPECT_NEAR(Query(QStringLiteral("select rdb$statistics from rdb$indices where rdb$index_name = 'MyIdx'")).value(0).toDouble(),
                0.2, 1e-6);

    // The text windows.
    QString text;
    CaptureText(&text);
    Form->ActHeaderStatisticsExecute();
    EXPECT_TRUE(text.startsWith(QLatin1String("Header Statistics\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Sweep Interval             : 1234"))) << text.toStdString();
    CaptureText(&text);
    Form->ActDbStructureExecute();
    EXPECT_TRUE(text.contains(QLatin1String("MyIdx"))) << text.toStdString();
    // Both questions use the same dialog class, first the user name and then the privileges. The
    // second callback is registered only after the first dialog was confirmed, so the order tells
    // them apart.
    WhenModal<TFrmQueryValue>([](TFrmQueryValue *q) {
        q->EdtText->setText(QStringLiteral("JOHN"));
        q->BtnOK->click();
        WhenModal<TFrmQueryValue>([](TFrmQueryValue *r) {
            r->LstCheckbox->item(1)->setCheckState(Qt::Unchecked); // no insert
            r->BtnOK->click();
        });
    });
    CaptureText(&text);
    Form->ActMakeGrantScriptExecute();
    // T is the only user table, so there is one grant line. The unchecked second item is missing
    // between select and update, and "Skript" is the window title put in front by CaptureText.
    EXPECT_EQ(text, QStringLiteral("Skript\ngrant select, update, delete, references on table T to user JOHN;\ncommit;"));

    // The current mode again does nothing; a full shutdown leaves the window disconnected.
    Form->ShutdownItemClick(smNormal);
    EXPECT_TRUE(Form->Connected());
    Form->ShutdownItemClick(smFull);
    EXPECT_FALSE(Form->Connected());
    // Unlike an ordinary Disconnect, which replaces this line with a dash, a shutdown leaves the
    // new mode readable although the window is disconnected.
    EXPECT_TRUE(Form->LblShutdownMode->text().startsWith(QLatin1String("Full Shutdown")));
    Form->ShutdownItemClick(smNormal);
    EXPECT_TRUE(Form->Connected());

    // A backup while the window holds the local database open: through the program's own
    // engine, and said.
    const QString backup = TestEnv::NewTempDir(QStringLiteral("mainbak")) + QStringLiteral("/main.fbk");
    WhenModal<TFrmGbakBackup>([backup](TFrmGbakBackup *d) {
        d->EdtDestFile->setText(backup);
        d->EdtLogFile->clear();
        d->BtnStart->click();
        d->reject();
    });
    TBoxes::Shown.clear();
    Form->ActBackupExecute();
    EXPECT_TRUE(Form->Connected());
    EXPECT_TRUE(QFile::exists(backup));
    // The exact comparison also proves that no other question or error box appeared during the
    // backup.
    EXPECT_EQ(TBoxes::Shown, QStringList{QStringLiteral("The backup has finished.")});

    // The role list is read once per database.
    Form->Disconnect();
    auto roles = [this] {
        QStringList items;
        for (int i = 0; i < Form->CmbRole->count(); ++i)
            items << Form->CmbRole->itemText(i);
        return items;
    };
    // The window is disconnected here, so the drop-down has to reach the database from the entered
    // fields alone.
    Form->CmbRoleDropDown();
    const QStringList read = roles();
    EXPECT_TRUE(read.contains(QStringLiteral("R_LIST"))) << read.join(QLatin1Char(' ')).toStdString();
    QFile::rename(path, path + QStringLiteral(".away"));
    Form->CmbRoleDropDown(); // would fail to connect: the list stays as it was
    EXPECT_EQ(roles(), read);
    // The file has to be back in its place for the drop tests that follow.
    QFile::rename(path + QStringLiteral(".away"), path);

    // Dropping: four questions for another user, three for SYSDBA.
    Fields(path, QStringLiteral("OWNER"), QStringLiteral("pw"));
    TBoxes::Shown.clear();
    // The fourth answer declines, so all four questions are asked and the file must survive.
    TBoxes::Answers2 = {-1, -1, -1, -2};
    Form->ActDropDbExecute();
    EXPECT_EQ(TBoxes::Shown.size(), 4);
    EXPECT_TRUE(QFile::exists(path));
    Fields(path, QStringLiteral("SYSDBA"), QStringLiteral("pw"));
    TBoxes::Shown.clear();
    TBoxes::Answers2 = {-1, -1, -1};
    Form->ActDropDbExecute();
    // The count equals that of the declined run above, so only the last text and the missing file
    // show that the drop really happened.
    EXPECT_EQ(TBoxes::Shown.size(), 4); // three questions and the report
    EXPECT_TRUE(TBoxes::Shown.last().startsWith(QLatin1String("Database dropped"))) << TBoxes::Shown.last().toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// The German program: the header statistics window's caption is German, and after
// disconnecting the shutdown-mode line no longer shows the mode it read while connected.
TEST_F(TMainFixture, GermanHeaderStatisticsAndTheModeLineAfterDisconnecting)
{
    QString path;
    {
        // The creating object is released at the end of this block; only the path is kept for the
        // window.
        auto db = TestDb::CreateLocal(QStringLiteral("german"));
        path = db->Database();
    }
    // Replaces the English set in SetUp, before connecting fills the labels.
    Form->SetLanguage(1);
    Fields(path, QStringLiteral("SYSDBA"), QStringLiteral("pw"));
    ASSERT_TRUE(Form->Connect()) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    QString title;
    WhenModal<TFrmTextDisplay>([&title](TFrmTextDisplay *d) {
        title = d->windowTitle();
        Screenshot(d, QStringLiteral("dbkeeper-header-statistics"));
        d->done(1);
    });
    Form->ActHeaderStatisticsExecute();
    EXPECT_EQ(title, QStringLiteral("Header-Statistik"));
    EXPECT_TRUE(Form->LblShutdownMode->text().startsWith(QLatin1String("Online"))) << Form->LblShutdownMode->text().toStdString();
    Form->Disconnect();
    EXPECT_EQ(Form->LblShutdownMode->text(), QStringLiteral("\u2013"));
    Screenshot(Form.get(), QStringLiteral("dbkeeper-main-disconnected"));
}

TEST_F(TMainFixture, NewestRecentConnectionFillsTheFields)
{
    // The recent list is read when the window is built, so the entries are stored while no window
    // exists and a new one is made afterwards. The entry put last must come first.
    Form.reset();
    TMruList list;
    list.LoadFromProfile();
    list.Put(QStringLiteral("older.fdb"), QStringLiteral("A"), QStringLiteral("a"), QString());
    list.Put(QStringLiteral("srv/3051:/db/newest.fdb"), QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("READER"));
    Form = std::make_unique<TFrmMain>();
    Form->show();
    EXPECT_EQ(Form->EdtDatabase->text(), QStringLiteral("srv/3051:/db/newest.fdb"));
    EXPECT_EQ(Form->EdtUsername->text(), QStringLiteral("B"));
    EXPECT_EQ(Form->EdtPassword->text(), QStringLiteral("b"));
    EXPECT_EQ(Form->CmbRole->currentText(), QStringLiteral("READER"));
    // The fields are filled without connecting, so the properties still show the dash.
    EXPECT_EQ(Form->LblSweep->text(), QStringLiteral("\u2013"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Telvar Dbkeeper 2.3.8"));
}

TEST_F(TMainFixture, AttachmentsAndServerInformation)
{
    QVU_REQUIRE_FB_SERVER();
    auto created = TestDb::CreateRemote(QStringLiteral("mainsrv"));
    const QString database = TestDb::ServerHost() + QLatin1Char(':') + created->Database();
    // Closed so that this attachment does not appear in the list as one more SYSDBA row beside the
    // window's own and the second one.
    created->Disconnect();
    Fields(database, QStringLiteral("SYSDBA"), TestDb::ServerPassword());
    ASSERT_TRUE(Form->Connect());
    EXPECT_EQ(SysdbaPasswordCache().GetItem(TestDb::ServerHost()), TestDb::ServerPassword());
    auto second = TestDb::RemoteConnection(created->Database());
    second->Connect();
    // The second attachment was opened after the window had connected, so the list must be read
    // again to contain it.
    Form->ReadConnections();
    // Kick the other SYSDBA attachment (the server's own ones are listed too).
    int other = -1, own = -1;
    for (int r = 0; r < Form->ViewUsers->RecordCount(); ++r) {
        if (Form->ViewUsers->GetCell(r, 1).toString() != QLatin1String("SYSDBA"))
            continue;
        (Form->ViewUsers->GetCell(r, 6).toBool() ? own : other) = r;
    }
    ASSERT_GE(other, 0);
    ASSERT_GE(own, 0);
    Form->ViewUsers->SetFocusedRecordIndex(other);
    TBoxes::Answers2 = {-1};
    Form->ActKickAttachmentExecute();
    {
        TFBTransaction tr(*second);
        TFBStatement st(tr, QStringLiteral("select 1 from rdb$database"));
        EXPECT_THROW(st.Execute(), EFBError);
    }
    // The list may have changed after the kick, so the own row is searched again instead of
    // reusing the earlier index.
    for (int r = 0; r < Form->ViewUsers->RecordCount(); ++r) {
        if (Form->ViewUsers->GetCell(r, 6).toBool())
            Form->ViewUsers->SetFocusedRecordIndex(r);
    }
    Form->ActKickAttachmentExecute();
    EXPECT_FALSE(Form->Connected());

    // Asked while the window is disconnected: the server is taken from the entered database, not
    // from an open connection.
    Form->ActServerInfoExecute();
    const QString info = Form->MmoServer->toPlainText();
    EXPECT_TRUE(info.startsWith(QStringLiteral("Server: ") + TestDb::ServerHost())) << info.toStdString();
    EXPECT_TRUE(info.contains(QLatin1String("Version: ")));
    EXPECT_TRUE(info.contains(QLatin1String("User database: "))) << info.toStdString();
}

// Without the manual a box names where it was looked for.
TEST_F(TMainFixture, MissingManualIsNamed)
{
    const QString name = QStringLiteral("Dbkeeper Handbuch.pdf");
    // The test means something only if no manual lies in the program folder.
    ASSERT_FALSE(QFile::exists(AppFolder() + name));
    TBoxes::Shown.clear();
    Form->ActManualExecute();
    EXPECT_EQ(TBoxes::Shown, QStringList{QStringLiteral("The manual was not found. Looked for:\n") + AppFolder() + name +
                                         QStringLiteral("\r\n") + AppFolder() + QStringLiteral("../Dbkeeper/") + name});
}
