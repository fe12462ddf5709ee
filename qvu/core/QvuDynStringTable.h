#pragma once

// The growable two-dimensional table of text cells and the growable integer array of the
// string unit (included by QvuStrings.h). Rows, columns and positions are 0-based.

#include "qvu/core/QvuStrings.h"

enum TStringHorzAlign { shaLeft, shaCenter, shaRight };

struct TDynStringCell
{
    QString Value;
    void *Data = nullptr; // the caller's, not owned
    qintptr Tag = 0;

    void Init() { *this = TDynStringCell(); }
};

struct TDynStringColumn
{
    TStringHorzAlign HorzAlign = shaLeft;
    void *Data = nullptr; // the caller's, not owned
    qintptr Tag = 0;
};

enum TGuessedSuperType { gdtEmpty, gdtBinary, gdtInteger, gdtFloat, gdtString, gdtMultiLineString };

// What the values of one column look like (TDynStringTable::GuessColDataType).
struct TGuessedDataType
{
    TGuessedSuperType SuperType = gdtEmpty;
    int MinLength = 0; // shortest non-empty value
    int MaxLength = 0;
    bool HasEmpty = false;
    qint64 MaxIntVal = 0;
    qint64 MinIntVal = 0;
    double MaxFloatVal = 0;
    double MinFloatVal = 0;
    QChar DecSep;
    QChar Sep1000;
    int MaxDecs = 0;
    quint8 IntBits = 0; // bits needed for the integer range
    bool IntSigned = false;

    void Init() { *this = TGuessedDataType(); }
    // e.g. "INT MaxLen=3 [-5..120] 8-bit-signed"
    QString Description() const;
};

class TDynStringTable
{
public:
    TDynStringTable() = default;

    int Cols() const { return FCols; }
    int Rows() const { return int(FTable.size()); }
    int CurRow() const { return FCurRow; }
    void SetCurRow(int Value) { FCurRow = Value; }
    int CurCol() const { return FCurCol; }
    void SetCurCol(int Value) { FCurCol = Value; }

    // Cells: writing grows the table (rows up to Row, the row to Cols cells); negative
    // positions are ignored; reading outside gives an empty text, nullptr and 0.
    void SetCell(int Row, int Col, const QString &Value);
    // Length 0: empty text; negative: up to the terminating zero; positive: that many.
    void SetCellPChar(int Row, int Col, const QChar *Value, int Length);
    QString GetCell(int Row, int Col) const;
    void SetCellData(int Row, int Col, void *Value);
    void *GetCellData(int Row, int Col) const;
    void SetCellTag(int Row, int Col, qintptr Value);
    qintptr GetCellTag(int Row, int Col) const;

    // Column attributes, independent of Cols; reading outside gives shaLeft, nullptr, 0.
    void SetColHorzAlign(int Col, TStringHorzAlign Value);
    TStringHorzAlign GetColHorzAlign(int Col) const;
    void SetColData(int Col, void *Value);
    void *GetColData(int Col) const;
    void SetColTag(int Col, qintptr Value);
    qintptr GetColTag(int Col) const;

    // SetCell at the cursor, then the cursor moves one column right.
    void AddCell(const QString &Value);
    // The cursor moves to column 0 of the next row.
    void NewLine();
    // One row after the last row (the cursor is not used).
    void AddLine(const QStringList &Fields);
    void AddStringTable(const TStringTable &ST);
    // The rows of another table with values, data and tags (no column attributes).
    void AddTable(const TDynStringTable &Value);

    // Parses separated lines into new rows after the last row. A null QuoteChar switches
    // quoting off; a quoted cell may run over several lines (joined by CR LF). FirstLines > 0
    // stops after that many lines beyond the first; SkipLines drops the first new rows.
    void AddStrings(const QStringList &Strings, QChar Separator, QChar QuoteChar, int FirstLines = 0, int SkipLines = 0);
    void AddString(const QString &Value, QChar Separator, QChar QuoteChar);
    // Reads the file (byte order mark, else the system code page) and parses it.
    void LoadFromFile(const QString &Filename, QChar Separator, QChar QuoteChar);

    // Clears the list and adds one separated line per row; a cell holding the separator, the
    // quote character, CR or LF is quoted with its quote characters doubled.
    void FillStrings(QStringList &Strings, QChar Separator, QChar QuoteChar) const;
    // The lines of FillStrings in the system code page, each ended by CR LF.
    void SaveToFile(const QString &Filename, QChar Separator, QChar QuoteChar) const;
    // The lines of FillStrings, each followed by CR LF.
    QString AsString(QChar Separator, QChar QuoteChar) const;
    QString RowAsString(int Row, const QString &Separator, QChar QuoteChar) const;
    QString ColAsString(int Col, const QString &Separator, QChar QuoteChar) const;
    // Rows() rows of Cols() texts each.
    TStringTable AsStringTable() const;

    // Column-aligned lines appended to the list (not cleared), with an underline of
    // HeadUnderline after the first HeaderLines rows.
    void FillTableStrings(QStringList &Strings, const QString &ColumnSeparator, bool SkipEmptyCols, int HeaderLines,
                          QChar HeadUnderline) const;
    // The same lines joined by CR LF, without a final CR LF.
    QString FillTableStrings(const QString &ColumnSeparator, bool SkipEmptyCols, int HeaderLines, QChar HeadUnderline) const;

    // First column whose row-0 text, trimmed, equals the trimmed name (locale-aware, case
    // ignored); -1 when none.
    int FindCol(const QString &ColName) const;
    int FindColByData(const void *Data) const;
    int FindColByTag(qintptr Tag) const;

    bool IsRowEmpty(int Row) const;
    bool IsColEmpty(int Col) const;
    // The longest line (cells split at CR LF) of any cell of the column; 0 outside.
    int ColMaxLength(int Col) const;
    int ColMaxLengthSum() const;
    void TrimAllCells();
    void PackAllCells();

    void DeleteRow(int Row);
    void DeleteRows(int FromRow, int ToRow);
    // Removes the column from every row and its attributes; the columns to the right move left
    // with their attributes.
    void DeleteCol(int Col);
    void DeleteEmptyRows();
    void DeleteTrailingEmptyColumns();

    // Stable sort of all rows (header rows included) by the column's text, locale-aware,
    // ascending when Ascending is set. Rows are filled up to Cols cells.
    void SortByCol(int Col, bool CaseSensitive, bool Ascending);

    void Clear();

    // The separator among CharsToTry that splits the first 101 lines into the most columns
    // (more than one); a null QChar when none does.
    static QChar GuessSeparator(const QStringList &Source, const TCharset &CharsToTry);
    TGuessedDataType GuessColDataType(int Col, int HeaderLines) const;

private:
    TDynStringCell *CellFor(int Row, int Col); // grows the table; nullptr for negative positions
    const TDynStringCell *FindCell(int Row, int Col) const;
    TDynStringColumn *ColumnFor(int Col);
    const TDynStringColumn *FindColumn(int Col) const;
    QList<TDynStringCell> &NewRow();
    QString QuotedRow(int Row, int CellCount, const QString &Separator, QChar QuoteChar) const;

    QList<QList<TDynStringCell>> FTable;
    QList<TDynStringColumn> FColumn;
    int FCols = 0;
    int FCurRow = 0;
    int FCurCol = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TDynIntArray
{
public:
    // StartLen: capacity reserved; Delta: the least growth step (1 when <= 0).
    explicit TDynIntArray(int StartLen = 0, int Delta = 16, TDuplicates Duplicates = dupAccept);

    int Count() const { return int(FArray.size()); }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

    // dupIgnore: a present value is not added again; dupError: throws EQvuError
    // "Duplicate value: n" and leaves the array unchanged.
    void Add(int Value);
    void AddArray(const TIntArray &Value);
    void AddArray(const TDynIntArray &Value);
    // Adds every field of the separated text that, trimmed, is an integer.
    void AddText(const QString &Value, const QString &Separator);
    // At or beyond the end: Add; otherwise inserted there (a negative position as 0),
    // without the duplicates rule.
    void Insert(int Value, int Position);
    void Delete(int Index);
    // dupAccept: removes every occurrence; otherwise the first.
    void Subtract(int Value);
    void SubtractArray(const TIntArray &Value);
    void SubtractArray(const TDynIntArray &Value);
    // No values; capacity StartLen when above 0, growth step Delta when above 0.
    void Clear(int StartLen = 0, int Delta = 0);

    int IndexOf(int Value) const { return int(FArray.indexOf(Value)); }
    bool HasValue(int Value) const { return FArray.contains(Value); }
    QString AsText(const QString &Separator) const;
    int Sum() const; // 32-bit, wrapping
    int Min() const; // 0 for no values
    int Max() const;
    void Sort(); // ascending
    TDynIntArray Clone() const { return *this; }

    int GetItem(int Index) const; // 0 outside
    void SetItem(int Index, int Value); // ignored outside
    const TIntArray &IntArray() const { return FArray; }

private:
    TIntArray FArray;
    int FDelta;
    TDuplicates FDuplicates;
};
