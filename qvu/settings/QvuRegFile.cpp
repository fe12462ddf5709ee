/*
 * Holds one tree of typed registry values in memory and converts it from and to the text of a
 * registry export. Parse splits the text into lines, joins continued hex lines and files a value
 * under the key last opened; Text writes the same form back. The helpers at the top are reader and
 * writer pairs for quoted strings, hex bytes and UTF-16. Keys live in one flat map by case-folded
 * path, where every key has all its parents up to the root, and a running sum of path lengths
 * bounds the tree. CreateKey and DeleteKey keep both true.
 */
#include "qvu/settings/QvuRegFile.h"

#include <QtEndian>

namespace {

const char *const Header = "Windows Registry Editor Version 5.00";
// A full continuation line is two blanks, 25 times three characters and the backslash, 78
// characters in all.
constexpr int HexBytesPerLine = 25;

// "a\b" gives "a", while "a" gives the empty path, the root. The root is its own parent here, so a
// walk upwards has to stop there by itself.
QString ParentOf(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut);
}

// A quoted name or string at pos (which points at the opening quote); pos ends behind the
// closing quote. False when the closing quote is missing.
bool ReadQuoted(const QString &line, qsizetype &pos, QString &out)
{
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size()
            && (line.at(i + 1) == QLatin1Char('\\') || line.at(i + 1) == QLatin1Char('"'))) {
            // Stepping over the escaped character keeps an escaped quote from ending the text.
            out += line.at(++i);
        } else if (c == QLatin1Char('"')) {
            pos = i + 1;
            return true;
        } else {
            out += c;
        }
    }
    // pos is left where it was, but out already holds the text read so far.
    return false;
}

QString Quoted(const QString &text)
{
    QString out = text;
    // Backslashes come first: with the quotes done before them, the backslash added to a quote
    // would be doubled and the quote would end the text on reading.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Bytes written as two-digit hexadecimal numbers separated by commas (blanks ignored).
bool ParseHexBytes(const QString &text, QByteArray &out)
{
    out.clear();
    out.reserve(text.size() / 3 + 1);
    int digits = 0, value = 0;
    // Tells empty text, which is a valid value of zero bytes, from text that ends in a comma.
    bool any = false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ' || c == u'\t')
            continue;
        any = true;
        if (c == u',') {
            if (digits == 0)
                return false;
            // A comma closes the byte before it, so "41,,42" and a leading comma fail on the
            // missing digits.
            out.append(char(value));
            digits = value = 0;
            continue;
        }
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Blanks do not separate bytes: "4 1" reads as 41, and "41 42" fails at its third digit.
        if (++digits > 2)
            return false;
        value = value * 16 + d;
    }
    if (!any)
        return true;
    if (digits == 0)
        return false;
    // The last byte has no comma behind it to close it; "41," was turned away just above.
    out.append(char(value));
    return true;
}

// Joins the bytes two by two, low byte first; an odd byte at the end is dropped. 41 00 00 00 gives
// "A".
QString Utf16LeToString(const QByteArray &bytes)
{
    QString s;
    s.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(qFromLittleEndian<quint16>(bytes.constData() + i));
    // One zero at most is removed, the terminator that StringToUtf16Le adds. A zero that belongs
    // to the text itself survives the round trip.
    if (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// Works on single UTF-16 units, so half a surrogate pair passes through unchanged. "A" gives 41 00
// 00 00, terminator included.
QByteArray StringToUtf16Le(const QString &text)
{
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text + QChar(0)) {
        char b[2];
        qToLittleEndian<quint16>(c.unicode(), b);
        out.append(b, 2);
    }
    return out;
}

// Control characters would break the line; half a surrogate pair cannot be written as UTF-8.
bool NeedsHexForm(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return !text.isValidUtf16();
}

// Levels of a path: 0 for the root, 1 for "a", 3 for "a\b\c".
int KeyDepth(const QString &path)
{
    return path.isEmpty() ? 0 : int(path.count(QLatin1Char('\\'))) + 1;
}

QString HexText(const QString &prefix, const QByteArray &bytes)
{
    QString out = prefix;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(',');
            // The break follows the comma, so once Parse drops the backslash and the indent, the
            // joined line is a plain comma list again. With 26 bytes the last one stands alone on
            // the second line.
            if (i % HexBytesPerLine == 0)
                out += QLatin1String("\\\r\n  ");
        }
        // Through uchar a byte such as ff prints as two digits, where a signed char would be a
        // negative number.
        out += QStringLiteral("%1").arg(uchar(bytes.at(i)), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The value part of a line ("dword:...", "hex(2):...", a quoted string); false when it is
// not understood.
bool ParseValueData(const QString &data, TRegValue &v)
{
    // Text behind the closing quote is ignored. On failure v may be partly filled, so the caller
    // has to drop it.
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        v.Type = RegSz;
        return ReadQuoted(data, pos, v.Text);
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QString digits = data.mid(6).trimmed();
        v.Type = RegDword;
        v.DWord = digits.toUInt(&ok, 16);
        // The length test matters for leading zeros: 000000001 converts well but has nine digits
        // and is refused.
        return ok && digits.size() <= 8;
    }
    if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
        return false;
    qsizetype colon = data.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString kind = data.left(colon).toLower();
    // Plain "hex:" means binary; a type in brackets replaces this.
    int type = RegBinary;
    if (kind != QLatin1String("hex")) {
        if (!kind.startsWith(QLatin1String("hex(")) || !kind.endsWith(QLatin1Char(')')))
            return false;
        bool ok = false;
        // Cuts out what stands between "hex(" and ")". The number is hexadecimal, as Text writes
        // it: "hex(b)" is type 11.
        type = kind.mid(4, kind.size() - 5).toInt(&ok, 16);
        if (!ok)
            return false;
    }
    QByteArray bytes;
    if (!ParseHexBytes(data.mid(colon + 1), bytes))
        return false;
    v.Type = type;
    // Strings in hex form are UTF-16 with a terminator and go to Text, so that a reader finds them
    // in the same member as quoted ones.
    if (type == RegSz || type == RegExpandSz) {
        v.Text = Utf16LeToString(bytes);
    } else if (type == RegDword && bytes.size() == 4) {
        v.DWord = qFromLittleEndian<quint32>(bytes.constData());
    } else {
        if (type == RegDword)
            v.Type = RegBinary; // a dword of the wrong size is no dword
        v.Data = bytes;
    }
    return true;
}

} // namespace

// The braces here and in the next two functions fill Name, Type, Text, DWord and Data in that
// order, which the struct has to keep.
TRegValue TRegValue::String(const QString &name, const QString &text)
{
    return TRegValue{name, RegSz, text, 0, {}};
}

TRegValue TRegValue::Dword(const QString &name, quint32 value)
{
    return TRegValue{name, RegDword, {}, value, {}};
}

TRegValue TRegValue::Binary(const QString &name, const QByteArray &data)
{
    return TRegValue{name, RegBinary, {}, 0, data};
}

qsizetype TRegValue::DataSize() const
{
    // The terminator counts, so an empty string has size 2 and "abc" has size 8; zero is possible
    // just for values kept in Data.
    if (Type == RegSz || Type == RegExpandSz)
        return (Text.size() + 1) * 2;
    if (Type == RegDword)
        return 4;
    return Data.size();
}

// Names are compared with case here, unlike the look-up by name in TRegFile.
bool TRegValue::operator==(const TRegValue &other) const
{
    return Name == other.Name && Type == other.Type && Text == other.Text && DWord == other.DWord && Data == other.Data;
}

// Applies the bounds that Parse applies to a single key path and name, so that what passes is not
// refused on the next read. The total of all key paths depends on what else is held and is left to
// CreateKey.
bool TRegFile::Writable(const QString &Path, const QString &Name)
{
    // A line feed would end the key's or the value's line in the text form.
    return KeyDepth(Path) <= RegMaxKeyDepth && Path.size() <= RegMaxKeyPathLength && Path.isValidUtf16()
        && Name.size() <= RegMaxKeyPathLength && Name.isValidUtf16() && !Path.contains(QLatin1Char('\n'))
        && !Name.contains(QLatin1Char('\n'));
}

void TRegFile::Parse(const QByteArray &Content)
{
    // Pointers handed out by Value end here, as the old tree is dropped before the new text is
    // read.
    FKeys.clear();
    FKeyPathLength = 0;
    FRefused.clear();
    // Our files are UTF-8; an export made by the Windows registry editor is UTF-16.
    QString all;
    if (Content.startsWith("\xff\xfe"))
        all = Utf16LeToString(Content.mid(2));
    else
        all = QString::fromUtf8(Content.startsWith("\xef\xbb\xbf") ? Content.mid(3) : Content);
    const QStringList raw = all.split(QLatin1Char('\n'));
    TKey *current = nullptr; // the key of the lines read; none outside a key or in a refused one
    // A value's hex text: three characters per byte, plus the name and line breaks.
    constexpr qsizetype MaxValueLine = 3 * qsizetype(RegMaxValueSize) + 2 * RegMaxKeyPathLength + 64;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Taken before continuation lines move i on, so a message names the line where the value
        // starts.
        const qsizetype lineNumber = i + 1;
        QString line = raw.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        // hex data runs on over lines that end with a backslash
        while (line.endsWith(QLatin1Char('\\')) && line.contains(QLatin1String("=hex"), Qt::CaseInsensitive) && i + 1 < raw.size()
               && line.size() <= MaxValueLine) {
            // The backslash goes and the next line is added without its indent: "hex:41,\" and "
            // 42" become "hex:41,42".
            line.chop(1);
            line += raw.at(++i).trimmed();
        }
        // The bound is 12582912 + 32768 + 64 = 12615744 characters. Joining stops once it is
        // passed, so a huge value is not gathered whole.
        if (line.size() > MaxValueLine) {
            FRefused << QStringLiteral("value at line %1 larger than %2 bytes").arg(lineNumber).arg(RegMaxValueSize);
            // raw.at(i) is the last line taken. The skip ends on the value's final line, and the
            // outer loop then moves on to the next one.
            while (raw.at(i).trimmed().endsWith(QLatin1Char('\\')) && i + 1 < raw.size())
                ++i; // the rest of the refused value
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line == QLatin1String(Header))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Reset before the header is checked: the values below a malformed, refused or
            // "[-...]" header must not land in the key before it.
            current = nullptr;
            if (line.endsWith(QLatin1Char(']')) && !line.startsWith(QLatin1String("[-"))) {
                // "[HKEY_CURRENT_USER\Software\X]" gives "Software\X". The root's name is dropped
                // without being compared, and a header without a backslash means the root itself.
                const QString full = line.mid(1, line.size() - 2);
                const qsizetype cut = full.indexOf(QLatin1Char('\\'));
                QString key = cut < 0 ? QString() : full.mid(cut + 1);
                while (key.endsWith(QLatin1Char('\\')))
                    key.chop(1);
                if (key.size() > RegMaxKeyPathLength || KeyDepth(key) > RegMaxKeyDepth) {
                    FRefused << QStringLiteral("key at line %1 deeper than %2 levels or longer than %3 characters")
                                    .arg(lineNumber).arg(RegMaxKeyDepth).arg(RegMaxKeyPathLength);
                    continue; // its values go with it
                }
                if (!CreateKey(key)) {
                    FRefused << QStringLiteral("keys from line %1 on: more than %2 characters of key paths in all (parent keys "
                                               "counted)")
                                    .arg(lineNumber).arg(RegMaxTotalKeyPathLength);
                    // Ends the whole read with a single message, and what was read up to here
                    // stays.
                    break;
                }
                // CreateKey has made the entry, so this finds it. The pointer stays good while
                // more keys are added, since a QMap does not move its nodes.
                current = &FKeys[Fold(key)];
            }
            continue;
        }
        if (!current)
            continue;
        TRegValue v;
        qsizetype pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            // The name stays empty, which marks the key's default value.
            pos = 1;
        } else if (!line.startsWith(QLatin1Char('"')) || !ReadQuoted(line, pos, v.Name)) {
            continue;
        }
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            continue;
        const QString data = line.mid(pos + 1).trimmed();
        if (data == QLatin1String("-")) {
            // The line "name"=- takes back a value read earlier under this key; without such a
            // value nothing happens.
            DeleteValue(current->Path, v.Name);
            continue;
        }
        if (!ParseValueData(data, v))
            continue;
        // The line bound above is a rough one, and this is the exact test. A quoted string of
        // 2097152 characters makes a short enough line but counts 4194306 bytes, two too many.
        if (v.DataSize() > RegMaxValueSize || v.Name.size() > RegMaxKeyPathLength) {
            FRefused << QStringLiteral("value at line %1 larger than %2 bytes").arg(lineNumber).arg(RegMaxValueSize);
            continue;
        }
        // A later line with the same name replaces the earlier value.
        Put(*current, std::move(v));
    }
}

QByteArray TRegFile::Text(const QString &RootName) const
{
    QString out = QLatin1String(Header) + QLatin1String("\r\n\r\n");
    // The map's order by folded path is the order of the output, so the same tree gives the same
    // text whatever order its keys were made in.
    for (const TKey &k : FKeys) {
        out += QLatin1Char('[') + RootName + (k.Path.isEmpty() ? QString() : QLatin1Char('\\') + k.Path) + QLatin1String("]\r\n");
        for (const TRegValue &v : k.Values) {
            if (v.Type == RegGap)
                continue;
            out += v.Name.isEmpty() ? QStringLiteral("@") : Quoted(v.Name);
            out += QLatin1Char('=');
            // Expandable strings take the hex(2) form in every case, since a quoted string reads
            // back as RegSz. A plain string uses hex(1) just when the quoted form could not hold
            // it.
            if ((v.Type == RegSz || v.Type == RegExpandSz) && (v.Type == RegExpandSz || NeedsHexForm(v.Text)))
                out += HexText(QStringLiteral("hex(%1):").arg(v.Type, 0, 16), StringToUtf16Le(v.Text));
            else if (v.Type == RegSz)
                out += Quoted(v.Text);
            else if (v.Type == RegDword)
                out += QStringLiteral("dword:%1").arg(v.DWord, 8, 16, QLatin1Char('0'));
            else if (v.Type == RegBinary)
                out += HexText(QStringLiteral("hex:"), v.Data);
            else
                out += HexText(QStringLiteral("hex(%1):").arg(v.Type, 0, 16), v.Data);
            out += QLatin1String("\r\n");
        }
        out += QLatin1String("\r\n");
    }
    // No byte order mark is written; Parse takes text without one as UTF-8.
    return out.toUtf8();
}

bool TRegFile::KeyExists(const QString &Path) const
{
    return FKeys.contains(Fold(Path));
}

bool TRegFile::CreateKey(const QString &Path)
{
    // The missing keys, deepest first, counted before any is added; the walk stops as soon as
    // they exceed the bound, so a refused path costs no more than the bound.
    QList<std::pair<QString, QString>> missing; // folded path, path
    qint64 added = 0;
    // Climbs to the nearest key that exists and can stop there, because an existing key has all
    // its parents.
    for (QString p = Path;;) {
        QString folded = Fold(p);
        if (FKeys.contains(folded))
            break;
        // For "a\b\c" in an empty tree this adds 5 + 3 + 1 + 0 = 9, the root counting nothing.
        added += p.size();
        if (FKeyPathLength + added > RegMaxTotalKeyPathLength)
            return false;
        // This and the parent are worked out before p is moved into the list.
        const bool root = p.isEmpty();
        QString parent = ParentOf(p);
        missing.emplace_back(std::move(folded), std::move(p));
        if (root)
            break;
        p = std::move(parent);
    }
    for (auto &[folded, path] : missing)
        FKeys.insert(folded, TKey{path, {}, {}, 0});
    FKeyPathLength += added;
    return true;
}

bool TRegFile::DeleteKey(const QString &Path)
{
    const QString folded = Fold(Path);
    if (!FKeys.contains(folded))
        return false;
    // The added backslash keeps "soft" from matching "software". For the root the prefix is empty
    // and matches every key.
    const QString below = folded.isEmpty() ? QString() : folded + QLatin1Char('\\');
    for (auto it = FKeys.begin(); it != FKeys.end();) {
        // The walk covers the whole map because related keys need not be neighbours: "a-b" sorts
        // between "a" and "a\c".
        if (it.key() == folded || it.key().startsWith(below)) {
            // Takes back exactly what CreateKey added for this key.
            FKeyPathLength -= it->Path.size();
            it = FKeys.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

QStringList TRegFile::SubKeyNames(const QString &Path) const
{
    QStringList names;
    const QString folded = Fold(Path);
    const QString below = folded.isEmpty() ? QString() : folded + QLatin1Char('\\');
    for (auto it = FKeys.cbegin(); it != FKeys.cend(); ++it) {
        // With the empty prefix of the root every key matches, so the root itself has to be left
        // out by name.
        if (it.key() == folded || !it.key().startsWith(below))
            continue;
        const QString rest = it.key().mid(below.size());
        // No further backslash means a direct child. Deeper keys can be passed over, as their
        // parents have entries of their own. The name comes from Path because the map key has lost
        // its case.
        if (!rest.contains(QLatin1Char('\\')))
            names << it->Path.mid(it->Path.size() - rest.size());
    }
    return names;
}

// The order is that of first writing; the default value shows up as an empty name.
QStringList TRegFile::ValueNames(const QString &Path) const
{
    QStringList names;
    const auto it = FKeys.constFind(Fold(Path));
    if (it != FKeys.cend()) {
        names.reserve(it->Values.size() - it->Gaps);
        for (const TRegValue &v : it->Values)
            if (v.Type != RegGap)
                names << v.Name;
    }
    return names;
}

// Null when the key or the value is missing. The pointer leads into the tree and holds just until
// the tree is changed or destroyed.
const TRegValue *TRegFile::Value(const QString &Path, const QString &Name) const
{
    const auto it = FKeys.constFind(Fold(Path));
    if (it == FKeys.cend())
        return nullptr;
    const auto at = it->Index.constFind(Fold(Name));
    return at == it->Index.cend() ? nullptr : &it->Values.at(*at);
}

// The bounds of Writable and RegMaxValueSize are not checked here; that is up to the caller.
bool TRegFile::SetValue(const QString &Path, const TRegValue &Value)
{
    if (!CreateKey(Path))
        return false;
    Put(FKeys[Fold(Path)], Value);
    return true;
}

void TRegFile::Put(TKey &k, TRegValue Value)
{
    QString name = Fold(Value.Name);
    const auto at = k.Index.constFind(name);
    if (at == k.Index.cend()) {
        // The size before the append is the new value's place, so the index entry has to come
        // first.
        k.Index.insert(std::move(name), k.Values.size());
        k.Values << std::move(Value);
        return;
    }
    TRegValue &v = k.Values[*at];
    Value.Name = v.Name; // the registry keeps the name as first written
    v = std::move(Value);
}

bool TRegFile::DeleteValue(const QString &Path, const QString &Name)
{
    const auto it = FKeys.find(Fold(Path));
    if (it == FKeys.end())
        return false;
    const auto at = it->Index.constFind(Fold(Name));
    if (at == it->Index.cend())
        return false;
    TRegValue &gap = it->Values[*at];
    // Frees the text and data at once; just the empty slot stays, so the places in Index remain
    // right.
    gap = TRegValue{};
    gap.Type = RegGap;
    it->Index.erase(at);
    // With 40 slots the 21st deletion closes the list and leaves 19 values. The minimum of 17 gaps
    // keeps short lists from being rebuilt over and over.
    if (++it->Gaps > 16 && it->Gaps > it->Values.size() / 2)
        CloseGaps(*it);
    return true;
}

void TRegFile::CloseGaps(TKey &Key)
{
    QList<TRegValue> values;
    values.reserve(Key.Values.size() - Key.Gaps);
    // Closing up shifts the places, so the index is built anew along with the list, in the old
    // order.
    Key.Index.clear();
    for (TRegValue &v : Key.Values)
        if (v.Type != RegGap) {
            Key.Index.insert(Fold(v.Name), values.size());
            values << std::move(v);
        }
    Key.Values = std::move(values);
    Key.Gaps = 0;
}
