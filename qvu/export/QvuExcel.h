#pragma once

#include "qvu/core/QvuExceptions.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class QPrintPreviewDialog;
struct TFormatSettings;

// The error kinds of the spreadsheet wrapper, in their fixed order.
enum TExcelError {
    EWorkbookIsNotAssigned,
    EWorkbookIsAlreadyOpened, // declared, raised by no operation
    EWorkbookCanNotBeSaved,
    EWorksheetIsNotAssigned,
    EDirtyTerminate,
    EExcelNotPresent,
    EWorkbookIsReadOnly,
};

// The current translated text of an error kind.
QString ExcelErrorText(TExcelError ExcelError);

// A failure the wrapper detects itself; the message follows the active language.
class EExcelWrapperError : public EQvuError
{
public:
    explicit EExcelWrapperError(TExcelError ExcelError);
    TExcelError ExcelError() const { return FExcelError; }

private:
    TExcelError FExcelError;
};

// Workbooks that were written but that no application opened (none is set up for .xlsx);
// the message names the files.
class EWorkbookNotOpenedError : public EQvuError
{
public:
    explicit EWorkbookNotOpenedError(const QStringList &FileNames);
    const QStringList &FileNames() const { return FFileNames; }

private:
    QStringList FFileNames;
};

// What the spreadsheet itself refuses: an unknown sheet name, an invalid cell reference,
// a range operation without a current range, a cell outside the sheet.
QVU_DECLARE_ERROR(EExcelAutomationError, EQvuError);

// Number-format codes that show a date cell as the format settings write dates and times
// (dd.MM.yyyy -> dd.mm.yyyy, HH:mm:ss -> hh:mm:ss, h:mm tt -> h:mm AM/PM): the short date;
// a time of day in the given time format of the settings; the short date with a time format;
// and a duration in the long time format, its hours counted on past a day and without AM/PM.
QString ExcelDateFormat(const TFormatSettings &Settings);
QString ExcelTimeFormat(const QString &TimeFormat, const TFormatSettings &Settings);
QString ExcelDateTimeFormat(const QString &TimeFormat, const TFormatSettings &Settings);
QString ExcelDurationFormat(const TFormatSettings &Settings);

// "A1" for column 1, row 1; columns 27 to 702 give two letters (AA .. ZZ). Columns outside
// 1..702 give a text that no range accepts.
QString ExcelCellRef(int Col, int Row);

// The spreadsheet's constants taken by the range operations.
enum TExcelConstant : int {
    xlGeneral = 1,
    xlLeft = -4131,
    xlCenter = -4108,
    xlRight = -4152,
    xlFill = 5,
    xlJustify = -4130,
    xlCenterAcrossSelection = 7,
    xlDistributed = -4117,
    xlTop = -4160,
    xlBottom = -4107,
    // text orientation
    xlHorizontal = -4128,
    xlVertical = -4166,
    xlUpward = -4171,
    xlDownward = -4170,
    // border weights
    xlHairline = 1,
    xlThin = 2,
    xlMedium = -4138,
    xlThick = 4,
};

// Font styles of RangeFont, combined with |; qualified (TExcelFontStyle::fsBold), so that
// they do not clash with the layout's font styles of the same names.
struct TExcelFontStyle
{
    enum : int { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
};

// Colours are Windows colour values $00BBGGRR; these two mean "no colour" and "default".
constexpr int clExcelNone = 0x1FFFFFFF;
constexpr int clExcelDefault = 0x20000000;

// A rectangle of cells of one sheet, the current range of the range operations.
struct TExcelRange
{
    int StartCol = 0;
    int StartRow = 0;
    int EndCol = 0;
    int EndRow = 0;
};

// A spreadsheet workbook built in memory, or read from an .xlsx file by OpenWorkbook, and
// written as .xlsx (values; formulas read from a file are written back with their last
// results). No spreadsheet application is driven: "making it visible" saves the workbook
// in a private per-user folder and opens it with the desktop's default application
// (ShellOpen, qvu/ui/QvuShellOpen.h); where no application opens it, the file stays and
// EWorkbookNotOpenedError names it. Cells are addressed column first, row second, both
// 1-based. PrintWorksheet prints the current sheet through Qt on the default printer.
// What needs a running spreadsheet application raises EExcelWrapperError with
// EExcelNotPresent: sending keys, and entering a new formula (there is no calculation to
// give it a value).
class TExcelWrapper
{
public:
    TExcelWrapper();
    ~TExcelWrapper(); // hands the workbook to the user unless QuitAndSave; never throws
    TExcelWrapper(const TExcelWrapper &) = delete;
    TExcelWrapper &operator=(const TExcelWrapper &) = delete;

    void NewWorkbook(int Worksheets);
    bool OpenWorkbook(const QString &FileName, bool ShowAlerts, bool OpenReadOnly);
    void Quit(bool DoSilently);
    bool SaveWorkbook();
    bool SaveWorkbookAs(const QString &FileName);
    bool SaveWorkbookAsCsv(const QString &FileName);
    void SetWorksheetName(const QString &Name);
    bool PrintWorksheet(bool ShowPreview);
    bool SetAutofilter(int FilterIdx1, const QString &Kriterium1);
    void SendKeys(const QString &Keys);
    int UsedRows() const;
    int UsedCols() const;

    TExcelRange GetRange(const QString &TheStart, const QString &TheEnd);
    TExcelRange GetCellRange(int StartCol, int StartRow, int EndCol = 0, int EndRow = 0);
    TExcelRange CurRange() const;

    void SetCell(int ColIdx1, int RowIdx1, const QString &Value);
    QString GetCell(int ColIdx1, int RowIdx1) const;
    void SetCellValue(int ColIdx1, int RowIdx1, const QVariant &Value);
    QVariant GetCellValue(int ColIdx1, int RowIdx1) const;
    void SetNumberFormat(int ColIdx1, int RowIdx1, const QString &Value);
    QString GetNumberFormat(int ColIdx1, int RowIdx1) const;
    void SetFormula(int ColIdx1, int RowIdx1, const QString &Value);
    QString GetFormula(int ColIdx1, int RowIdx1) const;
    QString GetHyperLink(int ColIdx1, int RowIdx1) const;

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool QuitAndSave() const { return FQuitAndSave; }
    void SetQuitAndSave(bool Value) { FQuitAndSave = Value; }
    QString WorkSheet() const { return GetWorkSheet(); }
    void SetWorkSheet(const QString &Value);
    QString GetWorkSheet() const;
    const QStringList &WorkSheets() const { return FWorkSheets; }
    bool HasWorkbook() const { return FWBk != nullptr; }
    // The alert setting, as OpenWorkbook and Quit set it.
    bool DisplayAlerts() const { return FDisplayAlerts; }

    // Range operations on the current range.
    void RangeSelect();
    void RangeClear();
    void RangeInsert();
    void RangeDelete();
    void RangeFontStyle(bool IsBold, bool IsItalic, bool IsUnderline);
    void RangeFontSize(int SizePt);
    void RangeFontColor(int Color);
    void RangeFont(int SizePt, int FontStyle, const QString &FontName, int Color);
    void RangeCellColor(int Color);
    void RangeTextRotation(int Angle);
    void RangeHorzAlign(int Alignment);
    void RangeVertAlign(int Alignment);
    void RangeNumberFormat(const QString &Format);
    void RangeAutoFitColumns();
    void RangeAutoFitRows();
    void RangeBorderWidth(int Weight, bool Top, bool Right, bool Bottom, bool Left);
    void RangeMergeCells();

    // The folder workbooks are handed over in (created 0700 on first use). A workbook whose
    // opener fails is removed at once; the others are removed at the first hand-over a day
    // later.
    static QString HandOverFolder();

    // The printer PrintWorksheet prints on: the system's default printer unless replaced
    // (tests print into a PDF file). A printer without a name and without an output file
    // is no printer. Returns the factory it replaces.
    using TPrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
    static TPrinterFactory SetPrinterFactory(TPrinterFactory Factory);
    // Shows the print preview and returns its result (QDialog::Accepted once printed from
    // it): modally unless replaced, so tests answer it without waiting. Returns the runner
    // it replaces.
    using TPreviewRunner = std::function<int(QPrintPreviewDialog &Dialog)>;
    static TPreviewRunner SetPreviewRunner(TPreviewRunner Runner);

    struct TWorkbook;
    struct TSheet;

private:
    void NeedApplication() const;
    TSheet &NeedSheet() const;
    TSheet &NeedRange() const;
    void RefreshWorkSheets();
    void HandOver();
    template <class F> void ForRange(F &&Change);          // every cell of the range, created
    template <class F> void ForStoredCells(F &&Visit) const; // the range's cells that exist

    bool FQuit = false;
    std::vector<std::unique_ptr<TWorkbook>> FWorkbooks;
    TWorkbook *FWBk = nullptr;
    TSheet *FWS = nullptr;
    TSheet *FRangeSheet = nullptr;
    TExcelRange FRange;
    bool FQuitAndSave = false;
    bool FVisible = false;
    bool FDisplayAlerts = true;
    QStringList FWorkSheets;
};
