#pragma once

#include "carhistory.h"
#include "core/figurerules.h"
#include "protocol/protocoltable.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <array>
#include <limits>
#include <vector>

// How the recorder makes a stored car of a table's row: the row's texts and the lane's values,
// and for a row the lane did not measure (from a file), the values its texts give.

// What rows without times of their own are stored with, worked out once per distinct text: a
// large load repeats its clock times and durations a lot, and each local time costs a time-zone
// lookup.
class RowTimes
{
public:
    RowTimes(const ProtocolCells &cells, const QDate &day)
        : m_cells(cells)
        , m_day(day)
    {
        // A zone keeps its offset all day but on a few nights a year: then a clock time of the
        // day is a sum, where QDateTime asks the C library, which reads the zone file each time.
        const QDateTime first(day, QTime(0, 0));
        const QDateTime last(day, QTime(23, 59, 59, 999));
        m_steady = day.isValid() && first.offsetFromUtc() == last.offsetFromUtc();
        m_midnightMs = first.toMSecsSinceEpoch();
    }
    qint64 durationMs(int column, ProtocolCells::Cell cell)
    {
        return cached(column, cell, [this, column, cell] {
            return FigureRules::DurationFromText(m_cells.textOf(column, cell));
        });
    }
    // StoredRow::kNoTime when the start is no clock time.
    qint64 orderedAtMs(ProtocolCells::Cell cell)
    {
        return cached(ProtocolTable::ColStart, cell, [this, cell] {
            const QString start = m_cells.textOf(ProtocolTable::ColStart, cell);
            if (!m_steady) {
                return orderedAt(start, m_day);
            }
            const QTime time = QTime::fromString(start.trimmed(), Qt::ISODate);
            return time.isValid() ? m_midnightMs + time.msecsSinceStartOfDay() : StoredRow::kNoTime;
        });
    }
    static qint64 orderedAt(const QString &start, const QDate &day)
    {
        const QTime time = QTime::fromString(start.trimmed(), Qt::ISODate);
        return time.isValid() ? QDateTime(day, time).toMSecsSinceEpoch() : StoredRow::kNoTime;
    }

private:
    static constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();

    template<typename Work> qint64 cached(int column, ProtocolCells::Cell cell, Work work)
    {
        if (ProtocolCells::isNumber(cell)) {
            return work();
        }
        std::vector<qint64> &known = m_known[size_t(column)];
        if (known.size() <= cell) {
            known.resize(m_cells.pool(column).size(), kUnknown);
        }
        if (known[cell] == kUnknown) {
            known[cell] = work();
        }
        return known[cell];
    }

    const ProtocolCells &m_cells;
    QDate m_day;
    bool m_steady = false;
    qint64 m_midnightMs = 0;
    std::array<std::vector<qint64>, ProtocolTable::ColumnCount> m_known;
};

// The car of a data row (0-based) with the values `car` and the history's id; a row with only
// its texts is read from them (times, when given, keeps what it parsed for the next rows).
CarRecord StoredCarOf(const ProtocolCells &cells, size_t row, const CarValues &car, qint64 id,
    qint64 limitMs, const QDate &day, RowTimes *times = nullptr);
// The same without the texts: sets every value of `car` that StoredCarOf() does but its id.
void StoredValuesOf(const ProtocolCells &cells, size_t row, const CarValues &car, qint64 limitMs,
    const QDate &day, RowTimes *times, CarRecord *values);

// A car whose way through the lane is over: it has a total, or it drove off without one. Such a
// car joins the outbox once.
inline bool CarHasEnded(const QString &totalText, CarState state)
{
    return !ProtocolTable::isBlank(totalText) || state == CarState::DrivenOff;
}
