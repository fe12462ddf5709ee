// The SQL editor: the statement history and its file, running statements with parameters and
// errors, editing the grid, closing with an open transaction, a lost connection, and exports.
#include "dbkeeper/QvuFraSqlEditor.h"
#include "dbkeeper/QvuFrmSqlEditor.h"

#include "DbkeeperTestSupport.h"
#include "dbkeeper/Bib.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/dbadmin/QvuFrmAttrValues.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmQueryValue.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/dbadmin/DbAdminTestSupport.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/XlsxReader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTextBlock>

using namespace DbkeeperTest;

namespace {

// Tests the statement history with its XML file first, then the editor window on a local Firebird
// database. The history list is shared by the whole process and the editor adds what it runs, so
// tests begin by clearing it. The fixture fills table DATA with 250 rows and opens a window; Run()
// puts a statement into it and triggers the execute action. Results are read from the grid model,
// the message text and the recorded boxes, or from outside through a second connection or isql-fb,
// which see committed data only. Dialog handlers and box answers must be set before the action
// that needs them.
QString HistoryFile() { return TSqlHistoryList::HistoryFilename(); }

// Clears the file, the copy kept aside and the list in memory together, since entries left in one
// of them would upset the counts and orders that the next test expects.
void ClearHistory()
{
    QFile::remove(HistoryFile());
    QFile::remove(TSqlHistoryList::AsideFilename());
    SqlHistory().Clear();
}

// Lists the statements from oldest to newest; a null database gives an empty list, so a missing
// key fails as a comparison and not as a crash.
QStringList Entries(const TSqlHistoryDb *Db)
{
    QStringList result;
    for (TListNode *n = Db ? Db->First() : nullptr; n; n = n->Next())
        result << static_cast<TSqlHistorySql *>(n)->Sql;
    return result;
}

} // namespace

TEST(SqlHistory, KeysEntriesAndFile)
{
    ClearHistory();
    const struct
    {
        const char *DatabaseString, *Key;
    } keys[] = {
        {"srv:D:\\db\\vitalog5.fdb", "vitalog5"},
        {"D:\\other\\vitalog5.fdb", "vitalog5"},
        {"vitalog5", "vitalog5"},
        {"127.0.0.1/3050:/var/db/Praxis.Daten.FDB", "Praxis.Daten"},
        {"", ""},
    };
    // The key is the bare file name: server, port and directory go, and so does the last extension
    // only, which turns Praxis.Daten.FDB into Praxis.Daten. Databases of the same name on
    // different servers or in different directories therefore share one history.
    for (const auto &k : keys)
        EXPECT_EQ(TSqlHistoryList::ExtractDbName(QString::fromLatin1(k.DatabaseString)), QString::fromLatin1(k.Key))
            << k.DatabaseString;

    TSqlHistoryList list;
    EXPECT_EQ(list.FindDb(QString()), nullptr);
    list.AddSql(QStringLiteral("srv:/db/vitalog5.fdb"), QStringLiteral("select 1 from rdb$database"));
    list.AddSql(QStringLiteral("srv:/db/vitalog5.fdb"), QStringLiteral("select 2 from rdb$database"));
    // Neither the case of the key nor blanks around the statement make a new entry. The known
    // statement moves to the end and takes over the new text, blanks included, so two entries
    // remain instead of three.
    TSqlHistorySql *again = list.AddSql(QStringLiteral("VITALOG5"), QStringLiteral("  select 1 from rdb$database\n"));
    TSqlHistoryDb *db = list.FindDb(QStringLiteral("/elsewhere/Vitalog5.fdb"));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(again, db->Last());
    EXPECT_EQ(Entries(db), QStringList({"select 2 from rdb$database", "  select 1 from rdb$database\n"}));

    // The list keeps 24 statements per database. Two are present and 25 are added, which makes 27,
    // so the three oldest go: both rdb$database statements and "select 0 from t". That leaves
    // "select 1 from t" in front.
    for (int i = 0; i < 25; ++i)
        list.AddSql(QStringLiteral("vitalog5"), QStringLiteral("select %1 from t").arg(i));
    EXPECT_EQ(db->Count(), 24);
    EXPECT_EQ(static_cast<TSqlHistorySql *>(db->First())->Sql, QStringLiteral("select 1 from t"));
    // A name with "--" and statements with markup and line breaks.
    list.AddSql(QStringLiteral("a--b-"), QStringLiteral("select '<&>\"' from t\nwhere x = 1"));
    list.SaveHistory();

    const QByteArray bytes = TestEnv::GetFile(HistoryFile());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<!-- Telvar SQL Editor History File -->\r\n"));
    // 24 statements of vitalog5 and the one of a--b- make 25.
    EXPECT_EQ(bytes.count("<statement xml:space=\"preserve\">"), 25);
    // Equal counts mean that no line feed stands without a carriage return, including the line
    // break inside the statement.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.contains("    <statement xml:space=\"preserve\">select &apos;&lt;&amp;&gt;&quot;&apos; from t\r\nwhere x = 1</statement>"));
    const QFile::Permissions mode = QFile::permissions(HistoryFile());
    EXPECT_TRUE(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    // xmllint returns a nonzero code if the file is not well-formed. The name a--b- matters here,
    // because XML forbids a double hyphen inside a comment.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), HistoryFile()});
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    // Read back into a fresh list: the same entries; the skipped database stays as in memory.
    TSqlHistoryList other;
    other.AddSql(QStringLiteral("a--b-"), QStringLiteral("mine"));
    // The argument names the database to skip and is compared without regard to case. The file
    // holds another statement for a--b-, so finding just "mine" proves that nothing was merged or
    // replaced.
    other.LoadHistory(QStringLiteral("A--B-"));
    EXPECT_EQ(Entries(other.FindKey(QStringLiteral("vitalog5"))), Entries(db));
    EXPECT_EQ(Entries(other.FindKey(QStringLiteral("a--b-"))), QStringList({"mine"}));
}

TEST(SqlHistory, HandWrittenAndUnreadableFiles)
{
    ClearHistory();
    QDir().mkpath(QFileInfo(HistoryFile()).absolutePath());
    ASSERT_TRUE(TestEnv::PutFile(HistoryFile(),
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<telvar-sql-history>\n"
                                 "  <database name=\"praxis\">\n"
                                 "    <statement xml:space=\"preserve\">select *\n\n  from <![CDATA[T where a < 1]]></statement>\n"
                                 "    <statement/>\n"
                                 "    <statement>\n   trimmed   \n</statement>\n"
                                 "  </database>\n</telvar-sql-history>\n"));
    TSqlHistoryList list;
    list.LoadHistory(QString());
    // Text and CDATA are joined into one statement, and with xml:space="preserve" its blank line
    // and indentation survive. The empty element gives no entry, and the statement without the
    // attribute is trimmed.
    EXPECT_EQ(Entries(list.FindKey(QStringLiteral("praxis"))), QStringList({"select *\n\n  from T where a < 1", "trimmed"}));

    // A file that cannot be read leaves the memory alone and is kept aside at the next save.
    const QByteArray broken = "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e \"boom\">]><telvar-sql-history>&e;";
    ASSERT_TRUE(TestEnv::PutFile(HistoryFile(), broken));
    EXPECT_THROW(list.LoadHistory(QString()), EQvuError);
    // Both entries are still there after the exception, so a load must not touch the list before
    // the whole file has been read.
    EXPECT_EQ(list.FindKey(QStringLiteral("praxis"))->Count(), 2);
    list.SaveHistory();
    EXPECT_EQ(TestEnv::GetFile(TSqlHistoryList::AsideFilename()), broken);
    EXPECT_TRUE(TestEnv::GetFile(HistoryFile()).contains("<database name=\"praxis\">"));
}

// ---- The editor on a database --------------------------------------------------------------------

namespace {

// Holds an editor window on its own database. The window works on the raw pointer from Db, so Db
// has to outlive it; Path lets other connections look at the same file.
struct SqlEditor : ::testing::Test
{
    QString Path;
    std::unique_ptr<TFBConnection> Db;
    TBoxes Boxes;
    TFrmSqlEditor *Form = nullptr;
    TFraSqlEditor *Fra = nullptr;

    void SetUp() override
    {
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        DbkeeperLangDisp()->SetActiveLanguage(2);
        ClearHistory();
        Path = TestDb::NewLocalPath(QStringLiteral("editor"));
        Db = std::make_unique<TFBConnection>();
        Db->SetDatabase(Path);
        Db->CreateDatabase();
        Db->ExecuteImmediate(QStringLiteral("create table DATA (ID integer not null primary key, NAME varchar(40), "
                                            "AMOUNT numeric(9,2), MEMO blob sub_type text)"));
        // The rows are committed before the window opens, so that it and later connections can see
        // them. Their values follow from the ID, which lets tests compute what they expect: row 3
        // is "Name 3 'q'" with 1.5. The quotes, the line break in MEMO and the NULL memo of row 2
        // give the exports something to escape.
        TFBTransaction tr(*Db);
        TFBStatement st(tr, QStringLiteral("insert into DATA values (:id, :name, :amount, :memo)"));
        for (int i = 1; i <= 250; ++i) {
            st.ParamByName(QStringLiteral("id")).SetAsInteger(i);
            st.ParamByName(QStringLiteral("name")).SetAsString(QStringLiteral("Name %1 'q'").arg(i));
            st.ParamByName(QStringLiteral("amount")).SetAsDouble(i * 0.5);
            if (i == 2)
                st.ParamByName(QStringLiteral("memo")).SetNull();
            else
                st.ParamByName(QStringLiteral("memo")).SetAsString(QStringLiteral("memo\n%1").arg(i));
            st.Execute();
        }
        tr.Commit();
        Open();
    }
    void TearDown() override
    {
        if (Form) {
            TBoxes::Answers2 = {-2}; // roll back whatever is open
            Form->close();
        }
        // The closed window is destroyed only when events are processed. This has to happen before
        // the connection it uses is released.
        QApplication::processEvents();
        Db.reset();
        DbkeeperLangDisp()->SetActiveLanguage(1);
    }
    void Open()
    {
        Form = TFrmSqlEditor::ExecuteNonModal(TDbIbc::Class(), Db.get(), false);
        Fra = Form->FraSqlEditor;
        // The window deletes itself after closing. Clearing both pointers then keeps TearDown from
        // closing a window that is gone.
        QObject::connect(Form, &QObject::destroyed, [this] {
            Form = nullptr;
            Fra = nullptr;
        });
    }
    // Triggers the same action as the user, and returns only when the statement has finished. A
    // parameter dialog runs inside this call, so its handler must be registered earlier.
    void Run(const QString &Sql)
    {
        Fra->MmoSql->setPlainText(Sql);
        Fra->ActExecSQL->trigger();
    }
    // Reads through a new connection, so changes in the editor's open transaction stay invisible.
    // The default query covers the rows changed by the grid test: IDs 1 to 3 and the inserted 251.
    QStringList Table(const QString &Sql = QStringLiteral("select ID, NAME, AMOUNT from DATA where ID <= 3 or ID > 250 order by ID"))
    {
        TFBConnection db;
        db.SetDatabase(Path);
        db.Connect();
        return DbAdminTest::Rows(db, Sql);
    }
    // Feeds the input to isql-fb as a separate client. With -bail it stops at the first error, so
    // a broken script cannot pass by running its remaining statements. Callers close the window
    // and disconnect Db first.
    QString Isql(const QString &Input)
    {
        return ProductDb::RunTool(QStringLiteral("isql-fb"),
                                  {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                   QStringLiteral("-user"), QStringLiteral("SYSDBA"), Path},
                                  Input);
    }
};

} // namespace

TEST_F(SqlEditor, PreviousWrapsAndSurvivesEntriesDroppedElsewhere)
{
    for (const char *s : {"select 'A' from rdb$database", "select 'B' from rdb$database", "select 'C' from rdb$database"})
        Run(QString::fromLatin1(s));
    Fra->MmoSql->clear();
    QStringList shown;
    // A fresh window starts without a position.
    Form->close();
    Open();
    for (int i = 0; i < 4; ++i) {
        Fra->ActPrev->trigger();
        // Position 8 is the letter between the quotes: "select '" takes positions 0 to 7. The
        // fourth step goes from the oldest entry back to the newest.
        shown << Fra->MmoSql->toPlainText().mid(8, 1);
    }
    EXPECT_EQ(shown, QStringList({"C", "B", "A", "C"}));
    Fra->ActPrev->trigger();
    Fra->ActPrev->trigger(); // at A, the oldest
    // Another window drops A (the 25th statement): this window's position is forgotten.
    for (int i = 0; i < 24; ++i)
        SqlHistory().AddSql(Path, QStringLiteral("select %1 from rdb$database").arg(i));
    // The three statements and 24 new ones make 27, so the limit of 24 drops A, B and C. The
    // position pointed to the entry of A and must become null, as that entry no longer exists; the
    // next step back then starts at the newest, "select 23".
    EXPECT_EQ(Fra->HistoryPos(), nullptr);
    Fra->ActPrev->trigger();
    EXPECT_EQ(Fra->MmoSql->toPlainText(), QStringLiteral("select 23 from rdb$database"));
    EXPECT_FALSE(Fra->ActNext->isEnabled());
}

TEST_F(SqlEditor, ParametersAndErrors)
{
    // Cancel of the parameter dialog runs nothing and adds no history.
    WhenModal<TFrmAttributes>([](TFrmAttributes *d) { d->BtnCancel->click(); });
    Run(QStringLiteral("select ID, NAME from DATA where ID = :ID"));
    EXPECT_EQ(SqlHistory().FindDb(Path), nullptr);
    EXPECT_FALSE(Fra->PnlResult->isVisible());

    WhenModal<TFrmAttributes>([](TFrmAttributes *d) {
        auto *edit = d->findChild<TQxcIntEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->SetAsInt64(7);
        d->BtnOK->click();
    });
    Run(QStringLiteral("select ID, NAME from DATA where ID = :ID"));
    ASSERT_TRUE(Fra->PnlResult->isVisible());
    ASSERT_EQ(Fra->Model()->rowCount(), 1);
    EXPECT_EQ(Fra->Model()->index(0, 1).data().toString(), QStringLiteral("Name 7 'q'"));
    EXPECT_EQ(Entries(SqlHistory().FindDb(Path)).size(), 1);

    // A failing UPDATE: reported with the statement, the caret at line 2, column 8, the
    // transaction still open, the statement in the history.
    Run(QStringLiteral("update DATA\n   set NOPE = 1\n where ID = 1"));
    EXPECT_TRUE(Fra->MmoMessage->isVisible());
    EXPECT_TRUE(Fra->MmoMessage->toPlainText().endsWith(QStringLiteral("\n\nupdate DATA\n   set NOPE = 1\n where ID = 1")));
    EXPECT_TRUE(Fra->MmoMessage->toPlainText().contains(QStringLiteral("NOPE")));
    // Block and position count from 0: block 1 is the second line, and position 7 is the N of NOPE
    // after three blanks and "set ".
    const QTextCursor caret = Fra->MmoSql->textCursor();
    EXPECT_EQ(caret.blockNumber(), 1);
    EXPECT_EQ(caret.positionInBlock(), 7);
    EXPECT_TRUE(Fra->ActCommit->isEnabled());
    EXPECT_TRUE(Fra->ActRollback->isEnabled());
    EXPECT_EQ(Entries(SqlHistory().FindDb(Path)).last(), QStringLiteral("update DATA\n   set NOPE = 1\n where ID = 1"));

    // A statement without rows reports the rows it changed.
    Run(QStringLiteral("  update DATA set NAME = NAME where ID <= 2  "));
    // The statement is reported without its outer blanks. Only the beginning is compared, because
    // the elapsed time differs from run to run.
    EXPECT_TRUE(Fra->MmoMessage->toPlainText().startsWith(
        QStringLiteral("OK:\n\nupdate DATA set NAME = NAME where ID <= 2\n\nAffected Rows: 2\nElapsed time: ")));
}

TEST_F(SqlEditor, EditingTheGridThenCommitting)
{
    Run(QStringLiteral("select ID, NAME, AMOUNT from DATA order by ID"));
    TFBTableModel *m = Fra->Model();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rowCount(), 250);
    Fra->ActCountRecords->trigger();
    EXPECT_EQ(Fra->BtnCount->text(), QStringLiteral("250 Rows"));

    EXPECT_TRUE(m->setData(m->index(0, 1), QStringLiteral("Edited")));
    // Row 1, column 2 is the AMOUNT of ID 2; the row deleted next, at index 2, is ID 3.
    Fra->GrdResult->setCurrentIndex(m->index(1, 2));
    Fra->ActSetNULL->trigger();
    Fra->GrdResult->setCurrentIndex(m->index(2, 0));
    Fra->ActNavDelete->trigger(); // the scripted box says OK
    Fra->GrdResult->setCurrentIndex(m->index(m->rowCount() - 1, 0));
    Fra->ActNavInsert->trigger();
    QApplication::processEvents();
    const int inserted = Fra->GrdResult->currentIndex().row();
    // Deleting one of 250 rows leaves indexes 0 to 248, so the row inserted at the end gets 249.
    ASSERT_EQ(inserted, 249);
    EXPECT_TRUE(m->setData(m->index(inserted, 0), 251));
    EXPECT_TRUE(m->setData(m->index(inserted, 1), QStringLiteral("New")));
    Fra->ActNavPost->trigger();
    // Posting writes the row to the database but leaves the transaction open; the commit is a step
    // of its own.
    EXPECT_TRUE(Fra->ActCommit->isEnabled());

    TBoxes::Answers2 = {-1};
    Fra->ActCommit->trigger();
    EXPECT_FALSE(Fra->ActCommit->isEnabled());
    Form->close();
    Db->Disconnect();
    const QString out = Isql(QStringLiteral("set list on;\nselect list(ID || ':' || coalesce(NAME, '-') || ':' || "
                                            "coalesce(AMOUNT, 'null'), ' ') as L from (select * from DATA where ID <= 3 "
                                            "or ID > 250 order by ID);\n"));
    // ID 3 is missing because it was deleted, and 251 has a null amount because none was entered.
    EXPECT_TRUE(out.contains(QStringLiteral("1:Edited:0.50 2:Name 2 'q':null 251:New:null"))) << out.toStdString();
}

TEST_F(SqlEditor, ReadOnlyResultsClosingAndLostConnection)
{
    Run(QStringLiteral("select d.ID, o.NAME from DATA d join DATA o on o.ID = d.ID order by d.ID"));
    ASSERT_EQ(Fra->Model()->rowCount(), 250);
    // A join cannot be written back, so its cells are not editable and inserting is disabled.
    // Setting NULL can still be triggered and has to explain itself in a box.
    EXPECT_FALSE(Fra->Model()->flags(Fra->Model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Fra->ActNavInsert->isEnabled());
    Fra->GrdResult->setCurrentIndex(Fra->Model()->index(0, 1));
    Fra->ActSetNULL->trigger();
    ASSERT_FALSE(TBoxes::Shown.isEmpty());
    EXPECT_TRUE(TBoxes::Shown.last().startsWith(QStringLiteral("This result cannot be changed")));

    // Closing with an open transaction asks; Cancel keeps the window, Rollback closes it.
    Run(QStringLiteral("delete from DATA where ID = 1"));
    ASSERT_TRUE(Fra->TransActive());
    // The answers stand for the buttons in order: -1 commits, -2 rolls back and -3 cancels. After
    // the cancel the transaction is still open, so the second close asks again.
    TBoxes::Answers2 = {-3};
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(TBoxes::Shown.last(),
              QStringLiteral("Transaction still open|The Transaction is still open. How do you want to proceed?"));
    TBoxes::Answers2 = {-2};
    EXPECT_TRUE(Form->close());
    QApplication::processEvents();
    EXPECT_EQ(Form, nullptr);
    EXPECT_EQ(Table(QStringLiteral("select count(*) from DATA")), QStringList({"250"}));

    // The main window disconnects: the next command reports it instead of failing.
    Open();
    Run(QStringLiteral("delete from DATA where ID = 1"));
    Db->Disconnect();
    TBoxes::Shown.clear();
    Run(QStringLiteral("select * from DATA"));
    ASSERT_EQ(TBoxes::Shown.size(), 1);
    EXPECT_TRUE(TBoxes::Shown[0].startsWith(QStringLiteral("The connection to the database was closed")));
    EXPECT_FALSE(Fra->ActCommit->isEnabled());
    EXPECT_TRUE(Form->close()); // nothing left to ask about
    // The delete was never committed, so it ended with the connection and all 250 rows remain.
    EXPECT_EQ(Table(QStringLiteral("select count(*) from DATA")), QStringList({"250"}));
}

// A program that ends (SIGTERM) closes the editor without the question and keeps nothing of
// its open transaction.
TEST_F(SqlEditor, EndingProgramRollsBackWithoutAsking)
{
    Run(QStringLiteral("delete from DATA where ID <= 10"));
    ASSERT_TRUE(Fra->TransActive());
    SetProgramEnding(true);
    auto reset = qScopeGuard([] { SetProgramEnding(false); });
    TBoxes::Shown.clear();
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(TBoxes::Shown.isEmpty()) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Table(QStringLiteral("select count(*) from DATA")), QStringList({"250"}));
}

TEST_F(SqlEditor, Exports)
{
    Run(QStringLiteral("select ID, NAME, AMOUNT, MEMO from DATA where ID <= 3 order by ID"));
    ASSERT_EQ(Fra->Model()->rowCount(), 3);

    // The clipboard table export: every cell, NULL empty, no "Export finished." box.
    TBoxes::Shown.clear();
    Fra->ActCopy->trigger();
    EXPECT_TRUE(TBoxes::Shown.isEmpty());
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("ID\tNAME\tAMOUNT\tMEMO"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2\t\"Name 2 'q'\"\t1\t"))) << lines[2].toStdString();

    // The spreadsheet goes to the desktop's spreadsheet application.
    QStringList opened;
    // Files to be opened are only recorded, so no application starts during the test. The former
    // opener is put back after the last export.
    const TShellOpener saved = SetShellOpener([&opened](const QString &Target) {
        opened << Target;
        return true;
    });
    Fra->ActExportExcel->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".xlsx")));
    // As a spreadsheet program reads it: the header, then the amounts with a decimal point.
    const TXlsxSheet sheet = ReadXlsx(opened[0]).Sheets.value(0);
    EXPECT_EQ(sheet.Cells.value(QStringLiteral("C1")).Value, QStringLiteral("AMOUNT"));
    // Row 1 holds the header, so C2 belongs to ID 1 (0.5) and C4 to ID 3 (1.5).
    EXPECT_EQ(sheet.Cells.value(QStringLiteral("C2")).Value, QStringLiteral("0.5"));
    EXPECT_EQ(sheet.Cells.value(QStringLiteral("C4")).Value, QStringLiteral("1.5"));
    opened.clear();

    // Cancelling the table name after choosing the file writes nothing and keeps the clipboard.
    const QString dir = TestEnv::NewTempDir(QStringLiteral("script"));
    const QString file = dir + QStringLiteral("/update.sql");
    QApplication::clipboard()->setText(QStringLiteral("before"));
    auto chooseFile = [file] { AcceptFileDialog(file); };
    chooseFile();
    WhenModal<TFrmQueryValue>([](TFrmQueryValue *d) { d->BtnCancel->click(); });
    TBoxes::Shown.clear();
    Fra->ActExportSqlUpdateFile->trigger();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(TBoxes::Shown.isEmpty());
    WhenModal<TFrmQueryValue>([](TFrmQueryValue *d) { d->BtnCancel->click(); });
    Fra->ActExportSqlInsertClipboard->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // An UPDATE script keyed by ID over all rows: one line per row, "commit;" every 100 rows;
    // replayed by isql-fb it restores the rows.
    Run(QStringLiteral("select ID, NAME, AMOUNT from DATA order by ID"));
    chooseFile();
    WhenModal<TFrmQueryValue>([](TFrmQueryValue *d) {
        d->EdtText->setText(QStringLiteral("DATA"));
        d->BtnOK->click();
        // The table name and the key columns are asked for by two dialogs of the same class. The
        // second handler is registered only after the first dialog was accepted, so that it meets
        // the second one.
        WhenModal<TFrmQueryValue>([](TFrmQueryValue *k) {
            QList<QListWidgetItem *> id = k->LstCheckbox->findItems(QStringLiteral("ID"), Qt::MatchExactly);
            ASSERT_EQ(id.size(), 1);
            id[0]->setCheckState(Qt::Checked);
            k->BtnOK->click();
        });
    });
    TBoxes::Answers2 = {-1}; // "Show"
    Fra->ActExportSqlUpdateFile->trigger();
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_FALSE(TBoxes::Shown.isEmpty());
    EXPECT_TRUE(TBoxes::Shown.last().startsWith(QStringLiteral("Export finished.|Created File: ") + file));
    EXPECT_EQ(opened, QStringList({file}));
    SetShellOpener(saved);
    const QByteArray script = TestEnv::GetFile(file);
    ASSERT_TRUE(script.startsWith("\xEF\xBB\xBF"));
    // The search text begins with a line break, which the first update lacks when it directly
    // follows the three-byte UTF-8 mark. It is added separately, giving 249 + 1 = 250.
    EXPECT_EQ(script.count("\r\nupdate DATA set ") + (script.mid(3).startsWith("update DATA set ") ? 1 : 0), 250);
    // Commits follow rows 100 and 200, and a last one covers the remaining 50.
    EXPECT_EQ(script.count("commit;"), 3);
    EXPECT_TRUE(script.contains(" where ID = 250;\r\n"));

    Form->close();
    // Every row is spoiled first, so the count of 250 below can come only from the replayed
    // script.
    Db->ExecuteImmediate(QStringLiteral("update DATA set NAME = 'x', AMOUNT = 0"));
    Db->Disconnect();
    // The three bytes of the UTF-8 mark are cut off, so that the input begins with the first
    // statement.
    Isql(QString::fromUtf8(script.mid(3)));
    EXPECT_EQ(Table(QStringLiteral("select count(*) from DATA where NAME = 'Name ' || ID || ' ''q''' and AMOUNT = ID * 0.5")),
              QStringList({"250"}));
}
