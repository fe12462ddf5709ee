/*
 * Turns an XML document held in memory into a sequence of parts that the caller pulls one at a
 * time. The constructor decodes the bytes to UTF-16, unifies line ends, checks the characters and
 * reads the XML declaration, so the later steps work on one unchanging text. Scan() then looks at
 * the markup at FPos, hands it to the matching Read method and leaves the result in FPartType,
 * FName, FContent and the attribute list. FState, moving from prolog through element to epilog,
 * decides which markup is allowed where, and FOpen holds the names of the open elements. Names and
 * values are views of the text or of buffers used again, so copy what must outlast the next
 * Scan(). The first error sticks and ends the sequence.
 */
#include "qvu/xml/QvuXmlPullParser.h"

#include <QStringDecoder>

namespace {

// The four blanks of XML and no others: a no-break space counts as text. CR still matters after
// the line ends are unified, because "&#13;" can put one into content.
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The colon is an ordinary name character here, so "a:b" is read as one name and prefixes are not
// resolved. The gaps at 0xD7 and 0xF7 leave out the multiplication and division signs.
bool IsNameStart(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Characters allowed from the second place on: "a-1" is a name, "-a" and "1a" are not.
bool IsNameChar(char32_t c)
{
    if (c < 0x80)
        return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9');
    return IsNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code point at I (a surrogate pair read as one), I moved behind it; an unpaired half
// reads as a value no rule accepts.
char32_t CodeAt(QStringView s, qsizetype &i)
{
    const char16_t c = s[i++].unicode();
    if (!QChar::isSurrogate(c))
        return c;
    if (QChar::isHighSurrogate(c) && i < s.size() && QChar::isLowSurrogate(s[i].unicode()))
        return QChar::surrogateToUcs4(c, s[i++].unicode());
    return 0xFFFFFFFF;
}

// Needed for character references, whose values the constructor's check of the text cannot see:
// "&#0;" is plain ASCII there.
bool IsXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a code point that IsXmlChar accepted. Above 0xFFFF it takes two units: U+1F600 becomes
// D83D DE00.
void AppendCode(QString &out, char32_t c)
{
    if (c >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Whitespace packed: blanks at both ends removed, each run of two or more blanks inside
// made one space (a single blank stays as it is). A view of S when that changes nothing
// inside, else of Out.
QStringView Packed(QStringView s, QString &out)
{
    qsizetype from = 0, to = s.size();
    while (from < to && IsBlank(s[from].unicode()))
        ++from;
    while (to > from && IsBlank(s[to - 1].unicode()))
        --to;
    s = s.mid(from, to - from);
    // Looks for the first pair of adjacent blanks. Text without one, the usual case, is returned
    // as a view and costs no copy.
    qsizetype i = 0;
    while (i + 1 < s.size() && !(IsBlank(s[i].unicode()) && IsBlank(s[i + 1].unicode())))
        ++i;
    if (i + 1 >= s.size())
        return s;
    // S must not be a view of Out, which is overwritten from here on while S is still being read.
    // resize(0) keeps the memory for the next call.
    out.resize(0);
    out.append(s.left(i));
    for (; i < s.size(); ++i) {
        // A run becomes one space whatever it consists of, while a lone tab or line feed is copied
        // as it is: "a", space, LF, tab, "b" gives "a b".
        if (IsBlank(s[i].unicode()) && i + 1 < s.size() && IsBlank(s[i + 1].unicode())) {
            while (i + 1 < s.size() && IsBlank(s[i + 1].unicode()))
                ++i;
            out.append(QLatin1Char(' '));
        } else {
            out.append(s[i]);
        }
    }
    return out;
}

// The encoding the XML declaration at the start of an 8-bit document names; empty when none.
QByteArray DeclaredEncoding(const QByteArray &doc)
{
    // The blank after "<?xml" tells a declaration from an instruction such as "<?xml-stylesheet".
    if (!doc.startsWith("<?xml") || doc.size() < 6 || !IsBlank(char16_t(doc[5])))
        return QByteArray();
    // The declaration must end within the first 1024 bytes, else it counts as naming no encoding.
    // This bounds the search in a large document.
    const QByteArray decl = doc.left(qMin(doc.size(), qsizetype(1024)));
    const qsizetype end = decl.indexOf("?>");
    qsizetype i = decl.indexOf("encoding");
    // An "encoding" found behind "?>" belongs to the document's content and does not count.
    if (end < 0 || i < 0 || i > end)
        return QByteArray();
    i += 8;
    while (i < end && IsBlank(char16_t(decl[i])))
        ++i;
    if (i >= end || decl[i] != '=')
        return QByteArray();
    ++i;
    while (i < end && IsBlank(char16_t(decl[i])))
        ++i;
    if (i >= end || (decl[i] != '"' && decl[i] != '\''))
        return QByteArray();
    // The closing quote must be of the same kind as the opening one: encoding='ISO-8859-1' gives
    // ISO-8859-1.
    const qsizetype close = decl.indexOf(decl[i], i + 1);
    return close < 0 || close > end ? QByteArray() : decl.mid(i + 1, close - i - 1);
}

} // namespace

// Does all the work that concerns the document as a whole. A failure is not thrown but recorded by
// Fail(), after which the first Scan() returns false and ErrorText() tells the reason. Errors
// found before there is any text carry position -1.
TXmlPullParser::TXmlPullParser(QByteArray Document)
{
    if (Document.size() > XmlMaxDocumentSize) {
        Fail(-1, QStringLiteral("The document is larger than %1 bytes").arg(XmlMaxDocumentSize));
        return;
    }
    // The encoding: a byte order mark, the pattern "<?" in UTF-16, else the declaration's.
    using Decoder = QStringDecoder;
    // Stateless makes a character cut off at the end of the bytes an error, instead of being kept
    // for a further call to decode().
    constexpr auto strict = QStringConverter::Flag::Stateless;
    Decoder decoder(Decoder::Utf8, strict);
    qsizetype skip = 0;
    // A byte order mark goes before the declared name. It is skipped here, so the text begins with
    // the first real character and the test for "<?xml" below matches.
    if (Document.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (Document.startsWith("\xFF\xFE") || Document.startsWith(QByteArray("<\0?\0", 4))) {
        decoder = Decoder(Decoder::Utf16LE, strict);
        skip = Document.startsWith("\xFF\xFE") ? 2 : 0;
    } else if (Document.startsWith("\xFE\xFF") || Document.startsWith(QByteArray("\0<\0?", 4))) {
        decoder = Decoder(Decoder::Utf16BE, strict);
        skip = Document.startsWith("\xFE\xFF") ? 2 : 0;
    } else if (const QByteArray name = DeclaredEncoding(Document); !name.isEmpty()) {
        // Without mark, pattern or declared name the decoder stays at UTF-8. A name unknown to Qt
        // gives an invalid decoder, which must be caught before decode().
        decoder = Decoder(name.constData(), strict);
        if (!decoder.isValid()) {
            Fail(-1, QStringLiteral("The encoding %1 is not supported").arg(QString::fromLatin1(name)));
            return;
        }
    }
    FText = decoder.decode(QByteArrayView(Document).sliced(skip));
    // Gives up this reference to the bytes, so that they need not stay in memory beside the
    // decoded text.
    Document = QByteArray();
    if (decoder.hasError()) {
        // The place is found through the replacement character that the decoder puts in for bad
        // bytes; if none is found, the start of the text is reported.
        Fail(qMax(qsizetype(0), FText.indexOf(QChar(QChar::ReplacementCharacter))),
             QStringLiteral("The document holds bytes that are no text in its encoding"));
        return;
    }

    // Line ends read as LF, whether written CR LF or CR.
    if (FText.contains(QLatin1Char('\r'))) {
        // Packs the text in place. The write index w never passes the read index r, so no unread
        // character is overwritten. "a", CR, LF, "b", CR, "c" are 6 characters and become 5, with
        // an LF after "a" and after "b".
        QChar *d = FText.data();
        const qsizetype n = FText.size();
        qsizetype w = 0;
        for (qsizetype r = 0; r < n; ++r) {
            if (d[r] == QLatin1Char('\r')) {
                d[w++] = QLatin1Char('\n');
                if (r + 1 < n && d[r + 1] == QLatin1Char('\n'))
                    ++r;
            } else {
                d[w++] = d[r];
            }
        }
        FText.truncate(w);
    }
    // Every character must be one XML allows; checked once for the whole text.
    const QChar *d = FText.constData();
    // Works on UTF-16 units: a high surrogate is accepted only together with the low one behind
    // it, and both are passed over. U+FFFE and U+FFFF are refused. The Read methods rely on this
    // and do not check characters again.
    for (qsizetype i = 0, n = FText.size(); i < n; ++i) {
        const char16_t c = d[i].unicode();
        if ((c >= 0x20 && c < 0xD800) || c == 0x9 || c == 0xA || (c >= 0xE000 && c <= 0xFFFD))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        Fail(i, QStringLiteral("The document holds a character XML does not allow (U+%1)").arg(uint(c), 4, 16, QLatin1Char('0')));
        return;
    }
    // Must come last, since it needs the unified text, and it moves FPos behind the declaration. A
    // later "<?xml" is therefore an error in ReadPI().
    if (FText.startsWith(QLatin1String("<?xml")) && FText.size() > 5 && IsBlank(FText.at(5).unicode()))
        ReadDeclaration();
}

TXmlPullParser::~TXmlPullParser() = default;

// Returns false so that a caller can write "return Fail(...)". Only the first error is kept, so a
// later one cannot hide the cause. The part type is set to the end of the document, which stops a
// caller that looks at nothing else.
bool TXmlPullParser::Fail(qsizetype Pos, const QString &Message)
{
    if (FState != stError) {
        FState = stError;
        FError = Message;
        FErrorPos = Pos;
    }
    FPartType = ptEndOfDocument;
    return false;
}

QString TXmlPullParser::ErrorText() const
{
    if (FState != stError)
        return QString();
    qint64 line = 1, column = 0;
    if (FErrorPos >= 0) {
        const QStringView before = QStringView(FText).left(qMin(FErrorPos, FText.size()));
        line += before.count(QLatin1Char('\n'));
        column = before.size() - (before.lastIndexOf(QLatin1Char('\n')) + 1) + 1;
    }
    return QStringLiteral("XML: %1 (line %2, column %3)").arg(FError).arg(line).arg(column);
}

// Pos may be at or behind the end, which simply gives false, so callers need no range check first.
// Case counts.
bool TXmlPullParser::AtText(qsizetype Pos, QLatin1String Text) const
{
    return QStringView(FText).mid(Pos).startsWith(Text);
}

// The result tells whether there was any blank, which callers use where XML demands one, as
// between two attributes.
bool TXmlPullParser::SkipSpace(qsizetype &Pos) const
{
    const qsizetype from = Pos;
    while (Pos < FText.size() && IsBlank(FText.at(Pos).unicode()))
        ++Pos;
    return Pos > from;
}

// Leaves Pos and Name alone when no name starts here, so an error is reported at the place where
// the name was expected.
bool TXmlPullParser::ReadName(qsizetype &Pos, QStringView &Name) const
{
    const QStringView all(FText);
    qsizetype i = Pos;
    if (i >= all.size() || !IsNameStart(CodeAt(all, i)))
        return false;
    while (i < all.size()) {
        const char16_t u = all[i].unicode();
        // ASCII characters, by far the most frequent in names, are tested without putting code
        // points together.
        if (u < 0x80) {
            if (!IsNameChar(u))
                break;
            ++i;
            continue;
        }
        // Reads ahead on a copy, so the character that ends the name is not consumed.
        qsizetype j = i;
        if (!IsNameChar(CodeAt(all, j)))
            break;
        i = j;
    }
    Name = all.mid(Pos, i - Pos);
    Pos = i;
    return true;
}

// The text ends at the next quote of the same kind, so the other kind may stand inside. The value
// comes back raw, with its references unresolved. On failure Pos is unchanged.
bool TXmlPullParser::ReadQuoted(qsizetype &Pos, QStringView &Value) const
{
    if (Pos >= FText.size() || (FText.at(Pos) != QLatin1Char('"') && FText.at(Pos) != QLatin1Char('\'')))
        return false;
    const qsizetype close = FText.indexOf(FText.at(Pos), Pos + 1);
    if (close < 0)
        return false;
    Value = QStringView(FText).mid(Pos + 1, close - Pos - 1);
    Pos = close + 1;
    return true;
}

bool TXmlPullParser::ReadDeclaration()
{
    // <?xml version="1.0" encoding="..." standalone="yes"?>, in this order.
    qsizetype i = 5;
    // The encoding is only passed over here, as the constructor has already decoded the text.
    static const char *const names[] = {"version", "encoding", "standalone"};
    int next = 0;
    for (;;) {
        const bool blank = SkipSpace(i);
        if (AtText(i, QLatin1String("?>")))
            break;
        QStringView name, value;
        if (!blank || !ReadName(i, name))
            return Fail(i, QStringLiteral("The XML declaration is not valid"));
        // next only moves forward, which enforces the order and lets a name be left out: after
        // "version", "standalone" skips the encoding. A repeated or unknown name runs on to 3 and
        // is refused below.
        while (next < 3 && name != QLatin1String(names[next]))
            ++next;
        SkipSpace(i);
        if (next == 3 || i >= FText.size() || FText.at(i) != QLatin1Char('='))
            return Fail(i, QStringLiteral("The XML declaration is not valid"));
        ++i;
        SkipSpace(i);
        if (!ReadQuoted(i, value))
            return Fail(i, QStringLiteral("The XML declaration is not valid"));
        if (next == 0 && !value.startsWith(QLatin1String("1.")))
            return Fail(i, QStringLiteral("The XML version %1 is not supported").arg(value));
        // Used by AppendReference(): in a standalone document an undeclared entity is an error
        // even if some declarations were not read.
        if (next == 2)
            FStandalone = value == QLatin1String("yes");
        ++next;
    }
    if (next == 0)
        return Fail(i, QStringLiteral("The XML declaration has no version"));
    FPos = i + 2;
    return true;
}

// Reads on to the next part worth reporting. Returns true with the part's data set, or false at
// the end and after an error, and goes on returning false when called again.
bool TXmlPullParser::Scan()
{
    // Cleared first, so that a part without name, attributes or content does not show those of the
    // part before.
    FName = QStringView();
    FAttrCount = 0;
    FContent = QStringView();
    const qsizetype n = FText.size();
    for (;;) {
        FPartType = ptNone;
        if (FState == stError || FState == stDone) {
            FPartType = ptEndOfDocument;
            return false;
        }
        // Running out of text inside an element is an error. Otherwise the state becomes stDone
        // and the next round of the loop reports the end.
        if (FPos >= n) {
            if (FState == stElement)
                return Fail(n, QStringLiteral("Premature end of document"));
            FState = stDone;
            continue;
        }
        bool ok;
        // Outside the document element only blanks may stand between the markup; they are skipped
        // without a part.
        if (FText.at(FPos) != QLatin1Char('<')) {
            if (FState == stElement) {
                ok = ReadContent();
            } else if (SkipSpace(FPos)) {
                continue;
            } else {
                return Fail(FPos, FState == stProlog ? QStringLiteral("Start tag expected")
                                                      : QStringLiteral("Extra content at end of document"));
            }
        } else if (AtText(FPos, QLatin1String("<!--"))) {
            ok = ReadComment();
        } else if (AtText(FPos, QLatin1String("<?"))) {
            ok = ReadPI();
        } else if (AtText(FPos, QLatin1String("<![CDATA["))) {
            ok = FState == stElement ? ReadCData() : Fail(FPos, QStringLiteral("A CDATA section outside the document element"));
        } else if (AtText(FPos, QLatin1String("<!DOCTYPE"))) {
            ok = FState == stProlog && !FSawDoctype ? ReadDoctype()
                                                    : Fail(FPos, QStringLiteral("A document type declaration out of place"));
        } else if (AtText(FPos, QLatin1String("</"))) {
            ok = FState == stElement ? ReadEndTag() : Fail(FPos, QStringLiteral("An end tag without start tag"));
        } else if (AtText(FPos, QLatin1String("<!"))) {
            ok = Fail(FPos, QStringLiteral("Invalid markup"));
        } else {
            ok = FState != stEpilog ? ReadStartTag() : Fail(FPos, QStringLiteral("Extra content at end of document"));
        }
        if (!ok)
            return false;
        // ptNone after success means that content was dropped, such as the indentation between
        // elements when Normalize is set; the loop then reads on.
        if (FPartType != ptNone)
            return true;
    }
}

// Reads the tag with all its attributes. FPos moves only once the whole tag is read; until then
// the local index i runs ahead.
bool TXmlPullParser::ReadStartTag()
{
    const qsizetype tag = FPos, n = FText.size();
    qsizetype i = FPos + 1;
    QStringView name;
    if (!ReadName(i, name))
        return Fail(i, QStringLiteral("Invalid element name"));
    FName = name;
    FAttrText.resize(0);
    // Names left from an earlier tag would make this tag's attributes look redefined.
    if (!FAttrNames.isEmpty())
        FAttrNames.clear();
    bool empty = false;
    for (;;) {
        const bool blank = SkipSpace(i);
        if (i >= n)
            return Fail(i, QStringLiteral("Premature end of document"));
        const QChar c = FText.at(i);
        if (c == QLatin1Char('>')) {
            ++i;
            break;
        }
        if (c == QLatin1Char('/')) {
            if (i + 1 < n && FText.at(i + 1) == QLatin1Char('>')) {
                i += 2;
                empty = true;
                break;
            }
            return Fail(i, QStringLiteral("Expected '>'"));
        }
        QStringView attrName, raw;
        const qsizetype attrPos = i;
        // The blank is required, so a="1"b="2" is refused at b.
        if (!blank || !ReadName(i, attrName))
            return Fail(i, QStringLiteral("Invalid attribute"));
        SkipSpace(i);
        if (i >= n || FText.at(i) != QLatin1Char('='))
            return Fail(i, QStringLiteral("Expected '=' after the attribute name"));
        ++i;
        SkipSpace(i);
        // Position of the first character inside the quotes, from which AppendText() works out the
        // place of an error in the value.
        const qsizetype valuePos = i + 1;
        if (!ReadQuoted(i, raw))
            return Fail(i, QStringLiteral("Expected a quoted attribute value"));
        if (FAttrCount >= XmlMaxAttributes)
            return Fail(tag, QStringLiteral("An element has more than %1 attributes").arg(XmlMaxAttributes));
        // A few names are compared with each other, many through a hash: the check stays
        // linear however many a tag holds.
        constexpr int linear = 16;
        bool redefined = false;
        if (FAttrCount < linear) {
            for (int j = 0; j < FAttrCount && !redefined; ++j)
                redefined = FAttrs[j].Name == attrName;
        } else {
            if (FAttrCount == linear)
                for (int j = 0; j < linear; ++j)
                    FAttrNames.insert(FAttrs[j].Name);
            // A set that does not grow on insertion already held the name. The 17th attribute
            // first brings in the 16 before it, then itself.
            const qsizetype before = FAttrNames.size();
            FAttrNames.insert(attrName);
            redefined = FAttrNames.size() == before;
        }
        if (redefined)
            return Fail(attrPos, QStringLiteral("Attribute '%1' redefined").arg(attrName));
        // The entries are kept from tag to tag and only grow in number; FAttrCount says how many
        // belong to the current one.
        if (FAttrCount == FAttrs.size())
            FAttrs.append(TAttr());
        TAttr &a = FAttrs[FAttrCount];
        a.Name = attrName;
        a.Value = raw;
        // -1 marks a value that can stay a view of the document. One with references or blanks to
        // replace goes to FAttrText and is noted by offset, because that buffer may move while it
        // grows.
        a.From = -1;
        bool plain = true;
        // CR need not be looked for, as the constructor turned each one into LF. A "<" leads to
        // AppendText() so that it is refused there.
        for (const QChar v : raw)
            if (v == QLatin1Char('&') || v == QLatin1Char('<') || v == QLatin1Char('\t') || v == QLatin1Char('\n')) {
                plain = false;
                break;
            }
        if (!plain) {
            a.From = FAttrText.size();
            if (!AppendText(raw, valuePos, true, 0, FAttrText))
                return false;
            a.Size = FAttrText.size() - a.From;
        }
        ++FAttrCount;
    }
    // Values with references view the buffer, which no longer moves.
    for (int j = 0; j < FAttrCount; ++j)
        if (FAttrs[j].From >= 0)
            FAttrs[j].Value = QStringView(FAttrText).mid(FAttrs[j].From, FAttrs[j].Size);
    FPos = i;
    // An empty tag opens no level and no ptEndTag follows it, so the caller must close the element
    // itself. With nothing open it was the document element, and only the epilog may follow.
    if (empty) {
        FPartType = ptEmptyTag;
        if (FOpen.isEmpty())
            FState = stEpilog;
        return true;
    }
    // FOpen must match the start tags not yet closed; ReadEndTag() takes its names from there.
    if (FOpen.size() >= XmlMaxDepth)
        return Fail(tag, QStringLiteral("Elements are nested deeper than %1 levels").arg(XmlMaxDepth));
    FOpen.append(FName);
    FState = stElement;
    FPartType = ptStartTag;
    return true;
}

bool TXmlPullParser::ReadEndTag()
{
    qsizetype i = FPos + 2;
    QStringView name;
    if (!ReadName(i, name))
        return Fail(i, QStringLiteral("Invalid element name"));
    SkipSpace(i);
    if (i >= FText.size() || FText.at(i) != QLatin1Char('>'))
        return Fail(i, QStringLiteral("Expected '>'"));
    // last() needs an open element. Scan() ensures this by calling here only in stElement, which
    // is left as soon as FOpen is empty.
    if (name != FOpen.last())
        return Fail(FPos, QStringLiteral("Opening and ending tag mismatch"));
    FName = FOpen.takeLast();
    FPos = i + 1;
    if (FOpen.isEmpty())
        FState = stEpilog;
    FPartType = ptEndTag;
    return true;
}

// Takes the characters up to the next "<" or the end of the text. Comments, instructions and CDATA
// sections therefore split an element's text into several parts, which the caller has to join.
bool TXmlPullParser::ReadContent()
{
    const qsizetype from = FPos, n = FText.size();
    const QChar *d = FText.constData();
    qsizetype i = from;
    bool references = false, blank = true;
    for (; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c == u'<')
            break;
        // Tested on the raw text, so "]]&gt;" passes.
        if (c == u'&')
            references = true;
        else if (c == u']' && i + 2 < n && d[i + 1] == QLatin1Char(']') && d[i + 2] == QLatin1Char('>'))
            return Fail(i, QStringLiteral("']]>' in content"));
        if (blank && !IsBlank(c))
            blank = false;
    }
    FPos = i;
    if (blank && Normalize)
        return true; // nothing to report
    QStringView text(d + from, i - from);
    if (references) {
        // FScratch receives the resolved text and FPacked the packed one. They must be two
        // buffers, since Packed() reads the first while it fills the second.
        FScratch.resize(0);
        if (!AppendText(text, from, false, 0, FScratch))
            return false;
        text = FScratch;
    }
    FContent = Normalize ? Packed(text, FPacked) : text;
    // Possible although the raw text was not blank: "&#32;" resolves to a space, and packing
    // removes it.
    if (Normalize && FContent.isEmpty())
        return true;
    FPartType = ptContent;
    return true;
}

// Appends Text to Out with its references resolved, calling AppendReference(), which calls back
// here for an entity's value. At Depth 0 Text comes from the document and DocPos is its start;
// deeper, DocPos is the place of the outermost reference. Plain characters are copied in runs:
// "a&lt;b" appends "a", then "<", then "b".
bool TXmlPullParser::AppendText(QStringView Text, qsizetype DocPos, bool InAttr, int Depth, QString &Out)
{
    qsizetype run = 0; // start of the characters not yet appended
    for (qsizetype i = 0; i < Text.size();) {
        const QChar c = Text[i];
        if (c == QLatin1Char('&')) {
            Out.append(Text.mid(run, i - run));
            if (!AppendReference(Text, i, DocPos, InAttr, Depth, Out))
                return false;
            run = i;
        } else if (c == QLatin1Char('<')) {
            return Fail(Depth == 0 ? DocPos + i : DocPos, InAttr ? QStringLiteral("'<' in an attribute value")
                                                                 : QStringLiteral("An entity holds markup, which is not read"));
        } else if (InAttr && (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            // Blanks of an attribute value read as spaces (those written as references stay).
            Out.append(Text.mid(run, i - run));
            Out.append(QLatin1Char(' '));
            run = ++i;
        } else {
            ++i;
        }
    }
    Out.append(Text.mid(run));
    return true;
}

bool TXmlPullParser::AppendReference(QStringView Text, qsizetype &I, qsizetype DocPos, bool InAttr, int Depth, QString &Out)
{
    // An index into an entity's value means nothing in the document, so errors inside are reported
    // at the reference that led there.
    const qsizetype at = Depth == 0 ? DocPos + I : DocPos;
    qsizetype i = I + 1;
    const qsizetype n = Text.size();
    if (i < n && Text[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < n && Text[i] == QLatin1Char('x');
        if (hex)
            ++i;
        char32_t value = 0;
        int digits = 0;
        for (; i < n && Text[i] != QLatin1Char(';'); ++i, ++digits) {
            const char16_t c = Text[i].unicode();
            const int v = c >= u'0' && c <= u'9' ? c - u'0' : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                           : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
            if (v < 0)
                return Fail(at, QStringLiteral("Invalid character reference"));
            // Checked after each digit, so the value cannot overflow: from at most 0x10FFFF the
            // next step gives at most 0x10FFFFF, well within 32 bits.
            value = value * (hex ? 16 : 10) + char32_t(v);
            if (value > 0x10FFFF)
                return Fail(at, QStringLiteral("Invalid character reference"));
        }
        // Refuses a missing ";", a reference without digits such as "&#x;", and code points XML
        // does not allow.
        if (i >= n || digits == 0 || !IsXmlChar(value))
            return Fail(at, QStringLiteral("Invalid character reference"));
        // Appended straight to Out and not looked at again: "&#60;" gives the character "<" and no
        // markup, and "&#10;" stays a line feed in an attribute value.
        AppendCode(Out, value);
        I = i + 1;
        return true;
    }
    // A name up to ";".
    qsizetype j = i;
    if (j >= n || !IsNameStart(CodeAt(Text, j)))
        return Fail(at, QStringLiteral("Invalid entity reference"));
    while (j < n && Text[j] != QLatin1Char(';')) {
        if (!IsNameChar(CodeAt(Text, j)))
            return Fail(at, QStringLiteral("Invalid entity reference"));
    }
    if (j >= n)
        return Fail(at, QStringLiteral("Invalid entity reference"));
    const QStringView name = Text.mid(i, j - i);
    I = j + 1;
    static const struct {
        const char *name;
        char16_t c;
    } predefined[] = {{"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"apos", u'\''}, {"quot", u'"'}};
    // Looked up before the declared entities, so a declaration in the document cannot change the
    // meaning of these five.
    for (const auto &p : predefined)
        if (name == QLatin1String(p.name)) {
            Out.append(QChar(p.c));
            return true;
        }
    const auto it = FEntities.find(name.toString());
    // When declarations were passed over and the document is not standalone, the reference yields
    // no text and reading goes on; otherwise it is an error.
    if (it == FEntities.end()) {
        // Declarations that are not read may hold it.
        if (FUnreadDeclarations && !FStandalone)
            return true;
        return Fail(at, QStringLiteral("Entity '%1' is not declared").arg(name));
    }
    if (it->External) {
        if (InAttr)
            return Fail(at, QStringLiteral("The external entity '%1' in an attribute value").arg(name));
        return true; // never loaded
    }
    // Catches loops through other entities too: if a holds "&b;" and b holds "&a;", the second
    // arrival at a finds it still marked.
    if (it->Expanding)
        return Fail(at, QStringLiteral("Entity '%1' refers to itself").arg(name));
    if (Depth >= XmlMaxEntityDepth)
        return Fail(at, QStringLiteral("Entities are nested deeper than %1 levels").arg(XmlMaxEntityDepth));
    // Adds up over all references and is not reset between them: an entity of 10 characters used
    // 1000 times counts 10000. This bounds entities that each repeat another, which stay shallow
    // but grow fast.
    FExpanded += it->Value.size();
    if (FExpanded > XmlMaxEntityExpansion)
        return Fail(at, QStringLiteral("Entities expand to more than %1 characters").arg(XmlMaxEntityExpansion));
    // The hash is not changed while the entity expands: the iterator holds.
    it->Expanding = true;
    const bool ok = AppendText(it->Value, at, InAttr, Depth + 1, Out);
    // Cleared on failure as well as success. The mark means "being expanded now", and the same
    // entity may be used again later.
    it->Expanding = false;
    return ok;
}

// XML forbids "--" inside a comment, so the first one found must be the end. In "<!--a-->" it is
// at 5, the ">" at 7, and FPos becomes 8. The comment's text is not handed out.
bool TXmlPullParser::ReadComment()
{
    const qsizetype dashes = FText.indexOf(QLatin1String("--"), FPos + 4);
    if (dashes < 0)
        return Fail(FText.size(), QStringLiteral("Premature end of document"));
    if (dashes + 2 >= FText.size() || FText.at(dashes + 2) != QLatin1Char('>'))
        return Fail(dashes, QStringLiteral("'--' in a comment"));
    FPos = dashes + 3;
    FPartType = ptComment;
    return true;
}

// Reports the target as the name; the data behind it is checked for its end but not handed out.
bool TXmlPullParser::ReadPI()
{
    qsizetype i = FPos + 2;
    QStringView target;
    if (!ReadName(i, target))
        return Fail(i, QStringLiteral("Invalid processing instruction"));
    // The whole name is compared, so "xml-stylesheet" is a permitted target while "XML" is not.
    if (target.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return Fail(FPos, QStringLiteral("An XML declaration not at the start of the document"));
    const bool blank = SkipSpace(i);
    const qsizetype end = FText.indexOf(QLatin1String("?>"), i);
    if (end < 0)
        return Fail(FText.size(), QStringLiteral("Premature end of document"));
    // Data must be set off from the target by a blank; "<?a?>" has none and passes.
    if (end > i && !blank)
        return Fail(i, QStringLiteral("Invalid processing instruction"));
    FName = target;
    FPos = end + 2;
    FPartType = ptPI;
    return true;
}

// The content is a view of the document as written: references are not resolved and blanks are not
// packed, even when Normalize is set.
bool TXmlPullParser::ReadCData()
{
    const qsizetype from = FPos + 9;
    const qsizetype end = FText.indexOf(QLatin1String("]]>"), from);
    if (end < 0)
        return Fail(FText.size(), QStringLiteral("Premature end of document"));
    FContent = QStringView(FText).mid(from, end - from);
    FPos = end + 3;
    FPartType = ptCData;
    return true;
}

// PUBLIC takes two quoted texts, SYSTEM one; neither is kept. On false no error has been recorded,
// which is left to the caller, and Pos may already have moved.
bool TXmlPullParser::ReadExternalId(qsizetype &Pos)
{
    const bool isPublic = AtText(Pos, QLatin1String("PUBLIC"));
    if (!isPublic && !AtText(Pos, QLatin1String("SYSTEM")))
        return false;
    Pos += 6;
    QStringView literal;
    for (int literals = isPublic ? 2 : 1; literals > 0; --literals)
        if (!SkipSpace(Pos) || !ReadQuoted(Pos, literal))
            return false;
    return true;
}

// Reads the document type with its internal subset, whose entities ReadMarkupDecl() stores for
// later references. The name is reported but not compared with that of the document element.
bool TXmlPullParser::ReadDoctype()
{
    qsizetype i = FPos + 9;
    QStringView name;
    if (!SkipSpace(i) || !ReadName(i, name))
        return Fail(i, QStringLiteral("Invalid document type declaration"));
    const bool blank = SkipSpace(i);
    if (blank && (AtText(i, QLatin1String("SYSTEM")) || AtText(i, QLatin1String("PUBLIC")))) {
        if (!ReadExternalId(i))
            return Fail(i, QStringLiteral("Invalid document type declaration"));
        // From now on an undeclared entity may have been declared out there, which makes
        // AppendReference() lenient.
        FUnreadDeclarations = true; // the external subset is never loaded
        SkipSpace(i);
    }
    if (i < FText.size() && FText.at(i) == QLatin1Char('[')) {
        ++i;
        for (;;) {
            SkipSpace(i);
            if (i >= FText.size())
                return Fail(i, QStringLiteral("Premature end of document"));
            if (FText.at(i) == QLatin1Char(']')) {
                ++i;
                break;
            }
            if (!ReadMarkupDecl(i))
                return false;
        }
        SkipSpace(i);
    }
    if (i >= FText.size() || FText.at(i) != QLatin1Char('>'))
        return Fail(i, QStringLiteral("Invalid document type declaration"));
    FName = name;
    FPos = i + 1;
    FSawDoctype = true;
    FPartType = ptDtd;
    return true;
}

// Reads one declaration of the internal subset. Pos must be inside the text and moves behind the
// declaration only on success.
bool TXmlPullParser::ReadMarkupDecl(qsizetype &Pos)
{
    qsizetype i = Pos;
    // Captures i by reference, so the error names the place reached when it is called.
    const auto invalid = [&] { return Fail(i, QStringLiteral("Invalid declaration in the document type")); };
    QStringView name;
    if (FText.at(i) == QLatin1Char('%')) { // declarations of a parameter entity, not read
        ++i;
        if (!ReadName(i, name) || i >= FText.size() || FText.at(i) != QLatin1Char(';'))
            return invalid();
        FUnreadDeclarations = true;
        Pos = i + 1;
        return true;
    }
    if (AtText(i, QLatin1String("<!--")) || AtText(i, QLatin1String("<?"))) {
        const bool comment = AtText(i, QLatin1String("<!--"));
        const qsizetype end = FText.indexOf(comment ? QLatin1String("--") : QLatin1String("?>"), i + (comment ? 4 : 2));
        if (end < 0 || (comment && (end + 2 >= FText.size() || FText.at(end + 2) != QLatin1Char('>'))))
            return invalid();
        Pos = end + (comment ? 3 : 2);
        return true;
    }
    if (AtText(i, QLatin1String("<!ENTITY"))) {
        i += 8;
        if (!SkipSpace(i))
            return invalid();
        // "<!ENTITY % name" declares a parameter entity. It is checked like the others but not
        // stored, as references to such entities are not expanded.
        const bool parameter = i < FText.size() && FText.at(i) == QLatin1Char('%');
        if (parameter && (++i, !SkipSpace(i)))
            return invalid();
        if (!ReadName(i, name) || !SkipSpace(i))
            return invalid();
        TEntity entity;
        QStringView value;
        if (ReadQuoted(i, value)) {
            if (value.contains(QLatin1Char('%')))
                return Fail(i, QStringLiteral("A parameter entity reference in an entity value"));
            // Kept unresolved: references inside are expanded at each use, so an entity may refer
            // to one declared after it.
            entity.Value = value.toString();
        } else if (ReadExternalId(i)) {
            entity.External = true;
            const qsizetype before = i;
            // NDATA and a notation name may follow the external identifier, set off by a blank.
            // The entity is then treated like any other external one.
            if (SkipSpace(i) && AtText(i, QLatin1String("NDATA"))) {
                i += 5;
                QStringView notation;
                if (!SkipSpace(i) || !ReadName(i, notation))
                    return invalid();
            } else {
                i = before;
            }
        } else {
            return invalid();
        }
        SkipSpace(i);
        if (i >= FText.size() || FText.at(i) != QLatin1Char('>'))
            return invalid();
        // The first declaration of a name holds.
        if (!parameter && !FEntities.contains(name.toString()))
            FEntities.insert(name.toString(), entity);
        Pos = i + 1;
        return true;
    }
    if (AtText(i, QLatin1String("<!ELEMENT")) || AtText(i, QLatin1String("<!ATTLIST")) || AtText(i, QLatin1String("<!NOTATION"))) {
        // Not read: passed over up to its end, quoted texts included.
        for (i += 2; i < FText.size(); ++i) {
            const QChar c = FText.at(i);
            if (c == QLatin1Char('>')) {
                Pos = i + 1;
                return true;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype close = FText.indexOf(c, i + 1);
                if (close < 0)
                    break;
                i = close;
            }
        }
        return Fail(FText.size(), QStringLiteral("Premature end of document"));
    }
    return invalid();
}
