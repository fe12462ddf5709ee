// Firebird installation lookup, connection strings, versions, blob update scripts and alias files.
#include "qvu/dbadmin/QvuFirebird.h"

#include "qvu/db/QvuFBStatement.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

TEST(Firebird, SplitAndClassifyDatabaseStrings)
{
    // Locations 0, 5 and 6 depend on what is on the disk, so the test makes its own folder: x.fdb
    // exists, missing.fdb lacks only the file, and nofolder/x.fdb lacks the folder too.
    const QString dir = TestEnv::NewTempDir(QStringLiteral("loc"));
    const QString existing = dir + QStringLiteral("/x.fdb");
    ASSERT_TRUE(TestEnv::PutFile(existing));
    const QString missing = dir + QStringLiteral("/missing.fdb");
    const QString noFolder = dir + QStringLiteral("/nofolder/x.fdb");
    struct TCase
    {
        QString text, server, port, path;
        // Expected code. In this table 0 means no objection, 1 a share path starting with two
        // backslashes, 4 an empty path, 5 a missing file and 6 a missing folder.
        int location;
    };
    // A single letter before the colon is a drive, so "X:" is all path, while "srv:" is a server
    // with an empty path. A port follows the server after a slash. Files are looked up for local
    // paths and for localhost; on another host "/x.fdb" gives 0 though nobody checked it, and so
    // does a bare alias such as "employee".
    const TCase cases[] = {
        {QStringLiteral("srv/3051:D:\\db\\x.fdb"), "srv", "3051", "D:\\db\\x.fdb", 0},
        {QStringLiteral("X:"), "", "", "X:", 0},
        {QStringLiteral("srv:"), "srv", "", "", 4},
        {QStringLiteral("srv:employee"), "srv", "", "employee", 0},
        {QStringLiteral("employee"), "", "", "employee", 0},
        {QString(), "", "", "", 4},
        {missing, "", "", missing, 5},
        {existing, "", "", existing, 0},
        {QStringLiteral("localhost:") + missing, "localhost", "", missing, 5},
        {QStringLiteral("otherhost:/x.fdb"), "otherhost", "", "/x.fdb", 0},
        {QStringLiteral("\\\\srv\\share\\x.fdb"), "", "", "\\\\srv\\share\\x.fdb", 1},
        {QStringLiteral("otherhost:\\\\srv\\share\\x.fdb"), "otherhost", "", "\\\\srv\\share\\x.fdb", 1},
        {noFolder, "", "", noFolder, 6},
    };
    for (const TCase &c : cases) {
        const TDatabaseString d = ParseDatabaseString(c.text);
        EXPECT_EQ(d.Server, c.server) << c.text.toStdString();
        EXPECT_EQ(d.Port, c.port) << c.text.toStdString();
        EXPECT_EQ(d.FilenameOrAlias, c.path) << c.text.toStdString();
        EXPECT_EQ(ClassifyDatabaseLocation(c.text), c.location) << c.text.toStdString();
    }
    EXPECT_EQ(DatabaseLocationText(5), QStringLiteral("Die angegebene Datenbank-Datei existiert nicht"));

    // A network or CD file system decides even for an existing file.
    auto restore = qScopeGuard([] { SetFsKindLookup({}); });
    SetFsKindLookup([](const QString &) { return 2; });
    EXPECT_EQ(ClassifyDatabaseLocation(existing), 2);
    SetFsKindLookup([](const QString &) { return 3; });
    // Without the replaced lookup this path gives 5. The kind of file system is therefore decided
    // before the existence of the file.
    EXPECT_EQ(ClassifyDatabaseLocation(missing), 3);
}

TEST(Firebird, VersionsAndOdsLevels)
{
    struct TCase
    {
        const char *firebird, *implementation;
        TServerVersion code;
    };
    // The first string decides where it is filled; the InterBase rows leave it empty and go by the
    // second. Versions without a code of their own here, Firebird 4.0 and InterBase 7.1, give
    // svUnknown rather than the nearest known one.
    const TCase codes[] = {
        {"WI-V3.0.4.33054 Firebird 3.0", "", svFirebird30},
        {"LI-V4.0.0.2496 Firebird 4.0", "", svUnknown},
        {"WI-V2.5.9.27139 Firebird 2.5", "", svFirebird25},
        {"WI-V2.1.7.18553 Firebird 2.1", "", svFirebird21},
        {"WI-V2.0.7.13318 Firebird 2.0", "", svFirebird20},
        {"WI-V1.5.6.5026 Firebird 1.5", "", svFirebird15},
        {"WI-V1.0.3.972 Firebird 1.0", "", svFirebird10},
        {"", "WI-V6.0.1.6 InterBase", svInterBase60},
        {"", "WI-V7.1.0 InterBase", svUnknown},
    };
    for (const TCase &c : codes)
        EXPECT_EQ(FbVersionCode(QString::fromLatin1(c.firebird), QString::fromLatin1(c.implementation)), c.code)
            << c.firebird << c.implementation;

    // The platform prefix up to the "V" and the text after the blank are dropped. Input without
    // them, such as "3.0.1" below, comes back unchanged, and an empty string stays empty.
    EXPECT_EQ(FbVersionNumber(QStringLiteral("WI-V2.5.9.27139 Firebird 2.5")), QStringLiteral("2.5.9.27139"));
    EXPECT_EQ(FbVersionNumber(QStringLiteral("LI-V3.0.11.33703 Firebird 3.0")), QStringLiteral("3.0.11.33703"));
    EXPECT_EQ(FbVersionNumber(QString()), QString());
    EXPECT_EQ(FbVersionNumber(QStringLiteral("3.0.1")), QStringLiteral("3.0.1"));

    // Each triple is major, minor and expected level. Levels rise with the version, so they can be
    // compared; 9.9 falls to 0, and both 12.1 and 13.0 share 7, the level for everything shown
    // above 12.0.
    const int ods[][3] = {{9, 9, 0}, {10, 0, 1}, {10, 1, 2}, {11, 0, 3}, {11, 1, 4}, {11, 2, 5}, {12, 0, 6}, {13, 0, 7}, {12, 1, 7}};
    for (const auto &o : ods)
        EXPECT_EQ(FbOdsLevel(o[0], o[1]), o[2]) << o[0] << "." << o[1];

    // Surrounding blanks and letter case do not matter, and an unknown word gives 0 instead of an
    // error.
    EXPECT_EQ(FbSecDatabaseKind(QStringLiteral(" self ")), 2);
    EXPECT_EQ(FbSecDatabaseKind(QStringLiteral("Other")), 1);
    EXPECT_EQ(FbSecDatabaseKind(QStringLiteral("whatever")), 0);
    EXPECT_EQ(SecurityDatabaseFileName(svFirebird30), QStringLiteral("security3.fdb"));
    EXPECT_EQ(FbCharsetsLong().size(), 52);
    EXPECT_EQ(FbCharsetsShort().size(), 48);
    EXPECT_FALSE(FbCharsetsShort().contains(QStringLiteral("GBK")));
}

TEST(Firebird, InstallationLookup)
{
    const QString root = TestEnv::NewTempDir(QStringLiteral("fbroot"));
    const QString bin = TestEnv::NewTempDir(QStringLiteral("path"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin")));
    ASSERT_TRUE(TestEnv::PutFile(root + QStringLiteral("/bin/gfix")));
    ASSERT_TRUE(TestEnv::PutFile(bin + QStringLiteral("/mytool")));
    // A program found through PATH needs the execute bit, so it is set explicitly for this file.
    QFile::setPermissions(bin + QStringLiteral("/mytool"), QFile::ReadOwner | QFile::ExeOwner);

    // The lookup gets this made-up environment instead of the process's own, so a FIREBIRD or PATH
    // setting of the machine cannot change the result.
    QProcessEnvironment env;
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("PATH"), bin);
    EXPECT_EQ(GetFbDefaultInstanceDir(env), root + QLatin1Char('/'));
    // The ".exe" ending is dropped, and the tool is found in the bin folder of the instance. The
    // next tool is not there and comes from PATH; one found in neither place gives an empty
    // string.
    EXPECT_EQ(GetFbToolPath(QStringLiteral("gfix.exe"), env), root + QStringLiteral("/bin/gfix"));
    EXPECT_EQ(GetFbToolPath(QStringLiteral("mytool"), env), bin + QStringLiteral("/mytool"));
    EXPECT_EQ(GetFbToolPath(QStringLiteral("nosuchtool"), env), QString());

    // A FIREBIRD folder that does not exist falls back to the Debian instance folder.
    QProcessEnvironment gone;
    gone.insert(QStringLiteral("FIREBIRD"), root + QStringLiteral("/gone"));
    // The expectation depends on the machine: the Debian folder if it is installed, otherwise an
    // empty string.
    EXPECT_EQ(GetFbDefaultInstanceDir(gone),
              QFileInfo(QStringLiteral("/etc/firebird/3.0")).isDir() ? QStringLiteral("/etc/firebird/3.0/") : QString());

    // The client library the program has loaded.
    const QString client = GetFbClientLibrary();
    EXPECT_TRUE(QFileInfo(client).isFile()) << client.toStdString();
    EXPECT_TRUE(QFileInfo(client).fileName().startsWith(QLatin1String("libfbclient"))) << client.toStdString();
}

TEST(Firebird, BlobUpdateScriptRestoresTheBlob)
{
    QByteArray blob(40000, Qt::Uninitialized);
    // Random bytes include quotes, zeros and line breaks, so the script only survives the
    // splitting below if it writes them all as hex digits.
    for (char &c : blob)
        c = char(QRandomGenerator::global()->bounded(256));
    QBuffer in(&blob);
    in.open(QIODevice::ReadOnly);
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    MakeFbBlobUpdateScript(QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("ID = 5"), 65001, script, in, false);
    // Statements end in "\r\n". Splitting at "\n" leaves the "\r" on each line and an empty piece
    // after the last one.
    const QList<QByteArray> lines = script.data().split('\n');
    ASSERT_EQ(lines.size(), 4); // three statements and the empty rest
    QList<int> sizes;
    for (int i = 0; i < 3; ++i) {
        const QByteArray &line = lines[i];
        EXPECT_TRUE(line.endsWith("' where ID = 5;\r"));
        // A full append line has 24 characters before the digits, 2 * 16327 = 32654 digits and 16
        // after them, 32694 in all. A longer table name, column name or condition takes up part of
        // the same limit.
        EXPECT_LT(line.size(), 32758);
        // The first statement assigns and the others append, so they must run in this order, and a
        // replay replaces the old content instead of adding to it.
        EXPECT_TRUE(line.startsWith(i == 0 ? "update T set B = x'" : "update T set B = B || x'"));
        // Skips the x' itself, then counts up to the closing quote. Two hex digits make one byte,
        // hence the division by 2.
        const qsizetype start = line.indexOf("x'") + 2;
        sizes.append(int(line.indexOf('\'', start) - start) / 2);
    }
    // Two full pieces hold 2 * 16327 = 32654 bytes, which leaves 40000 - 32654 = 7346 for the
    // third.
    EXPECT_EQ(sizes, (QList<int>{16327, 16327, 7346}));

    // isql-fb replays the script into a database and gives the blob back whole.
    const QString path = TestDb::NewLocalPath(QStringLiteral("blob"));
    {
        TFBConnection db;
        db.SetDatabase(path);
        db.CreateDatabase();
        db.ExecuteImmediate(QStringLiteral("create table T (ID integer not null primary key, B blob sub_type binary)"));
        // B stays null here. Appending to null gives null in SQL, so the restore only works
        // because the script starts with a plain assignment.
        db.ExecuteImmediate(QStringLiteral("insert into T (ID) values (5)"));
    }
    // The script holds nothing but the updates, so the commit is added here to make them visible
    // to the connection opened below.
    ProductDb::Isql(path, QString::fromLatin1(script.data()) + QStringLiteral("commit;\n"));
    TFBConnection db;
    db.SetDatabase(path);
    db.Connect();
    TFBTransaction tr(db);
    TFBStatement st(tr, QStringLiteral("select B from T where ID = 5"));
    st.Execute();
    EXPECT_EQ(QCryptographicHash::hash(st.Fields(0).AsBytes(), QCryptographicHash::Md5),
              QCryptographicHash::hash(blob, QCryptographicHash::Md5));

    // An empty blob writes nothing.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    MakeFbBlobUpdateScript(QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("ID = 5"), 65001, none, empty, true);
    EXPECT_TRUE(none.data().isEmpty());
}

namespace {

QString WriteAliases(const QString &folder, const char *name, const char *text)
{
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(TestEnv::PutFile(path, QByteArray(text)));
    return path;
}

} // namespace

TEST(Firebird, AliasFiles)
{
    const QString dir = TestEnv::NewTempDir(QStringLiteral("aliases"));
    const QString path = WriteAliases(dir, "databases.conf",
                                      "# Header line 1\n"
                                      "  # header line 2\n"
                                      "\n"
                                      "# about employee\n"
                                      "employee = /db/employee.fdb    # demo\n"
                                      "spaced = \"/data files/x.fdb\" rest\n"
                                      "bare = /data files/x.fdb\n"
                                      "plain comment\n"
                                      "  secured = /db/sec.fdb\n"
                                      "{\n"
                                      "  # the security database\n"
                                      "  SecurityDatabase = /db/self.fdb # own\n"
                                      "  RemoteAccess = 'fa''lse'\n"
                                      "}\n"
                                      "last = /db/last.fdb\n"
                                      "# footer\n");
    TAliases aliases;
    aliases.LoadFromFile(path);
    EXPECT_EQ(aliases.Filename(), path);
    // The header ends at the first blank line. That blank line and the comment after it belong to
    // the first alias, as its Comment shows below.
    EXPECT_EQ(aliases.Header(), (QStringList{"# Header line 1", "  # header line 2"}));
    EXPECT_EQ(aliases.Footer(), (QStringList{"# footer"}));
    QStringList names;
    aliases.FillStrings(names, QStringLiteral("@"));
    // Names come in file order, each with the given prefix. SecurityDatabase and RemoteAccess are
    // missing because they are parameters of "secured", not aliases.
    EXPECT_EQ(names, (QStringList{"@employee", "@spaced", "@bare", "@secured", "@last"}));

    TAliasNode *employee = aliases.FindAlias(QStringLiteral("EMPLOYEE"));
    ASSERT_NE(employee, nullptr);
    EXPECT_EQ(employee->Filename, QStringLiteral("/db/employee.fdb"));
    // The blanks before the "#" are kept as part of the comment, so the spacing of the line is not
    // lost.
    EXPECT_EQ(employee->LineComment, QStringLiteral("    # demo"));
    EXPECT_EQ(employee->Comment, (QStringList{"", "# about employee"}));
    EXPECT_EQ(aliases.FindAlias(QStringLiteral("spaced"))->Filename, QStringLiteral("/data files/x.fdb"));
    // Text after the closing quote is not part of the path; it becomes a line comment and gets the
    // missing "#".
    EXPECT_EQ(aliases.FindAlias(QStringLiteral("spaced"))->LineComment, QStringLiteral(" # rest"));
    // Without quotes the value ends at the first blank, so a path with blanks has to be quoted, as
    // in "spaced".
    EXPECT_EQ(aliases.FindAlias(QStringLiteral("bare"))->Filename, QStringLiteral("/data"));

    TAliasNode *secured = aliases.FindAlias(QStringLiteral("secured"));
    ASSERT_NE(secured, nullptr);
    EXPECT_EQ(secured->Indent, QStringLiteral("  "));
    // A line outside a block that has no "=" is kept as a comment of the next alias, with "# " put
    // in front.
    EXPECT_EQ(secured->Comment, (QStringList{"# plain comment"}));
    EXPECT_EQ(secured->ParamProlog, (QStringList{"{"}));
    EXPECT_EQ(secured->ParamEpilog, (QStringList{"}"}));
    ASSERT_NE(secured->FindParam(QStringLiteral(" securitydatabase ")), nullptr);
    EXPECT_EQ(secured->FindParam(QStringLiteral("SecurityDatabase"))->Value, QStringLiteral("/db/self.fdb"));
    EXPECT_EQ(secured->FindParam(QStringLiteral("SecurityDatabase"))->Comment, (QStringList{"  # the security database"}));
    // Inside single quotes a doubled quote stands for one, so 'fa''lse' is read as fa'lse.
    EXPECT_EQ(secured->FindParam(QStringLiteral("RemoteAccess"))->Value, QStringLiteral("fa'lse"));
    EXPECT_EQ(aliases.FindAlias(QStringLiteral("last"))->Filename, QStringLiteral("/db/last.fdb"));

    // Only comments: no alias, everything after the first non-comment line is the footer.
    TAliases comments;
    comments.LoadFromFile(WriteAliases(dir, "comments.conf", "# a\n\n# b\n"));
    EXPECT_TRUE(comments.IsEmpty());
    // The blank line that ends the header is itself the first footer entry; the final line break
    // adds no further one.
    EXPECT_EQ(comments.Footer(), (QStringList{"", "# b"}));

    // "{" without "}" takes the rest; comments after its last parameter are dropped.
    TAliases open;
    open.LoadFromFile(WriteAliases(dir, "open.conf", "a = /a.fdb\n{\n k = v\n# dropped\nb = /b.fdb\n"));
    // The block is never closed, so "b = /b.fdb" is read as a parameter of "a" and not as a second
    // alias.
    ASSERT_EQ(open.Count(), 1);
    EXPECT_NE(static_cast<TAliasNode *>(open.First())->FindParam(QStringLiteral("b")), nullptr);

    // A duplicate in other case stops loading with IDS_5; the aliases before it stay.
    TAliases dup;
    try {
        dup.LoadFromFile(WriteAliases(dir, "dup.conf", "one = /1.fdb\ntwo = /2.fdb\nTWO = /3.fdb\nfour = /4.fdb\n"));
        FAIL() << "a duplicate alias loads";
    } catch (const EAliasError &e) {
        // The message quotes the name as the file spells it at the second place, not as the first
        // alias has it.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"TWO\""))) << e.what();
    }
    // "one" and "two" remain. "four" comes after the duplicate and is never read.
    EXPECT_EQ(dup.Count(), 2);

    // A missing file leaves an empty model; databases.conf wins over aliases.conf.
    TAliases missing;
    missing.LoadFromFile(dir + QStringLiteral("/nothing.conf"));
    EXPECT_TRUE(missing.IsEmpty());
    WriteAliases(dir, "aliases.conf", "old = /old.fdb\n");
    EXPECT_EQ(GetFbAliasesFile(dir), dir + QStringLiteral("/databases.conf"));
    // Only with databases.conf gone does the older name get its turn; a folder that does not exist
    // gives an empty string.
    QFile::remove(path);
    EXPECT_EQ(GetFbAliasesFile(dir), dir + QStringLiteral("/aliases.conf"));
    EXPECT_EQ(GetFbAliasesFile(dir + QStringLiteral("/gone")), QString());
}

// The machine's own alias file loads, with every alias that a plain line scan finds.
TEST(Firebird, MachineAliasFileLoads)
{
    const QString file = QStringLiteral("/etc/firebird/3.0/databases.conf");
    if (!QFileInfo(file).isReadable())
        GTEST_SKIP() << "no readable /etc/firebird/3.0/databases.conf";
    TAliases aliases;
    aliases.LoadFromFile(file);
    QStringList expected;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Counts open braces so that "name = value" lines inside a block are not taken for aliases.
    // Only braces at the start of a trimmed line count.
    int depth = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('{')))
            ++depth;
        else if (line.startsWith(QLatin1Char('}')))
            --depth;
        else if (depth == 0 && !line.isEmpty() && !line.startsWith(QLatin1Char('#')) && line.contains(QLatin1Char('=')))
            expected.append(line.section(QLatin1Char('='), 0, 0).trimmed());
    }
    QStringList names;
    aliases.FillStrings(names, QString());
    // Compares the order as well as the names, so the model has to keep the aliases as they stand
    // in the file.
    EXPECT_EQ(names, expected);
}
