#include "vitalog/core/UntGridLink.h"

#include "qvu/db/QvuFBTableModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableView>

TGridLink::TGridLink(QTableView *View, TFBDataset *Dataset, bool Sortable)
    : QObject(View), FView(View), FDataset(Dataset), FModel(new TFBTableModel(Dataset, this))
{
    // While rows go, the view moves its current row on its own: the dataset decides. These
    // handlers run before the view's own (connected before the view sees the model).
    auto hold = [this] { FModelChanging = true; };
    auto release = [this] {
        FModelChanging = false;
        ShowDatasetRow();
    };
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, release);
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(FModel, &QAbstractItemModel::modelReset, this, [this, release] {
        ApplyWidths();
        release();
    });
    FView->setModel(FModel);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No sorting on enabling: the dataset keeps its own order until a title is clicked.
    FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    FView->setSortingEnabled(Sortable);
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &Current, const QModelIndex &) { ViewRowChanged(Current); });
    connect(Dataset, &TFBDataset::Scrolled, this, &TGridLink::ShowDatasetRow);
    connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int Section, int, int NewSize) { SectionResized(Section, NewSize); });
    // New columns get their sections after the model's reset: their widths then.
    connect(FView->horizontalHeader(), &QHeaderView::sectionCountChanged, this, &TGridLink::ApplyWidths);
    // After the header has finished the move.
    connect(FView->horizontalHeader(), &QHeaderView::sectionMoved, this, &TGridLink::SectionsMoved, Qt::QueuedConnection);
    // The rows a hidden page's list got are measured when the page comes up.
    FView->installEventFilter(this);
    ApplyWidths();
    ShowDatasetRow();
}

bool TGridLink::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FView && Event->type() == QEvent::Show)
        ApplyWidths();
    return QObject::eventFilter(Watched, Event);
}

void TGridLink::ApplyWidths()
{
    if (!FDataset)
        return;
    QHeaderView *header = FView->horizontalHeader();
    QHeaderView *rows = FView->verticalHeader();
    // The rows measured for a column's text: those on screen, at least a few dozen (Qt takes
    // the first rows while the view is not shown yet), never all of a long list.
    const int precision = rows->resizeContentsPrecision();
    rows->setResizeContentsPrecision(qMax(50, FView->viewport()->height() / qMax(1, rows->defaultSectionSize()) + 1));
    FApplyingLayout = true;
    for (int c = 0; c < FModel->columnCount(); ++c) {
        const int width = FDataset->ColumnWidth(FDataset->FieldName(FModel->DatasetColumn(c)));
        if (width <= 0)
            continue;
        // Shown at least as wide as its title and texts need (fonts differ from those the
        // widths were made for); the stored width stays what was set. The rows' measure is
        // protected in QTableView, public in its base.
        const int needed = header->isSectionHidden(c)
                               ? 0
                               : qMax(header->sectionSizeHint(c), static_cast<QAbstractItemView *>(FView)->sizeHintForColumn(c));
        header->resizeSection(c, qMax(width, needed));
    }
    FApplyingLayout = false;
    rows->setResizeContentsPrecision(precision);
}

void TGridLink::SectionResized(int Section, int NewSize)
{
    const int column = FModel->DatasetColumn(Section);
    if (!FDataset || FApplyingLayout || FModelChanging || column < 0 || NewSize <= 0 ||
        FView->horizontalHeader()->isSectionHidden(Section))
        return;
    // The width only: the model's columns stay as they are (no reset while the user drags).
    const QSignalBlocker quiet(FDataset.data());
    FDataset->SetColumnWidth(FDataset->FieldName(column), NewSize);
}

void TGridLink::SectionsMoved()
{
    QHeaderView *header = FView->horizontalHeader();
    if (!FDataset || FApplyingLayout || !header->sectionsMoved() || header->count() != FModel->columnCount())
        return;
    QStringList order;
    QStringList shown;
    for (int v = 0; v < header->count(); ++v) {
        order << FDataset->FieldName(FModel->DatasetColumn(header->logicalIndex(v)));
        shown << FDataset->FieldName(FModel->DatasetColumn(v));
    }
    if (order == shown) // unmoved again (also after our own moves below)
        return;
    // The header unmoved, the model in the new order.
    for (int v = 0; v < header->count(); ++v)
        header->moveSection(header->visualIndex(v), v);
    FDataset->SetFieldsIndex(order);
}

void TGridLink::ShowDatasetRow()
{
    if (!FDataset || FSyncing || FModelChanging)
        return;
    FSyncing = true;
    QItemSelectionModel *sel = FView->selectionModel();
    const bool follow = FSelectRow || sel->selectedRows().size() <= 1;
    const QItemSelectionModel::SelectionFlags flags =
        follow ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate;
    if (FDataset->HasRow() && FModel->columnCount() > 0) {
        const int column = qMax(0, sel->currentIndex().column());
        sel->setCurrentIndex(FModel->index(FDataset->RowIndex(), column), flags);
    } else if (follow) {
        sel->clear();
    } else {
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    FSyncing = false;
}

void TGridLink::ViewRowChanged(const QModelIndex &Current)
{
    if (!FDataset || FSyncing || FModelChanging || !Current.isValid() || Current.row() == FDataset->RowIndex())
        return;
    FSyncing = true;
    FDataset->SetRowIndex(Current.row());
    FSyncing = false;
}
