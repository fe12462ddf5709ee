#pragma once

// A pull parser over QXmlStreamReader that hands out the parts of a document one by one, as
// the layout reader walks them: start tags, empty-element tags, end tags and content. Content
// is delivered with the name and attributes of the tag read just before it. While
// normalisation is on, content is trimmed of blanks, tabs, CR and LF, inner runs of them become
// one blank, and content that ends up empty is passed over; a start tag with
// xml:space="preserve" switches normalisation off (content then arrives verbatim, its line
// breaks as CR LF) and every end tag switches it on again.
//
// Documents with a DTD are refused (no entity expansion); parsing ends with the end tag of the
// root element. A document that is not well-formed sets Failed.

#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

enum TXmlPartType { ptNone, ptStartTag, ptEmptyTag, ptEndTag, ptContent };

class TXmlParser
{
public:
    explicit TXmlParser(const QString &Document);
    TXmlParser(const TXmlParser &) = delete;
    TXmlParser &operator=(const TXmlParser &) = delete;

    // The next part; false at the end of the document, after an error or after Fail.
    bool Scan();

    TXmlPartType CurPartType() const { return FPartType; }
    const QString &CurName() const { return FName; }
    const QString &CurContent() const { return FContent; }
    const QXmlStreamAttributes &CurAttr() const { return FAttr; }
    // An attribute of the current tag by its qualified name ("xml:lang"); empty when absent.
    QString Attr(const QString &Name) const;
    bool HasAttr(const QString &Name) const;

    bool Normalize() const { return FNormalize; }
    void SetNormalize(bool Value) { FNormalize = Value; }

    // Stops the parse as failed (a reader found the document unacceptable).
    void Fail() { FFailed = true; }
    bool Failed() const { return FFailed; }

private:
    bool NextToken();

    QString FDocument;
    QXmlStreamReader FReader;
    TXmlPartType FPartType = ptNone;
    QString FName;
    QString FContent;
    QXmlStreamAttributes FAttr;
    bool FNormalize = true;
    bool FFailed = false;
    bool FDone = false;
    bool FSkipEnd = false; // the end element that follows an empty-element tag
    int FDepth = 0;
    // A token read ahead while collecting content.
    bool FPending = false;
};
