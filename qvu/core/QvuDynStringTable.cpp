/*
 * Stores text cells in a list of rows that grows as it is written, parses separated text into it,
 * writes it back out, and guesses separators and column types. Writes reach a cell through
 * CellFor, which grows the table, while reads go through FindCell, which never does, so a row may
 * hold fewer cells than FCols but not more. Column attributes live in a separate list with its own
 * length. AddCell and NewLine share a cursor, whereas the other filling methods append after the
 * last row. The integer array at the end stands apart and applies its duplicates rule in Add.
 */
#include "qvu/core/QvuDynStringTable.h"

#include "qvu/core/QvuExceptions.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Cuts every trailing character with a code up to that of the space, so tabs and line ends go as
// well as blanks. A text made only of such characters becomes empty.
QString TrimRightControls(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).unicode() <= ' ')
        --n;
    s.truncate(n);
    return s;
}

// CR and LF each count on their own, because a bare one would also break the row when the output
// is split into lines again.
bool NeedsQuotes(const QString &cell, const QString &separator, QChar quote)
{
    return cell.contains(separator) || cell.contains(quote) || cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\n'));
}

QString Quoted(const QString &cell, const QString &separator, QChar quote)
{
    // A null quote character switches quoting off, so a cell holding the separator is then written
    // as it stands.
    if (quote.isNull() || !NeedsQuotes(cell, separator, quote))
        return cell;
    QString s = cell;
    // Inner quotes are doubled before the outer pair is added, otherwise the enclosing quotes
    // would be doubled too. With a double quote as quote character, a"b becomes "a""b".
    s.replace(quote, QString(2, quote));
    return quote + s + quote;
}

} // namespace

// =============================================================================================
// TGuessedDataType

QString TGuessedDataType::Description() const
{
    // Indexed by SuperType, so the order must follow TGuessedSuperType exactly. A new enum value
    // needs its entry at the same position.
    static const char *const names[] = {"NUL", "BIN", "INT", "FLT", "STR", "MLT"};
    const QString name = QLatin1String(names[SuperType]);
    if (SuperType == gdtEmpty)
        return name;
    QString s = name + QStringLiteral(" MaxLen=") + QString::number(MaxLength);
    switch (SuperType) {
    case gdtInteger:
        s += QStringLiteral(" [%1..%2] %3-bit-%4")
                 .arg(MinIntVal)
                 .arg(MaxIntVal)
                 .arg(IntBits)
                 .arg(IntSigned ? QStringLiteral("signed") : QStringLiteral("unsigned"));
        break;
    case gdtFloat: {
        // The range is printed with the program's default decimal separator, not with the DecSep
        // found in the column.
        const QChar dec = DefaultFormatSettings().DecimalSeparator;
        s += QStringLiteral(" [") + FloatToStrSep(MinFloatVal, MaxDecs, dec) + QStringLiteral("..") +
             FloatToStrSep(MaxFloatVal, MaxDecs, dec) + QLatin1Char(']');
        break;
    }
    case gdtString:
        s += QStringLiteral(" MinLen=") + QString::number(MinLength);
        break;
    default:
        break;
    }
    return s;
}

// =============================================================================================
// TDynStringTable: cells and column attributes

const TDynStringCell *TDynStringTable::FindCell(int Row, int Col) const
{
    // The column is checked against the length of this row, not against FCols, since rows can be
    // shorter than the table is wide. The pointer returned is good only until the table next
    // changes.
    if (Row < 0 || Row >= FTable.size() || Col < 0 || Col >= FTable.at(Row).size())
        return nullptr;
    return &FTable.at(Row).at(Col);
}

// Rows are added without cells, and just the row asked for is widened. On an empty table, position
// (2, 3) leaves rows 0 and 1 with no cells, gives row 2 four cells and sets FCols to 4. The
// pointer must be used at once, because later growth can move the cells.
TDynStringCell *TDynStringTable::CellFor(int Row, int Col)
{
    if (Row < 0 || Col < 0)
        return nullptr;
    while (FTable.size() <= Row)
        FTable.append(QList<TDynStringCell>());
    QList<TDynStringCell> &row = FTable[Row];
    if (row.size() <= Col) {
        // FCols is raised before the resize, so a short row is filled to the full table width and
        // no row can become longer than FCols.
        FCols = qMax(FCols, Col + 1);
        row.resize(FCols);
    }
    return &row[Col];
}

QList<TDynStringCell> &TDynStringTable::NewRow()
{
    FTable.append(QList<TDynStringCell>(FCols));
    return FTable.last();
}

void TDynStringTable::SetCell(int Row, int Col, const QString &Value)
{
    if (TDynStringCell *cell = CellFor(Row, Col))
        cell->Value = Value;
}

// A null Value stores an empty text whatever the Length, and still grows the table. With a
// negative Length the characters must end in a zero, since the scan has no other limit.
void TDynStringTable::SetCellPChar(int Row, int Col, const QChar *Value, int Length)
{
    QString text;
    if (Value && Length < 0) {
        int n = 0;
        while (!Value[n].isNull())
            ++n;
        text = QString(Value, n);
    } else if (Value && Length > 0) {
        text = QString(Value, Length);
    }
    SetCell(Row, Col, text);
}

QString TDynStringTable::GetCell(int Row, int Col) const
{
    const TDynStringCell *cell = FindCell(Row, Col);
    return cell ? cell->Value : QString();
}

void TDynStringTable::SetCellData(int Row, int Col, void *Value)
{
    if (TDynStringCell *cell = CellFor(Row, Col))
        cell->Data = Value;
}

void *TDynStringTable::GetCellData(int Row, int Col) const
{
    const TDynStringCell *cell = FindCell(Row, Col);
    return cell ? cell->Data : nullptr;
}

void TDynStringTable::SetCellTag(int Row, int Col, qintptr Value)
{
    if (TDynStringCell *cell = CellFor(Row, Col))
        cell->Tag = Value;
}

qintptr TDynStringTable::GetCellTag(int Row, int Col) const
{
    const TDynStringCell *cell = FindCell(Row, Col);
    return cell ? cell->Tag : 0;
}

const TDynStringColumn *TDynStringTable::FindColumn(int Col) const
{
    return Col >= 0 && Col < FColumn.size() ? &FColumn.at(Col) : nullptr;
}

// Grows the attribute list only and leaves FCols alone, so setting the alignment of column 5 on an
// empty table adds no cells. The columns passed over get default attributes.
TDynStringColumn *TDynStringTable::ColumnFor(int Col)
{
    if (Col < 0)
        return nullptr;
    if (FColumn.size() <= Col)
        FColumn.resize(Col + 1);
    return &FColumn[Col];
}

void TDynStringTable::SetColHorzAlign(int Col, TStringHorzAlign Value)
{
    if (TDynStringColumn *c = ColumnFor(Col))
        c->HorzAlign = Value;
}

TStringHorzAlign TDynStringTable::GetColHorzAlign(int Col) const
{
    const TDynStringColumn *c = FindColumn(Col);
    return c ? c->HorzAlign : shaLeft;
}

void TDynStringTable::SetColData(int Col, void *Value)
{
    if (TDynStringColumn *c = ColumnFor(Col))
        c->Data = Value;
}

void *TDynStringTable::GetColData(int Col) const
{
    const TDynStringColumn *c = FindColumn(Col);
    return c ? c->Data : nullptr;
}

void TDynStringTable::SetColTag(int Col, qintptr Value)
{
    if (TDynStringColumn *c = ColumnFor(Col))
        c->Tag = Value;
}

qintptr TDynStringTable::GetColTag(int Col) const
{
    const TDynStringColumn *c = FindColumn(Col);
    return c ? c->Tag : 0;
}

// =============================================================================================
// Filling

void TDynStringTable::AddCell(const QString &Value)
{
    // SetCell ignores a negative cursor position, but the cursor still moves on.
    SetCell(FCurRow, FCurCol, Value);
    ++FCurCol;
}

// Moves the cursor without creating a row. The row appears once a cell is written to it or to a
// later row, so trailing calls add nothing.
void TDynStringTable::NewLine()
{
    ++FCurRow;
    FCurCol = 0;
}

void TDynStringTable::AddLine(const QStringList &Fields)
{
    // The index is taken before NewRow, when Rows() is still the number of the row about to be
    // added. An empty field list still adds a row, and a list longer than FCols widens the table
    // through SetCell.
    const int row = Rows();
    NewRow();
    for (int c = 0; c < Fields.size(); ++c)
        SetCell(row, c, Fields.at(c));
}

void TDynStringTable::AddStringTable(const TStringTable &ST)
{
    for (const TStringArray &fields : ST)
        AddLine(fields);
}

void TDynStringTable::AddTable(const TDynStringTable &Value)
{
    // Without this copy, adding a table to itself would loop over a list that grows with each
    // pass.
    const QList<QList<TDynStringCell>> rows = Value.FTable; // Value may be this table
    for (const QList<TDynStringCell> &source : rows) {
        const int row = Rows();
        NewRow();
        // The dereference relies on both indexes being non-negative, the one case in which CellFor
        // returns a pointer. Assigning the whole cell carries Data and Tag along with the text.
        for (int c = 0; c < source.size(); ++c)
            *CellFor(row, c) = source.at(c);
    }
}

// Runs through each line with pos and keeps inQuote, row, col and cell alive between lines, so an
// open quoted cell can continue in the next one. An empty line takes a row number but writes no
// cell: between other lines it becomes a row without cells, at the end it adds none.
void TDynStringTable::AddStrings(const QStringList &Strings, QChar Separator, QChar QuoteChar, int FirstLines, int SkipLines)
{
    const int firstNewRow = Rows();
    int nextRow = firstNewRow; // the row of the next line that starts a row
    int linesStarted = 0;
    bool inQuote = false;
    int row = 0, col = 0;
    QString cell; // the quoted cell being read

    for (const QString &line : Strings) {
        qsizetype pos = 0;
        const qsizetype len = line.size();
        // Only a line outside quotes starts a row and counts towards FirstLines. Continuation
        // lines are read even after the count is reached, so a quoted cell is not cut off by the
        // limit.
        if (!inQuote) {
            // With FirstLines 100 the loop stops when linesStarted is 101, so up to 101 rows are
            // read.
            if (FirstLines > 0 && linesStarted == FirstLines + 1)
                break;
            row = nextRow++;
            ++linesStarted;
            col = 0;
        }
        for (;;) {
            if (inQuote) {
                const qsizetype q = line.indexOf(QuoteChar, pos);
                if (q < 0) {
                    // the line ends inside the quotes: the cell goes on in the next line
                    cell += QStringView(line).mid(pos);
                    cell += CrLf;
                    // Stored at each line end, so a quote that is never closed still leaves its
                    // text in the table, with the CR LF added after its last line.
                    SetCell(row, col, cell);
                    break;
                }
                cell += QStringView(line).mid(pos, q - pos);
                // A doubled quote stands for one quote character and keeps the cell open. In
                // "a""b",c the first hit adds a" and moves pos past the pair, and the next quote
                // closes the cell as a"b.
                if (q + 1 < len && line.at(q + 1) == QuoteChar) {
                    cell += QuoteChar;
                    pos = q + 2;
                    continue;
                }
                // closing quote: what follows up to the separator belongs to the cell too
                inQuote = false;
                // The search for the separator starts after the closing quote, so separators
                // inside the quotes do not split the cell. The line "a,b"c,d gives the cells a,bc
                // and d.
                const qsizetype s = line.indexOf(Separator, q + 1);
                cell += QStringView(line).mid(q + 1, (s < 0 ? len : s) - (q + 1));
                SetCell(row, col, cell);
                if (s < 0)
                    break;
                ++col;
                pos = s + 1;
                if (pos >= len)
                    break;
                continue;
            }
            if (pos >= len)
                break;
            const QChar c = line.at(pos);
            // Tested before the quote, so a character serving as both acts as the separator. Here
            // the separator stands where a cell should begin, which means an empty cell.
            if (c == Separator) {
                SetCell(row, col, QString());
                ++col;
                ++pos;
            } else if (!QuoteChar.isNull() && c == QuoteChar) {
                inQuote = true;
                // This position has not been written yet, so the read gives an empty text and
                // drops what the previous quoted cell left in the variable.
                cell = GetCell(row, col);
                ++pos;
            } else {
                // A quote opens a quoted cell only as its first character. In a"b,c the quote is
                // ordinary text and the first cell is a"b.
                const qsizetype s = line.indexOf(Separator, pos);
                SetCell(row, col, line.mid(pos, (s < 0 ? len : s) - pos));
                if (s < 0)
                    break;
                ++col;
                pos = s + 1;
                if (pos >= len)
                    break; // a separator at the very end adds no empty cell
            }
        }
    }
    // Rows are dropped after parsing, so SkipLines counts finished rows, not input lines: a quoted
    // cell over three lines counts once. FCols keeps the width the dropped rows gave it.
    if (SkipLines > 0 && firstNewRow < Rows())
        DeleteRows(firstNewRow, firstNewRow + SkipLines - 1);
}

void TDynStringTable::AddString(const QString &Value, QChar Separator, QChar QuoteChar)
{
    AddStrings(SplitTextLines(Value), Separator, QuoteChar, 0, 0);
}

void TDynStringTable::LoadFromFile(const QString &Filename, QChar Separator, QChar QuoteChar)
{
    AddStrings(SplitTextLines(ReadTextFile(Filename)), Separator, QuoteChar, 0, 0);
}

// =============================================================================================
// Output

QString TDynStringTable::QuotedRow(int Row, int CellCount, const QString &Separator, QChar QuoteChar) const
{
    // GetCell returns an empty text past the end of a short row, so CellCount decides how many
    // fields come out. FillStrings passes FCols and gets equally wide lines, while RowAsString
    // passes the row's own length.
    QString line;
    for (int c = 0; c < CellCount; ++c) {
        if (c > 0)
            line += Separator;
        line += Quoted(GetCell(Row, c), Separator, QuoteChar);
    }
    return line;
}

void TDynStringTable::FillStrings(QStringList &Strings, QChar Separator, QChar QuoteChar) const
{
    Strings.clear();
    Strings.reserve(FTable.size());
    const QString sep(Separator);
    for (int r = 0; r < Rows(); ++r)
        Strings.append(QuotedRow(r, FCols, sep, QuoteChar));
}

void TDynStringTable::SaveToFile(const QString &Filename, QChar Separator, QChar QuoteChar) const
{
    // The text is built before the file is opened, because opening truncates what the file held.
    const QString text = AsString(Separator, QuoteChar);
    QFile file(Filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\": %2").arg(Filename, file.errorString()));
    WriteStrToStream(file, text, 0);
    // QFile buffers its writes, so a full disk may show up only when the buffer is flushed.
    if (!file.flush())
        throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(Filename, file.errorString()));
}

QString TDynStringTable::AsString(QChar Separator, QChar QuoteChar) const
{
    QStringList lines;
    FillStrings(lines, Separator, QuoteChar);
    QString text;
    for (const QString &line : lines)
        text += line + CrLf;
    return text;
}

QString TDynStringTable::RowAsString(int Row, const QString &Separator, QChar QuoteChar) const
{
    if (Row < 0 || Row >= Rows())
        return QString();
    return QuotedRow(Row, int(FTable.at(Row).size()), Separator, QuoteChar);
}

QString TDynStringTable::ColAsString(int Col, const QString &Separator, QChar QuoteChar) const
{
    QString text;
    for (int r = 0; r < Rows(); ++r) {
        if (r > 0)
            text += Separator;
        text += Quoted(GetCell(r, Col), Separator, QuoteChar);
    }
    return text;
}

// Short rows are filled with empty texts, so the result is rectangular even where the table is
// not.
TStringTable TDynStringTable::AsStringTable() const
{
    TStringTable result;
    result.reserve(FTable.size());
    for (int r = 0; r < Rows(); ++r) {
        TStringArray row;
        row.reserve(FCols);
        for (int c = 0; c < FCols; ++c)
            row.append(GetCell(r, c));
        result.append(row);
    }
    return result;
}

void TDynStringTable::FillTableStrings(QStringList &Strings, const QString &ColumnSeparator, bool SkipEmptyCols, int HeaderLines,
                                       QChar HeadUnderline) const
{
    if (FTable.isEmpty())
        return;
    QList<int> widths(FCols);
    QList<int> shown; // the columns written
    for (int c = 0; c < FCols; ++c) {
        // ColMaxLength splits cells at CR LF just as the row loop below does, so no cell line is
        // wider than its column.
        widths[c] = ColMaxLength(c);
        if (!SkipEmptyCols || widths[c] > 0)
            shown.append(c);
    }
    // The separator is left out after the last column shown, which with SkipEmptyCols need not be
    // the last column of the table.
    const int lastCol = shown.isEmpty() ? -1 : shown.last();

    // Builds one output line from a piece per shown column. The right end is trimmed, so padding
    // in the last columns leaves no trailing blanks.
    auto finish = [&](const std::function<QString(int)> &piece) {
        QString line;
        for (int c : shown) {
            line += piece(c);
            if (c != lastCol)
                line += ColumnSeparator;
        }
        Strings.append(TrimRightControls(line));
    };

    // A row takes as many output lines as its tallest cell. With a cell of two lines beside a cell
    // holding x, height is 2 and the second line has blanks under the x.
    for (int r = 0; r < Rows(); ++r) {
        QList<QStringList> cellLines(FCols);
        qsizetype height = 1;
        for (int c : shown) {
            cellLines[c] = GetCell(r, c).split(CrLf);
            height = qMax(height, cellLines[c].size());
        }
        for (qsizetype k = 0; k < height; ++k) {
            finish([&](int c) {
                // value(k) gives an empty text past the end of the list, which pads the cells that
                // have fewer lines than the row.
                const QString text = cellLines[c].value(k);
                switch (GetColHorzAlign(c)) {
                case shaCenter: return PadCenter(text, widths[c]);
                case shaRight: return PadLeft(text, widths[c]);
                default: return PadRight(text, widths[c]);
                }
            });
        }
        // Compared with the row number, not the output lines, so a header cell of several lines is
        // underlined once, below its last line. A HeaderLines above Rows() draws no underline.
        if (HeaderLines > 0 && r + 1 == HeaderLines)
            finish([&](int c) { return CharStr(HeadUnderline, widths[c]); });
    }
}

QString TDynStringTable::FillTableStrings(const QString &ColumnSeparator, bool SkipEmptyCols, int HeaderLines, QChar HeadUnderline) const
{
    QStringList lines;
    FillTableStrings(lines, ColumnSeparator, SkipEmptyCols, HeaderLines, HeadUnderline);
    return lines.join(CrLf);
}

// =============================================================================================
// Queries

int TDynStringTable::FindCol(const QString &ColName) const
{
    // An empty name matches the first column whose row-0 text is blank or missing.
    const QString name = ColName.trimmed();
    for (int c = 0; c < FCols; ++c)
        if (AnsiSameText(GetCell(0, c).trimmed(), name))
            return c;
    return -1;
}

int TDynStringTable::FindColByData(const void *Data) const
{
    // Searches the attribute list, not the table's columns. Columns that were never given an
    // attribute may lie beyond its end, so a search for nullptr can return -1 although GetColData
    // gives nullptr for them.
    for (int c = 0; c < FColumn.size(); ++c)
        if (FColumn.at(c).Data == Data)
            return c;
    return -1;
}

int TDynStringTable::FindColByTag(qintptr Tag) const
{
    for (int c = 0; c < FColumn.size(); ++c)
        if (FColumn.at(c).Tag == Tag)
            return c;
    return -1;
}

// Looks at the text alone: cells that carry just Data or a Tag count as empty, as they do in
// IsColEmpty and DeleteEmptyRows. A row without cells or out of range is empty too.
bool TDynStringTable::IsRowEmpty(int Row) const
{
    if (Row < 0 || Row >= Rows())
        return true;
    for (const TDynStringCell &cell : FTable.at(Row))
        if (!cell.Value.isEmpty())
            return false;
    return true;
}

bool TDynStringTable::IsColEmpty(int Col) const
{
    if (Col < 0 || Col >= FCols)
        return true;
    for (int r = 0; r < Rows(); ++r)
        if (!GetCell(r, Col).isEmpty())
            return false;
    return true;
}

int TDynStringTable::ColMaxLength(int Col) const
{
    if (Col < 0 || Col >= FCols)
        return 0;
    qsizetype best = 0;
    for (int r = 0; r < Rows(); ++r) {
        const QString cell = GetCell(r, Col);
        qsizetype start = 0;
        // Measures each stretch between CR LF pairs. For ab CR LF cde the first length is 2, start
        // moves to 4, and the rest gives 7 - 4 = 3.
        for (;;) {
            const qsizetype p = cell.indexOf(CrLf, start);
            best = qMax(best, (p < 0 ? cell.size() : p) - start);
            if (p < 0)
                break;
            start = p + 2;
        }
    }
    return int(best);
}

int TDynStringTable::ColMaxLengthSum() const
{
    int sum = 0;
    for (int c = 0; c < FCols; ++c)
        sum += ColMaxLength(c);
    return sum;
}

void TDynStringTable::TrimAllCells()
{
    for (QList<TDynStringCell> &row : FTable)
        for (TDynStringCell &cell : row)
            cell.Value = TrimCharset(cell.Value, WhitespaceChars);
}

void TDynStringTable::PackAllCells()
{
    for (QList<TDynStringCell> &row : FTable)
        for (TDynStringCell &cell : row)
            cell.Value = PackWhitespace(cell.Value);
}

// =============================================================================================
// Deleting, sorting, clearing

void TDynStringTable::DeleteRow(int Row)
{
    if (Row >= 0 && Row < Rows())
        FTable.removeAt(Row);
}

// A FromRow outside the table cancels the call, while a ToRow past the end is cut to the last row.
// AddStrings counts on that when SkipLines exceeds the rows it added. The cursor is not moved.
void TDynStringTable::DeleteRows(int FromRow, int ToRow)
{
    if (FromRow < 0 || FromRow >= Rows())
        return;
    ToRow = qMin(ToRow, Rows() - 1);
    if (ToRow < FromRow)
        return;
    FTable.remove(FromRow, ToRow - FromRow + 1);
}

void TDynStringTable::DeleteCol(int Col)
{
    if (Col < 0 || Col >= FCols)
        return;
    // Short rows may not reach this column and are left as they are. Cells, attributes and FCols
    // have to change together, or attributes would slip to the wrong column and FCols would no
    // longer match the widest row.
    for (QList<TDynStringCell> &row : FTable)
        if (Col < row.size())
            row.removeAt(Col);
    if (Col < FColumn.size())
        FColumn.removeAt(Col);
    --FCols;
}

void TDynStringTable::DeleteEmptyRows()
{
    FTable.removeIf([](const QList<TDynStringCell> &row) {
        return std::all_of(row.cbegin(), row.cend(), [](const TDynStringCell &cell) { return cell.Value.isEmpty(); });
    });
}

// Works from the right and stops at the first column with text, so empty columns further left
// stay. Each DeleteCol lowers FCols, which ends the loop.
void TDynStringTable::DeleteTrailingEmptyColumns()
{
    while (FCols > 0 && IsColEmpty(FCols - 1))
        DeleteCol(FCols - 1);
}

void TDynStringTable::SortByCol(int Col, bool CaseSensitive, bool Ascending)
{
    if (Col < 0 || Col >= FCols || FTable.size() < 2)
        return;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // The sort texts are copied first and row numbers are sorted instead of rows, so Data and Tag
    // travel with their row when it is moved once at the end.
    std::vector<QString> texts;
    texts.reserve(std::size_t(FTable.size()));
    for (int r = 0; r < Rows(); ++r)
        texts.push_back(GetCell(r, Col));
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending order swaps the operands instead of negating the result. Equal texts then still
    // compare as not less, which the sort requires, and keep their order: b, a, b sorted
    // descending gives rows 0, 2, 1.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return Ascending ? collator.compare(texts[std::size_t(a)], texts[std::size_t(b)]) < 0
                         : collator.compare(texts[std::size_t(b)], texts[std::size_t(a)]) < 0;
    });
    QList<QList<TDynStringCell>> sorted;
    sorted.reserve(FTable.size());
    for (int r : order) {
        // Each row number occurs once in order, so no row is moved from twice.
        sorted.append(std::move(FTable[r]));
        if (sorted.last().size() < FCols)
            sorted.last().resize(FCols);
    }
    FTable = std::move(sorted);
}

void TDynStringTable::Clear()
{
    FTable.clear();
    FColumn.clear();
    FCols = 0;
    FCurRow = 0;
    FCurCol = 0;
}

// =============================================================================================
// Guessing

QChar TDynStringTable::GuessSeparator(const QStringList &Source, const TCharset &CharsToTry)
{
    // Parses the sample once per candidate into a fresh table, because AddStrings appends, and
    // compares the widest row. For a;b,c;d the comma gives 2 columns and the semicolon then wins
    // with 3. Codes are tried in ascending order and only a higher count replaces the best, so a
    // tie goes to the lower code.
    QChar best;
    int bestCols = 1;
    for (int code = 0; code < 256; ++code) {
        if (!CharsToTry.Contains(code))
            continue;
        TDynStringTable scratch;
        scratch.AddStrings(Source, QChar(code), QLatin1Char('"'), 100, 0);
        if (scratch.Cols() > bestCols) {
            bestCols = scratch.Cols();
            best = QChar(code);
        }
    }
    return best;
}

TGuessedDataType TDynStringTable::GuessColDataType(int Col, int HeaderLines) const
{
    TGuessedDataType r;
    if (Col < 0 || Col >= FCols)
        return r;
    static const QChar conventions[2][2] = {{QLatin1Char(','), QLatin1Char('.')}, {QLatin1Char('.'), QLatin1Char(',')}};
    // The control characters except 9, 10 and 13, so tabs and line ends do not make a column
    // binary.
    static const TCharset binaryChars = TCharset::Range(0, 8) + TCharset{11, 12} + TCharset::Range(14, 31);

    // Each non-empty cell is tried as integer, then as float, then taken as text. SuperType
    // carries the result so far and bars the tests that no longer apply: once a column is text, a
    // later number does not turn it back.
    for (int row = qMax(0, HeaderLines); row < Rows(); ++row) {
        const QString s = GetCell(row, Col);
        if (s.isEmpty()) {
            r.HasEmpty = true;
            continue;
        }
        const int len = int(s.size());
        // Empty cells were skipped above, so a MinLength of 0 can only mean that no value has been
        // seen yet.
        r.MinLength = r.MinLength == 0 ? len : qMin(r.MinLength, len);
        r.MaxLength = qMax(r.MaxLength, len);

        // integer: no leading zero (unless "0"), and only while the column holds integers
        if ((r.SuperType == gdtEmpty || r.SuperType == gdtInteger) && IsIntegerStr(s) &&
            (s == QLatin1String("0") || !s.startsWith(QLatin1Char('0')))) {
            bool ok = false;
            const qint64 v = s.toLongLong(&ok);
            // A number too large for 64 bits fails here and goes on to the float test.
            if (ok) {
                if (r.SuperType == gdtEmpty) {
                    r.MinIntVal = r.MaxIntVal = v;
                } else {
                    r.MinIntVal = qMin(r.MinIntVal, v);
                    r.MaxIntVal = qMax(r.MaxIntVal, v);
                }
                r.SuperType = gdtInteger;
                continue;
            }
        }

        // float in one of the two conventions; the column keeps the one it met first
        if (r.SuperType != gdtBinary && r.SuperType != gdtString && r.SuperType != gdtMultiLineString) {
            int fits = -1;
            if (r.SuperType == gdtFloat) {
                const int recorded = r.DecSep == conventions[0][0] ? 0 : 1;
                // The column's own convention is tried first, so a value that fits both does not
                // count as a conflict.
                if (IsNumberStr(s, conventions[recorded][0], conventions[recorded][1]))
                    fits = recorded;
                else if (IsNumberStr(s, conventions[1 - recorded][0], conventions[1 - recorded][1]))
                    fits = 1 - recorded;
            } else {
                // On the first float, a value that fits both conventions is read with the comma as
                // decimal separator.
                for (int k = 0; k < 2 && fits < 0; ++k)
                    if (IsNumberStr(s, conventions[k][0], conventions[k][1]))
                        fits = k;
            }
            if (fits >= 0) {
                const QChar dec = conventions[fits][0];
                const QChar th = conventions[fits][1];
                if (r.SuperType == gdtFloat && r.DecSep != dec) {
                    r.SuperType = gdtString; // the other convention than the column's
                    continue;
                }
                // The thousands separator is removed before the conversion, which is told only the
                // decimal one: 1.234,5 becomes 1234,5 and then 1234.5.
                const double v = StrToFloatSepDef(QString(s).remove(th), dec, 0);
                if (r.SuperType != gdtFloat) {
                    r.SuperType = gdtFloat;
                    r.DecSep = dec;
                    r.Sep1000 = th;
                    r.MinFloatVal = r.MaxFloatVal = v;
                } else {
                    r.MinFloatVal = qMin(r.MinFloatVal, v);
                    r.MaxFloatVal = qMax(r.MaxFloatVal, v);
                }
                r.MaxDecs = qMax(r.MaxDecs, CountDecimals(s, dec));
                continue;
            }
        }

        // text
        if (r.SuperType == gdtEmpty || r.SuperType == gdtInteger || r.SuperType == gdtFloat)
            r.SuperType = gdtString;
        if (s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')))
            r.SuperType = gdtMultiLineString;
        // Tested last, so a cell with both line breaks and binary characters ends as gdtBinary.
        if (std::any_of(s.cbegin(), s.cend(), [](QChar c) { return binaryChars.Contains(c); }))
            r.SuperType = gdtBinary;
    }

    if (r.SuperType == gdtInteger) {
        r.IntSigned = r.MinIntVal < 0;
        // Finds the smallest width holding the whole range. For -5..120, 7 bits reach only 63,
        // while 8 bits span -128..127 and fit. An unsigned 0..255 also needs 8, as 255 < 256.
        for (int n = 1; n <= 64; ++n) {
            const bool fits = r.IntSigned
                                  ? (n == 64 || (r.MinIntVal >= -(qint64(1) << (n - 1)) && r.MaxIntVal < (qint64(1) << (n - 1))))
                                  : (n >= 63 || r.MaxIntVal < (qint64(1) << n));
            if (fits) {
                r.IntBits = quint8(n);
                break;
            }
        }
    }
    return r;
}

// =============================================================================================
// TDynIntArray

TDynIntArray::TDynIntArray(int StartLen, int Delta, TDuplicates Duplicates)
    : FDelta(Delta <= 0 ? 1 : Delta), FDuplicates(Duplicates)
{
    if (StartLen > 0)
        FArray.reserve(StartLen);
}

void TDynIntArray::Add(int Value)
{
    // A linear search, so filling a large array gets slow unless duplicates are accepted.
    if (FDuplicates != dupAccept && FArray.contains(Value)) {
        if (FDuplicates == dupError)
            throw EQvuError(QStringLiteral("Duplicate value: %1").arg(Value));
        return;
    }
    if (FArray.size() == FArray.capacity())
        FArray.reserve(FArray.size() + qMax<qsizetype>(FDelta, FArray.size() / 2)); // never less than the step
    FArray.append(Value);
}

// Under dupError the first duplicate throws out of the loop, and the values added before it stay
// in the array.
void TDynIntArray::AddArray(const TIntArray &Value)
{
    for (int v : Value)
        Add(v);
}

void TDynIntArray::AddArray(const TDynIntArray &Value)
{
    const TIntArray values = Value.FArray; // Value may be this array
    AddArray(values);
}

void TDynIntArray::AddText(const QString &Value, const QString &Separator)
{
    for (const QString &field : Value.split(Separator)) {
        const QString s = field.trimmed();
        bool ok = false;
        const int v = s.toInt(&ok);
        // toInt also fails on values outside the int range, so such fields are skipped like any
        // other text.
        if (IsIntegerStr(s) && ok)
            Add(v);
    }
}

void TDynIntArray::Insert(int Value, int Position)
{
    // Only this path goes through Add and can therefore drop the value or throw.
    if (Position >= Count()) {
        Add(Value);
        return;
    }
    FArray.insert(qMax(0, Position), Value);
}

void TDynIntArray::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FArray.removeAt(Index);
}

void TDynIntArray::Subtract(int Value)
{
    // In the other modes Add lets each value in once, so one removal is normally enough. A repeat
    // brought in by Insert, SetItem or an earlier dupAccept phase would remain.
    if (FDuplicates == dupAccept)
        FArray.removeAll(Value);
    else
        FArray.removeOne(Value);
}

void TDynIntArray::SubtractArray(const TIntArray &Value)
{
    for (int v : Value)
        Subtract(v);
}

void TDynIntArray::SubtractArray(const TDynIntArray &Value)
{
    const TIntArray values = Value.FArray; // Value may be this array
    SubtractArray(values);
}

// The duplicates mode is kept, and a StartLen or Delta of 0 or less changes nothing beyond the
// emptying.
void TDynIntArray::Clear(int StartLen, int Delta)
{
    FArray.clear();
    if (StartLen > 0)
        FArray.reserve(StartLen);
    if (Delta > 0)
        FDelta = Delta;
}

QString TDynIntArray::AsText(const QString &Separator) const { return IntArrayToStr(FArray, Separator); }

int TDynIntArray::Sum() const
{
    // Added as unsigned because signed overflow is undefined in C++. 2147483647 plus 1 comes back
    // as -2147483648.
    quint32 sum = 0;
    for (int v : FArray)
        sum += quint32(v);
    return int(sum);
}

// The empty case is caught first, since min_element would return the end iterator, which must not
// be dereferenced.
int TDynIntArray::Min() const { return FArray.isEmpty() ? 0 : *std::min_element(FArray.cbegin(), FArray.cend()); }

int TDynIntArray::Max() const { return FArray.isEmpty() ? 0 : *std::max_element(FArray.cbegin(), FArray.cend()); }

void TDynIntArray::Sort() { std::sort(FArray.begin(), FArray.end()); }

int TDynIntArray::GetItem(int Index) const { return Index >= 0 && Index < Count() ? FArray.at(Index) : 0; }

// Writes in place without the duplicates rule, so it can bring in a value the array already has.
void TDynIntArray::SetItem(int Index, int Value)
{
    if (Index >= 0 && Index < Count())
        FArray[Index] = Value;
}
