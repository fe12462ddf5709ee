#pragma once

#include <QByteArray>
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
// value names are compared without case, as the registry does. A string holding control
// characters is written in the hex(1) form so that every value stays on its own line.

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

class TRegFile
{
public:
    // Reads the text of a root; lines that are not understood are skipped.
    void Parse(const QByteArray &Content);
    // The text of the root, keys sorted, every key preceded by RootName.
    QByteArray Text(const QString &RootName) const;

    // Key paths are relative to the root, levels separated by "\" ("Software\Telvar");
    // the empty path is the root itself.
    bool KeyExists(const QString &Path) const;
    void CreateKey(const QString &Path); // with every missing parent
    bool DeleteKey(const QString &Path); // with everything below it
    QStringList SubKeyNames(const QString &Path) const;
    QStringList ValueNames(const QString &Path) const;

    const TRegValue *Value(const QString &Path, const QString &Name) const;
    void SetValue(const QString &Path, const TRegValue &Value); // creates the key
    bool DeleteValue(const QString &Path, const QString &Name);

private:
    struct TKey
    {
        QString Path;
        QList<TRegValue> Values;
    };
    static QString Fold(const QString &path) { return path.toCaseFolded(); }
    QMap<QString, TKey> FKeys; // by case-folded path
};
