// The ini store on files as Windows programs write them.
#include "qvu/settings/QvuSettings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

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
