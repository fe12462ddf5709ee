/*
 * Manages the users of a Firebird server and the properties of its databases, mostly through the
 * Firebird services interface. TSecurityDatabase works in one of two modes: a service login, whose
 * stored credentials are used again for a fresh service object in every operation, or a borrowed
 * database connection, which can only list users. The free routines need no such object: the
 * property setters share one helper that attaches, sends a single properties request and waits for
 * its end. Header statistics come from the server as text, are split into name and value per line,
 * and also supply the current shutdown mode.
 */
#include "qvu/dbadmin/QvuFbSecurity.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBService.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuDmLang.h"

#include <firebird/Interface.h>

#include <algorithm>

namespace {

// Ignores case, so "sysdba" typed by a user counts as the same account.
bool IsSysdba(const QString &User)
{
    return User.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0;
}

QString SharedText(const char *Id)
{
    return DmLangQvu()->siLang()->GetTextOrDefault(QString::fromLatin1(Id));
}

// A name for the parameter block: its UTF-8 bytes (StringToUtf8 keeps the length check).
QByteArray NameBytes(const QString &Name)
{
    // StringToUtf8 returns one character per UTF-8 byte, all below 256, so toLatin1 gives exactly
    // those bytes back. A name of more than 1024 characters throws there.
    return StringToUtf8(Name).toLatin1();
}

// Server ("host[/port]") and path of a database text.
void ServiceTarget(const QString &Database, QString &Server, QString &Path)
{
    // The port is joined back on with a slash because the service takes host and port as one text:
    // host "srv" with port "3051" becomes "srv/3051".
    QString port;
    SplitDatabaseString(Database, Server, port, Path);
    Server = ConcatWithSep(Server, port, QStringLiteral("/"));
}

// Runs one properties action on a database.
void RunProperty(const QString &Database, const QString &User, const QString &Password,
                 const std::function<void(TFBServiceRequest &)> &Fill)
{
    // Fill runs synchronously between the database name and Start, so callers may pass lambdas
    // that capture their arguments by reference. Errors are not caught here; they reach the caller
    // of the setter.
    QString server, path;
    ServiceTarget(Database, server, path);
    TFBService svc(server, User, Password);
    svc.Attach();
    TFBServiceRequest request(isc_action_svc_properties);
    request.AddString(isc_spb_dbname, path);
    Fill(request);
    svc.Start(request);
    // Start only launches the action; waiting keeps the setter from returning before the server
    // has finished with it.
    svc.WaitForEnd();
    svc.Detach();
}

// Modes other than multi, single and full, smUnknown included, map to the normal mode.
unsigned char ModeByte(TShutdownMode Mode)
{
    switch (Mode) {
    case smMulti: return isc_spb_prp_sm_multi;
    case smSingle: return isc_spb_prp_sm_single;
    case smFull: return isc_spb_prp_sm_full;
    default: return isc_spb_prp_sm_normal;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Character checks and name encoding

bool ContainsInvalidChars(const QString &Text, bool ControlCharsOnly)
{
    // The strict check accepts only 32 to 126, so a blank passes and "ü" (252) fails. The control
    // check rejects 0 to 31 and 127 to 159, so "ü" passes there.
    for (const QChar c : Text) {
        const ushort u = c.unicode();
        if (ControlCharsOnly) {
            if (u <= 31 || (u >= 127 && u <= 159))
                return true;
        } else if (u < 32 || u > 126) {
            return true;
        }
    }
    return false;
}

QString UserNameCharsError(const QString &UserName)
{
    // An empty result means the name is acceptable. An empty name also gives no error here, unlike
    // an empty password below.
    return ContainsInvalidChars(UserName, false) ? SharedText("IDS_4") : QString();
}

QString PasswordCharsError(const QString &Password)
{
    // The tests run in rising priority and a later one overwrites the message: a password with
    // both "ü" and a blank reports IDS_7, not IDS_6. An empty result means no objection.
    QString error;
    if (ContainsInvalidChars(Password, false))
        error = SharedText("IDS_6");
    if (Password.contains(QLatin1Char(' ')))
        error = SharedText("IDS_7");
    if (Password.isEmpty())
        error = SharedText("IDS_8");
    return error;
}

QString StringToUtf8(const QString &Text)
{
    // The limit counts characters before encoding: 1024 pass, 1025 throw. The encoded result can
    // be longer than that.
    if (Text.size() > 1024)
        throw EQvuError(QStringLiteral("StringToUtf8: Input value too long"));
    // Each UTF-8 byte becomes one character of the result, so "ü" turns into two characters, 0xC3
    // and 0xBC. The text is meant for transport, not for display.
    return QString::fromLatin1(Text.toUtf8());
}

QString Utf8ToString(const QString &Text)
{
    // The input holds one character per byte, so the limit is 255 bytes, not 255 visible
    // characters.
    if (Text.size() >= 256)
        throw EQvuError(QStringLiteral("Utf8ToString: Input value too long"));
    // Reverses StringToUtf8: the characters are narrowed to bytes, then decoded as UTF-8, so 0xC3
    // 0xBC becomes "ü" again.
    return QString::fromUtf8(Text.toLatin1());
}

// ---------------------------------------------------------------------------------------------
// TSecurityDatabase

TSecurityDatabase::~TSecurityDatabase()
{
    Disconnect();
}

// Logs in once merely to test the credentials and stores them only if that succeeds. After a
// failure the object is disconnected, and FConnectMsg holds the reason.
bool TSecurityDatabase::Connect(const QString &Server, const QString &Username, const QString &Password)
{
    // Drops the earlier mode first, so a service login and a borrowed connection never exist side
    // by side.
    Disconnect();
    FConnectMsg.clear();
    try {
        TFBService svc(Server, Username, Password);
        svc.Attach();
        svc.Detach();
    } catch (const EQvuError &e) {
        FConnectMsg = e.Message();
        return false;
    }
    FServiceMode = true;
    FServer = Server;
    FUsername = Username;
    FPassword = Password;
    // The version query is made only for SYSDBA, and its failure does not undo the login.
    if (IsSysdba(Username)) {
        try {
            const TFBServerInfo info = FBGetServerInfo(Server, QStringLiteral("SYSDBA"), Password);
            FServerVersionStr = info.ServerVersion + QLatin1Char(' ') + info.Implementation;
            FServerVersion = FbVersionCode(info.ServerVersion, QString());
        } catch (const EQvuError &) {
            // The version stays unknown; the users can still be managed.
        }
    }
    return true;
}

bool TSecurityDatabase::Connect(const QString &Server, const QString &SysdbaPassword)
{
    return Connect(Server, QStringLiteral("SYSDBA"), SysdbaPassword);
}

// Leaves service mode off: UserList works through sec$users, GetUserInfo returns an empty node,
// and adding, editing or deleting users throws. A null or closed connection gives false, with any
// earlier connection already dropped.
bool TSecurityDatabase::Connect(TFBConnection *DatabaseConnection)
{
    Disconnect();
    if (!DatabaseConnection || !DatabaseConnection->Connected())
        return false;
    // The connection stays the caller's; only the transaction created next belongs to this object.
    FConnection = DatabaseConnection;
    FTransaction = new TFBTransaction(*FConnection, TFBIsolation::ReadCommitted);
    return true;
}

// Can be called repeatedly and without a connection, since deleting a null transaction does
// nothing. The borrowed connection is only forgotten, not closed.
void TSecurityDatabase::Disconnect()
{
    delete FTransaction;
    FTransaction = nullptr;
    FConnection = nullptr;
    FServiceMode = false;
    FPassword.clear();
}

// Guards the operations that need the stored service credentials. What is the method name shown in
// the message.
void TSecurityDatabase::CheckServiceMode(const char *What) const
{
    if (!FServiceMode)
        throw EQvuError(QStringLiteral("TSecurityDatabase.%1: not connected to the services").arg(QLatin1String(What)));
}

// Asks the service for one user, or for all when UserName is empty, and decodes the binary answer.
// It does not test the mode itself; both callers here check FServiceMode first.
TUserList TSecurityDatabase::DisplayUsers(const QString &UserName)
{
    TFBService svc(FServer, FUsername, FPassword);
    svc.Attach();
    TFBServiceRequest request(isc_action_svc_display_user);
    if (!UserName.isEmpty())
        request.AddBytes(isc_spb_sec_username, NameBytes(UserName));
    svc.Start(request);
    const QByteArray answer = svc.Query(QByteArray(1, char(isc_info_svc_get_users)), 65535);
    svc.Detach();

    TUserList users;
    const auto *p = reinterpret_cast<const unsigned char *>(answer.constData());
    const auto *end = p + answer.size();
    if (*p++ != isc_info_svc_get_users)
        return users;
    // The answer is one tag byte, a two-byte length of everything that follows, then the user
    // items. Numbers are stored low byte first.
    const int total = int(isc_portable_integer(p, 2));
    p += 2;
    // The announced length may exceed what arrived, so the loop ends at whichever limit comes
    // first.
    const auto *stop = qMin(end, p + total);
    // Reads a two-byte length and that many bytes, moving p past both. "BOB" arrives as 3, 0, 66,
    // 79, 66, so p advances by five.
    auto text = [&]() {
        const int len = int(isc_portable_integer(p, 2));
        p += 2;
        if (p + len > stop)
            throw EQvuError(QStringLiteral("TSecurityDatabase: the user list is cut off"));
        // Latin-1 keeps every byte as one character, which is the form Utf8ToString expects.
        const QString t = QString::fromLatin1(reinterpret_cast<const char *>(p), len);
        p += len;
        return Utf8ToString(t);
    };
    // Numbers have no length prefix; they take a fixed four bytes.
    auto number = [&]() {
        const int v = int(isc_portable_integer(p, 4));
        p += 4;
        return v;
    };
    while (p < stop) {
        const unsigned char tag = *p++;
        switch (tag) {
        case isc_spb_sec_username:
            // A user name starts a new record, and the items after it fill the last one. The
            // decoding therefore relies on the name coming first for each user.
            users.append(TUserNode());
            users.last().UserName = text();
            break;
        case isc_spb_sec_firstname: users.last().FirstName = text(); break;
        case isc_spb_sec_middlename: users.last().MiddleName = text(); break;
        case isc_spb_sec_lastname: users.last().LastName = text(); break;
        case isc_spb_sec_userid: users.last().UserID = number(); break;
        case isc_spb_sec_groupid: users.last().GroupID = number(); break;
        // The value must still be read so that p moves past its four bytes; otherwise they would
        // be taken for tags.
        case isc_spb_sec_admin: number(); break; // not reported in this mode
        default:
            // The size of an unknown item cannot be told, so decoding cannot skip it and continue.
            throw EQvuError(QStringLiteral("TSecurityDatabase: unknown user information %1").arg(tag));
        }
    }
    return users;
}

// Returns the users ordered by name in both modes, or an empty list without a connection. IsAdmin
// is filled only from a database connection.
TUserList TSecurityDatabase::UserList()
{
    TUserList users;
    if (FServiceMode) {
        users = DisplayUsers(QString());
        // The service request carries no sort order, so sorting happens here; the query below
        // leaves it to the server.
        std::sort(users.begin(), users.end(),
                  [](const TUserNode &a, const TUserNode &b) { return AnsiCompareText(a.UserName, b.UserName) < 0; });
    } else if (FConnection) {
        TFBStatement st(*FTransaction, QStringLiteral("select sec$user_name, sec$first_name, sec$middle_name, sec$last_name, sec$admin\n"
                                                      "from sec$users\norder by sec$user_name"));
        st.Open();
        while (st.Next()) {
            TUserNode u;
            // sec$user_name is a fixed-length column padded with blanks, which must go before
            // names can be compared.
            u.UserName = st.Fields(0).AsString().trimmed();
            u.FirstName = st.Fields(1).AsString();
            u.MiddleName = st.Fields(2).AsString();
            u.LastName = st.Fields(3).AsString();
            u.IsAdmin = st.Fields(4).AsBoolean();
            users.append(u);
        }
        st.Unprepare();
        // Ends the transaction once the rows are copied, so listing users does not keep it open.
        FTransaction->Commit();
    }
    return users;
}

TUserNode TSecurityDatabase::GetUserInfo(const QString &UserName)
{
    if (!FServiceMode)
        return TUserNode();
    const TUserList users = DisplayUsers(UserName);
    // Anything but exactly one match gives an empty node, so callers recognise an unknown user by
    // the empty UserName.
    return users.size() == 1 ? users.first() : TUserNode();
}

// The names go through NameBytes as UTF-8 bytes, while the password is passed on as text. The call
// returns after the service has finished.
void TSecurityDatabase::AddUser(const QString &UserName, const QString &Password, const QString &FirstName,
                                const QString &MiddleName, const QString &LastName)
{
    CheckServiceMode("AddUser");
    TFBService svc(FServer, FUsername, FPassword);
    TFBServiceRequest request(isc_action_svc_add_user);
    request.AddBytes(isc_spb_sec_username, NameBytes(UserName));
    request.AddString(isc_spb_sec_password, Password); // whole: Firebird 3 counts every character
    request.AddBytes(isc_spb_sec_firstname, NameBytes(FirstName));
    request.AddBytes(isc_spb_sec_middlename, NameBytes(MiddleName));
    request.AddBytes(isc_spb_sec_lastname, NameBytes(LastName));
    svc.Start(request);
    svc.WaitForEnd();
    svc.Detach();
}

// Sends all three name parts without looking at the old ones, so pass the current text for a part
// that should stay. The request has no password item; ChangePassword handles that.
void TSecurityDatabase::EditUser(const QString &UserName, const QString &NewFirstName, const QString &NewMiddleName,
                                 const QString &NewLastName)
{
    CheckServiceMode("EditUser");
    TFBService svc(FServer, FUsername, FPassword);
    TFBServiceRequest request(isc_action_svc_modify_user);
    request.AddBytes(isc_spb_sec_username, NameBytes(UserName));
    request.AddBytes(isc_spb_sec_firstname, NameBytes(NewFirstName));
    request.AddBytes(isc_spb_sec_middlename, NameBytes(NewMiddleName));
    request.AddBytes(isc_spb_sec_lastname, NameBytes(NewLastName));
    svc.Start(request);
    svc.WaitForEnd();
    svc.Detach();
}

void TSecurityDatabase::ChangePassword(const QString &UserName, const QString &NewPassword)
{
    CheckServiceMode("ChangePassword");
    TFBService svc(FServer, FUsername, FPassword);
    TFBServiceRequest request(isc_action_svc_modify_user);
    request.AddBytes(isc_spb_sec_username, NameBytes(UserName));
    request.AddString(isc_spb_sec_password, NewPassword);
    svc.Start(request);
    svc.WaitForEnd();
    svc.Detach();
    // An exception from the service calls above skips this step, so a failed change leaves the
    // stored password as it was.
    if (IsSysdba(UserName) && IsSysdba(FUsername))
        FPassword = NewPassword; // later operations log in with the new password
}

void TSecurityDatabase::DeleteUser(const QString &UserName)
{
    CheckServiceMode("DeleteUser");
    TFBService svc(FServer, FUsername, FPassword);
    TFBServiceRequest request(isc_action_svc_delete_user);
    request.AddBytes(isc_spb_sec_username, NameBytes(UserName));
    svc.Start(request);
    svc.WaitForEnd();
    svc.Detach();
}

// ---------------------------------------------------------------------------------------------
// Free routines

QString FbGetSecurityDatabase(const QString &Server, const QString &User, const QString &Password)
{
    return FBGetServerInfo(Server, User, Password).SecurityDatabase;
}

QString FbGetSecurityDatabaseSysdba(const QString &Server, const QString &SysdbaPassword)
{
    return FbGetSecurityDatabase(Server, QStringLiteral("SYSDBA"), SysdbaPassword);
}

void FbSetSweepInterval(const QString &Database, const QString &User, const QString &Password, int Interval)
{
    // A negative interval would wrap to a huge unsigned number (-1 to 4294967295), so it is raised
    // to 0, which turns automatic sweeping off.
    RunProperty(Database, User, Password,
                [&](TFBServiceRequest &r) { r.AddInt(isc_spb_prp_sweep_interval, quint32(qMax(0, Interval))); });
}

void FbSetSqlDialect(const QString &Database, const QString &User, const QString &Password, int Dialect)
{
    RunProperty(Database, User, Password, [&](TFBServiceRequest &r) { r.AddInt(isc_spb_prp_set_sql_dialect, quint32(Dialect)); });
}

void FbSetForcedWrites(const QString &Database, const QString &User, const QString &Password, bool Forced)
{
    // Forced writes are the synchronous mode, where pages go to disk at once; otherwise the
    // operating system may buffer them.
    RunProperty(Database, User, Password, [&](TFBServiceRequest &r) {
        r.AddByte(isc_spb_prp_write_mode, Forced ? isc_spb_prp_wm_sync : isc_spb_prp_wm_async);
    });
}

void FbSetPageBuffers(const QString &Database, const QString &User, const QString &Password, int Count)
{
    RunProperty(Database, User, Password, [&](TFBServiceRequest &r) { r.AddInt(isc_spb_prp_page_buffers, quint32(qMax(0, Count))); });
}

// Option picks what the shutdown waits for: 1 transactions, 2 attachments, any other value forces
// it after the wait. Wait is in seconds, and negative values count as 0.
void FbShutdownDatabase(const QString &Database, const QString &User, const QString &Password, int Option,
                        TShutdownMode Mode, int Wait)
{
    RunProperty(Database, User, Password, [&](TFBServiceRequest &r) {
        const quint32 wait = quint32(qMax(0, Wait));
        if (Mode == smMulti || Mode == smSingle || Mode == smFull) {
            // An extended shutdown needs two items, the target mode and the method with its wait.
            // Mode smSingle, Option 2 and Wait 30 send single mode plus an attachments shutdown of
            // 30.
            r.AddByte(isc_spb_prp_shutdown_mode, ModeByte(Mode));
            r.AddInt(Option == 1 ? isc_spb_prp_transactions_shutdown
                                 : Option == 2 ? isc_spb_prp_attachments_shutdown : isc_spb_prp_force_shutdown,
                     wait);
        } else {
            // A classic shutdown without an extended mode.
            r.AddInt(Option == 1 ? isc_spb_prp_deny_new_transactions
                                 : Option == 2 ? isc_spb_prp_deny_new_attachments : isc_spb_prp_shutdown_db,
                     wait);
        }
    });
}

void FbBringDatabaseOnline(const QString &Database, const QString &User, const QString &Password, TShutdownMode Mode)
{
    // The target need not be fully online: smSingle or smMulti opens a shut-down database only as
    // far as that mode, and smUnknown counts as normal.
    RunProperty(Database, User, Password, [&](TFBServiceRequest &r) { r.AddByte(isc_spb_prp_online_mode, ModeByte(Mode)); });
}

// ---------------------------------------------------------------------------------------------
// Header statistics

namespace {

// Empty text, text that is no number and values outside the int range all give 0.
int NumberOf(const QString &Value)
{
    bool ok = false;
    const int v = Value.toInt(&ok);
    return ok ? v : 0;
}

// Turns "Mar 5, 2021 14:07:09" into the six fields Mar, 5, 2021, 14, 07, 09. Returns 0 when they
// do not form a valid date.
TDateTime ParseCreationDate(QString Value)
{
    // Commas and colons become blanks, and PackWhitespace then reduces the double blank after the
    // day to one, so that the field positions stay fixed.
    Value.replace(QLatin1Char(','), QLatin1Char(' ')).replace(QLatin1Char(':'), QLatin1Char(' '));
    const QStringList f = PackWhitespace(Value).split(QLatin1Char(' '));
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Stays 0 for an unknown month name, which the range check below rejects.
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (f.value(0).compare(QLatin1String(months[m]), Qt::CaseInsensitive) == 0)
            month = m + 1;
    }
    // value() yields an empty text for a missing field and NumberOf makes it 0. A date without a
    // time thus means midnight, while a missing day or year is rejected.
    const int day = NumberOf(f.value(1)), year = NumberOf(f.value(2)), hour = NumberOf(f.value(3)),
              minute = NumberOf(f.value(4)), second = NumberOf(f.value(5));
    // Year and month are tested first, so DaysOfMonth is called only with a month from 1 to 12.
    if (year < 1960 || year > 2100 || month < 1 || month > 12 || day < 1 || day > DaysOfMonth(month, year) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    return EncodeDateTime(year, month, day, hour, minute, second);
}

} // namespace

// Reads the header page text line by line. Unknown names are skipped and fields without a line
// keep their value, so Load clears the object beforehand.
void THeaderStatistics::Parse(const QString &Text)
{
    static const TCharset edges{9, ' ', ':'};
    for (const QString &raw : SplitTextLines(Text)) {
        QString line = raw.trimmed();
        // Columns are padded with a varying number of tabs. "Page size", two tabs and "8192"
        // shrink to a single tab, and the split there gives the name "Page size" and the value
        // "8192".
        line = CollapseCharRuns(line, TCharset{9}, QLatin1Char('\t'));
        // A line without a tab is a name without value.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString name = TrimCharset(tab < 0 ? line : line.left(tab), edges);
        const QString value = tab < 0 ? QString() : line.mid(tab + 1).trimmed();
        // Compares the whole name, not a prefix, so "Oldest transaction" and "Oldest active"
        // cannot be confused.
        auto is = [&name](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
        if (is("Flags")) Flags = NumberOf(value);
        else if (is("Checksum")) Checksum = NumberOf(value);
        else if (is("Generation")) Generation = value.toLongLong();
        else if (is("Page size")) PageSize = NumberOf(value);
        else if (is("ODS version")) OdsVersion = value;
        else if (is("Oldest transaction")) TransOldest = NumberOf(value);
        else if (is("Oldest active")) TransOldestActive = NumberOf(value);
        else if (is("Oldest snapshot")) TransOldestSnapshot = NumberOf(value);
        else if (is("Next transaction")) TransNext = NumberOf(value);
        else if (is("Bumped transaction")) TransBumped = NumberOf(value);
        else if (is("Sequence number")) SequenceNr = NumberOf(value);
        else if (is("Next attachment ID")) NextAttachmentId = NumberOf(value);
        else if (is("Implementation ID")) ImplementationId = NumberOf(value);
        else if (is("Shadow count")) ShadowCount = NumberOf(value);
        else if (is("Page buffers")) PageBuffers = NumberOf(value);
        else if (is("Next header page")) NextHeaderPage = NumberOf(value);
        else if (is("Database dialect")) DatabaseDialect = NumberOf(value);
        else if (is("Creation date")) CreationDate = ParseCreationDate(value);
        else if (is("Sweep interval")) SweepInterval = NumberOf(value);
        else if (is("Attributes")) {
            // The line lists only attributes that are set, so both fields start from their
            // defaults. "force write, full shutdown" gives ForcedWrites true and smFull; unknown
            // attributes are ignored.
            ForcedWrites = false;
            ShutdownMode = smNormal;
            for (const QString &part : value.split(QLatin1Char(','))) {
                const QString p = part.trimmed();
                if (p.compare(QLatin1String("force write"), Qt::CaseInsensitive) == 0)
                    ForcedWrites = true;
                else if (p.compare(QLatin1String("multi-user maintenance"), Qt::CaseInsensitive) == 0)
                    ShutdownMode = smMulti;
                else if (p.compare(QLatin1String("single-user maintenance"), Qt::CaseInsensitive) == 0)
                    ShutdownMode = smSingle;
                else if (p.compare(QLatin1String("full shutdown"), Qt::CaseInsensitive) == 0)
                    ShutdownMode = smFull;
            }
        }
    }
}

// Requests only the header pages and parses the text the service returns. Errors become false
// instead of an exception; as Detach follows Parse, false can also occur with fields already
// filled.
bool THeaderStatistics::Load(const QString &Database, const QString &Username, const QString &Password)
{
    Clear();
    try {
        QString server, path;
        ServiceTarget(Database, server, path);
        TFBService svc(server, Username, Password);
        svc.Attach();
        TFBServiceRequest request(isc_action_svc_db_stats);
        request.AddString(isc_spb_dbname, path);
        request.AddInt(isc_spb_options, isc_spb_sts_hdr_pages);
        svc.Start(request);
        Parse(svc.ReadText());
        svc.Detach();
        // Firebird 3 leaves the Attributes line out when no attribute is set: a header that was
        // read without one belongs to an online database with buffered writes.
        if (ShutdownMode == smUnknown && PageSize > 0)
            ShutdownMode = smNormal;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

TShutdownMode FbGetShutdownMode(const QString &Database, const QString &User, const QString &Password)
{
    THeaderStatistics stats;
    // smUnknown tells the caller that the header could not be loaded, as opposed to smNormal for
    // an online database.
    return stats.Load(Database, User, Password) ? stats.ShutdownMode : smUnknown;
}
