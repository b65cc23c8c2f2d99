/*
 * Adjusts each cell's palette before the base delegate paints it, so that a cell's own text colour
 * survives selection; the left-out grey is settled first, because the selection palette is derived
 * from it.
 */
#include "protocoldelegate.h"

#include "protocol/protocoltable.h"

#include <QBrush>

QPalette SelectedCellPalette(const QPalette &palette, const QVariant &foreground)
{
    // A cell without a foreground role gives an invalid variant, which ends here and keeps the
    // usual selection colours.
    if (!foreground.canConvert<QBrush>()) {
        return palette;
    }
    const QBrush brush = foreground.value<QBrush>();
    if (brush.style() == Qt::NoBrush) {
        return palette;
    }
    QPalette selected = palette;
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        selected.setBrush(group, QPalette::HighlightedText, brush);
        // A quarter of the selection colour over white: the red text stays readable on it.
        const QColor highlight = palette.color(group, QPalette::Highlight);
        // Per channel, 0 becomes 765 / 4 = 191 and 255 stays 255.
        selected.setColor(group, QPalette::Highlight,
            QColor((highlight.red() + 3 * 255) / 4, (highlight.green() + 3 * 255) / 4,
                (highlight.blue() + 3 * 255) / 4));
    }
    return selected;
}

void ProtocolItemDelegate::initStyleOption(
    QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    QVariant foreground = index.data(Qt::ForegroundRole);
    if (index.data(ProtocolTable::LeftOutRole).toBool()) {
        // A car left out of every figure stays in view, greyed.
        foreground = QBrush(QColor(150, 150, 150));
        // Greys the unselected text; the selected text gets the same grey through
        // SelectedCellPalette.
        option->palette.setBrush(QPalette::Text, foreground.value<QBrush>());
    }
    option->palette = SelectedCellPalette(option->palette, foreground);
}
