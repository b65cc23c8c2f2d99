#pragma once

#include <QPalette>
#include <QStyledItemDelegate>

// The palette a cell is drawn with when its row is selected: a cell with a colour of its own (a
// row over the target is red) keeps that colour on a light selection instead of taking the
// selection's text colour, so the car that just finished, which is the selected row, still shows
// red when it was too slow.
QPalette SelectedCellPalette(const QPalette &palette, const QVariant &foreground);

class ProtocolItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
