/*
 * Stores the values an export puts into cells and ranges. The protocol's sheet keeps them as a
 * list in the order of the calls, while an added sheet keeps one value for each row and column.
 */
#include "workbookdraft.h"

void WorkbookDraft::putText(int row, int column, QString text)
{
    // A null text marks a put as a block, so it is replaced here.
    if (text.isNull()) {
        text = QLatin1String("");
    }
    puts.append({ row, column, std::move(text), CellBlock() });
}

void WorkbookDraft::putRange(const QRect &area, const QVariant &value)
{
    const bool isBlock = value.canConvert<CellBlock>();
    const CellBlock given = isBlock ? value.value<CellBlock>() : CellBlock();
    // A block that fits is kept whole; a larger one is cut to the area below, row by row.
    if (isBlock && given.columns() <= area.width() && given.rows() <= area.height()) {
        puts.append({ area.y(), area.x(), QString(), given });
        return;
    }
    const QVariantList rows = isBlock ? QVariantList() : value.toList();
    const qsizetype height = qMin<qsizetype>(area.height(), isBlock ? given.rows() : rows.size());
    for (qsizetype r = 0; r < height; ++r) {
        const QStringList cells = isBlock ? QStringList() : rows[r].toStringList();
        CellBlock row(area.width());
        for (int c = 0; c < area.width() && (isBlock ? given.has(r, c) : c < cells.size()); ++c) {
            row.append(isBlock ? QString::fromUtf8(given.cell(r, c)) : cells[c]);
        }
        puts.append({ area.y() + int(r), area.x(), QString(), row });
    }
}

bool WorkbookDraft::AddedSheet::put(const QRect &area, const QVariant &value)
{
    const bool array = value.typeId() == QMetaType::QVariantList;
    const QVariantList rows = array ? value.toList() : QVariantList();
    // Only single values are limited, to 1,048,576 cells, since a list ends with its own data. The
    // product is 64-bit because two int sides could overflow.
    if (!array && qint64(area.width()) * area.height() > (1 << 20)) {
        return false;
    }
    for (int r = 0; r < area.height() && (!array || r < rows.size()); ++r) {
        const QVariantList values = array ? rows[r].toList() : QVariantList();
        for (int c = 0; c < area.width() && (!array || c < values.size()); ++c) {
            cells[{ area.y() + r, area.x() + c }] = array ? values[c] : value;
        }
    }
    return true;
}
