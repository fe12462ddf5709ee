#pragma once

// A grid delegate that shows the text a frame gives a cell (model row and column) instead of
// the model's own, in the cell's own font, colours and alignment. Without FocusFrame the
// focused cell is drawn like every other cell (a list-box look).

#include <QStyledItemDelegate>

#include <functional>

class TDisplayTextDelegate : public QStyledItemDelegate
{
public:
    using TTextOf = std::function<QString(int Row, int Column)>;

    TDisplayTextDelegate(TTextOf TextOf, QObject *Parent, bool FocusFrame = true)
        : QStyledItemDelegate(Parent), FTextOf(std::move(TextOf)), FFocusFrame(FocusFrame)
    {
    }

    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (!FFocusFrame)
            Option->state &= ~QStyle::State_HasFocus;
        if (Option->features & QStyleOptionViewItem::HasCheckIndicator)
            return;
        Option->text = FTextOf(Index.row(), Index.column());
    }

private:
    TTextOf FTextOf;
    bool FFocusFrame;
};
