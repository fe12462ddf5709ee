/*
 * Holds an ini text as a plain list of lines and works on that list directly: lookups take the
 * lines apart anew each time, and edits replace, insert or remove single lines. Parse fills the
 * list and notes the encoding, which Content uses to turn the lines back into bytes. Reads, writes
 * and deletions go through FindSection and then FindKey, so they agree on which line counts.
 */
#include "qvu/settings/QvuIniFile.h"

#include "qvu/core/QvuStrings.h"

#include <QBuffer>

namespace {

// A missing "]" is tolerated and text behind it ignored: "[Misc" and "[Misc] x" both give Misc.
bool SectionLine(const QString &line, QString &name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool KeyLine(const QString &line, QString &key, QString &value)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return false;
    // The first "=" splits, so "a=b=c" is key a with value b=c; a line with nothing before the "="
    // is no key line.
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

// Runs after trimming, so quotes are what keeps outer blanks in a value. Both ends must be the
// same mark, and a lone one stays.
QString Unquoted(const QString &value)
{
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TIniFile::Parse(const QByteArray &Content)
{
    QBuffer buffer;
    buffer.setData(Content);
    buffer.open(QIODevice::ReadOnly);
    const int detected = DetectTextCodePage(buffer);
    FBom = false;
    QString text;
    switch (detected) {
    case 1200:
    case 1201:
        FCodePage = detected;
        FBom = true;
        text = DecodeCodePage(Content.mid(2), detected);
        break;
    case 65001:
    case 20127:
        // Plain ASCII (20127) is handled as UTF-8, so characters added later fit.
        FCodePage = 65001;
        FBom = Content.startsWith("\xef\xbb\xbf");
        text = QString::fromUtf8(FBom ? Content.mid(3) : Content);
        break;
    default:
        // Not UTF-8: ANSI text as Windows writes it.
        FCodePage = EightBitTextCodePage();
        text = DecodeCodePage(Content, FCodePage);
        break;
    }
    FLines = text.split(QLatin1Char('\n'));
    for (QString &line : FLines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A closing line break leaves one empty item, dropped because Content ends the last line
    // itself; further blank lines at the end survive.
    if (!FLines.isEmpty() && FLines.back().isEmpty())
        FLines.removeLast();
}

QByteArray TIniFile::Content() const
{
    if (FLines.isEmpty())
        return QByteArray();
    const QString text = FLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (FCodePage == 1200)
        return QByteArray("\xff\xfe") + EncodeCodePage(text, 1200);
    if (FCodePage == 1201)
        return QByteArray("\xfe\xff") + EncodeCodePage(text, 1201);
    if (FCodePage != 65001) {
        // Decoding the result again shows whether the characters survived. If not, the text goes
        // out as UTF-8 without a mark, FBom being false here.
        const QByteArray ansi = EncodeCodePage(text, FCodePage);
        if (DecodeCodePage(ansi, FCodePage) == text)
            return ansi;
        // a character the file's code page lacks: rather UTF-8 than a "?"
    }
    return (FBom ? QByteArray("\xef\xbb\xbf") : QByteArray()) + text.toUtf8();
}

qsizetype TIniFile::FindSection(const QString &Section) const
{
    // The first match ends the search, so keys in a later section of the same name are not seen.
    // Section is compared as given and must come without outer blanks.
    QString name;
    for (qsizetype i = 0; i < FLines.size(); ++i)
        if (SectionLine(FLines.at(i), name) && SameName(name, Section))
            return i;
    return -1;
}

qsizetype TIniFile::FindKey(qsizetype Header, const QString &Key) const
{
    QString name, key, value;
    for (qsizetype i = Header + 1; i < FLines.size(); ++i) {
        if (SectionLine(FLines.at(i), name))
            break;
        if (KeyLine(FLines.at(i), key, value) && SameName(key, Key))
            return i;
    }
    return -1;
}

bool TIniFile::ReadValue(const QString &Section, const QString &Key, QString &Value) const
{
    const qsizetype s = FindSection(Section);
    const qsizetype k = s < 0 ? -1 : FindKey(s, Key);
    if (k < 0)
        return false;
    QString key, value;
    KeyLine(FLines.at(k), key, value);
    Value = Unquoted(value);
    return true;
}

void TIniFile::WriteValue(const QString &Section, const QString &Key, const QString &Value)
{
    QString value = Value;
    // The pair goes first, so that CR LF becomes one blank and not two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));

    const qsizetype s = FindSection(Section);
    if (s < 0) {
        if (!FLines.isEmpty() && !FLines.back().trimmed().isEmpty())
            FLines << QString();
        FLines << QLatin1Char('[') + Section + QLatin1Char(']') << Key + QLatin1Char('=') + value;
        return;
    }
    const qsizetype k = FindKey(s, Key);
    QString name, key, old;
    if (k >= 0) {
        // The key keeps the file's spelling, but blanks around it go: writing 2 to lang over "Lang
        // = 1" gives "Lang=2".
        KeyLine(FLines.at(k), key, old);
        FLines[k] = key + QLatin1Char('=') + value;
        return;
    }
    // Behind the last key rather than at the section's end, so blank lines and comments before the
    // next header stay below the new line; without keys it follows the header.
    qsizetype insertAt = s + 1;
    for (qsizetype i = s + 1; i < FLines.size() && !SectionLine(FLines.at(i), name); ++i)
        if (KeyLine(FLines.at(i), key, old))
            insertAt = i + 1;
    FLines.insert(insertAt, Key + QLatin1Char('=') + value);
}

bool TIniFile::DeleteKey(const QString &Section, const QString &Key)
{
    const qsizetype s = FindSection(Section);
    const qsizetype k = s < 0 ? -1 : FindKey(s, Key);
    if (k < 0)
        return false;
    FLines.removeAt(k);
    return true;
}

QStringList TIniFile::SectionNames() const
{
    QStringList names;
    QString name;
    for (const QString &line : FLines)
        if (SectionLine(line, name) && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    return names;
}

QStringList TIniFile::KeyNames(const QString &Section) const
{
    QStringList names;
    const qsizetype s = FindSection(Section);
    if (s < 0)
        return names;
    QString name, key, value;
    // Looks at the same section as ReadValue, so each name listed can be read.
    for (qsizetype i = s + 1; i < FLines.size() && !SectionLine(FLines.at(i), name); ++i)
        if (KeyLine(FLines.at(i), key, value) && !names.contains(key, Qt::CaseInsensitive))
            names << key;
    return names;
}
