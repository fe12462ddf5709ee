#include "qvu/core/QvuFiles.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CRC-32/MPEG-2 bit by bit, straight from its definition: polynomial 04C11DB7, most
// significant bit first, initial value FFFFFFFF, no reflection, no final XOR.
quint32 Mpeg2Crc(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint32(quint8(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// What the file CRC is in those terms: a block's register (start FFFFFFFF, the block's
// bytes shifted in, then the previous value's four bytes) equals the CRC-32/MPEG-2 of four
// zero bytes followed by the block, XOR the previous value. So the file value is the XOR
// of that CRC over the 1 MiB blocks, and 0 for an empty file.
quint32 ExpectedFileCrc(const QByteArray &data)
{
    constexpr qsizetype Block = 1048576;
    quint32 value = 0;
    for (qsizetype pos = 0; pos < data.size(); pos += Block)
        value ^= Mpeg2Crc(QByteArray(4, '\0') + data.mid(pos, Block));
    return value;
}

QString WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(f.write(data), data.size());
    return path;
}

} // namespace

TEST(Files, Crc32OfFilesAroundOneMiB)
{
    ASSERT_EQ(Mpeg2Crc("123456789"), 0x0376E6E7u); // the reference's published check value

    const QString dir = TestEnv::NewTempDir();
    QRandomGenerator rng(4711);
    const qsizetype MiB = 1048576;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(1000), MiB - 1, MiB, MiB + 1, 3 * MiB + 17}) {
        QByteArray data(size, Qt::Uninitialized);
        for (char &c : data)
            c = char(rng.generate());
        const QString path = WriteFile(dir + QStringLiteral("/f%1.bin").arg(size), data);
        EXPECT_EQ(GetFileCrc32(path), ExpectedFileCrc(data)) << size;
    }
    EXPECT_EQ(GetFileCrc32(dir + "/f0.bin"), 0u);
    // a short file is the register of its bytes followed by four zero bytes
    EXPECT_EQ(GetFileCrc32(WriteFile(dir + "/abc", "abc")), Mpeg2Crc(QByteArray(4, '\0') + "abc"));

    EXPECT_THROW(GetFileCrc32(dir + "/missing"), EFOpenError);
    EXPECT_THROW(GetFileCrc32(dir), EStreamError); // a folder is no file
}

TEST(Files, TimeStampAndSize)
{
    const QString dir = TestEnv::NewTempDir();
    const QString file = WriteFile(dir + "/data.bin", QByteArray(12345, 'x'));
    const QString hidden = WriteFile(dir + "/.hidden", "abc");

    EXPECT_EQ(FileSizeByName(file), 12345);
    EXPECT_EQ(FileSizeByName(hidden), 3);
    EXPECT_EQ(FileSizeByName(dir), 0);
    EXPECT_EQ(FileSizeByName(dir + "/missing"), -1);
    EXPECT_EQ(FileSizeByName(QString()), -1);

    // a freshly written file carries about the current local time
    EXPECT_NEAR(FileTimeStamp(file), Now(), 10.0 / 86400);
    // a time stamp set on the file comes back as that local time
    const QDateTime stamp(QDate(2019, 4, 2), QTime(14, 5, 59));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    EXPECT_DOUBLE_EQ(FileTimeStamp(file), EncodeDateTime(2019, 4, 2, 14, 5, 59));
    EXPECT_DOUBLE_EQ(SearchRecTimeStamp(QFileInfo(file)), EncodeDateTime(2019, 4, 2, 14, 5, 59));
    EXPECT_GT(FileTimeStamp(dir), 0.0);
    EXPECT_EQ(FileTimeStamp(dir + "/missing"), 0.0);
}

TEST(Files, LongPathCase)
{
    const QString dir = TestEnv::NewTempDir();
    ASSERT_TRUE(QDir().mkpath(dir + "/Program Files/XYZ"));
    ASSERT_TRUE(QDir().mkpath(dir + "/AB"));
    ASSERT_TRUE(QDir().mkpath(dir + "/Data"));
    ASSERT_TRUE(QDir().mkpath(dir + "/DATA"));
    WriteFile(dir + "/.Hidden", "");

    struct Case {
        QString in, out;
    } cases[] = {
        {dir + "/program files/xyz", dir + "/Program Files/XYZ"},
        {dir + "/program files/xyz/", dir + "/Program Files/XYZ/"},
        {dir + "/Program Files/XYZ", dir + "/Program Files/XYZ"},    // as stored: unchanged
        {dir + "/program files/./xyz", dir + "/Program Files/./XYZ"}, // "." is not looked up
        {dir + "/.hidden", dir + "/.Hidden"},
        {dir + "/program files/missing", dir + "/program files/missing"}, // missing: as given
        {dir + "/missing/xyz", dir + "/missing/xyz"},
        {dir + "/ab", dir + "/ab"},       // two characters: taken as they are
        {dir + "/data", dir + "/data"},   // two entries differ only in case: as given
        {dir + "/DATA", dir + "/DATA"},
        {QString(), QString()},
        {"/", "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LongPathCase(c.in), c.out) << c.in.toStdString();

    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    EXPECT_EQ(LongPathCase("program files/xyz"), "Program Files/XYZ");
    QDir::setCurrent(saved);
}

TEST(Files, Folders)
{
    EXPECT_EQ(AppFolder(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(GetTempFolder(), QDir::tempPath() + "/");

    // The common data folder follows XDG_DATA_HOME; a relative value is ignored.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(CommonAppDataFolder(), "/srv/data/");
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(CommonAppDataFolder(), QDir::homePath() + "/.local/share/");
    qputenv("XDG_DATA_HOME", saved);
}

// A file written anew keeps the owner and group of the one it replaces (QSaveFile keeps the
// mode), so a file the practice shares through its group stays shared; written through a
// symbolic link, the file it names keeps them. A user who may not give the file to them still
// writes it, as its own.
TEST(Files, SharedSaveFileKeepsOwnerAndGroup)
{
    struct
    {
        const char *Name;
        uid_t Uid;
        gid_t Gid;
        bool AsUser; // file rights bind the writer (no root capabilities)
        bool Link;
        uid_t WantUid;
        gid_t WantGid;
    } cases[] = {
        {"another owner and group", 12345, 12346, false, false, 12345, 12346},
        {"the practice's group", 0, 12346, false, false, 0, 12346},
        {"through a symbolic link", 12345, 12346, false, true, 12345, 12346},
        {"may not give it to them", 12345, 12346, true, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = WriteFile(TestEnv::NewTempDir() + QStringLiteral("/result.gdt"), "old");
        const QByteArray path = QFile::encodeName(file);
        ASSERT_EQ(::chown(path.constData(), c.Uid, c.Gid), 0);
        ASSERT_EQ(::chmod(path.constData(), 0664), 0);
        QString written = file;
        if (c.Link) {
            written = TestEnv::NewTempDir() + QStringLiteral("/result.gdt");
            ASSERT_EQ(::symlink(path.constData(), QFile::encodeName(written).constData()), 0);
        }
        {
            std::optional<TestEnv::TFilePermissionsApply> bound;
            if (c.AsUser)
                bound.emplace();
            TSharedSaveFile out(written);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << out.errorString().toStdString();
            out.write("new");
            ASSERT_TRUE(out.commit()) << out.errorString().toStdString();
        }
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), "new");
        struct stat info;
        ASSERT_EQ(::stat(path.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
        EXPECT_EQ(info.st_uid, c.WantUid);
        EXPECT_EQ(info.st_gid, c.WantGid);
    }
}
