#include "vitalog/core/UntGridLink.h"

#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuQuantumGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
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
    connect(FModel, &QAbstractItemModel::modelReset, this, release);
    FView->setModel(FModel);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No sorting on enabling: the dataset keeps its own order until a title is clicked.
    FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    FView->setSortingEnabled(Sortable);
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &Current, const QModelIndex &) { ViewRowChanged(Current); });
    // A click on the row the view's cursor already stands on selects it without moving it.
    connect(FView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TGridLink::ViewSelectionChanged);
    // The view's press is over (its selection made) when it says which row was pressed.
    connect(FView, &QAbstractItemView::pressed, this, &TGridLink::ChoiceDone);
    FView->viewport()->installEventFilter(this);
    connect(Dataset, &TFBDataset::Scrolled, this, &TGridLink::ShowDatasetRow);
    connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int Section, int, int NewSize) { SectionResized(Section, NewSize); });
    // New columns get their sections after the model's reset: their widths then.
    connect(FView->horizontalHeader(), &QHeaderView::sectionCountChanged, this, &TGridLink::ApplyWidths);
    // After the header has finished the move.
    connect(FView->horizontalHeader(), &QHeaderView::sectionMoved, this, &TGridLink::SectionsMoved, Qt::QueuedConnection);
    // The dataset's widths are the columns' set widths; the fit shows them wide enough.
    FFit = new TGridColumnFit(FView, [this](int Column) { return FModel->ColumnWidth(Column); }, this);
    ShowDatasetRow();
}

void TGridLink::ApplyWidths()
{
    if (FFit)
        FFit->Apply();
}

void TGridLink::SectionResized(int Section, int NewSize)
{
    const int column = FModel->DatasetColumn(Section);
    // The fit's widening and the free column's stretching are not the user's.
    if (!FDataset || !FFit || FFit->Applying() || FModelChanging || column < 0 || NewSize <= 0 || Section == FFit->FreeColumn() ||
        FView->horizontalHeader()->isSectionHidden(Section))
        return;
    // The width only: the model's columns stay as they are (no reset while the user drags).
    const QSignalBlocker quiet(FDataset.data());
    FDataset->SetColumnWidth(FDataset->FieldName(column), NewSize);
}

void TGridLink::SectionsMoved()
{
    QHeaderView *header = FView->horizontalHeader();
    if (!FDataset || !FFit || FFit->Applying() || !header->sectionsMoved() || header->count() != FModel->columnCount())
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
    // An empty list whose rows could not be read says so, not "no data".
    if (auto *grid = qobject_cast<TQxcGridTableView *>(FView))
        grid->SetReadFailed(FDataset->ReadFailed());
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

bool TGridLink::eventFilter(QObject *Watched, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    if (Watched == FView->viewport() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         (type == QEvent::MouseMove && static_cast<QMouseEvent *>(Event)->buttons() != Qt::NoButton))) {
        FChoosing = true;
        // A press on no row, or a drag that selects nothing: the view is done once this event is.
        if (!FChoiceDonePosted) {
            FChoiceDonePosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    FChoiceDonePosted = false;
                    ChoiceDone();
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(Watched, Event);
}

void TGridLink::ChoiceDone()
{
    FChoosing = false;
    if (!FChoicePending)
        return;
    FChoicePending = false;
    ViewRowChanged(FView->selectionModel()->currentIndex());
}

void TGridLink::ViewRowChanged(const QModelIndex &Current)
{
    if (!FDataset || FSyncing || FModelChanging || !Current.isValid() || Current.row() == FDataset->RowIndex())
        return;
    const bool selected = FView->selectionModel()->isRowSelected(Current.row(), Current.parent());
    // The selection is made before the cursor moves: a row it leaves out was not chosen.
    if (FFollowChosenOnly && !selected)
        return;
    // A click makes the row current before it selects it: followed once it is selected.
    if (FChoosing && !selected && FView->selectionMode() != QAbstractItemView::NoSelection) {
        FChoicePending = true;
        return;
    }
    FChoicePending = false;
    FSyncing = true;
    FDataset->SetRowIndex(Current.row());
    FSyncing = false;
}

void TGridLink::ViewSelectionChanged()
{
    if (FFollowChosenOnly || FChoicePending)
        ViewRowChanged(FView->selectionModel()->currentIndex());
}
