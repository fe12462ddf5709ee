#include "qvu/xml/QvuXmlBaum.h"

#include "qvu/core/QvuStrings.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <cstring>

// ---------------------------------------------------------------------------------------------
// TAttrList

TAttribute *TAttrList::Node(const QString &Name) const
{
    TAttribute *a;
    StartScan(a);
    while (Scan(a))
        if (a->Name() == Name)
            return a;
    return nullptr;
}

TAttribute *TAttrList::Node(int Index) const
{
    return static_cast<TAttribute *>(At(Index));
}

QString TAttrList::Value(const QString &Name) const
{
    const TAttribute *a = Node(Name);
    return a ? a->Value() : QString();
}

QString TAttrList::Value(int Index) const
{
    const TAttribute *a = Node(Index);
    return a ? a->Value() : QString();
}

QString TAttrList::Name(int Index) const
{
    const TAttribute *a = Node(Index);
    return a ? a->Name() : QString();
}

// ---------------------------------------------------------------------------------------------
// TXmlBaumNode

void TXmlBaumNode::SetText(const QString &Value)
{
    Clear();
    FText = Value;
}

TXmlBaumNode *TXmlBaumNode::AddNode(const QString &Name)
{
    return static_cast<TXmlBaumNode *>(Add(new TXmlBaumNode(Name)));
}

TXmlBaumNode *TXmlBaumNode::AddTextNode(const QString &Name, const QString &Text)
{
    TXmlBaumNode *n = AddNode(Name);
    n->SetText(Text);
    return n;
}

TXmlBaumNode *TXmlBaumNode::FindNode(const QString &Name, int Index1) const
{
    if (Index1 < 1)
        return nullptr;
    TXmlBaumNode *n;
    StartScan(n);
    while (Scan(n))
        if (n->FName == Name && --Index1 == 0)
            return n;
    return nullptr;
}

QString TXmlBaumNode::SubNodeText(const QString &SubNodeName, const QString &Default, int Index1) const
{
    const TXmlBaumNode *n = FindNode(SubNodeName, Index1);
    return n ? n->FText : Default;
}

void TXmlBaumNode::SetAttr(const QString &AttrName, const QString &Value)
{
    if (TAttribute *a = FAttr.Node(AttrName))
        a->SetValue(Value);
    else
        FAttr.Add(new TAttribute(AttrName, Value));
}

void TXmlBaumNode::SetAttr(const QString &AttrName, int Value)
{
    SetAttr(AttrName, QString::number(Value));
}

void TXmlBaumNode::CopyFrom(const TXmlBaumNode &Source)
{
    if (&Source == this)
        return;
    FName = Source.FName;
    FAttr.Clear();
    TAttribute *a;
    Source.FAttr.StartScan(a);
    while (Source.FAttr.Scan(a))
        FAttr.Add(new TAttribute(a->Name(), a->Value()));
    if (!Source.FText.isEmpty()) {
        SetText(Source.FText);
        return;
    }
    TXmlBaumNode *child;
    Source.StartScan(child);
    while (Source.Scan(child))
        AddNode(QString())->CopyFrom(*child);
}

void TXmlBaumNode::ListChanged(TListNode *, TListChange Change)
{
    if (Change == lcInserted)
        FText.clear();
}

// ---------------------------------------------------------------------------------------------
// Encodings

namespace {

struct TEncodingInfo
{
    const char *Name;
    int CodePage;
};

const TEncodingInfo Encodings[] = {
    {"US-ASCII", 20127},     {"UTF-8", 65001},        {"UTF-16", 1200},
    {"WINDOWS-1250", 1250},  {"WINDOWS-1251", 1251},  {"WINDOWS-1252", 1252},
    {"WINDOWS-1253", 1253},  {"WINDOWS-1257", 1257},  {"ISO-8859-1", 28591},
};

} // namespace

QString CharEncodingName(TCharEncoding Encoding)
{
    return QString::fromLatin1(Encodings[Encoding].Name);
}

int CharEncodingCodePage(TCharEncoding Encoding)
{
    return Encodings[Encoding].CodePage;
}

// ---------------------------------------------------------------------------------------------
// TXmlBaumParser

namespace {

QString PositionedError(const QString &Message, qint64 Line, qint64 Column)
{
    return QStringLiteral("XML: %1 (line %2, column %3)").arg(Message).arg(Line).arg(Column);
}

// The bounds a document's bytes show before any parsing: its size, and the attributes of each
// tag (counted as "=" outside quotes; comments, CDATA sections, processing instructions and
// declarations are skipped). Empty when within them.
QString DocumentLimitError(const QByteArray &Document)
{
    if (Document.size() > XmlMaxDocumentSize)
        return PositionedError(QStringLiteral("The document is larger than %1 bytes").arg(XmlMaxDocumentSize), 1, 0);
    const char *p = Document.constData();
    const qsizetype n = Document.size();
    qint64 line = 1;
    qsizetype lineStart = 0;
    const auto skipTo = [&](qsizetype from, const char *end) {
        const qsizetype at = Document.indexOf(end, from);
        return at < 0 ? n : at + qsizetype(std::strlen(end));
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == '\n') {
            ++line;
            lineStart = i + 1;
            continue;
        }
        if (p[i] != '<' || i + 1 >= n)
            continue;
        qsizetype next;
        if (Document.mid(i, 4) == "<!--")
            next = skipTo(i + 4, "-->");
        else if (Document.mid(i, 9) == "<![CDATA[")
            next = skipTo(i + 9, "]]>");
        else if (p[i + 1] == '?')
            next = skipTo(i + 2, "?>");
        else if (p[i + 1] == '!' || p[i + 1] == '/')
            next = skipTo(i + 2, ">");
        else {
            // A start tag: count its attributes up to its end.
            const qint64 tagLine = line, tagColumn = i - lineStart + 1;
            int attributes = 0;
            char quote = 0;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                const char c = p[j];
                if (c == '\n') {
                    ++line;
                    lineStart = j + 1;
                } else if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > XmlMaxAttributes)
                        return PositionedError(QStringLiteral("An element has more than %1 attributes").arg(XmlMaxAttributes),
                                               tagLine, tagColumn);
                } else if (c == '>') {
                    break;
                }
            }
            i = j;
            continue;
        }
        // Line breaks inside the skipped part still count.
        for (qsizetype j = i; j < next && j < n; ++j)
            if (p[j] == '\n') {
                ++line;
                lineStart = j + 1;
            }
        i = next - 1;
    }
    return QString();
}

} // namespace

TXmlBaumParser::TXmlBaumParser(const QByteArray &Document, TCharEncoding TargetEncoding)
    : FReader(std::make_unique<QXmlStreamReader>()), FTargetEncoding(TargetEncoding),
      FLimitError(DocumentLimitError(Document))
{
    // Prefixed names and xmlns declarations stay plain names and attributes, as written.
    FReader->setNamespaceProcessing(false);
    if (FLimitError.isEmpty())
        FReader->addData(Document);
}

TXmlBaumParser::~TXmlBaumParser() = default;

bool TXmlBaumParser::Next()
{
    if (!FLimitError.isEmpty())
        return false;
    if (FHeld)
        FHeld = false;
    else
        FReader->readNext();
    return !FReader->hasError() && FReader->tokenType() != QXmlStreamReader::EndDocument
        && FReader->tokenType() != QXmlStreamReader::Invalid;
}

bool TXmlBaumParser::Scan()
{
    FName.clear();
    FAttr.clear();
    FContent.clear();
    while (Next()) {
        QXmlStreamReader &r = *FReader;
        switch (r.tokenType()) {
        case QXmlStreamReader::DTD:
            FPartType = ptDtd;
            return true;
        case QXmlStreamReader::Comment:
            FPartType = ptComment;
            return true;
        case QXmlStreamReader::ProcessingInstruction:
            FPartType = ptPI;
            return true;
        case QXmlStreamReader::StartElement: {
            FSawElement = true;
            FName = r.qualifiedName().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                if (!a.isDefault())
                    FAttr.append({a.qualifiedName().toString(), a.value().toString()});
            // The reader reports an empty-element tag as a start and an end at one offset.
            const qint64 offset = r.characterOffset();
            if (r.readNext() == QXmlStreamReader::EndElement && r.characterOffset() == offset) {
                FPartType = ptEmptyTag;
            } else {
                FHeld = true;
                FPartType = ptStartTag;
                if (++FDepth > XmlMaxDepth) {
                    r.raiseError(QStringLiteral("Elements are nested deeper than %1 levels").arg(XmlMaxDepth));
                    FPartType = ptEndOfDocument;
                    return false;
                }
            }
            return true;
        }
        case QXmlStreamReader::EndElement:
            --FDepth;
            FName = r.qualifiedName().toString();
            FPartType = ptEndTag;
            return true;
        case QXmlStreamReader::Characters:
            if (r.isCDATA()) {
                FContent = r.text().toString();
                FPartType = ptCData;
                return true;
            }
            FContent = r.text().toString();
            while (r.readNext() == QXmlStreamReader::Characters && !r.isCDATA())
                FContent += r.text();
            FHeld = true;
            if (Normalize) {
                FContent = PackWhitespace(FContent);
                if (FContent.isEmpty())
                    continue;
            }
            FPartType = ptContent;
            return true;
        default: // start of document, unresolved entity references
            continue;
        }
    }
    FPartType = ptEndOfDocument;
    return false;
}

QString TXmlBaumParser::ErrorText() const
{
    if (!FLimitError.isEmpty())
        return FLimitError;
    // A document without any element is no error: it just gives nothing to read.
    if (!FReader->hasError() || (!FSawElement && FReader->error() == QXmlStreamReader::PrematureEndOfDocumentError))
        return QString();
    return QStringLiteral("XML: %1 (line %2, column %3)")
        .arg(FReader->errorString())
        .arg(FReader->lineNumber())
        .arg(FReader->columnNumber());
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

struct TPath
{
    QStringList Names; // element steps, the first one names the root
    QList<int> Indexes;
    bool HasAttr = false;
    QString Attr;
};

// False when a step before the attribute step has an empty name (no result).
bool ParsePath(const QString &expr, TPath &path)
{
    QString e = expr;
    e.replace(QLatin1Char('\\'), QLatin1Char('/'));
    e = TrimCharset(e, TCharset{'/'});
    if (e.isEmpty())
        return true;
    for (const QString &raw : e.split(QLatin1Char('/'))) {
        QString step = raw.trimmed();
        int index = 1;
        const qsizetype open = step.indexOf(QLatin1Char('['));
        if (open >= 0) {
            const qsizetype close = step.indexOf(QLatin1Char(']'), open + 1);
            bool ok = false;
            const int i = step.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed().toInt(&ok);
            index = ok ? i : 1;
            step = step.left(open).trimmed();
        }
        if (step.startsWith(QLatin1Char('@'))) {
            path.HasAttr = true;
            path.Attr = step.mid(1);
            return true;
        }
        if (step.isEmpty())
            return false;
        path.Names << step;
        path.Indexes << index;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXmlBaum

TXmlBaum::TXmlBaum(const QString &RootName, TCharEncoding Charset)
    : FRootNode(RootName), FCharset(Charset)
{
}

void TXmlBaum::LoadFromFile(const QString &Filename)
{
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, file.errorString()));
    if (file.size() > XmlMaxDocumentSize)
        throw EXmlBaumError(PositionedError(QStringLiteral("The document is larger than %1 bytes").arg(XmlMaxDocumentSize), 1, 0));
    LoadFromStream(file);
}

void TXmlBaum::LoadFromStream(QIODevice &Stream)
{
    LoadFromString(Stream.readAll());
}

void TXmlBaum::LoadFromString(const QByteArray &S)
{
    TXmlBaumParser parser(S, FCharset);
    LoadFromParser(parser);
    const QString error = parser.ErrorText();
    if (!error.isEmpty())
        throw EXmlBaumError(error);
    AfterLoad();
}

void TXmlBaum::LoadFromParser(TXmlBaumParser &Parser)
{
    while (Parser.Scan())
        if (Parser.CurPartType() == TXmlBaumParser::ptStartTag || Parser.CurPartType() == TXmlBaumParser::ptEmptyTag) {
            ReadElement(Parser, FRootNode);
            return;
        }
}

void TXmlBaum::ReadElement(TXmlBaumParser &Parser, TXmlBaumNode &Node)
{
    Node.FName = Parser.CurName();
    Node.FAttr.Clear();
    for (const auto &a : Parser.CurAttr())
        Node.FAttr.Add(new TAttribute(a.Name, a.Value));
    if (Parser.CurPartType() == TXmlBaumParser::ptEmptyTag)
        return;
    if (TAttribute *space = Node.FAttr.Node(QStringLiteral("xml:space"))) {
        Parser.Normalize = space->Value() != QLatin1String("preserve");
        Node.FAttr.Delete(space);
    }
    while (Parser.Scan()) {
        switch (Parser.CurPartType()) {
        case TXmlBaumParser::ptStartTag:
        case TXmlBaumParser::ptEmptyTag:
            ReadElement(Parser, *Node.AddNode(QString()));
            break;
        case TXmlBaumParser::ptEndTag:
            Parser.Normalize = true;
            return;
        case TXmlBaumParser::ptContent:
        case TXmlBaumParser::ptCData:
            // Text after the last child stays beside the children; a later one replaces it.
            Node.FText = Parser.CurContent();
            break;
        default:
            break;
        }
    }
    Parser.Normalize = true;
}

namespace {

// Escaped text for the document in a code page: characters the code page cannot hold are
// written as character references, so no text is lost in a narrow encoding.
QString Encodable(const QString &escaped, int codePage)
{
    if (codePage == 65001 || codePage == 1200 || DecodeCodePage(EncodeCodePage(escaped, codePage), codePage) == escaped)
        return escaped;
    QString out;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const bool pair = escaped[i].isHighSurrogate() && i + 1 < escaped.size() && escaped[i + 1].isLowSurrogate();
        const QString ch = escaped.mid(i, pair ? 2 : 1);
        if (DecodeCodePage(EncodeCodePage(ch, codePage), codePage) == ch)
            out += ch;
        else
            out += QStringLiteral("&#x") + QString::number(pair ? QChar::surrogateToUcs4(ch[0], ch[1]) : ch[0].unicode(), 16).toUpper() + QLatin1Char(';');
        if (pair)
            ++i;
    }
    return out;
}

} // namespace

void TXmlBaum::WriteElement(QString &Out, const TXmlBaumNode &Node, int Indent, TCharEncoding Encoding) const
{
    const int cp = CharEncodingCodePage(Encoding);
    Out += QString(Indent, QLatin1Char(' ')) + QLatin1Char('<') + Node.FName;
    TAttribute *a;
    Node.FAttr.StartScan(a);
    while (Node.FAttr.Scan(a))
        Out += QLatin1Char(' ') + a->Name() + QStringLiteral("=\"") + Encodable(XmlEscape(a->Value()), cp) + QLatin1Char('"');

    QString text = Node.FText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text = Encodable(XmlEscape(text), cp);
    if (text.contains(QLatin1Char('\r')))
        Out += QLatin1String(" xml:space=\"preserve\"");

    if (Node.IsEmpty() && text.isEmpty() && FWriteEETs) {
        Out += Node.FAttr.IsFilled() ? QLatin1String(" />\r\n") : QLatin1String("/>\r\n");
        return;
    }
    Out += QLatin1Char('>');
    if (Node.IsFilled()) {
        Out += QLatin1String("\r\n");
        TXmlBaumNode *child;
        Node.StartScan(child);
        while (Node.Scan(child))
            WriteElement(Out, *child, Indent + 2, Encoding);
        Out += QString(Indent, QLatin1Char(' '));
    } else {
        Out += text;
    }
    Out += QStringLiteral("</") + Node.FName + QStringLiteral(">\r\n");
}

namespace {

// The number of element levels below and including Node, counted without recursion.
int TreeDepth(const TXmlBaumNode &Node)
{
    int deepest = 0;
    QList<QPair<const TXmlBaumNode *, int>> open = {{&Node, 1}};
    while (!open.isEmpty()) {
        const auto [node, level] = open.takeLast();
        deepest = qMax(deepest, level);
        TXmlBaumNode *child;
        node->StartScan(child);
        while (node->Scan(child))
            open.append({child, level + 1});
    }
    return deepest;
}

} // namespace

void TXmlBaum::SaveToStream(QIODevice &Stream, TCharEncoding Encoding)
{
    // Writing recurses once per level: a tree no loader would read is refused.
    if (TreeDepth(FRootNode) > XmlMaxDepth)
        throw EXmlBaumError(QStringLiteral("XML: elements are nested deeper than %1 levels").arg(XmlMaxDepth));
    QString out;
    if (FSaveProlog)
        out += QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" ?>\r\n").arg(CharEncodingName(Encoding).toLower());
    if (!FDTDc.isEmpty())
        out += FDTDc + QLatin1String("\r\n");
    WriteElement(out, FRootNode, 0, Encoding);
    WriteStrToStream(Stream, out, CharEncodingCodePage(Encoding));
}

void TXmlBaum::SaveToFile(const QString &Filename, TCharEncoding Encoding)
{
    QSaveFile file(Filename);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(Filename, file.errorString()));
    SaveToStream(file, Encoding);
    if (!file.commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Filename, file.errorString()));
}

QByteArray TXmlBaum::SaveToString(TCharEncoding Encoding)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer, Encoding);
    return buffer.data();
}

namespace {

// Walks the path from the root; with Create, missing elements are appended. The result is
// the element reached, or nullptr when the path does not resolve.
TXmlBaumNode *Walk(TXmlBaumNode *root, const TPath &path, bool create)
{
    TXmlBaumNode *node = root;
    for (qsizetype i = 0; i < path.Names.size(); ++i) {
        if (i == 0) {
            if (path.Names[0] != root->Name())
                return nullptr;
            continue;
        }
        TXmlBaumNode *child = node->FindNode(path.Names[i], path.Indexes[i]);
        if (!child) {
            if (!create)
                return nullptr;
            child = node->AddNode(path.Names[i]);
        }
        node = child;
    }
    return node;
}

} // namespace

QString TXmlBaum::Query(const QString &Expr) const
{
    TPath path;
    if (!ParsePath(Expr, path))
        return QString();
    const TXmlBaumNode *node = Walk(const_cast<TXmlBaumNode *>(&FRootNode), path, false);
    if (!node)
        return QString();
    return path.HasAttr ? node->Attr().Value(path.Attr) : node->Text();
}

void TXmlBaum::SetText(const QString &Expr, const QString &Text)
{
    TPath path;
    if (!ParsePath(Expr, path) || (!path.Names.isEmpty() && path.Names[0] != FRootNode.Name()))
        return;
    TXmlBaumNode *node = Walk(&FRootNode, path, true);
    if (path.HasAttr)
        node->SetAttr(path.Attr, Text);
    else
        node->SetText(Text);
}

void TXmlBaum::SetText(const QString &Expr, int Value)
{
    SetText(Expr, QString::number(Value));
}

TXmlBaumNode *TXmlBaum::FindNode(const QString &Expr) const
{
    TPath path;
    if (Expr.contains(QLatin1Char('@')) || !ParsePath(Expr, path))
        return nullptr;
    return Walk(const_cast<TXmlBaumNode *>(&FRootNode), path, false);
}

TXmlBaumNode *TXmlBaum::FindWhere(const QString &Expr, const QString &Match, bool IgnoreCase) const
{
    TPath path;
    if (!ParsePath(Expr, path))
        return nullptr;
    TXmlBaumNode *node = Walk(const_cast<TXmlBaumNode *>(&FRootNode), path, false);
    if (!node || !path.HasAttr)
        return node;
    const QString value = node->Attr().Value(path.Attr);
    const bool equal = IgnoreCase ? AnsiSameText(value, Match) : AnsiSameStr(value, Match);
    return equal ? node : nullptr;
}

TXmlBaumNode *TXmlBaum::FindWhere(const QString &Expr, int Match) const
{
    return FindWhere(Expr, QString::number(Match), true);
}

void TXmlBaum::Clear(const QString &RootName)
{
    FRootNode.Clear();
    FRootNode.FAttr.Clear();
    FRootNode.FText.clear();
    FRootNode.FName = RootName;
    FCharset = encWindows1252;
    FDTDc.clear();
}

void TXmlBaum::CopyFrom(const TXmlBaum &Source)
{
    if (&Source == this)
        return;
    Clear(Source.FRootNode.FName);
    FRootNode.CopyFrom(Source.FRootNode);
    FCharset = Source.FCharset;
    FDTDc = Source.FDTDc;
}
