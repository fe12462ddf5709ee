#pragma once

// Table export writers: a table fed cell by cell and line by line becomes a CSV file, a
// tab-separated text file, an HTML page, a spreadsheet workbook or clipboard text. Calling
// order: create, CreateFile, WriteProlog, the lines (each cell through one of the cell
// operations; a line ends by IsLastInLine on its last cell or by WriteWrap), optionally
// WriteHeader between tables, WriteEpilog, optionally ShowFile.
//
// Text files are 8-bit text in the system's ANSI code page with CR LF line ends, written to a
// temporary file that replaces the target only when WriteEpilog succeeds. Numbers use the
// decimal separator of DefaultFormatSettings and no thousands separator.

#include "qvu/export/QvuExcel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QSaveFile;
class TDynStringTable;
class TTableExport;

// A writer class: what it describes itself as and how an instance is made.
struct TTableDataFormat;
struct TTableExportClassType
{
    TTableDataFormat (*Describe)();
    std::unique_ptr<TTableExport> (*Create)();
};
using TTableExportClass = const TTableExportClassType *;

// The class reference of a writer class T (one per class, comparable by address).
template <class T>
TTableExportClass ExportClassOf()
{
    static const TTableExportClassType type{&T::Describe, []() -> std::unique_ptr<TTableExport> { return std::make_unique<T>(); }};
    return &type;
}

// The description of one format. The texts are those of the active language at the moment
// Describe runs.
struct TTableDataFormat
{
    QString Code;         // stored in settings, compared without case
    bool IsFile = false;  // writes a file (a file name is needed; ShowFile opens it)
    bool CanShow = false; // the result can be shown after the export
    QString DataTypeStr;  // translated display name of the format
    QString DataFileStr;  // translated name of its files, for file dialogs
    QString DefaultExt;   // with its dot; empty without a file
    TTableExportClass Data = nullptr;
};
using TTableDataFormats = QList<TTableDataFormat>;

class TTableExport
{
public:
    TTableExport() = default;
    virtual ~TTableExport();
    TTableExport(const TTableExport &) = delete;
    TTableExport &operator=(const TTableExport &) = delete;

    const QString &Filename() const { return FFilename; }

    virtual void CreateFile(const QString &Filename) = 0;
    virtual void WriteProlog(const QString &Title, const QString &CSS) = 0;
    // Decimals >= 0 marks a number with that many decimals, -1 a text.
    virtual void WriteCell(const QString &Cell, bool IsFirstInLine, bool IsLastInLine, bool IsHeader, int Decimals) = 0;
    virtual void WriteIntCell(qint64 Cell, bool IsFirstInLine, bool IsLastInLine);
    // Decimals < 0 means up to 10.
    virtual void WriteFloatCell(double Cell, int Decimals, bool IsFirstInLine, bool IsLastInLine);
    virtual void WriteNullCell(bool IsFirstInLine, bool IsLastInLine);
    virtual void WriteWrap() = 0;
    virtual void WriteHeader(const QString &Header, int Level) = 0;
    virtual void WriteEpilog() = 0;
    // For a file format: opens the file with the desktop's application for its type.
    virtual void ShowFile();
    // The writer's class description (the class-level Describe of its class).
    virtual TTableDataFormat DescribeSelf() const = 0;

    void WriteDynStringTable(const TDynStringTable &CsvFile, bool FirstLineIsHeader);

protected:
    QString FFilename;
};

// The base of the text-file writers: the file is kept from CreateFile to WriteEpilog.
class TTextFileTableExport : public TTableExport
{
public:
    TTextFileTableExport();
    ~TTextFileTableExport() override;

protected:
    void OpenFile(const QString &Filename);
    void Write(const QString &Text);
    void CloseFile();

private:
    std::unique_ptr<QSaveFile> FFile;
};

class TCsvTableExport : public TTextFileTableExport
{
public:
    static TTableDataFormat Describe();
    TTableDataFormat DescribeSelf() const override { return Describe(); }
    // The cell in double quotes, inner quotes doubled, when it holds a control character, a
    // quote, an apostrophe, a comma, a semicolon or the separator (its low byte); else as is.
    static QString QuotedCell(const QString &Cell, QChar Separator);

    QChar FieldSeparator() const { return FFieldSeparator; }
    void SetFieldSeparator(QChar Value) { FFieldSeparator = Value; }

    void CreateFile(const QString &Filename) override;
    void WriteProlog(const QString &Title, const QString &CSS) override;
    void WriteCell(const QString &Cell, bool IsFirstInLine, bool IsLastInLine, bool IsHeader, int Decimals) override;
    void WriteWrap() override;
    void WriteHeader(const QString &Header, int Level) override;
    void WriteEpilog() override;

private:
    QChar FFieldSeparator = QLatin1Char(';');
};

class TTsvTableExport : public TCsvTableExport
{
public:
    static TTableDataFormat Describe();
    TTableDataFormat DescribeSelf() const override { return Describe(); }

    void WriteCell(const QString &Cell, bool IsFirstInLine, bool IsLastInLine, bool IsHeader, int Decimals) override;
    void WriteHeader(const QString &Header, int Level) override;
};

class THtmlTableExport : public TTextFileTableExport
{
public:
    static TTableDataFormat Describe();
    TTableDataFormat DescribeSelf() const override { return Describe(); }

    void CreateFile(const QString &Filename) override;
    void WriteProlog(const QString &Title, const QString &CSS) override;
    void WriteCell(const QString &Cell, bool IsFirstInLine, bool IsLastInLine, bool IsHeader, int Decimals) override;
    void WriteWrap() override;
    void WriteHeader(const QString &Header, int Level) override;
    void WriteEpilog() override;

    // The page's lines up to the start of the body, each ended by CR LF.
    virtual QString BuildHtmlHead(const QString &Heading, const QString &Title, const QString &CSS);
    // The date line and the end of the page, each line ended by CR LF.
    virtual QString BuildHtmlFoot();

private:
    bool FIsInTable = false;
};

class TExcelTableExport : public TTableExport
{
public:
    ~TExcelTableExport() override;
    static TTableDataFormat Describe();
    TTableDataFormat DescribeSelf() const override { return Describe(); }

    TExcelWrapper *ExcelWrapper() const { return FExcel.get(); }

    void CreateFile(const QString &Filename) override;
    void WriteProlog(const QString &Title, const QString &CSS) override;
    void WriteCell(const QString &Cell, bool IsFirstInLine, bool IsLastInLine, bool IsHeader, int Decimals) override;
    void WriteIntCell(qint64 Cell, bool IsFirstInLine, bool IsLastInLine) override;
    void WriteFloatCell(double Cell, int Decimals, bool IsFirstInLine, bool IsLastInLine) override;
    void WriteNullCell(bool IsFirstInLine, bool IsLastInLine) override;
    void WriteWrap() override;
    void WriteHeader(const QString &Header, int Level) override;
    void WriteEpilog() override;
    void ShowFile() override;

private:
    void NextCell();
    void EndCell(bool IsLastInLine);

    std::unique_ptr<TExcelWrapper> FExcel;
    int FCol = 0;
    int FRow = 1;
    int FFirstDataRow = 0;
    int FMaxCol = 0;
};

class TClipboardTableExport : public TTableExport
{
public:
    static TTableDataFormat Describe();
    TTableDataFormat DescribeSelf() const override { return Describe(); }

    QString Text; // collected so far

    void CreateFile(const QString &Filename) override;
    void WriteProlog(const QString &Title, const QString &CSS) override;
    void WriteCell(const QString &Cell, bool IsFirstInLine, bool IsLastInLine, bool IsHeader, int Decimals) override;
    void WriteWrap() override;
    void WriteHeader(const QString &Header, int Level) override;
    void WriteEpilog() override;
    void ShowFile() override;
};

// One registered writer class.
class TTableExportClassNode
{
public:
    explicit TTableExportClassNode(TTableExportClass ExportClass) : FExportClass(ExportClass) {}
    TTableExportClass ExportClass() const { return FExportClass; }
    QString Extension() const;    // the class's DefaultExt
    QString Name() const;         // the current text of its DataTypeStr
    QString FilterString() const; // "CSV (Comma Separated Values) (*.csv)|*.csv"

private:
    TTableExportClass FExportClass;
};

// The registered writer classes, in registration order.
class TTableExportClassList
{
public:
    void AddClass(TTableExportClass ExportClass);
    int Count() const { return int(FNodes.size()); }
    TTableExportClassNode *Node(int Index) const;

    TTableDataFormats AsDataFormats() const;
    // One line per class ("CSV (Comma Separated Values) (*.csv)"; the name alone without a
    // file); Nodes, when given, receives each line's node.
    void FillStrings(QStringList &Strings, QList<TTableExportClassNode *> *Nodes = nullptr) const;
    QString FilterString() const;
    TTableExportClassNode *FindNode(TTableExportClass ExportClass) const;
    TTableExportClassNode *GetNodeByCode(const QString &Code) const;
    // The extension with its dot; the first class whose extension equals it, case ignored.
    TTableExportClass GetClassByExtension(const QString &Extension) const;

private:
    std::vector<std::unique_ptr<TTableExportClassNode>> FNodes;
};

// The one registry, holding from the start: spreadsheet, HTML, CSV, tab-separated, clipboard.
TTableExportClassList &TableExportClasses();
