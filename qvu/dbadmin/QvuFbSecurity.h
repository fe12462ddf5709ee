#pragma once

// What the administration tool does through a server's services instead of a database
// connection: the users of the security database, where that database lies, a database's
// sweep interval, SQL dialect, write mode and page buffers, shutdown and online, and the header
// statistics from which the shutdown mode is read. Also the character checks of the user
// dialogs. Server texts are "host[/port]"; a database text without server uses the embedded
// engine's services.

#include "qvu/core/QvuDateTime.h"
#include "qvu/dbadmin/QvuFirebird.h"

#include <QList>
#include <QString>

class TFBConnection;
class TFBTransaction;

struct TUserNode
{
    QString UserName;
    QString FirstName;
    QString MiddleName;
    QString LastName;
    bool IsAdmin = false;
    int GroupID = 0;
    int UserID = 0;
};
using TUserList = QList<TUserNode>;

// The users of a server's security database. Each operation attaches to the service, works
// and detaches again.
class TSecurityDatabase
{
public:
    TSecurityDatabase() = default;
    ~TSecurityDatabase();
    TSecurityDatabase(const TSecurityDatabase &) = delete;
    TSecurityDatabase &operator=(const TSecurityDatabase &) = delete;

    // False with the server's text in ConnectMsg when the service refuses.
    bool Connect(const QString &Server, const QString &Username, const QString &Password);
    bool Connect(const QString &Server, const QString &SysdbaPassword);
    // Binds to an open database connection instead (the list then reads sec$users).
    bool Connect(TFBConnection *DatabaseConnection);
    void Disconnect();
    bool Connected() const { return FServiceMode || FConnection; }

    const QString &ConnectMsg() const { return FConnectMsg; }
    const QString &ServerVersionStr() const { return FServerVersionStr; }
    TServerVersion ServerVersion() const { return FServerVersion; }

    // All users sorted by name (empty when not connected).
    TUserList UserList();
    // One user; an empty record when not connected or not exactly one user of that name.
    TUserNode GetUserInfo(const QString &UserName);
    void AddUser(const QString &UserName, const QString &Password, const QString &FirstName, const QString &MiddleName,
                 const QString &LastName);
    void EditUser(const QString &UserName, const QString &NewFirstName, const QString &NewMiddleName,
                  const QString &NewLastName);
    void ChangePassword(const QString &UserName, const QString &NewPassword);
    void DeleteUser(const QString &UserName);

private:
    void CheckServiceMode(const char *What) const;
    TUserList DisplayUsers(const QString &UserName);

    bool FServiceMode = false;
    QString FServer;
    QString FUsername;
    QString FPassword;
    TFBConnection *FConnection = nullptr;
    TFBTransaction *FTransaction = nullptr;
    QString FConnectMsg;
    QString FServerVersionStr;
    TServerVersion FServerVersion = svUnknown;
};

// Where the server keeps its security database (errors propagate).
QString FbGetSecurityDatabase(const QString &Server, const QString &User, const QString &Password);
QString FbGetSecurityDatabaseSysdba(const QString &Server, const QString &SysdbaPassword);

// Database configuration through the services; every error propagates.
void FbSetSweepInterval(const QString &Database, const QString &User, const QString &Password, int Interval);
void FbSetSqlDialect(const QString &Database, const QString &User, const QString &Password, int Dialect);
void FbSetForcedWrites(const QString &Database, const QString &User, const QString &Password, bool Forced);
void FbSetPageBuffers(const QString &Database, const QString &User, const QString &Password, int Count);
// Option 0 forced shutdown, 1 deny new transactions, 2 deny new attachments; Wait in seconds.
void FbShutdownDatabase(const QString &Database, const QString &User, const QString &Password, int Option,
                        TShutdownMode Mode, int Wait);
void FbBringDatabaseOnline(const QString &Database, const QString &User, const QString &Password, TShutdownMode Mode);

struct THeaderStatistics
{
    int Flags = 0;
    int Checksum = 0;
    qint64 Generation = 0;
    int PageSize = 0;
    QString OdsVersion;
    int TransOldest = 0;
    int TransOldestActive = 0;
    int TransOldestSnapshot = 0;
    int TransNext = 0;
    int TransBumped = 0;
    int SequenceNr = 0;
    int NextAttachmentId = 0;
    int ImplementationId = 0;
    int ShadowCount = 0;
    int PageBuffers = 0;
    int NextHeaderPage = 0;
    int DatabaseDialect = 0;
    TDateTime CreationDate = 0;
    bool ForcedWrites = false;
    TShutdownMode ShutdownMode = smUnknown;
    int SweepInterval = 0;

    void Clear() { *this = THeaderStatistics(); }
    // From the header statistics of the service; false on any error (what was read stays).
    bool Load(const QString &Database, const QString &Username, const QString &Password);
    // Reads the text the statistics service gives for the header page.
    void Parse(const QString &Text);
};

// The shutdown mode of the header statistics; smUnknown when they cannot be read.
TShutdownMode FbGetShutdownMode(const QString &Database, const QString &User, const QString &Password);

// With ControlCharsOnly: any character in 0..31 or 127..159; else any outside blank..tilde.
bool ContainsInvalidChars(const QString &Text, bool ControlCharsOnly);
// The shared texts IDS_4 / IDS_6, IDS_7, IDS_8, or empty when the text is acceptable.
QString UserNameCharsError(const QString &UserName);
QString PasswordCharsError(const QString &Password);
// A text as one character per UTF-8 byte, and back (names travel UTF-8 encoded).
QString StringToUtf8(const QString &Text);
QString Utf8ToString(const QString &Text);
