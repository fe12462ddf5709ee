/*
 * Turns the token stream of QXmlStreamReader into parts that a caller pulls with Scan, reading
 * name, attributes and content from the fields between two calls. Scan takes its tokens from
 * NextToken and joins neighbouring text tokens; it learns that content has ended only by reading
 * the token behind it, which FPending then hands out again. FDepth counts the open start tags, so
 * that the root's end tag stops the parse.
 */
#include "qvu/layout/QvuXmlParser.h"

#include "qvu/ui/QvuGraphics.h"

namespace {

// Just the four blanks of XML: a no-break space stays part of the content.
bool IsXmlBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Trimmed of blanks, tabs, CR and LF; inner runs of them as one blank.
QString NormalizeContent(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    bool blank = false;
    for (QChar c : Text) {
        if (IsXmlBlank(c)) {
            // A run is only noted here and written before the next other character, so leading and
            // trailing runs vanish: "  a \n b " gives "a b".
            blank = !out.isEmpty();
            continue;
        }
        if (blank)
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    return out;
}

} // namespace

TXmlParser::TXmlParser(const QString &Document) : FDocument(Document), FReader(FDocument)
{
    // Names arrive as written, prefix included, and a prefix needs no declaration.
    FReader.setNamespaceProcessing(false);
}

QString TXmlParser::Attr(const QString &Name) const
{
    for (const QXmlStreamAttribute &a : FAttr)
        if (a.qualifiedName() == Name)
            return a.value().toString();
    return QString();
}

bool TXmlParser::HasAttr(const QString &Name) const
{
    for (const QXmlStreamAttribute &a : FAttr)
        if (a.qualifiedName() == Name)
            return true;
    return false;
}

bool TXmlParser::NextToken()
{
    // The reader still stands on the token read ahead, so it is handed out again without moving
    // on.
    if (FPending) {
        FPending = false;
        return true;
    }
    if (FDone || FFailed)
        return false;
    FReader.readNext();
    if (FReader.hasError()) {
        FFailed = true;
        return false;
    }
    if (FReader.tokenType() == QXmlStreamReader::DTD) {
        FFailed = true;
        return false;
    }
    if (FReader.tokenType() == QXmlStreamReader::EndDocument) {
        FDone = true;
        return false;
    }
    return true;
}

bool TXmlParser::Scan()
{
    QString content;
    bool haveContent = false;
    while (NextToken()) {
        const QXmlStreamReader::TokenType t = FReader.tokenType();
        if (t == QXmlStreamReader::Characters) {
            content += FReader.text();
            haveContent = true;
            continue;
        }
        // Any other token ends the content, even an XML comment: text on both sides of one arrives
        // as two parts.
        if (haveContent) {
            // Deliver the collected content first; this token comes next.
            FPending = true;
            // Must be cleared even if the content turns out empty: the loop then meets the pending
            // token again and has to get past this block to the switch.
            haveContent = false;
            if (FNormalize)
                content = NormalizeContent(content);
            else
                content = AdjustLineBreaks(content);
            if (content.isEmpty())
                continue;
            FPartType = ptContent;
            FContent = content;
            return true;
        }
        switch (t) {
        case QXmlStreamReader::StartElement: {
            FName = FReader.qualifiedName().toString();
            FAttr = FReader.attributes();
            FContent.clear();
            // An empty-element tag also comes as a start and an end element, so the source text
            // just before the offset decides: "/>" or not.
            const qint64 end = FReader.characterOffset();
            const bool empty = end >= 2 && FDocument.at(end - 1) == QLatin1Char('>')
                               && FDocument.at(end - 2) == QLatin1Char('/');
            if (empty) {
                FSkipEnd = true;
                FPartType = ptEmptyTag;
            } else {
                ++FDepth;
                FPartType = ptStartTag;
                if (Attr(QStringLiteral("xml:space")) == QLatin1String("preserve"))
                    FNormalize = false;
            }
            return true;
        }
        case QXmlStreamReader::EndElement:
            // Swallowed without touching FDepth or FNormalize: the empty tag never raised the
            // depth, and a preserving element around it goes on preserving.
            if (FSkipEnd) {
                FSkipEnd = false;
                continue;
            }
            FName = FReader.qualifiedName().toString();
            FAttr.clear();
            FContent.clear();
            FPartType = ptEndTag;
            FNormalize = true;
            if (--FDepth <= 0)
                FDone = true; // the end of the root element: nothing after it is read
            return true;
        default:
            continue; // declaration, comments, processing instructions
        }
    }
    if (haveContent && !FFailed) {
        content = FNormalize ? NormalizeContent(content) : AdjustLineBreaks(content);
        if (!content.isEmpty()) {
            FPartType = ptContent;
            FContent = content;
            return true;
        }
    }
    FPartType = ptNone;
    return false;
}
