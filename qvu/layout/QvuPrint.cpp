/*
 * Runs print jobs through Qt. A printout works out its page range, copies and paper settings and
 * draws through an abstract device, which the QPrinter device carries out with one QPainter for
 * the whole document. Printing calls BeginDoc once, then BeginPage for the printout, StartPage,
 * drawing and EndPage for the device, and EndDoc last. The printer is a single program-wide object
 * shared with the print dialog, so choices made in the dialog are still there when the job starts.
 * A multi-printout joins several printouts into one run of page numbers and hands the calls on to
 * the part that holds the page.
 */
#include "qvu/layout/QvuPrint.h"

#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuGraphics.h"
#include "qvu/ui/QvuMisc.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

// Windows paper-source codes (kept in settings) and the printer's paper sources.
const struct { int Code; QPrinter::PaperSource Source; const char *Name; } PaperSources[] = {
    {1, QPrinter::OnlyOne, "Upper"},         {2, QPrinter::Lower, "Lower"},
    {3, QPrinter::Middle, "Middle"},         {4, QPrinter::Manual, "Manual"},
    {5, QPrinter::Envelope, "Envelope"},     {6, QPrinter::EnvelopeManual, "Envelope manual"},
    {7, QPrinter::Auto, "Automatic"},        {8, QPrinter::Tractor, "Tractor"},
    {9, QPrinter::SmallFormat, "Small format"}, {10, QPrinter::LargeFormat, "Large format"},
    {11, QPrinter::LargeCapacity, "Large capacity"}, {14, QPrinter::Cassette, "Cassette"},
    {15, QPrinter::FormSource, "Form source"},
};

QPrinter::PaperSource SourceOfCode(int Code)
{
    for (const auto &s : PaperSources)
        if (s.Code == Code)
            return s.Source;
    // Codes without an entry in the table, such as 12 or 13, end here.
    return QPrinter::CustomSource;
}

int CodeOfSource(QPrinter::PaperSource Source)
{
    for (const auto &s : PaperSources)
        if (s.Source == Source)
            return s.Code;
    // 0 means that no code is known; ApplyMode then leaves the paper source alone.
    return 0;
}

void Trace(const QString &Text)
{
    if (UdpTraceEnabled())
        UdpLog(QStringLiteral("TPrintout.Print: ") + Text, ltError, QString::fromLatin1(UdpTraceHost), UdpTracePort);
}

// Ends the busy cursor however the call ends.
struct TBusyScope
{
    TBusyScope() { BeginBusy(); }
    ~TBusyScope() { EndBusy(); }
};

} // namespace

QPageSize PageSizeOfPaper(int PaperWidth, int PaperLength)
{
    if (PaperWidth == 2100 && PaperLength == 2970)
        return QPageSize(QPageSize::A4);
    if (PaperWidth == 2970 && PaperLength == 4200)
        return QPageSize(QPageSize::A3);
    // Sizes come in tenths of a millimetre, so 2100 gives 210.0 mm. A zero or negative side is
    // raised to 1, that is 0.1 mm, to keep the size valid.
    const QSizeF mm(qMax(1, PaperWidth) / 10.0, qMax(1, PaperLength) / 10.0);
    // ExactMatch keeps Qt from snapping the size to a standard format that is merely close.
    return QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QPrinter &CurrentPrinter()
{
    // Created on the first call, which must come after the QApplication exists because QPrinter
    // needs it.
    static QPrinter *printer = [] {
        auto *p = new QPrinter(QPrinter::HighResolution); // lives as long as the program
        // Coordinates count from the paper's edge and not from the printable area; BeginDoc sets
        // this again for other printers.
        p->setFullPage(true);
        return p;
    }();
    return *printer;
}

bool PrinterIsSetUp()
{
    return TQPrinterDevice(CurrentPrinter()).IsPrinter();
}

// ---- The QPrinter device ----------------------------------------------------------------------------

TQPrinterDevice::TQPrinterDevice(QPrinter &Printer) : FPrinter(Printer), FPainter(new QPainter) {}

TQPrinterDevice::~TQPrinterDevice()
{
    // The painter must end while the printer still exists, also when a job was left without
    // EndDoc.
    if (FPainter->isActive())
        FPainter->end();
    delete FPainter;
}

bool TQPrinterDevice::IsPrinter() const
{
    // Native output needs a named printer and PDF output a file name; without them there is
    // nowhere to print to.
    if (FPrinter.outputFormat() == QPrinter::NativeFormat && FPrinter.printerName().isEmpty())
        return false;
    if (FPrinter.outputFormat() == QPrinter::PdfFormat && FPrinter.outputFileName().isEmpty())
        return false;
    return FPrinter.isValid();
}

bool TQPrinterDevice::CanCopies() const
{
    return FPrinter.supportsMultipleCopies();
}

bool TQPrinterDevice::HasPaperSize(const QPageSize &Size) const
{
    // A PDF page can have any size, so no printer is asked.
    if (FPrinter.outputFormat() == QPrinter::PdfFormat)
        return true;
    for (const QPageSize &s : QPrinterInfo(FPrinter).supportedPageSizes())
        if (s.isEquivalentTo(Size))
            return true;
    return false;
}

bool TQPrinterDevice::BeginDoc(const QString &DocName, const QString &PrintToFile, int Copies, bool Collate)
{
    FPrinter.setDocName(DocName);
    // "FILE:" only marks that printing goes to a file. It is not used as a name, so the output
    // file already set in the printer stays.
    if (!PrintToFile.isEmpty() && PrintToFile != QLatin1String("FILE:"))
        FPrinter.setOutputFileName(PrintToFile);
    FPrinter.setFullPage(true);
    FPrinter.setCopyCount(Copies);
    FPrinter.setCollateCopies(Collate);
    // Remembers the source in force before the job, because ApplyMode overwrites it when a page
    // names its own bin.
    FDefaultSource = CodeOfSource(FPrinter.paperSource());
    // The painter is not begun here, since the first page's layout must be set before that. A
    // printer that cannot start therefore shows up in the first StartPage, not in this result.
    FStarted = false;
    return true;
}

void TQPrinterDevice::ApplyMode(const TDeviceMode &Mode)
{
    // QPrinter takes a new layout only for the page that starts next, which is why StartPage calls
    // this before begin or newPage.
    FPrinter.setPageLayout(QPageLayout(PageSizeOfPaper(Mode.PaperWidth, Mode.PaperLength),
                                       Mode.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
    switch (Mode.Duplex) {
    // Leaves the printer's present duplex mode, including one set by an earlier page.
    case dpDefault: break;
    case dpSimplex: FPrinter.setDuplex(QPrinter::DuplexNone); break;
    case dpHorizontal: FPrinter.setDuplex(QPrinter::DuplexLongSide); break;
    case dpVertical: FPrinter.setDuplex(QPrinter::DuplexShortSide); break;
    }
    if (Mode.Color != pcDefault)
        FPrinter.setColorMode(Mode.Color == pcMonochrome ? QPrinter::GrayScale : QPrinter::Color);
    // A page without its own bin goes back to the source found in BeginDoc. With bins 2, 0 and a
    // starting source of 7, the first page uses 2 and the second 7.
    const int bin = Mode.PaperBin > 0 ? Mode.PaperBin : FDefaultSource;
    if (bin > 0)
        FPrinter.setPaperSource(SourceOfCode(bin));
}

bool TQPrinterDevice::StartPage(const TDeviceMode &Mode)
{
    ApplyMode(Mode);
    // Beginning the painter already opens the first page, so newPage is only for the later ones;
    // calling it here as well would put out a blank sheet.
    if (!FStarted) {
        if (!FPainter->begin(&FPrinter))
            return false;
        FStarted = true;
        return true;
    }
    return FPrinter.newPage();
}

QPainter &TQPrinterDevice::Painter()
{
    return *FPainter;
}

// Nothing to do: QPrinter finishes a page when newPage is called or the painter ends.
void TQPrinterDevice::EndPage() {}

void TQPrinterDevice::EndDoc()
{
    // Ending the painter is what completes the document.
    if (FPainter->isActive())
        FPainter->end();
}

// ---- TPrintout --------------------------------------------------------------------------------------

TPrintout::TPrintout() : FJobName(AppTitle().trimmed()), FDateTime(Now()) {}

TPrintout::~TPrintout() = default;

void TPrintout::BeginPage(int PageInd1) {}

void TPrintout::EndPage(int PageInd1) {}

TTextMeasure *TPrintout::CreateIC() const
{
    return &MeasureContext();
}

void TPrintout::SetPaperSize(int Width, int Length, TPrinterOrientation Orientation)
{
    FPaperWidth = Width;
    FPaperLength = Length;
    FOrientation = Orientation;
}

void TPrintout::SetPaperBin(const TPaperBinList &BinList, int BinIndex)
{
    // An index outside the list, such as -1 for no choice, gives 0, which leaves the source to the
    // printer.
    FPaperBin = BinIndex >= 0 && BinIndex < BinList.size() ? BinList[BinIndex].Code : 0;
}

TDeviceMode TPrintout::PageMode(TPrintDevice &Device, int PaperBin)
{
    // A3 on a printer without A3 prints reduced onto its paper, for the rest of the printout.
    if (FPaperWidth == 2970 && FPaperLength == 4200 && !Device.HasPaperSize(QPageSize(QPageSize::A3)))
        FScale = 71;
    TDeviceMode mode;
    mode.PaperWidth = FPaperWidth;
    mode.PaperLength = FPaperLength;
    mode.Orientation = FOrientation;
    mode.Duplex = FDuplex;
    mode.Color = FPrintColor;
    mode.PaperBin = PaperBin;
    return mode;
}

bool TPrintout::Print()
{
    TQPrinterDevice device(CurrentPrinter());
    return Print(device);
}

bool TPrintout::Print(TPrintDevice &Device)
{
    // Declared first so that the busy cursor ends on the early returns and on exceptions too.
    const TBusyScope busy;
    const QString title = FJobName.trimmed();
    if (!Device.IsPrinter()) {
        Trace(QStringLiteral("no printer (%1)").arg(title));
        return false;
    }
    const bool collate = FCollate || FForceCollate;
    // Copies made by the device all come from one bin, so they are usable only if the first copy
    // needs no other.
    const bool sameBin = FPaperBinCopy1 == FPaperBin;
    // The copies come from exactly one of these three. With 3 copies of 2 pages, outer = 3 gives 1
    // 2 1 2 1 2 and repeat = 3 gives 1 1 1 2 2 2; with deviceCopies = 3 the pages are drawn once.
    int outer = 1, repeat = 1, deviceCopies = 1;
    if (collate) {
        outer = FCopies;
        // With a single page, collated and uncollated copies look the same, so the device may make
        // them.
        if (Device.CanCopies() && FPages == 1 && sameBin) {
            outer = 1;
            deviceCopies = FCopies;
        }
    } else {
        repeat = FCopies;
        if (Device.CanCopies() && sameBin) {
            repeat = 1;
            deviceCopies = FCopies;
        }
    }
    if (!Device.BeginDoc(title, FPrintToFile, deviceCopies, collate)) {
        Trace(QStringLiteral("the printer cannot be started (%1)").arg(title));
        return false;
    }
    bool drawn = false;
    try {
        for (int copy = 1; copy <= outer; ++copy)
            for (int page = FFromPage; page <= FToPage; ++page) {
                int bin = FPaperBin;
                if (page == 1 && FPaperBinPage1 != bin)
                    bin = FPaperBinPage1;
                if (copy == 1 && FPaperBinCopy1 != bin)
                    bin = FPaperBinCopy1;
                // Must come before PageMode: a multi-printout takes over the paper settings of the
                // page's part here.
                BeginPage(page);
                const TDeviceMode mode = PageMode(Device, bin);
                for (int r = 0; r < repeat; ++r) {
                    if (!Device.StartPage(mode)) {
                        // If not even the first sheet starts, the job counts as failed. EndPage
                        // still answers the BeginPage above.
                        if (!drawn) {
                            EndPage(page);
                            Device.EndDoc();
                            Trace(QStringLiteral("the printer does not take a page (%1)").arg(title));
                            return false;
                        }
                        break;
                    }
                    drawn = true;
                    QPainter &p = Device.Painter();
                    // Scaling, pens and clipping left by DrawPage must not reach the next sheet,
                    // as the painter is the same for the whole job.
                    p.save();
                    try {
                        SetupPaperDC(p, FScale);
                        DrawPage(page, p);
                    } catch (...) {
                        // Keeps save and restore paired before the outer handler ends the painter.
                        p.restore();
                        throw;
                    }
                    p.restore();
                    Device.EndPage();
                }
                EndPage(page);
            }
    } catch (...) {
        // Closes the document, so that the shared printer is free for another job, before the
        // caller sees the exception.
        Device.EndDoc();
        throw;
    }
    Device.EndDoc();
    return true;
}

void TPrintout::PreparePrintDialog(QPrintDialog &Dialog, int SelectionFrom, int SelectionTo) const
{
    // The range first: setting it switches the page numbers on.
    const int pages = qMax(1, FPages);
    // A printout without pages is offered as 1 to 1, since a range must not end before it starts.
    Dialog.setMinMax(1, pages);
    Dialog.setFromTo(1, pages);
    Dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile
                                                       | QAbstractPrintDialog::PrintCollateCopies
                                                       | QAbstractPrintDialog::PrintShowPageSize;
    // The selection is offered only for a range that starts at page 1 or later and does not run
    // backwards; 0 to 0 hides it.
    if (SelectionTo >= SelectionFrom && SelectionFrom > 0)
        options |= QAbstractPrintDialog::PrintSelection;
    if (FPages > 1)
        options |= QAbstractPrintDialog::PrintPageRange;
    Dialog.setOptions(options);
    if (QPrinter *printer = Dialog.printer()) {
        // The dialog shows the printer's values, so the printout's own must be put there first;
        // ExecDlgPrint reads them back from the same printer.
        printer->setCopyCount(FCopies);
        printer->setCollateCopies(FCollate || FForceCollate);
        printer->setPrintRange(QPrinter::AllPages);
    }
}

void TPrintout::ApplyPrintDialog(const TPrintDialogAnswer &Answer, int SelectionFrom, int SelectionTo)
{
    // Forced collating wins over an unticked box.
    FCollate = Answer.Collate || FForceCollate;
    FCopies = Answer.Copies;
    switch (Answer.Range) {
    case TPrintDialogAnswer::AllPages:
        FFromPage = 1;
        FToPage = FPages;
        break;
    case TPrintDialogAnswer::Selection:
        FFromPage = SelectionFrom;
        FToPage = SelectionTo;
        break;
    case TPrintDialogAnswer::PageNumbers:
        FFromPage = Answer.FromPage;
        FToPage = Answer.ToPage;
        break;
    }
    // A file name set beforehand is kept; otherwise the marker stands in for it until BeginDoc.
    if (Answer.PrintToFile && FPrintToFile.isEmpty())
        FPrintToFile = QStringLiteral("FILE:");
}

bool TPrintout::ExecDlgPrint(QWidget *Owner, int SelectionFrom, int SelectionTo)
{
    QPrinter &printer = CurrentPrinter();
    QPrintDialog dialog(&printer, Owner);
    PreparePrintDialog(dialog, SelectionFrom, SelectionTo);
    // Cancelling leaves the printout's range, copies and collating as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    TPrintDialogAnswer answer;
    answer.Collate = printer.collateCopies();
    answer.Copies = printer.copyCount();
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection: answer.Range = TPrintDialogAnswer::Selection; break;
    case QAbstractPrintDialog::PageRange:
        answer.Range = TPrintDialogAnswer::PageNumbers;
        answer.FromPage = dialog.fromPage();
        answer.ToPage = dialog.toPage();
        break;
    default: answer.Range = TPrintDialogAnswer::AllPages; break;
    }
    answer.PrintToFile = !printer.outputFileName().isEmpty();
    ApplyPrintDialog(answer, SelectionFrom, SelectionTo);
    return true;
}

QString TPrintout::GetPrinterName(const QString &AtWord)
{
    const QPrinter &printer = CurrentPrinter();
    const QPrinterInfo info(printer);
    return printer.printerName() + QLatin1Char(' ') + AtWord + QLatin1Char(' ') + info.location();
}

bool TPrintout::CanCopies()
{
    return CurrentPrinter().supportsMultipleCopies();
}

bool TPrintout::CanDuplex()
{
    const QList<QPrinter::DuplexMode> modes = QPrinterInfo(CurrentPrinter()).supportedDuplexModes();
    // One-sided and automatic modes alone do not count as duplex.
    return modes.contains(QPrinter::DuplexLongSide) || modes.contains(QPrinter::DuplexShortSide);
}

void TPrintout::GetPaperBins(TPaperBinList &BinList)
{
    // The platform names no paper sources of a printer: the automatic one is the only choice.
    BinList.clear();
    if (TQPrinterDevice(CurrentPrinter()).IsPrinter())
        BinList.append(TPaperBin{QStringLiteral("Automatic"), CodeOfSource(QPrinter::Auto)});
}

// ---- TMultiPrintout -----------------------------------------------------------------------------

TMultiPrintout::TMultiPrintout()
{
    // Starts at 0 because AddPrintout sums up the pages of the parts.
    FPages = 0;
}

void TMultiPrintout::AddPrintout(TPrintout *Printout)
{
    if (!Printout)
        return;
    if (FList.IsEmpty())
        FDateTime = Printout->DateTime();
    // The offset is the page count before this part is added: parts of 3 and 2 pages get offsets 0
    // and 3, and the total becomes 5.
    Printout->SetPageOffset(FPages);
    FList.Add(Printout);
    FPages += Printout->Pages();
    TPrintout *p;
    FList.StartScan(p);
    // The total has grown, so the parts added earlier need the new figure too.
    while (FList.Scan(p))
        p->FTotalPages = FPages;
    if (FJobName.isEmpty())
        FJobName = Printout->JobName();
}

TPrintout *TMultiPrintout::PartOf(int PageInd1) const
{
    TPrintout *p;
    FList.StartScan(p);
    // A part holds the pages from offset + 1 to offset + its page count. With offsets 0 and 3,
    // page 3 belongs to the first part and page 4 to the second; a part without pages never
    // matches.
    while (FList.Scan(p))
        if (p->PageOffset() < PageInd1 && PageInd1 <= p->PageOffset() + p->Pages())
            return p;
    return nullptr;
}

void TMultiPrintout::BeginPage(int PageInd1)
{
    TPrintout *p = PartOf(PageInd1);
    if (!p)
        return;
    // The part counts its own pages from 1, so page 4 with offset 3 becomes its page 1.
    p->BeginPage(PageInd1 - p->PageOffset());
    // Copied only after the part's BeginPage, so that settings it changes there for this page are
    // included. Print reads them from this object, not from the part.
    FDuplex = p->FDuplex;
    FPrintColor = p->FPrintColor;
    FPaperWidth = p->FPaperWidth;
    FPaperLength = p->FPaperLength;
    FOrientation = p->FOrientation;
    // This also undoes a reduction that PageMode set here for an earlier page; PageMode sets it
    // again if this page needs it.
    FScale = p->FScale;
    FPaperBin = p->FPaperBin;
    FPaperBinPage1 = p->FPaperBinPage1;
    FPaperBinCopy1 = p->FPaperBinCopy1;
}

void TMultiPrintout::DrawPage(int PageInd1, QPainter &DC)
{
    // A page that belongs to no part draws nothing.
    if (TPrintout *p = PartOf(PageInd1))
        p->DrawPage(PageInd1 - p->PageOffset(), DC);
}
