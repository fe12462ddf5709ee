/*
 * Turns the XML parts of a workbook into a TXlsxBook. ReadXlsx() first loads the shared strings
 * and the styles, since cells refer to both by index, then the sheet names, then one worksheet
 * part per name. Walk() serves the parts where the position of an element in the tree matters; the
 * other parts are read in a flat loop on element names. Problems are reported as test failures,
 * and reading goes on with what is there.
 */
#include "support/XlsxReader.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Every element with its attributes, in document order, with the path of element names.
template <class F>
void Walk(const QByteArray &xml, F &&visit)
{
    // The visitor may read attributes but must not advance the reader: readElementText(), for one,
    // would consume the end tag, and the path would keep a name too many.
    QXmlStreamReader r(xml);
    QStringList path;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            path << r.name().toString();
            visit(path, r);
        } else if (r.isEndElement()) {
            path.removeLast();
        }
    }
    // An error also ends the loop above, so a broken or empty part cannot hang the test.
    if (r.hasError())
        ADD_FAILURE() << "XML error: " << r.errorString().toStdString();
}

// Drops the alpha digits: "ff1f4e78" becomes "1F4E78".
QString Rgb(const QString &argb) { return argb.right(6).toUpper(); }

// Characters a spreadsheet file escapes as _xHHHH_ (control characters such as CR).
QString Unescape(QString text)
{
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = re.match(text, from)).hasMatch()) {
        const QChar c(char16_t(m.captured(1).toUInt(nullptr, 16)));
        text.replace(m.capturedStart(), m.capturedLength(), c);
        // The search goes on behind the inserted character, so that it cannot become part of a new
        // match: "_x005F_x000D_" turns into the literal text "_x000D_", not into an underscore and
        // a CR.
        from = m.capturedStart() + 1;
    }
    return text;
}

} // namespace

TXlsxBook ReadXlsx(const QString &fileName)
{
    TXlsxBook book;

    // A cell names its string by the position in this list, so every si element adds an entry,
    // even an empty one. The t elements of one si are joined, as formatted text is split into
    // several runs.
    QStringList shared;
    QString current;
    {
        QXmlStreamReader r(UnzipPart(fileName, QStringLiteral("xl/sharedStrings.xml")));
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("si"))
                current.clear();
            else if (r.isStartElement() && r.name() == QLatin1String("t"))
                current += r.readElementText();
            else if (r.isEndElement() && r.name() == QLatin1String("si"))
                shared << Unescape(current);
        }
    }

    // Styles: number formats, fonts (bold, colour), fills, and the cell formats over them.
    QMap<int, QString> numFmts = {{0, QStringLiteral("General")}, {1, QStringLiteral("0")}, {2, QStringLiteral("0.00")}, {49, QStringLiteral("@")}};
    // Fonts, fills and cell formats are numbered by their position too. Each element therefore
    // appends an entry first, and its child elements then fill in the last one; skipping an
    // element without attributes of interest would shift all later indexes.
    struct TFont { bool Bold = false; QString Color; };
    QList<TFont> fonts;
    QStringList fills;
    struct TXf { int NumFmt = 0, Font = 0, Fill = 0; };
    QList<TXf> xfs;
    // Full paths are compared because the same element names occur elsewhere in the styles: a font
    // under dxfs or an xf under cellStyleXfs must not be counted here. Colours given without rgb,
    // such as theme colours, leave the text empty.
    Walk(UnzipPart(fileName, QStringLiteral("xl/styles.xml")), [&](const QStringList &path, QXmlStreamReader &r) {
        const auto a = r.attributes();
        const QString p = path.join(QLatin1Char('/'));
        if (p == QLatin1String("styleSheet/numFmts/numFmt"))
            numFmts[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
        else if (p == QLatin1String("styleSheet/fonts/font"))
            fonts << TFont();
        else if (p == QLatin1String("styleSheet/fonts/font/b"))
            fonts.last().Bold = true;
        else if (p == QLatin1String("styleSheet/fonts/font/color") && a.hasAttribute(QLatin1String("rgb")))
            fonts.last().Color = Rgb(a.value(QLatin1String("rgb")).toString());
        else if (p == QLatin1String("styleSheet/fills/fill"))
            fills << QString();
        else if (p == QLatin1String("styleSheet/fills/fill/patternFill/fgColor") && a.hasAttribute(QLatin1String("rgb")))
            fills.last() = Rgb(a.value(QLatin1String("rgb")).toString());
        else if (p == QLatin1String("styleSheet/cellXfs/xf"))
            xfs << TXf{a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("fontId")).toInt(), a.value(QLatin1String("fillId")).toInt()};
    });

    Walk(UnzipPart(fileName, QStringLiteral("xl/workbook.xml")), [&](const QStringList &path, QXmlStreamReader &r) {
        const QString p = path.join(QLatin1Char('/'));
        if (p == QLatin1String("workbook/sheets/sheet")) {
            TXlsxSheet s;
            s.Name = r.attributes().value(QLatin1String("name")).toString();
            book.Sheets << s;
        } else if (p == QLatin1String("workbook/bookViews/workbookView")) {
            // A missing activeTab converts to 0, the first sheet.
            book.ActiveSheet = r.attributes().value(QLatin1String("activeTab")).toInt();
        }
    });

    // Sheets are matched to parts by position: the first name belongs to sheet1.xml, the second to
    // sheet2.xml. This needs a book whose part numbers follow the order of its tabs.
    for (int i = 0; i < book.Sheets.size(); ++i) {
        TXlsxSheet &sheet = book.Sheets[i];
        const QByteArray xml = UnzipPart(fileName, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1));
        sheet.RawXml = QString::fromUtf8(xml);
        const QStringList commas = DecimalCommaNumbers(xml);
        EXPECT_TRUE(commas.isEmpty()) << "decimal commas in sheet " << i + 1 << " of " << fileName.toStdString() << ": "
                                      << commas.mid(0, 5).join(QLatin1Char(' ')).toStdString();
        QXmlStreamReader r(xml);
        QString ref;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            const auto a = r.attributes();
            if (r.name() == QLatin1String("col")) {
                // One col element can cover a range: min 2 and max 4 set the same width for
                // columns 2, 3 and 4.
                for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt(); ++c)
                    sheet.ColWidths[c] = a.value(QLatin1String("width")).toDouble();
            } else if (r.name() == QLatin1String("row")) {
                if (a.value(QLatin1String("hidden")) == QLatin1String("1"))
                    sheet.HiddenRows[a.value(QLatin1String("r")).toInt()] = true;
            } else if (r.name() == QLatin1String("autoFilter")) {
                sheet.AutoFilter = a.value(QLatin1String("ref")).toString();
            } else if (r.name() == QLatin1String("mergeCell")) {
                sheet.Merged << a.value(QLatin1String("ref")).toString();
            } else if (r.name() == QLatin1String("c")) {
                ref = a.value(QLatin1String("r")).toString();
                TXlsxCell cell;
                cell.Type = a.value(QLatin1String("t")).toString();
                // Without an s attribute the index is 0, the first cell format; an index beyond
                // the list gives a default TXf.
                const TXf xf = xfs.value(a.value(QLatin1String("s")).toInt());
                // An id that is neither seeded above nor defined in the file shows as its number,
                // 14 as "#14".
                cell.NumberFormat = numFmts.value(xf.NumFmt, QStringLiteral("#%1").arg(xf.NumFmt));
                cell.Bold = fonts.value(xf.Font).Bold;
                cell.FontColor = fonts.value(xf.Font).Color;
                cell.Fill = fills.value(xf.Fill);
                // Stored before any value is seen, so a cell that is only formatted is in the map
                // as well, with an empty Value.
                sheet.Cells[ref] = cell;
            } else if (r.name() == QLatin1String("v")) {
                // The v element lies inside its c element, so ref still names the right cell.
                TXlsxCell &cell = sheet.Cells[ref];
                const QString v = r.readElementText();
                // For type "s" the number is an index into the shared strings: "3" fetches the
                // fourth one. Other types keep the raw text.
                cell.Value = cell.Type == QLatin1String("s") ? shared.value(v.toInt()) : v;
            }
        }
    }
    return book;
}
