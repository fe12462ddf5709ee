#pragma once

#include "qvu/db/QvuFBDataset.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

// The text a grid shows for a value of a column with a display format.
using TFBValueFormatter =
    std::function<QString(const QVariant &value, const TFBColumnInfo &column, const QString &displayFormat)>;

// The built-in display text: NULL empty; numbers with a mask such as "#,##0.0 cm", "##0.0" or
// "##,##0.000 s" (decimals from the mask, grouping with ",", text around the number kept),
// rounded half away from zero with the program's decimal and thousands separators; without a
// mask integers as digits and other numbers in their shortest form. Dates, times and
// timestamps through the program's FormatDateTime (qvu/core/QvuDateTime.h) with the display
// format ("ddd, dd.mm.yyyy - hh:nn"), without one: dates in the short date format, times in
// the long time format, timestamps as "c". Texts as they are.
QString FBDefaultDisplayText(const QVariant &value, const TFBColumnInfo &column, const QString &displayFormat);

// A read-only table model over a TFBDataset for grids: one model row per dataset row, the
// dataset's visible columns in their display order with their titles, display formats,
// alignments and widths. Check-box columns ("EXCLUDE=BOOLEAN=1,0") give Qt::CheckStateRole
// and no text. The model follows the dataset: re-queries, re-read and removed rows, changed
// column attributes.
//
// Roles: DisplayRole the formatted text; EditRole the raw value; TextAlignmentRole;
// CheckStateRole for check boxes; header DisplayRole the title. The widths are for the view to
// apply: a header size hint carries a height too, and a width alone would flatten the titles.
class TFBTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TFBTableModel(TFBDataset *dataset, QObject *parent = nullptr);

    TFBDataset *Dataset() const { return FDataset; }

    // The dataset column shown in a model column, -1 outside.
    int DatasetColumn(int modelColumn) const;
    // The model column showing a dataset column (by name), -1 when it is hidden or missing.
    int ModelColumn(const QString &name) const;
    // The dataset's width of the field in a model column, 0 for none.
    int ColumnWidth(int modelColumn) const;

    // Formatting of this model (empty: the program-wide default).
    void SetValueFormatter(const TFBValueFormatter &formatter) { FFormatter = formatter; }
    // The program-wide formatter of all models (FBDefaultDisplayText until set).
    static void SetDefaultValueFormatter(const TFBValueFormatter &formatter);
    static TFBValueFormatter DefaultValueFormatter();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // With SetEditable(true) the cells of a modifiable dataset can be edited: an edit of a
    // browsed row is written at once, one of an inserted row waits for the dataset's Post;
    // an emptied cell of a non-text column is NULL.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool Editable() const { return FEditable; }
    void SetEditable(bool Editable) { FEditable = Editable; }

signals:
    // An edit could not be written (the message of the error); the cell shows the old value.
    void EditFailed(const QString &Message);

public:
    // Switches the dataset to the ordering item linked to the column (ascending or
    // descending); columns without a link stay as they are.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void Reset();

    QPointer<TFBDataset> FDataset;
    QList<int> FColumns;
    TFBValueFormatter FFormatter;
    bool FResetting = false;
    bool FEditable = false;
};
