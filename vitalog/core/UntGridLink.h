#pragma once

// A dataset shown in a table view: the view gets a TFBTableModel over the dataset, the dataset's
// column widths as the set widths of the lists' column rule (TGridColumnFit: a column is shown
// at least as wide as its title and rows on screen need whenever the rows change or the view
// comes up, the last one without a width takes the free width; the set width stays stored), and
// sortable titles (a click switches the dataset to the ordering item linked to that column); the
// view's current row and the dataset's current row follow each other both ways. What the user
// changes in the titles goes back into the dataset, where the grid layouts are stored from: a
// column's new width at once, a moved column as the dataset's column order (the view then shows
// the columns in that order unmoved). The link belongs to the view.

#include <QObject>
#include <QPointer>

class QModelIndex;
class QTableView;
class TFBDataset;
class TGridColumnFit;
class TFBTableModel;

class TGridLink : public QObject
{
    Q_OBJECT
public:
    // Sortable: the titles switch the dataset's ordering items.
    TGridLink(QTableView *View, TFBDataset *Dataset, bool Sortable = true);

    TFBTableModel *Model() const { return FModel; }
    QTableView *View() const { return FView; }

    // The view's current row := the dataset's (none when it stands before the first or after
    // the last row); a grid of the library's also learns whether the rows could be read.
    void ShowDatasetRow();
    // Whether following the dataset always selects its row alone (default); off, rows the
    // user marked in a multi-selection (two or more) stay selected, a single selected row
    // follows the dataset.
    void SetSelectRow(bool Value) { FSelectRow = Value; }
    // Whether the dataset follows only a row the user chose: one the view selects (a click, a
    // step with the keys). Off by default. On, the view's own cursor, which it puts on the
    // first row without selecting it when it takes the focus, leaves the dataset where it
    // stands (before the first row in a picker that opened without a choice).
    void SetFollowChosenOnly(bool Value) { FFollowChosenOnly = Value; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ViewRowChanged(const QModelIndex &Current);
    // The view has done what a click or a drag does: a row it made current without selecting
    // it is followed now.
    void ChoiceDone();
    // The view's selection changed: with FFollowChosenOnly, a selected current row is chosen.
    void ViewSelectionChanged();
    void ApplyWidths();
    void SectionResized(int Section, int NewSize);
    void SectionsMoved();

    QTableView *FView;
    QPointer<TFBDataset> FDataset;
    TFBTableModel *FModel;
    bool FSyncing = false;
    bool FModelChanging = false;
    bool FSelectRow = true;
    bool FFollowChosenOnly = false;
    // While the view handles a click or a drag: it makes the row current first and selects it
    // afterwards. The dataset follows once the row is selected (or the view is done with it),
    // so the list's highlight has moved before the reads of the new row start and never shows
    // another row than the one the dataset stands on while those wait.
    bool FChoosing = false;
    bool FChoicePending = false;
    bool FChoiceDonePosted = false;
    TGridColumnFit *FFit = nullptr;
};
