#pragma once

// Program-wide values of Dbkeeper: the recent connections, the SYSDBA password cache per server,
// the default character set of the connected database, the configured default SYSDBA password
// and the program's language dispatcher.

#include "qvu/core/QvuLinkList.h"

#include <QString>

class TSettings;
class TLangDispatcher;

// The per-user store key of the program.
inline const QString DbkeeperRegKey = QStringLiteral("Software/Telvar/Dbkeeper");

// One recent connection (the password in clear in memory only).
class TMruNode : public TListNode
{
public:
    QString FDatabase;
    QString FUsername;
    QString FPassword;
    QString FRole;

    // Database, a tab, the user, and " as " with the role when there is one.
    QString DisplayName() const;
};

// The last connections, newest first, at most 10 after every Put; kept in the per-user store
// under "MRU" (the passwords protected with the store's password writer).
class TMruList : public TLinkList
{
public:
    // Store: the program's per-user store when null.
    explicit TMruList(TSettings *Store = nullptr);

    void Put(const QString &Database, const QString &Username, const QString &Password, const QString &Role);
    void LoadFromProfile();
    void SaveToProfile();
    // The entry at a position (0 = newest), null outside.
    TMruNode *Entry(int Index) const { return static_cast<TMruNode *>(At(Index)); }

private:
    TSettings &Store() const;
    TSettings *FStore;
};

// The SYSDBA password last used successfully per server key (keys without case; memory only).
TAssocArray &SysdbaPasswordCache();
// The server key of a database text: server and port joined by "/", or "localhost".
QString ServerKey(const QString &Database);

// The default character set of the connected database (empty while disconnected).
QString &DefaultCharset();

// The configured default SYSDBA password: the machine setting "DefaultSysdbaPassword" of the
// program's key, "quillfen" when it is not set.
QString DefaultSysdbaPassword();

// The dispatcher the program's windows link to (the shared library's until the program sets
// its own).
TLangDispatcher *DbkeeperLangDisp();
void SetDbkeeperLangDisp(TLangDispatcher *Disp);

// Registers the program's text tables (once, before the first window reads them).
void InitDbkeeperResources();
