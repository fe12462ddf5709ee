#pragma once

#include "qvu/core/QvuExceptions.h"
#include "qvu/xml/QvuXmlPullParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class QIODevice;

// A document that the parser refuses (not well-formed, wrongly encoded).
QVU_DECLARE_ERROR(EXmlBaumError, EQvuError);

class TXmlBaumNode;
class TXmlStore;

// The attributes of one element in document order, seen through the element: Attr() hands out
// such a view, and changes through it change the element. Names and values are held packed
// with the element (see TXmlStore), so a tree of millions of attributes costs little more
// than their characters.
class TAttrList
{
public:
    int Count() const;
    bool IsEmpty() const { return Count() == 0; }
    bool IsFilled() const { return Count() != 0; }
    int IndexOf(QStringView Name) const;      // the first of exactly that name, or -1
    QString Value(const QString &Name) const; // empty when absent
    QString Value(int Index) const;           // 0-based; empty when absent
    QString Name(int Index) const;
    // Views of attribute Index (0 <= Index < Count()): the name's as long as the tree, the
    // value's until the element's attributes or text change.
    QStringView NameAt(int Index) const;
    QStringView ValueAt(int Index) const;

    void Add(QStringView Name, QStringView Value);
    void SetValue(int Index, QStringView Value);
    void Delete(int Index);
    void Clear();

private:
    friend class TXmlBaumNode;
    explicit TAttrList(TXmlBaumNode *Node) : FNode(Node) {}
    TXmlBaumNode *FNode;
};

// An element: a name, attributes and either text or child elements, in document order.
// Appending a child clears the text; setting the text frees the children. Elements live in
// their tree, which creates them (AddNode) and frees them; a pointer to one holds until it
// is freed. An element is 16 bytes (see TXmlStore), so Name() and Text() are copies, and
// Count() walks the children.
class TXmlBaumNode
{
public:
    TXmlBaumNode(const TXmlBaumNode &) = delete;
    TXmlBaumNode &operator=(const TXmlBaumNode &) = delete;

    QString Name() const;
    void SetName(const QString &Value);
    TAttrList Attr() { return TAttrList(this); }
    const TAttrList Attr() const { return TAttrList(const_cast<TXmlBaumNode *>(this)); }
    QString Text() const;
    void SetText(const QString &Value);

    // The children.
    TXmlBaumNode *First() const;
    TXmlBaumNode *Last() const;
    TXmlBaumNode *Next() const; // the next sibling; nullptr after the last
    int Count() const;
    bool IsEmpty() const { return FLast == 0; }
    bool IsFilled() const { return FLast != 0; }
    void Clear(); // frees the children
    // A cursor: TXmlBaumNode *n; StartScan(n); while (Scan(n)) ...
    void StartScan(TXmlBaumNode *&ScanNode) const { ScanNode = nullptr; }
    bool Scan(TXmlBaumNode *&ScanNode) const;

    TXmlBaumNode *AddNode(const QString &Name);
    TXmlBaumNode *AddTextNode(const QString &Name, const QString &Text);
    // The Index1-th child (1-based) of exactly that name; nullptr when none or Index1 < 1.
    TXmlBaumNode *FindNode(const QString &Name, int Index1 = 1) const;
    QString SubNodeText(const QString &SubNodeName, const QString &Default = QString(), int Index1 = 1) const;
    void SetAttr(const QString &AttrName, const QString &Value);
    void SetAttr(const QString &AttrName, int Value);
    bool IsEmptyElement() const;
    // Name, copies of the attributes, and the text or deep copies of the children.
    void CopyFrom(const TXmlBaumNode &Source);

private:
    friend class TXmlStore;
    friend class TXmlBaum;
    friend class TAttrList;
    TXmlBaumNode() = default;

    quint32 FNext = 0; // the next sibling; the last child's is the first, marked
    quint32 FLast = 0; // the last child
    quint32 FName = 0; // the name's id
    quint32 FData = 0; // the record of attributes and text, 0 when neither
};

// The character encodings a tree is written in.
enum TCharEncoding {
    encUsAscii,
    encUtf8,
    encUtf16,
    encWindows1250,
    encWindows1251,
    encWindows1252,
    encWindows1253,
    encWindows1257,
    encIso8859_1,
};

QString CharEncodingName(TCharEncoding Encoding); // as written in the declaration, "UTF-8"
int CharEncodingCodePage(TCharEncoding Encoding);  // 65001

// The parser under the tree; it keeps the tree's encoding, which it does not otherwise use.
class TXmlBaumParser : public TXmlPullParser
{
public:
    TXmlBaumParser(QByteArray Document, TCharEncoding TargetEncoding)
        : TXmlPullParser(std::move(Document)), FTargetEncoding(TargetEncoding)
    {
    }
    TCharEncoding TargetEncoding() const { return FTargetEncoding; }

private:
    TCharEncoding FTargetEncoding;
};

// An XML document as a tree of elements, addressed by simple paths: element names with
// optional 1-based indexes and a final attribute step, "patient/measure[2]/@id".
class TXmlBaum
{
public:
    TXmlBaum(const QString &RootName, TCharEncoding Charset = encWindows1252);
    virtual ~TXmlBaum();
    TXmlBaum(const TXmlBaum &) = delete;
    TXmlBaum &operator=(const TXmlBaum &) = delete;

    TXmlBaumNode *RootNode() { return FRootNode; }
    const TXmlBaumNode *RootNode() const { return FRootNode; }
    TCharEncoding Charset() const { return FCharset; }
    const QString &DTDc() const { return FDTDc; }
    void SetDTDc(const QString &Value) { FDTDc = Value; }
    bool SaveProlog() const { return FSaveProlog; }
    void SetSaveProlog(bool Value) { FSaveProlog = Value; }
    bool WriteEETs() const { return FWriteEETs; }
    void SetWriteEETs(bool Value) { FWriteEETs = Value; }

    // Loading reads the document element into the root: name and attributes replaced,
    // children appended to those already there (load into a new or cleared tree). A
    // document that is not well-formed raises EXmlBaumError after what was read before the
    // error; file errors raise EFOpenError.
    void LoadFromFile(const QString &Filename);
    void LoadFromStream(QIODevice &Stream);
    void LoadFromString(const QByteArray &S);
    virtual void LoadFromParser(TXmlBaumParser &Parser);
    virtual void AfterLoad() {}

    // Saving a tree deeper than XmlMaxDepth raises EXmlBaumError (no loader would read it).
    void SaveToFile(const QString &Filename, TCharEncoding Encoding);
    virtual void SaveToStream(QIODevice &Stream, TCharEncoding Encoding);
    QByteArray SaveToString(TCharEncoding Encoding);

    // The addressed element's text or attribute's value; empty when the path does not resolve.
    QString Query(const QString &Expr) const;
    // Sets the addressed element's text or attribute, creating what is missing.
    void SetText(const QString &Expr, const QString &Text);
    void SetText(const QString &Expr, int Value);
    // The addressed element; nullptr when the path does not resolve or holds an "@".
    TXmlBaumNode *FindNode(const QString &Expr) const;
    // The addressed element when its attribute step has the value Match.
    TXmlBaumNode *FindWhere(const QString &Expr, const QString &Match, bool IgnoreCase) const;
    TXmlBaumNode *FindWhere(const QString &Expr, int Match) const;

    void Clear(const QString &RootName);
    void CopyFrom(const TXmlBaum &Source);

private:
    struct TLevel;
    void Load(TXmlBaumParser &Parser);
    void ReadElement(TXmlBaumParser &Parser, TXmlBaumNode &Node, std::deque<TLevel> &Levels, int Depth);
    void WriteElement(QString &Out, const TXmlBaumNode &Node, int Indent, TCharEncoding Encoding) const;

    std::unique_ptr<TXmlStore> FStore;
    TXmlBaumNode *FRootNode;
    TCharEncoding FCharset;
    QString FDTDc;
    bool FSaveProlog = true;
    bool FWriteEETs = true;
};
