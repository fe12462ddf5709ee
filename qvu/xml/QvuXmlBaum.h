#pragma once

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuLinkList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class QXmlStreamReader;

// A document that the parser refuses (not well-formed, wrongly encoded).
QVU_DECLARE_ERROR(EXmlBaumError, EQvuError);

// One attribute of an element.
class TAttribute : public TListNode
{
public:
    TAttribute(const QString &TheName, const QString &TheValue) : FName(TheName), FValue(TheValue) {}
    const QString &Name() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }
    const QString &Value() const { return FValue; }
    void SetValue(const QString &Value) { FValue = Value; }

private:
    QString FName;
    QString FValue;
};

// The attributes of one element in document order.
class TAttrList : public TLinkList
{
public:
    TAttribute *Node(const QString &Name) const; // the first of exactly that name, or nullptr
    TAttribute *Node(int Index) const;           // 0-based, or nullptr
    QString Value(const QString &Name) const;    // empty when absent
    QString Value(int Index) const;
    QString Name(int Index) const;
};

// An element: a name, attributes and either text or child elements (the nodes of the list).
// Appending a child clears the text; setting the text frees the children.
class TXmlBaumNode : public TLinkList
{
public:
    explicit TXmlBaumNode(const QString &Name = QString()) : FName(Name) {}

    const QString &Name() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }
    TAttrList &Attr() { return FAttr; }
    const TAttrList &Attr() const { return FAttr; }
    const QString &Text() const { return FText; }
    void SetText(const QString &Value);

    TXmlBaumNode *AddNode(const QString &Name);
    TXmlBaumNode *AddTextNode(const QString &Name, const QString &Text);
    // The Index1-th child (1-based) of exactly that name; nullptr when none or Index1 < 1.
    TXmlBaumNode *FindNode(const QString &Name, int Index1 = 1) const;
    QString SubNodeText(const QString &SubNodeName, const QString &Default = QString(), int Index1 = 1) const;
    void SetAttr(const QString &AttrName, const QString &Value);
    void SetAttr(const QString &AttrName, int Value);
    bool IsEmptyElement() const { return IsEmpty() && FText.isEmpty(); }
    // Name, copies of the attributes, and the text or deep copies of the children.
    void CopyFrom(const TXmlBaumNode &Source);

    void ListChanged(TListNode *Node, TListChange Change) override;

private:
    friend class TXmlBaum;
    QString FName;
    TAttrList FAttr;
    QString FText;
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

// Bounds of the documents the loader reads; far above what the suite writes (exchange,
// history and layout files), below what makes loading or saving run away.
// Element nesting: each level costs stack while loading and indentation while saving.
inline constexpr int XmlMaxDepth = 1000;
// Attributes of one element: the reader's duplicate check grows with their square.
inline constexpr int XmlMaxAttributes = 1000;
// Document size: the whole document is held in memory several times over while loading.
inline constexpr qint64 XmlMaxDocumentSize = 256 * 1024 * 1024;

// The pull parser under the tree: the document's parts one by one (tags, content, CDATA
// sections, comments, ...). Content is whitespace-packed while Normalize is set, and
// whitespace-only content is then skipped. External entities are never loaded. A document
// beyond the bounds above stops the parser with an error naming line and column.
class TXmlBaumParser
{
public:
    enum TPartType { ptNone, ptStartTag, ptEmptyTag, ptEndTag, ptContent, ptCData, ptComment, ptPI, ptDtd, ptEndOfDocument };
    struct TPartAttr
    {
        QString Name;
        QString Value;
    };

    TXmlBaumParser(const QByteArray &Document, TCharEncoding TargetEncoding);
    ~TXmlBaumParser();

    TCharEncoding TargetEncoding() const { return FTargetEncoding; }
    bool Normalize = true;

    // Steps to the next part; false at the end of the document or at an error.
    bool Scan();
    TPartType CurPartType() const { return FPartType; }
    const QString &CurName() const { return FName; }           // tags
    const QList<TPartAttr> &CurAttr() const { return FAttr; }  // start and empty-element tags
    const QString &CurContent() const { return FContent; }     // content and CDATA
    // After the last Scan: the parser's error, empty when the document was well-formed (or
    // held no element at all).
    QString ErrorText() const;

private:
    bool Next(); // the reader's next token (or the one held back)

    std::unique_ptr<QXmlStreamReader> FReader;
    TCharEncoding FTargetEncoding;
    bool FHeld = false;
    bool FSawElement = false;
    int FDepth = 0;
    QString FLimitError; // a bound the document exceeds, found before reading
    TPartType FPartType = ptNone;
    QString FName;
    QList<TPartAttr> FAttr;
    QString FContent;
};

// An XML document as a tree of elements, addressed by simple paths: element names with
// optional 1-based indexes and a final attribute step, "patient/measure[2]/@id".
class TXmlBaum
{
public:
    TXmlBaum(const QString &RootName, TCharEncoding Charset = encWindows1252);
    virtual ~TXmlBaum() = default;
    TXmlBaum(const TXmlBaum &) = delete;
    TXmlBaum &operator=(const TXmlBaum &) = delete;

    TXmlBaumNode *RootNode() { return &FRootNode; }
    const TXmlBaumNode *RootNode() const { return &FRootNode; }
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
    void ReadElement(TXmlBaumParser &Parser, TXmlBaumNode &Node);
    void WriteElement(QString &Out, const TXmlBaumNode &Node, int Indent, TCharEncoding Encoding) const;

    TXmlBaumNode FRootNode;
    TCharEncoding FCharset;
    QString FDTDc;
    bool FSaveProlog = true;
    bool FWriteEETs = true;
};
