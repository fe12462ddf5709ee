/*
 * Renders a printout page by page into a PDF: PrintToPdf opens a save file, lets a PDF writer and
 * one painter run over the pages, and commits the file at the end. Each page that was begun is
 * closed with EndPage, also when drawing it throws. The document texts go partly into the writer
 * and partly into an XMP packet built before the first page.
 */
#include "qvu/layout/QvuPrintPdf.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/layout/QvuPrint.h"
#include "qvu/ui/QvuGraphics.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

QString PdfProducer = QStringLiteral("Telvar");

namespace {

QByteArray XmpMetadata(const QString &Title, const TPdfInfo &Info)
{
    const auto esc = [](const QString &s) { return XmlEscape(s); };
    QString xmp = QStringLiteral(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>\n");
    xmp += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n").arg(esc(Title));
    // Author, subject and keywords are written only when filled, so the packet gets no empty
    // elements for them; title and producer are written in any case.
    if (!Info.Author.isEmpty())
        xmp += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n").arg(esc(Info.Author));
    if (!Info.Subject.isEmpty())
        xmp += QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:description>\n")
                   .arg(esc(Info.Subject));
    if (!Info.Keywords.isEmpty())
        xmp += QStringLiteral("<pdf:Keywords>%1</pdf:Keywords>\n").arg(esc(Info.Keywords));
    xmp += QStringLiteral("<pdf:Producer>%1</pdf:Producer>\n").arg(esc(PdfProducer));
    xmp += QStringLiteral("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>");
    return xmp.toUtf8();
}

QPageLayout LayoutOf(const TPrintout &Printout)
{
    // The size is given for portrait and the orientation turns it, so a landscape A4 page is still
    // passed as 2100 by 2970. Zero margins leave the origin at the paper's corner.
    return QPageLayout(PageSizeOfPaper(Printout.PaperWidth(), Printout.PaperLength()),
                       Printout.Orientation() == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

} // namespace

void PrintToPdf(TPrintout &Printout, const QString &FileName, const TPdfInfo &Info)
{
    if (Printout.Pages() <= 0)
        throw EPdfNoPagesError(QStringLiteral("PrintToPdf: the printout has no pages; \"%1\" is not written").arg(FileName));
    const QString title = Info.Title.isEmpty() ? Printout.JobName() : Info.Title;
    TSharedSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EPdfWriteError(QStringLiteral("PrintToPdf: cannot write \"%1\": %2").arg(FileName, file.errorString()));
    {
        // The inner block ends the lives of painter and writer before the commit, so neither can
        // write to the file afterwards.
        QPdfWriter writer(&file);
        writer.setResolution(254);
        writer.setTitle(title);
        writer.setCreator(PdfProducer);
        writer.setDocumentXmpMetadata(XmpMetadata(title, Info));
        QPainter painter;
        for (int page = 1; page <= Printout.Pages(); ++page) {
            Printout.BeginPage(page);
            // Tells the handler whether the painter has a state to take back: an error from begin
            // comes before the save.
            bool saved = false;
            try {
                // BeginPage may have changed the paper, and the layout has to be set before the
                // page is started, by begin for page 1 and by newPage for the later ones.
                writer.setPageLayout(LayoutOf(Printout));
                if (page == 1) {
                    if (!painter.begin(&writer))
                        throw EPdfWriteError(QStringLiteral("PrintToPdf: cannot write \"%1\"").arg(FileName));
                } else {
                    writer.newPage();
                }
                painter.save();
                saved = true;
                SetupPaperDC(painter);
                Printout.DrawPage(page, painter);
                painter.restore();
            } catch (...) {
                Printout.EndPage(page);
                if (saved)
                    painter.restore();
                if (painter.isActive())
                    painter.end();
                throw; // the temporary file is dropped
            }
            Printout.EndPage(page);
        }
        painter.end();
    }
    if (!file.commit())
        throw EPdfWriteError(QStringLiteral("PrintToPdf: cannot write \"%1\": %2").arg(FileName, file.errorString()));
}
