#pragma once

// Where Firebird lives on this computer and the fixed vocabulary of its servers: the default
// instance folder, the client library, the console tools, connection strings and where they
// point, server versions, on-disk-structure levels, character sets, shutdown modes, the blob
// update statements of data scripts, and the server's alias file (TAliases). Nothing here
// opens a database.

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/db/QvuIboFirebird.h"

#include <QIODevice>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

struct TDatabaseString
{
    QString Server;
    QString Port;
    QString FilenameOrAlias;
};

enum TShutdownMode { smNormal, smMulti, smSingle, smFull, smUnknown };

// The three fixed texts of a shutdown mode ("Multi", "Owner only", its hint).
QString ShutdownModeShortName(TShutdownMode Mode);
QString ShutdownModeCaption(TShutdownMode Mode);
QString ShutdownModeHint(TShutdownMode Mode);

// The security database's file name a server version uses ("security3.fdb" for 3.0).
QString SecurityDatabaseFileName(TServerVersion Version);
// "Default", "Other", "Self" for 0, 1, 2.
QString SecDatabaseKindName(int Kind);

// The 52 character sets offered by restore and create, and the 48 of the migration.
const QStringList &FbCharsetsLong();
const QStringList &FbCharsetsShort();

// The fixed text of a ClassifyDatabaseLocation result (0 "OK" ... 6).
QString DatabaseLocationText(int Location);

// The folder of the default server instance with a trailing "/": $FIREBIRD when it is set
// and the folder exists, else /etc/firebird/3.0/ when present, else empty.
QString GetFbDefaultInstanceDir(const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment());
// The client library the program has loaded (full path); Provider is accepted, not loaded.
QString GetFbClientLibrary(const QString &Provider = QString());
// A console tool ("gbak", "gfix"; a trailing ".exe" is dropped): the program folder, the
// instance folder and its "bin", then the search path; empty when none has it.
QString GetFbToolPath(const QString &ToolName, const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment());

// [server[/port]:]path taken apart.
void SplitDatabaseString(const QString &Text, QString &Server, QString &Port, QString &Path);
TDatabaseString ParseDatabaseString(const QString &Text);

// Where a database text points: 0 OK, 1 UNC path, 2 network file system, 3 CD/DVD,
// 4 no path, 5 local file missing, 6 its folder missing.
int ClassifyDatabaseLocation(const QString &Text);
// The file-system kind of a folder: 0 local, 2 network, 3 CD/DVD, -1 when it cannot be read.
using TFsKindLookup = std::function<int(const QString &Folder)>;
// Replaces the look-up (tests); an empty function restores the statfs one.
void SetFsKindLookup(const TFsKindLookup &Lookup);

// The server version a version text names (characters 5 to 7); a newer server than 3.0 is
// svUnknown.
TServerVersion FbVersionCode(const QString &FirebirdVersion, const QString &ImplementationVersion);
// "WI-V2.5.9.27139 Firebird 2.5" -> "2.5.9.27139".
QString FbVersionNumber(const QString &VersionText);
// 0 below ODS 10, 10.0 -> 1, 10.1 -> 2, 11.0 -> 3, 11.1 -> 4, 11.2 -> 5, 12.0 -> 6, else 7.
int FbOdsLevel(int Major, int Minor);
// "Default", "Other", "Self" (trimmed, without case) -> 0, 1, 2; else 0.
int FbSecDatabaseKind(const QString &Text);

// Writes the blob (from its current position) as "update ... = x'..'" statements, each below
// 32758 characters, into Script in Codepage.
void MakeFbBlobUpdateScript(const QString &TableName, const QString &BlobFieldName, const QString &KeyExpr,
                            int Codepage, QIODevice &Script, QIODevice &Blob, bool IncludeCommit);

// The first name that exists as a file, else Default.
QString FirstExistingFile(const QStringList &Candidates, const QString &Default);

// ---- Alias files -------------------------------------------------------------------------

QVU_DECLARE_ERROR(EAliasError, EQvuError);

// The alias file of a folder (given: with trailing delimiter, empty when it does not exist;
// empty: the default instance folder): databases.conf, else aliases.conf, else empty.
QString GetFbAliasesFile(const QString &Folder = QString());

class TAliasParamNode : public TListNode
{
public:
    QStringList Comment;
    QString Key;
    QString Value;
    QString LineComment;
};

class TAliasNode : public TLinkList
{
public:
    QStringList Comment;
    QString Alias;
    QString Filename;
    QString Indent;
    QString LineComment;
    QStringList ParamProlog;
    QStringList ParamEpilog;

    // The parameter whose key equals the trimmed Key (without case), else null.
    TAliasParamNode *FindParam(const QString &Key) const;
    // Sets an existing parameter's value, comments and line comment, or appends a new one.
    void SetAliasParam(const QString &Key, const QString &Value, const QStringList &Comment, const QString &LineComment);
};

// The aliases of a server's alias file with the comment lines around them.
class TAliases : public TLinkList
{
public:
    const QString &Filename() const { return FFilename; }
    const QStringList &Header() const { return FHeader; }
    const QStringList &Footer() const { return FFooter; }

    // Clears the model and reads the file (empty: the default instance's file). A missing
    // file leaves the model empty; a duplicate alias raises EAliasError (IDS_5).
    void LoadFromFile(const QString &AliasesFile = QString());
    void ClearAliases();
    TAliasNode *FindAlias(const QString &Alias) const;
    // Appends Prefix + alias name for every alias in file order.
    void FillStrings(QStringList &Strings, const QString &Prefix) const;
    // Adds an alias with its comment lines tidied (see the .cpp); raises on a duplicate.
    TAliasNode *AddAlias(const QString &Alias, const QString &Filename, const QString &Indent,
                         const QStringList &Comment, const QString &LineComment);

private:
    QString FFilename;
    QStringList FHeader;
    QStringList FFooter;
};
