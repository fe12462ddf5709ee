/*
 * Shows the visible columns of a dataset as a Qt table and writes cell edits back through it.
 * FColumns translates model columns to dataset columns, while rows match one to one. The
 * constructor ties the dataset's signals to the model's begin and end calls, and these pairs have
 * to keep their order or views hold stale indexes. Display text comes from the model's own
 * formatter, else the program-wide one, else FBDefaultDisplayText. setData emits no dataChanged
 * itself: that signal is sent only when the dataset reports RowUpdated.
 */
#include "qvu/db/QvuFBTableModel.h"

#include <ibase.h>

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"

#include <QRegularExpression>

namespace {

// A function-local static is built on first use, so a formatter can be set even during static
// initialisation elsewhere. It starts empty, which DefaultValueFormatter turns into
// FBDefaultDisplayText.
TFBValueFormatter &GlobalFormatter()
{
    static TFBValueFormatter formatter;
    return formatter;
}

} // namespace

// The branch is chosen by the type the QVariant holds, not by the column's SqlType; the column
// only supplies the scale and the name passed to the conversions.
QString FBDefaultDisplayText(const QVariant &value, const TFBColumnInfo &column, const QString &displayFormat)
{
    if (FBValue::IsNull(value))
        return QString();
    const TFormatSettings &fs = FormatSettings();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        if (!displayFormat.isEmpty())
            return FormatNumberMask(value.toDouble(), displayFormat);
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        if (!displayFormat.isEmpty())
            return FormatNumberMask(value.toDouble(), displayFormat);
        // A negative scale counts decimals: Scale -2 passes 2 to FloatToStrTrim.
        if (column.Scale < 0)
            return FloatToStrTrim(value.toDouble(), -column.Scale, fs.DecimalSeparator);
        // Fifteen significant digits hide binary noise, so 0.1 stays 0.1; from 1e+15 upwards this
        // format switches to an exponent. QString::number writes a point in any locale, hence the
        // replacement.
        return QString::number(value.toDouble(), 'g', 15).replace(QLatin1Char('.'), fs.DecimalSeparator);
    case QMetaType::QDate:
        return FormatDateTime(displayFormat.isEmpty() ? fs.ShortDateFormat : displayFormat,
                              FBValue::ToDateTime(value, column.Name));
    case QMetaType::QTime:
        return FormatDateTime(displayFormat.isEmpty() ? fs.LongTimeFormat : displayFormat,
                              FBValue::ToDateTime(value, column.Name));
    case QMetaType::QDateTime:
        // The stored wall clock as a day number: no time zone rule applies.
        return FormatDateTime(displayFormat.isEmpty() ? QStringLiteral("c") : displayFormat,
                              FBValue::ToDateTime(value, column.Name));
    default:
        return FBValue::ToString(value);
    }
}

// A null dataset leaves an empty model with no connections, which is why the other methods test
// FDataset before using it.
TFBTableModel::TFBTableModel(TFBDataset *dataset, QObject *parent) : QAbstractTableModel(parent), FDataset(dataset)
{
    if (!FDataset)
        return;
    FColumns = FDataset->VisibleColumns();
    connect(FDataset, &TFBDataset::AboutToReset, this, [this] {
        // Marks the span up to DataReset. A ColumnsChanged arriving in between must not start a
        // nested reset, and DataReset reads the columns again anyway.
        FResetting = true;
        beginResetModel();
    });
    connect(FDataset, &TFBDataset::DataReset, this, [this] {
        // The columns are read before endResetModel because views ask for the new column count as
        // soon as that call signals them.
        FColumns = FDataset->VisibleColumns();
        endResetModel();
        FResetting = false;
    });
    connect(FDataset, &TFBDataset::ColumnsChanged, this, [this] {
        if (!FResetting)
            Reset();
    });
    connect(FDataset, &TFBDataset::RowUpdated, this, [this](int row) {
        // The whole row is reported as changed. Without visible columns the last index would be
        // column -1, hence the test.
        if (!FColumns.isEmpty())
            emit dataChanged(index(row, 0), index(row, FColumns.size() - 1));
    });
    // Qt wants beginRemoveRows before the row count changes and endRemoveRows after it, so both
    // dataset signals are needed; insertion below works the same way.
    connect(FDataset, &TFBDataset::AboutToRemoveRow, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(FDataset, &TFBDataset::RowRemoved, this, [this](int) { endRemoveRows(); });
    connect(FDataset, &TFBDataset::AboutToInsertRow, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(FDataset, &TFBDataset::RowInserted, this, [this](int) { endInsertRows(); });
    // A dataset going away leaves an empty model (nothing of it may be touched any more).
    connect(FDataset, &QObject::destroyed, this, [this] {
        // QObject emits destroyed from its own destructor, when the TFBDataset part is already
        // gone, so only the model's own fields are touched here.
        beginResetModel();
        FColumns.clear();
        FDataset = nullptr;
        endResetModel();
    });
}

void TFBTableModel::Reset()
{
    beginResetModel();
    FColumns = FDataset ? FDataset->VisibleColumns() : QList<int>();
    endResetModel();
}

void TFBTableModel::SetDefaultValueFormatter(const TFBValueFormatter &formatter)
{
    // No model is told of the change, so views show the new text only when they next ask for it.
    GlobalFormatter() = formatter;
}

TFBValueFormatter TFBTableModel::DefaultValueFormatter()
{
    return GlobalFormatter() ? GlobalFormatter() : TFBValueFormatter(&FBDefaultDisplayText);
}

int TFBTableModel::DatasetColumn(int modelColumn) const
{
    return modelColumn >= 0 && modelColumn < FColumns.size() ? FColumns[modelColumn] : -1;
}

int TFBTableModel::ColumnWidth(int modelColumn) const
{
    const int column = DatasetColumn(modelColumn);
    return FDataset && column >= 0 ? FDataset->ColumnWidth(FDataset->FieldName(column)) : 0;
}

int TFBTableModel::ModelColumn(const QString &name) const
{
    if (!FDataset)
        return -1;
    const int c = FDataset->FieldIndex(name);
    // The search runs over the visible list: with FColumns 0, 2, 5, dataset column 2 gives 1 and
    // dataset column 1 gives -1.
    return c < 0 ? -1 : int(FColumns.indexOf(c));
}

int TFBTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children; Qt expects 0 here.
    if (parent.isValid() || !FDataset)
        return 0;
    return FDataset->RecordCount();
}

int TFBTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return FColumns.size();
}

QVariant TFBTableModel::data(const QModelIndex &index, int role) const
{
    if (!FDataset || !index.isValid() || index.column() >= FColumns.size() || index.row() >= FDataset->RecordCount())
        return QVariant();
    const int column = FColumns[index.column()];
    const TFBColumnInfo &info = FDataset->ColumnInfo(column);
    // Value and check-box settings are fetched before the role is looked at, so even a role that
    // ends in an empty answer costs these lookups.
    const QVariant value = FDataset->Value(index.row(), column);
    QString checked, unchecked;
    const bool checkBox = FDataset->ColumnCheckBox(info.Name, &checked, &unchecked);
    switch (role) {
    case Qt::DisplayRole: {
        if (checkBox)
            return QVariant();
        const TFBValueFormatter formatter = FFormatter ? FFormatter : DefaultValueFormatter();
        return formatter(value, info, FDataset->ColumnDisplayFormat(info.Name));
    }
    case Qt::EditRole:
        return value;
    case Qt::CheckStateRole:
        if (!checkBox)
            return QVariant();
        // With "1,0" as the pair, a stored "1 " is checked after trimming; NULL and any other text
        // count as unchecked, whether or not they equal the second value.
        return !FBValue::IsNull(value) && FBValue::ToString(value).trimmed() == checked ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FDataset->ColumnAlignment(info.Name) | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TFBTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers fall through to the base class, which numbers rows from 1 for the display role.
    if (orientation != Qt::Horizontal || !FDataset || section < 0 || section >= FColumns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString name = FDataset->FieldName(FColumns[section]);
    switch (role) {
    case Qt::DisplayRole:
        return FDataset->ColumnTitle(name);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FDataset->ColumnAlignment(name) | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

Qt::ItemFlags TFBTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Editability is decided for the whole model, not per column or row.
    if (FEditable && FDataset && FDataset->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TFBTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Passing the flags test also proves that FDataset is not null, which the code below relies
    // on.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int column = DatasetColumn(index.column());
    QVariant v = value;
    // An emptied cell of a non-text column is NULL.
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) {
        const int type = FDataset->ColumnInfo(column).SqlType;
        // Two blanks typed into an integer column become NULL, but stay two blanks in a VARCHAR
        // column.
        if (type != SQL_TEXT && type != SQL_VARYING && type != SQL_BLOB)
            v = QVariant();
    }
    try {
        if (FDataset->RowIndex() != index.row()) {
            // Pending changes are posted before the dataset moves to the edited row. If Post
            // throws, SetRowIndex is skipped and the error goes to the handler below.
            FDataset->Post();
            FDataset->SetRowIndex(index.row());
        }
        // Read before SetFieldValue, so it tells whether the row was already being inserted; such
        // a row is left unposted for its remaining cells to be filled.
        const bool inserted = FDataset->EditState() == TFBDataset::esInsert;
        FDataset->SetFieldValue(column, v);
        if (!inserted)
            FDataset->Post();
    } catch (const std::exception &e) {
        // Only an edit is cancelled. An inserted row stays pending, so the values entered in its
        // other cells are not discarded.
        if (FDataset->EditState() == TFBDataset::esEdit)
            FDataset->Cancel();
        // Views call setData from their event handling: the error is handed on as a signal.
        emit EditFailed(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TFBTableModel::sort(int column, Qt::SortOrder order)
{
    if (!FDataset || column < 0 || column >= FColumns.size())
        return;
    // Item numbers start at 1 and the sign carries the direction: item 3 is sent as 3 for
    // ascending and -3 for descending.
    const int item = FDataset->OrderingItemOfColumn(FDataset->FieldName(FColumns[column]));
    if (item > 0)
        FDataset->SetOrderingItemNo(order == Qt::AscendingOrder ? item : -item);
}
