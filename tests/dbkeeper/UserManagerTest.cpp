// Recent connections and the server user manager with its dialogs.
#include "dbkeeper/Bib.h"
#include "dbkeeper/UntFrmSysdbaPassword.h"
#include "dbkeeper/UntFrmUser.h"
#include "dbkeeper/UntFrmUserDbData.h"
#include "dbkeeper/UntFrmUserManager.h"

#include "DbkeeperTestSupport.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace DbkeeperTest;

namespace {

// Checks the list of recent connections, the login and user dialogs, and the user manager, the
// last of these against a live Firebird server. Tests that need the server begin with
// QVU_REQUIRE_FB_SERVER; those that add users on the shared one put the process id in the names
// and delete the users in scope guards. A modal dialog blocks its caller, so its answers are
// registered with WhenModal before the call that opens it. TBoxes stands in for message boxes:
// Shown collects their texts, Answers2 supplies the replies. Password changes are confirmed from
// outside the manager by a separate isql-fb process.
QString UniqueUser(const char *Base)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(Base)).arg(::getpid());
}

// Whether a user logs in with a password (isql-fb, the password through ISC_PASSWORD).
bool IsqlLogin(const QString &Host, const QString &User, const QString &Password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the system environment, so isql-fb still finds its path and libraries,
    // and the password stays out of the argument list.
    env.insert(QStringLiteral("ISC_USER"), User);
    env.insert(QStringLiteral("ISC_PASSWORD"), Password);
    p.setProcessEnvironment(env);
    // Error texts may arrive on stderr; merging the channels lets the single readAll below see
    // them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), Host + QStringLiteral(":/nonexistent/login-check.fdb")});
    // Without the quit and the closed input, isql-fb would stay at its prompt after the failed
    // connect, until the 30 second wait runs out.
    p.write("quit;\n");
    p.closeWriteChannel();
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAll());
    // A wrong password is refused at login; a right one gets as far as the missing file.
    return !out.contains(QLatin1String("user name and password are not defined"));
}

// Types the text key by key (any characters, umlauts too).
void Type(QWidget *Target, const QString &Text)
{
    // sendEvent delivers before it returns and takes no ownership, so the events can live on the
    // stack. They go straight to the widget, which therefore needs no focus and not even a visible
    // window. The character travels as the event's text, with no key code behind it.
    for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Target, &release);
    }
}

// Switches the program to language 2 for one scope and back to 1 at its end, also when an ASSERT
// leaves the test early. Tests without it expect German texts, such as the login title or
// "Datenbankfehler". It must be declared before the dialogs whose texts are compared in English.
struct TEnglish
{
    TEnglish() { DmLangQvu()->LangDisp()->SetActiveLanguage(2); }
    ~TEnglish() { DmLangQvu()->LangDisp()->SetActiveLanguage(1); }
};

} // namespace

TEST(RecentConnections, PutLoadAndCache)
{
    InitAppSettings(DbkeeperRegKey);
    // Declared before the lists, so the settings are freed after them, on an early return too.
    auto free = qScopeGuard([] { FreeAppSettings(); });
    TMruList list;
    list.LoadFromProfile();
    // The store may still hold entries of an earlier run; the counts below start from zero.
    list.Clear();
    list.Put(QStringLiteral("srv:C:\\DB\\X.FDB"), QStringLiteral("SYSDBA"), QStringLiteral("secret-1"), QString());
    list.Put(QStringLiteral("other:/data/a.fdb"), QStringLiteral("JOHN"), QStringLiteral("pw"), QStringLiteral("READER"));
    // Differs from the first entry only in case, and a path with backslashes compares without
    // case. So it replaces that entry and moves to the front: the count is 2, not 3, and the new
    // spelling and user name are kept.
    list.Put(QStringLiteral("SRV:c:\\db\\x.fdb"), QStringLiteral("ANNA"), QStringLiteral("secret-2"), QStringLiteral("R"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Entry(0)->FDatabase, QStringLiteral("SRV:c:\\db\\x.fdb"));
    EXPECT_EQ(list.Entry(0)->FUsername, QStringLiteral("ANNA"));
    // The role is appended only when there is one: "JOHN as READER" here, plain "JOHN" for the
    // entry put without a role below.
    EXPECT_EQ(list.Entry(1)->DisplayName(), QStringLiteral("other:/data/a.fdb\tJOHN as READER"));
    // Paths with "/" compare exactly.
    list.Put(QStringLiteral("other:/Data/A.fdb"), QStringLiteral("JOHN"), QStringLiteral("pw"), QString());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Entry(0)->DisplayName(), QStringLiteral("other:/Data/A.fdb\tJOHN"));
    for (int i = 0; i < 10; ++i)
        list.Put(QStringLiteral("/db/%1.fdb").arg(i), QStringLiteral("U"), QString(), QString());
    // Three entries plus ten new ones would be 13, but the list keeps the ten newest. /db/9.fdb is
    // then at index 0 and /db/0.fdb at index 9; the three earlier ones have dropped out.
    EXPECT_EQ(list.Count(), 10);
    EXPECT_EQ(list.Entry(9)->FDatabase, QStringLiteral("/db/0.fdb"));

    TMruList again;
    // No save was called: Put itself writes to the profile, and a second list reads it from there.
    again.LoadFromProfile();
    ASSERT_EQ(again.Count(), 10);
    EXPECT_EQ(AppRegSettings()->RdInteger(QStringLiteral("MRU\rCount\r0")), 10);
    list.Put(QStringLiteral("srv/3051:/x.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("geheim-3051"), QString());
    again.LoadFromProfile();
    EXPECT_EQ(again.Entry(0)->FPassword, QStringLiteral("geheim-3051"));

    // The store is private to the user and holds no password in clear.
    const QString file = RegistryRootFileName(hkCurrentUser);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask strips the file type bits from st_mode; 0600 leaves reading and writing to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are searched for the password that LoadFromProfile has just returned, so the
    // entry is known to have been stored.
    EXPECT_FALSE(f.readAll().contains("geheim-3051"));

    // The key is the part before the colon that ends the server name, with the port kept:
    // "srv/3051:/db/x.fdb" gives "srv/3051". A plain path has no server part and counts as
    // localhost; an alias such as "srv:employee" works like a path.
    EXPECT_EQ(ServerKey(QStringLiteral("/db/x.fdb")), QStringLiteral("localhost"));
    EXPECT_EQ(ServerKey(QStringLiteral("srv/3051:/db/x.fdb")), QStringLiteral("srv/3051"));
    EXPECT_EQ(ServerKey(QStringLiteral("srv:employee")), QStringLiteral("srv"));
    SysdbaPasswordCache().SetItem(QStringLiteral("MYSERVER/3051"), QStringLiteral("pw"));
    // Stored in upper case and found in lower case: server names are looked up without regard to
    // case.
    EXPECT_EQ(SysdbaPasswordCache().GetItem(QStringLiteral("myserver/3051")), QStringLiteral("pw"));
    EXPECT_EQ(DefaultSysdbaPassword(), QStringLiteral("quillfen"));
}

// The login to the security database is wide enough for its whole German title, beside the
// title bar's buttons.
TEST(UserDialogs, LoginShowsItsWholeTitle)
{
    TFrmUserDbData login;
    login.show();
    // Lets the pending show and layout events run, so that width() is the size on the screen.
    QCoreApplication::processEvents();
    EXPECT_EQ(login.windowTitle(), QStringLiteral("Anmeldung an der Benutzerdatenbank"));
    QFont bold = login.font();
    // The title is measured in the dialog's own font made bold, as an estimate of the title bar's
    // font; the 100 pixels on top are for the buttons.
    bold.setBold(true);
    EXPECT_GE(login.width(), QFontMetrics(bold).horizontalAdvance(login.windowTitle()) + 100);
}

TEST(UserDialogs, ChecksOfTheDialogs)
{
    TEnglish english;
    TBoxes boxes;
    // The login dialog stays open on an empty server; the label fills the default password.
    TFrmUserDbData login;
    login.show();
    login.BtnOK->click();
    EXPECT_TRUE(login.isVisible());
    // value(0) gives an empty string when no box came, so a missing message fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(TBoxes::Shown.value(0), QStringLiteral("Please enter the name or IP address of the Firebird database server."));
    login.EdtServer->setText(QStringLiteral("srv"));
    login.BtnOK->click();
    // Shown is not cleared between the two clicks, so the second message is at index 1.
    EXPECT_EQ(TBoxes::Shown.value(1), QStringLiteral("Please enter the SYSDBA password of the server."));
    // The label is looked up by its object name; renaming it in the form would break this line.
    QTest::mouseDClick(login.findChild<QWidget *>(QStringLiteral("StaPassword")), Qt::LeftButton);
    EXPECT_EQ(login.EdtPassword->text(), QStringLiteral("quillfen"));
    login.BtnOK->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);

    // Umlauts are refused in names before Firebird 1.5, and always in the user name.
    TFrmUser user;
    user.SetControls(QString(), QString(), QString(), QString(), false);
    user.show();
    // Typed rather than set, because the refusal works on single key presses.
    Type(user.EdtFirstName, QStringLiteral("J\u00fcrgen"));
    EXPECT_EQ(user.EdtFirstName->text(), QStringLiteral("Jrgen"));
    Type(user.EdtUserName, QStringLiteral("m\u00fcller"));
    EXPECT_EQ(user.EdtUserName->text(), QStringLiteral("MLLER"));
    TFrmUser umlauts;
    umlauts.SetControls(QString(), QString(), QString(), QString(), true);
    Type(umlauts.EdtFirstName, QStringLiteral("J\u00fcrgen"));
    EXPECT_EQ(umlauts.EdtFirstName->text(), QStringLiteral("J\u00fcrgen"));

    struct TCase
    {
        const char *name, *pw1, *pw2;
        const char *message;
    };
    // Each row breaks one rule and meets the others, so the first box must be the one named. Two
    // empty passwords, for example, match each other and get as far as the request to enter one.
    const TCase cases[] = {
        {"X", "a", "b", "The two passwords don't match"},
        {"X", "", "", "Please enter the password (two times)"},
        {"", "pw", "pw", "Please enter the user name"},
        {"X", "pw word", "pw word", "The password should not contain space characters.\nPlease select another password."},
    };
    for (const TCase &c : cases) {
        // Shown is shared by all the boxes; cleared here, index 0 belongs to this row.
        TBoxes::Shown.clear();
        TFrmUser dlg;
        dlg.SetControls(QString(), QString(), QString(), QString(), true);
        dlg.show();
        dlg.EdtUserName->setText(QString::fromLatin1(c.name));
        QTest::keyClicks(dlg.EdtPassword1, QString::fromLatin1(c.pw1));
        QTest::keyClicks(dlg.EdtPassword2, QString::fromLatin1(c.pw2));
        dlg.BtnOK->click();
        EXPECT_TRUE(dlg.isVisible()) << c.message;
        EXPECT_EQ(TBoxes::Shown.value(0), QString::fromLatin1(c.message));
    }

    // The SYSDBA password dialog: show and hide, and two different new passwords asked again.
    TFrmSysdbaPassword sysdba;
    sysdba.show();
    EXPECT_EQ(sysdba.BtnShowPassword->text(), QStringLiteral("Show"));
    sysdba.BtnShowPassword->click();
    EXPECT_EQ(sysdba.BtnShowPassword->text(), QStringLiteral("Hide"));
    EXPECT_EQ(sysdba.EdtPassword->echoMode(), QLineEdit::Normal);
    sysdba.EdtPassword->setText(QStringLiteral("one"));
    sysdba.EdtPasswordTwo->setText(QStringLiteral("two"));
    TBoxes::Shown.clear();
    sysdba.BtnOK->click();
    EXPECT_TRUE(sysdba.isVisible());
    // After a mismatch the entry is emptied, so the new password has to be typed again.
    EXPECT_TRUE(sysdba.EdtPassword->text().isEmpty());
    EXPECT_TRUE(TBoxes::Shown.value(0).startsWith(QLatin1String("The two new passwords don't match")));
}

TEST(UserManager, UsersOnTheServer)
{
    QVU_REQUIRE_FB_SERVER();
    TEnglish english;
    TBoxes boxes;
    const QString host = TestDb::ServerHost();
    const QString password = TestDb::ServerPassword();

    // Without server the login dialog offers "localhost".
    QString offered;
    // Must stand before Execute, which returns only when the login dialog closes. The callback
    // notes the offered server and rejects the dialog, which ends the call.
    WhenModal<TFrmUserDbData>([&](TFrmUserDbData *d) {
        offered = d->EdtServer->text();
        d->reject();
    });
    TFrmUserManager::Execute(QStringLiteral("/db/x.fdb"), QStringLiteral("pw"));
    EXPECT_EQ(offered, QStringLiteral("localhost"));

    TFrmUserManager manager(host, password);
    // Everything below needs the connection, so the test stops here on failure and prints the
    // boxes shown so far.
    ASSERT_TRUE(manager.Open()) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(SysdbaPasswordCache().GetItem(host), password);
    EXPECT_TRUE(manager.LblSecurityDb->text().startsWith(host + QLatin1Char(':')));
    EXPECT_TRUE(manager.LblServerVersion->text().contains(QLatin1String("3.0")));

    const QString name = UniqueUser("MGR");
    // The test deletes the user itself at its end, so this second deletion may be refused with an
    // exception, which must not leave the guard's destructor. Declared after the manager, the
    // guard runs while the manager still exists.
    auto cleanup = qScopeGuard([&] {
        try {
            manager.SecDb()->DeleteUser(name);
        } catch (...) {
        }
    });
    // A new user with a 12-character password logs in with all 12, not with the first 8.
    WhenModal<TFrmUser>([&](TFrmUser *d) {
        d->EdtUserName->setText(name);
        d->EdtFirstName->setText(QStringLiteral("J\u00fcrgen"));
        d->EdtPassword1->setText(QStringLiteral("twelve-chars"));
        d->EdtPassword2->setText(QStringLiteral("twelve-chars"));
        d->BtnOK->click();
    });
    manager.BtnNewClick();
    // After the dialog closes, the grid has the new user focused; column 0 is the user name.
    EXPECT_EQ(manager.ViewUsers->GetCell(manager.ViewUsers->FocusedRecordIndex(), 0).toString(), name);
    EXPECT_EQ(manager.SecDb()->GetUserInfo(name).FirstName, QStringLiteral("J\u00fcrgen"));
    EXPECT_TRUE(IsqlLogin(host, name, QStringLiteral("twelve-chars")));
    // "twelve-c" is the first eight characters of the password. Firebird's legacy authentication
    // ignores whatever follows the eighth, so with it this login would succeed.
    EXPECT_FALSE(IsqlLogin(host, name, QStringLiteral("twelve-c")));

    // Editing with untouched password fields changes only the names.
    WhenModal<TFrmUser>([&](TFrmUser *d) {
        EXPECT_TRUE(d->EdtPassword1->text().isEmpty());
        // Either way of locking the name is accepted, disabled or read-only; it fails only if the
        // name could be edited.
        EXPECT_FALSE(d->EdtUserName->isEnabled() && !d->EdtUserName->isReadOnly());
        d->EdtLastName->setText(QStringLiteral("Berg"));
        d->BtnOK->click();
    });
    manager.BtnEditClick();
    EXPECT_EQ(manager.SecDb()->GetUserInfo(name).LastName, QStringLiteral("Berg"));
    EXPECT_TRUE(IsqlLogin(host, name, QStringLiteral("twelve-chars")));

    // Copy: one line per user, each value followed by a tab.
    manager.BtnCopyClick();
    // The text ends with a line break, which would give an empty last piece; skipping it makes the
    // size equal the number of users.
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), manager.ViewUsers->RecordCount());
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(QLatin1Char('\t'))) << line.toStdString();
    EXPECT_TRUE(lines.contains(name + QStringLiteral("\tJ\u00fcrgen\tBerg\t")));

    // SYSDBA cannot be deleted; another user is asked for once and deleted.
    manager.FillGrid(QStringLiteral("SYSDBA"));
    TBoxes::Shown.clear();
    manager.BtnDelClick();
    // The whole list is compared: there is just the refusal, with no question before it.
    EXPECT_EQ(TBoxes::Shown, QStringList{"Unable to delete the SYSDBA user."});
    manager.FillGrid(name);
    TBoxes::Shown.clear();
    // The reply -1 confirms the question; it has to be set before the click, as the box is
    // answered inside it.
    TBoxes::Answers2 = {-1};
    manager.BtnDelClick();
    EXPECT_EQ(TBoxes::Shown.size(), 1);
    // For a user that does not exist, GetUserInfo returns an empty record instead of throwing.
    EXPECT_TRUE(manager.SecDb()->GetUserInfo(name).UserName.isEmpty());
    EXPECT_EQ(manager.ViewUsers->FocusedRecordIndex(), 0);
}

// A change the server refuses is said in the program's error box and nothing closes: the user
// dialog keeps what was typed (a corrected name then goes through), the manager stays open.
TEST(UserManager, RefusedChangesKeepTheWindowsOpen)
{
    QVU_REQUIRE_FB_SERVER();
    TBoxes boxes;
    TFrmUserManager manager(TestDb::ServerHost(), TestDb::ServerPassword());
    ASSERT_TRUE(manager.Open()) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    manager.show();
    const QString taken = UniqueUser("TAKEN"), other = UniqueUser("OTHER");
    auto cleanup = qScopeGuard([&] {
        // Each name has its own try, so a refused deletion of the first does not leave the second
        // on the server.
        for (const QString &name : {taken, other}) {
            try {
                manager.SecDb()->DeleteUser(name);
            } catch (...) {
            }
        }
    });
    // Added through the security database directly, past the dialog, so that the name is already
    // taken when the dialog tries it.
    manager.SecDb()->AddUser(taken, QStringLiteral("pw-one"), QString(), QString(), QString());

    // A name that exists: the box, then the dialog still open with every entry.
    bool stayedOpen = false;
    QStringList kept;
    WhenModal<TFrmUser>([&](TFrmUser *d) {
        d->EdtUserName->setText(taken);
        d->EdtFirstName->setText(QStringLiteral("Anna"));
        d->EdtLastName->setText(QStringLiteral("Berg"));
        d->EdtPassword1->setText(QStringLiteral("pw-two"));
        d->EdtPassword2->setText(QStringLiteral("pw-two"));
        // The error box is answered by TBoxes inside this click, so the callback goes on with the
        // dialog still open.
        d->BtnOK->click();
        stayedOpen = d->isVisible();
        Screenshot(d, QStringLiteral("dbkeeper-user-refused"));
        kept = {d->EdtUserName->text(), d->EdtFirstName->text(), d->EdtLastName->text(), d->EdtPassword1->text()};
        // Only the name is corrected. The second OK must succeed and close the dialog, otherwise
        // BtnNewClick would not return.
        d->EdtUserName->setText(other);
        d->BtnOK->click();
    });
    manager.BtnNewClick();
    // One box for two OK clicks: the refused name gave it, the corrected one gave none.
    ASSERT_EQ(TBoxes::Shown.size(), 1) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString();
    // The text before the bar is the box's title, in German because this test sets no TEnglish.
    EXPECT_TRUE(TBoxes::Shown[0].startsWith(QStringLiteral("Datenbankfehler|"))) << TBoxes::Shown[0].toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(kept, (QStringList{taken, "Anna", "Berg", "pw-two"}));
    EXPECT_TRUE(manager.isVisible());
    EXPECT_EQ(manager.SecDb()->GetUserInfo(other).LastName, QStringLiteral("Berg"));
    EXPECT_EQ(manager.ViewUsers->GetCell(manager.ViewUsers->FocusedRecordIndex(), 0).toString(), other);

    // A user deleted elsewhere meanwhile: deleting it again is refused and said, the list stays.
    manager.FillGrid(other);
    const int rows = manager.ViewUsers->RecordCount();
    // Deleted past the manager, so its grid still shows the row and BtnDelClick works on a user
    // who is gone.
    manager.SecDb()->DeleteUser(other);
    TBoxes::Shown.clear();
    TBoxes::Answers2 = {-1};
    manager.BtnDelClick();
    ASSERT_EQ(TBoxes::Shown.size(), 2) << TBoxes::Shown.join(QLatin1Char('\n')).toStdString(); // the question, the error
    EXPECT_TRUE(TBoxes::Shown[1].startsWith(QStringLiteral("Datenbankfehler|"))) << TBoxes::Shown[1].toStdString();
    EXPECT_TRUE(manager.isVisible());
    // The stale row still counts: a refused deletion leaves the grid as it was.
    EXPECT_EQ(manager.ViewUsers->RecordCount(), rows);
}

// The SYSDBA password changes on a server of the test's own, never on the shared one.
TEST(UserManager, SysdbaPasswordChange)
{
    QVU_REQUIRE_FB_SERVER();
    TEnglish english;
    TBoxes boxes;
    // Declared before the manager, so the server outlives the manager's connection to it.
    TOwnServer server(QStringLiteral("first-pw"));
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    TFrmUserManager manager(server.Host(), QStringLiteral("first-pw"));
    ASSERT_TRUE(manager.Open());
    // Shown explicitly, so that isVisible() further down can tell a closed window from one never
    // opened.
    manager.show();
    // With SYSDBA focused, BtnEditClick opens the password dialog instead of the user dialog.
    manager.FillGrid(QStringLiteral("SYSDBA"));

    // Prepares the answers for one dialog, so it is called again before each BtnEditClick. The
    // pointers are captured by value and refer to string literals, which are still valid when the
    // dialog opens.
    auto answer = [](const char *Old, const char *New) {
        WhenModal<TFrmSysdbaPassword>([Old, New](TFrmSysdbaPassword *d) {
            d->EdtOldPassword->setText(QString::fromLatin1(Old));
            d->EdtPassword->setText(QString::fromLatin1(New));
            d->EdtPasswordTwo->setText(QString::fromLatin1(New));
            d->BtnOK->click();
        });
    };
    // A wrong old password changes nothing.
    answer("wrong", "second-pw");
    manager.BtnEditClick();
    EXPECT_TRUE(TBoxes::Shown.last().startsWith(QLatin1String("The old password does not match")));
    // Cancelling the third confirmation changes nothing.
    answer("first-pw", "second-pw");
    // The replies are used in order: two confirmations, then -2 as the cancel. The login below
    // shows that the old password still holds after it.
    TBoxes::Answers2 = {-1, -1, -2};
    manager.BtnEditClick();
    EXPECT_TRUE(manager.isVisible());
    EXPECT_TRUE(IsqlLogin(server.Host(), QStringLiteral("SYSDBA"), QStringLiteral("first-pw")));
    // Three confirmations: changed, cached, closed.
    answer("first-pw", "second-pw");
    TBoxes::Answers2 = {-1, -1, -1};
    TBoxes::Shown.clear();
    manager.BtnEditClick();
    // Shown was cleared before the click, so these are the three confirmations and nothing else,
    // no error among them.
    EXPECT_EQ(TBoxes::Shown.size(), 3);
    EXPECT_FALSE(manager.isVisible());
    // The cache must follow the change, or the next login with the cached password would be
    // refused.
    EXPECT_EQ(SysdbaPasswordCache().GetItem(server.Host()), QStringLiteral("second-pw"));
    EXPECT_TRUE(IsqlLogin(server.Host(), QStringLiteral("SYSDBA"), QStringLiteral("second-pw")));
    EXPECT_FALSE(IsqlLogin(server.Host(), QStringLiteral("SYSDBA"), QStringLiteral("first-pw")));
}
