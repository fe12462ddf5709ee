#pragma once

// The printable document: a numbered sequence of pages that a subclass draws in 0.1 mm on any
// painter, with the job settings (name, page range, copies, collation, duplex, colour, paper
// size and orientation, paper bins, scale). One page interface (BeginPage, DrawPage, EndPage)
// feeds the printer, the preview and the PDF output. TMultiPrintout chains printouts into one job.
//
// Printing goes to the program's current printer (CurrentPrinter), which the print dialog sets;
// the page loop drives a print device, so the copy logic can be watched on a recording device.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/layout/QvuFormQsf.h"

#include <QList>
#include <QPageSize>
#include <QString>

class QPrintDialog;
class QPainter;
class QPrinter;
class QWidget;
class TTextMeasure;

enum TDuplex { dpDefault, dpSimplex, dpHorizontal, dpVertical };
enum TPrintColor { pcDefault, pcColor, pcMonochrome };
using TPrinterOrientation = TPageOrientation;

// How one page is set up on the device.
struct TDeviceMode
{
    int PaperWidth = 2100; // 0.1 mm, the paper held in portrait
    int PaperLength = 2970;
    TPrinterOrientation Orientation = poPortrait;
    TDuplex Duplex = dpDefault;
    TPrintColor Color = pcDefault;
    int PaperBin = 0; // a paper source code; 0 = the source the device had when the job began
};

// The page size of a paper: A4 (2100 × 2970), A3 (2970 × 4200) or a size of its own in mm.
QPageSize PageSizeOfPaper(int PaperWidth, int PaperLength);

// What the page loop prints on.
class TPrintDevice
{
public:
    virtual ~TPrintDevice() = default;
    virtual bool IsPrinter() const = 0;
    // Whether the device makes copies itself.
    virtual bool CanCopies() const = 0;
    virtual bool HasPaperSize(const QPageSize &Size) const = 0;
    // Starts the job with the copies the device makes; false when it cannot be started.
    virtual bool BeginDoc(const QString &DocName, const QString &PrintToFile, int Copies, bool Collate) = 0;
    // Sets the page up and starts it; false when the page cannot be started.
    virtual bool StartPage(const TDeviceMode &Mode) = 0;
    virtual QPainter &Painter() = 0;
    virtual void EndPage() = 0;
    virtual void EndDoc() = 0;
};

// The program's current printer (the system's default one at start); the print dialog makes
// the chosen printer current. A printer in native format with no printer name is no printer,
// nor is a file printer without a file (what Qt gives where the system has no printer).
QPrinter &CurrentPrinter();
// Whether the current printer can print: false where no printer is set up.
bool PrinterIsSetUp();

// A print device over a QPrinter (set to full page: the origin is the paper's corner).
class TQPrinterDevice : public TPrintDevice
{
public:
    explicit TQPrinterDevice(QPrinter &Printer);
    ~TQPrinterDevice() override;
    bool IsPrinter() const override;
    bool CanCopies() const override;
    bool HasPaperSize(const QPageSize &Size) const override;
    bool BeginDoc(const QString &DocName, const QString &PrintToFile, int Copies, bool Collate) override;
    bool StartPage(const TDeviceMode &Mode) override;
    QPainter &Painter() override;
    void EndPage() override;
    void EndDoc() override;

private:
    void ApplyMode(const TDeviceMode &Mode);

    QPrinter &FPrinter;
    QPainter *FPainter;
    bool FStarted = false;
    int FDefaultSource = 0;
};

// The answer of the print dialog.
struct TPrintDialogAnswer
{
    enum TRange { AllPages, Selection, PageNumbers };
    bool Collate = false;
    int Copies = 1;
    TRange Range = AllPages;
    int FromPage = 1;
    int ToPage = 1;
    bool PrintToFile = false;
};

// A paper source of the current printer: its name (at most 24 characters) and its code.
struct TPaperBin
{
    QString Name;
    int Code = 0;
};
using TPaperBinList = QList<TPaperBin>;

class TPrintout : public TListNode
{
public:
    TPrintout();
    ~TPrintout() override;

    // Called by every driver for each page it shows: BeginPage before and EndPage after
    // drawing, DrawPage in between, maybe several times. BeginPage may change the paper.
    virtual void BeginPage(int PageInd1);
    virtual void DrawPage(int PageInd1, QPainter &DC) = 0;
    virtual void EndPage(int PageInd1);

    // Prints FromPage..ToPage on the current printer. Never throws for printer trouble: false
    // (and a trace line) when there is no printer, it cannot be started or nothing can be drawn.
    bool Print();
    bool Print(TPrintDevice &Device);
    // The print dialog for the current printer; on confirmation its answer is taken over.
    bool ExecDlgPrint(QWidget *Owner, int SelectionFrom, int SelectionTo);
    // Sets the dialog up from the printout (copies, collation, range, options).
    void PreparePrintDialog(QPrintDialog &Dialog, int SelectionFrom, int SelectionTo) const;
    // Takes over the dialog's answer: collation, copies, range, print to file.
    void ApplyPrintDialog(const TPrintDialogAnswer &Answer, int SelectionFrom, int SelectionTo);
    // The measuring context texts are measured on (the 254-dpi one; no printer is needed).
    TTextMeasure *CreateIC() const;
    void SetPaperSize(int Width, int Length, TPrinterOrientation Orientation);
    void SetPaperBin(const TPaperBinList &BinList, int BinIndex);

    // The current printer: its name, AtWord and its location; whether it copies, prints on
    // both sides; its paper sources.
    static QString GetPrinterName(const QString &AtWord);
    static bool CanCopies();
    static bool CanDuplex();
    static void GetPaperBins(TPaperBinList &BinList);

    const QString &JobName() const { return FJobName; }
    void SetJobName(const QString &Value) { FJobName = Value; }
    TDateTime DateTime() const { return FDateTime; }
    const QString &PrintToFile() const { return FPrintToFile; }
    void SetPrintToFile(const QString &Value) { FPrintToFile = Value; }
    int Pages() const { return FPages; }
    void SetPages(int Value) { FPages = Value; }
    int PageOffset() const { return FPageOffset; }
    void SetPageOffset(int Value) { FPageOffset = Value; }
    int TotalPages() const { return FTotalPages > 0 ? FTotalPages : FPages; }
    int FromPage() const { return FFromPage; }
    void SetFromPage(int Value) { FFromPage = Value; }
    int ToPage() const { return FToPage; }
    void SetToPage(int Value) { FToPage = Value; }
    int Copies() const { return FCopies; }
    void SetCopies(int Value) { FCopies = Value; }
    bool Collate() const { return FCollate; }
    void SetCollate(bool Value) { FCollate = Value; }
    bool ForceCollate() const { return FForceCollate; }
    void SetForceCollate(bool Value) { FForceCollate = Value; }
    TDuplex Duplex() const { return FDuplex; }
    void SetDuplex(TDuplex Value) { FDuplex = Value; }
    TPrintColor PrintColor() const { return FPrintColor; }
    void SetPrintColor(TPrintColor Value) { FPrintColor = Value; }
    int PaperWidth() const { return FPaperWidth; }
    int PaperLength() const { return FPaperLength; }
    TPrinterOrientation Orientation() const { return FOrientation; }
    int Scale() const { return FScale; }
    void SetScale(int Value) { FScale = Value; }
    int PaperBin() const { return FPaperBin; }
    void SetPaperBin(int Value) { FPaperBin = Value; }
    int PaperBinPage1() const { return FPaperBinPage1; }
    void SetPaperBinPage1(int Value) { FPaperBinPage1 = Value; }
    int PaperBinCopy1() const { return FPaperBinCopy1; }
    void SetPaperBinCopy1(int Value) { FPaperBinCopy1 = Value; }

protected:
    friend class TMultiPrintout;
    // The device set-up of the next page (with the A3 check, which may set Scale to 71).
    TDeviceMode PageMode(TPrintDevice &Device, int PaperBin);

    QString FJobName;
    TDateTime FDateTime;
    QString FPrintToFile;
    int FPages = 1;
    int FPageOffset = 0;
    int FTotalPages = -1;
    int FFromPage = 1;
    int FToPage = 0;
    int FCopies = 1;
    bool FCollate = false;
    bool FForceCollate = false;
    TDuplex FDuplex = dpDefault;
    TPrintColor FPrintColor = pcDefault;
    int FPaperWidth = 2100;
    int FPaperLength = 2970;
    TPrinterOrientation FOrientation = poPortrait;
    int FScale = 100;
    int FPaperBin = 0;
    int FPaperBinPage1 = 0;
    int FPaperBinCopy1 = 0;
};

// Several printouts as one job; it owns them.
class TMultiPrintout : public TPrintout
{
public:
    TMultiPrintout();

    // Takes ownership and appends; every part learns the new page total.
    void AddPrintout(TPrintout *Printout);
    void BeginPage(int PageInd1) override;
    void DrawPage(int PageInd1, QPainter &DC) override;

    const TLinkList &List() const { return FList; }

private:
    TPrintout *PartOf(int PageInd1) const;
    TLinkList FList;
};
