#include "qvu/ui/QvuQuantumGrid.h"

#include "qvu/ui/QvuDmLang.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>

TQxcGridTableView::TQxcGridTableView(QWidget *parent) : QTableView(parent), FData(new QStandardItemModel(this))
{
    setModel(FData);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setSortingEnabled(false);
    verticalHeader()->hide();
}

QVariant TQxcGridTableView::GetCell(int Row, int Col) const
{
    return model() ? model()->data(model()->index(Row, Col)) : QVariant();
}

void TQxcGridTableView::SetCell(int Row, int Col, const QVariant &Value)
{
    if (!model())
        return;
    if (model() == FData && Row >= 0 && Row < FData->rowCount() && Col >= FData->columnCount())
        FData->setColumnCount(Col + 1);
    model()->setData(model()->index(Row, Col), Value);
}

int TQxcGridTableView::RecordCount() const
{
    return model() ? model()->rowCount() : 0;
}

void TQxcGridTableView::SetRecordCount(int Count)
{
    if (model() == FData)
        FData->setRowCount(qMax(0, Count));
}

int TQxcGridTableView::FocusedRecordIndex() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TQxcGridTableView::SetFocusedRecordIndex(int Row)
{
    if (!model())
        return;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model()->index(Row, col));
}

void TQxcGridTableView::BestFit(int Col)
{
    setUpdatesEnabled(false);
    if (Col < 0)
        resizeColumnsToContents();
    else
        resizeColumnToContents(Col);
    setUpdatesEnabled(true);
}

QString TQxcGridTableView::NoDataText()
{
    return DmLangQvu()->siLang()->GetTextOrDefault(QStringLiteral("IDS_39"));
}

void TQxcGridTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (RecordCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop, NoDataText());
    }
}
