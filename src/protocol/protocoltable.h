#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// The protocol: row 0 is the header, rows 1 .. RowCount()-1 are the cars. The lane finds the rows
// of its cars by their distance from the last row, so this row arithmetic is kept exactly; to a
// QTableView the table shows its data rows, with row 0 as the horizontal header.
class ProtocolTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        ColNumber,
        ColStart,
        ColReach,
        ColLeave,
        ColTime1,
        ColTime2,
        ColTotal,
        ColumnCount
    };
    using Row = std::array<QString, ColumnCount>;

    static const Row &headerTexts();
    static constexpr std::array<int, ColumnCount> kSetupColumnWidths { 50, 84, 84, 84, 60, 60, 75 };
    static constexpr std::array<int, ColumnCount> kResizeColumnWidths { 50, 84, 84, 84, 60, 60,
        82 };

    explicit ProtocolTable(QObject *parent = nullptr);

    // Row numbers below count the header as row 0.
    int RowCount() const { return int(m_data.size()) + 1; }
    void SetRowCount(int rows);
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString &text);
    const Row &row(int row) const { return row == 0 ? m_header : m_data.at(size_t(row - 1)); }
    bool isDataRow(int row) const { return row >= 1 && row < RowCount(); }

    void clearRow(int row);
    // Lines separated by LF fill the cells from the left; an empty line gives a single blank.
    void assignRowLines(int row, const QString &lines);
    // Removes a data row; the last remaining data row is cleared instead.
    void deleteRow(int row);
    // Removes every data row whose total is blank, one run of rows at a time, so that whoever
    // keeps rows beside the table learns which went; keeps one blank row at least.
    void deleteRowsWithoutTotal();
    // Removes data rows 1 .. count; all of them leaves one blank row.
    void deleteLeadingRows(int count);
    // What the table holds now is about to end as a protocol of its own (a new protocol, a
    // load, a new day): the last carriedRows rows go on as the first rows of the next one.
    void announceNewProtocol(int carriedRows = 0) { emit newProtocolStarting(carriedRows); }
    // One blank data row, which becomes the current row.
    void clearAll();
    // Replaces every data row at once (a whole load), keeping the header.
    void replaceDataRows(std::vector<Row> rows);

    // Header texts in row 0.
    void SetUp();

    // Writes 1..n into the number cells and trims every total, with one change notice for all.
    void numberRowsAndTrimTotals();
    bool isEmptyProtocol() const { return RowCount() == 2 && rowIsBlank(1); }

    int currentRow() const { return m_currentRow; }
    void selectRow(int row);
    void requestScrollToFirstColumn();
    void requestColumnWidths(const std::array<int, ColumnCount> &widths);

    // The caption of the target time, which the red-row rule compares against.
    QString targetCaption() const { return m_targetCaption; }
    void setTargetCaption(const QString &caption);
    bool rowIsRed(int row) const;

    static bool isBlank(const QString &text);
    static QString trimmed(const QString &text);
    bool rowIsBlank(int row) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void newProtocolStarting(int carriedRows);
    void currentRowChanged(int row);
    void scrollToFirstColumnRequested();
    void columnWidthsRequested(const std::array<int, ProtocolTable::ColumnCount> &widths);

private:
    void emitRowChanged(int row);
    Row &rowRef(int row) { return row == 0 ? m_header : m_data[size_t(row - 1)]; }

    Row m_header;
    // Data rows 1 .. RowCount()-1; never empty.
    std::vector<Row> m_data;
    int m_currentRow = 1;
    QString m_targetCaption = QStringLiteral("2:30");
};
