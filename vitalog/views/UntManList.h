#pragma once

// The list dialog of a period's manual entries (readings or weights), shared by both
// applications: the entries in a grid, new / modify / delete through the entry editor, and
// all of it written on OK in one transaction (the deletions, then the list, which renews the
// period's start and end). Nothing reaches the database before OK; Cancel writes nothing; a
// failed write is rolled back and reported, and the dialog stays open with the entries as
// they are.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "vitalog/core/UntDialogs.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class TFBTransaction;
class TQxcGridTableView;
class TSiLang;

// A column of the entries grid: its name (the header text's identifier in the dialog's
// table), alignment of cells and header, and the cell value of an entry.
struct TManColumn
{
    const char *Name;
    Qt::Alignment Align;
    std::function<QVariant(const TListNode *)> Value;
    bool Hidden = false;
};

// The rows of the grid: the list's entries (not owned), one row each.
class TManListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TManListModel(const QList<TManColumn> &Columns, QObject *Parent);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    const QList<TManColumn> &Columns() const { return FColumns; }
    // -1 for no such column.
    int ColumnIndex(const QString &Name) const;
    void SetHeaders(const QStringList &Headers);

    TListNode *Node(int Row) const { return Row >= 0 && Row < FNodes.size() ? FNodes[Row] : nullptr; }
    // All rows at once (one reset).
    void SetNodes(const QList<TListNode *> &Nodes);
    int Append(TListNode *Node);
    void NodeChanged(int Row);
    void RemoveRow(int Row);

private:
    QList<TManColumn> FColumns;
    QStringList FHeaders;
    QList<TListNode *> FNodes;
};

class TFrmManListBase : public QDialog
{
    Q_OBJECT
public:
    ~TFrmManListBase() override;

    // The period's manual entries into the grid; the first one focused.
    void SetControls();
    // No check: every list is accepted.
    bool CheckControls();
    // Writes deletions and entries in one transaction; false (rolled back, reported) on a
    // database error.
    bool ReadControls();
    void BtnOKClick();
    void ActNewExecute();
    void ActEditExecute();
    void ActDeleteExecute();
    void ViewDblClick();
    void ViewFocusedRecordChanged();

    int PeID() const { return FPE_ID; }
    // The identifiers of stored entries deleted in the dialog.
    const QList<int> &DeleteList() const { return FDeleteList; }
    TManListModel *Model() const { return FModel; }
    TListNode *FocusedEntry() const;

    TQxcGridTableView *View;
    QPushButton *BtnNew;
    QPushButton *BtnEdit;
    QPushButton *BtnDelete;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QAction *ActNew;
    QAction *ActEdit;
    QAction *ActDelete;
    QMenu *PopupMenu;

protected:
    // Name: the dialog's object name; GridName: the grid's; NewLang creates the dialog's table.
    TFrmManListBase(QWidget *Owner, int PeID, const char *Name, const char *GridName,
                    const std::function<TSiLang *(QObject *)> &NewLang, const QList<TManColumn> &Columns);

    QString Txt(const char *Id) const;

    // The class-level Execute of a list dialog: IDOK once its changes are committed.
    template <class TDialog>
    static int ExecuteList(QWidget *Owner, int PeID)
    {
        TDialog form(Owner, PeID);
        if (!PrepareDialog([&form] { form.SetControls(); }))
            return IDCANCEL;
        return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }

    // What one kind of entries brings: its list (owned by the subclass), loading and saving
    // it, a new entry (identifier 0), its editor, its identifier and time, and the statement
    // deleting one stored entry by ":id".
    virtual TLinkList &Entries() = 0;
    virtual void LoadEntries() = 0;
    virtual void SaveEntries(TFBTransaction &Tr) = 0;
    virtual TListNode *NewEntry() const = 0;
    virtual bool EditEntry(TListNode *Entry, TDialogMode Mode) = 0;
    virtual int EntryID(const TListNode *Entry) const = 0;
    virtual TDateTime EntryDT(const TListNode *Entry) const = 0;
    virtual QString DeleteSql() const = 0;

private:
    void UpdateTexts();

    TSiLang *siLang;
    TManListModel *FModel;
    int FPE_ID;
    QList<int> FDeleteList;
};

// The list dialog of one kind of entries: a TList (LoadFromDB, SaveToDB in a transaction) of
// TEntry nodes (made with identifier 0, with a DT), each edited by TEditor::Execute(Owner,
// Mode, Entry). What is left to the dialog: its texts, columns, entry identifier and delete
// statement.
template <class TList, class TEntry, class TEditor>
class TFrmManListOf : public TFrmManListBase
{
public:
    TList &InsList() { return FInsList; }

protected:
    TFrmManListOf(QWidget *Owner, int PeID, const char *Name, const char *GridName,
                  const std::function<TSiLang *(QObject *)> &NewLang, const QList<TManColumn> &Columns)
        : TFrmManListBase(Owner, PeID, Name, GridName, NewLang, Columns), FInsList(PeID)
    {
    }

    static const TEntry *Entry(const TListNode *Node) { return static_cast<const TEntry *>(Node); }

    TLinkList &Entries() override { return FInsList; }
    void LoadEntries() override { FInsList.LoadFromDB(); }
    void SaveEntries(TFBTransaction &Tr) override { FInsList.SaveToDB(Tr); }
    TListNode *NewEntry() const override { return new TEntry(0); }
    bool EditEntry(TListNode *Node, TDialogMode Mode) override
    {
        return TEditor::Execute(this, Mode, *static_cast<TEntry *>(Node)) == IDOK;
    }
    TDateTime EntryDT(const TListNode *Node) const override { return Entry(Node)->DT; }

private:
    TList FInsList;
};
