#include "protocolimport.h"

#include "core/figurerules.h"
#include "core/timebase.h"
#include "protocol/protocoltable.h"

std::vector<CarRecord> CarsOfProtocolFile(
    const ProtocolCells &cells, const QDate &firstDay, int dayStartMinute, qint64 targetMs)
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
        CarRecord car;
        car.numberText = cells.text(ProtocolTable::ColNumber, r);
        car.number = car.numberText.trimmed().toInt();
        car.startText = cells.text(ProtocolTable::ColStart, r);
        car.reachText = cells.text(ProtocolTable::ColReach, r);
        car.leaveText = cells.text(ProtocolTable::ColLeave, r);
        car.time1Text = cells.text(ProtocolTable::ColTime1, r);
        car.time2Text = cells.text(ProtocolTable::ColTime2, r);
        car.totalText = ProtocolTable::trimmed(cells.text(ProtocolTable::ColTotal, r));
        car.time1Ms = FigureRules::DurationFromText(car.time1Text);
        car.time2Ms = FigureRules::DurationFromText(car.time2Text);
        car.totalMs = FigureRules::DurationFromText(car.totalText);
        car.targetMs = targetMs;
        car.state = CarState::Imported;
        const QTime start = ClockTimeFromText(car.startText);
        if (start.isValid()) {
            if (previous.isValid() && start.msecsTo(previous) > kBackwardsMs) {
                day = day.addDays(1);
            }
            previous = start;
            car.orderedAt = QDateTime(day, start);
            car.businessDay = FigureRules::BusinessDay(car.orderedAt, dayStartMinute);
        } else {
            car.businessDay = day;
        }
        car.day = firstDay;
        cars.push_back(std::move(car));
    }
    return cars;
}
