// The typed store that stands in for the registry.
#include "qvu/settings/QvuRegFile.h"
#include "qvu/settings/QvuSettings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

std::string S(const QString &s) { return s.toStdString(); }

QByteArray ReadBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh per-user root for one test.
QString FreshUserRoot()
{
    const QString dir = TestEnv::NewTempDir(QStringLiteral("user"));
    qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(dir));
    return dir;
}

// The file's modification time set to Ns nanoseconds since the epoch.
bool SetModifiedNs(const QString &file, qint64 Ns)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(Ns / 1000000000), long(Ns % 1000000000)}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}

qint64 ModifiedNs(const QString &file)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// A store file that has lain there for an hour (as at a program's start).
bool MakeOld(const QString &file)
{
    return SetModifiedNs(file, QDateTime::currentMSecsSinceEpoch() * 1000000 - 3600 * qint64(1000000000));
}

// Overwrites the bytes From with To (of the same length) inside the file, as an editor
// that writes in place does.
bool EditInPlace(const QString &file, const QByteArray &From, const QByteArray &To)
{
    const QByteArray content = ReadBytes(file);
    const qsizetype at = content.indexOf(From);
    if (at < 0 || From.size() != To.size())
        return false;
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::pwrite(fd, To.constData(), size_t(To.size()), off_t(at)) == To.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

TRegValue ValueIn(const QString &file, const QString &path, const QString &name)
{
    TRegFile reg;
    reg.Parse(ReadBytes(file));
    const TRegValue *v = reg.Value(path, name);
    return v ? *v : TRegValue{QStringLiteral("<missing>"), RegNone, {}, 0, {}};
}

} // namespace

TEST(RegFile, EveryKindSurvivesTheTextForm)
{
    TRegFile reg;
    const QList<TRegValue> values = {
        TRegValue::String(QStringLiteral("Plain"), QStringLiteral("C:\\Program Files\\\"x\" \u00e4\u20ac")),
        TRegValue::String(QStringLiteral("Lines"), QStringLiteral("one\r\ntwo\tthree")),
        TRegValue::String(QStringLiteral("Empty"), QString()),
        TRegValue::String(QString(), QStringLiteral("the default value")),
        TRegValue::Dword(QStringLiteral("Max"), 0xFFFFFFFFu),
        TRegValue::Binary(QStringLiteral("Long"), QByteArray(100, '\x5a') + QByteArray("\0\r\n", 3)),
        TRegValue::Binary(QStringLiteral("Zero"), QByteArray()),
        TRegValue{QStringLiteral("Multi"), RegMultiSz, {}, 0, QByteArray("a\0\0\0", 4)},
        TRegValue{QStringLiteral("Expand"), RegExpandSz, QStringLiteral("%HOME%/x"), 0, {}},
    };
    for (const TRegValue &v : values)
        reg.SetValue(QStringLiteral("Software\\Telvar\\Keys"), v);
    reg.CreateKey(QStringLiteral("Software\\Telvar\\Keys\\Sub\\Deeper"));
    const QByteArray text = reg.Text(QStringLiteral("HKEY_CURRENT_USER"));
    for (const QByteArray &line : text.split('\n'))
        EXPECT_LT(line.size(), 100) << "one value per line, long data wrapped: " << line.toStdString();

    TRegFile back;
    back.Parse(text);
    for (const TRegValue &v : values) {
        SCOPED_TRACE(S(v.Name));
        const TRegValue *r = back.Value(QStringLiteral("software\\TELVAR\\keys"), v.Name.toUpper());
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(*r == v);
    }
    EXPECT_EQ(back.SubKeyNames(QStringLiteral("Software\\Telvar")), QStringList({QStringLiteral("Keys")}));
    EXPECT_EQ(back.SubKeyNames(QStringLiteral("Software\\Telvar\\Keys")), QStringList({QStringLiteral("Sub")}));
    EXPECT_TRUE(back.DeleteKey(QStringLiteral("SOFTWARE\\Telvar\\Keys")));
    EXPECT_FALSE(back.KeyExists(QStringLiteral("Software\\Telvar\\Keys\\Sub\\Deeper")));
    EXPECT_TRUE(back.KeyExists(QStringLiteral("Software\\Telvar")));
}

// Values are found by their name in any case, keep their place and first name when written
// again, and deleting many of them (the list is closed up) keeps the order of the others.
TEST(RegFile, ValuesKeepTheirPlaceThroughWritesAndDeletes)
{
    const QString key = QStringLiteral("Software\\Telvar\\Many");
    TRegFile reg;
    QStringList expected;
    for (int i = 0; i < 100; ++i) {
        reg.SetValue(key, TRegValue::Dword(QStringLiteral("Value%1").arg(i), quint32(i)));
        expected << QStringLiteral("Value%1").arg(i);
    }
    for (int i = 0; i < 100; i += 3) // 34 gaps
        EXPECT_TRUE(reg.DeleteValue(key, QStringLiteral("VALUE%1").arg(i)));
    for (int i = 0; i < 100; i += 3)
        expected.removeOne(QStringLiteral("Value%1").arg(i));
    EXPECT_FALSE(reg.DeleteValue(key, QStringLiteral("Value0")));
    reg.SetValue(key, TRegValue::String(QStringLiteral("VALUE1"), QStringLiteral("again"))); // in place, first name
    reg.SetValue(key, TRegValue::Dword(QStringLiteral("value0"), 7));                       // back, at the end
    expected << QStringLiteral("value0");
    for (int i = 2; i < 98; i += 2) { // 32 more: the gaps outnumber the values and are closed up
        if (i % 3 == 0)
            continue;
        EXPECT_TRUE(reg.DeleteValue(key, QStringLiteral("Value%1").arg(i)));
        expected.removeOne(QStringLiteral("Value%1").arg(i));
    }

    TRegFile back;
    back.Parse(reg.Text(QStringLiteral("HKEY_CURRENT_USER")));
    for (const TRegFile *f : {&reg, &back}) {
        EXPECT_EQ(f->ValueNames(key), expected);
        ASSERT_NE(f->Value(key, QStringLiteral("value1")), nullptr);
        EXPECT_EQ(f->Value(key, QStringLiteral("value1"))->Name, QStringLiteral("Value1"));
        EXPECT_EQ(f->Value(key, QStringLiteral("value1"))->Text, QStringLiteral("again"));
        ASSERT_NE(f->Value(key, QStringLiteral("VALUE97")), nullptr);
        EXPECT_EQ(f->Value(key, QStringLiteral("VALUE97"))->DWord, 97u);
        EXPECT_EQ(f->Value(key, QStringLiteral("Value3")), nullptr);
    }
}

TEST(RegistrySettings, ValuesKeepTheirKind)
{
    FreshUserRoot();
    TRegistrySettings reg(QStringLiteral("Software/Orvana/VitalogNX"));
    reg.SetWriteBack(false);
    reg.WrInteger(QStringLiteral("Misc\rApps"), 2);
    reg.WrString(QStringLiteral("Misc\rNumberText"), QStringLiteral("31"));
    reg.WrStrings(QStringLiteral("Misc\rLines"), {QStringLiteral("a"), QStringLiteral("b")}, false, false);

    const QByteArray text = ReadBytes(reg.FileName());
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\Software\\Orvana\\VitalogNX\\Misc]\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"Apps\"=dword:00000002\r\n"));
    EXPECT_TRUE(text.contains("\"NumberText\"=\"31\"\r\n"));
    EXPECT_TRUE(text.contains("\"Lines\"=hex:61,0d,0a,62,0d,0a\r\n"));

    // a read of the wrong kind yields the default
    EXPECT_EQ(reg.RdInteger(QStringLiteral("Misc\rNumberText\r7")), 7);
    EXPECT_EQ(S(reg.RdString(QStringLiteral("Misc\rApps\rdef"))), "def");
    EXPECT_EQ(S(reg.RdString(QStringLiteral("Misc\rLines\rdef"))), "def");
    QStringList lines;
    reg.RdStrings(QStringLiteral("Misc\rNumberText"), lines, QStringLiteral("d"));
    EXPECT_EQ(lines, QStringList({QStringLiteral("d")}));
    // the text readers take a string value whatever it holds
    EXPECT_EQ(reg.RdInt64(QStringLiteral("Misc\rNumberText")), 31);

    // a binary value of size 0 is an empty list, default or not
    reg.WrStrings(QStringLiteral("Misc\rLines"), {}, false, false);
    reg.RdStrings(QStringLiteral("Misc\rLines"), lines, QStringLiteral("default"));
    EXPECT_TRUE(lines.isEmpty());

    // a list a Windows program wrote in its 8-bit code page keeps its letters
    {
        TRegFile file;
        file.Parse(ReadBytes(reg.FileName()));
        file.SetValue(QStringLiteral("Software\\Orvana\\VitalogNX\\Misc"),
                      TRegValue::Binary(QStringLiteral("Ansi"), QByteArray("M\xfcller;K\xf6ln\r\n")));
        QFile f(reg.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.Text(QStringLiteral("HKEY_CURRENT_USER")));
    }
    reg.RdStrings(QStringLiteral("Misc\rAnsi"), lines, QString());
    EXPECT_EQ(lines, QStringList({QStringLiteral("M\u00fcller;K\u00f6ln")}));
}

TEST(RegistrySettings, WriteBackWritesTheValueKind)
{
    FreshUserRoot();
    TRegistrySettings reg(QStringLiteral("Software/Orvana/VitalogNX"));
    EXPECT_TRUE(reg.WriteBack());
    EXPECT_EQ(reg.RdInteger(QStringLiteral("Interface\rTonaraAutoUSB\r1")), 1);
    EXPECT_EQ(S(reg.RdString(QStringLiteral("Interface\r2430Port\rCOM1"))), "COM1");
    const TRegValue i = ValueIn(reg.FileName(), QStringLiteral("Software\\Orvana\\VitalogNX\\Interface"), QStringLiteral("TonaraAutoUSB"));
    EXPECT_EQ(i.Type, RegDword);
    EXPECT_EQ(i.DWord, 1u);
    EXPECT_EQ(ValueIn(reg.FileName(), QStringLiteral("Software\\Orvana\\VitalogNX\\Interface"), QStringLiteral("2430Port")).Type, RegSz);
}

TEST(RegistrySettings, KeyPathsAndDisplay)
{
    FreshUserRoot();
    TRegistrySettings a(QStringLiteral("/Software/Telvar/App/"));
    TRegistrySettings b(QStringLiteral("Software\\Telvar\\App"), hkCurrentUser, rr6464);
    EXPECT_EQ(S(a.KeyPrefix()), "\\Software\\Telvar\\App\\");
    EXPECT_EQ(b.Win32Root(), rr6432); // a 64-bit process has one view
    a.WrString(QStringLiteral("Forms/Grid\rWidth"), QStringLiteral("10"));
    EXPECT_EQ(S(b.RdString(QStringLiteral("\\Forms\\Grid\\\rWidth"))), "10");
    EXPECT_TRUE(TRegistrySettings::KeyExists(QStringLiteral("Software/Telvar"), hkCurrentUser));
    EXPECT_TRUE(TRegistrySettings::KeyExists(QStringLiteral("\\software\\telvar\\app\\forms\\grid\\"), hkCurrentUser));
    EXPECT_FALSE(TRegistrySettings::KeyExists(QStringLiteral("Software/Other"), hkCurrentUser));
    EXPECT_FALSE(TRegistrySettings::KeyExists(QStringLiteral("Software/Telvar"), hkLocalMachine));

    // the values at the prefix's own key and its sub-keys, sub-keys first
    a.WrInteger(QStringLiteral("\rActiveLanguage"), 2);
    QStringList names;
    a.GetSubEntries(QString(), names);
    EXPECT_EQ(names, QStringList({QStringLiteral("Forms"), QStringLiteral("ActiveLanguage")}));

    EXPECT_EQ(S(a.SettingsDisplayStr(QStringLiteral("Forms\rFrmMain"))), S(QStringLiteral("HKEY_CURRENT_USER\\Software\\Telvar\\App\\Forms \u2192 FrmMain")));
    TRegistrySettings empty{QString()};
    EXPECT_EQ(S(empty.KeyPrefix()), "\\");
}

TEST(RegistrySettings, MachineStoreIsOnlyRead)
{
    // The installation's file, as an administrator would write it by hand.
    const QString machine = TestEnv::NewTempDir(QStringLiteral("machine"));
    qputenv("QVU_MACHINE_SETTINGS_DIR", QFile::encodeName(machine));
    const QString file = machine + QStringLiteral("/HKEY_LOCAL_MACHINE.reg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Windows Registry Editor Version 5.00\n\n"
                "; written by the installation\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvana\\VitalogNX\\Database]\n"
                "\"Mode\"=\"REM\"\n"
                "\"Share\"=\"\\\\\\\\server\\\\share \\\"x\\\"\"\n"
                "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvana\\VitalogNX\\Misc]\n"
                "\"ActiveLanguage\"=dword:00000002\n"
                "\"Blob\"=hex:41,42,\\\n  43\n");
    }
    ::chmod(QFile::encodeName(file).constData(), 0444);
    ::chmod(QFile::encodeName(machine).constData(), 0555);
    const QByteArray before = ReadBytes(file);
    const QDateTime mtime = QFileInfo(file).lastModified();

    QStringList log;
    TRegistrySettings m(QStringLiteral("Software/Orvana/VitalogNX"), hkLocalMachine);
    m.SetWriteErrorLog([&](const QString &msg) { log << msg; });
    EXPECT_TRUE(m.ReadOnly());
    EXPECT_TRUE(m.WriteBack()); // even with write-back on, nothing is written
    EXPECT_NO_THROW({
        EXPECT_EQ(S(m.RdString(QStringLiteral("Database\rMode\rLOC"))), "REM");
        EXPECT_EQ(S(m.RdString(QStringLiteral("Database\rShare"))), "\\\\server\\share \"x\"");
        EXPECT_EQ(m.RdInteger(QStringLiteral("Misc\rActiveLanguage\r1")), 2);
        EXPECT_EQ(m.RdInteger(QStringLiteral("Misc\rMissing\r5")), 5);
        QStringList lines;
        m.RdStrings(QStringLiteral("Misc\rBlob"), lines, QString());
        EXPECT_EQ(lines, QStringList({QStringLiteral("ABC")}));
        m.RdStrings(QStringLiteral("Misc\rNone"), lines, QStringLiteral("d"));
        m.WrString(QStringLiteral("Database\rMode"), QStringLiteral("LOC"));
        m.DelSection(QStringLiteral("Database"));
    });
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), mtime);
    EXPECT_EQ(QDir(machine).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({QStringLiteral("HKEY_LOCAL_MACHINE.reg")}));
    EXPECT_EQ(log.size(), 2) << "the two explicit writes are reported, the reads are not";

    // no machine folder at all: defaults, no error
    qputenv("QVU_MACHINE_SETTINGS_DIR", QFile::encodeName(machine + QStringLiteral("/missing")));
    TRegistrySettings none(QStringLiteral("Software/Orvana/VitalogNX"), hkLocalMachine);
    EXPECT_EQ(S(none.RdString(QStringLiteral("Database\rMode\rLOC"))), "LOC");
    EXPECT_FALSE(QFileInfo::exists(machine + QStringLiteral("/missing")));
    ::chmod(QFile::encodeName(machine).constData(), 0700);
}

TEST(RegistrySettings, FailedWriteIsReportedNotRaisedIntoARead)
{
    // The per-user root lies below a plain file: nothing can be written there.
    const QString dir = TestEnv::NewTempDir();
    QFile plain(dir + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(dir + QStringLiteral("/plain/qvu")));
    QStringList log;
    TRegistrySettings reg(QStringLiteral("Software/Telvar/Test"));
    reg.SetWriteErrorLog([&](const QString &msg) { log << msg; });
    EXPECT_NO_THROW(EXPECT_EQ(reg.RdInteger(QStringLiteral("S\rN\r5")), 5));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("HKEY_CURRENT_USER.reg"))) << S(log.first());
    EXPECT_THROW(reg.WrInteger(QStringLiteral("S\rN"), 6), ESettingsError);

    TIniSettings ini(dir + QStringLiteral("/plain/x.ini"), true);
    ini.SetWriteErrorLog([&](const QString &msg) { log << msg; });
    EXPECT_NO_THROW(EXPECT_EQ(S(ini.RdString(QStringLiteral("S\rK\rv"))), "v"));
    EXPECT_EQ(log.size(), 2);
    EXPECT_THROW(ini.WrString(QStringLiteral("S\rK"), QStringLiteral("w")), ESettingsError);
}

TEST(RegistrySettings, ConcurrentWritersLoseNothing)
{
    FreshUserRoot();
    constexpr int Writers = 4;
    constexpr int Values = 40;
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([w] {
            TRegistrySettings reg(QStringLiteral("Software/Telvar/Test")); // one store per "program"
            for (int i = 0; i < Values; ++i)
                reg.WrInteger(QStringLiteral("W%1\rV%2").arg(w).arg(i), w * 1000 + i);
        });
    for (std::thread &t : threads)
        t.join();
    TRegistrySettings reg(QStringLiteral("Software/Telvar/Test"));
    reg.SetWriteBack(false);
    for (int w = 0; w < Writers; ++w)
        for (int i = 0; i < Values; ++i)
            ASSERT_EQ(reg.RdInteger(QStringLiteral("W%1\rV%2\r-1").arg(w).arg(i)), w * 1000 + i) << w << "/" << i;
    // no temporary files are left behind
    EXPECT_EQ(QDir(QFileInfo(reg.FileName()).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Values read back exactly as written: a NUL at the end and half a surrogate pair survive the
// text form; a name that cannot is refused.
TEST(RegFile, StringsReadBackExactly)
{
    const QString values[] = {QString(QChar(0)), QStringLiteral("a") + QChar(0) + QChar(0), QString(QChar(0xD800)),
                              QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"), QStringLiteral("\u00e4\u20ac\U0001F600")};
    for (const QString &v : values) {
        SCOPED_TRACE(v.toUtf8().toHex().toStdString());
        TRegFile reg;
        reg.SetValue(QString(), TRegValue::String(QString(), v));
        TRegFile back;
        back.Parse(reg.Text(QStringLiteral("HKEY_CURRENT_USER")));
        ASSERT_NE(back.Value(QString(), QString()), nullptr);
        EXPECT_EQ(back.Value(QString(), QString())->Text, v);
    }
    // The form of the report: "[]" and "@" with a NUL.
    TRegFile report;
    report.Parse(QByteArray("[HKEY_CURRENT_USER]\n@=hex(1):00,00,00,00\n"));
    EXPECT_EQ(report.Value(QString(), QString())->Text, QString(QChar(0)));

    FreshUserRoot();
    TRegistrySettings store(QStringLiteral("Software/Orvana/VitalogNX"));
    EXPECT_THROW(store.WrString(QStringLiteral("Misc\rHalf") + QChar(0xD800), QStringLiteral("x")), ESettingsError);
    // a line feed would end the name's line in the file
    EXPECT_THROW(store.WrString(QStringLiteral("Misc\rTwo\nLines"), QStringLiteral("x")), ESettingsError);
    EXPECT_THROW(store.WrString(QStringLiteral("Misc\nKey\rName"), QStringLiteral("x")), ESettingsError);
    store.WrString(QStringLiteral("Misc\rNul"), QStringLiteral("end") + QChar(0));
    EXPECT_EQ(store.RdString(QStringLiteral("Misc\rNul")), QStringLiteral("end") + QChar(0));
}

// A file with a key far deeper than the registry allows is read as far as it is sound, the
// rest is reported and the next write leaves it out.
TEST(RegistrySettings, KeysAndValuesBeyondTheBoundsAreLeftOut)
{
    const QString root = FreshUserRoot();
    TRegistrySettings store(QStringLiteral("Software/Orvana/VitalogNX"));
    store.WrString(QStringLiteral("Misc\rKept"), QStringLiteral("yes"));
    QByteArray text = ReadBytes(store.FileName());
    text += "[HKEY_CURRENT_USER\\" + QByteArray("k\\").repeated(20000) + "k]\r\n\"Deep\"=\"x\"\r\n\r\n";
    text += "[HKEY_CURRENT_USER\\Software\\Orvana\\VitalogNX\\Big]\r\n\"Blob\"=hex:" +
            QByteArray("00,").repeated(RegMaxValueSize) + "00\r\n\"After\"=\"kept\"\r\n";
    {
        QFile f(store.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    TRegFile parsed;
    parsed.Parse(text);
    EXPECT_EQ(parsed.Refused().size(), 2) << parsed.Refused().join(QStringLiteral("|")).toStdString();
    EXPECT_FALSE(parsed.KeyExists(QStringLiteral("k")));

    QStringList log;
    store.SetWriteErrorLog([&](const QString &Message) { log << Message; });
    EXPECT_EQ(store.RdString(QStringLiteral("Misc\rKept")), QStringLiteral("yes"));
    EXPECT_EQ(store.RdString(QStringLiteral("Big\rAfter")), QStringLiteral("kept"));
    store.WrString(QStringLiteral("Misc\rNew"), QStringLiteral("1"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QLatin1String("deeper than 512 levels"))) << log[0].toStdString();
    const QByteArray rewritten = ReadBytes(store.FileName());
    EXPECT_LT(rewritten.size(), 2000);
    EXPECT_TRUE(rewritten.contains("\"After\"=\"kept\""));
    // a value above the bound is refused when written
    EXPECT_THROW(store.WrStrings(QStringLiteral("Misc\rHuge"), {QString(RegMaxValueSize, QLatin1Char('x'))}, false, false),
                 ESettingsError);
}

// Key lines within the depth and length bounds still bring their parent keys: 50 lines of 512
// levels of 31 characters (under 800 KB) would hold 200 million characters of paths. The
// key paths are bounded in all; the file is read up to the line that goes beyond, the store's
// log names it, and the next write leaves the rest out. The file stays in
// build/artifacts/bounds/ for a look at the program reading it.
TEST(RegistrySettings, KeyPathsAreBoundedInAll)
{
    FreshUserRoot();
    TRegistrySettings store(QStringLiteral("Software/Orvana/VitalogNX"));
    store.WrString(QStringLiteral("Misc\rKept"), QStringLiteral("yes"));
    QByteArray text = ReadBytes(store.FileName());
    const QString firstDeep = QStringLiteral("keys from line %1 on").arg(text.count('\n') + 1);
    for (int line = 0; line < 50; ++line) {
        QStringList levels;
        for (int level = 0; level < RegMaxKeyDepth; ++level)
            levels << QStringLiteral("L%1_%2_").arg(line).arg(level).leftJustified(31, QLatin1Char('x'));
        text += "[HKEY_CURRENT_USER\\" + levels.join(QLatin1Char('\\')).toUtf8() + "]\r\n\"Deep\"=\"x\"\r\n\r\n";
    }
    text += "[HKEY_CURRENT_USER\\Software\\Orvana\\VitalogNX\\After]\r\n\"Later\"=\"left out\"\r\n";
    ASSERT_LT(text.size(), 850000);
    const QString artifacts = TestEnv::BinaryDir() + QStringLiteral("/artifacts/bounds");
    QDir().mkpath(artifacts);
    for (const QString &file : {store.FileName(), artifacts + QStringLiteral("/deep-keys.reg")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    TRegFile parsed;
    parsed.Parse(text);
    ASSERT_EQ(parsed.Refused().size(), 1) << parsed.Refused().join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(parsed.Refused()[0], firstDeep + QStringLiteral(": more than 1048576 characters of key paths in all (parent keys counted)"));
    EXPECT_TRUE(parsed.KeyExists(QStringLiteral("Software\\Orvana\\VitalogNX\\Misc")));
    EXPECT_FALSE(parsed.KeyExists(QStringLiteral("Software\\Orvana\\VitalogNX\\After")));
    EXPECT_LE(parsed.KeyPathLength(), RegMaxTotalKeyPathLength);
    EXPECT_LT(parsed.Text(QStringLiteral("HKEY_CURRENT_USER")).size(), 1000);

    QStringList log;
    store.SetWriteErrorLog([&](const QString &Message) { log << Message; });
    EXPECT_EQ(store.RdString(QStringLiteral("Misc\rKept")), QStringLiteral("yes"));
    store.WrString(QStringLiteral("Misc\rNew"), QStringLiteral("1"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(firstDeep)) << log[0].toStdString();
    EXPECT_LT(ReadBytes(store.FileName()).size(), 1000);
}

// The total bound holds at its edge, for a file and for the keys a program creates: the
// parent keys count, a key that would go beyond is not created, and deleting makes room.
TEST(RegFile, TotalKeyPathBoundAtItsEdge)
{
    const int keys = int(RegMaxTotalKeyPathLength / RegMaxKeyPathLength);
    const auto name = [](int i) { return QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')).leftJustified(RegMaxKeyPathLength, QLatin1Char('x')); };
    QByteArray text;
    for (int i = 0; i < keys; ++i)
        text += "[HKEY_CURRENT_USER\\" + name(i).toUtf8() + "]\r\n";
    TRegFile full;
    full.Parse(text);
    EXPECT_TRUE(full.Refused().isEmpty());
    EXPECT_EQ(full.KeyPathLength(), RegMaxTotalKeyPathLength);
    TRegFile over;
    over.Parse(text + "[HKEY_CURRENT_USER\\x]\r\n\"v\"=\"1\"\r\n");
    EXPECT_EQ(over.Refused().size(), 1);
    EXPECT_FALSE(over.KeyExists(QStringLiteral("x")));

    EXPECT_FALSE(full.SetValue(QStringLiteral("x"), TRegValue::Dword(QStringLiteral("v"), 1)));
    EXPECT_FALSE(full.KeyExists(QStringLiteral("x")));
    EXPECT_TRUE(full.SetValue(name(0), TRegValue::Dword(QStringLiteral("v"), 1))); // no new key
    EXPECT_TRUE(full.DeleteKey(name(1)));
    // "a\b" brings its parent "a": 1 + 3 characters.
    EXPECT_TRUE(full.CreateKey(name(1).left(RegMaxKeyPathLength - 4)));
    EXPECT_TRUE(full.CreateKey(QStringLiteral("a\\b")));
    EXPECT_EQ(full.KeyPathLength(), RegMaxTotalKeyPathLength);
    EXPECT_FALSE(full.CreateKey(QStringLiteral("c")));

    // A program's write beyond the bound is refused with the store's error.
    FreshUserRoot();
    TRegistrySettings store(QString{});
    {
        QFile f(store.FileName());
        QDir().mkpath(QFileInfo(f).path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    EXPECT_THROW(store.WrString(QStringLiteral("New\rValue"), QStringLiteral("1")), ESettingsError);
    store.WrString(name(0) + QStringLiteral("\rValue"), QStringLiteral("1")); // an existing key takes values
    EXPECT_EQ(store.RdString(name(0) + QStringLiteral("\rValue")), QStringLiteral("1"));
}

// Writers killed in the middle leave no temporaries behind; one left by a writer without
// unnamed files goes at the next write.
TEST(RegistrySettings, KilledWritesLeaveNothingBehind)
{
    const QString root = FreshUserRoot();
    TRegistrySettings store(QStringLiteral("Software/Orvana/VitalogNX"));
    store.WrString(QStringLiteral("Misc\rStart"), QStringLiteral("1"));
    const QString big(1 << 20, QLatin1Char('x'));
    for (int kill = 0; kill < 30; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TRegistrySettings writer(QStringLiteral("Software/Orvana/VitalogNX"));
            for (int i = 0;; ++i)
                writer.WrString(QStringLiteral("Misc\rBig"), big + QString::number(i));
        }
        ::usleep(useconds_t(20000 + kill * 3000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    const QStringList entries = QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(entries, QStringList({QStringLiteral("HKEY_CURRENT_USER.reg")}));
    EXPECT_EQ(store.RdString(QStringLiteral("Misc\rStart")), QStringLiteral("1"));

    ASSERT_TRUE(TestEnv::PutFile(root + QStringLiteral("/.HKEY_CURRENT_USER.reg.a1B2c3")));
    ASSERT_TRUE(TestEnv::PutFile(root + QStringLiteral("/.other.reg.a1B2c3")));
    store.WrString(QStringLiteral("Misc\rNext"), QStringLiteral("2"));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/.HKEY_CURRENT_USER.reg.a1B2c3")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/.other.reg.a1B2c3")));
}

// A damaged or swollen per-user store with one key of 100,000 values is read once, in well
// under a second, and each read after it costs no parse: a thousand reads are done in less time
// than the one load took. The bound is a second for 100,000 values, tested with a margin of three for a
// loaded machine; the smaller store first makes a store that grows with the square of its
// values fail within about a second.
TEST(RegistrySettings, ASwollenKeyIsReadOnce)
{
    FreshUserRoot();
    for (const int values : {10000, 100000}) {
        SCOPED_TRACE(values);
        QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Orvana\\VitalogNX\\Swollen]\r\n";
        for (int i = 0; i < values; ++i)
            text += "\"Value" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\r\n";
        TRegistrySettings store(QStringLiteral("Software/Orvana/VitalogNX"));
        ASSERT_TRUE(TestEnv::PutFile(store.FileName(), text));
        ASSERT_TRUE(MakeOld(store.FileName()));

        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(store.RdInteger(QStringLiteral("Swollen\rValue%1\r-1").arg(values - 1)), values - 1);
        const qint64 load = timer.nsecsElapsed();
        ASSERT_LT(load, qint64(values) * 30000) << "ns to load";

        timer.restart();
        int reads = 0;
        for (; reads < 1000 && timer.nsecsElapsed() < load; ++reads) {
            const int v = int((qint64(reads) * 7919) % values);
            ASSERT_EQ(store.RdInteger(QStringLiteral("swollen\rVALUE%1\r-1").arg(v)), v);
        }
        EXPECT_EQ(reads, 1000) << "reads done in the time of the load (" << load << " ns)";

        // A write is one pass over the file and is read back without another.
        timer.restart();
        store.WrInteger(QStringLiteral("Swollen\rValue5"), 55);
        EXPECT_LT(timer.nsecsElapsed(), qint64(values) * 60000) << "ns to write";
        EXPECT_EQ(store.RdInteger(QStringLiteral("Swollen\rValue5\r-1")), 55);
        EXPECT_EQ(ValueIn(store.FileName(), QStringLiteral("Software\\Orvana\\VitalogNX\\Swollen"), QStringLiteral("Value5")).DWord, 55u);
    }
}

// A store keeps the file it read while the file stays as it was; every change on disk is seen
// at the next read: another program's write of the same size, an edit in place with the time
// set back, a copy with the old time put over it, the file removed, and an edit in place just
// after the store's own write (within the tick of the file system's clock).
TEST(RegistrySettings, ChangesOnDiskAreSeen)
{
    const QString prefix = QStringLiteral("Software/Orvana/VitalogNX");
    const struct
    {
        const char *Name;
        bool AfterOwnWrite;
        std::function<bool(const QString &File)> Change;
        QString Expected;
    } cases[] = {
        {"another program writes", false,
         [&](const QString &) {
             const pid_t child = ::fork();
             if (child == 0) {
                 TRegistrySettings other(prefix);
                 other.WrString(QStringLiteral("Database\rServer"), QStringLiteral("omega"));
                 ::_exit(0);
             }
             int status = -1;
             return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
         },
         QStringLiteral("omega")},
        {"edited in place, time set back", false,
         [](const QString &File) {
             const qint64 before = ModifiedNs(File);
             return EditInPlace(File, "alpha", "omega") && SetModifiedNs(File, before);
         },
         QStringLiteral("omega")},
        {"a copy with the old time put over it", false,
         [](const QString &File) {
             const qint64 before = ModifiedNs(File);
             QByteArray content = ReadBytes(File);
             content.replace("alpha", "omega");
             const QString copy = File + QStringLiteral(".copy");
             return TestEnv::PutFile(copy, content) && SetModifiedNs(copy, before) && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(File).constData()) == 0;
         },
         QStringLiteral("omega")},
        {"removed", false, [](const QString &File) { return QFile::remove(File); }, QStringLiteral("default")},
        {"edited in place just after the store wrote", true,
         [](const QString &File) { return EditInPlace(File, "alpha", "omega"); }, QStringLiteral("omega")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FreshUserRoot();
        TRegistrySettings store(prefix);
        store.WrString(QStringLiteral("Database\rServer"), QStringLiteral("alpha"));
        store.WrString(QStringLiteral("Database\rPort"), QStringLiteral("3050"));
        if (!c.AfterOwnWrite) {
            ASSERT_TRUE(MakeOld(store.FileName()));
        }
        ASSERT_EQ(store.RdString(QStringLiteral("Database\rServer\rdefault")), QStringLiteral("alpha"));
        const qint64 size = QFileInfo(store.FileName()).size();
        ASSERT_TRUE(c.Change(store.FileName()));
        if (QFileInfo::exists(store.FileName())) {
            ASSERT_EQ(QFileInfo(store.FileName()).size(), size);
        }
        EXPECT_EQ(S(store.RdString(QStringLiteral("Database\rServer\rdefault"))), S(c.Expected));
        // and the store's next write keeps what the change brought
        store.WrString(QStringLiteral("Database\rPort"), QStringLiteral("3051"));
        EXPECT_EQ(ValueIn(store.FileName(), QStringLiteral("Software\\Orvana\\VitalogNX\\Database"), QStringLiteral("Server")).Text.toStdString(), S(c.Expected));
    }
}
