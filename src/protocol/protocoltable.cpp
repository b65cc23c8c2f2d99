#include "protocoltable.h"

#include <QColor>
#include <QFont>

#include <cstdio>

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

ProtocolTable::ProtocolTable(QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(1)
{
}

void ProtocolTable::SetRowCount(int rows)
{
    rows = qMax(rows, 2);
    const int current = RowCount();
    if (rows > current) {
        beginInsertRows(QModelIndex(), current - 1, rows - 2);
        m_data.resize(size_t(rows - 1));
        endInsertRows();
    } else if (rows < current) {
        beginRemoveRows(QModelIndex(), rows - 1, current - 2);
        m_data.resize(size_t(rows - 1));
        endRemoveRows();
        if (m_currentRow >= rows) {
            selectRow(rows - 1);
        }
    }
}

QString ProtocolTable::cell(int column, int row) const
{
    if (column < 0 || column >= ColumnCount || row < 0 || row >= RowCount()) {
        return QString();
    }
    return row == 0 ? m_header[size_t(column)] : m_data[size_t(row - 1)][size_t(column)];
}

void ProtocolTable::setCell(int column, int row, const QString &text)
{
    if (column < 0 || column >= ColumnCount || row < 0 || row >= RowCount()) {
        return;
    }
    QString &target = rowRef(row)[size_t(column)];
    if (target == text) {
        return;
    }
    target = text;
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
    rowRef(row) = Row {};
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
    for (int c = 0; c < ColumnCount && c < parts.size(); ++c) {
        filled[size_t(c)] = parts[c].isEmpty() ? QStringLiteral(" ") : parts[c];
    }
    rowRef(row) = filled;
    emitRowChanged(row);
}

void ProtocolTable::deleteRow(int row)
{
    if (!isDataRow(row)) {
        return;
    }
    if (RowCount() == 2) {
        clearRow(row);
        return;
    }
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    m_data.erase(m_data.begin() + (row - 1));
    endRemoveRows();
    if (m_currentRow >= RowCount()) {
        selectRow(RowCount() - 1);
    }
}

void ProtocolTable::deleteRowsWithoutTotal()
{
    // Bottom up, one run at a time: the rows above a run keep their numbers while it goes.
    int r = RowCount() - 1;
    while (r >= 1) {
        if (!isBlank(m_data[size_t(r - 1)][ColTotal])) {
            --r;
            continue;
        }
        const int last = r;
        while (r >= 1 && isBlank(m_data[size_t(r - 1)][ColTotal])) {
            --r;
        }
        const int first = r + 1;
        if (first == 1 && last == RowCount() - 1) {
            // Every row goes: the table keeps one, cleared.
            if (last > 1) {
                beginRemoveRows(QModelIndex(), 1, last - 1);
                m_data.erase(m_data.begin() + 1, m_data.end());
                endRemoveRows();
            }
            clearRow(1);
            break;
        }
        beginRemoveRows(QModelIndex(), first - 1, last - 1);
        m_data.erase(m_data.begin() + (first - 1), m_data.begin() + last);
        endRemoveRows();
    }
    if (m_currentRow >= RowCount()) {
        m_currentRow = RowCount() - 1;
    }
}

void ProtocolTable::deleteLeadingRows(int count)
{
    count = qMin(count, RowCount() - 1);
    if (count <= 0) {
        return;
    }
    if (count == RowCount() - 1) {
        clearAll();
        return;
    }
    beginRemoveRows(QModelIndex(), 0, count - 1);
    m_data.erase(m_data.begin(), m_data.begin() + count);
    endRemoveRows();
    m_currentRow = qMax(1, m_currentRow - count);
}

void ProtocolTable::clearAll()
{
    replaceDataRows({});
    selectRow(1);
}

void ProtocolTable::replaceDataRows(std::vector<Row> rows)
{
    beginResetModel();
    if (rows.empty()) {
        rows.emplace_back();
    }
    m_data = std::move(rows);
    endResetModel();
    if (m_currentRow >= RowCount()) {
        m_currentRow = RowCount() - 1;
    }
}

void ProtocolTable::SetUp()
{
    for (int c = 0; c < ColumnCount; ++c) {
        setCell(c, 0, headerTexts()[size_t(c)]);
    }
    requestColumnWidths(kSetupColumnWidths);
}

void ProtocolTable::numberRowsAndTrimTotals()
{
    // A loaded protocol is numbered already: only cells that change get a new string, which
    // spares a million allocations on a large file.
    char digits[16];
    for (int r = 1; r < RowCount(); ++r) {
        Row &row = m_data[size_t(r - 1)];
        const int length = std::snprintf(digits, sizeof digits, "%d", r);
        if (row[ColNumber] != QLatin1String(digits, length)) {
            row[ColNumber] = QString::fromLatin1(digits, length);
        }
        const QString &total = row[ColTotal];
        if (!total.isEmpty() && (total.front().unicode() <= 32 || total.back().unicode() <= 32)) {
            row[ColTotal] = trimmed(total);
        }
    }
    emit dataChanged(index(0, 0), index(RowCount() - 2, ColumnCount - 1));
}

void ProtocolTable::selectRow(int row)
{
    if (row < 1 || row >= RowCount()) {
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
    if (RowCount() > 1) {
        emit dataChanged(
            index(0, 0), index(RowCount() - 2, ColumnCount - 1), { Qt::ForegroundRole });
    }
}

bool ProtocolTable::rowIsRed(int row) const
{
    if (!isDataRow(row)) {
        return false;
    }
    // Length first, then code by code: both texts are minutes, colon and two-digit seconds, so
    // this is "longer than the target" without parsing anything.
    const QByteArray total = m_data[size_t(row - 1)][ColTotal].toLatin1();
    const QByteArray target = m_targetCaption.toLatin1();
    if (total.size() > target.size()) {
        return true;
    }
    return std::lexicographical_compare(
        target.begin(), target.end(), total.begin(), total.end(), [](char a, char b) {
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        });
}

bool ProtocolTable::isBlank(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 32) {
            return false;
        }
    }
    return true;
}

QString ProtocolTable::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool ProtocolTable::rowIsBlank(int row) const
{
    if (!isDataRow(row)) {
        return false;
    }
    for (const QString &text : m_data[size_t(row - 1)]) {
        if (!isBlank(text)) {
            return false;
        }
    }
    return true;
}

int ProtocolTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RowCount() - 1;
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
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return m_data[size_t(row - 1)][size_t(index.column())];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return rowIsRed(row) ? QVariant(QColor(255, 0, 0)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant ProtocolTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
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
