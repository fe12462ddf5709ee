#pragma once

// GDT request files written byte by byte for the tests, and an independent reader of result
// files: the public GDT 2.1 sample request (record type 6302, patient 02345 "Beispiel, Jörg"
// with the ö as CP437 0x94), and variations of it.

#include <QByteArray>
#include <QList>
#include <QString>

struct TGdtTestLine
{
    QByteArray Id;
    QByteArray Content; // "*" in 8100: the file's size
};
using TGdtTestLines = QList<TGdtTestLine>;

inline const TGdtTestLines &GdtSample()
{
    static const TGdtTestLines lines = {
        {"8000", "6302"},     {"8100", "*"},        {"8315", "GERAET01"}, {"8316", "PRAX_EDV"}, {"9218", "02.10"},
        {"3000", "02345"},    {"3101", "Beispiel"}, {"3102", "J\x94rg"},  {"3103", "01101945"}, {"3110", "1"},
        {"3622", "178"},      {"3623", "79"},       {"8402", "BDM01"},    {"8410", "BDM01"}};
    return lines;
}

// The lines with field Id's content replaced (appended when missing); an empty Id-less
// Content removes it when Remove is set.
inline TGdtTestLines GdtWith(TGdtTestLines Lines, const QByteArray &Id, const QByteArray &Content, bool Remove = false)
{
    for (int i = 0; i < Lines.size(); ++i) {
        if (Lines[i].Id == Id) {
            if (Remove)
                Lines.removeAt(i);
            else
                Lines[i].Content = Content;
            return Lines;
        }
    }
    if (!Remove)
        Lines.append({Id, Content});
    return Lines;
}
inline TGdtTestLines GdtWithout(const TGdtTestLines &Lines, const QByteArray &Id) { return GdtWith(Lines, Id, {}, true); }

// The sample with name, first name, street and city in CP437 ("Bäuerle-Kühn", "Jürgen",
// "Königstraße 9", "80331 München"), and a 9206 line with Set before them (after them when
// SetAfterNames; none when Set is empty).
inline TGdtTestLines GdtIbmNames(const QByteArray &Set, bool SetAfterNames = false)
{
    TGdtTestLines l = GdtWithout(GdtWithout(GdtSample(), "3101"), "3102");
    if (!Set.isEmpty() && !SetAfterNames)
        l.insert(5, {"9206", Set});
    l << TGdtTestLine{"3101", "B\x84uerle-K\x81hn"} << TGdtTestLine{"3102", "J\x81rgen"}
      << TGdtTestLine{"3107", "K\x94nigstra\xE1\x65 9"} << TGdtTestLine{"3106", "80331 M\x81nchen"};
    if (!Set.isEmpty() && SetAfterNames)
        l << TGdtTestLine{"9206", Set};
    return l;
}

// The file: each line its length (characters of the line with CR LF: UTF-8 contents count as
// characters when Utf8), identifier, content, CR LF. PrefixDelta is added to the length of
// field DeltaId's line.
inline QByteArray GdtFile(const TGdtTestLines &Lines, bool Utf8 = false, bool Bom = false, const QByteArray &DeltaId = {},
                          int PrefixDelta = 0)
{
    auto build = [&](int Size) {
        QByteArray out = Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (const TGdtTestLine &l : Lines) {
            const QByteArray content = l.Content == "*" ? QByteArray::number(Size).rightJustified(5, '0') : l.Content;
            const int chars = Utf8 ? int(QString::fromUtf8(content).size()) : int(content.size());
            const int length = 3 + 4 + chars + 2 + (l.Id == DeltaId ? PrefixDelta : 0);
            out += QByteArray::number(length).rightJustified(3, '0') + l.Id + content + "\r\n";
        }
        return out;
    };
    return build(int(build(0).size()));
}

// An independent reader of a result: every line ends with CR LF, its first three digits are
// the line's characters with CR LF (UTF-8 decoded when Utf8), and 8100 is the file's bytes.
// Empty when all holds, else what failed.
inline QString GdtLineCheck(const QByteArray &File, bool Utf8)
{
    QByteArray body = File;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    if (!body.endsWith("\r\n"))
        return QStringLiteral("no CR LF at the end");
    const QList<QByteArray> lines = body.left(body.size() - 1).split('\n');
    bool sawLength = false;
    for (QByteArray l : lines) {
        if (!l.endsWith('\r'))
            return QStringLiteral("line without CR LF: ") + QString::fromLatin1(l);
        const int chars = Utf8 ? int(QString::fromUtf8(l).size()) + 1 : int(l.size()) + 1; // with the LF
        if (l.left(3).toInt() != chars)
            return QStringLiteral("length %1 of %2 characters: ").arg(QString::fromLatin1(l.left(3))).arg(chars) + QString::fromUtf8(l);
        if (l.mid(3, 4) == "8100") {
            sawLength = true;
            if (l.mid(7, 5).toInt() != File.size() || l.size() != 13)
                return QStringLiteral("8100 %1, file %2").arg(QString::fromLatin1(l.mid(7))).arg(File.size());
        }
    }
    return sawLength ? QString() : QStringLiteral("no 8100");
}
