#pragma once

#include "qvu/settings/QvuAbstract.h"

#include <memory>

class TIniFile;
class TRegFile;
struct TRegValue;

// A settings store on an ini file. Section and name of an entry are used as they are; a
// list of lines (RdStrings/WrStrings) takes a whole section: key "Count" and keys "1" ..
// "Count". Every write reaches the file at once (locked, written whole and renamed),
// in CR LF lines; a file the store makes has mode 0600, since it may hold passwords, and an
// existing file keeps its mode, owner and group (UpdateSettingsFile). Every read reads the
// file: changes by another program are seen at once.
class TIniSettings : public TSettings
{
public:
    // The file need not exist. DoWriteBack: whether reads write their defaults back.
    explicit TIniSettings(const QString &FileName, bool DoWriteBack = true);
    ~TIniSettings() override;

    const QString &FileName() const { return FFileName; }
    // Why the file exists but cannot be read (the system's text): its reads then give the
    // defaults. Empty when it can be read or does not exist.
    QString ReadError() const;

    void Flush() override;
    QString RdString(const QString &Entry) override;
    void RdStrings(const QString &Entry, QStringList &Strings, const QString &Default) override;
    void WrString(const QString &Entry, const QString &Value) override;
    void WrStrings(const QString &Entry, const QStringList &Strings, bool SkipEmptyLines,
                   bool PreserveLeadingSpace) override;
    // With an empty (blank) section: the names of all sections; else the section's keys.
    void GetSubEntries(const QString &Entry, QStringList &Names) override;
    void DelEntry(const QString &Entry) override;
    int RdInteger(const QString &Entry) override;
    void WrInteger(const QString &Entry, int Value) override;
    // "[" + section + "] " + name
    QString SettingsDisplayStr(const QString &Entry) override;

private:
    TIniFile ReadFile() const;
    void Change(const std::function<void(TIniFile &File)> &Edit);

    QString FFileName;
};

// Registry roots, in the platform's order (HKEY_CLASSES_ROOT .. HKEY_DYN_DATA).
enum TRegistryHKey { hkClassesRoot, hkCurrentUser, hkLocalMachine, hkUsers, hkPerformanceData, hrCurrentConfig, hkDynData };
// Registry view: the process's own, or the 64-bit one (one view only on this platform).
enum TRegistryWin32Root { rr6432, rr6464 };

// "HKEY_CURRENT_USER" and so on.
QString RegistryRootName(TRegistryHKey Root);
// The file that holds a root: HKEY_CURRENT_USER.reg in the per-user folder
// ($QVU_USER_SETTINGS_DIR, else $XDG_CONFIG_HOME/qvu, else ~/.config/qvu); every other root
// <root name>.reg in the machine folder ($QVU_MACHINE_SETTINGS_DIR, else /etc/xdg/qvu).
QString RegistryRootFileName(TRegistryHKey Root);

// A settings store in the typed store that stands in for the registry: one file per root
// in the text form of a registry export, values with their kind (string, dword, binary).
// Entries live below the key prefix; "/" and "\" in the prefix and in a section separate
// key levels. A read of a value of the wrong kind yields the default. The per-user root is
// writable; every other root (the machine-wide settings, written by the installation) is
// opened read-only: the store never writes it, and reads of a missing or unreadable file
// yield the defaults.
// The store keeps the file as it last read or wrote it and reads it again only when the file
// changed on disk (another program's write, an edit by hand): a read costs a look at the
// file's stamp, a write one pass over the file. A write-back whose value is stored already
// writes nothing.
class TRegistrySettings : public TSettings
{
public:
    explicit TRegistrySettings(const QString &KeyPrefix, TRegistryHKey Root = hkCurrentUser,
                               TRegistryWin32Root Win32Root = rr6432);
    ~TRegistrySettings() override;

    // Whether an absolute key exists below a root ("Software/Telvar" -> \Software\Telvar\).
    static bool KeyExists(const QString &Key, TRegistryHKey Root);

    TRegistryWin32Root Win32Root() const { return FWin32Root; }
    TRegistryHKey Root() const { return FRoot; }
    const QString &KeyPrefix() const { return FKeyPrefix; } // "\Software\Telvar\Dbkeeper\"
    bool ReadOnly() const { return FReadOnly; }
    QString FileName() const { return FFileName; }

    void Flush() override;
    QString RdString(const QString &Entry) override;
    void RdStrings(const QString &Entry, QStringList &Strings, const QString &Default) override;
    void WrString(const QString &Entry, const QString &Value) override;
    // One REG_BINARY value: the lines in the system ANSI code page, each followed by CR LF.
    void WrStrings(const QString &Entry, const QStringList &Strings, bool SkipEmptyLines,
                   bool PreserveLeadingSpace) override;
    // The sub-keys of the entry's key followed by its value names.
    void GetSubEntries(const QString &Entry, QStringList &Names) override;
    void DelSection(const QString &Section) override;
    void DelEntry(const QString &Entry) override;
    int RdInteger(const QString &Entry) override;
    void WrInteger(const QString &Entry, int Value) override;
    // Root name + key prefix + section + " → " + name.
    QString SettingsDisplayStr(const QString &Entry) override;

private:
    // The entry's key path relative to the root ("Software\Telvar\Dbkeeper\Forms").
    QString KeyPath(const QString &Entry) const;
    // The file as it is on disk now: the one kept, unless the file changed since.
    std::shared_ptr<const TRegFile> Current() const;
    // Changes the file under its lock; skipped (and reported) on a read-only root.
    void Change(const std::function<bool(TRegFile &File)> &Edit);
    // Sets one value; a name or size the file could not give back raises ESettingsError.
    void StoreValue(const QString &Path, const TRegValue &Value);

    QString FKeyPrefix;
    TRegistryHKey FRoot;
    TRegistryWin32Root FWin32Root;
    bool FReadOnly;
    QString FFileName;
    struct TKept;
    std::unique_ptr<TKept> FKept;
};
