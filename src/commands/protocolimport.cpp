/*
 * Turns the rows of a protocol file into car records in one pass from top to bottom. Each row's
 * texts are copied first, then durations, state and dates are derived from them. The running day
 * and the last readable start time carry over from row to row, so the result depends on the rows
 * being in file order.
 */
#include "protocolimport.h"

#include "core/figurerules.h"
#include "core/timebase.h"
#include "protocol/protocoltable.h"

CarRecord CarTextsOfRow(const ProtocolCells &cells, size_t row)
{
    CarRecord car;
    car.numberText = cells.text(ProtocolTable::ColNumber, row);
    // Text that is no number gives 0, as toInt() does on failure.
    car.number = car.numberText.trimmed().toInt();
    car.startText = cells.text(ProtocolTable::ColStart, row);
    car.reachText = cells.text(ProtocolTable::ColReach, row);
    car.leaveText = cells.text(ProtocolTable::ColLeave, row);
    car.time1Text = cells.text(ProtocolTable::ColTime1, row);
    car.time2Text = cells.text(ProtocolTable::ColTime2, row);
    car.totalText = cells.text(ProtocolTable::ColTotal, row);
    return car;
}

std::vector<CarRecord> CarsOfProtocolFile(const ProtocolCells &cells, const QDate &firstDay,
    int dayStartMinute, qint64 targetMs, qint64 minimumTotalMs)
{
    constexpr int kBackwardsMs = 60 * 60 * 1000;
    std::vector<CarRecord> cars;
    cars.reserve(cells.rowCount());
    QDate day = firstDay;
    QTime previous;
    for (size_t r = 0; r < cells.rowCount(); ++r) {
        if (cells.rowIsBlank(r)) {
            continue;
        }
        CarRecord car = CarTextsOfRow(cells, r);
        car.totalText = ProtocolTable::trimmed(car.totalText);
        car.time1Ms = FigureRules::DurationFromText(car.time1Text);
        car.time2Ms = FigureRules::DurationFromText(car.time2Text);
        car.totalMs = FigureRules::DurationFromText(car.totalText);
        car.targetMs = targetMs;
        car.state = FigureRules::IsImplausible(car.totalMs, minimumTotalMs) ? CarState::Implausible
                                                                           : CarState::Imported;
        const QTime start = ClockTimeFromText(car.startText);
        if (start.isValid()) {
            // The difference is positive when the clock ran backwards. After 23:50 a start at
            // 00:10 gives 23 h 40 min, so the day advances; 12:05 after 12:30 gives 25 minutes and
            // stays on the same day.
            if (previous.isValid() && start.msecsTo(previous) > kBackwardsMs) {
                day = day.addDays(1);
            }
            previous = start;
            car.orderedAt = QDateTime(day, start);
            car.businessDay = FigureRules::BusinessDay(car.orderedAt, dayStartMinute);
        } else {
            car.businessDay = day;
        }
        // Stays the file's day even for rows after midnight; only the order time and the business
        // day move on.
        car.day = firstDay;
        cars.push_back(std::move(car));
    }
    return cars;
}
