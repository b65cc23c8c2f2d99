/*
 * Builds the car to store from a table row: a measured value wins, and a time that was not
 * measured comes from the row's text. StoredCarOf() takes the texts first, then lets
 * StoredValuesOf() set the values on the same car.
 */
#include "storedcar.h"

#include "commands/protocolimport.h"
#include "core/figurerules.h"

CarRecord StoredCarOf(const ProtocolCells &cells, size_t row, const CarValues &s,
    qint64 id, qint64 limitMs, const QDate &day, RowTimes *times)
{
    CarRecord c = CarTextsOfRow(cells, row);
    StoredValuesOf(cells, row, s, limitMs, day, times, &c);
    c.id = id;
    return c;
}

void StoredValuesOf(const ProtocolCells &cells, size_t row, const CarValues &s,
    qint64 limitMs, const QDate &day, RowTimes *times, CarRecord *car)
{
    CarRecord &c = *car;
    // Rows the lane did not measure (from a file) have their texts' whole seconds.
    const ProtocolCells::RowCells &cell = cells.rowCells(row);
    const auto measured = [&](qint64 ms, int column) {
        if (ms != CarRecord::kNotMeasured) {
            return ms;
        }
        // RowTimes caches by column and cell, so it must have been made over these same cells and,
        // for the start, the same day.
        return times ? times->durationMs(column, cell[size_t(column)])
                     : FigureRules::DurationFromText(cells.textOf(column, cell[size_t(column)]));
    };
    c.time1Ms = measured(s.time1Ms, ProtocolTable::ColTime1);
    c.time2Ms = measured(s.time2Ms, ProtocolTable::ColTime2);
    c.totalMs = measured(s.totalMs, ProtocolTable::ColTotal);
    // A target of 0 counts as none of its own.
    c.targetMs = s.targetMs != 0 ? s.targetMs : limitMs;
    c.state = s.state;
    c.businessDay = s.businessDay;
    c.time1TargetMs = s.time1TargetMs;
    c.time2TargetMs = s.time2TargetMs;
    qint64 orderedAtMs = s.orderedAtMs;
    if (orderedAtMs == CarValues::kNoMoment) {
        // A start of 08:30 becomes that day's local midnight plus 30,600,000 ms, on a day without
        // a clock change.
        orderedAtMs = times ? times->orderedAtMs(cell[ProtocolTable::ColStart])
                            : RowTimes::orderedAt(
                                cells.textOf(ProtocolTable::ColStart, cell[ProtocolTable::ColStart]),
                                day);
    }
    if (orderedAtMs != StoredRow::kNoTime) {
        // The moment is what is stored; UTC spares a time-zone lookup per car.
        c.orderedAt = QDateTime::fromMSecsSinceEpoch(orderedAtMs, Qt::UTC);
    } else {
        // Cleared explicitly, as the caller's car may still hold an earlier moment.
        c.orderedAt = QDateTime();
    }
}
