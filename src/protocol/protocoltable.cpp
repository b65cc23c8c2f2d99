/*
 * Holds a protocol for Qt views in two parallel stores, the cells with the texts and the column
 * with the car values. Data row r lies at index r - 1 in both stores and in the model's indexes,
 * because row 0, the header, is kept apart. Rows are added and removed in both stores together,
 * between the model's begin and end calls, so that listeners can follow. Emptying the table leaves
 * one cleared row. The current row is a plain number, which the methods that remove or replace
 * rows bring back into range themselves.
 */
#include "protocoltable.h"

#include <QColor>
#include <QFont>

#include <algorithm>

namespace {
constexpr int kHeaderPointSize = 11;
}

const ProtocolTable::Row &ProtocolTable::headerTexts()
{
    static const Row header { QStringLiteral("Nr."), QStringLiteral("Start"),
        QStringLiteral("Erreichen"), QStringLiteral("Verlassen"), QStringLiteral("Zeit 1"),
        QStringLiteral("Zeit 2"), QStringLiteral("Gesamtzeit") };
    return header;
}

// The one blank data row exists from the start and needs no insert notice, as no view can be
// attached yet. The header texts stay empty until setUpHeader().
ProtocolTable::ProtocolTable(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_data.resize(1);
    m_cars.resize(1);
}

// Sends no change notice. Store the values before writing the total with setCell(), whose notice
// recolours the row from what is stored by then.
void ProtocolTable::setCar(int row, const CarValues &car)
{
    if (isDataRow(row)) {
        m_cars.set(size_t(row - 1), car);
    }
}

// Unlike cell(), this checks no range: the row must be 0 or a data row.
ProtocolTable::Row ProtocolTable::row(int row) const
{
    if (row == 0) {
        return m_header;
    }
    Row texts;
    for (int c = 0; c < ColumnCount; ++c) {
        texts[size_t(c)] = m_data.text(c, size_t(row - 1));
    }
    return texts;
}

void ProtocolTable::setRowCountWithHeader(int rows)
{
    // Two is the least: the header and one data row.
    rows = qMax(rows, 2);
    const int current = rowCountWithHeader();
    if (rows > current) {
        // Growing from 4 to 6 adds the model rows 3 and 4, as three data rows already fill 0 to 2.
        beginInsertRows(QModelIndex(), current - 1, rows - 2);
        m_data.resize(size_t(rows - 1));
        m_cars.resize(size_t(rows - 1));
        endInsertRows();
    } else if (rows < current) {
        // Shrinking from 6 to 4 takes away the model rows 3 and 4, the mirror of the case above.
        beginRemoveRows(QModelIndex(), rows - 1, current - 2);
        m_data.resize(size_t(rows - 1));
        m_cars.resize(size_t(rows - 1));
        endRemoveRows();
        if (m_currentRow >= rows) {
            selectRow(rows - 1);
        }
    }
}

QString ProtocolTable::cell(int column, int row) const
{
    if (column < 0 || column >= ColumnCount || row < 0 || row >= rowCountWithHeader()) {
        return QString();
    }
    return row == 0 ? m_header[size_t(column)] : m_data.text(column, size_t(row - 1));
}

void ProtocolTable::setCell(int column, int row, const QString &text)
{
    if (column < 0 || column >= ColumnCount || row < 0 || row >= rowCountWithHeader()) {
        return;
    }
    if (row == 0) {
        if (m_header[size_t(column)] == text) {
            return;
        }
        m_header[size_t(column)] = text;
    } else {
        ProtocolCells::Cell &target = m_data.rowCells(size_t(row - 1))[size_t(column)];
        const ProtocolCells::Cell cell = m_data.intern(column, text);
        // Writing what the cell already holds ends here, without a notice to the views.
        if (target == cell) {
            return;
        }
        target = cell;
    }
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, column, column);
    } else if (column == ColTotal) {
        // The total decides the colour of the whole row.
        emitRowChanged(row);
    } else {
        const QModelIndex at = index(row - 1, column);
        emit dataChanged(at, at);
    }
}

void ProtocolTable::emitRowChanged(int row)
{
    emit dataChanged(index(row - 1, 0), index(row - 1, ColumnCount - 1));
}

void ProtocolTable::clearRow(int row)
{
    if (!isDataRow(row)) {
        return;
    }
    // The row keeps its place. Its car values go together with its texts, so no measurement stays
    // behind a blank row.
    m_data.rowCells(size_t(row - 1)) = ProtocolCells::RowCells {};
    m_cars.clear(size_t(row - 1));
    emitRowChanged(row);
}

void ProtocolTable::assignRowLines(int row, const QString &lines)
{
    if (!isDataRow(row)) {
        return;
    }
    Row filled {};
    QStringList parts = lines.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.endsWith(QLatin1Char('\n'))) {
        parts.removeLast(); // a final line feed ends the last line, it does not start another
    }
    // Lines beyond the last column are ignored, and columns without a line become empty rather
    // than a blank. "7" followed by two line feeds gives "7", then " ", then five empty cells.
    for (int c = 0; c < ColumnCount && c < parts.size(); ++c) {
        filled[size_t(c)] = parts[c].isEmpty() ? QStringLiteral(" ") : parts[c];
    }
    for (int c = 0; c < ColumnCount; ++c) {
        m_data.setText(c, size_t(row - 1), filled[size_t(c)]);
    }
    // Texts from elsewhere: nothing measured stands behind them any more.
    m_cars.clear(size_t(row - 1));
    emitRowChanged(row);
}

void ProtocolTable::deleteRow(int row)
{
    if (!isDataRow(row)) {
        return;
    }
    // Only one data row is left, and the table must not lose it.
    if (rowCountWithHeader() == 2) {
        clearRow(row);
        return;
    }
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    m_data.erase(size_t(row - 1));
    m_cars.erase(size_t(row - 1), size_t(row));
    endRemoveRows();
    // While still in range the number stays as it is, so after a deletion above it, it names the
    // car that moved up.
    if (m_currentRow >= rowCountWithHeader()) {
        selectRow(rowCountWithHeader() - 1);
    }
}

void ProtocolTable::deleteRowsWithoutTotal()
{
    // Blankness is decided once for each distinct total, not for each row.
    const std::vector<QString> &totals = m_data.pool(ColTotal);
    std::vector<bool> blank(totals.size());
    for (size_t i = 0; i < totals.size(); ++i) {
        blank[i] = isBlank(totals[i]);
    }
    const auto blankTotal = [this, &blank](int r) {
        const ProtocolCells::Cell total = m_data.rowCells(size_t(r - 1))[ColTotal];
        // Number cells have to be ruled out first: only the other cells are indexes into the pool
        // of totals, and so into blank.
        return !ProtocolCells::isNumber(total) && blank[total];
    };
    std::vector<ProtocolCells::RowCells> &rows = m_data.rows();
    // Bottom up, one run at a time: the rows above a run keep their numbers while it goes, and
    // whoever keeps rows beside the table learns which went.
    int r = rowCountWithHeader() - 1;
    while (r >= 1) {
        if (!blankTotal(r)) {
            --r;
            continue;
        }
        // With rows 2, 3 and 5 of five blank, row 5 goes first. Then rows 3 and 2 form one run
        // with first = 2 and last = 3, which removes the model rows 1 and 2.
        const int last = r;
        while (r >= 1 && blankTotal(r)) {
            --r;
        }
        const int first = r + 1;
        if (first == 1 && last == rowCountWithHeader() - 1) {
            // Every row goes: the table keeps one, cleared.
            if (last > 1) {
                // Removes all but the first data row, which is model row 0 and is cleared
                // afterwards.
                beginRemoveRows(QModelIndex(), 1, last - 1);
                rows.erase(rows.begin() + 1, rows.end());
                m_cars.erase(1, m_cars.size());
                endRemoveRows();
            }
            clearRow(1);
            break;
        }
        beginRemoveRows(QModelIndex(), first - 1, last - 1);
        rows.erase(rows.begin() + (first - 1), rows.begin() + last);
        m_cars.erase(size_t(first - 1), size_t(last));
        endRemoveRows();
    }
    if (m_currentRow >= rowCountWithHeader()) {
        // Set directly, so currentRowChanged is not sent here, unlike in deleteRow().
        m_currentRow = rowCountWithHeader() - 1;
    }
}

void ProtocolTable::deleteLeadingRows(int count)
{
    count = qMin(count, rowCountWithHeader() - 1);
    if (count <= 0) {
        return;
    }
    // Taking every row is left to clearAll(), which puts a blank one in their place and resets the
    // model.
    if (count == rowCountWithHeader() - 1) {
        clearAll();
        return;
    }
    beginRemoveRows(QModelIndex(), 0, count - 1);
    std::vector<ProtocolCells::RowCells> &rows = m_data.rows();
    rows.erase(rows.begin(), rows.begin() + count);
    m_cars.erase(0, size_t(count));
    endRemoveRows();
    // The current row follows its car: with row 5 current and three rows gone it becomes 2. If its
    // car was among those removed, row 1 takes over.
    m_currentRow = qMax(1, m_currentRow - count);
}

void ProtocolTable::clearAll()
{
    // The empty set of cells is given its one blank row in replaceDataRows().
    replaceDataRows(ProtocolCells());
    selectRow(1);
}

void ProtocolTable::replaceDataRows(const std::vector<Row> &rows)
{
    // The new cells are built apart from the table, which stays unchanged until the reset in the
    // other overload. No car values are passed on, so the rows have only their texts.
    ProtocolCells cells;
    cells.reserve(rows.size());
    for (const Row &row : rows) {
        ProtocolCells::RowCells rowCells {};
        for (int c = 0; c < ColumnCount; ++c) {
            rowCells[size_t(c)] = cells.intern(c, row[size_t(c)]);
        }
        cells.append(rowCells);
    }
    replaceDataRows(std::move(cells));
}

void ProtocolTable::replaceDataRows(ProtocolCells cells, std::vector<CarValues> cars)
{
    beginResetModel();
    if (cells.rowCount() == 0) {
        cells.resize(1);
    }
    // The row count must be read before the cells are moved away in the next statement.
    m_cars = CarValuesColumn(std::move(cars), cells.rowCount());
    m_data = std::move(cells);
    endResetModel();
    if (m_currentRow >= rowCountWithHeader()) {
        m_currentRow = rowCountWithHeader() - 1;
    }
}

// Listeners see two steps, a removal at the top and an insertion at the top. With 10 data rows, 3
// kept and 5 read, the model rows 0 to 6 go, then 0 to 4 arrive; the kept cars end as rows 6 to 8,
// and row 8 becomes current.
void ProtocolTable::adoptDataRows(ProtocolCells read, int keptRows, std::vector<CarValues> cars)
{
    const int dataRows = rowCountWithHeader() - 1;
    keptRows = qBound(0, keptRows, dataRows);
    if (keptRows == 0) {
        replaceDataRows(std::move(read), std::move(cars));
        return;
    }
    const int leading = dataRows - keptRows;
    if (leading > 0) {
        beginRemoveRows(QModelIndex(), 0, leading - 1);
        std::vector<ProtocolCells::RowCells> &rows = m_data.rows();
        rows.erase(rows.begin(), rows.begin() + leading);
        m_cars.erase(0, size_t(leading));
        endRemoveRows();
    }
    const int readRows = int(read.rowCount());
    // Nothing was read, so the kept rows alone remain, with the last of them current.
    if (readRows == 0) {
        m_currentRow = rowCountWithHeader() - 1;
        return;
    }
    // The kept rows take their texts into the read rows' pools: one block of cells again.
    read.reserve(read.rowCount() + size_t(keptRows));
    for (size_t r = 0; r < size_t(keptRows); ++r) {
        ProtocolCells::RowCells cells {};
        for (int c = 0; c < ColumnCount; ++c) {
            // A cell that is not a number means something only with the pool it came from, so the
            // kept rows must pass through their text.
            cells[size_t(c)] = read.intern(c, m_data.text(c, r));
        }
        read.append(cells);
    }
    // Covers the read rows even when no values came with them; the values of the kept rows follow
    // in the same order as their cells.
    CarValuesColumn column(std::move(cars), size_t(readRows));
    column.append(m_cars);
    // All copying is done by now, so between begin and end the finished stores only have to be
    // moved in.
    beginInsertRows(QModelIndex(), 0, readRows - 1);
    m_data = std::move(read);
    m_cars = std::move(column);
    endInsertRows();
    m_currentRow = rowCountWithHeader() - 1;
}

void ProtocolTable::setUpHeader()
{
    for (int c = 0; c < ColumnCount; ++c) {
        setCell(c, 0, headerTexts()[size_t(c)]);
    }
    requestColumnWidths(kSetupColumnWidths);
}

void ProtocolTable::numberRowsAndTrimTotals()
{
    m_data.numberRowsAndTrimTotals();
    // The last model row is the row count less two: one for the header, one because indexes start
    // at 0. At least one data row exists, so the range is valid.
    emit dataChanged(index(0, 0), index(rowCountWithHeader() - 2, ColumnCount - 1));
}

// A row out of range is ignored. The signal goes out even if the row was current already, so
// listeners must bear repeated notices.
void ProtocolTable::selectRow(int row)
{
    if (row < 1 || row >= rowCountWithHeader()) {
        return;
    }
    m_currentRow = row;
    emit currentRowChanged(row);
}

void ProtocolTable::requestScrollToFirstColumn()
{
    emit scrollToFirstColumnRequested();
}

void ProtocolTable::requestColumnWidths(const std::array<int, ColumnCount> &widths)
{
    emit columnWidthsRequested(widths);
}

void ProtocolTable::setTargetCaption(const QString &caption)
{
    if (caption == m_targetCaption) {
        return;
    }
    m_targetCaption = caption;
    if (rowCountWithHeader() > 1) {
        // Only the colour depends on the caption, so the notice names just that role and the views
        // can leave the texts alone.
        emit dataChanged(
            index(0, 0), index(rowCountWithHeader() - 2, ColumnCount - 1), { Qt::ForegroundRole });
    }
}

void ProtocolTable::setOwnTargetRule(OwnTargetRule rule)
{
    // Two functions cannot be compared, so only the change from no rule to no rule is skipped;
    // setting the same rule again still recolours.
    if (!rule && !m_ownTargetRule) {
        return;
    }
    m_ownTargetRule = std::move(rule);
    if (rowCountWithHeader() > 1) {
        emit dataChanged(
            index(0, 0), index(rowCountWithHeader() - 2, ColumnCount - 1), { Qt::ForegroundRole });
    }
}

bool ProtocolTable::rowIsRed(int row) const
{
    if (!isDataRow(row)) {
        return false;
    }
    // The rule speaks first. When it returns nothing for this car, the caption decides as it does
    // without a rule.
    if (m_ownTargetRule) {
        if (const std::optional<bool> over = m_ownTargetRule(car(row))) {
            return *over;
        }
    }
    // Length first, then code by code: both texts are minutes, colon and two-digit seconds, so
    // this is "longer than the target" without parsing anything.
    const QByteArray total = this->total(row).toLatin1();
    const QByteArray target = m_targetCaption.toLatin1();
    // Against "2:30", a total of "10:05" is red by its length alone, although '1' sorts before
    // '2'.
    if (total.size() > target.size()) {
        return true;
    }
    // The comparison is strict: against "2:30", "2:31" is red while "2:30" itself is not. An empty
    // total is not red either.
    return std::lexicographical_compare(
        target.begin(), target.end(), total.begin(), total.end(), [](char a, char b) {
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        });
}

// Control characters count as blank too, as does an empty text.
bool ProtocolTable::isBlank(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 32) {
            return false;
        }
    }
    return true;
}

bool ProtocolTable::isBlank(const QByteArray &bytes)
{
    for (char b : bytes) {
        // Where char is signed, a byte such as 0xE4 would be negative without the cast and would
        // pass for blank.
        if (static_cast<unsigned char>(b) > 32) {
            return false;
        }
    }
    return true;
}

// Uses the same limit as isBlank(), so a blank text becomes empty. QString::trimmed() would also
// remove a no-break space, which stays here.
QString ProtocolTable::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) {
        ++begin;
    }
    // Stopping at begin keeps the length from going below zero when the whole text is blank.
    while (end > begin && text.at(end - 1).unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool ProtocolTable::rowIsBlank(int row) const
{
    return isDataRow(row) && m_data.rowIsBlank(size_t(row - 1));
}

int ProtocolTable::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : rowCountWithHeader() - 1;
}

int ProtocolTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ProtocolTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    // From here on the number counts the header, as rowIsRed() expects; the stores take it less
    // one.
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return m_data.text(index.column(), size_t(row - 1));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // An invalid QVariant leaves the colour to the view's own palette.
        return rowIsRed(row) ? QVariant(QColor(255, 0, 0)) : QVariant();
    case LeftOutRole:
        return m_cars[size_t(row - 1)].leftOut();
    default:
        return QVariant();
    }
}

QVariant ProtocolTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        // Row headings come from the base class, which numbers sections from 1, so they match the
        // data row numbers used here.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
    case Qt::DisplayRole:
        return m_header[size_t(section)];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        font.setPointSize(kHeaderPointSize);
        return font;
    }
    default:
        return QVariant();
    }
}
