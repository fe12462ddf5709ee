#pragma once

// The library's preconfigured read-only grid view: whole rows selected, no editing, no grid
// lines, and "< No data available >" (in the library's language) when there are no rows.
// It shows a model of the caller's (setModel) or, until one is set, records of its own: the
// caller declares the columns on DataController(), sets the number of records with
// SetRecordCount and fills them with SetCell.

#include <QTableView>
#include <QVariant>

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStandardItemModel *FData;
};
