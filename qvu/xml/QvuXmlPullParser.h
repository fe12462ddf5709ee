#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

// Bounds of the documents the parser reads; far above what the suite writes (exchange,
// history and layout files), below what makes loading or saving run away.
// Element nesting: each level costs stack while a tree is loaded and indentation while saved.
inline constexpr int XmlMaxDepth = 1000;
// Attributes of one element: a tag is held whole while it is read.
inline constexpr int XmlMaxAttributes = 1000;
// Document size: the whole document is held in memory, as bytes and as text (two bytes a
// character), while loading; the tree beside the text takes at most about four and a half
// bytes per byte of the document (see TXmlStore), so a load peaks below seven times its size.
inline constexpr qint64 XmlMaxDocumentSize = 256 * 1024 * 1024;
// Characters that references to the entities a document declares expand to, all together: a
// document names a few words so; a handful of nested declarations would expand to gigabytes.
inline constexpr qint64 XmlMaxEntityExpansion = 1024 * 1024;
// Entities within entities: each level costs stack while it expands.
inline constexpr int XmlMaxEntityDepth = 64;

// A non-validating XML 1.0 pull parser over a document held in memory: its parts one by one
// (tags, content, CDATA sections, comments, processing instructions, the document type
// declaration). The encoding comes from the byte order mark or the XML declaration (UTF-8
// when neither names one); line ends read as LF. Content is whitespace-packed while Normalize
// is set, and whitespace-only content is then skipped; content between two other parts is
// one part, its references resolved. Entities of the internal subset are expanded (as text:
// one holding markup is refused); external ones are never loaded and their references read
// as nothing. Work and memory are linear in the document: names, attributes and content are
// handed out as views of the document's text (or of a buffer when references or whitespace
// packing change them), valid until the next Scan; a tag's attributes are checked for
// duplicates through a hash when it has many.
// A document beyond the bounds above, or not well-formed, stops the parser with an error
// naming line and column. What follows the document element is not read.
class TXmlPullParser
{
public:
    enum TPartType { ptNone, ptStartTag, ptEmptyTag, ptEndTag, ptContent, ptCData, ptComment, ptPI, ptDtd, ptEndOfDocument };

    // The document's bytes are let go once decoded (move them in to free them then).
    explicit TXmlPullParser(QByteArray Document);
    virtual ~TXmlPullParser();
    TXmlPullParser(const TXmlPullParser &) = delete;
    TXmlPullParser &operator=(const TXmlPullParser &) = delete;

    bool Normalize = true;

    // Steps to the next part; false at the end of the document or at an error.
    bool Scan();
    TPartType CurPartType() const { return FPartType; }
    // Tags: the element's name; processing instructions: the target; the document type
    // declaration: the root's name.
    QStringView CurName() const { return FName; }
    // Start and empty-element tags: the attributes in document order.
    int CurAttrCount() const { return FAttrCount; }
    QStringView CurAttrName(int Index) const { return FAttrs[Index].Name; }
    QStringView CurAttrValue(int Index) const { return FAttrs[Index].Value; }
    // Content and CDATA sections.
    QStringView CurContent() const { return FContent; }
    // After the last Scan: the parser's error, empty when the document was well-formed as far
    // as it was read (or held no element at all).
    QString ErrorText() const;

private:
    enum TState { stProlog, stElement, stEpilog, stDone, stError };
    struct TAttr
    {
        QStringView Name;
        QStringView Value;
        qsizetype From = -1; // a value with references: where it is in FAttrText
        qsizetype Size = 0;
    };
    struct TEntity
    {
        QString Value;
        bool External = false;
        bool Expanding = false;
    };
    bool Fail(qsizetype Pos, const QString &Message);
    bool AtText(qsizetype Pos, QLatin1String Text) const;
    bool SkipSpace(qsizetype &Pos) const; // true when at least one blank was skipped
    bool ReadName(qsizetype &Pos, QStringView &Name) const;
    bool ReadQuoted(qsizetype &Pos, QStringView &Value) const;
    bool ReadExternalId(qsizetype &Pos);
    bool AppendText(QStringView Text, qsizetype DocPos, bool InAttr, int Depth, QString &Out);
    bool AppendReference(QStringView Text, qsizetype &I, qsizetype DocPos, bool InAttr, int Depth, QString &Out);
    bool ReadDeclaration();
    bool ReadStartTag();
    bool ReadEndTag();
    bool ReadContent();
    bool ReadComment();
    bool ReadPI();
    bool ReadCData();
    bool ReadDoctype();
    bool ReadMarkupDecl(qsizetype &Pos);

    QString FText; // the decoded document, line ends as LF
    qsizetype FPos = 0;
    TState FState = stProlog;
    QString FError;
    qsizetype FErrorPos = -1; // -1: line 1, column 0 (a bound found before reading)
    bool FSawDoctype = false;
    bool FUnreadDeclarations = false; // a DTD part that is not read: undeclared entities pass
    bool FStandalone = false;
    qint64 FExpanded = 0;
    QHash<QString, TEntity> FEntities;
    QList<QStringView> FOpen; // names of the open elements
    QString FScratch;         // content with references resolved
    QString FPacked;          // content whitespace-packed
    QString FAttrText;        // the current tag's attribute values with references resolved
    QSet<QStringView> FAttrNames; // the current tag's attribute names, when it has many

    TPartType FPartType = ptNone;
    QStringView FName;
    QList<TAttr> FAttrs; // the first FAttrCount are the current tag's
    int FAttrCount = 0;
    QStringView FContent;
};
