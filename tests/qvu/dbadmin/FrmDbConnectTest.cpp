// The connect dialog: first attempt, countdown with the test clock, cancel, retry at once, and a
// database file that appears while the dialog waits.
#include "qvu/dbadmin/QvuFrmDbConnect.h"
#include "qvu/dbadmin/QvuIbc.h"

#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

// Answers each attempt from a script (true connects) and records what the window showed.
class TScriptedDb : public TDbIbc
{
public:
    // Consumed from the front, one entry per attempt; once the list is empty, an attempt fails.
    // The fields are mutable because ConnectDatabase is const.
    mutable QList<bool> Answers;
    mutable QStringList LabelsDuringAttempt;
    mutable QStringList Passwords;
    // Not owned, and null until SetUp has built the form; without it an attempt records its
    // password but no label.
    mutable TFrmDbConnect *Form = nullptr;

    bool ConnectDatabase(const QString &, const QString &, const QString &, const QString &, const QString &Password,
                         const QString &, const QString &, const QString &, const QString &, TFBConnection *,
                         TFBTransaction *, QString &ErrMsg) const override
    {
        // One entry is added per attempt, so the tests also read the size of this list as the
        // number of attempts made.
        Passwords << Password;
        if (Form)
            LabelsDuringAttempt << Form->LblVersuch->text() + (Form->BtnCancel->isVisible() ? "|cancel" : "|no cancel");
        const bool ok = Answers.isEmpty() ? false : Answers.takeFirst();
        // The blanks at both ends must be gone in the dialog while the empty line before the code
        // stays; CountsDownAndRetries compares the trimmed text.
        if (!ok)
            ErrMsg = QStringLiteral("  connection refused\r\n\r\n335544721  ");
        return ok;
    }
};

// The test clock in milliseconds, at namespace scope so that the clock lambda can read it without
// a capture.
qint64 FakeNow = 0;

struct FrmDbConnectDialog : ::testing::Test
{
    // Declared before Form and so destroyed after it, because the form calls this object through
    // the pointer given to Init.
    TScriptedDb Db;
    std::unique_ptr<TFrmDbConnect> Form;

    void SetUp() override
    {
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        FakeNow = 1000000;
        // The clock is replaced before the form is built, so the form does not start out with real
        // time.
        TFrmDbConnect::SetClock([] { return FakeNow; });
        Form = std::make_unique<TFrmDbConnect>(nullptr);
        Db.Form = Form.get();
    }
    void TearDown() override
    {
        TFrmDbConnect::SetClock({});
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    }
    void Start()
    {
        Form->Init(&Db, QStringLiteral("srv/3051"), QStringLiteral("/db/x.fdb"), QStringLiteral("SYSDBA"), QString(),
                   QStringLiteral("secret"), QStringLiteral("UTF8"), QString(), QStringLiteral("3"), QString(), nullptr,
                   nullptr, 10);
        // open() returns at once, unlike exec(), so the test keeps control; processing the pending
        // events lets the first attempt finish before Start returns.
        Form->open();
        QCoreApplication::processEvents();
    }
    void Tick(int seconds = 1)
    {
        // The clock moves first, then the timer handler is called directly, so a wait of ten
        // seconds takes no real time. Tick(3) is a single handler call that finds three seconds
        // gone.
        FakeNow += seconds * 1000;
        Form->TimerTimer();
    }
};

} // namespace

TEST_F(FrmDbConnectDialog, FirstAttemptConnectsAndCloses)
{
    Db.Answers = {true};
    Start();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->LblVersuch->text(), QString());
    // The recorded text is an empty label plus the marker: during the first attempt neither an
    // attempt number nor the cancel button is shown.
    EXPECT_EQ(Db.LabelsDuringAttempt, QStringList{"|no cancel"});
    EXPECT_EQ(Form->LblAction->text(), QStringLiteral("Connect to Firebird database"));
    EXPECT_EQ(Form->LblDb->text(), QStringLiteral("srv/3051:/db/x.fdb"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Connecting to Database"));
    EXPECT_EQ(Form->size(), QSize(411, 430));
}

TEST_F(FrmDbConnectDialog, CountsDownAndRetries)
{
    Db.Answers = {false, false, true};
    Start();
    ASSERT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->StaLastError->isVisible());
    EXPECT_EQ(Form->LblLastError->text(), QStringLiteral("connection refused\r\n\r\n335544721"));
    EXPECT_TRUE(Form->BtnCancel->isVisible());
    QStringList shown{Form->LblVersuch->text()};
    // Nine ticks give ten texts, from "10 seconds" at index 0 to the singular "1 second" at index
    // 9; the tick after the loop starts attempt 2.
    for (int i = 0; i < 9; ++i) {
        Tick();
        shown << Form->LblVersuch->text();
    }
    EXPECT_EQ(shown.first(), QStringLiteral("Next attempt in 10 seconds"));
    EXPECT_EQ(shown[1], QStringLiteral("Next attempt in 9 seconds"));
    EXPECT_EQ(shown.last(), QStringLiteral("Next attempt in 1 second"));
    EXPECT_EQ(Db.Passwords.size(), 1);
    Tick();
    EXPECT_EQ(Db.Passwords.size(), 2);
    EXPECT_EQ(Db.LabelsDuringAttempt.last(), QStringLiteral("Attempt 2|no cancel"));
    EXPECT_EQ(Form->LblVersuch->text(), QStringLiteral("Next attempt in 10 seconds")) << "the wait starts again";

    // A double click tries at once; this attempt connects.
    QTest::mouseDClick(Form->LblVersuch, Qt::LeftButton);
    EXPECT_EQ(Db.LabelsDuringAttempt.last(), QStringLiteral("Attempt 3|no cancel"));
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_FALSE(Form->LblLastError->text().contains(QLatin1String("secret")));
}

TEST_F(FrmDbConnectDialog, CancelDuringTheWaitStopsAtOnce)
{
    // The second answer would connect and add another password if the 20 seconds after the cancel
    // still led to an attempt.
    Db.Answers = {false, true};
    Start();
    Tick(3);
    QTest::mouseClick(Form->BtnCancel, Qt::LeftButton);
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    Tick(20);
    EXPECT_EQ(Db.Passwords.size(), 1);
}

TEST_F(FrmDbConnectDialog, CopiesTheErrorMessage)
{
    Db.Answers = {false};
    Start();
    // Static, so that the lambda below can write to it without capturing anything.
    static QString reported;
    const TMsgBoxProc saved = MsgBoxProc;
    auto restore = qScopeGuard([&] { MsgBoxProc = saved; });
    MsgBoxProc = [](const QString &text, unsigned, QWidget *) {
        reported = text;
        return IDOK;
    };
    Form->MnuCopyErrMsg->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Form->LblLastError->text());
    EXPECT_EQ(reported, QStringLiteral("The error message has been copied to the clipboard."));
    Form->BtnCancelClick();
}

// A database that appears during the wait is connected by the next attempt, on the real class.
TEST(FrmDbConnect, ConnectsOnceTheFileAppears)
{
    const QString path = TestDb::NewLocalPath(QStringLiteral("appears"));
    TFrmDbConnect form(nullptr);
    form.Init(TDbIbc::Class(), QString(), path, QStringLiteral("SYSDBA"), QString(), QString(), QStringLiteral("UTF8"),
              GetFbClientLibrary(), QStringLiteral("3"), QStringLiteral("CSFALLBACK=ISO8859_1"), nullptr, nullptr, 10);
    form.open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.isVisible());
    EXPECT_FALSE(form.LblLastError->text().isEmpty());
    {
        // The database is built under another name and closed before the rename, so the awaited
        // path goes from missing to complete in one step.
        const QString other = TestDb::NewLocalPath(QStringLiteral("made"));
        TFBConnection db;
        db.SetDatabase(other);
        db.CreateDatabase();
        db.Disconnect();
        ASSERT_TRUE(QFile::rename(other, path));
    }
    // Init got no connection, so a successful attempt makes the shared default one; the guard
    // releases it even when an assertion ends the test early.
    auto disconnect = qScopeGuard([] { IbcDisconnectDefault(); });
    form.LblVersuchDblClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_NE(TDbIbc::Class()->DefaultConnection(), nullptr);
    EXPECT_TRUE(TDbIbc::Class()->DefaultConnection()->Connected());
}
