// The ini store on files as Windows programs write them.
#include "qvu/settings/QvuSettings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string S(const QString &s) { return s.toStdString(); }

QByteArray ReadBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A copy of the fixture written on Windows (ANSI, CR LF, comments, quotes, odd case).
QString WindowsIniCopy()
{
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/vitalognx5.ini");
    QFile::copy(TestEnv::SourceDir() + QStringLiteral("/tests/qvu/settings/data/windows-ansi.ini"), file);
    return file;
}

} // namespace

TEST(IniSettings, ReadsWindowsFileWithProfileRules)
{
    TIniSettings ini(WindowsIniCopy(), false);
    EXPECT_EQ(S(ini.RdString(QStringLiteral("DATABASE\rserver"))), "db-host");
    EXPECT_EQ(S(ini.RdString(QStringLiteral("Database\rPath"))), "C:\\Program Files\\Orvana\\vitalog5.fdb");
    EXPECT_EQ(S(ini.RdString(QStringLiteral("Database\rUserName"))), "SYSDBA");
    EXPECT_EQ(S(ini.RdString(QStringLiteral("Database\rRemark"))), S(QStringLiteral("M\u00fcller ; no comment here")));
    EXPECT_EQ(ini.RdInteger(QStringLiteral("remote support\rPROXY SERVER PRIORITY\r1")), 2);
    EXPECT_EQ(ini.RdInteger(QStringLiteral("Remote Support\rProxy Server Port")), 8080);
    EXPECT_EQ(S(ini.RdString(QStringLiteral("Database\rPassword\rnone"))), "none");

    QStringList names;
    ini.GetSubEntries(QStringLiteral(" "), names);
    EXPECT_EQ(names, QStringList({QStringLiteral("Database"), QStringLiteral("Remote Support")}));
    ini.GetSubEntries(QStringLiteral("database"), names);
    EXPECT_EQ(names, QStringList({QStringLiteral("Server"), QStringLiteral("path"), QStringLiteral("UserName"), QStringLiteral("Remark")}));
    EXPECT_EQ(S(ini.SettingsDisplayStr(QStringLiteral("Database\rServer\rx"))), "[Database] Server");
}

TEST(IniSettings, RewriteChangesOnlyItsLines)
{
    const QString file = WindowsIniCopy();
    const QByteArray before = ReadBytes(file);
    TIniSettings ini(file, false);
    ini.WrString(QStringLiteral("database\rSERVER"), QStringLiteral("new-host"));
    ini.WrString(QStringLiteral("Database\rPassword"), QStringLiteral("ABCD"));
    ini.WrString(QStringLiteral("New Section\rKey"), QStringLiteral("value"));
    QByteArray expected = before;
    expected.replace("Server = db-host \r\n", "Server=new-host\r\n");
    expected.replace("no comment here\r\n", "no comment here\r\nPassword=ABCD\r\n");
    expected.append("\r\n[New Section]\r\nKey=value\r\n");
    // comments, blank lines, quotes, order, CR LF and the ANSI byte of the umlaut stay
    EXPECT_EQ(ReadBytes(file).toStdString(), expected.toStdString());

    // a line break cannot start a line of its own
    ini.WrString(QStringLiteral("Database\rServer"), QStringLiteral("host\r\n[Database]\r\nPath=elsewhere"));
    EXPECT_EQ(S(ini.RdString(QStringLiteral("Database\rPath"))), "C:\\Program Files\\Orvana\\vitalog5.fdb");
    EXPECT_EQ(S(ini.RdString(QStringLiteral("Database\rServer"))), "host [Database] Path=elsewhere");

    // a character the ANSI code page lacks turns the file into UTF-8, nothing becomes "?"
    ini.WrString(QStringLiteral("Database\rRemark"), QStringLiteral("\u0141\u00f3d\u017a"));
    TIniSettings again(file, false);
    EXPECT_EQ(S(again.RdString(QStringLiteral("Database\rRemark"))), S(QStringLiteral("\u0141\u00f3d\u017a")));
    EXPECT_TRUE(ReadBytes(file).contains("; remote support\r\n"));
}

TEST(IniSettings, EncodingsOfWindowsFiles)
{
    const QString dir = TestEnv::NewTempDir();
    const struct {
        const char *name;
        QByteArray bytes;
        QByteArray prefix; // what a rewrite keeps at the start
    } files[] = {
        {"utf8-bom.ini", QByteArray("\xef\xbb\xbf[S]\r\nK=\xc3\xa4\r\n"), QByteArray("\xef\xbb\xbf[S]\r\n")},
        {"utf8.ini", QByteArray("[S]\nK=\xc3\xa4\n"), QByteArray("[S]\r\n")},
        {"utf16.ini", QByteArray("\xff\xfe[\0S\0]\0\r\0\n\0K\0=\0\xe4\0\r\0\n\0", 22), QByteArray("\xff\xfe[\0S\0]\0\r\0\n\0", 12)},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString file = dir + QLatin1Char('/') + QLatin1String(f.name);
        WriteBytes(file, f.bytes);
        TIniSettings ini(file, false);
        EXPECT_EQ(S(ini.RdString(QStringLiteral("S\rK"))), S(QStringLiteral("\u00e4")));
        ini.WrString(QStringLiteral("S\rL"), QStringLiteral("\u00f6"));
        EXPECT_TRUE(ReadBytes(file).startsWith(f.prefix));
        EXPECT_EQ(S(ini.RdString(QStringLiteral("S\rK"))), S(QStringLiteral("\u00e4")));
        EXPECT_EQ(S(ini.RdString(QStringLiteral("S\rL"))), S(QStringLiteral("\u00f6")));
    }
}

TEST(IniSettings, StringListKeysAfterShrinking)
{
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/list.ini");
    TIniSettings ini(file, false);
    ini.WrStrings(QStringLiteral("History"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}, false, false);
    ini.WrStrings(QStringLiteral("History"), {QStringLiteral(" a"), QStringLiteral("b"), QStringLiteral("c")}, false, true);
    EXPECT_EQ(ReadBytes(file).toStdString(), "[History]\r\n1=' a'\r\n2='b'\r\n3='c'\r\nCount=3\r\n");
}

TEST(IniSettings, WriteBackIsTheCreatorsChoice)
{
    const QString dir = TestEnv::NewTempDir();
    TIniSettings off(dir + QStringLiteral("/off.ini"), false);
    EXPECT_EQ(off.RdInteger(QStringLiteral("S\rN\r5")), 5);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/off.ini")));

    TIniSettings on(dir + QStringLiteral("/on.ini"), true);
    EXPECT_EQ(on.RdInteger(QStringLiteral("S\rN\r0x10")), 16);
    EXPECT_EQ(S(on.RdString(QStringLiteral("S\rT"))), "");
    EXPECT_EQ(ReadBytes(dir + QStringLiteral("/on.ini")).toStdString(), "[S]\r\nN=16\r\nT=\r\n");
}

// A rewrite keeps the file's mode, owner and group, so a login file the practice shares
// through its group stays readable for the others. Who may not give the new file that owner
// and group, or may not make files in the folder, writes into the file itself; a symbolic
// link stays a link. A file the store makes is its owner's alone (it may hold a password).
TEST(IniSettings, RewriteKeepsModeOwnerAndGroup)
{
    struct
    {
        const char *Name;
        mode_t Mode;
        uid_t Uid;
        gid_t Gid;
        bool AsUser;       // file rights bind the writer (no root capabilities)
        bool ClosedFolder; // the folder takes no new file
        bool Link;         // written through a symbolic link in another folder
        bool InPlace;      // the file itself is written
    } cases[] = {
        {"another owner, readable for all", 0644, 12345, 12346, false, false, false, false},
        {"the practice's group", 0640, 0, 12346, false, false, false, false},
        {"may not give it to owner and group", 0666, 12345, 12346, true, false, false, true},
        {"folder takes no new file", 0666, 0, 0, true, true, false, true},
        {"through a symbolic link", 0640, 12345, 12346, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dir = TestEnv::NewTempDir();
        const QString file = dir + QStringLiteral("/vitalognx5.ini");
        const QByteArray path = QFile::encodeName(file);
        WriteBytes(file, "; practice\r\n[Database]\r\nServer=old-host\r\nUserName=vitalog\r\n");
        ASSERT_EQ(::chown(path.constData(), c.Uid, c.Gid), 0);
        ASSERT_EQ(::chmod(path.constData(), c.Mode), 0);
        QString written = file;
        if (c.Link) {
            written = TestEnv::NewTempDir() + QStringLiteral("/vitalognx5.ini");
            ASSERT_EQ(::symlink(path.constData(), QFile::encodeName(written).constData()), 0);
        }
        // The old file, held open: replaced, it has no name any more.
        const int old = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(old, 0);
        if (c.ClosedFolder)
            ::chmod(QFile::encodeName(dir).constData(), 0555);
        {
            std::optional<TestEnv::TFilePermissionsApply> bound;
            if (c.AsUser)
                bound.emplace();
            TIniSettings ini(written, false);
            // longer, then shorter than the old content
            EXPECT_NO_THROW(ini.WrString(QStringLiteral("Database\rServer"), QStringLiteral("praxis-srv/3050")));
            EXPECT_NO_THROW(ini.DelEntry(QStringLiteral("Database\rUserName")));
        }
        ::chmod(QFile::encodeName(dir).constData(), 0700);

        EXPECT_EQ(ReadBytes(file).toStdString(), "; practice\r\n[Database]\r\nServer=praxis-srv/3050\r\n");
        struct stat after;
        ASSERT_EQ(::stat(path.constData(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.Mode);
        EXPECT_EQ(after.st_uid, c.Uid);
        EXPECT_EQ(after.st_gid, c.Gid);
        struct stat held;
        ASSERT_EQ(::fstat(old, &held), 0);
        ::close(old);
        EXPECT_EQ(held.st_nlink > 0, c.InPlace);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"vitalognx5.ini"});
        if (c.Link) {
            struct stat link;
            ASSERT_EQ(::lstat(QFile::encodeName(written).constData(), &link), 0);
            EXPECT_TRUE(S_ISLNK(link.st_mode));
        }
    }

    const QString made = TestEnv::NewTempDir() + QStringLiteral("/new.ini");
    TIniSettings(made, false).WrString(QStringLiteral("Database\rPassword"), QStringLiteral("ABCD"));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}
