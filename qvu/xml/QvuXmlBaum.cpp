#include "qvu/xml/QvuXmlBaum.h"

#include "qvu/core/QvuStrings.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>


// ---------------------------------------------------------------------------------------------
// TAttrList

QStringView TAttrList::NameAt(int Index) const
{
    const int from = Index == 0 ? 0 : FEnds[2 * Index - 1];
    return QStringView(FText).mid(from, FEnds[2 * Index] - from);
}

QStringView TAttrList::ValueAt(int Index) const
{
    const int from = FEnds[2 * Index];
    return QStringView(FText).mid(from, FEnds[2 * Index + 1] - from);
}

int TAttrList::IndexOf(QStringView Name) const
{
    for (int i = 0, n = Count(); i < n; ++i)
        if (NameAt(i) == Name)
            return i;
    return -1;
}

QString TAttrList::Value(const QString &Name) const
{
    const int i = IndexOf(Name);
    return i < 0 ? QString() : ValueAt(i).toString();
}

QString TAttrList::Value(int Index) const
{
    return Index >= 0 && Index < Count() ? ValueAt(Index).toString() : QString();
}

QString TAttrList::Name(int Index) const
{
    return Index >= 0 && Index < Count() ? NameAt(Index).toString() : QString();
}

void TAttrList::Add(QStringView Name, QStringView Value)
{
    FText.append(Name);
    FEnds.append(int(FText.size()));
    FText.append(Value);
    FEnds.append(int(FText.size()));
}

void TAttrList::SetValue(int Index, QStringView Value)
{
    const int from = FEnds[2 * Index], to = FEnds[2 * Index + 1];
    const int shift = int(Value.size()) - (to - from);
    FText.replace(from, to - from, Value.data(), Value.size());
    for (qsizetype i = 2 * Index + 1; i < FEnds.size(); ++i)
        FEnds[i] += shift;
}

void TAttrList::Delete(int Index)
{
    const int from = Index == 0 ? 0 : FEnds[2 * Index - 1], to = FEnds[2 * Index + 1];
    FText.remove(from, to - from);
    FEnds.remove(2 * Index, 2);
    for (qsizetype i = 2 * Index; i < FEnds.size(); ++i)
        FEnds[i] -= to - from;
}

void TAttrList::Clear()
{
    FText = QString();
    FEnds = QList<int>();
}

void TAttrList::Reserve(int Attributes, qsizetype Chars)
{
    FText.reserve(FText.size() + Chars);
    FEnds.reserve(FEnds.size() + 2 * Attributes);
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
    const int i = FAttr.IndexOf(AttrName);
    if (i >= 0)
        FAttr.SetValue(i, Value);
    else
        FAttr.Add(AttrName, Value);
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
    FAttr = Source.FAttr; // shared until either changes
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
        throw EXmlBaumError(QStringLiteral("XML: The document is larger than %1 bytes (line 1, column 0)").arg(XmlMaxDocumentSize));
    LoadFromStream(file);
}

void TXmlBaum::LoadFromStream(QIODevice &Stream)
{
    // The bytes go into the parser, which lets them go once they are decoded.
    TXmlBaumParser parser(Stream.readAll(), FCharset);
    Load(parser);
}

void TXmlBaum::LoadFromString(const QByteArray &S)
{
    TXmlBaumParser parser(S, FCharset);
    Load(parser);
}

void TXmlBaum::Load(TXmlBaumParser &Parser)
{
    LoadFromParser(Parser);
    const QString error = Parser.ErrorText();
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
    Node.FName = Parser.CurName(); // shared with every element of that name
    Node.FAttr.Clear();
    const int count = Parser.CurAttrCount();
    if (count > 0) {
        qsizetype chars = 0;
        for (int i = 0; i < count; ++i)
            chars += Parser.CurAttrName(i).size() + Parser.CurAttrValue(i).size();
        Node.FAttr.Reserve(count, chars); // exactly: a tree holds millions
        for (int i = 0; i < count; ++i)
            Node.FAttr.Add(Parser.CurAttrName(i), Parser.CurAttrValue(i));
    }
    if (Parser.CurPartType() == TXmlBaumParser::ptEmptyTag)
        return;
    const int space = Node.FAttr.IndexOf(u"xml:space");
    if (space >= 0) {
        Parser.Normalize = Node.FAttr.ValueAt(space) != QLatin1String("preserve");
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
    for (int i = 0, n = Node.FAttr.Count(); i < n; ++i) {
        Out += QLatin1Char(' ');
        Out += Node.FAttr.NameAt(i);
        Out += QLatin1String("=\"") + Encodable(XmlEscape(Node.FAttr.Value(i)), cp) + QLatin1Char('"');
    }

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
