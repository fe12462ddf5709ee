#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

namespace {

using TestEnv::GetFile;
using TestEnv::PutFile;

QStringList Names(const TLinkList &list)
{
    QStringList names;
    TFileNode *node;
    list.StartScan(node);
    while (list.Scan(node))
        names << node->FullName();
    return names;
}

class TTaggedNode : public TFileNode
{
public:
    TTaggedNode(const QString &Folder, const QFileInfo &Entry) : TFileNode(Folder, Entry) {}
};

} // namespace

TEST(FileNames, ExtractFileNameNoExtAndMasks)
{
    EXPECT_EQ(ExtractFileNameNoExt(QStringLiteral("/opt/vitalog/Logturn")), QStringLiteral("Logturn"));
    EXPECT_EQ(ExtractFileNameNoExt(QStringLiteral("/a.b/db.2015.fbk")), QStringLiteral("db.2015"));

    const struct {
        const char *name, *mask;
        bool match;
    } cases[] = {
        {"db2015-09-01-1435.fbk", R"(db????-??-??-????.fbk)", true},
        {"db2015-09-01-143.fbk", R"(db????-??-??-????.fbk)", false}, // "?" is exactly one character
        {"db2015-09-01-14355.fbk", R"(db????-??-??-????.fbk)", false},
        {"DB2015-09-01-1435.fbk", R"(db????-??-??-????.fbk)", false}, // letter case counts
        {"db2015-09-01-1435.fbk.tmp", R"(db????-??-??-????.fbk)", false},
        {"Logturn-2015-09-01.log", "Logturn-*.log", true},
        {"Logturn-.log", "Logturn-*.log", true},
        {"a.log.log", "*.log", true},
        {"abc", "*", true},
        {"", "*", true},
        {"abc", "a*c*", true},
        {"abx", "a*c", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match) << c.name << " / " << c.mask;
}

TEST(FileList, SortedByLocaleNeverFoldersAndRecursiveOnRequest)
{
    const QString dir = TestEnv::NewTempDir();
    for (const char *name : {"B.txt", "a.txt", "c.log", "sub/x.txt", "sub/deeper/y.txt"})
        PutFile(dir + QLatin1Char('/') + QLatin1String(name), "x");
    QDir(dir).mkdir(QStringLiteral("folder.txt"));
    QFile::link(dir + QStringLiteral("/sub"), dir + QStringLiteral("/linked.txt")); // a link to a folder is no file

    TLinkList flat;
    ReadFileList(dir, flat, false, FileNodeClass<TFileNode>(), nullptr, QStringLiteral("*.txt"));
    QStringList expected{dir + QStringLiteral("/B.txt"), dir + QStringLiteral("/a.txt")};
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return AnsiCompareStr(a, b) < 0; });
    EXPECT_EQ(Names(flat), expected);
    auto *first = static_cast<TFileNode *>(flat.First());
    EXPECT_EQ(first->Path(), dir + QLatin1Char('/'));
    EXPECT_EQ(first->FileSize(), 1);
    EXPECT_GT(first->FileDate(), 0);
    EXPECT_TRUE(first->FileAttr().Contains(fatNormal));

    TLinkList all;
    ReadFileList(dir, all, true, FileNodeClass<TTaggedNode>());
    const QStringList names = Names(all);
    EXPECT_EQ(names.size(), 5) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(names.contains(dir + QStringLiteral("/sub/deeper/y.txt")));
    EXPECT_TRUE(dynamic_cast<TTaggedNode *>(all.First()) != nullptr);
    for (int i = 1; i < all.Count(); ++i)
        EXPECT_LT(FileNodeCompare(all.At(i - 1), all.At(i)), 0) << i;

    // A cancel stops the whole scan.
    TLinkList some;
    int calls = 0;
    ReadFileList(dir, some, true, FileNodeClass<TFileNode>(),
                 [&](const QString &, int Percent, bool &Cancel) {
                     EXPECT_EQ(Percent, -1);
                     Cancel = ++calls == 2;
                 });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(some.Count(), 1);
}

TEST(FileOps, MoveNeverReplacesCopyReplacesOnlyWhenAsked)
{
    const QString dir = TestEnv::NewTempDir();
    const QString src = dir + QStringLiteral("/db.fbk"), dst = dir + QStringLiteral("/db2015.fbk");
    PutFile(src, "new");
    PutFile(dst, "old");
    int err = 0;
    EXPECT_FALSE(MoveFileNoReplace(src, dst, err));
    EXPECT_EQ(err, EEXIST);
    EXPECT_EQ(GetFile(src), "new");
    EXPECT_EQ(GetFile(dst), "old");

    EXPECT_FALSE(CopyFileTo(src, dst, true, err));
    EXPECT_EQ(err, EEXIST);
    EXPECT_EQ(GetFile(dst), "old");

    ::chmod(QFile::encodeName(src).constData(), 0440);
    EXPECT_TRUE(CopyFileTo(src, dst, false, err)) << err;
    EXPECT_EQ(GetFile(dst), "new");
    EXPECT_EQ(QFileInfo(dst).permissions() & 0x7777, QFileInfo(src).permissions() & 0x7777);
    EXPECT_EQ(QFileInfo(dst).lastModified(), QFileInfo(src).lastModified());

    const QString moved = dir + QStringLiteral("/db2016.fbk");
    EXPECT_TRUE(MoveFileNoReplace(src, moved, err));
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(GetFile(moved), "new");

    EXPECT_FALSE(MoveFileNoReplace(src, dir + QStringLiteral("/x"), err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_TRUE(QDir(dir).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".db")).isEmpty())
        << "no temporary copies left behind";

    // Deleting a link to a folder removes the link only.
    QDir(dir).mkdir(QStringLiteral("keep"));
    PutFile(dir + QStringLiteral("/keep/inside"), "x");
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/keep"), dir + QStringLiteral("/link")));
    EXPECT_TRUE(DeleteFileEntry(dir + QStringLiteral("/link"), err));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/keep/inside")));
    EXPECT_FALSE(DeleteFileEntry(dir + QStringLiteral("/keep"), err));
}

TEST(FileOps, MoveAcrossFileSystemsCopiesAndStillNeverReplaces)
{
    struct stat a, b;
    const QString dir = TestEnv::NewTempDir();
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(dir).constData(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    QTemporaryDir other(QStringLiteral("/dev/shm/qvu-move-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QString src = dir + QStringLiteral("/db.fbk"), dst = other.path() + QStringLiteral("/db.fbk");
    PutFile(src, QByteArray(3 << 20, 'v')); // more than one copy block
    PutFile(dst, "old");
    int err = 0;
    EXPECT_FALSE(MoveFileNoReplace(src, dst, err));
    EXPECT_EQ(err, EEXIST);
    EXPECT_EQ(GetFile(dst), "old");
    EXPECT_TRUE(QFile::exists(src));

    QFile::remove(dst);
    EXPECT_TRUE(MoveFileNoReplace(src, dst, err)) << err;
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(GetFile(dst), QByteArray(3 << 20, 'v'));
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Hidden | QDir::Files), QStringList{QStringLiteral("db.fbk")});
}
