// The database login dialog, driven like a user would.

#include "vitalog/core/UntDMMainStartup.h"
#include "support/VitalogStart.h"
#include "vitalog/core/FrmABILogin.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace VitalogTest;

// Sets the language before each test, since the tests compare messages, titles and notes literally
// with their English wording.
class LoginDialog : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        DmLangQvu_NX(); // resources
        NewDataModule()->siLangDispatcher()->SetActiveLanguage(2);
    }
};

TEST_F(LoginDialog, CheckControlsRefusesTheFirstEmptyValue)
{
    // The values are checked in the order server, file, user, password. The third row leaves both
    // user and password empty and expects only the user message. Blanks alone count as empty,
    // while blanks around a value are accepted, as the last row shows.
    const struct
    {
        const char *Server, *File, *User, *Password;
        const char *Message;
        const char *Focus;
    } cases[] = {
        {"", "db.fdb", "sysdba", "pw", "Please enter server name.", "EdtServerName"},
        {"host", " ", "sysdba", "pw", "Please enter database file.", "EdtDBFile"},
        {"host", "db.fdb", "", "", "Please enter user name.", "EdtUserName"},
        {"host", "db.fdb", "sysdba", "   ", "Please enter password.", "EdtPassword"},
        {" host", "db.fdb ", "sysdba", " pw ", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Message ? c.Message : "all there");
        TFrmABILogin form;
        form.show();
        // Qt reports a focus widget only for the active window; without this the focus check below
        // would have no widget to ask.
        QApplication::setActiveWindow(&form);
        // SetControls takes the password before the user, unlike the table above. Execute has yet
        // another order: server, info, password, user, file. All are strings, so the compiler
        // won't notice a mix-up.
        form.SetControls(c.Server, c.File, "info", c.Password, c.User);
        Boxes().clear();
        const bool ok = form.CheckControls();
        EXPECT_EQ(ok, c.Message == nullptr);
        if (c.Message) {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, c.Message);
            EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.Focus);
        } else {
            EXPECT_TRUE(Boxes().isEmpty());
        }
    }
}

TEST_F(LoginDialog, ExecuteGivesBackTheValuesOnlyOnLogin)
{
    // Execute both reads and writes these variables: they prefill the edits and receive the values
    // after a login.
    QString server = "old", password = "pw", user = "u", file = "f.fdb";
    // OK: the values come back untrimmed.
    AnswerModal([](QWidget *w) {
        auto *form = qobject_cast<TFrmABILogin *>(w);
        // A failed ASSERT leaves only this lambda, not the test around it.
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Login");
        EXPECT_EQ(form->EdtServerName->text(), "old");
        EXPECT_EQ(form->EdtPassword->echoMode(), QLineEdit::Password);
        form->EdtServerName->setText(" dbhost ");
        form->BtnLogin->click();
    });
    EXPECT_EQ(TFrmABILogin::Execute(nullptr, server, "failure", password, user, file), IDOK);
    EXPECT_EQ(server, " dbhost ");
    EXPECT_EQ(password, "pw");

    // Esc, the close button and Cancel all cancel and change nothing.
    for (int way = 0; way < 3; ++way) {
        AnswerModal([way](QWidget *w) {
            auto *form = qobject_cast<TFrmABILogin *>(w);
            ASSERT_NE(form, nullptr);
            form->EdtServerName->setText("changed");
            if (way == 0)
                QTest::keyClick(form, Qt::Key_Escape);
            else if (way == 1)
                form->close();
            else
                form->BtnCancel->click();
        });
        EXPECT_EQ(TFrmABILogin::Execute(nullptr, server, "failure", password, user, file), IDCANCEL) << way;
        // The value is still the one from the OK run above, so "changed" was typed into the dialog
        // but not handed back.
        EXPECT_EQ(server, " dbhost ");
    }
}

TEST_F(LoginDialog, InfoShowsTheFailureAndNoPasswordHint)
{
    TFrmABILogin form;
    form.SetControls("host", "db.fdb", "connection refused", "", "sysdba");
    form.BtnInfo->click();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Login failed");
    EXPECT_EQ(Boxes()[0].Text2, "connection refused");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
    // The notes are hints for user and file; the password has none, and no edit is prefilled.
    EXPECT_EQ(form.LblUserNameNote->text(), "(Default: sysdba)");
    for (QLabel *label : form.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(ServerAdminPassword())) << label->objectName().toStdString();
    EXPECT_TRUE(form.EdtPassword->text().isEmpty());
}

TEST_F(LoginDialog, DatabaseFilePicker)
{
    const QString folder = CommonAppDataFolder() + "Orvana/VitalogNX";
    QDir().mkpath(folder);
    // The file has to exist: canonicalFilePath gives an empty string for a missing one, and the
    // comparison at the end would then say nothing about the choice.
    QFile db(folder + "/other.fdb");
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();

    TFrmABILogin form;
    EXPECT_EQ(form.DlgOpen->nameFilters(), QStringList({"Firebird database (*.fdb)"}));
    AnswerModal([&](QWidget *w) {
        auto *picker = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(QDir(picker->directory()).canonicalPath(), QDir(folder).canonicalPath());
        // The picker proposes vitalog.fdb by name, although this test creates only other.fdb.
        EXPECT_EQ(picker->selectedFiles().value(0), folder + "/vitalog.fdb");
        // This is the name edit inside Qt's own file dialog; a native dialog of the platform would
        // have no such child.
        auto *name = picker->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("other.fdb");
        // done is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so QFileDialog's own version still runs.
        static_cast<QDialog *>(picker)->done(QDialog::Accepted);
    });
    form.BtnDBFile->click();
    EXPECT_EQ(QFileInfo(form.EdtDBFile->text()).canonicalFilePath(), QFileInfo(db).canonicalFilePath());
}
