#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One root of the typed settings store, held as the text a registry export has:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Orvana\VitalogNX\Misc]
//   "ActiveLanguage"=dword:00000001
//   "Server"="db-host"
//   "Lines"=hex:41,42,0d,0a
//
// Values keep their kind (string, dword, binary and any other type as its bytes). Key and
// value names are compared without case, as the registry does; a value is found by its
// case-folded name in constant time, however many values its key holds. A string holding
// control characters or halves of surrogate pairs is written in the hex(1) form, so that every
// value stays on its own line and reads back exactly as it was written (a NUL at its end too).

// Bounds of what a file may hold (those of the registry itself); a key or value beyond them is
// refused when the file is read, so a bad file is never parsed or rewritten at a cost that
// grows with the square of its key depth.
// Levels of a key path (the registry's own limit).
inline constexpr int RegMaxKeyDepth = 512;
// Characters of a key path: 512 levels of short names.
inline constexpr int RegMaxKeyPathLength = 16384;
// Bytes of one value's data: far above any setting, small enough to hold in memory.
inline constexpr int RegMaxValueSize = 4 * 1024 * 1024;
// Characters of all key paths together, every key counted with its whole path and every parent
// key that a deeper path brings counted too. A root of the suite holds a few hundred keys of
// under a hundred characters; one line of 512 levels brings four million characters of parent
// paths. The bound keeps the keys a file brings, and the time to read and write them, within a
// few megabytes however deep they go.
inline constexpr qint64 RegMaxTotalKeyPathLength = 1024 * 1024;

// Value types, numbered as the registry numbers them.
constexpr int RegNone = 0;
constexpr int RegSz = 1;
constexpr int RegExpandSz = 2;
constexpr int RegBinary = 3;
constexpr int RegDword = 4;
constexpr int RegMultiSz = 7;
constexpr int RegQword = 11;

struct TRegValue
{
    QString Name; // empty: the key's default value ("@")
    int Type = RegSz;
    QString Text;      // RegSz and RegExpandSz
    quint32 DWord = 0; // RegDword
    QByteArray Data;   // every other type: the value's bytes

    static TRegValue String(const QString &name, const QString &text);
    static TRegValue Dword(const QString &name, quint32 value);
    static TRegValue Binary(const QString &name, const QByteArray &data);

    // The size the registry reports: strings with their terminating zero in UTF-16.
    qsizetype DataSize() const;
    bool operator==(const TRegValue &other) const;
};

Q_DECLARE_TYPEINFO(TRegValue, Q_RELOCATABLE_TYPE);

class TRegFile
{
public:
    // Reads the text of a root; lines that are not understood are skipped. Keys and values
    // beyond the bounds above are left out and named in Refused(); once the key paths reach
    // their total bound, the rest of the file is left out.
    void Parse(const QByteArray &Content);
    // What the last Parse left out for its bounds ("key at line 7 deeper than 512 levels").
    const QStringList &Refused() const { return FRefused; }
    // Whether a key path and value name can be written and read back exactly (within the
    // bounds, no half of a surrogate pair, no line feed).
    static bool Writable(const QString &Path, const QString &Name);
    // Forgets what the last Parse left out (once a file without it has been written).
    void ClearRefused() { FRefused.clear(); }
    // The text of the root, keys sorted, every key preceded by RootName.
    QByteArray Text(const QString &RootName) const;

    // Key paths are relative to the root, levels separated by "\" ("Software\Telvar");
    // the empty path is the root itself.
    bool KeyExists(const QString &Path) const;
    // With every missing parent; false, and nothing created, when the key paths would then hold
    // more than RegMaxTotalKeyPathLength characters.
    bool CreateKey(const QString &Path);
    bool DeleteKey(const QString &Path); // with everything below it
    QStringList SubKeyNames(const QString &Path) const;
    QStringList ValueNames(const QString &Path) const;

    const TRegValue *Value(const QString &Path, const QString &Name) const;
    bool SetValue(const QString &Path, const TRegValue &Value); // creates the key (false as CreateKey)
    // Characters of all key paths held, parent keys counted.
    qint64 KeyPathLength() const { return FKeyPathLength; }
    bool DeleteValue(const QString &Path, const QString &Name);

private:
    // The values of a key in the order first written. A deleted value leaves a gap (Type
    // RegGap) until the gaps outnumber the values and the list is closed up, so deleting
    // costs no shift of the values after it.
    struct TKey
    {
        QString Path;
        QList<TRegValue> Values;
        QHash<QString, qsizetype> Index; // case-folded name -> place in Values
        qsizetype Gaps = 0;
    };
    static constexpr int RegGap = -1;
    static QString Fold(const QString &path) { return path.toCaseFolded(); }
    static void CloseGaps(TKey &Key);
    // Sets the value in the key (a value of the same name, in any case, is replaced in place).
    static void Put(TKey &Key, TRegValue Value);
    QMap<QString, TKey> FKeys; // by case-folded path
    qint64 FKeyPathLength = 0;
    QStringList FRefused;
};
