#include "qvu/ui/QvuQuantumGrid.h"

#include "qvu/ui/QvuDmLang.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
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

QString TQxcGridTableView::NotReadText()
{
    return DmLangQvu()->siLang()->GetTextOrDefault(QStringLiteral("IDS_48"));
}

void TQxcGridTableView::SetReadFailed(bool Value)
{
    if (Value == FReadFailed)
        return;
    FReadFailed = Value;
    viewport()->update();
}

void TQxcGridTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (RecordCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        // A narrow grid wraps the text rather than cutting it.
        p.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, EmptyText());
    }
}

// ---- TGridColumnFit -------------------------------------------------------------------------

TGridColumnFit::TGridColumnFit(QTableView *View, std::function<int(int Column)> Width, QObject *Parent)
    : QObject(Parent), FView(View), FWidth(std::move(Width))
{
    // Connected after the view and its headers: they know the new rows when these run.
    if (QAbstractItemModel *model = View->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &TGridColumnFit::Apply);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TGridColumnFit::Apply);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TGridColumnFit::Apply);
        // A change of colours or marks only (a role that no text measure depends on) is not
        // measured again: a list that marks all its rows would measure every column each time.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &, const QList<int> &Roles) {
                    const bool sized = Roles.isEmpty() || Roles.contains(Qt::DisplayRole) || Roles.contains(Qt::EditRole) ||
                                       Roles.contains(Qt::FontRole) || Roles.contains(Qt::SizeHintRole) ||
                                       Roles.contains(Qt::DecorationRole);
                    if (sized)
                        Apply();
                });
        connect(model, &QAbstractItemModel::headerDataChanged, this, &TGridColumnFit::Apply);
    }
    View->installEventFilter(this);
    Apply();
}

bool TGridColumnFit::eventFilter(QObject *Watched, QEvent *Event)
{
    // A page shown later, or in another font than the one the rows were measured in.
    if (Watched == FView && (Event->type() == QEvent::Show || Event->type() == QEvent::FontChange))
        Apply();
    return QObject::eventFilter(Watched, Event);
}

void TGridColumnFit::Apply()
{
    QAbstractItemModel *model = FView->model();
    if (!model || FApplying)
        return;
    QHeaderView *header = FView->horizontalHeader();
    QHeaderView *rows = FView->verticalHeader();
    // The rows measured for a column's texts: those on screen, at least a few dozen (Qt takes
    // the first rows while the view is not shown), never all of a long list.
    const int precision = rows->resizeContentsPrecision();
    rows->setResizeContentsPrecision(qMax(50, FView->viewport()->height() / qMax(1, rows->defaultSectionSize()) + 1));
    FApplying = true;
    int free = -1;
    for (int v = header->count() - 1; v >= 0 && free < 0; --v) {
        const int c = header->logicalIndex(v);
        if (header->isSectionHidden(c))
            continue;
        if (FWidth(c) > 0)
            break;
        free = c;
    }
    for (int c = 0; c < model->columnCount() && c < header->count(); ++c) {
        if (header->isSectionHidden(c) || c == free)
            continue;
        // The rows' measure is protected in QTableView, public in its base.
        const int needed = qMax(header->sectionSizeHint(c), static_cast<QAbstractItemView *>(FView)->sizeHintForColumn(c));
        header->resizeSection(c, qMax(FWidth(c), needed));
    }
    // The free column at least as wide as its title, stretched over the rest of the view.
    if (free >= 0 && (free != FFreeColumn || !header->stretchLastSection())) {
        header->setStretchLastSection(false);
        header->resizeSection(free, header->sectionSizeHint(free));
    }
    header->setStretchLastSection(free >= 0);
    FFreeColumn = free;
    FApplying = false;
    rows->setResizeContentsPrecision(precision);
}

void ShowAllColumns(QTableView *View)
{
    QHeaderView *header = View->horizontalHeader();
    const auto follow = [View, header] {
        int last = -1;
        for (int v = header->count() - 1; v >= 0 && last < 0; --v)
            if (!header->isSectionHidden(header->logicalIndex(v)))
                last = header->logicalIndex(v);
        int width = 2 * View->frameWidth() + View->verticalScrollBar()->sizeHint().width();
        if (!View->verticalHeader()->isHidden())
            width += View->verticalHeader()->sizeHint().width();
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                width += c == last && header->stretchLastSection() ? header->sectionSizeHint(c) : header->sectionSize(c);
        View->setMinimumWidth(width);
    };
    QObject::connect(header, &QHeaderView::sectionResized, View, follow);
    QObject::connect(header, &QHeaderView::sectionCountChanged, View, follow);
    follow();
}
