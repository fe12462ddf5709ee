/*
 * Holds the values that Dbkeeper's windows share: the list of recent connections and a few
 * program-wide objects behind accessor functions. Put changes the list in memory and writes it
 * straight to the settings store, and LoadFromProfile rebuilds it from the same keys, so reading
 * and writing must go on building them alike with MruEntry. The password cache, the character set
 * and the dispatcher pointer are function-local statics, created at first use and shared by their
 * callers from then on.
 */
#include "dbkeeper/Bib.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/settings/QvuStoredPassword.h"
#include "qvu/ui/QvuDmLang.h"

#include <QPointer>

namespace {

// The key of the recent-connection passwords in the store (9 characters). Not a secret: it
// only keeps the stored text from being read at a glance.
const QString MruPasswordKey = QStringLiteral("Mru4Telvr");

// The key ends with the separator so that a reader can append a default: MruEntry("Count") plus
// "0" yields 0 from an empty store. N = 0 adds no number, which is why the numbered entries start
// at 1.
QString MruEntry(const char *Name, int N = 0)
{
    return QStringLiteral("MRU") + SettingsFieldSep + QString::fromLatin1(Name) + (N > 0 ? QString::number(N) : QString()) +
           SettingsFieldSep;
}

} // namespace

QString TMruNode::DisplayName() const
{
    return FDatabase + QLatin1Char('\t') + FUsername + (FRole.isEmpty() ? QString() : QStringLiteral(" as ") + FRole);
}

TMruList::TMruList(TSettings *Store_) : FStore(Store_) {}

TSettings &TMruList::Store() const
{
    TSettings *store = FStore ? FStore : AppRegSettings();
    if (!store)
        throw EQvuError(QStringLiteral("TMruList: no settings store"));
    return *store;
}

void TMruList::Put(const QString &Database, const QString &Username, const QString &Password, const QString &Role)
{
    QString server, port, path;
    SplitDatabaseString(Database, server, port, path);
    // A path with a slash is compared with case, so /data/A.fdb and /data/a.fdb stay two entries,
    // while C:\A.fdb and c:\a.fdb count as one and the newer replaces the older.
    const bool exact = path.contains(QLatin1Char('/'));
    TMruNode *n;
    StartScan(n);
    while (Scan(n)) {
        if (exact ? AnsiSameStr(n->FDatabase, Database) : AnsiSameText(n->FDatabase, Database)) {
            Delete(n);
            break;
        }
    }
    auto *node = new TMruNode;
    node->FDatabase = Database;
    node->FUsername = Username;
    node->FPassword = Password;
    node->FRole = Role;
    InsertFirst(node);
    while (Count() > 10)
        Delete(Last());
    SaveToProfile();
}

void TMruList::LoadFromProfile()
{
    Clear();
    TSettings &store = Store();
    const int count = store.RdInteger(MruEntry("Count") + QStringLiteral("0"));
    for (int n = 1; n <= count; ++n) {
        auto *node = new TMruNode;
        node->FDatabase = store.RdString(MruEntry("Database-", n));
        node->FUsername = store.RdString(MruEntry("Username-", n));
        node->FPassword = ReadStoredPassword(store, MruEntry("Password-", n), MruPasswordKey);
        node->FRole = store.RdString(MruEntry("Role-", n));
        Add(node);
    }
}

void TMruList::SaveToProfile()
{
    TSettings &store = Store();
    store.WrInteger(MruEntry("Count"), Count());
    int n = 0;
    TMruNode *node;
    StartScan(node);
    while (Scan(node)) {
        ++n;
        store.WrString(MruEntry("Database-", n), node->FDatabase);
        store.WrString(MruEntry("Username-", n), node->FUsername);
        WriteStoredPassword(store, MruEntry("Password-", n), MruPasswordKey, node->FPassword);
        store.WrString(MruEntry("Role-", n), node->FRole);
    }
}

TAssocArray &SysdbaPasswordCache()
{
    static TAssocArray cache(false, false);
    return cache;
}

QString ServerKey(const QString &Database)
{
    QString server, port, path;
    SplitDatabaseString(Database, server, port, path);
    // Server "db1" with port "3051" gives "db1/3051"; a text that names neither gives "localhost",
    // so local databases share one cached password.
    const QString key = ConcatWithSep(server, port, QStringLiteral("/"));
    return key.isEmpty() ? QStringLiteral("localhost") : key;
}

QString &DefaultCharset()
{
    static QString charset;
    return charset;
}

QString DefaultSysdbaPassword()
{
    TRegistrySettings machine(DbkeeperRegKey, hkLocalMachine, rr6464);
    machine.SetWriteBack(false);
    return machine.RdString(QString() + SettingsFieldSep + QStringLiteral("DefaultSysdbaPassword") + SettingsFieldSep +
                            QStringLiteral("quillfen"));
}

namespace {
QPointer<TLangDispatcher> &LangDispRef()
{
    static QPointer<TLangDispatcher> disp;
    return disp;
}
} // namespace

TLangDispatcher *DbkeeperLangDisp()
{
    InitDbkeeperResources();
    // The QPointer turns null when the dispatcher set by the program is destroyed, and callers
    // then get the shared library's again.
    return LangDispRef() ? LangDispRef().data() : DmLangQvu()->LangDisp();
}

void SetDbkeeperLangDisp(TLangDispatcher *Disp)
{
    LangDispRef() = Disp;
}

void InitDbkeeperResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(dbkeeper);
        return true;
    }();
    Q_UNUSED(done);
}
