/*
 * Keeps a period's entries in a linked list and shows them through a table model that holds
 * pointers to the same nodes. SetControls loads the list and fills the model; after that each new
 * or deleted entry has to be applied to both, while an edit changes the shared node in place.
 * FDeleteList gathers the ids of stored entries that were removed, and ReadControls replays them
 * ahead of saving the list. The subclass supplies the entry-specific work through virtual methods.
 */
#include "vitalog/views/UntManList.h"

#include "qvu/core/QvuLinkList.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Cells with a vertical grid line on their right (the grid shows no horizontal lines).
class TVerticalLinesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell is painted first, as its background would otherwise cover the line.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::paint(Painter, Option, Index);
        Painter->save();
        Painter->setPen(Option.palette.color(QPalette::Mid));
        Painter->drawLine(Option.rect.topRight(), Option.rect.bottomRight());
        Painter->restore();
    }
};

} // namespace

// ---- Model ---------------------------------------------------------------------------------

TManListModel::TManListModel(const QList<TManColumn> &Columns, QObject *Parent)
    : QAbstractTableModel(Parent), FColumns(Columns)
{
}

// A valid parent means a child level, which a flat table does not have, so it reports no rows
// there.
int TManListModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FNodes.size());
}

int TManListModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TManListModel::data(const QModelIndex &Index, int Role) const
{
    // Node returns null for a row out of range, so this one test covers stale rows as well as
    // invalid indexes.
    const TListNode *node = Node(Index.row());
    if (!node || Index.column() < 0 || Index.column() >= FColumns.size())
        return QVariant();
    const TManColumn &c = FColumns[Index.column()];
    if (Role == Qt::DisplayRole)
        return c.Value(node);
    if (Role == Qt::TextAlignmentRole)
        return QVariant(c.Align | Qt::AlignVCenter);
    return QVariant();
}

QVariant TManListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    // Row headers go to the base class, which numbers them from 1.
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= FColumns.size())
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    // Until SetHeaders has supplied a text for the section, the column's own name stands in.
    if (Role == Qt::DisplayRole)
        return Section < FHeaders.size() ? FHeaders[Section] : QString::fromLatin1(FColumns[Section].Name);
    if (Role == Qt::TextAlignmentRole)
        return QVariant(FColumns[Section].Align | Qt::AlignVCenter);
    return QVariant();
}

int TManListModel::ColumnIndex(const QString &Name) const
{
    for (int i = 0; i < FColumns.size(); ++i)
        if (Name == QLatin1String(FColumns[i].Name))
            return i;
    return -1;
}

void TManListModel::SetHeaders(const QStringList &Headers)
{
    FHeaders = Headers;
    // Without columns the last section would be -1, which is no valid range to announce.
    if (!FColumns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(FColumns.size()) - 1);
}

void TManListModel::SetNodes(const QList<TListNode *> &Nodes)
{
    // A reset makes the views drop their current row, so the caller has to set the focus again, as
    // SetControls does.
    beginResetModel();
    FNodes = Nodes;
    endResetModel();
}

int TManListModel::Append(TListNode *Node)
{
    // The size before the insertion is the new row's index: with three nodes present the entry
    // becomes row 3, which the caller uses to focus it.
    const int row = int(FNodes.size());
    beginInsertRows(QModelIndex(), row, row);
    FNodes.append(Node);
    endInsertRows();
    return row;
}

void TManListModel::NodeChanged(int Row)
{
    if (Row >= 0 && Row < FNodes.size())
        emit dataChanged(index(Row, 0), index(Row, int(FColumns.size()) - 1));
}

void TManListModel::RemoveRow(int Row)
{
    if (Row < 0 || Row >= FNodes.size())
        return;
    // The node is taken out between the begin and end calls, as Qt's views require. It is not
    // freed here; that is left to the owner of the list.
    beginRemoveRows(QModelIndex(), Row, Row);
    FNodes.removeAt(Row);
    endRemoveRows();
}

// ---- Dialog --------------------------------------------------------------------------------

TFrmManListBase::TFrmManListBase(QWidget *Owner, int PeID, const char *Name, const char *GridName,
                                 const std::function<TSiLang *(QObject *)> &NewLang, const QList<TManColumn> &Columns)
    : QDialog(Owner), FPE_ID(PeID)
{
    setObjectName(QLatin1String(Name));
    setModal(true);
    setSizeGripEnabled(true);
    resize(660, 380);

    View = new TQxcGridTableView(this);
    View->setObjectName(QLatin1String(GridName));
    FModel = new TManListModel(Columns, this);
    View->setModel(FModel);
    View->setItemDelegate(new TVerticalLinesDelegate(View));
    View->horizontalHeader()->setSectionsMovable(false);
    View->horizontalHeader()->setMinimumSectionSize(48);
    for (int i = 0; i < Columns.size(); ++i)
        View->setColumnHidden(i, Columns[i].Hidden);
    // No set widths: every column as wide as its entries need, the remark over the rest.
    new TGridColumnFit(View, [](int) { return 0; }, View);

    auto action = [this](const char *ActName, void (TFrmManListBase::*Slot)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(ActName));
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    ActNew = action("ActNew", &TFrmManListBase::ActNewExecute);
    ActEdit = action("ActEdit", &TFrmManListBase::ActEditExecute);
    ActDelete = action("ActDelete", &TFrmManListBase::ActDeleteExecute);
    // Both stay disabled until ViewFocusedRecordChanged finds an entry in focus.
    ActEdit->setEnabled(false);
    ActDelete->setEnabled(false);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ActNew);
    PopupMenu->addAction(ActEdit);
    PopupMenu->addAction(ActDelete);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(View, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { PopupMenu->popup(View->viewport()->mapToGlobal(Pos)); });
    InstallGridActionKeys(View, ActNew, ActEdit, ActDelete);
    connect(View, &QAbstractItemView::doubleClicked, this, &TFrmManListBase::ViewDblClick);
    // setModel gives the view a new selection model, so this connection has to follow it; another
    // setModel later would lose it.
    connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFrmManListBase::ViewFocusedRecordChanged);
    // When the current row is removed, currentChanged fires while the model still holds that row.
    // This second signal arrives after the removal and judges the actions by the rows that are
    // left.
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TFrmManListBase::ViewFocusedRecordChanged);

    BtnNew = NewActionButton(this, "BtnNew", ActNew);
    BtnEdit = NewActionButton(this, "BtnEdit", ActEdit);
    BtnDelete = NewActionButton(this, "BtnDelete", ActDelete);

    auto *commands = new QHBoxLayout;
    commands->addWidget(BtnNew);
    commands->addWidget(BtnEdit);
    commands->addWidget(BtnDelete);
    commands->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addWidget(View, 1);
    main->addLayout(commands);
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmManListBase::BtnOKClick);

    // The table has to exist before UpdateTexts runs, because Txt reads through siLang. The
    // connection then renews the headers at each change of language.
    siLang = NewLang(this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmManListBase::UpdateTexts);
    UpdateTexts();
}

TFrmManListBase::~TFrmManListBase() = default;

QString TFrmManListBase::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFrmManListBase::UpdateTexts()
{
    QStringList headers;
    // Headers are matched to columns by position, so a hidden column still needs its place in the
    // list. It takes its bare name and no text is looked up for it.
    for (const TManColumn &c : FModel->Columns())
        headers << (c.Hidden ? QString::fromLatin1(c.Name) : Txt(c.Name));
    FModel->SetHeaders(headers);
}

void TFrmManListBase::SetControls()
{
    // This calls virtual methods of the subclass, so it must wait until the dialog is fully
    // constructed; ExecuteList runs it after that.
    LoadEntries();
    QList<TListNode *> nodes;
    TListNode *e;
    Entries().StartScan(e);
    while (Entries().Scan(e))
        nodes << e;
    FModel->SetNodes(nodes);
    View->SetFocusedRecordIndex(0);
    // Called directly so that the actions are right for an empty list too, where no row can take
    // the focus.
    ViewFocusedRecordChanged();
}

TListNode *TFrmManListBase::FocusedEntry() const
{
    return FModel->Node(View->FocusedRecordIndex());
}

void TFrmManListBase::ViewFocusedRecordChanged()
{
    // New stays available without a focused entry, while Edit and Delete share one condition.
    ActEdit->setEnabled(FocusedEntry() != nullptr);
    ActDelete->setEnabled(ActEdit->isEnabled());
}

void TFrmManListBase::ViewDblClick()
{
    if (ActEdit->isEnabled())
        ActEdit->trigger();
}

void TFrmManListBase::ActNewExecute()
{
    // The entry belongs to this method until Entries().Add takes it. If the editor is cancelled it
    // is in neither the list nor the model, so it is freed here.
    TListNode *entry = NewEntry();
    if (!EditEntry(entry, dmNew)) {
        delete entry;
        return;
    }
    Entries().Add(entry);
    // The new row goes to the end of the grid, whatever its time, and gets the focus.
    View->SetFocusedRecordIndex(FModel->Append(entry));
    ViewFocusedRecordChanged();
}

void TFrmManListBase::ActEditExecute()
{
    TListNode *entry = FocusedEntry();
    // The editor works on the node itself, so the list already has the new values and the grid
    // only needs to redraw the row.
    if (entry && EditEntry(entry, dmEdit))
        FModel->NodeChanged(View->FocusedRecordIndex());
}

void TFrmManListBase::ActDeleteExecute()
{
    // Nothing is deleted from the database here. A stored entry with id 7 leaves 7 in FDeleteList
    // for OK to carry out; an entry made in this session has id 0 and simply disappears.
    TListNode *entry = FocusedEntry();
    if (!entry)
        return;
    const TDateTime dt = EntryDT(entry);
    const QString question = Txt("IDS_1") + QLatin1Char(' ') + FormatDateTime(FormatSettings().ShortDateFormat, dt) + QStringLiteral(" - ") +
                             FormatDateTime(FormatSettings().ShortTimeFormat, dt) + QStringLiteral("?");
    if (MsgBox2(Txt("IDS_0"), question, Txt("IDS_2"), MB_ICONQUESTION, this) != -1)
        return;
    // An entry never stored has nothing to delete.
    if (EntryID(entry) != 0)
        FDeleteList.append(EntryID(entry));
    // The row leaves the model before the list deletes the entry, so that no redraw or focus
    // change reads a node that is gone. The id and time are taken earlier for the same reason.
    FModel->RemoveRow(View->FocusedRecordIndex());
    Entries().Delete(entry);
    ViewFocusedRecordChanged();
}

bool TFrmManListBase::CheckControls()
{
    return true;
}

bool TFrmManListBase::ReadControls()
{
    return WriteInOwnTransaction([this](TFBTransaction &Tr) {
        if (!FDeleteList.isEmpty()) {
            // One statement is run again for each id. FDeleteList is not cleared, so after a
            // failed write, which undoes the deletions too, the next OK repeats them all.
            TFBStatement del(Tr, DeleteSql());
            for (int id : std::as_const(FDeleteList)) {
                del.ParamByName(QStringLiteral("id")).SetAsInteger(id);
                del.Execute();
            }
        }
        SaveEntries(Tr);
    });
}

void TFrmManListBase::BtnOKClick()
{
    // accept is reached only after a successful write; otherwise the dialog stays open and OK can
    // be tried again.
    if (CheckControls() && ReadControls())
        accept();
}
