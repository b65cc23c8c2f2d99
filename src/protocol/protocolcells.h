#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <vector>

// The cells of the data rows, stored compactly: a protocol repeats its clock times and durations
// a lot, so each cell is an index into its column's pool of distinct texts, or, for a plain
// decimal number such as a car's number, that number itself. Pool entry 0 is the empty text.
class ProtocolCells
{
public:
    static constexpr int kColumns = 7;
    using Cell = quint32;
    using RowCells = std::array<Cell, kColumns>;
    static constexpr Cell kNumberFlag = 0x80000000u;

    ProtocolCells();

    size_t rowCount() const { return m_rows.size(); }
    const RowCells &rowCells(size_t row) const { return m_rows[row]; }
    RowCells &rowCells(size_t row) { return m_rows[row]; }
    QString text(int column, size_t row) const
    {
        return textOf(column, m_rows[row][size_t(column)]);
    }
    QString textOf(int column, Cell cell) const;
    void setText(int column, size_t row, const QString &text)
    {
        m_rows[row][size_t(column)] = intern(column, text);
    }

    // The cell of a text, adding it to the column's pool when it is new.
    Cell intern(int column, const QString &text);
    // Adds a text the caller knows to be new to the pool (a reader that keeps its own index).
    Cell addToPool(int column, QString text);
    // A plain decimal number without leading zeros below 2^31, stored as itself.
    static bool numberCell(const char *digits, qsizetype size, Cell *cell);
    static Cell numberCell(quint32 number) { return kNumberFlag | number; }
    static bool isNumber(Cell cell) { return (cell & kNumberFlag) != 0; }
    const std::vector<QString> &pool(int column) const { return m_pools[size_t(column)]; }

    void reserve(size_t rows) { m_rows.reserve(rows); }
    void append(const RowCells &row) { m_rows.push_back(row); }
    void resize(size_t rows) { m_rows.resize(rows, RowCells {}); }
    void erase(size_t row) { m_rows.erase(m_rows.begin() + qsizetype(row)); }
    // Numbers the rows 1..n and trims every total, as the protocol shows them once adopted.
    void numberRowsAndTrimTotals();
    // Every cell of the row is blank (nothing but spaces and control characters).
    bool rowIsBlank(size_t row) const;
    std::vector<RowCells> &rows() { return m_rows; }

private:
    std::array<std::vector<QString>, kColumns> m_pools;
    // Built on the first lookup by text; a loaded protocol never needs it.
    std::array<QHash<QString, Cell>, kColumns> m_lookup;
    std::array<size_t, kColumns> m_looked {};
    std::vector<RowCells> m_rows;
};
