/*
 * Keeps an XML document as a tree of nodes in a TXmlStore, fills it from a parser, writes it out
 * as indented text, and reads or changes it by path. A node has its name as an id interned in the
 * store, while its attributes and text sit together in one record, so a change to either writes
 * the record anew. The load methods pass through Load into the recursive ReadElement, the save
 * methods through SaveToStream into the recursive WriteElement. Path methods parse their
 * expression first and then walk down from the root.
 */
#include "qvu/xml/QvuXmlBaum.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/xml/QvuXmlStore.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>


// ---------------------------------------------------------------------------------------------
// TAttrList

namespace {

// Node's record with its attributes replaced by Attrs and its text by Text (both may view
// the old record).
void Rewrite(TXmlBaumNode &Node, TXmlStore &Store, const std::vector<TXmlAttrSpec> &Attrs, QStringView Text)
{
    Store.SetRecord(Node, Attrs.data(), qsizetype(Attrs.size()), Text, false);
}

} // namespace

// Looks up the node's store and record afresh at each call, so a count kept from before Add or
// Delete has to be taken again.
int TAttrList::Count() const
{
    return TXmlStore::Of(FNode).RecordOf(*FNode).AttrCount();
}

QStringView TAttrList::NameAt(int Index) const
{
    const TXmlStore &store = TXmlStore::Of(FNode);
    return store.NameOf(store.RecordOf(*FNode).NameId(Index));
}

// A view owns no characters: use it before the next change to the node, or take the copy that
// Value() returns.
QStringView TAttrList::ValueAt(int Index) const
{
    return TXmlStore::Of(FNode).RecordOf(*FNode).Value(Index);
}

// Compares names exactly, with case, and returns the first match or -1.
int TAttrList::IndexOf(QStringView Name) const
{
    const TXmlStore &store = TXmlStore::Of(FNode);
    const TXmlRecord record = store.RecordOf(*FNode);
    for (int i = 0, n = record.AttrCount(); i < n; ++i)
        if (store.NameOf(record.NameId(i)) == Name)
            return i;
    return -1;
}

// A missing attribute and an empty one both read as an empty string; IndexOf tells them apart.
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

// Appends without looking for the name, so calling it twice with one name gives two attributes.
// SetAttr is the way to set a value that may exist already.
void TAttrList::Add(QStringView Name, QStringView Value)
{
    TXmlStore &store = TXmlStore::Of(FNode);
    const TXmlRecord record = store.RecordOf(*FNode);
    std::vector<TXmlAttrSpec> attrs = record.Attrs();
    attrs.push_back({store.Intern(Name), Value});
    Rewrite(*FNode, store, attrs, record.Text());
}

// Index has to lie between 0 and Count() - 1, as the one SetAttr gets from IndexOf does. The other
// attributes and the text are passed on as they are, since the record is written as a whole.
void TAttrList::SetValue(int Index, QStringView Value)
{
    TXmlStore &store = TXmlStore::Of(FNode);
    const TXmlRecord record = store.RecordOf(*FNode);
    std::vector<TXmlAttrSpec> attrs = record.Attrs();
    attrs[size_t(Index)].Value = Value;
    Rewrite(*FNode, store, attrs, record.Text());
}

// Index has to lie between 0 and Count() - 1. Later attributes move down by one, so a loop that
// deletes several should run from the last to the first.
void TAttrList::Delete(int Index)
{
    TXmlStore &store = TXmlStore::Of(FNode);
    const TXmlRecord record = store.RecordOf(*FNode);
    std::vector<TXmlAttrSpec> attrs = record.Attrs();
    attrs.erase(attrs.begin() + Index);
    Rewrite(*FNode, store, attrs, record.Text());
}

void TAttrList::Clear()
{
    TXmlStore &store = TXmlStore::Of(FNode);
    Rewrite(*FNode, store, {}, store.RecordOf(*FNode).Text());
}

// ---------------------------------------------------------------------------------------------
// TXmlBaumNode

QString TXmlBaumNode::Name() const
{
    return TXmlStore::Of(this).NameOf(FName).toString();
}

void TXmlBaumNode::SetName(const QString &Value)
{
    FName = TXmlStore::Of(this).Intern(Value);
}

QString TXmlBaumNode::Text() const
{
    return TXmlStore::Of(this).RecordOf(*this).Text().toString();
}

// Replaces the text and drops the children, the counterpart to AddNode, which drops the text. Only
// loading can leave a node with both.
void TXmlBaumNode::SetText(const QString &Value)
{
    TXmlStore &store = TXmlStore::Of(this);
    // The text first: Value may be a child's, which goes with the children.
    Rewrite(*this, store, store.RecordOf(*this).Attrs(), Value);
    store.FreeChildren(*this);
}

TXmlBaumNode *TXmlBaumNode::First() const
{
    return TXmlStore::Of(this).First(*this);
}

TXmlBaumNode *TXmlBaumNode::Last() const
{
    // Index 0 stands for no child.
    return FLast == 0 ? nullptr : TXmlStore::Of(this).NodeAt(FLast);
}

TXmlBaumNode *TXmlBaumNode::Next() const
{
    return TXmlStore::Of(this).Next(*this);
}

// Walks the whole chain of children at each call, so keep the result instead of calling it in a
// loop condition.
int TXmlBaumNode::Count() const
{
    int count = 0;
    for (const TXmlBaumNode *n = First(); n; n = n->Next())
        ++count;
    return count;
}

// Frees the children only; name, attributes and text stay.
void TXmlBaumNode::Clear()
{
    TXmlStore::Of(this).FreeChildren(*this);
}

// Start with a null ScanNode and call it until it returns false. ScanNode is null again after the
// last child, so one more call would begin anew with the first. The current child must not be
// freed between two calls, as the next one is found through it.
bool TXmlBaumNode::Scan(TXmlBaumNode *&ScanNode) const
{
    ScanNode = ScanNode ? ScanNode->Next() : First();
    return ScanNode != nullptr;
}

TXmlBaumNode *TXmlBaumNode::AddNode(const QString &Name)
{
    TXmlStore &store = TXmlStore::Of(this);
    TXmlBaumNode *child = store.NewNode();
    child->FName = store.Intern(Name);
    store.Append(*this, *child);
    // A node that gets a child loses its text. The record is rewritten only if there is a text,
    // which spares the work for each further child.
    const TXmlRecord record = store.RecordOf(*this);
    if (!record.Text().isEmpty())
        Rewrite(*this, store, record.Attrs(), QStringView());
    return child;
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
    const TXmlStore &store = TXmlStore::Of(this);
    // The index counts only children whose name matches, as the decrement is reached only then.
    // Among children a, b, a, the name a with index 2 finds the third child.
    for (TXmlBaumNode *n = store.First(*this); n; n = store.Next(*n))
        if (store.NameOf(n->FName) == Name && --Index1 == 0)
            return n;
    return nullptr;
}

QString TXmlBaumNode::SubNodeText(const QString &SubNodeName, const QString &Default, int Index1) const
{
    const TXmlBaumNode *n = FindNode(SubNodeName, Index1);
    return n ? n->Text() : Default;
}

void TXmlBaumNode::SetAttr(const QString &AttrName, const QString &Value)
{
    const int i = Attr().IndexOf(AttrName);
    if (i >= 0)
        Attr().SetValue(i, Value);
    else
        Attr().Add(AttrName, Value);
}

void TXmlBaumNode::SetAttr(const QString &AttrName, int Value)
{
    SetAttr(AttrName, QString::number(Value));
}

bool TXmlBaumNode::IsEmptyElement() const
{
    return IsEmpty() && TXmlStore::Of(this).RecordOf(*this).Text().isEmpty();
}

void TXmlBaumNode::CopyFrom(const TXmlBaumNode &Source)
{
    if (&Source == this)
        return;
    TXmlStore &store = TXmlStore::Of(this);
    const TXmlStore &from = TXmlStore::Of(&Source);
    const TXmlRecord source = from.RecordOf(Source);
    FName = store.Intern(from.NameOf(Source.FName));
    std::vector<TXmlAttrSpec> attrs = source.Attrs();
    // Name ids belong to one store, so each name is looked up as text in the source and interned
    // in this one.
    for (TXmlAttrSpec &a : attrs)
        a.Name = store.Intern(from.NameOf(a.Name));
    if (!source.Text().isEmpty()) {
        // The record first: Source may be below this node and go with its children.
        Rewrite(*this, store, attrs, source.Text());
        store.FreeChildren(*this);
        return;
    }
    // Without a text in Source this node keeps its own text and children, and the copies are added
    // behind them. Its text goes as soon as AddNode adds the first copy.
    Rewrite(*this, store, attrs, store.RecordOf(*this).Text());
    // The empty name is only a start: CopyFrom gives each new child the name of its source.
    for (const TXmlBaumNode *child = Source.First(); child; child = child->Next())
        AddNode(QString())->CopyFrom(*child);
}

// ---------------------------------------------------------------------------------------------
// Encodings

namespace {

struct TEncodingInfo
{
    const char *Name;
    int CodePage;
};

// TCharEncoding is used directly as the index, so the rows have to stand in the order of the enum,
// and a new encoding needs its row here.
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

// A parsed path. Names and Indexes run in parallel, and an index counts from 1 among siblings of
// the same name. For root/item[2]/@id the names are root and item, the indexes 1 and 2, and the
// attribute is id.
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
    // An empty path is valid and stands for the root itself, as Walk then has no step to take.
    if (e.isEmpty())
        return true;
    for (const QString &raw : e.split(QLatin1Char('/'))) {
        QString step = raw.trimmed();
        int index = 1;
        const qsizetype open = step.indexOf(QLatin1Char('['));
        if (open >= 0) {
            const qsizetype close = step.indexOf(QLatin1Char(']'), open + 1);
            bool ok = false;
            // A missing closing bracket takes the rest of the step, and an index that is no number
            // counts as 1, so item[x is read like item[1]. A 0 is kept, and FindNode answers it
            // with null.
            const int i = step.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed().toInt(&ok);
            index = ok ? i : 1;
            step = step.left(open).trimmed();
        }
        // The attribute step ends the path; whatever follows it is ignored.
        if (step.startsWith(QLatin1Char('@'))) {
            path.HasAttr = true;
            path.Attr = step.mid(1);
            return true;
        }
        // Two separators in a row give an empty step, which makes the whole path fail.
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
    : FStore(std::make_unique<TXmlStore>()), FRootNode(FStore->NewNode()), FCharset(Charset)
{
    // The root came from FStore in the initialiser list, so FStore has to be declared before
    // FRootNode in the class.
    FRootNode->SetName(RootName);
}

// Defined where TXmlStore is a complete type, which unique_ptr needs to delete it.
TXmlBaum::~TXmlBaum() = default;

void TXmlBaum::LoadFromFile(const QString &Filename)
{
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, file.errorString()));
    // Checked before reading, so that a file over the limit is not taken into memory first.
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
    // The parser's parts go straight into the tree and the error is asked for afterwards, so after
    // an exception the tree may hold part of the document. AfterLoad runs only when there was no
    // error.
    LoadFromParser(Parser);
    const QString error = Parser.ErrorText();
    if (!error.isEmpty())
        throw EXmlBaumError(error);
    AfterLoad();
}

// Skips the parts before the first tag, reads that element as the root and stops at its end. The
// tree is not cleared first: children are added to those the root already has. Without any tag the
// tree stays as it was.
void TXmlBaum::LoadFromParser(TXmlBaumParser &Parser)
{
    std::deque<TLevel> levels;
    while (Parser.Scan())
        if (Parser.CurPartType() == TXmlBaumParser::ptStartTag || Parser.CurPartType() == TXmlBaumParser::ptEmptyTag) {
            ReadElement(Parser, *FRootNode, levels, 0);
            return;
        }
}

// What is read of an open element until its end: its attributes and its text, which go into
// the store in one record at the end. One per level, kept for the next element there.
struct TXmlBaum::TLevel
{
    std::vector<TXmlAttrSpec> Attrs; // the values view Values once all are read
    std::vector<qsizetype> Ends;     // where each value ends in Values
    QString Values;
    QString Text;
};

void TXmlBaum::ReadElement(TXmlBaumParser &Parser, TXmlBaumNode &Node, std::deque<TLevel> &Levels, int Depth)
{
    TXmlStore &store = *FStore;
    if (Levels.size() <= size_t(Depth))
        Levels.emplace_back(); // a deque: the levels above stay where they are
    // Emptied but not freed, so the next element at this depth can use the buffers again. The
    // reference stays valid during the recursion because growing a deque at its end moves no
    // elements.
    TLevel &level = Levels[size_t(Depth)];
    level.Attrs.clear();
    level.Ends.clear();
    level.Values.resize(0);
    level.Text.resize(0);
    Node.FName = store.Intern(Parser.CurName());
    // The root may hold a text from before; its attributes are replaced.
    level.Text.append(store.RecordOf(Node).Text());
    for (int i = 0, n = Parser.CurAttrCount(); i < n; ++i) {
        // On a start tag xml:space is a switch for the parser and is not stored; WriteElement
        // writes it again where the text needs it. The end of an element turns normalising back
        // on.
        if (Parser.CurPartType() == TXmlBaumParser::ptStartTag && Parser.CurAttrName(i) == u"xml:space") {
            Parser.Normalize = Parser.CurAttrValue(i) != QLatin1String("preserve");
            continue;
        }
        level.Values.append(Parser.CurAttrValue(i));
        // The value stays an empty view for now, because Values may still grow and move its
        // characters. finish sets the views once it is complete.
        level.Attrs.push_back({store.Intern(Parser.CurAttrName(i)), QStringView()});
        level.Ends.push_back(level.Values.size());
    }
    const auto finish = [&] {
        // Each value runs from the end of the one before to its own end. The values 12 and abc are
        // held as 12abc with the ends 2 and 5, which gives 2 characters from 0 and 3 from 2.
        for (size_t i = 0, from = 0; i < level.Attrs.size(); from = size_t(level.Ends[i++]))
            level.Attrs[i].Value = QStringView(level.Values).mid(qsizetype(from), level.Ends[i] - qsizetype(from));
        store.SetRecord(Node, level.Attrs.data(), qsizetype(level.Attrs.size()), level.Text, true);
    };
    if (Parser.CurPartType() == TXmlBaumParser::ptEmptyTag) {
        finish();
        return;
    }
    while (Parser.Scan()) {
        switch (Parser.CurPartType()) {
        case TXmlBaumParser::ptStartTag:
        case TXmlBaumParser::ptEmptyTag: {
            TXmlBaumNode *child = store.NewNode();
            store.Append(Node, *child);
            level.Text.resize(0); // a text before a child is lost
            ReadElement(Parser, *child, Levels, Depth + 1);
            break;
        }
        case TXmlBaumParser::ptEndTag:
            Parser.Normalize = true;
            finish();
            return;
        case TXmlBaumParser::ptContent:
        case TXmlBaumParser::ptCData:
            // Text after the last child stays beside the children; a later one replaces it.
            level.Text.resize(0);
            level.Text.append(Parser.CurContent());
            break;
        default:
            break;
        }
    }
    // Reached when the parser has no more parts before the end tag. What was read is still stored,
    // and Load then asks the parser for an error.
    Parser.Normalize = true;
    finish();
}

namespace {

// Escaped text for the document in a code page: characters the code page cannot hold are
// written as character references, so no text is lost in a narrow encoding.
QString Encodable(const QString &escaped, int codePage)
{
    // UTF-8 and UTF-16 can hold any character and skip the test. For the others a text that
    // survives encoding and decoding unchanged is used as it is, so the slow loop runs only where
    // a character does not fit.
    if (codePage == 65001 || codePage == 1200 || DecodeCodePage(EncodeCodePage(escaped, codePage), codePage) == escaped)
        return escaped;
    QString out;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        // A surrogate pair is one character and has to be tested and written as one: U+1F600
        // becomes &#x1F600; and not two references. The euro sign in ISO-8859-1 becomes &#x20AC;.
        // The text is escaped already, so the ampersand added here is not escaped again.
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

// Appends the element and, through recursion, its children, each level indented by two more
// spaces. SaveToStream limits the depth before it calls this.
void TXmlBaum::WriteElement(QString &Out, const TXmlBaumNode &Node, int Indent, TCharEncoding Encoding) const
{
    const TXmlStore &store = TXmlStore::Of(&Node);
    const TXmlRecord record = store.RecordOf(Node);
    const QStringView name = store.NameOf(Node.FName);
    const int cp = CharEncodingCodePage(Encoding);
    Out += QString(Indent, QLatin1Char(' '));
    Out += QLatin1Char('<');
    Out += name;
    for (int i = 0, n = record.AttrCount(); i < n; ++i) {
        Out += QLatin1Char(' ');
        Out += store.NameOf(record.NameId(i));
        Out += QLatin1String("=\"") + Encodable(XmlEscape(record.Value(i).toString()), cp) + QLatin1Char('"');
    }

    QString text = record.Text().toString();
    // All line ends are first reduced to a single line feed and then widened to CR LF. Widening at
    // once would turn an existing CR LF into CR CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text = Encodable(XmlEscape(text), cp);
    // Tells ReadElement to turn normalising off for a text of several lines. It has to come before
    // the closing bracket of the start tag, which is still open here.
    if (text.contains(QLatin1Char('\r')))
        Out += QLatin1String(" xml:space=\"preserve\"");

    // The short form has a space before the slash only when there are attributes. With FWriteEETs
    // off, a start tag and an end tag are written with nothing between them.
    if (Node.IsEmpty() && text.isEmpty() && FWriteEETs) {
        Out += record.AttrCount() > 0 ? QLatin1String(" />\r\n") : QLatin1String("/>\r\n");
        return;
    }
    Out += QLatin1Char('>');
    // Children win over text: a text that loading left beside children is not written.
    if (Node.IsFilled()) {
        Out += QLatin1String("\r\n");
        for (const TXmlBaumNode *child = store.First(Node); child; child = store.Next(*child))
            WriteElement(Out, *child, Indent + 2, Encoding);
        Out += QString(Indent, QLatin1Char(' '));
    } else {
        Out += text;
    }
    Out += QLatin1String("</");
    Out += name;
    Out += QLatin1String(">\r\n");
}

namespace {

// Whether the element levels below and including Node are more than Max: walked without
// recursion, one node held per level.
bool DeeperThan(const TXmlBaumNode &Node, int Max)
{
    // The path from Node down to the current node, so its size is the level, with Node as level 1.
    // With Max 2 a child is within the limit and a grandchild gives true.
    std::vector<const TXmlBaumNode *> path = {&Node};
    for (;;) {
        if (int(path.size()) > Max)
            return true;
        if (const TXmlBaumNode *first = path.back()->First()) {
            path.push_back(first);
            continue;
        }
        // Up to the nearest node below Node that has a next sibling, and on to that sibling.
        for (;;) {
            if (path.size() == 1)
                return false;
            const TXmlBaumNode *next = path.back()->Next();
            path.pop_back();
            if (next) {
                path.push_back(next);
                break;
            }
        }
    }
}

} // namespace

void TXmlBaum::SaveToStream(QIODevice &Stream, TCharEncoding Encoding)
{
    // Writing recurses once per level: a tree no loader would read is refused.
    if (DeeperThan(*FRootNode, XmlMaxDepth))
        throw EXmlBaumError(QStringLiteral("XML: elements are nested deeper than %1 levels").arg(XmlMaxDepth));
    // The document is built as one string and encoded once at the end. The prolog, the character
    // references and the bytes all follow the Encoding parameter, so they agree with each other.
    QString out;
    if (FSaveProlog)
        out += QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" ?>\r\n").arg(CharEncodingName(Encoding).toLower());
    if (!FDTDc.isEmpty())
        out += FDTDc + QLatin1String("\r\n");
    WriteElement(out, *FRootNode, 0, Encoding);
    WriteStrToStream(Stream, out, CharEncodingCodePage(Encoding));
}

void TXmlBaum::SaveToFile(const QString &Filename, TCharEncoding Encoding)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If
    // SaveToStream throws, the commit is never reached and an existing file keeps its content.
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
        // The first step has to name the root itself. Its index is not looked at, as there is only
        // one root.
        if (i == 0) {
            if (path.Names[0] != root->Name())
                return nullptr;
            continue;
        }
        TXmlBaumNode *child = node->FindNode(path.Names[i], path.Indexes[i]);
        if (!child) {
            if (!create)
                return nullptr;
            // AddNode drops the text of its parent, so creating a path below a text element loses
            // that text.
            child = node->AddNode(path.Names[i]);
        }
        node = child;
    }
    return node;
}

} // namespace

// A path that leads nowhere, a missing attribute and an empty text all give an empty string.
// FindNode tells whether the element exists.
QString TXmlBaum::Query(const QString &Expr) const
{
    TPath path;
    if (!ParsePath(Expr, path))
        return QString();
    const TXmlBaumNode *node = Walk(FRootNode, path, false);
    if (!node)
        return QString();
    return path.HasAttr ? node->Attr().Value(path.Attr) : node->Text();
}

void TXmlBaum::SetText(const QString &Expr, const QString &Text)
{
    TPath path;
    // The root's name is tested here because Walk, when it creates what is missing, returns null
    // only for a wrong root name. The node below is therefore never null.
    if (!ParsePath(Expr, path) || (!path.Names.isEmpty() && path.Names[0] != FRootNode->Name()))
        return;
    TXmlBaumNode *node = Walk(FRootNode, path, true);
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
    // Finds elements only, so a path with an attribute sign gives null.
    if (Expr.contains(QLatin1Char('@')) || !ParsePath(Expr, path))
        return nullptr;
    return Walk(FRootNode, path, false);
}

TXmlBaumNode *TXmlBaum::FindWhere(const QString &Expr, const QString &Match, bool IgnoreCase) const
{
    TPath path;
    if (!ParsePath(Expr, path))
        return nullptr;
    TXmlBaumNode *node = Walk(FRootNode, path, false);
    // Without an attribute step Match plays no part and the element itself is the answer.
    if (!node || !path.HasAttr)
        return node;
    // Only the one element the path leads to is compared; its siblings are not searched.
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
    const QString name = RootName; // may be this tree's
    FStore->Reset();
    // The root pointer has to be fetched again, since Reset gives up the nodes of the store.
    // FSaveProlog and FWriteEETs are settings of the tree and stay as they are.
    FRootNode = FStore->NewNode(); // where it was
    FRootNode->SetName(name);
    FCharset = encWindows1252;
    FDTDc.clear();
}

void TXmlBaum::CopyFrom(const TXmlBaum &Source)
{
    if (&Source == this)
        return;
    // Clearing comes first because the node's CopyFrom adds to the children that are there. It
    // also resets the charset and FDTDc, so both are copied after it.
    Clear(Source.FRootNode->Name());
    FRootNode->CopyFrom(*Source.FRootNode);
    FCharset = Source.FCharset;
    FDTDc = Source.FDTDc;
}
