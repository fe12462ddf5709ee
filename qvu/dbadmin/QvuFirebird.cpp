/*
 * Answers questions about Firebird installations and databases without opening a connection: texts
 * for codes, where client library and tools lie, how a database string splits, what a version text
 * means. It also writes blob contents as SQL statements and reads alias files into a list of
 * nodes. Numeric codes tie the parts together; a location code from the classifier, for instance,
 * is an index into the message texts. Lookups report failure by an empty text, a null pointer or a
 * fallback code, while a duplicate alias and an overlong key expression throw. The replaceable
 * file system lookup is state shared by the whole process.
 */
#include "qvu/dbadmin/QvuFirebird.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuSockets.h"
#include "qvu/ui/QvuDmLang.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/vfs.h>

#include <firebird/Interface.h>

// ---------------------------------------------------------------------------------------------
// Constant tables

namespace {

struct TShutdownTexts
{
    const char *ShortName;
    const char *Caption;
    const char *Hint;
};

// Indexed by the TShutdownMode value, so the rows must keep the order of the enum, with the
// unknown mode last.
const TShutdownTexts ShutdownTexts[] = {
    {"Normal", "Online", "Es werden alle Verbindungen angenommen"},
    {"Multi", "Owner only", "Es werden nur Verbindungen vom Eigner und von SYSBDA angenommen"},
    {"Single", "Single connect", "Es wird nur eine einzelne Verbindung vom Eigner oder von SYSDBA angenommen"},
    {"Full", "Full Shutdown", "Es werden keine Verbindungen angenommen"},
    {"?", "?", "Unbekannt"},
};

const TShutdownTexts &Texts(TShutdownMode Mode)
{
    // A value outside the enum's range, such as one cast from a number, is turned into the unknown
    // row instead of reading past the table.
    return ShutdownTexts[Mode >= smNormal && Mode <= smUnknown ? Mode : smUnknown];
}

} // namespace

QString ShutdownModeShortName(TShutdownMode Mode)
{
    return QString::fromUtf8(Texts(Mode).ShortName);
}

QString ShutdownModeCaption(TShutdownMode Mode)
{
    return QString::fromUtf8(Texts(Mode).Caption);
}

QString ShutdownModeHint(TShutdownMode Mode)
{
    return QString::fromUtf8(Texts(Mode).Hint);
}

QString SecurityDatabaseFileName(TServerVersion Version)
{
    switch (Version) {
    case svUnknown:
    case svInterBase60: return QStringLiteral("security.gdb");
    case svFirebird10:
    case svFirebird15: return QStringLiteral("security.fdb");
    case svFirebird20:
    case svFirebird21:
    case svFirebird25: return QStringLiteral("security2.fdb");
    case svFirebird30: return QStringLiteral("security3.fdb");
    }
    // Reached only by a value that matches no case; it gets the same name as an unknown version.
    return QStringLiteral("security.gdb");
}

QString SecDatabaseKindName(int Kind)
{
    switch (Kind) {
    case 1: return QStringLiteral("Other");
    case 2: return QStringLiteral("Self");
    default: return QStringLiteral("Default");
    }
}

const QStringList &FbCharsetsLong()
{
    // The literals join into one text that is split at single spaces. Each line but the last must
    // therefore end in a space, or two names would merge, and a double space would add an empty
    // name.
    static const QStringList list = QStringLiteral(
        "ASCII BIG_5 CP943C CYRL DOS437 DOS737 DOS775 DOS850 DOS852 DOS857 DOS858 DOS860 DOS861 DOS862 DOS863 "
        "DOS864 DOS865 DOS866 DOS869 EUCJ_0208 GB18030 GBK GB_2312 ISO8859_1 ISO8859_13 ISO8859_2 ISO8859_3 "
        "ISO8859_4 ISO8859_5 ISO8859_6 ISO8859_7 ISO8859_8 ISO8859_9 KOI8R KOI8U KSC_5601 NEXT NONE OCTETS "
        "SJIS_0208 TIS620 UNICODE_FSS UTF8 WIN1250 WIN1251 WIN1252 WIN1253 WIN1254 WIN1255 WIN1256 WIN1257 "
        "WIN1258").split(QLatin1Char(' '));
    return list;
}

const QStringList &FbCharsetsShort()
{
    // Built once from a copy of the long list, so removing names here leaves the long list as it
    // is.
    static const QStringList list = [] {
        QStringList l = FbCharsetsLong();
        for (const char *name : {"CP943C", "GB18030", "GBK", "TIS620"})
            l.removeAll(QString::fromLatin1(name));
        return l;
    }();
    return list;
}

QString DatabaseLocationText(int Location)
{
    // The index is the result of ClassifyDatabaseLocation: 2 is a network drive, 3 a CD-ROM, 5 a
    // missing file. A new code needs a text here and a higher bound in the check below.
    static const char *const texts[] = {
        "OK",
        "Es dürfen keine UNC-Pfade als Datenbank-Name verwendet werden",
        "Der Datenbank-Name darf keine Datei auf einem Netzwerk-Laufwerk benennen",
        "Die Datenbank kann nicht auf einem CD-ROM-Laufwerk liegen",
        "Es ist kein Datenbank-Name angegeben",
        "Die angegebene Datenbank-Datei existiert nicht",
        "Das im Datenbank-Namen angegebene Laufwerk existiert nicht",
    };
    if (Location < 0 || Location > 6)
        return QString();
    return QString::fromUtf8(texts[Location]);
}

// ---------------------------------------------------------------------------------------------
// Installation

namespace {

// An empty folder would become "/", the root; the callers here pass non-empty folders only.
QString WithSlash(const QString &Folder)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// Symbolic links are followed, so a link to a file counts, while a folder or a dangling link does
// not.
bool IsFile(const QString &Path)
{
    const QFileInfo fi(Path);
    return fi.exists() && fi.isFile();
}

} // namespace

// The FIREBIRD variable wins only when it names an existing folder; otherwise the fixed
// configuration folder is tried. A non-empty result ends in a slash, which the callers rely on
// when they append file names directly.
QString GetFbDefaultInstanceDir(const QProcessEnvironment &Env)
{
    const QString root = Env.value(QStringLiteral("FIREBIRD")).trimmed();
    if (!root.isEmpty() && QFileInfo(root).isDir())
        return WithSlash(root);
    const QString etc = QStringLiteral("/etc/firebird/3.0/");
    if (QFileInfo(etc).isDir())
        return etc;
    return QString();
}

QString GetFbClientLibrary(const QString &Provider)
{
    Q_UNUSED(Provider);
    // The dynamic loader is asked which loaded object holds the address of a client function,
    // which gives the library really in use rather than a configured one. Provider has no
    // influence on the result.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Firebird::fb_get_master_interface), &info) != 0 && info.dli_fname) {
        const QString path = QFile::decodeName(info.dli_fname);
        const QString real = QFileInfo(path).canonicalFilePath();
        // canonicalFilePath resolves links but is empty when the file cannot be found; the
        // loader's own path is then returned.
        return real.isEmpty() ? path : real;
    }
    return QStringLiteral("libfbclient.so");
}

// Searches the application folder, then the instance folder and its "bin", then PATH, and returns
// the first hit, so a tool next to the application hides an installed one. A Windows style name
// works too: "isql.exe" is looked up as "isql". The result is empty when nothing is found.
QString GetFbToolPath(const QString &ToolName, const QProcessEnvironment &Env)
{
    QString name = ToolName.trimmed();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    if (name.isEmpty())
        return QString();
    if (IsFile(AppFolder() + name))
        return AppFolder() + name;
    const QString instance = GetFbDefaultInstanceDir(Env);
    if (!instance.isEmpty()) {
        for (const QString &candidate : {instance + name, instance + QStringLiteral("bin/") + name}) {
            if (IsFile(candidate))
                return candidate;
        }
    }
    // Here a candidate must also be executable, so a plain file of the same name does not end the
    // search.
    for (const QString &folder : Env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString candidate = WithSlash(folder) + name;
        if (IsFile(candidate) && QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Connection strings

void SplitDatabaseString(const QString &Text, QString &Server, QString &Port, QString &Path)
{
    // Only the first colon separates server and path. "host/3051:/db/x.fdb" gives the server
    // "host", the port "3051" and the path "/db/x.fdb".
    const qsizetype colon = Text.indexOf(QLatin1Char(':'));
    Server = colon < 0 ? Text : Text.left(colon);
    Path = colon < 0 ? QString() : Text.mid(colon + 1);
    // A single character before the colon is a drive letter, not a host: "C:\db\x.fdb" stays whole
    // as the path.
    if (Server.size() == 1) {
        Path = Text;
        Server.clear();
    }
    // Without a colon the whole text is a path or alias. "host:" has a colon, so it keeps its
    // server and an empty path.
    if (Path.isEmpty() && colon < 0) {
        Path = Server;
        Server.clear();
    }
    // The port is split off last. For a local "/db/x.fdb" Server has been cleared by now;
    // otherwise the first slash of the path would be taken for the port separator.
    const qsizetype slash = Server.indexOf(QLatin1Char('/'));
    Port = slash < 0 ? QString() : Server.mid(slash + 1);
    if (slash >= 0)
        Server = Server.left(slash);
}

TDatabaseString ParseDatabaseString(const QString &Text)
{
    TDatabaseString result;
    SplitDatabaseString(Text, result.Server, result.Port, result.FilenameOrAlias);
    return result;
}

namespace {

// The results 2 and 3 are location codes that ClassifyDatabaseLocation passes on unchanged; 0
// means no objection and -1 that the folder could not be queried.
int StatfsKind(const QString &Folder)
{
    struct statfs fs{};
    if (::statfs(QFile::encodeName(Folder).constData(), &fs) != 0)
        return -1;
    // The cast lets constants with the top bit set, such as 0xFF534D42, match even where f_type is
    // a signed 32-bit field.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x517BUL:     // SMB
    case 0x564C3A1BUL: // 9P / network
        return 2;
    case 0x9660UL:     // ISO 9660
    case 0x15013346UL: // UDF
        return 3;
    default:
        return 0;
    }
}

TFsKindLookup &FsKindLookup()
{
    // Created on first use. While it is empty, StatfsKind decides; setting an empty lookup
    // restores that.
    static TFsKindLookup lookup;
    return lookup;
}

} // namespace

void SetFsKindLookup(const TFsKindLookup &Lookup)
{
    FsKindLookup() = Lookup;
}

// The checks run from the text to the disk, and the disk is touched only for a local path. The
// result is 0 when nothing speaks against the location, otherwise the index of a text in
// DatabaseLocationText.
int ClassifyDatabaseLocation(const QString &Text)
{
    QString server, port, path;
    SplitDatabaseString(Text, server, port, path);
    if (path.isEmpty())
        return 4;
    const bool thisComputer = server.isEmpty() || server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                              server.compare(GetLocalHostName(), Qt::CaseInsensitive) == 0;
    // Files of another computer cannot be examined from here, so only the double backslash is
    // checked.
    if (!thisComputer)
        return path.contains(QLatin1String("\\\\")) ? 1 : 0;
    if (path.contains(QLatin1String("\\\\")))
        return 1;
    // A name without any slash or backslash is taken for an alias and accepted without looking it
    // up.
    const bool isFile = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'));
    if (!isFile)
        return 0;
    // A missing file is only a provisional result, because the folder's kind outranks it. For
    // "/nodir/x.fdb" this is 5, but the failing query of "/nodir" turns it into 6; 5 remains when
    // the folder itself is on an acceptable file system.
    int result = QFileInfo::exists(path) ? 0 : 5;
    // The file system of the file's folder.
    const QString folder = QFileInfo(path).absolutePath();
    const int kind = FsKindLookup() ? FsKindLookup()(folder) : StatfsKind(folder);
    if (kind < 0)
        return 6;
    if (kind == 2 || kind == 3)
        return kind;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Versions

TServerVersion FbVersionCode(const QString &FirebirdVersion, const QString &ImplementationVersion)
{
    // The version digits are expected at fixed positions after a four character prefix:
    // "LI-V3.0.7" gives "3.0". Without a Firebird text the implementation version only tells
    // InterBase 6.0 from unknown.
    if (FirebirdVersion.isEmpty())
        return ImplementationVersion.mid(4, 3) == QLatin1String("6.0") ? svInterBase60 : svUnknown;
    const QString v = FirebirdVersion.mid(4, 3);
    if (v == QLatin1String("1.0"))
        return svFirebird10;
    if (v == QLatin1String("1.5"))
        return svFirebird15;
    if (v == QLatin1String("2.0"))
        return svFirebird20;
    if (v == QLatin1String("2.1"))
        return svFirebird21;
    if (v == QLatin1String("2.5"))
        return svFirebird25;
    if (v == QLatin1String("3.0"))
        return svFirebird30;
    return svUnknown;
}

QString FbVersionNumber(const QString &VersionText)
{
    if (VersionText.isEmpty())
        return QString();
    // Takes the first word, drops everything up to its first dash and then a leading "V":
    // "LI-V2.5.9.27139 Firebird 2.5" becomes "2.5.9.27139". A word without dash or "V" is returned
    // as it is.
    QString word = VersionText.trimmed().section(QLatin1Char(' '), 0, 0);
    const qsizetype dash = word.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        word = word.mid(dash + 1);
    if (word.startsWith(QLatin1Char('V')))
        word.remove(0, 1);
    return word;
}

// Turns the two-part number into a rank that can be compared: 11.2 gives 5 and 12.0 gives 6. Major
// numbers below 10 give 0, and pairs from 10 on that the table lacks, such as 13.0, give 7.
int FbOdsLevel(int Major, int Minor)
{
    if (Major < 10)
        return 0;
    static const int table[][3] = {{10, 0, 1}, {10, 1, 2}, {11, 0, 3}, {11, 1, 4}, {11, 2, 5}, {12, 0, 6}};
    for (const auto &row : table) {
        if (row[0] == Major && row[1] == Minor)
            return row[2];
    }
    return 7;
}

// The reverse of SecDatabaseKindName, ignoring case and surrounding blanks. An unrecognised text
// counts as 0, "Default".
int FbSecDatabaseKind(const QString &Text)
{
    const QString t = Text.trimmed();
    for (int kind = 0; kind < 3; ++kind) {
        if (t.compare(SecDatabaseKindName(kind), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Blob update statements

void MakeFbBlobUpdateScript(const QString &TableName, const QString &BlobFieldName, const QString &KeyExpr,
                            int Codepage, QIODevice &Script, QIODevice &Blob, bool IncludeCommit)
{
    // The first statement assigns and so replaces the old content; the following ones append with
    // "||". The statements must therefore run in the order written.
    const QString firstPrefix = QStringLiteral("update ") + TableName + QStringLiteral(" set ") + BlobFieldName +
                                QStringLiteral(" = x'");
    const QString nextPrefix = QStringLiteral("update ") + TableName + QStringLiteral(" set ") + BlobFieldName +
                               QStringLiteral(" = ") + BlobFieldName + QStringLiteral(" || x'");
    const QString tail = QStringLiteral("' where ") + KeyExpr + QLatin1Char(';') +
                         (IncludeCommit ? QStringLiteral(" commit;") : QString());
    // Each byte becomes two hex digits, hence the division, and the longer of the two prefixes is
    // used so that both kinds of statement fit. With table T, field B, key "ID=1" and commit, the
    // tail has 21 and the prefix 24 characters: (32758 - 21 - 24) / 2 - 32 = 16324 bytes per
    // statement.
    const qint64 chunk = (32758 - tail.size() - nextPrefix.size()) / 2 - 32;
    // Long names or a long key expression can use up all the room; the exception comes before
    // anything is written.
    if (chunk <= 0)
        throw EQvuError(QStringLiteral("MakeFbBlobUpdateScript: key expression too long"));
    bool first = true;
    for (;;) {
        const QByteArray bytes = Blob.read(chunk);
        // An empty source writes no statement at all, so the field keeps its content. A source
        // whose size is an exact multiple of the chunk also ends here.
        if (bytes.isEmpty())
            break;
        const QString line = (first ? firstPrefix : nextPrefix) + QString::fromLatin1(bytes.toHex().toUpper()) + tail +
                             QStringLiteral("\r\n");
        WriteStrToStream(Script, line, Codepage);
        first = false;
        if (bytes.size() < chunk)
            break;
    }
}

QString FirstExistingFile(const QStringList &Candidates, const QString &Default)
{
    for (const QString &name : Candidates) {
        if (IsFile(name))
            return name;
    }
    return Default;
}

// ---------------------------------------------------------------------------------------------
// Alias files

QString GetFbAliasesFile(const QString &Folder)
{
    QString folder;
    // A given folder that does not exist yields an empty result; there is no fallback to the
    // default instance.
    if (!Folder.isEmpty()) {
        if (!QFileInfo(Folder).isDir())
            return QString();
        folder = WithSlash(Folder);
    } else {
        folder = GetFbDefaultInstanceDir();
        if (folder.isEmpty())
            return QString();
    }
    // "databases.conf" takes precedence when both files exist.
    return FirstExistingFile({folder + QStringLiteral("databases.conf"), folder + QStringLiteral("aliases.conf")},
                             QString());
}

TAliasParamNode *TAliasNode::FindParam(const QString &Key) const
{
    const QString key = Key.trimmed();
    for (TListNode *n = First(); n; n = n->Next()) {
        // The cast is unchecked, so only TAliasParamNode objects may be added to an alias node's
        // list.
        auto *p = static_cast<TAliasParamNode *>(n);
        if (p->Key.compare(key, Qt::CaseInsensitive) == 0)
            return p;
    }
    return nullptr;
}

// An existing key is overwritten together with its comments. A key repeated in a block thus stays
// one node, with the spelling of its first and the value of its last occurrence.
void TAliasNode::SetAliasParam(const QString &Key, const QString &Value, const QStringList &Comment,
                               const QString &LineComment)
{
    const QString key = Key.trimmed();
    TAliasParamNode *p = FindParam(key);
    if (!p) {
        p = new TAliasParamNode;
        p->Key = key;
        Add(p);
    }
    p->Value = Value;
    p->Comment = Comment;
    p->LineComment = LineComment;
}

namespace {

const TCharset AliasWhite{9, 10, 13, 32};

QString TrimWhite(const QString &s)
{
    return TrimCharset(s, AliasWhite);
}

bool IsCommentLine(const QString &line)
{
    return TrimWhite(line).startsWith(QLatin1Char('#'));
}

// A non-empty line that is no comment and holds "=".
bool IsAssignmentLine(const QString &line)
{
    // The "=" may stand anywhere in the line; alias lines and parameter lines are recognised by
    // the same test.
    const QString t = TrimWhite(line);
    return !t.isEmpty() && !t.startsWith(QLatin1Char('#')) && t.contains(QLatin1Char('='));
}

// The value part of "key = value rest": the (unquoted) value and what follows it.
void SplitValue(const QString &rawValue, QString &value, QString &lineComment)
{
    const QString v = TrimWhite(rawValue);
    value.clear();
    lineComment.clear();
    if (v.isEmpty())
        return;
    const QChar q = v[0];
    // Inside quotes a doubled quote stands for one: "a""b" followed by # x gives a"b as the value
    // and the rest as line comment. When the closing quote is missing, everything to the end is
    // the value.
    if (q == QLatin1Char('"') || q == QLatin1Char('\'')) {
        qsizetype i = 1;
        while (i < v.size()) {
            if (v[i] == q) {
                if (i + 1 < v.size() && v[i + 1] == q) {
                    value += q;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += v[i];
            ++i;
        }
        lineComment = v.mid(i);
        return;
    }
    // An unquoted value ends at the first white space, so a path with blanks needs quotes. The
    // rest keeps its leading space: /db/x.fdb # main leaves " # main".
    qsizetype i = 0;
    while (i < v.size() && !AliasWhite.Contains(v[i]))
        ++i;
    value = v.left(i);
    lineComment = v.mid(i);
}

// The name part of "  name = value": its indentation and the trimmed name.
void SplitName(const QString &line, QString &indent, QString &name, QString &rawValue)
{
    // Expects a line that passed IsAssignmentLine, so that there is an "=". The first one
    // separates; later ones stay in the value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString left = line.left(eq);
    qsizetype i = 0;
    while (i < left.size() && AliasWhite.Contains(left[i]))
        ++i;
    indent = left.left(i);
    name = TrimWhite(left);
    rawValue = line.mid(eq + 1);
}

} // namespace

void TAliases::ClearAliases()
{
    Clear();
    FFilename.clear();
    FHeader.clear();
    FFooter.clear();
}

TAliasNode *TAliases::FindAlias(const QString &Alias) const
{
    for (TListNode *n = First(); n; n = n->Next()) {
        auto *a = static_cast<TAliasNode *>(n);
        // Unlike FindParam this does not trim, so callers pass the bare name; names from a file
        // are already trimmed by SplitName.
        if (a->Alias.compare(Alias, Qt::CaseInsensitive) == 0)
            return a;
    }
    return nullptr;
}

void TAliases::FillStrings(QStringList &Strings, const QString &Prefix) const
{
    // Appends to what the list already holds.
    for (TListNode *n = First(); n; n = n->Next())
        Strings.append(Prefix + static_cast<TAliasNode *>(n)->Alias);
}

TAliasNode *TAliases::AddAlias(const QString &Alias, const QString &Filename, const QString &Indent,
                               const QStringList &Comment, const QString &LineComment)
{
    // Names are unique regardless of case. The check comes before the node is created, so the list
    // is unchanged when it throws.
    if (FindAlias(Alias))
        throw EAliasError(FillPlaceholders(DmLangQvu()->siLang()->GetTextOrDefault(QStringLiteral("IDS_5")), {Alias}));
    auto *node = new TAliasNode;
    node->Alias = Alias;
    node->Filename = Filename;
    node->Indent = Indent;
    for (const QString &line : Comment) {
        const QString t = TrimWhite(line);
        // Text without a "#" gets one, as it could otherwise read as an assignment when loaded
        // again. Blank lines stay as they are.
        node->Comment.append(!t.isEmpty() && !t.startsWith(QLatin1Char('#')) ? QStringLiteral("# ") + line : line);
    }
    QString lc = LineComment;
    // The line comment must begin with white space, because only that ends an unquoted value in
    // SplitValue. "main" becomes " # main" and "#main" becomes " #main".
    if (!lc.isEmpty()) {
        if (!TrimWhite(lc).startsWith(QLatin1Char('#')))
            lc = QStringLiteral(" # ") + TrimWhite(lc);
        else if (!AliasWhite.Contains(lc[0]))
            lc.prepend(QLatin1Char(' '));
    }
    node->LineComment = lc;
    Add(node);
    return node;
}

void TAliases::LoadFromFile(const QString &AliasesFile)
{
    // Clearing comes first, so a missing file leaves an empty list without a file name rather than
    // the previous content.
    ClearAliases();
    const QString file = AliasesFile.isEmpty() ? GetFbAliasesFile() : AliasesFile;
    if (file.isEmpty() || !IsFile(file))
        return;
    QStringList lines;
    LoadStringsFromFile(lines, file);
    FFilename = file;

    qsizetype i = 0;
    const qsizetype n = lines.size();
    // The header is the unbroken run of comment lines at the top. A blank line ends it, and
    // comments after that go to the next alias.
    while (i < n && IsCommentLine(lines[i]))
        FHeader.append(lines[i++]);

    while (i < n) {
        QStringList comment;
        while (i < n && !IsAssignmentLine(lines[i]))
            comment.append(lines[i++]);
        // Lines after the last alias belong to no node and are kept as the footer.
        if (i >= n) {
            FFooter = comment;
            break;
        }
        QString indent, name, rawValue, filename, lineComment;
        SplitName(lines[i], indent, name, rawValue);
        SplitValue(rawValue, filename, lineComment);
        // A name that occurs twice makes AddAlias throw out of the load; the aliases read before
        // it remain in the list.
        TAliasNode *node = AddAlias(name, filename, indent, comment, lineComment);
        ++i;

        // A parameter block: a "{" line before the next alias line.
        qsizetype brace = -1;
        // This only looks ahead without moving i. If another assignment or the end comes before a
        // "{", the lines passed over are still unread and become the next alias's comment or the
        // footer.
        for (qsizetype j = i; j < n && !IsAssignmentLine(lines[j]); ++j) {
            if (TrimWhite(lines[j]).startsWith(QLatin1Char('{'))) {
                brace = j;
                break;
            }
        }
        if (brace < 0)
            continue;
        // Everything from the line after the alias up to and including the brace line is kept
        // verbatim; text behind the "{" is not parsed for parameters.
        for (qsizetype j = i; j <= brace; ++j)
            node->ParamProlog.append(lines[j]);
        i = brace + 1;
        QStringList paramComment;
        // Inside the block an assignment is a parameter, not an alias, until a line starts with
        // "}". Without such a line the block runs to the end of the file.
        while (i < n) {
            const QString &line = lines[i++];
            const QString t = TrimWhite(line);
            if (t.startsWith(QLatin1Char('}'))) {
                node->ParamEpilog.append(line);
                break;
            }
            if (IsAssignmentLine(line)) {
                QString pIndent, key, pRaw, value, pComment;
                SplitName(line, pIndent, key, pRaw);
                SplitValue(pRaw, value, pComment);
                // The other lines gathered since the previous parameter go with this one as its
                // comment, after which the collection starts afresh.
                node->SetAliasParam(key, value, paramComment, pComment);
                paramComment.clear();
            } else {
                paramComment.append(line);
            }
        }
    }
}
