#pragma once

// The library's preconfigured read-only grid view: whole rows selected, no editing, no grid
// lines, and "< No data available >" (in the library's language) when there are no rows, or
// "< Not read – no connection to the database >" when its rows could not be read.
// It shows a model of the caller's (setModel) or, until one is set, records of its own: the
// caller declares the columns on DataController(), sets the number of records with
// SetRecordCount and fills them with SetCell.

#include <QTableView>
#include <QVariant>

#include <functional>

class QStandardItemModel;

class TQxcGridTableView : public QTableView
{
    Q_OBJECT
public:
    explicit TQxcGridTableView(QWidget *parent = nullptr);

    // The view's own records (columns: setColumnCount / setHorizontalHeaderLabels).
    QStandardItemModel *DataController() const { return FData; }

    // The value of a record (row) and column of the model. Writing a column beyond those of
    // the view's own records adds it.
    QVariant GetCell(int Row, int Col) const;
    void SetCell(int Row, int Col, const QVariant &Value);

    int RecordCount() const;
    // The number of the view's own records: new ones are empty, surplus ones are dropped.
    // No effect while the view shows a model of the caller's.
    void SetRecordCount(int Count);
    // The row of the current record (-1 for none).
    int FocusedRecordIndex() const;
    void SetFocusedRecordIndex(int Row);

    // Widens one column (or all, with -1) to its contents.
    void BestFit(int Col = -1);

    // The text shown when there are no records.
    static QString NoDataText();
    // The text shown instead while the records could not be read.
    static QString NotReadText();
    // Whether the rows could not be read (the owner of the model says so); an empty view
    // then says that instead of "no data", which a user would take for data gone.
    void SetReadFailed(bool Value);
    bool ReadFailed() const { return FReadFailed; }
    // What the view shows while it has no records.
    QString EmptyText() const { return FReadFailed ? NotReadText() : NoDataText(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStandardItemModel *FData;
    bool FReadFailed = false;
};

// The column rule of the program's lists. Whenever the rows change (the list filled or read
// again, rows added or changed, sorted) and whenever the view comes up or changes its font,
// every shown column is made at least as wide as its title and the rows on screen need (no
// date or time is cut), never narrower than the width set for it. The last shown column without
// a set width is the list's free column (a remark): it takes the width the view has left, so
// its texts wrap only beyond that. Only what is shown changes: the set widths stay the
// owner's. Made after the view has its model; belongs to its parent.
class TGridColumnFit : public QObject
{
public:
    // Width: the width set for a model column, 0 or less for none.
    TGridColumnFit(QTableView *View, std::function<int(int Column)> Width, QObject *Parent);

    void Apply();
    // While Apply resizes the sections (their resize signals are not the user's).
    bool Applying() const { return FApplying; }
    // The model column that takes the free width, -1 for none.
    int FreeColumn() const { return FFreeColumn; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QTableView *FView;
    std::function<int(int)> FWidth;
    bool FApplying = false;
    int FFreeColumn = -1;
};

// The view asks its layout for the width of all its shown columns (the free column at its
// title's width) and follows them as they change: a short list beside a page, such as a period
// list, whose dates and times are never cut or scrolled away.
void ShowAllColumns(QTableView *View);
