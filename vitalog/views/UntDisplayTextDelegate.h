#pragma once

// A grid delegate that shows the text a frame gives a cell (model row and column) instead of
// the model's own, in the cell's own font, colours and alignment.

#include <QStyledItemDelegate>

#include <functional>

class TDisplayTextDelegate : public QStyledItemDelegate
{
public:
    using TTextOf = std::function<QString(int Row, int Column)>;

    TDisplayTextDelegate(TTextOf TextOf, QObject *Parent) : QStyledItemDelegate(Parent), FTextOf(std::move(TextOf)) {}

    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Option->features & QStyleOptionViewItem::HasCheckIndicator)
            return;
        Option->text = FTextOf(Index.row(), Index.column());
    }

private:
    TTextOf FTextOf;
};
