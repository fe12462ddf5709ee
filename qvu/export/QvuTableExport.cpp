/*
 * Writes tables in several formats behind one interface and lists these formats in a registry. The
 * calls follow a fixed order: CreateFile, WriteProlog, headers and cells row by row, WriteEpilog,
 * ShowFile. Integer, float and null cells pass by default through WriteCell as text, with Decimals
 * telling numbers (0 or more) from text (negative); the spreadsheet overrides them to store real
 * values. CSV and HTML write to a file committed only in the epilog, the spreadsheet fills a
 * workbook cell by cell, and the clipboard format collects a string.
 */
#include "qvu/export/QvuTableExport.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuDynStringTable.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuHtml.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuDmLang.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSaveFile>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QChar DecSep() { return DefaultFormatSettings().DecimalSeparator; }

} // namespace

// ---------------------------------------------------------------------------------------------
// TTableExport

TTableExport::~TTableExport() = default;

void TTableExport::WriteIntCell(qint64 Cell, bool IsFirstInLine, bool IsLastInLine)
{
    WriteCell(QString::number(Cell), IsFirstInLine, IsLastInLine, false, 0);
}

void TTableExport::WriteFloatCell(double Cell, int Decimals, bool IsFirstInLine, bool IsLastInLine)
{
    // Keeps a negative value from going on to WriteCell, where it would mark the number as text.
    if (Decimals < 0)
        Decimals = 10;
    WriteCell(FloatToStrTrim(Cell, Decimals, DecSep(), QChar(), true), IsFirstInLine, IsLastInLine, false, Decimals);
}

void TTableExport::WriteNullCell(bool IsFirstInLine, bool IsLastInLine)
{
    WriteCell(QString(), IsFirstInLine, IsLastInLine, false, -1);
}

void TTableExport::ShowFile()
{
    if (DescribeSelf().IsFile)
        ShellOpenFile(FFilename, nullptr);
}

// The cells go out as text. In a table with one column the same cell is both first and last in its
// line; without columns nothing is written, not even line ends.
void TTableExport::WriteDynStringTable(const TDynStringTable &CsvFile, bool FirstLineIsHeader)
{
    const int cols = CsvFile.Cols();
    for (int r = 0; r < CsvFile.Rows(); ++r)
        for (int c = 0; c < cols; ++c)
            WriteCell(CsvFile.GetCell(r, c), c == 0, c == cols - 1, FirstLineIsHeader && r == 0, -1);
}

// ---------------------------------------------------------------------------------------------
// Text files

TTextFileTableExport::TTextFileTableExport() = default;
TTextFileTableExport::~TTextFileTableExport() = default; // an unfinished file is discarded

void TTextFileTableExport::OpenFile(const QString &Filename)
{
    std::unique_ptr<QSaveFile> file = std::make_unique<TSharedSaveFile>(Filename);
    if (!file->open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(Filename, file->errorString()));
    // Taken over only once open, so a failed open leaves the writer's file and name as they were.
    FFile = std::move(file);
    FFilename = Filename;
}

void TTextFileTableExport::Write(const QString &Text)
{
    if (!FFile)
        throw EWriteError(QStringLiteral("Cannot write: the export file is not open"));
    WriteStrToStream(*FFile, Text, 0);
}

void TTextFileTableExport::CloseFile()
{
    if (!FFile)
        return;
    // Moved out first, so the writer counts as closed even when the commit throws. The commit of a
    // QSaveFile also fails after an error in an earlier write.
    std::unique_ptr<QSaveFile> file = std::move(FFile);
    if (!file->commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFilename, file->errorString()));
}

// ---------------------------------------------------------------------------------------------
// CSV

TTableDataFormat TCsvTableExport::Describe()
{
    return {QStringLiteral("CSV"), true, true, StrDatatype_CSV, StrDatafiles_CSV, QStringLiteral(".csv"), ExportClassOf<TCsvTableExport>()};
}

// Quotes a cell that holds a control character (line breaks included), a quote of either kind, a
// comma or a semicolon, whatever the separator is. With ";" as separator the cell a;b becomes
// "a;b" and 5" pipe becomes "5"" pipe"; plain words and an empty cell stay bare.
QString TCsvTableExport::QuotedCell(const QString &Cell, QChar Separator)
{
    const TCharset quoteChars = TCharset::Range(0, 31) + TCharset{'"', '\'', ',', ';', Separator.unicode() & 0xFF};
    bool quote = false;
    for (QChar c : Cell)
        if (quoteChars.Contains(c)) {
            quote = true;
            break;
        }
    if (!quote)
        return Cell;
    return QLatin1Char('"') + QString(Cell).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

void TCsvTableExport::CreateFile(const QString &Filename)
{
    OpenFile(Filename);
    FFieldSeparator = DefaultFormatSettings().ListSeparator;
}

void TCsvTableExport::WriteProlog(const QString &, const QString &) {}

void TCsvTableExport::WriteCell(const QString &Cell, bool, bool IsLastInLine, bool, int)
{
    // A separator follows every cell but the last, so a line ends only if the caller flags its
    // last cell.
    Write(QuotedCell(Cell, FFieldSeparator) + (IsLastInLine ? CrLf : QString(FFieldSeparator)));
}

void TCsvTableExport::WriteWrap()
{
    Write(CrLf);
}

void TCsvTableExport::WriteHeader(const QString &Header, int Level)
{
    // From level 2 on a line break comes first and sets the header off from the finished line
    // above. The two breaks after it end the header and leave a blank line.
    Write((Level > 1 ? CrLf : QString()) + QuotedCell(Header, FFieldSeparator) + CrLf + CrLf);
}

void TCsvTableExport::WriteEpilog()
{
    CloseFile();
}

// ---------------------------------------------------------------------------------------------
// Tab-separated

TTableDataFormat TTsvTableExport::Describe()
{
    return {QStringLiteral("TSV"), true, true, StrDatatype_Text, StrDatafiles_Text, QStringLiteral(".txt"), ExportClassOf<TTsvTableExport>()};
}

void TTsvTableExport::WriteCell(const QString &Cell, bool, bool IsLastInLine, bool, int)
{
    // The tab lies in the quoted range 0 to 31, so a cell containing one is quoted and still reads
    // as a single cell.
    Write(QuotedCell(Cell, QLatin1Char('\t')) + (IsLastInLine ? CrLf : QStringLiteral("\t")));
}

void TTsvTableExport::WriteHeader(const QString &Header, int Level)
{
    Write((Level > 1 ? CrLf : QString()) + Header + CrLf + CrLf);
}

// ---------------------------------------------------------------------------------------------
// HTML

TTableDataFormat THtmlTableExport::Describe()
{
    return {QStringLiteral("HTML"), true, true, StrDatatype_HTML, StrDatafiles_HTML, QStringLiteral(".htm"), ExportClassOf<THtmlTableExport>()};
}

QString THtmlTableExport::BuildHtmlHead(const QString &Heading, const QString &Title, const QString &CSS)
{
    QString s = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
                               "<html>\r\n"
                               "<head>\r\n"
                               "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n");
    s += QStringLiteral("  <title>") + HtmlEscape(Title) + QStringLiteral("</title>\r\n");
    if (!CSS.isEmpty())
        s += QStringLiteral("  <style type=\"text/css\"><!--\r\n") + CSS.trimmed() + QStringLiteral("\r\n  --></style>\r\n");
    s += QStringLiteral("</head>\r\n\r\n<body>\r\n\r\n");
    if (!Heading.isEmpty())
        s += QStringLiteral("<h1>") + HtmlEscape(Heading) + QStringLiteral("</h1>\r\n");
    return s;
}

QString THtmlTableExport::BuildHtmlFoot()
{
    const QString date = FormatDateTime(DefaultFormatSettings().ShortDateFormat + QStringLiteral(", HH:NN"), Now());
    return QStringLiteral("\r\n<p style=\"font-size: 80%; margin-top: 2em\">") + HtmlEscape(date)
        + QStringLiteral("</p>\r\n</body>\r\n</html>\r\n");
}

void THtmlTableExport::CreateFile(const QString &Filename)
{
    OpenFile(Filename);
    FIsInTable = false;
}

void THtmlTableExport::WriteProlog(const QString &Title, const QString &CSS)
{
    Write(BuildHtmlHead(QString(), Title, CSS) + CrLf);
}

// The table opens with the first cell after the start or a header, so a header without cells
// leaves no empty table. End tags of rows and cells are left out, as HTML 4 allows: the next cell,
// row or table end closes them, which is why WriteWrap has nothing to write.
void THtmlTableExport::WriteCell(const QString &Cell, bool IsFirstInLine, bool, bool IsHeader, int Decimals)
{
    QString s;
    if (!FIsInTable) {
        s += QStringLiteral("<table>\r\n");
        FIsInTable = true;
    }
    if (IsFirstInLine)
        s += QStringLiteral("<tr>\r\n");
    // IsHeader is tested before Decimals, so a numeric header cell is still a header. The class
    // "right" has an effect only if the CSS given to WriteProlog defines it.
    if (IsHeader)
        s += QStringLiteral("  <th>");
    else if (Decimals >= 0)
        s += QStringLiteral("  <td class=\"right\">");
    else
        s += QStringLiteral("  <td>");
    Write(s + HtmlEscape(Cell) + CrLf);
}

void THtmlTableExport::WriteWrap() {}

void THtmlTableExport::WriteHeader(const QString &Header, int Level)
{
    QString s;
    // The open table has to end first, or the heading would land inside it; the next cell then
    // opens a new one.
    if (FIsInTable) {
        s += QStringLiteral("</table>\r\n");
        FIsInTable = false;
    }
    Write(s + QStringLiteral("<h%1>").arg(Level) + HtmlEscape(Header) + QStringLiteral("</h%1>\r\n").arg(Level));
}

void THtmlTableExport::WriteEpilog()
{
    QString s;
    if (FIsInTable) {
        s += QStringLiteral("</table>\r\n");
        FIsInTable = false;
    }
    Write(s + BuildHtmlFoot() + CrLf);
    CloseFile();
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet

namespace {

// A number format in the workbook's own form: "0", or "0." and Decimals zeros.
QString NumberFormatFor(int decimals)
{
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
}

} // namespace

TExcelTableExport::~TExcelTableExport() = default;

TTableDataFormat TExcelTableExport::Describe()
{
    return {QStringLiteral("XLS"), false, true, StrDatatype_Excel, StrDatafiles_Excel, QString(), ExportClassOf<TExcelTableExport>()};
}

// The file name is not used. FCol is the column last written (0 before the first) and FRow the row
// being filled, both counted from 1; FFirstDataRow 0 means that no table cell has been written
// yet.
void TExcelTableExport::CreateFile(const QString &)
{
    FFilename.clear();
    FExcel = std::make_unique<TExcelWrapper>();
    FCol = 0;
    FRow = 1;
    FMaxCol = 0;
    FFirstDataRow = 0;
}

void TExcelTableExport::WriteProlog(const QString &, const QString &)
{
    FExcel->NewWorkbook(1);
}

void TExcelTableExport::NextCell()
{
    // Advances before the write, so three cells of a row land in columns 1 to 3 and FMaxCol
    // becomes 3. FFirstDataRow is fixed at the first cell written, which keeps a title above it
    // out of the column fitting.
    ++FCol;
    if (FCol > FMaxCol)
        FMaxCol = FCol;
    if (FFirstDataRow <= 0)
        FFirstDataRow = FRow;
}

void TExcelTableExport::EndCell(bool IsLastInLine)
{
    if (IsLastInLine)
        WriteWrap();
}

void TExcelTableExport::WriteCell(const QString &Cell, bool, bool IsLastInLine, bool IsHeader, int Decimals)
{
    NextCell();
    if (Decimals < 0) {
        // "@" is Excel's text format, set before the value so that the cell is already a text cell
        // when it arrives.
        FExcel->SetNumberFormat(FCol, FRow, QStringLiteral("@"));
        FExcel->SetCell(FCol, FRow, Cell);
    } else {
        FExcel->SetNumberFormat(FCol, FRow, NumberFormatFor(Decimals));
        // The text is parsed back into a number, so the sheet can calculate with it; text that is
        // no number becomes 0.
        FExcel->SetCellValue(FCol, FRow, StrToFloatSepDef(Cell, DecSep(), 0));
    }
    if (IsHeader) {
        FExcel->GetCellRange(FCol, FRow);
        FExcel->RangeFontStyle(true, false, false);
        FExcel->RangeCellColor(0xCCCCCC);
    }
    EndCell(IsLastInLine);
}

void TExcelTableExport::WriteIntCell(qint64 Cell, bool, bool IsLastInLine)
{
    NextCell();
    FExcel->SetCellValue(FCol, FRow, Cell);
    EndCell(IsLastInLine);
}

void TExcelTableExport::WriteFloatCell(double Cell, int Decimals, bool, bool IsLastInLine)
{
    NextCell();
    // A negative Decimals sets no format. The value is passed on unrounded either way, as Decimals
    // only chooses how it is displayed.
    if (Decimals >= 0)
        FExcel->SetNumberFormat(FCol, FRow, NumberFormatFor(Decimals));
    FExcel->SetCellValue(FCol, FRow, Cell);
    EndCell(IsLastInLine);
}

void TExcelTableExport::WriteNullCell(bool, bool IsLastInLine)
{
    // The column advances even without a value, so later cells of the row keep their place.
    NextCell();
    FExcel->SetCellValue(FCol, FRow, QVariant());
    EndCell(IsLastInLine);
}

void TExcelTableExport::WriteWrap()
{
    FCol = 0;
    ++FRow;
}

void TExcelTableExport::WriteHeader(const QString &Header, int Level)
{
    FCol = 1;
    if (Level > 1)
        ++FRow;
    FExcel->SetCell(1, FRow, Header);
    FExcel->GetCellRange(1, FRow);
    FExcel->RangeFontStyle(true, false, false);
    if (Level == 1)
        FExcel->RangeFontSize(14);
    else if (Level == 2)
        FExcel->RangeFontSize(12);
    // Leaves one blank row: a level 1 header in row 1 puts the data at row 3. A level 2 header
    // with FRow at 5 goes to row 6 and the data to row 8.
    FRow += 2;
    FCol = 0;
}

void TExcelTableExport::WriteEpilog()
{
    // Without any table cell there is nothing to fit.
    if (FFirstDataRow <= 0 || FMaxCol <= 0)
        return;
    // After a finished line FRow is already one below the last data, so the range takes in that
    // row too.
    FExcel->GetCellRange(1, FFirstDataRow, FMaxCol, FRow);
    FExcel->RangeAutoFitColumns();
}

void TExcelTableExport::ShowFile()
{
    if (FExcel)
        FExcel->SetVisible(true);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

TTableDataFormat TClipboardTableExport::Describe()
{
    return {QStringLiteral("CLP"), false, false, StrDataType_Clipboard, StrDatafiles_Clipboard, QString(), ExportClassOf<TClipboardTableExport>()};
}

void TClipboardTableExport::CreateFile(const QString &)
{
    Text.clear();
}

void TClipboardTableExport::WriteProlog(const QString &, const QString &) {}

void TClipboardTableExport::WriteCell(const QString &Cell, bool, bool IsLastInLine, bool, int)
{
    Text += TCsvTableExport::QuotedCell(Cell, QLatin1Char('\t')) + (IsLastInLine ? CrLf : QStringLiteral("\t"));
}

void TClipboardTableExport::WriteWrap()
{
    Text += CrLf;
}

void TClipboardTableExport::WriteHeader(const QString &, int) {}

void TClipboardTableExport::WriteEpilog()
{
    // The clipboard changes only here, so an export broken off earlier leaves the user's content
    // in place.
    QGuiApplication::clipboard()->setText(Text);
}

void TClipboardTableExport::ShowFile() {}

// ---------------------------------------------------------------------------------------------
// Registry

QString TTableExportClassNode::Extension() const
{
    return FExportClass->Describe().DefaultExt;
}

QString TTableExportClassNode::Name() const
{
    return FExportClass->Describe().DataTypeStr;
}

QString TTableExportClassNode::FilterString() const
{
    // For ".csv" the result is the name followed by " (*.csv)|*.csv"; with an empty extension the
    // pattern is a plain *, which matches all files.
    const QString ext = Extension();
    return Name() + QStringLiteral(" (*") + ext + QStringLiteral(")|*") + ext;
}

void TTableExportClassList::AddClass(TTableExportClass ExportClass)
{
    // Held by pointer, so node addresses handed out stay valid when the list grows.
    FNodes.push_back(std::make_unique<TTableExportClassNode>(ExportClass));
}

TTableExportClassNode *TTableExportClassList::Node(int Index) const
{
    return Index >= 0 && Index < Count() ? FNodes[size_t(Index)].get() : nullptr;
}

TTableDataFormats TTableExportClassList::AsDataFormats() const
{
    TTableDataFormats formats;
    for (const auto &n : FNodes)
        formats << n->ExportClass()->Describe();
    return formats;
}

// Strings and Nodes run in step: index i means the same format in both, which the chooser frame
// relies on to map a list row to its node.
void TTableExportClassList::FillStrings(QStringList &Strings, QList<TTableExportClassNode *> *Nodes) const
{
    Strings.clear();
    if (Nodes)
        Nodes->clear();
    for (const auto &n : FNodes) {
        const TTableDataFormat d = n->ExportClass()->Describe();
        Strings << (d.IsFile ? d.DataTypeStr + QStringLiteral(" (*") + d.DefaultExt + QLatin1Char(')') : d.DataTypeStr);
        if (Nodes)
            *Nodes << n.get();
    }
}

QString TTableExportClassList::FilterString() const
{
    QStringList parts;
    for (const auto &n : FNodes)
        parts << n->FilterString();
    return parts.join(QLatin1Char('|'));
}

TTableExportClassNode *TTableExportClassList::FindNode(TTableExportClass ExportClass) const
{
    for (const auto &n : FNodes)
        if (n->ExportClass() == ExportClass)
            return n.get();
    return nullptr;
}

TTableExportClassNode *TTableExportClassList::GetNodeByCode(const QString &Code) const
{
    for (const auto &n : FNodes)
        if (AnsiSameText(n->ExportClass()->Describe().Code, Code))
            return n.get();
    return nullptr;
}

// Extension includes the dot, as in ".csv". The first registered match wins, so in the shared list
// an empty one finds the spreadsheet format, which stands first and has no extension.
TTableExportClass TTableExportClassList::GetClassByExtension(const QString &Extension) const
{
    for (const auto &n : FNodes)
        if (AnsiSameText(n->Extension(), Extension))
            return n->ExportClass();
    return nullptr;
}

TTableExportClassList &TableExportClasses()
{
    // Built on the first call. The order of the AddClass calls is the order of the formats in the
    // chooser, and the first is the one selected there without a stored choice.
    static TTableExportClassList list = [] {
        TTableExportClassList l;
        l.AddClass(ExportClassOf<TExcelTableExport>());
        l.AddClass(ExportClassOf<THtmlTableExport>());
        l.AddClass(ExportClassOf<TCsvTableExport>());
        l.AddClass(ExportClassOf<TTsvTableExport>());
        l.AddClass(ExportClassOf<TClipboardTableExport>());
        return l;
    }();
    return list;
}
