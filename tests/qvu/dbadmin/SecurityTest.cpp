// Services of a server: security-database users, database configuration, shutdown and online,
// header statistics; the character checks of the user dialogs.
#include "qvu/dbadmin/QvuFbSecurity.h"

#include "DbAdminTestSupport.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBService.h"
#include "qvu/ui/QvuDmLang.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScopeGuard>

#include <unistd.h>

namespace {

using DbAdminTest::Rows;

// What fbstat -h prints for a Firebird 3 database (sweep interval set).
const char *const Fb3Header =
    "\nDatabase \"/tmp/x.fdb\"\nGstat execution time Thu Dec 17 08:44:59 2026\n\n"
    "Database header page information:\n"
    "\tFlags\t\t\t0\n\tGeneration\t\t6\n\tSystem Change Number\t0\n\tPage size\t\t8192\n\tODS version\t\t12.0\n"
    "\tOldest transaction\t1\n\tOldest active\t\t2\n\tOldest snapshot\t\t2\n\tNext transaction\t3\n"
    "\tSequence number\t\t0\n\tNext attachment ID\t3\n"
    "\tImplementation\t\tHW=AMD/Intel/x64 little-endian OS=Linux CC=gcc\n\tShadow count\t\t0\n"
    "\tPage buffers\t\t0\n\tNext header page\t0\n\tDatabase dialect\t3\n"
    "\tCreation date\t\tDec 17, 2026 8:44:59\n\tAttributes\t\tforce write\n\n"
    "    Variable header data:\n\tSweep interval:\t\t1000\n\t*END*\n";

// The older form, with checksum, bumped transaction, implementation id and a shutdown.
const char *const Fb25Header =
    "Database header page information:\n"
    "        Flags                   0\n"
    "\tChecksum\t\t12345\n\tGeneration\t\t41\n\tPage size\t\t4096\n\tODS version\t\t11.2\n"
    "\tOldest transaction\t30\n\tOldest active\t\t31\n\tOldest snapshot\t\t31\n\tNext transaction\t35\n"
    "\tBumped transaction\t1\n\tSequence number\t\t0\n\tNext attachment ID\t12\n\tImplementation ID\t16\n"
    "\tShadow count\t\t0\n\tPage buffers\t\t2048\n\tNext header page\t0\n\tDatabase dialect\t1\n"
    "\tCreation date\t\tJan 5, 2018 10:20:30\n\tAttributes\t\tforce write, full shutdown\n\n"
    "    Variable header data:\n\tSweep interval:\t\t20000\n\t*END*\n";

// The process id keeps two test runs against the same server from colliding on a user name:
// process 4711 gets ZED_4711. Within one run the name is the same at each call.
QString UniqueUser(const char *Base)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(Base)).arg(::getpid());
}

} // namespace

TEST(FbSecurity, HeaderStatisticsText)
{
    // The first text gives Checksum and Implementation ID no line of their own, so both fields
    // must stay at 0. The similar line "Implementation" carries a platform text and must not be
    // taken for the id.
    THeaderStatistics h;
    h.Parse(QString::fromLatin1(Fb3Header));
    EXPECT_EQ(h.PageSize, 8192);
    EXPECT_EQ(h.OdsVersion, QStringLiteral("12.0"));
    EXPECT_EQ(h.Generation, 6);
    EXPECT_EQ(h.TransOldestActive, 2);
    EXPECT_EQ(h.TransNext, 3);
    EXPECT_EQ(h.NextAttachmentId, 3);
    EXPECT_EQ(h.DatabaseDialect, 3);
    EXPECT_EQ(h.Checksum, 0);
    EXPECT_EQ(h.ImplementationId, 0);
    // The hour has a single digit here, and the month is an English short name whatever the locale
    // of the machine is.
    EXPECT_EQ(h.CreationDate, EncodeDateTime(2026, 12, 17, 8, 44, 59));
    EXPECT_TRUE(h.ForcedWrites);
    // An Attributes line that names no shutdown means normal operation, which differs from having
    // no such line, see the table of cases below.
    EXPECT_EQ(h.ShutdownMode, smNormal);
    EXPECT_EQ(h.SweepInterval, 1000);

    // A second object reads the older layout, where the Flags line is set with blanks in place of
    // tabs. The write mode and the shutdown mode both come from the one comma-separated Attributes
    // line.
    THeaderStatistics old;
    old.Parse(QString::fromLatin1(Fb25Header));
    EXPECT_EQ(old.Checksum, 12345);
    EXPECT_EQ(old.TransBumped, 1);
    EXPECT_EQ(old.ImplementationId, 16);
    EXPECT_EQ(old.PageBuffers, 2048);
    EXPECT_EQ(old.DatabaseDialect, 1);
    EXPECT_EQ(old.CreationDate, EncodeDateTime(2018, 1, 5, 10, 20, 30));
    EXPECT_TRUE(old.ForcedWrites);
    EXPECT_EQ(old.ShutdownMode, smFull);
    EXPECT_EQ(old.SweepInterval, 20000);

    struct TCase
    {
        const char *line;
        TDateTime date;
        bool forced;
        TShutdownMode mode;
    };
    // The first four lines hold dates that must be refused and leave the date at 0: an unknown
    // month name, the year 1959, February 29 of a year that is no leap year, and minute 61. They
    // have no Attributes line, so the mode is smUnknown, while an empty Attributes line already
    // gives smNormal.
    const TCase cases[] = {
        {"\tCreation date\t\tXyz 5, 2018 10:20:30\n", 0, false, smUnknown},
        {"\tCreation date\t\tJan 5, 1959 10:20:30\n", 0, false, smUnknown},
        {"\tCreation date\t\tFeb 29, 2019 10:20:30\n", 0, false, smUnknown},
        {"\tCreation date\t\tJan 5, 2018 10:61:30\n", 0, false, smUnknown},
        {"\tAttributes\t\n", 0, false, smNormal},
        {"\tAttributes\t\tmulti-user maintenance\n", 0, false, smMulti},
        {"\tAttributes\t\tforce write, single-user maintenance\n", 0, true, smSingle},
    };
    for (const TCase &c : cases) {
        // A fresh object for each case, so that no value of the case before can pass for a parsed
        // one.
        THeaderStatistics s;
        s.Parse(QString::fromLatin1(c.line));
        EXPECT_EQ(s.CreationDate, c.date) << c.line;
        EXPECT_EQ(s.ForcedWrites, c.forced) << c.line;
        EXPECT_EQ(s.ShutdownMode, c.mode) << c.line;
    }
}

TEST(FbSecurity, CharacterChecks)
{
    // The expected messages are the texts of language 2, so it has to be active before the first
    // check. The guard sets language 1 again on every way out, since the language object is shared
    // with the tests that follow in the same process.
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    auto restore = qScopeGuard([] { DmLangQvu()->LangDisp()->SetActiveLanguage(1); });
    // This password breaks two rules, a space and a letter outside ASCII. The expected message
    // fixes that the space is reported first.
    EXPECT_EQ(PasswordCharsError(QStringLiteral("Gr\u00fcn gelb")), QStringLiteral("The password should not contain space characters."));
    EXPECT_EQ(PasswordCharsError(QStringLiteral("Gr\u00fcn")), QStringLiteral("The password should not contain international characters."));
    EXPECT_EQ(PasswordCharsError(QString()), QStringLiteral("The password must not be empty."));
    // An empty string as the result means that the text was accepted.
    EXPECT_EQ(PasswordCharsError(QStringLiteral("s3cret!")), QString());
    EXPECT_EQ(UserNameCharsError(QStringLiteral("M\u00dcLLER")), QStringLiteral("The user name should not contain international characters."));
    EXPECT_EQ(UserNameCharsError(QStringLiteral("JOHN_1")), QString());
    EXPECT_TRUE(ContainsInvalidChars(QStringLiteral("a\u0085"), true));
    EXPECT_FALSE(ContainsInvalidChars(QStringLiteral("J\u00fcrgen \u20ac"), true));
    EXPECT_TRUE(ContainsInvalidChars(QStringLiteral("J\u00fcrgen"), false));
    EXPECT_TRUE(ContainsInvalidChars(QStringLiteral("a\tb"), false));
    EXPECT_EQ(Utf8ToString(StringToUtf8(QStringLiteral("J\u00fcrgen"))), QStringLiteral("J\u00fcrgen"));
    // One letter becomes two units, so a length limit on the encoded form is reached with fewer
    // letters than the user typed.
    EXPECT_EQ(StringToUtf8(QStringLiteral("\u00fc")).size(), 2);
    try {
        // Too long an input has to raise an error and not be cut. FAIL ends the test if nothing is
        // thrown, and comparing the message keeps another EQvuError from passing for this one.
        Utf8ToString(QString(256, QLatin1Char('A')));
        FAIL() << "a long name is read";
    } catch (const EQvuError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Utf8ToString: Input value too long"));
    }
    EXPECT_THROW(StringToUtf8(QString(1025, QLatin1Char('A'))), EQvuError);
}

// Configuration and shutdown of a database of the test's own, through the embedded engine's
// services and through the server.
TEST(FbSecurity, DatabaseConfiguration)
{
    // The first entry is the local file, which the checks with ".missing" below rely on. A second
    // entry exists only when a server can be reached.
    QStringList targets{TestDb::NewLocalPath(QStringLiteral("config"))};
    {
        // The inner block ends the life of the creating connection before the service calls start,
        // as a shutdown should not meet an attachment of the test itself.
        TFBConnection db;
        db.SetDatabase(targets[0]);
        db.CreateDatabase();
    }
    QString user = QStringLiteral("SYSDBA"), password;
    if (TestDb::ServerSkipReason().isEmpty()) {
        auto remote = TestDb::CreateRemote(QStringLiteral("config"));
        // The form host:path sends the same service functions through the server, where the plain
        // path of the first entry uses the embedded engine. From here on the server's password is
        // passed for both targets.
        targets << TestDb::ServerHost() + QLatin1Char(':') + remote->Database();
        password = TestDb::ServerPassword();
    }
    for (const QString &database : targets) {
        const std::string where = database.toStdString();
        // Four settings are written one by one and then read back with a single Load, so a call
        // that undid the setting of an earlier one would show up.
        FbSetSweepInterval(database, user, password, 1234);
        FbSetPageBuffers(database, user, password, 2048);
        FbSetForcedWrites(database, user, password, false);
        FbSetSqlDialect(database, user, password, 1);
        THeaderStatistics h;
        // Without a loaded header the checks that follow would only compare initial values, so the
        // test stops here.
        ASSERT_TRUE(h.Load(database, user, password)) << where;
        EXPECT_EQ(h.SweepInterval, 1234) << where;
        EXPECT_EQ(h.PageBuffers, 2048) << where;
        EXPECT_FALSE(h.ForcedWrites) << where;
        EXPECT_EQ(h.DatabaseDialect, 1) << where;
        // The mode is checked before the shutdown too, so that smMulti further down can only come
        // from the call.
        EXPECT_EQ(h.ShutdownMode, smNormal) << where;
        EXPECT_EQ(h.OdsVersion, QStringLiteral("12.0")) << where;

        FbShutdownDatabase(database, user, password, 0, smMulti, 0);
        EXPECT_EQ(FbGetShutdownMode(database, user, password), smMulti) << where;
        // Bringing the database online belongs to the test and also leaves each target usable
        // after the loop.
        FbBringDatabaseOnline(database, user, password, smNormal);
        EXPECT_EQ(FbGetShutdownMode(database, user, password), smNormal) << where;
    }
    // Reading the mode answers smUnknown to a wrong password or a missing file and throws nothing.
    // The password case needs the server entry. A setter on a missing file throws EFBError, as the
    // last line shows.
    if (targets.size() > 1)
        EXPECT_EQ(FbGetShutdownMode(targets[1], user, QStringLiteral("wrong")), smUnknown);
    EXPECT_EQ(FbGetShutdownMode(targets[0] + QStringLiteral(".missing"), user, password), smUnknown);
    EXPECT_THROW(FbSetSweepInterval(targets[0] + QStringLiteral(".missing"), user, password, 1), EFBError);
}

TEST(FbSecurity, UsersOfTheServer)
{
    QVU_REQUIRE_FB_SERVER();
    const QString server = TestDb::ServerHost();
    TSecurityDatabase sec;
    // A refused login returns false and leaves its reason in ConnectMsg. The same object then
    // connects with the right password, so a failed attempt must not spoil it.
    EXPECT_FALSE(sec.Connect(server, QStringLiteral("wrong")));
    EXPECT_FALSE(sec.ConnectMsg().isEmpty());
    ASSERT_TRUE(sec.Connect(server, TestDb::ServerPassword())) << sec.ConnectMsg().toStdString();
    EXPECT_EQ(sec.ServerVersion(), svFirebird30);
    EXPECT_TRUE(sec.ServerVersionStr().contains(QLatin1String("Firebird 3.0"))) << sec.ServerVersionStr().toStdString();

    const QString zed = UniqueUser("ZED"), anna = UniqueUser("ANNA");
    // Set up before the users are added, so they also go when an assertion leaves the test early.
    // Each deletion has its own try block, because ANNA is already gone at the normal end and an
    // exception leaving the guard's destructor would end the program. The guard is declared after
    // sec and therefore runs while sec still exists.
    auto cleanup = qScopeGuard([&] {
        for (const QString &u : {zed, anna}) {
            try {
                sec.DeleteUser(u);
            } catch (...) {
            }
        }
    });
    sec.AddUser(zed, QStringLiteral("pw123456789x"), QStringLiteral("J\u00fcrgen"), QString(), QStringLiteral("M\u00fcller"));
    sec.AddUser(anna, QStringLiteral("annapass"), QStringLiteral("Anna"), QStringLiteral("B."), QStringLiteral("Berg"));

    const TUserList users = sec.UserList();
    QStringList names;
    for (const TUserNode &u : users) {
        names << u.UserName;
        EXPECT_FALSE(u.IsAdmin);
    }
    // The list is compared with its own sorted copy, so the check holds whatever other users the
    // server has. The order is that of AnsiCompareText.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(names.contains(zed));

    TUserNode info = sec.GetUserInfo(zed);
    EXPECT_EQ(info.UserName, zed);
    EXPECT_EQ(info.FirstName, QStringLiteral("J\u00fcrgen"));
    EXPECT_EQ(info.LastName, QStringLiteral("M\u00fcller"));
    // An unknown user is no error: the returned node has an empty UserName, which callers have to
    // test.
    EXPECT_TRUE(sec.GetUserInfo(UniqueUser("NOBODY")).UserName.isEmpty());
    // fbsvcmgr sees the name UTF-8 encoded.
    const QString listed = ProductDb::RunTool(QStringLiteral("fbsvcmgr"),
                                              {server + QStringLiteral(":service_mgr"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                               QStringLiteral("-password"), TestDb::ServerPassword(),
                                               QStringLiteral("-action_display_user"), QStringLiteral("-sec_username"), zed});
    EXPECT_TRUE(listed.contains(QStringLiteral("J\u00fcrgen"))) << listed.toStdString();

    // The whole 12-character password logs in.
    auto login = [&](const QString &password) {
        TFBConnection db;
        db.SetServer(server);
        // The path names a database that was not created, so a correct login fails as well, only
        // with another error. Any error except LoginFailed therefore counts as a successful login.
        db.SetDatabase(TestDb::NewRemotePath(QStringLiteral("nodb")));
        db.SetUserName(zed);
        db.SetPassword(password);
        try {
            db.Connect();
        } catch (const EFBError &e) {
            return !e.HasGdsCode(FBErrorCodes::LoginFailed);
        }
        return true;
    };
    EXPECT_TRUE(login(QStringLiteral("pw123456789x")));
    // The first eight characters alone must be refused, which shows that the password was not cut
    // to eight when it was stored.
    EXPECT_FALSE(login(QStringLiteral("pw123456")));

    // EditUser replaces all three name parts: the empty middle name clears the "B." given at
    // creation.
    sec.EditUser(anna, QStringLiteral("Anne"), QString(), QStringLiteral("Bergen"));
    info = sec.GetUserInfo(anna);
    EXPECT_EQ(info.FirstName, QStringLiteral("Anne"));
    EXPECT_EQ(info.MiddleName, QString());
    EXPECT_EQ(info.LastName, QStringLiteral("Bergen"));
    sec.ChangePassword(zed, QStringLiteral("newpass1"));
    EXPECT_TRUE(login(QStringLiteral("newpass1")));
    sec.DeleteUser(anna);
    EXPECT_TRUE(sec.GetUserInfo(anna).UserName.isEmpty());

    // Bound to a database connection, the list comes from sec$users.
    auto db = TestDb::CreateRemote(QStringLiteral("secusers"));
    TSecurityDatabase bound;
    // The bound object works on a connection that stays owned by db, which is declared first and
    // so outlives it.
    ASSERT_TRUE(bound.Connect(db.get()));
    QStringList boundNames;
    bool sysdbaAdmin = false;
    for (const TUserNode &u : bound.UserList()) {
        boundNames << u.UserName;
        if (u.UserName == QLatin1String("SYSDBA"))
            sysdbaAdmin = u.IsAdmin;
    }
    EXPECT_TRUE(boundNames.contains(zed));
    EXPECT_TRUE(boundNames.contains(QStringLiteral("SYSDBA")));
    Q_UNUSED(sysdbaAdmin);
    // Bound to a connection the object can list users but refuses to add one.
    EXPECT_THROW(bound.AddUser(UniqueUser("X"), QStringLiteral("x"), QString(), QString(), QString()), EQvuError);

    const QString secDb = FbGetSecurityDatabaseSysdba(server, TestDb::ServerPassword());
    // Only the end of the path is compared, as the folder depends on the installation.
    EXPECT_TRUE(secDb.endsWith(QLatin1String("security3.fdb"))) << secDb.toStdString();
    const TFBServerInfo serverInfo = FBGetServerInfo(server, QStringLiteral("SYSDBA"), TestDb::ServerPassword());
    EXPECT_FALSE(serverInfo.BaseFolder.isEmpty());
    // The connection held by db is still open and gives the one attachment that is demanded at
    // least.
    EXPECT_GE(serverInfo.Attachments, 1);
    EXPECT_EQ(serverInfo.DatabaseNames.size(), serverInfo.Databases);
}
