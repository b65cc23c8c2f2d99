/*
 * Turns cell texts into 32-bit cells and back: a plain number carries itself below the flag bit,
 * another text is an index into its column's pool. intern() tries the number form first, then
 * looks the text up and adds it only when it is missing. The lookup may lag behind the pool, since
 * addToPool() leaves it alone, and catches up at the next intern() that needs it.
 */
#include "protocolcells.h"

#include "protocoltable.h"

ProtocolCells::ProtocolCells()
{
    // resize() fills new rows with zero cells, so index 0 must exist in each pool for textOf() to
    // read.
    for (auto &pool : m_pools) {
        pool.emplace_back();
    }
}

QString ProtocolCells::textOf(int column, Cell cell) const
{
    if (isNumber(cell)) {
        return QString::number(cell & ~kNumberFlag);
    }
    return m_pools[size_t(column)][cell];
}

bool ProtocolCells::numberCell(const char *digits, qsizetype size, Cell *cell)
{
    // "007" stays a text, since as a number it would come back as "7".
    if (size < 1 || size > 10 || digits[0] < '0' || digits[0] > '9'
        || (digits[0] == '0' && size > 1)) {
        return false;
    }
    quint64 value = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            return false;
        }
        value = value * 10 + quint64(digits[i] - '0');
    }
    // The largest number stored is 2147483647; one more would need the flag bit itself.
    if (value >= kNumberFlag) {
        return false;
    }
    *cell = kNumberFlag | Cell(value);
    return true;
}

ProtocolCells::Cell ProtocolCells::intern(int column, const QString &text)
{
    if (text.isEmpty()) {
        return 0;
    }
    if (text.size() <= 10) {
        char digits[10];
        bool plain = true;
        for (qsizetype i = 0; i < text.size() && plain; ++i) {
            // Checked because narrowing to char would turn U+0131 into the digit '1'.
            plain = text.at(i).unicode() < 128;
            digits[i] = char(text.at(i).unicode());
        }
        Cell cell = 0;
        if (plain && numberCell(digits, text.size(), &cell)) {
            return cell;
        }
    }
    std::vector<QString> &pool = m_pools[size_t(column)];
    QHash<QString, Cell> &lookup = m_lookup[size_t(column)];
    size_t &looked = m_looked[size_t(column)];
    for (looked = qMax<size_t>(looked, 1); looked < pool.size(); ++looked) {
        lookup.insert(pool[looked], Cell(looked));
    }
    const auto found = lookup.constFind(text);
    if (found != lookup.constEnd()) {
        return found.value();
    }
    const Cell cell = addToPool(column, text);
    lookup.insert(text, cell);
    looked = pool.size();
    return cell;
}

ProtocolCells::Cell ProtocolCells::addToPool(int column, QString text)
{
    std::vector<QString> &pool = m_pools[size_t(column)];
    pool.push_back(std::move(text));
    return Cell(pool.size() - 1);
}

void ProtocolCells::numberRowsAndTrimTotals()
{
    constexpr int total = ProtocolTable::ColTotal;
    // Each distinct total is trimmed once; the rows only change their index.
    const size_t distinct = m_pools[total].size();
    std::vector<Cell> trimmedCell(distinct);
    for (size_t i = 0; i < distinct; ++i) {
        // A copy, as intern() may grow this pool and move its entries.
        const QString text = m_pools[total][i];
        const bool untrimmed
            = !text.isEmpty() && (text.front().unicode() <= 32 || text.back().unicode() <= 32);
        trimmedCell[i] = untrimmed ? intern(total, ProtocolTable::trimmed(text)) : Cell(i);
    }
    for (size_t r = 0; r < m_rows.size(); ++r) {
        RowCells &row = m_rows[r];
        row[ProtocolTable::ColNumber] = numberCell(quint32(r + 1));
        // A number cell is no pool index and would reach far past trimmedCell.
        if (!isNumber(row[total])) {
            row[total] = trimmedCell[row[total]];
        }
    }
}

bool ProtocolCells::rowIsBlank(size_t row) const
{
    for (int c = 0; c < kColumns; ++c) {
        const Cell cell = m_rows[row][size_t(c)];
        // A number has at least one digit, so its row is not blank.
        if (isNumber(cell) || !ProtocolTable::isBlank(m_pools[size_t(c)][cell])) {
            return false;
        }
    }
    return true;
}
