#pragma once

#include "carvalues.h"
#include "protocolcells.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The protocol: row 0 is the header, rows 1 .. rowCountWithHeader()-1 are the cars. The lane finds
// the rows of its cars by their distance from the last row, so this row arithmetic is kept exactly;
// to a QTableView the table shows its data rows, with row 0 as the horizontal header.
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
    int rowCountWithHeader() const { return int(m_data.rowCount()) + 1; }
    void setRowCountWithHeader(int rows);
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString &text);
    Row row(int row) const;
    bool isDataRow(int row) const { return row >= 1 && row < rowCountWithHeader(); }

    // The values of the car a data row shows. The lane writes a row's texts from them; rows
    // that came from a file have only texts (CarValues::onlyTexts()). They move with their row.
    const CarValues &car(int row) const { return m_cars[size_t(row - 1)]; }
    void setCar(int row, const CarValues &car);
    const CarValuesColumn &cars() const { return m_cars; }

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
    // The car of data row `row` is about to be removed by the user for a reason: whoever keeps
    // the cars beside the table keeps the reason with the removed car.
    void announceRemoval(int row, const CarRemoval &removal)
    {
        emit removalAnnounced(row, removal);
    }
    // One blank data row, which becomes the current row.
    void clearAll();
    // Replaces every data row at once (a whole load), keeping the header.
    void replaceDataRows(const std::vector<Row> &rows);
    void replaceDataRows(ProtocolCells cells, std::vector<CarValues> cars = {});
    // Rows read elsewhere (off the window thread) take the place of every data row but the
    // last keptRows, which follow them: whoever keeps rows beside the table learns it as the
    // leading rows removed and the read rows inserted before the kept ones. Nothing kept is
    // replaceDataRows().
    // `cars` are the read rows' values (none: they have only their texts).
    void adoptDataRows(ProtocolCells read, int keptRows, std::vector<CarValues> cars = {});
    const ProtocolCells &cells() const { return m_data; }

    // Header texts in row 0.
    void setUpHeader();

    // Writes 1..n into the number cells and trims every total, with one change notice for all.
    void numberRowsAndTrimTotals();
    bool isEmptyProtocol() const { return rowCountWithHeader() == 2 && rowIsBlank(1); }

    int currentRow() const { return m_currentRow; }
    void selectRow(int row);
    void requestScrollToFirstColumn();
    void requestColumnWidths(const std::array<int, ColumnCount> &widths);

    // The caption of the target time, which the red-row rule compares against.
    QString targetCaption() const { return m_targetCaption; }
    void setTargetCaption(const QString &caption);
    // A car measured against a target of its own (its daypart's) is red by that, told by the
    // rule: over it or not, or nothing when the caption decides. No rule: the caption decides
    // for every row. Setting it recolours every row.
    using OwnTargetRule = std::function<std::optional<bool>(const CarValues &car)>;
    void setOwnTargetRule(OwnTargetRule rule);
    bool hasOwnTargetRule() const { return bool(m_ownTargetRule); }
    bool rowIsRed(int row) const;

    static bool isBlank(const QString &text);
    // The same for the bytes of a cell read from a file (every byte above 32 is text).
    static bool isBlank(const QByteArray &bytes);
    static QString trimmed(const QString &text);
    bool rowIsBlank(int row) const;

    // True for the cells of a car that no figure counts (an implausible one): the grid greys it,
    // beside the red-row rule, which stays as it is.
    static constexpr int LeftOutRole = Qt::UserRole + 1;

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void newProtocolStarting(int carriedRows);
    void removalAnnounced(int row, const CarRemoval &removal);
    void currentRowChanged(int row);
    void scrollToFirstColumnRequested();
    void columnWidthsRequested(const std::array<int, ProtocolTable::ColumnCount> &widths);

private:
    void emitRowChanged(int row);
    QString total(int row) const { return m_data.text(ColTotal, size_t(row - 1)); }

    Row m_header;
    // Data rows 1 .. rowCountWithHeader()-1; never empty.
    ProtocolCells m_data;
    // One per data row.
    CarValuesColumn m_cars;
    int m_currentRow = 1;
    QString m_targetCaption = QStringLiteral("2:30");
    OwnTargetRule m_ownTargetRule;
};
