#pragma once

// The library's preconfigured read-only grid view over a Qt model: whole rows selected, no
// editing, no grid lines, and "< No data available >" (in the library's language) when the
// model has no rows.

#include <QTableView>
#include <QVariant>

class TQxcGridTableView : public QTableView
{
    Q_OBJECT
public:
    explicit TQxcGridTableView(QWidget *parent = nullptr);

    // The value of a record (row) and column of the model.
    QVariant GetCell(int Row, int Col) const;
    void SetCell(int Row, int Col, const QVariant &Value);

    int RecordCount() const;
    // The row of the current record (-1 for none).
    int FocusedRecordIndex() const;
    void SetFocusedRecordIndex(int Row);

    // Widens one column (or all, with -1) to its contents.
    void BestFit(int Col = -1);

    // The text shown when there are no records.
    static QString NoDataText();

protected:
    void paintEvent(QPaintEvent *event) override;
};
