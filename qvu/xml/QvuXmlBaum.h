#pragma once

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/xml/QvuXmlPullParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

// A document that the parser refuses (not well-formed, wrongly encoded).
QVU_DECLARE_ERROR(EXmlBaumError, EQvuError);

// The attributes of one element in document order. A tree holds millions of them: their names
// and values stand one after the other in one string per element, with where each ends, so an
// attribute costs its characters and two numbers rather than an object and two strings.
class TAttrList
{
public:
    int Count() const { return int(FEnds.size() / 2); }
    bool IsEmpty() const { return FEnds.isEmpty(); }
    bool IsFilled() const { return !FEnds.isEmpty(); }
    int IndexOf(QStringView Name) const;      // the first of exactly that name, or -1
    QString Value(const QString &Name) const; // empty when absent
    QString Value(int Index) const;           // 0-based; empty when absent
    QString Name(int Index) const;
    // Views of attribute Index (0 <= Index < Count()), valid until the list changes.
    QStringView NameAt(int Index) const;
    QStringView ValueAt(int Index) const;

    void Add(QStringView Name, QStringView Value);
    void SetValue(int Index, QStringView Value);
    void Delete(int Index);
    void Clear();
    // Room for Attributes more with Chars characters of names and values in all.
    void Reserve(int Attributes, qsizetype Chars);

private:
    QString FText;
    QList<int> FEnds; // per attribute: where its name ends, where its value ends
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
    void Load(TXmlBaumParser &Parser);
    void ReadElement(TXmlBaumParser &Parser, TXmlBaumNode &Node);
    void WriteElement(QString &Out, const TXmlBaumNode &Node, int Indent, TCharEncoding Encoding) const;

    TXmlBaumNode FRootNode;
    TCharEncoding FCharset;
    QString FDTDc;
    bool FSaveProlog = true;
    bool FWriteEETs = true;
};
