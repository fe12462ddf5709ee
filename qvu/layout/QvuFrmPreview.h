#pragma once

// The print preview: one page at a time on a white sheet, paging, zooming and scrolling,
// printing the range chosen in the print dialog and writing the whole printout as a PDF file.
// The window never owns the printout.

#include <QDialog>
#include <QString>

#include <array>

class QAction;
class QFileDialog;
class QMenuBar;
class QPainter;
class QScrollBar;
class QToolBar;
class QToolButton;
class QWidget;
class QRubberBand;
class TPrintout;
class TPreviewArea;
class TSiLang;

// A view of the page: origin and extent in page units (0.1 mm).
struct TViewRect
{
    int X = 0;
    int Y = 0;
    int CX = 0;
    int CY = 0;
    bool operator==(const TViewRect &) const = default;
};

// The view arithmetic of the preview: which part of the page the drawing area shows, the
// views it offers and the history of earlier views (at most 10).
class TPreviewView
{
public:
    static constexpr int HistorySize = 10;

    // The physical size of the drawing area in page units; no extent counts as 1.
    void SetArea(int Wcx, int Wcy);
    void SetPage(int Pcx, int Pcy);
    // A zero extent is derived from the other by the area's aspect. A changed extent keeps the
    // view shown so far in the history (a view without extent is not kept). False when the
    // view stays as it was.
    bool SetView(int X, int Y, int CX, int CY);
    // Marks the extent as unknown, so that the next view counts as a change.
    void ForgetExtent();
    void ClearHistory();

    void ZoomPage();  // the whole page, centred
    void ZoomWidth(); // the page's width
    void Zoom11();    // natural size
    bool ZoomLarger();  // by a fifth, while the view is at least 50 wide
    bool ZoomSmaller(); // by a fifth, while the view is at most 6000 wide
    // The rectangle that zooming picks around a point: half-size a fifth of the extent.
    TViewRect ZoomRect(int CenterX, int CenterY) const;
    bool LastView();
    void ScrollH(int Pos); // the view's centre x
    void ScrollV(int Pos);

    const TViewRect &View() const { return FView; }
    int Pcx() const { return FPcx; }
    int Pcy() const { return FPcy; }
    int Wcx() const { return FWcx; }
    int Wcy() const { return FWcy; }
    int HistoryCount() const { return FHistoryCount; }
    const TViewRect &History(int Index1) const { return FHistory[Index1 - 1]; }
    // The scroll ranges.
    int HMin = -250;
    int HMax = 2100;
    int VMin = 0;
    int VMax = 2990;

private:
    TViewRect FView{-50, -50, 2200, 3000};
    int FPcx = 2100;
    int FPcy = 2970;
    int FWcx = 1;
    int FWcy = 1;
    std::array<TViewRect, HistorySize> FHistory{};
    int FHistoryCount = 0;
};

// Where a written PDF went last (empty at start) and whether "View" is the default answer
// after a PDF was written (at start yes; then the user's last choice). Kept for the program's life.
extern QString LastPdfDir;
extern bool PdfViewDefault;

// The proposed PDF file name: the job name with \ / : * ? " < > | ; as "_", and ".pdf".
QString PdfFileNameOf(const QString &JobName);

class TFrmPreview : public QDialog
{
    Q_OBJECT
public:
    // Shows the printout modally; its last shown page is closed (EndPage) when this returns.
    static void Execute(TPrintout *ThePrintout, QWidget *Owner = nullptr);

    explicit TFrmPreview(TPrintout *ThePrintout, QWidget *Owner = nullptr);
    ~TFrmPreview() override;

    int CurPage() const { return FCurPage; }
    const TPreviewView &View() const { return FView; }
    QString PageNrText() const;
    bool GridOn() const;
    bool PageGroupShown() const;

    // The commands (also reached through the actions).
    void ShowPage(int N);
    void GotoPage();
    void PrintPages();
    void PrintPdf();

    QToolBar *ToolBar;
    QMenuBar *MainMenu;
    QWidget *PnlPage;
    QToolButton *PnlPageNr;
    TPreviewArea *PntArea;
    QScrollBar *ScrHorz;
    QScrollBar *ScrVert;
    QFileDialog *DlgSavePdf;
    QAction *ActFirstPage;
    QAction *ActPrevPage;
    QAction *ActNextPage;
    QAction *ActLastPage;
    QAction *ActGotoPage;
    QAction *ActPrint;
    QAction *ActPrintPdf;
    QAction *ActClose;
    QAction *ActZoomPageHeight;
    QAction *ActZoomPageWidth;
    QAction *Act11;
    QAction *ActZoom;
    QAction *ActZoomLarger;
    QAction *ActZoomSmaller;
    QAction *ActLastView;
    QAction *ActDrawGrid;

protected:
    bool event(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TPreviewArea;
    void FormShow();
    void AfterShow();
    void UpdateArea();
    void UpdateNavigation();
    void Apply(bool Changed);
    void PrepareDC(QPainter &DC);
    void PaintArea(QPainter &DC, const QRect &Clip);
    void DrawGrid(QPainter &DC);
    void StartZoom();
    void ClosePage();
    void ScrollBy(QScrollBar *Bar, int Steps);

    TPrintout *Printout;
    TPreviewView FView;
    int FCurPage = 0;
    QAction *FPnlPageAction = nullptr;
    bool FZooming = false;
    bool FTrace = false; // the diagnostic lines go to the UDP trace (UdpTraceEnabled)
    QRubberBand *FRubberBand = nullptr;
    TSiLang *siLang;
};

// The drawing area of the preview.
class TPreviewArea : public QWidget
{
public:
    explicit TPreviewArea(TFrmPreview *Preview);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    TFrmPreview *FPreview;
};
