/*
 * Loads an xlsx workbook into the TExcelWrapper model, going from zip parts through a bounded XML
 * reader to sheets of cells. The relationship parts name the workbook, style, text and sheet
 * parts. Styles and shared texts must be in memory before the sheets are read, because cells refer
 * to both by index. TReader holds these tables together with the running counts that bound the
 * work across the workbook. Trouble that makes the file unreadable ends in an exception, so a
 * caller gets a complete workbook or none.
 */
#include "qvu/export/QvuExcelReader.h"
#include "qvu/export/QvuExcelModel.h"

#include "qvu/core/QvuDateTime.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <unzip.h>

#include <array>
#include <cmath>

using namespace QvuExcelModel;

namespace {

// The functions here report failure through this one exception and not through return values.
// Being noreturn, it lets callers go on after a check without an else branch.
[[noreturn]] void Fail(const QString &fileName, const QString &reason)
{
    // Both texts go into one arg() call, so a percent sign followed by a digit in the file name is
    // not taken for a place marker.
    throw EExcelAutomationError(QStringLiteral("Excel: %1 cannot be read: %2").arg(fileName, reason));
}

// The parts of a zip archive, each unpacked whole up to a size limit, and all of them together
// up to another.
class TZipParts
{
public:
    // Both limits are in bytes. The archive stays open for the life of the object, as parts are
    // fetched one at a time while the workbook is being read.
    TZipParts(const QString &fileName, qint64 maxPartSize, qint64 maxTotalSize)
        : FName(fileName), FMax(maxPartSize), FMaxTotal(maxTotalSize)
    {
        FZip = unzOpen64(QFile::encodeName(fileName).constData());
        if (!FZip)
            Fail(FName, QStringLiteral("not a workbook file (no zip archive)"));
    }
    // When the constructor throws, this does not run, so a null handle never arrives here.
    ~TZipParts() { unzClose(FZip); }
    TZipParts(const TZipParts &) = delete;
    TZipParts &operator=(const TZipParts &) = delete;

    // The part's bytes; an empty result and *found false when the archive has no such part.
    QByteArray Read(const QString &part, bool *found = nullptr)
    {
        // The pointer also decides how a missing part is treated: with it the caller learns of the
        // absence and goes on, without it the absence is an error.
        if (found)
            *found = false;
        // Part names compare without regard to case.
        if (unzLocateFile(FZip, part.toUtf8().constData(), 2) != UNZ_OK) {
            if (!found)
                Fail(FName, QStringLiteral("the part %1 is missing").arg(part));
            return QByteArray();
        }
        if (found)
            *found = true;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            Fail(FName, QStringLiteral("the archive is damaged"));
        // Bit 0 of a zip entry's flags marks it as encrypted, and no password is passed when the
        // part is opened below.
        if (info.flag & 1)
            Fail(FName, QStringLiteral("the part %1 is encrypted").arg(part));
        // The size is unsigned in the archive, so a huge value can turn negative in the cast; the
        // second test catches that.
        if (qint64(info.uncompressed_size) > FMax || qint64(info.uncompressed_size) < 0)
            TooLarge(part);
        // Subtracting on the limit's side keeps the comparison from overflowing. FTotal never
        // passes FMaxTotal, because the loop below checks each block before it is added.
        if (qint64(info.uncompressed_size) > FMaxTotal - FTotal)
            TotalTooLarge(part);
        if (unzOpenCurrentFile(FZip) != UNZ_OK)
            Fail(FName, QStringLiteral("the part %1 cannot be unpacked").arg(part));
        QByteArray data;
        data.reserve(qsizetype(info.uncompressed_size));
        // The stated size is not trusted: the unpacked bytes are counted.
        char buffer[65536];
        int n;
        while ((n = unzReadCurrentFile(FZip, buffer, sizeof buffer)) > 0) {
            // Checked before the block is appended, so the result never grows past either limit.
            // FTotal still holds the earlier parts alone here, hence the sum of three values.
            if (data.size() + n > FMax || FTotal + data.size() + n > FMaxTotal) {
                unzCloseCurrentFile(FZip);
                if (data.size() + n > FMax)
                    TooLarge(part);
                TotalTooLarge(part);
            }
            data.append(buffer, n);
        }
        // Closing a fully read entry also reports a checksum mismatch, so the result has to be
        // examined even when the reading itself went well.
        const int closed = unzCloseCurrentFile(FZip);
        if (n < 0 || closed != UNZ_OK)
            Fail(FName, QStringLiteral("the part %1 is damaged").arg(part));
        // Counted once the part has been read completely. Reading the same part twice counts it
        // twice.
        FTotal += data.size();
        return data;
    }

private:
    // Shifting by 20 bits turns bytes into whole MiB: 268435456 bytes are shown as 256.
    [[noreturn]] void TooLarge(const QString &part)
    {
        Fail(FName, QStringLiteral("the part %1 unpacks to more than %2 MiB").arg(part).arg(FMax >> 20));
    }
    [[noreturn]] void TotalTooLarge(const QString &part)
    {
        Fail(FName, QStringLiteral("the workbook unpacks to more than %1 MiB in all (at the part %2)").arg(FMaxTotal >> 20).arg(part));
    }

    QString FName;
    qint64 FMax;
    qint64 FMaxTotal;
    qint64 FTotal = 0; // unpacked so far
    unzFile FZip = nullptr;
};

// An XML reader that refuses document type declarations (and with them every entity). It reads
// the part through a device, so the text is decoded as far as it is parsed: a part refused at
// its first elements is not decoded whole first.
class TXml : public QXmlStreamReader
{
public:
    // MaxElements: the start tags the part may hold (the file's size bounds them, as it
    // bounds cells and shared strings).
    TXml(const QByteArray &data, const QString &fileName, const QString &part, qint64 maxElements)
        : FData(data), FName(fileName), FPart(part), FMaxElements(maxElements)
    {
        // The buffer points at this object's own FData and the reader at its own FDevice, which is
        // why copying is disabled below.
        FDevice.setBuffer(&FData);
        FDevice.open(QIODevice::ReadOnly);
        setDevice(&FDevice);
    }
    TXml(const TXml &) = delete;
    TXml &operator=(const TXml &) = delete;
    bool Next()
    {
        // The class's loops and its callers advance through this method, since a direct readNext()
        // would bypass the counts and checks. It returns false at the end of the document; damaged
        // XML throws, so a finished loop means the part was read to its end.
        readNext();
        if (tokenType() == DTD)
            Fail(FName, QStringLiteral("the part %1 holds a document type declaration").arg(FPart));
        if (tokenType() == StartElement) {
            // This count only grows, over the whole part, whereas FDepth falls again with each end
            // tag and so measures the elements open at the moment.
            if (++FElements > FMaxElements)
                Fail(FName, QStringLiteral("the part %1 holds more elements than the workbook's size allows").arg(FPart));
            if (++FDepth > MaxXlsxDepth)
                Fail(FName, QStringLiteral("the part %1 is nested deeper than %2 levels").arg(FPart).arg(MaxXlsxDepth));
        } else if (tokenType() == EndElement) {
            --FDepth;
        }
        if (hasError())
            Damaged();
        return !atEnd();
    }
    // A missing attribute and an empty one both give an empty string. Where the difference
    // matters, callers ask hasAttribute() as well.
    QString Attr(QLatin1String name) const { return attributes().value(name).toString(); }
    // The relationship id (r:id) of the element.
    QString RelId() const
    {
        // The prefix may differ between files, so the test is for some namespace. An unprefixed
        // attribute has none, which tells a plain id from a relationship id.
        for (const QXmlStreamAttribute &a : attributes())
            if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                return a.value().toString();
        return QString();
    }
    // The text of the current element with that of its children, up to its end tag. Read
    // element by element, so the bounds hold inside it as well.
    QString Text()
    {
        // The reader must stand on the element's start tag. Afterwards it stands on the matching
        // end tag, so the attributes have to be fetched before the call.
        QString text;
        for (int depth = 1; depth > 0 && Next();) {
            if (isStartElement())
                ++depth;
            else if (isEndElement())
                --depth;
            else if (isCharacters() || isEntityReference())
                text += this->text();
        }
        return text;
    }
    // Passes over the current element up to its end tag.
    void Skip()
    {
        // The count starts at 1 for the element already entered. Its end tag is consumed here, so
        // a caller that keeps its own depth or path must account for it.
        for (int depth = 1; depth > 0 && Next();) {
            if (isStartElement())
                ++depth;
            else if (isEndElement())
                --depth;
        }
    }
    [[noreturn]] void Damaged() const
    {
        Fail(FName, QStringLiteral("the part %1 is no valid XML (%2)").arg(FPart, errorString()));
    }

private:
    QByteArray FData;
    QBuffer FDevice;
    QString FName, FPart;
    qint64 FMaxElements;
    qint64 FElements = 0;
    int FDepth = 0;
};

// An empty value counts as true because a bare element such as b without a val attribute switches
// the property on. Where an absent attribute means false, as for date1904 and customHeight, the
// caller has to test for its presence too.
bool IsTrue(const QString &v)
{
    return v.isEmpty() || v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Characters written as _xHHHH_ (control characters, and the underscore before such a text).
QString Unescape(const QString &text)
{
    // Most texts hold no escape and are returned without being rebuilt.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters long, so index i + 6 must still exist. In "_x000D_" the
        // digits at 2 to 5 give 13, a carriage return.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') && text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                // Together with the loop's own step this passes the closing underscore, so decoded
                // output is not scanned again: "_x005F_x000D_" becomes the literal text "_x000D_".
                // Without valid hex digits the underscore is copied as it stands.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of a string item (si, is) the reader stands on: plain text or rich-text runs
// joined; phonetic guides left out.
QString ReadStringItem(TXml &r)
{
    // Text() and Skip() consume the end tags of their elements, so depth counts just the item
    // itself and wrappers such as a run. It reaches 0 at the item's own end tag, where the reader
    // is left.
    QString text;
    int depth = 1;
    while (depth > 0 && r.Next()) {
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("rPh") || r.name() == QLatin1String("phoneticPr"))
                r.Skip();
            else if (r.name() == QLatin1String("t"))
                text += r.Text();
            else
                ++depth;
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    return Unescape(text);
}

// "B12" -> column 2, row 12.
bool ParseRef(QStringView ref, int &col, int &row)
{
    // Both outputs are written even when the result is false, so callers must not use them then.
    // Dollar signs before the letters and before the digits are passed over.
    qsizetype i = 0;
    col = 0;
    while (i < ref.size() && ref[i] == QLatin1Char('$'))
        ++i;
    // Letters are digits of base 26 without a zero: "AB" gives 1, then 1 * 26 + 2 = 28. The loop
    // stops once the value passes MaxCols, which keeps a long run of letters from overflowing.
    for (; i < ref.size() && ref[i].isLetter() && col <= MaxCols; ++i)
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    if (i < ref.size() && ref[i] == QLatin1Char('$'))
        ++i;
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    // A reference without letters leaves col at 0 and fails here, as does one with anything but a
    // number after the letters.
    return ok && col >= 1 && col <= MaxCols && row >= 1 && row <= MaxRows;
}

// A reference without a colon is an area of one cell, so "B2" gives column 2 to 2 and row 2 to 2.
// Corners in reverse order, as in "C3:A1", are refused, and the area may be partly filled when the
// result is false.
bool ParseArea(const QString &ref, TExcelRange &area)
{
    const qsizetype colon = ref.indexOf(QLatin1Char(':'));
    const QStringView first = QStringView(ref).left(colon < 0 ? ref.size() : colon);
    const QStringView last = colon < 0 ? first : QStringView(ref).mid(colon + 1);
    return ParseRef(first, area.StartCol, area.StartRow) && ParseRef(last, area.EndCol, area.EndRow)
        && area.StartCol <= area.EndCol && area.StartRow <= area.EndRow;
}

// "FF00AA11" (alpha, red, green, blue) -> RGB; -1 when there is none.
qint64 ColorOf(const TXml &r)
{
    // Colours given by theme or index have no rgb attribute and so count as none. The last six
    // digits drop the alpha: "FF00AA11" becomes hex 00AA11, which is 43537.
    const QString rgb = r.Attr(QLatin1String("rgb"));
    bool ok = false;
    const qint64 value = rgb.right(6).toLongLong(&ok, 16);
    return rgb.size() >= 6 && ok ? value : -1;
}

// Line patterns are reduced to a weight, with 0 for no border. Styles not named here, such as
// "dashed" or "dotted", come out as thin, while "mediumDashed" is caught by its beginning.
int BorderWeight(const QString &style)
{
    if (style.isEmpty() || style == QLatin1String("none"))
        return 0;
    if (style == QLatin1String("hair"))
        return xlHairline;
    if (style == QLatin1String("thick") || style == QLatin1String("double"))
        return xlThick;
    if (style.startsWith(QLatin1String("medium")) || style == QLatin1String("slantDashDot"))
        return xlMedium;
    return xlThin;
}

// An absent or unknown name gives 0, which stands for no alignment set; "general" falls under this
// too.
int HorzAlignOf(const QString &a)
{
    static const QHash<QString, int> map = {
        {QStringLiteral("left"), xlLeft}, {QStringLiteral("center"), xlCenter}, {QStringLiteral("right"), xlRight},
        {QStringLiteral("fill"), xlFill}, {QStringLiteral("justify"), xlJustify},
        {QStringLiteral("centerContinuous"), xlCenterAcrossSelection}, {QStringLiteral("distributed"), xlDistributed}};
    return map.value(a, 0);
}

int VertAlignOf(const QString &a)
{
    static const QHash<QString, int> map = {
        {QStringLiteral("top"), xlTop}, {QStringLiteral("center"), xlCenter}, {QStringLiteral("bottom"), xlBottom},
        {QStringLiteral("justify"), xlJustify}, {QStringLiteral("distributed"), xlDistributed}};
    return map.value(a, 0);
}

// A lookup for an unknown id yields a default relation. Its empty Type matches none of the kinds
// tested for, so such an entry is passed over without a separate check.
struct TRelation
{
    QString Type; // the last segment of the relationship type: "worksheet", "styles", "hyperlink"
    QString Target; // a part name, or the address of an external target
    bool External = false;
};

// "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels"
QString RelsPartOf(const QString &part)
{
    // Without a slash lastIndexOf gives -1, the folder comes out empty and the name whole:
    // "workbook.xml" becomes "_rels/workbook.xml.rels".
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// A relationship target taken relative to the folder of the part that names it.
QString ResolvePart(const QString &source, const QString &target)
{
    // For the source "xl/worksheets/sheet1.xml" the target "../tables/t.xml" becomes
    // "xl/tables/t.xml". A target with a leading slash starts at the archive's root, and the
    // result has no leading slash, as the part names looked up in the archive have none.
    QString path = QUrl::fromPercentEncoding(target.toUtf8());
    if (!path.startsWith(QLatin1Char('/')))
        path = source.left(source.lastIndexOf(QLatin1Char('/')) + 1) + path;
    QStringList parts;
    for (const QString &p : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) // above the archive's root stays at the root
                parts.removeLast();
        }
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

// An instance serves a single Read(): the tables, the cell count and the unpacked total accumulate
// and are not reset.
class TReader
{
public:
    // The bound on items derives from the size of the packed file, so a small archive cannot claim
    // an enormous number of cells, texts or elements.
    TReader(const QString &fileName, qint64 maxPartSize, qint64 maxTotalSize)
        : FName(fileName), FZip(fileName, maxPartSize, maxTotalSize), FMaxItems(XlsxMaxItems(QFileInfo(fileName).size()))
    {
    }

    std::unique_ptr<TExcelWrapper::TWorkbook> Read()
    {
        // The usual name serves as the fallback when the root relationships are absent or name no
        // workbook.
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        for (const TRelation &rel : Relations(QString()))
            if (rel.Type == QLatin1String("officeDocument") && !rel.External)
                workbookPart = rel.Target;
        const QHash<QString, TRelation> rels = Relations(workbookPart);
        // The hash has no fixed order, which does no harm as styles and shared texts do not depend
        // on each other. Both must be complete before the first ReadSheet().
        for (const TRelation &rel : rels) {
            if (rel.Type == QLatin1String("styles"))
                ReadStyles(rel.Target);
            else if (rel.Type == QLatin1String("sharedStrings"))
                ReadSharedStrings(rel.Target);
        }
        // ReadCell() falls back on the first style, so there has to be one even in a workbook
        // without a style part.
        if (FStyles.empty())
            FStyles.emplace_back();
        // Worked out once per style instead of once per cell. Both vectors run parallel to
        // FStyles, so no style may be added after this loop.
        for (const TCellStyle &style : FStyles) {
            FPlainStyle.push_back(style.IsDefault());
            FDateStyle.push_back(IsDateFormat(style.NumberFormat));
        }

        auto book = std::make_unique<TExcelWrapper::TWorkbook>();
        // Missing here is an error, since no found flag is passed. The element bound is four times
        // the item bound, as one item can take several elements.
        TXml r(FZip.Read(workbookPart), FName, workbookPart, 4 * FMaxItems);
        std::vector<std::pair<QString, QString>> sheets; // name, part
        while (r.Next()) {
            if (!r.isStartElement())
                continue;
            if (r.name() == QLatin1String("workbookPr")) {
                // IsTrue() takes an empty value as true, hence the test that the attribute is
                // there at all.
                FDate1904 = r.attributes().hasAttribute(QLatin1String("date1904")) && IsTrue(r.Attr(QLatin1String("date1904")));
            } else if (r.name() == QLatin1String("sheet")) {
                const TRelation rel = rels.value(r.RelId());
                // Chart and dialog sheets are no worksheets.
                if (rel.Type == QLatin1String("worksheet") && !rel.External)
                    sheets.emplace_back(r.Attr(QLatin1String("name")), rel.Target);
            }
        }
        if (sheets.empty())
            Fail(FName, QStringLiteral("it holds no worksheet"));
        // Sheets are read after the workbook part has been parsed to its end, so the date system
        // is known before any cell is converted. Their order is that of the workbook part.
        for (const auto &[name, part] : sheets) {
            auto sheet = std::make_unique<TExcelWrapper::TSheet>();
            sheet->Name = name;
            ReadSheet(part, *sheet);
            book->Sheets.push_back(std::move(sheet));
        }
        // A plain pointer to a sheet the book owns. There is at least one, as an empty list was
        // refused above.
        book->Active = book->Sheets.front().get();
        return book;
    }

private:
    QHash<QString, TRelation> Relations(const QString &part)
    {
        // A part without relationships has no such file, which is normal and gives an empty table.
        // An empty part name stands for the archive's root.
        QHash<QString, TRelation> result;
        bool found = false;
        const QString relsPart = part.isEmpty() ? QStringLiteral("_rels/.rels") : RelsPartOf(part);
        const QByteArray data = FZip.Read(relsPart, &found);
        if (!found)
            return result;
        TXml r(data, FName, relsPart, 4 * FMaxItems);
        while (r.Next()) {
            if (!r.isStartElement() || r.name() != QLatin1String("Relationship"))
                continue;
            TRelation rel;
            const QString type = r.Attr(QLatin1String("Type"));
            // Comparing the last segment alone makes the kinds independent of the namespace
            // address in front of it. Without a slash the whole text is kept.
            rel.Type = type.mid(type.lastIndexOf(QLatin1Char('/')) + 1);
            rel.External = r.Attr(QLatin1String("TargetMode")) == QLatin1String("External");
            const QString target = r.Attr(QLatin1String("Target"));
            // External targets are addresses and stay as written. The root's own targets are
            // resolved against "/", which leaves them relative to the top of the archive.
            rel.Target = rel.External ? target : ResolvePart(part.isEmpty() ? QStringLiteral("/") : part, target);
            // If an id occurs twice, the later entry replaces the earlier one.
            result.insert(r.Attr(QLatin1String("Id")), rel);
        }
        return result;
    }

    void ReadSharedStrings(const QString &part)
    {
        TXml r(FZip.Read(part), FName, part, 4 * FMaxItems);
        // Cells name these texts by position, so an empty item has to be stored as well; leaving
        // one out would shift the texts after it.
        while (r.Next())
            if (r.isStartElement() && r.name() == QLatin1String("si")) {
                if (qint64(FShared.size()) >= FMaxItems)
                    Fail(FName, QStringLiteral("the workbook holds more shared strings than its size allows"));
                FShared.push_back(ReadStringItem(r));
            }
    }

    void ReadStyles(const QString &part)
    {
        // The tables are gathered first and joined at the end, since a cell format names its font,
        // fill and border by index.
        struct TFont
        {
            bool Bold = false, Italic = false, Underline = false;
            double Size = 0;
            QString Name;
            qint64 Color = -1;
        };
        struct TXf
        {
            int NumFmt = 0, Font = 0, Fill = 0, Border = 0;
            int HAlign = 0, VAlign = 0;
            int Rotation = -1; // -1: none
        };
        QHash<int, QString> numFmts;
        std::vector<TFont> fonts;
        std::vector<qint64> fills;
        std::vector<std::array<int, 4>> borders;
        std::vector<TXf> xfs;

        TXml r(FZip.Read(part), FName, part, 4 * FMaxItems);
        // The path from the root tells apart elements of the same name: an xf under cellStyleXfs
        // or a font under dxfs must not enter the tables, or the indices would shift.
        QStringList path;
        while (r.Next()) {
            if (r.isEndElement()) {
                path.removeLast();
                continue;
            }
            if (!r.isStartElement())
                continue;
            path << r.name().toString();
            const QString p = path.join(QLatin1Char('/'));
            const QString val = r.Attr(QLatin1String("val"));
            if (p == QLatin1String("styleSheet/numFmts/numFmt")) {
                numFmts.insert(r.Attr(QLatin1String("numFmtId")).toInt(), r.Attr(QLatin1String("formatCode")));
            } else if (p == QLatin1String("styleSheet/fonts/font")) {
                fonts.emplace_back();
            } else if (p.startsWith(QLatin1String("styleSheet/fonts/font/")) && !fonts.empty()) {
                // The properties follow their font element, so they belong to the last font added.
                // An underline element without a value means a single line, hence the comparison
                // with "none" instead of IsTrue().
                TFont &f = fonts.back();
                const QStringView tag = r.name();
                if (tag == QLatin1String("b"))
                    f.Bold = IsTrue(val);
                else if (tag == QLatin1String("i"))
                    f.Italic = IsTrue(val);
                else if (tag == QLatin1String("u"))
                    f.Underline = val != QLatin1String("none");
                else if (tag == QLatin1String("sz"))
                    f.Size = val.toDouble();
                else if (tag == QLatin1String("name"))
                    f.Name = val;
                else if (tag == QLatin1String("color"))
                    f.Color = ColorOf(r);
            } else if (p == QLatin1String("styleSheet/fills/fill")) {
                // Added with no colour before its content is seen, so a fill without a usable
                // colour still keeps its index.
                fills.push_back(-1);
            } else if (p == QLatin1String("styleSheet/fills/fill/patternFill/fgColor") && !fills.empty()) {
                fills.back() = ColorOf(r);
            } else if (p == QLatin1String("styleSheet/fills/fill/patternFill") && !fills.empty()) {
                // In a solid pattern the foreground colour is what shows over the whole cell, so
                // the branch above may read it. For other patterns the colours inside are passed
                // over and -1 remains.
                if (r.Attr(QLatin1String("patternType")) != QLatin1String("solid")) {
                    r.Skip(); // no fill colour; its end tag is consumed
                    path.removeLast();
                }
            } else if (p == QLatin1String("styleSheet/borders/border")) {
                // The four weights stand in the order top, right, bottom, left, the same as in the
                // edges table below.
                borders.push_back({0, 0, 0, 0});
            } else if (p.startsWith(QLatin1String("styleSheet/borders/border/")) && path.size() == 4 && !borders.empty()) {
                // A path of four names admits direct children of the border only, not the colour
                // elements inside them. Diagonals match no edge name and are dropped.
                static const char *const edges[] = {"top", "right", "bottom", "left"};
                for (int e = 0; e < 4; ++e)
                    if (r.name() == QLatin1String(edges[e]))
                        borders.back()[e] = BorderWeight(r.Attr(QLatin1String("style")));
            } else if (p == QLatin1String("styleSheet/cellXfs/xf")) {
                // An index that is absent reads as 0 and so names the first entry of its table.
                TXf xf;
                xf.NumFmt = r.Attr(QLatin1String("numFmtId")).toInt();
                xf.Font = r.Attr(QLatin1String("fontId")).toInt();
                xf.Fill = r.Attr(QLatin1String("fillId")).toInt();
                xf.Border = r.Attr(QLatin1String("borderId")).toInt();
                xfs.push_back(xf);
            } else if (p == QLatin1String("styleSheet/cellXfs/xf/alignment") && !xfs.empty()) {
                TXf &xf = xfs.back();
                xf.HAlign = HorzAlignOf(r.Attr(QLatin1String("horizontal")));
                xf.VAlign = VertAlignOf(r.Attr(QLatin1String("vertical")));
                if (r.attributes().hasAttribute(QLatin1String("textRotation")))
                    xf.Rotation = r.Attr(QLatin1String("textRotation")).toInt();
            }
        }

        // Font properties count where they differ from the workbook's default font.
        const TFont base = fonts.empty() ? TFont() : fonts.front();
        // Positions are kept, because a cell's s attribute is an index into this list.
        for (const TXf &xf : xfs) {
            TCellStyle s;
            // A format spelled out in the file takes precedence over the built-in one of the same
            // number.
            s.NumberFormat = numFmts.contains(xf.NumFmt) ? numFmts.value(xf.NumFmt) : BuiltInNumberFormat(xf.NumFmt);
            // General is stored as an empty format, so it is the same as having none.
            if (s.NumberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                s.NumberFormat.clear();
            // An index outside its table leaves the defaults in place instead of failing; fill and
            // border are treated alike.
            if (xf.Font >= 0 && xf.Font < int(fonts.size())) {
                const TFont &f = fonts[size_t(xf.Font)];
                s.Bold = f.Bold;
                s.Italic = f.Italic;
                s.Underline = f.Underline;
                // With a default font of size 11, a font of size 11 leaves FontSize unset and one
                // of 14 is recorded. The name is handled the same way, the colour is taken over
                // regardless of the default.
                if (f.Size > 0 && f.Size != base.Size)
                    s.FontSize = f.Size;
                if (!f.Name.isEmpty() && f.Name != base.Name)
                    s.FontName = f.Name;
                s.FontColor = f.Color;
            }
            if (xf.Fill >= 0 && xf.Fill < int(fills.size()))
                s.Fill = fills[size_t(xf.Fill)];
            if (xf.Border >= 0 && xf.Border < int(borders.size()))
                for (int e = 0; e < 4; ++e)
                    s.Border[e] = borders[size_t(xf.Border)][size_t(e)];
            s.HAlign = xf.HAlign;
            s.VAlign = xf.VAlign;
            if (xf.Rotation > 0) {
                s.HasRotation = true;
                // The file counts 1 to 90 as degrees upwards and 91 to 180 as downwards, so 45
                // stays 45 and 135 becomes -45. The value 255 means letters stacked vertically.
                s.Rotation = xf.Rotation == 255 ? int(xlVertical) : xf.Rotation <= 90 ? xf.Rotation : 90 - xf.Rotation;
            }
            FStyles.push_back(s);
        }
    }

    // A number shown as a date becomes the date (a whole day) or date-time it stands for.
    QVariant DateOrNumber(double serial) const
    {
        // The 1904 date system starts 1462 days later than the 1900 one, so day 0 there is day
        // 1462 here.
        if (FDate1904)
            serial += 1462;
        // Written as a negated range so that a NaN is also returned as a number. The upper bound
        // is the day after the last day of the year 9999.
        if (!(serial >= 0 && serial < 2958466))
            return serial;
        const TDateTime value = serial;
        // A serial of 45000 has no fraction and gives a date; 45000.5 gives a date-time at noon.
        if (value == std::floor(value))
            return DateTimeToQDate(value);
        return QDateTime(DateTimeToQDate(value), DateTimeToQTime(value), Qt::UTC);
    }

    void ReadCell(TXml &r, TExcelWrapper::TSheet &sheet, int row, int &lastCol)
    {
        // Cells count even if they turn out empty and are not stored, so the bound holds for the
        // work done and not just for what is kept.
        if (++FCells > FMaxItems)
            Fail(FName, QStringLiteral("the workbook holds more cells than its size allows"));
        int col = 0, ignored = 0;
        const QString ref = r.Attr(QLatin1String("r"));
        // A cell without a reference follows the one before it; lastCol is 0 at the start of a
        // row, which gives column 1. Where there is a reference, its row number is ignored in
        // favour of the enclosing row's.
        if (ref.isEmpty())
            col = lastCol + 1;
        else if (!ParseRef(ref, col, ignored))
            Fail(FName, QStringLiteral("the cell reference %1 is invalid").arg(ref));
        // ParseRef() has already bounded explicit references; this catches a cell counted on past
        // the last column.
        if (col > MaxCols)
            Fail(FName, QStringLiteral("a cell lies outside the sheet"));
        lastCol = col;
        const int styleIndex = r.Attr(QLatin1String("s")).toInt();
        // This must stay a reference into FStyles, because its address is used further down to
        // find the entries in FPlainStyle and FDateStyle. An index out of range takes the first
        // style.
        const TCellStyle &style = styleIndex >= 0 && styleIndex < int(FStyles.size()) ? FStyles[size_t(styleIndex)] : FStyles.front();
        const QString type = r.Attr(QLatin1String("t"));
        QString value, formula;
        bool hasValue = false;
        // Child elements are consumed whole inside the loop, so the end tag it stops at is this
        // cell's own.
        while (r.Next() && !(r.isEndElement() && r.name() == QLatin1String("c"))) {
            if (!r.isStartElement())
                continue;
            if (r.name() == QLatin1String("v")) {
                value = r.Text();
                hasValue = true;
            } else if (r.name() == QLatin1String("is")) {
                value = ReadStringItem(r);
                hasValue = true;
            } else if (r.name() == QLatin1String("f")) {
                // Shared formulas are kept only in the cell that spells them out; array
                // formulas are not kept (their last results are).
                const QString kind = r.Attr(QLatin1String("t"));
                // Text() moves the reader off the start tag, which is why the kind was fetched
                // before it.
                const QString text = r.Text();
                if (kind != QLatin1String("array"))
                    formula = text;
            } else {
                r.Skip();
            }
        }

        QVariant v;
        if (hasValue) {
            if (type == QLatin1String("s")) {
                bool ok = false;
                const qsizetype index = value.toLongLong(&ok);
                // A wrong index stops the reading, unlike a wrong style index, since falling back
                // would put a different text in the cell.
                if (!ok || index < 0 || size_t(index) >= FShared.size())
                    Fail(FName, QStringLiteral("cell %1 names a text that does not exist").arg(ExcelCellRef(col, row)));
                // Shared and inline texts were unescaped by ReadStringItem() already. Unescaping
                // them again would turn a text that literally reads "_x000D_" into a control
                // character.
                v = FShared[size_t(index)];
            } else if (type == QLatin1String("inlineStr")) {
                v = value;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                v = Unescape(value);
            } else if (type == QLatin1String("b")) {
                // An empty value would pass IsTrue(), so it is ruled out here and gives false.
                v = IsTrue(value) && !value.isEmpty();
            } else if (type == QLatin1String("d")) {
                QDateTime dt = QDateTime::fromString(value, Qt::ISODateWithMs);
                if (!dt.isValid())
                    Fail(FName, QStringLiteral("cell %1 holds an invalid date").arg(ExcelCellRef(col, row)));
                // A time of midnight gives a plain date, in line with DateOrNumber(). Otherwise
                // the date and time are taken as written and labelled UTC.
                v = dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(QDateTime(dt.date(), dt.time(), Qt::UTC));
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double d = value.toDouble(&ok);
                if (!ok)
                    Fail(FName, QStringLiteral("cell %1 holds no number").arg(ExcelCellRef(col, row)));
                // The format decides whether a number is a date, as the file stores both in the
                // same way. The subtraction yields the style's index.
                v = FDateStyle[size_t(&style - FStyles.data())] ? DateOrNumber(d) : QVariant(d);
            }
            // An empty text without a formula counts as no value, so the test below can drop the
            // cell.
            if (v.typeId() == QMetaType::QString && v.toString().isEmpty() && formula.isEmpty())
                v = QVariant();
        }
        // Nothing is stored for a cell without value, formula or format. An empty cell with a
        // format is kept, so its fill or border is not lost.
        if (!v.isValid() && formula.isEmpty() && FPlainStyle[size_t(&style - FStyles.data())])
            return;
        TCell &cell = sheet.At(col, row);
        cell.Value = v;
        cell.Style = style;
        cell.Formula = formula;
    }

    void ReadSheet(const QString &part, TExcelWrapper::TSheet &sheet)
    {
        struct TLink
        {
            QString Ref, RelId, Location;
        };
        std::vector<TLink> links;
        TXml r(FZip.Read(part), FName, part, 4 * FMaxItems);
        // Row 0 means that no row has begun yet, which the check on cells below relies on.
        int row = 0, lastCol = 0;
        while (r.Next()) {
            if (!r.isStartElement())
                continue;
            const QStringView tag = r.name();
            if (tag == QLatin1String("row")) {
                const QString n = r.Attr(QLatin1String("r"));
                // A row without a number follows the one before it. A number that cannot be parsed
                // becomes 0 and is refused by the next check.
                row = n.isEmpty() ? row + 1 : n.toInt();
                if (row < 1 || row > MaxRows)
                    Fail(FName, QStringLiteral("a row lies outside the sheet"));
                lastCol = 0;
                // Heights are recorded just where the row says they were set explicitly. The
                // presence test is needed because IsTrue() accepts an empty value.
                if (IsTrue(r.Attr(QLatin1String("customHeight"))) && r.attributes().hasAttribute(QLatin1String("customHeight")))
                    sheet.RowHeights[row] = r.Attr(QLatin1String("ht")).toDouble();
            } else if (tag == QLatin1String("c")) {
                if (row < 1)
                    Fail(FName, QStringLiteral("a cell lies outside any row"));
                ReadCell(r, sheet, row, lastCol);
            } else if (tag == QLatin1String("col")) {
                if (!r.attributes().hasAttribute(QLatin1String("width")))
                    continue;
                // One element covers a span: min 3 and max 5 set columns 3, 4 and 5. The clamping
                // keeps the loop within the sheet, and a missing max reads as 0 and sets nothing.
                const int first = std::max(1, r.Attr(QLatin1String("min")).toInt());
                const int last = std::min(MaxCols, r.Attr(QLatin1String("max")).toInt());
                const double width = ModelWidth(r.Attr(QLatin1String("width")).toDouble());
                for (int c = first; c <= last; ++c)
                    sheet.ColWidths[c] = width;
            } else if (tag == QLatin1String("mergeCell")) {
                TExcelRange area;
                // An area of a single cell merges nothing and is left out, as is one that cannot
                // be parsed.
                if (ParseArea(r.Attr(QLatin1String("ref")), area) && (area.StartCol != area.EndCol || area.StartRow != area.EndRow))
                    sheet.Merged.push_back(area);
            } else if (tag == QLatin1String("hyperlink")) {
                // Set aside until the sheet has been read, as the addresses stand in the sheet's
                // relationship part, which is opened only when there are links.
                links.push_back({r.Attr(QLatin1String("ref")), r.RelId(), r.Attr(QLatin1String("location"))});
            } else if (tag == QLatin1String("autoFilter")) {
                ReadFilter(r, sheet.Filter);
            }
        }

        if (links.empty())
            return;
        const QHash<QString, TRelation> rels = Relations(part);
        for (const TLink &link : links) {
            TExcelRange area;
            if (!ParseArea(link.Ref, area))
                continue;
            // A link over an area belongs to its first cell here.
            TCell &cell = sheet.At(area.StartCol, area.StartRow);
            // An unknown relationship id gives an empty target. A link within the workbook has no
            // id and carries its place in LinkLocation.
            cell.LinkTarget = link.RelId.isEmpty() ? QString() : rels.value(link.RelId).Target;
            cell.LinkLocation = link.Location;
            // At() may have added the cell just for this link. If neither target nor location came
            // of it and the cell holds nothing else, it is taken out again; the key is row first,
            // then column.
            if (!cell.HasLink() && cell.IsBare())
                sheet.Cells.erase({area.StartRow, area.StartCol});
        }
    }

    // The auto filter with one criterion on one column, as the wrapper sets it.
    void ReadFilter(TXml &r, TFilter &filter)
    {
        if (!ParseArea(r.Attr(QLatin1String("ref")), filter.Area))
            return;
        filter.On = true;
        int criteria = 0;
        while (r.Next() && !(r.isEndElement() && r.name() == QLatin1String("autoFilter"))) {
            if (!r.isStartElement())
                continue;
            if (r.name() == QLatin1String("filterColumn")) {
                // The file counts columns of the filter area from 0, the wrapper's Field from 1.
                filter.Field = r.Attr(QLatin1String("colId")).toInt() + 1;
            } else if (r.name() == QLatin1String("filter")) {
                filter.Criterion = r.Attr(QLatin1String("val"));
                ++criteria;
            } else if (r.name() == QLatin1String("customFilter")) {
                static const QHash<QString, QString> ops = {
                    {QStringLiteral("equal"), QString()}, {QStringLiteral("notEqual"), QStringLiteral("<>")},
                    {QStringLiteral("greaterThan"), QStringLiteral(">")}, {QStringLiteral("lessThan"), QStringLiteral("<")},
                    {QStringLiteral("greaterThanOrEqual"), QStringLiteral(">=")}, {QStringLiteral("lessThanOrEqual"), QStringLiteral("<=")}};
                // The operator becomes a prefix, so greaterThan with 100 gives ">100". Equal, or
                // no operator at all, gives the bare value.
                filter.Criterion = ops.value(r.Attr(QLatin1String("operator"))) + r.Attr(QLatin1String("val"));
                ++criteria;
            }
        }
        // Anything the wrapper cannot express keeps the filter buttons without a criterion.
        if (criteria != 1 || filter.Field < 1) {
            filter.Field = filter.Field < 1 ? 1 : filter.Field;
            filter.Criterion.clear();
        }
    }

    // A stored column width holds the cell padding; the wrapper's widths do not. Whole
    // pixels of 7 per character and 5 of padding, as the writer counts them.
    static double ModelWidth(double stored)
    {
        if (stored <= 0)
            return 0;
        // Stored 9.14 gives 64 pixels and (64 - 5) / 7, about 8.43 characters. Below 12 pixels the
        // scale runs evenly down to 0, so 6 pixels give 0.5; the two rules meet at 12 pixels,
        // which is 1 character.
        const double pixels = std::round(stored * 7);
        if (pixels >= 12)
            return (pixels - 5) / 7;
        return pixels / 12;
    }

    QString FName;
    TZipParts FZip;
    // Applies to the cells of all sheets together and to the shared texts separately; four times
    // this bounds the elements of a single part.
    qint64 FMaxItems;
    qint64 FCells = 0; // cells read so far, of all sheets
    // In file order, looked up by the index stored in a cell of type s.
    std::vector<QString> FShared;
    // In the order of cellXfs, looked up by a cell's s attribute.
    std::vector<TCellStyle> FStyles;
    std::vector<bool> FPlainStyle; // per style: no format at all
    std::vector<bool> FDateStyle;  // per style: a date or time format
    bool FDate1904 = false;
};

} // namespace

std::unique_ptr<TExcelWrapper::TWorkbook> ReadXlsxWorkbook(const QString &FileName, qint64 MaxPartSize, qint64 MaxTotalSize)
{
    // Tested beforehand, so a wrong path is not reported as a file that is no zip archive.
    if (!QFile::exists(FileName))
        Fail(FileName, QStringLiteral("the file does not exist"));
    // The reader is a temporary and closes the archive at the end of this statement, while the
    // returned workbook lives on independently of it.
    auto book = TReader(FileName, MaxPartSize, MaxTotalSize).Read();
    book->FileName = FileName;
    return book;
}
