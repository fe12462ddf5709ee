#pragma once

#include "qvu/db/QvuFBStatement.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TFBDataset;

// The value of one column in the current row of a dataset; getters as TFBField. Without a
// current row every column reads as NULL.
class TFBDatasetField : public TFBValueReader<TFBDatasetField>
{
public:
    TFBDatasetField(const TFBDataset *dataset, int column) : FDataset(dataset), FColumn(column) {}
    QString Name() const;
    int Index() const { return FColumn; }
    QVariant Value() const;

private:
    const TFBDataset *FDataset;
    int FColumn;
};

// A query whose rows are fetched into memory, with a current row: what grids, charts and
// views of the suite work on.
//
// - SQL with ":name" parameters (ParamByName; values survive re-preparing).
// - Key columns (SetKeyLinks({"SM.ME_ID"})): Refresh() keeps the current row by its key,
//   LocateKey() finds a row, RefreshCurrentRow() re-reads one row.
// - Master link (SetMasterSource(&periods); SetMasterLinks({"SM.PE_ID=PERIODS.PE_ID"})): the
//   condition "SM.PE_ID = <PE_ID of the master's current row>" is added to the statement (in
//   front of its ORDER BY) and the dataset re-queries whenever the master's row changes.
//   Without a master row the dataset is open and empty.
// - Ordering items ("PatNr=PA_NO_SORT;PA_NO_SORT DESC", item = ascending;descending) switch
//   the ORDER BY: SetOrderingItemNo(n) takes item n ascending, -n descending, 0 the
//   statement's own order; ordering links ("PA_NO_SORT=1") tie columns to items.
// - An SQL filter (SetSqlFilter + SetFiltered) adds one more condition; it may use ":name"
//   parameters, so outside text never becomes SQL.
// - Column attributes for grids: title, display format, alignment, width, visibility,
//   column order and the check-box attribute "EXCLUDE=BOOLEAN=1,0".
// - Hooks: OnBeforeScroll before the current row changes (also before a re-query or close),
//   OnAfterScroll after it changed or the data was re-read (open, refresh, re-query, close).
//
// Column names: a qualifier ("SM.") is ignored when a column is looked up or given
// attributes; names are case-blind. The SQL text of key and master links is used as written.
class TFBDataset : public QObject
{
    Q_OBJECT

public:
    using TScrollHandler = std::function<void(TFBDataset &dataset)>;

    explicit TFBDataset(QObject *parent = nullptr);
    explicit TFBDataset(TFBTransaction &transaction, QObject *parent = nullptr);
    ~TFBDataset() override;

    TFBTransaction *Transaction() const { return FTransaction; }
    // Closes the dataset when it changes.
    void SetTransaction(TFBTransaction *transaction);

    const QString &SQL() const { return FSql; }
    // Closes the dataset; parameter values of names that stay are kept.
    void SetSQL(const QString &sql);
    // The parameter of that name in the statement (prepares it).
    TFBParam &ParamByName(const QString &name);
    // The statement as it runs now: master, filter and ordering applied.
    QString ComposedSQL() const;

    const QStringList &KeyLinks() const { return FKeyLinks; }
    void SetKeyLinks(const QStringList &keyLinks);

    TFBDataset *MasterSource() const { return FMaster; }
    void SetMasterSource(TFBDataset *master);
    const QStringList &MasterLinks() const { return FMasterLinks; }
    void SetMasterLinks(const QStringList &links);

    const QStringList &OrderingItems() const { return FOrderingItems; }
    void SetOrderingItems(const QStringList &items);
    const QStringList &OrderingLinks() const { return FOrderingLinks; }
    void SetOrderingLinks(const QStringList &links);
    int OrderingItemNo() const { return FOrderingItemNo; }
    // Re-queries an open dataset in the new order, keeping the current row.
    void SetOrderingItemNo(int itemNo);
    // The ordering item linked to a column (1-based), 0 when none.
    int OrderingItemOfColumn(const QString &column) const;

    const QString &SqlFilter() const { return FSqlFilter; }
    void SetSqlFilter(const QString &filter);
    bool Filtered() const { return FFiltered; }
    // Takes effect at the next Open() or Refresh().
    void SetFiltered(bool filtered);

    // Runs the statement and fetches every row; the first row becomes current.
    void Open();
    // Forgets the rows (the statement stays prepared).
    void Close();
    bool Active() const { return FActive; }
    // True while the rows could not be read for the master's current row (the dataset shows
    // none, see SetOnReadError), or its master's rows could not be read; a read that succeeds
    // ends it.
    bool ReadFailed() const { return FReadFailed || (FMaster && FMaster->ReadFailed()); }
    // Re-runs the statement; the row with the current key stays current (else the row at the
    // same position).
    void Refresh();
    // Re-reads the current row by its key. When it is gone (deleted) it leaves the rows and
    // false is returned; the row behind it becomes current.
    bool RefreshCurrentRow();

    int RecordCount() const { return FRows.size(); }
    // The current row: -1 before the first, RecordCount() after the last.
    int RowIndex() const { return FRow; }
    bool HasRow() const { return FRow >= 0 && FRow < FRows.size(); }
    // Before the first row (or empty) / after the last row (or empty).
    bool Bof() const { return FRow < 0 || FRows.isEmpty(); }
    bool Eof() const { return FRow >= FRows.size() || FRows.isEmpty(); }
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves to a row (-1 .. RecordCount()).
    void SetRowIndex(int row);
    // Moves to the first row whose column equals the value; false (row unchanged) when none.
    bool Locate(const QString &column, const QVariant &value);
    // Moves to the row with that key (a QVariantList for several key columns).
    bool LocateKey(const QVariant &key);
    // The key of the current row (a QVariantList for several key columns); invalid without a row.
    QVariant KeyValue() const;

    int FieldCount() const { return FColumns.size(); }
    const TFBColumnInfo &ColumnInfo(int column) const { return FColumns[column]; }
    QString FieldName(int column) const { return FColumns[column].Name; }
    // -1 when there is no such column.
    int FieldIndex(const QString &name) const;
    // EDatabaseError when there is no such column.
    TFBDatasetField FieldByName(const QString &name) const;
    TFBDatasetField Fields(int column) const { return TFBDatasetField(this, column); }
    // A cell; invalid for NULL or outside the rows.
    QVariant Value(int row, int column) const;

    // Column attributes (by column name; they stay when the dataset re-opens).
    void ClearColumnSettings();
    void SetColumnTitle(const QString &column, const QString &title);
    // The title, else the column name.
    QString ColumnTitle(const QString &column) const;
    void SetColumnDisplayFormat(const QString &column, const QString &format);
    QString ColumnDisplayFormat(const QString &column) const;
    void SetColumnAlignment(const QString &column, Qt::Alignment alignment);
    // The alignment set, else right for numbers, centred for check boxes, left otherwise.
    Qt::Alignment ColumnAlignment(const QString &column) const;
    // Width in pixels; 0 means not set.
    void SetColumnWidth(const QString &column, int width);
    int ColumnWidth(const QString &column) const;
    void SetColumnVisible(const QString &column, bool visible);
    bool ColumnVisible(const QString &column) const;
    // Column attributes in their list form: "EXCLUDE=BOOLEAN=1,0" shows EXCLUDE as a check
    // box, checked for 1 and unchecked for 0.
    void SetColumnAttributes(const QStringList &attributes);
    QStringList ColumnAttributes() const;
    // True with the checked and unchecked values when the column is a check box.
    bool ColumnCheckBox(const QString &column, QString *checkedValue = nullptr, QString *uncheckedValue = nullptr) const;
    // Widths in their stored form, one "NAME=width" per column with a width.
    QStringList FieldsDisplayWidth() const;
    // Replaces all widths.
    void SetFieldsDisplayWidth(const QStringList &widths);
    // The column order of grids, one name per entry (an empty list: the statement's order).
    QStringList FieldsIndex() const { return FFieldsIndex; }
    void SetFieldsIndex(const QStringList &order);
    // Indexes of the visible columns in display order (FieldsIndex first, the rest in the
    // statement's order).
    QList<int> VisibleColumns() const;

    // Row editing, for a result of one table whose primary-key columns all stand in it (joins,
    // expressions, procedures and views without a key are read-only). Changes are written with
    // parameterised INSERT, UPDATE and DELETE statements on the dataset's transaction.
    enum TEditState { esBrowse, esEdit, esInsert };
    // The table rows are written to; empty for a read-only result (looked up once per open).
    QString UpdateTable();
    bool CanModify() { return !UpdateTable().isEmpty(); }
    TEditState EditState() const { return FEditState; }
    // Starts editing the current row (nothing when already editing).
    void Edit();
    // A new empty row behind the current one; it becomes current and is written by Post.
    void Insert();
    // A value of the current row (starts editing); an invalid variant is NULL.
    void SetFieldValue(int column, const QVariant &value);
    // Writes the edited or inserted row. On failure the changes stay for the user to mend or
    // cancel, and the error passes on.
    void Post();
    // Forgets the changes of the current row; an inserted row goes.
    void Cancel();
    // Deletes the current row from its table and from the rows.
    void Delete();

    void SetOnBeforeScroll(const TScrollHandler &handler) { FOnBeforeScroll = handler; }
    const TScrollHandler &OnBeforeScroll() const { return FOnBeforeScroll; }
    void SetOnAfterScroll(const TScrollHandler &handler) { FOnAfterScroll = handler; }
    const TScrollHandler &OnAfterScroll() const { return FOnAfterScroll; }
    // Told when a detail cannot read its rows for the master's new row (it follows its master
    // with nobody to catch the error): the detail is then empty, never showing the rows of
    // another master row, and reads again on its next refresh. Without a handler the error
    // passes on to whoever moved the master.
    using TReadErrorHandler = std::function<void(TFBDataset &DataSet, const EDatabaseError &Error)>;
    void SetOnReadError(const TReadErrorHandler &handler) { FOnReadError = handler; }

signals:
    // For models and details: the rows are about to be / have been replaced.
    void AboutToReset();
    void DataReset();
    void RowUpdated(int row);
    void AboutToRemoveRow(int row);
    void RowRemoved(int row);
    // The current row changed or the rows were re-read (after OnAfterScroll ran).
    void Scrolled();
    // Column attributes changed.
    void ColumnsChanged();
    // Insert() is about to add / added a row at this position.
    void AboutToInsertRow(int row);
    void RowInserted(int row);

private:
    struct TColumnSettings
    {
        QString Title;
        QString Format;
        std::optional<Qt::Alignment> Alignment;
        int Width = 0;
        bool Visible = true;
        bool CheckBox = false;
        QString Checked;
        QString Unchecked;
    };

    void Init();
    QString ComposeSQL(bool forKey) const;
    TFBStatement &Statement();
    void PrepareStatement(TFBStatement &statement, const QString &sql);
    QVariantList MasterValues() const;
    QStringList KeyColumnNames() const;
    QList<int> KeyColumns() const;
    void Fetch();
    void Requery(bool keepKey);
    void MoveTo(int row);
    void RemoveCurrentRow();
    void FireBefore();
    void FireAfter();
    void MasterScrolled();
    void MasterReset();
    TColumnSettings *Settings(const QString &column);
    const TColumnSettings *FindSettings(const QString &column) const;
    void InvalidateLayout();

    TFBTransaction *FTransaction = nullptr;
    QString FSql;
    QStringList FKeyLinks;
    QPointer<TFBDataset> FMaster;
    QStringList FMasterLinks;
    QStringList FOrderingItems;
    QStringList FOrderingLinks;
    int FOrderingItemNo = 0;
    QString FSqlFilter;
    bool FFiltered = false;

    std::unique_ptr<TFBStatement> FStatement;
    std::unique_ptr<TFBStatement> FKeyStatement;
    QHash<QString, QVariant> FKeptParams; // values to restore after re-preparing
    bool FActive = false;
    QVariantList FMasterValuesUsed;
    bool FMasterStale = false; // the master re-read its rows: re-query at its next scroll
    bool FReadFailed = false;
    QList<TFBColumnInfo> FColumns;
    QHash<QString, int> FColumnIndex;
    QList<QList<QVariant>> FRows;
    int FRow = -1;

    QHash<QString, TColumnSettings> FSettings;
    QStringList FFieldsIndex;
    mutable QList<int> FVisibleCache;
    mutable bool FVisibleValid = false;

    void CheckModifiable();
    QList<int> FUpdateKeyColumns;
    QString FUpdateTable;
    bool FUpdateTableKnown = false;
    TEditState FEditState = esBrowse;
    QList<QVariant> FOriginalRow;
    QSet<int> FChangedColumns;

    TScrollHandler FOnBeforeScroll;
    TScrollHandler FOnAfterScroll;
    TReadErrorHandler FOnReadError;
    QMetaObject::Connection FMasterScrolledConn;
    QMetaObject::Connection FMasterResetConn;
};
