/*
 * Implements two stores for program settings behind the same read and write calls: one on an INI
 * file, one on a text file per registry root. The INI store parses its file afresh for each read.
 * The registry store reads through Current, which shares one parsed tree until the file changes,
 * and writes through StoreValue or a deletion into Change. In both, a change edits the content
 * that UpdateSettingsFile hands over, not an earlier copy. Reads can lead to writes, since
 * write-back stores defaults.
 */
#include "qvu/settings/QvuSettings.h"

#include "qvu/core/QvuWin32.h"
#include "qvu/settings/QvuIniFile.h"
#include "qvu/settings/QvuRegFile.h"
#include "qvu/settings/QvuSettingsFile.h"

#include <QDir>
#include <QMutex>

namespace {

// "/a/b\c\" -> "a\b\c"
QString NormalizedKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    // Just the ends are cleaned. A doubled separator inside stays, so "a//b" is not the same key
    // as "a/b".
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}

// Control characters and blanks removed at the end (and at the start with Left), as the
// platform's Trim and TrimRight do.
QString TrimmedLine(const QString &text, bool left)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).unicode() <= 32)
        --n;
    qsizetype from = 0;
    // The test against n ends the walk on a line of nothing but blanks, which comes out empty.
    while (left && from < n && text.at(from).unicode() <= 32)
        ++from;
    return text.mid(from, n - from);
}

// An unset variable reads as an empty string, so the callers treat unset and empty alike.
QString EnvDir(const char *name)
{
    return qEnvironmentVariable(name);
}

// The value WrStrings stores for a list: the lines in the system ANSI code page, each
// followed by CR LF.
QByteArray StringsData(const QStringList &Strings, bool SkipEmptyLines, bool PreserveLeadingSpace)
{
    QString text;
    for (const QString &line : Strings) {
        // Blanks at the end go in every case; the flag protects the leading ones alone.
        const QString l = TrimmedLine(line, !PreserveLeadingSpace);
        // Trimmed again on both sides, because l may still carry leading blanks, and a line of
        // blanks counts as empty. The list "a ", "" gives "a" CR LF, with a second CR LF when
        // empty lines are kept.
        if (SkipEmptyLines && TrimmedLine(l, true).isEmpty())
            continue;
        text += l + QStringLiteral("\r\n");
    }
    return EncodeCodePage(text, 0);
}

} // namespace

// ------------------------------------------------------------------------------------------
// TIniSettings

TIniSettings::TIniSettings(const QString &FileName, bool DoWriteBack) : FFileName(FileName)
{
    SetWriteBack(DoWriteBack);
}

TIniSettings::~TIniSettings() = default;

QString TIniSettings::ReadError() const
{
    return SettingsFileReadError(FFileName);
}

TIniFile TIniSettings::ReadFile() const
{
    QByteArray content;
    // The result is not checked: content that stays empty parses to a file without entries, and
    // the readers then fall back to their defaults. ReadError is the way to ask for the reason.
    ReadSettingsFile(FFileName, content);
    TIniFile file;
    file.Parse(content);
    return file;
}

// Parses, edits and writes back within one update. The whole content is returned even when Edit
// changed nothing, unlike in the registry store, where the edit can call the write off.
void TIniSettings::Change(const std::function<void(TIniFile &File)> &Edit)
{
    UpdateSettingsFile(FFileName, [&](const QByteArray &old) -> std::optional<QByteArray> {
        TIniFile file;
        file.Parse(old);
        Edit(file);
        return file.Content();
    });
    if (AutoFlush())
        Flush();
}

void TIniSettings::Flush()
{
    // Every write is on disk when it returns: nothing is buffered.
}

QString TIniSettings::RdString(const QString &Entry)
{
    const QString def = EntryDefault(Entry);
    QString value;
    if (!ReadFile().ReadValue(EntrySection(Entry), EntryName(Entry), value))
        value = def;
    // The test compares values, not whether the entry was found, so it also holds for a stored
    // text that equals the default.
    if (WriteBack() && value == def)
        WriteBackGuarded([&] { WrString(Entry, value); });
    return value;
}

int TIniSettings::RdInteger(const QString &Entry)
{
    const int def = EntryDefaultInt(Entry);
    int value = def;
    QString text;
    qint64 v = 0;
    // Text that is no number counts as missing. The result is then the default, which write-back
    // may store over that text.
    if (ReadFile().ReadValue(EntrySection(Entry), EntryName(Entry), text) && TextToInt(text, false, v))
        value = int(v);
    if (WriteBack() && value == def)
        WriteBackGuarded([&] { WrInteger(Entry, value); });
    return value;
}

// A list takes a section of its own: Count holds the number of lines, and the keys 1 to Count hold
// the lines.
void TIniSettings::RdStrings(const QString &Entry, QStringList &Strings, const QString &Default)
{
    const QString section = Entry; // the whole first argument names the section
    const TIniFile file = ReadFile();
    QString text;
    qint64 count = 0;
    if (!file.ReadValue(section, QStringLiteral("Count"), text) || !TextToInt(text, false, count))
        count = 0;
    Strings.clear();
    for (qint64 i = 1; i <= count; ++i) {
        // A fresh string for each number, so nothing is carried over from the line before.
        QString line;
        file.ReadValue(section, QString::number(i), line);
        Strings << line;
    }
    // A stored list with Count 0 looks the same as a missing one here, and both get the default.
    if (!Default.isEmpty() && Strings.isEmpty())
        Strings = SplitTextLines(Default);
    WriteBackStrings(Entry, Strings, Default);
}

void TIniSettings::WrString(const QString &Entry, const QString &Value)
{
    Change([&](TIniFile &file) { file.WriteValue(EntrySection(Entry), EntryName(Entry), Value); });
}

void TIniSettings::WrInteger(const QString &Entry, int Value)
{
    WrString(Entry, QString::number(Value));
}

void TIniSettings::WrStrings(const QString &Entry, const QStringList &Strings, bool SkipEmptyLines,
                             bool PreserveLeadingSpace)
{
    const QString section = Entry;
    Change([&](TIniFile &file) {
        QString text;
        // The old count is read before Count is overwritten; it tells which numbered lines are
        // left over at the end.
        qint64 oldCount = 0;
        if (!file.ReadValue(section, QStringLiteral("Count"), text) || !TextToInt(text, false, oldCount))
            oldCount = 0;
        int n = 0;
        for (const QString &line : Strings) {
            // Skipped lines use up no number, so the keys run from 1 to n without holes, as
            // RdStrings expects.
            if (SkipEmptyLines && line.trimmed().isEmpty())
                continue;
            // Enclosing quotes keep leading and trailing blanks: the reader drops one pair.
            // Inner quotes stay single, so a line reads back exactly as it was written.
            file.WriteValue(section, QString::number(++n),
                            PreserveLeadingSpace ? QLatin1Char('\'') + line + QLatin1Char('\'') : line);
        }
        file.WriteValue(section, QStringLiteral("Count"), QString::number(n));
        // With five lines before and three now, keys 4 and 5 are removed. When no old Count could
        // be read, the loop does nothing.
        for (qint64 i = n + 1; i <= oldCount; ++i)
            file.DeleteKey(section, QString::number(i));
    });
}

void TIniSettings::GetSubEntries(const QString &Entry, QStringList &Names)
{
    const QString section = EntrySection(Entry);
    const TIniFile file = ReadFile();
    // Without a section the sections themselves are listed, otherwise the keys of the one named.
    Names = section.trimmed().isEmpty() ? file.SectionNames() : file.KeyNames(section);
}

void TIniSettings::DelEntry(const QString &Entry)
{
    Change([&](TIniFile &file) { file.DeleteKey(EntrySection(Entry), EntryName(Entry)); });
}

QString TIniSettings::SettingsDisplayStr(const QString &Entry)
{
    return QLatin1Char('[') + EntrySection(Entry) + QLatin1String("] ") + EntryName(Entry);
}

// ------------------------------------------------------------------------------------------
// TRegistrySettings

QString RegistryRootName(TRegistryHKey Root)
{
    // Indexed by the enumerator's number, so the order here has to follow that of TRegistryHKey,
    // and a new root needs its name in the same place.
    static const char *const names[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    return QLatin1String(names[int(Root)]);
}

QString RegistryRootFileName(TRegistryHKey Root)
{
    QString dir;
    if (Root == hkCurrentUser) {
        // This variable names the directory itself, while XDG_CONFIG_HOME gets "/qvu" added: with
        // /x in it the file is /x/qvu/HKEY_CURRENT_USER.reg. With neither set, .config in the home
        // directory is used.
        dir = EnvDir("QVU_USER_SETTINGS_DIR");
        if (dir.isEmpty()) {
            QString config = EnvDir("XDG_CONFIG_HOME");
            if (config.isEmpty())
                config = QDir::homePath() + QStringLiteral("/.config");
            dir = config + QStringLiteral("/qvu");
        }
    } else {
        dir = EnvDir("QVU_MACHINE_SETTINGS_DIR");
        if (dir.isEmpty())
            dir = QStringLiteral("/etc/xdg/qvu");
    }
    return dir + QLatin1Char('/') + RegistryRootName(Root) + QStringLiteral(".reg");
}

// The file as this store last read or wrote it.
struct TRegistrySettings::TKept
{
    // Guards the members below, which const readers replace as well.
    QMutex Lock;
    // The bytes File was parsed from. The two change together, since equal content is taken to
    // mean that File still fits.
    QByteArray Content;
    TSettingsFileStamp Stamp; // of Content
    // The stamp is too young to stand for Content alone: the content is compared as well.
    bool Racy = true;
    // Not edited once it is kept: Change works on a copy and swaps the pointer, so a reader can go
    // on using the tree it was given.
    std::shared_ptr<const TRegFile> File; // Content parsed
};

// The current user's root is the one that can be written; any other makes the store read-only. A
// request for rr6464 becomes rr6432 when IsWow64 says no.
TRegistrySettings::TRegistrySettings(const QString &KeyPrefix, TRegistryHKey Root, TRegistryWin32Root Win32Root)
    : FRoot(Root),
      FWin32Root(Win32Root == rr6464 && !IsWow64() ? rr6432 : Win32Root),
      FReadOnly(Root != hkCurrentUser),
      FFileName(RegistryRootFileName(Root)),
      FKept(std::make_unique<TKept>())
{
    const QString prefix = NormalizedKey(KeyPrefix);
    // The prefix begins and ends with a backslash: "Software/X" becomes "\Software\X\", and an
    // empty prefix is a single backslash. SettingsDisplayStr relies on this to join the parts.
    FKeyPrefix = QLatin1Char('\\') + prefix + (prefix.isEmpty() ? QString() : QStringLiteral("\\"));
}

TRegistrySettings::~TRegistrySettings() = default;

// Reads and parses the file for this one question, as a static call has no kept tree to use. A
// file that cannot be read counts as having no keys.
bool TRegistrySettings::KeyExists(const QString &Key, TRegistryHKey Root)
{
    QByteArray content;
    if (!ReadSettingsFile(RegistryRootFileName(Root), content))
        return false;
    TRegFile file;
    file.Parse(content);
    return file.KeyExists(NormalizedKey(Key));
}

QString TRegistrySettings::KeyPath(const QString &Entry) const
{
    // The section is normalized before joining, or its leading separator would double the one that
    // ends the prefix. "\Software\X\" with "/Misc/" gives "Software\X\Misc", relative to the root
    // as TRegFile wants it.
    return NormalizedKey(FKeyPrefix + NormalizedKey(EntrySection(Entry)));
}

// Returns the parsed file, parsing as seldom as it can: a matching stamp that is not racy needs no
// read, equal content needs no parse. The caller has to hold the pointer as long as it uses a
// value from the tree.
std::shared_ptr<const TRegFile> TRegistrySettings::Current() const
{
    TKept &kept = *FKept;
    QMutexLocker lock(&kept.Lock);
    if (kept.File && SettingsFileStamp(FFileName).Same(kept.Stamp) && !kept.Racy)
        return kept.File;
    // The clock before the read: a stamp older than its tick then stands for what was read.
    const qint64 clock = SettingsClockNs();
    QByteArray content;
    TSettingsFileStamp stamp;
    ReadSettingsFile(FFileName, content, &stamp); // a missing or unreadable file: no values
    // A file that was touched but holds the same bytes keeps its tree and just gets the new stamp
    // below.
    if (!kept.File || content != kept.Content) {
        auto file = std::make_shared<TRegFile>();
        file->Parse(content);
        kept.File = std::move(file);
        kept.Content = std::move(content);
    }
    kept.Stamp = stamp;
    kept.Racy = stamp.Racy(clock);
    return kept.File;
}

// Runs Edit on a private copy of the tree and writes the result; when Edit returns false, the file
// stays as it is. A read-only store reports the attempt and does not call Edit at all.
void TRegistrySettings::Change(const std::function<bool(TRegFile &File)> &Edit)
{
    if (FReadOnly) {
        ReportWriteError(QStringLiteral("Settings: %1 is read-only, nothing written to \"%2\"")
                             .arg(RegistryRootName(FRoot), FFileName));
        return;
    }
    // Declared outside the callback because the tree and its text are kept after the write.
    std::shared_ptr<TRegFile> file;
    QByteArray text;
    TSettingsFileStamp written;
    UpdateSettingsFile(
        FFileName,
        [&](const QByteArray &old) -> std::optional<QByteArray> {
            {
                // The file as kept, when it is what the lock found: no second parse.
                QMutexLocker lock(&FKept->Lock);
                // Copied, since readers may still hold the kept tree. The lock covers the copy
                // alone and is free again before Edit runs.
                if (FKept->File && FKept->Content == old)
                    file = std::make_shared<TRegFile>(*FKept->File);
            }
            if (!file) {
                file = std::make_shared<TRegFile>();
                file->Parse(old);
            }
            // What the file held beyond the bounds is written no more.
            if (!file->Refused().isEmpty())
                ReportWriteError(QStringLiteral("Settings: \"%1\" held what is left out now: %2")
                                     .arg(FFileName, file->Refused().join(QStringLiteral("; "))));
            // A deletion that finds nothing ends here, without a write.
            if (!Edit(*file))
                return std::nullopt;
            text = file->Text(RegistryRootName(FRoot));
            return text;
        },
        &written);
    // Without a known stamp the kept tree is left alone, and the next Current checks it against
    // the file.
    if (!written.Known)
        return;
    // What was written is what is kept: the next read needs no parse.
    file->ClearRefused();
    QMutexLocker lock(&FKept->Lock);
    FKept->File = std::move(file);
    FKept->Content = std::move(text);
    FKept->Stamp = written;
    // Makes the next Current compare the content once before it relies on the stamp. If nobody
    // wrote in between, that costs a read but no parse.
    FKept->Racy = true;
}

void TRegistrySettings::StoreValue(const QString &Path, const TRegValue &Value)
{
    // Checked before the file is touched: Parse would refuse such a key or value, so it would be
    // lost on the next read. The names are cut to keep the message short.
    if (!TRegFile::Writable(Path, Value.Name) || Value.DataSize() > RegMaxValueSize)
        throw ESettingsError(QStringLiteral("Settings: \"%1\" cannot hold the value \"%2\" of \"%3\" (too large, or not valid "
                                            "UTF-16)")
                                 .arg(FFileName, Value.Name.left(64), Path.left(256)));
    // Starts as true because Change may not call the edit, as in a read-only store; that case is
    // reported there and does not throw.
    bool fits = true;
    Change([&](TRegFile &file) {
        fits = file.SetValue(Path, Value);
        return fits;
    });
    // Thrown after Change has returned, not from inside the update. SetValue returned false, so
    // nothing was written.
    if (!fits)
        throw ESettingsError(QStringLiteral("Settings: \"%1\" cannot hold the key \"%2\": its key paths would exceed %3 "
                                            "characters")
                                 .arg(FFileName, Path.left(256)).arg(RegMaxTotalKeyPathLength));
}

// Writes and deletions go to the file through Change before they return, so nothing is held back.
void TRegistrySettings::Flush()
{
}

QString TRegistrySettings::RdString(const QString &Entry)
{
    const QString def = EntryDefault(Entry);
    QString value = def;
    const std::shared_ptr<const TRegFile> file = Current(); // holds v
    const TRegValue *v = file->Value(KeyPath(Entry), EntryName(Entry));
    // A value of another type counts as missing: the default is returned, and write-back may put a
    // string in its place.
    if (v && (v->Type == RegSz || v->Type == RegExpandSz))
        value = v->Text;
    // Writing back a string value that is stored already would write the same file.
    if (WriteBack() && !FReadOnly && value == def && !(v && v->Type == RegSz))
        WriteBackGuarded([&] { WrString(Entry, value); });
    return value;
}

int TRegistrySettings::RdInteger(const QString &Entry)
{
    const int def = EntryDefaultInt(Entry);
    int value = def;
    const std::shared_ptr<const TRegFile> file = Current(); // holds v
    const TRegValue *v = file->Value(KeyPath(Entry), EntryName(Entry));
    // The bits are taken as signed, the reverse of WrInteger: ffffffff reads as -1.
    if (v && v->Type == RegDword)
        value = qint32(v->DWord);
    if (WriteBack() && !FReadOnly && value == def && !(v && v->Type == RegDword))
        WriteBackGuarded([&] { WrInteger(Entry, value); });
    return value;
}

void TRegistrySettings::RdStrings(const QString &Entry, QStringList &Strings, const QString &Default)
{
    const std::shared_ptr<const TRegFile> file = Current();
    const QString path = KeyPath(Entry);
    const TRegValue *v = file->Value(path, EntryName(Entry));
    // Four cases: no value gives the default; a value of no bytes is a list stored empty and stays
    // empty; strings and dwords give the default; the bytes of other types are decoded and split
    // into lines.
    if (!v)
        Strings = SplitTextLines(Default);
    else if (v->DataSize() == 0)
        Strings.clear();
    else if (v->Type == RegSz || v->Type == RegExpandSz || v->Type == RegDword)
        Strings = SplitTextLines(Default); // no binary data to read
    else
        Strings = SplitTextLines(DecodeSystemText(v->Data));
    // StringsData gives the bytes for the list with its empty lines and leading blanks kept. A
    // binary value that holds just these needs no write-back.
    if (!FReadOnly && !(v && v->Type == RegBinary && v->Data == StringsData(Strings, false, true)))
        WriteBackStrings(Entry, Strings, Default);
}

void TRegistrySettings::WrString(const QString &Entry, const QString &Value)
{
    StoreValue(KeyPath(Entry), TRegValue::String(EntryName(Entry), Value));
}

// A negative number is stored by its bits, -1 as dword:ffffffff.
void TRegistrySettings::WrInteger(const QString &Entry, int Value)
{
    StoreValue(KeyPath(Entry), TRegValue::Dword(EntryName(Entry), quint32(Value)));
}

void TRegistrySettings::WrStrings(const QString &Entry, const QStringList &Strings, bool SkipEmptyLines,
                                  bool PreserveLeadingSpace)
{
    // The whole list becomes one binary value, so a shorter list leaves no old lines behind as
    // separate keys would.
    StoreValue(KeyPath(Entry), TRegValue::Binary(EntryName(Entry), StringsData(Strings, SkipEmptyLines, PreserveLeadingSpace)));
}

void TRegistrySettings::GetSubEntries(const QString &Entry, QStringList &Names)
{
    const std::shared_ptr<const TRegFile> file = Current();
    const QString path = KeyPath(Entry);
    Names.clear();
    // Subkeys come first, sorted without case, then the values in the order first written; nothing
    // in the list marks which is which.
    if (file->KeyExists(path))
        Names = file->SubKeyNames(path) + file->ValueNames(path);
}

void TRegistrySettings::DelSection(const QString &Section)
{
    const QString path = KeyPath(Section);
    // Everything below the key goes with it. When the key is missing, DeleteKey returns false and
    // the file is not written.
    Change([&](TRegFile &file) { return file.DeleteKey(path); });
}

void TRegistrySettings::DelEntry(const QString &Entry)
{
    const QString path = KeyPath(Entry);
    const QString name = EntryName(Entry);
    // The key itself stays, even when this was its last value.
    Change([&](TRegFile &file) { return file.DeleteValue(path, name); });
}

QString TRegistrySettings::SettingsDisplayStr(const QString &Entry)
{
    // No separator is added around the prefix, which brings its own on both sides; the section
    // appears as given, not normalized.
    return RegistryRootName(FRoot) + FKeyPrefix + EntrySection(Entry) + QStringLiteral(" \u2192 ") + EntryName(Entry);
}
