#include "carsource.h"

#include "core/timebase.h"
#include "protocol/protocoltable.h"

#include <QRegularExpression>

QTime ClockTimeFromText(const QString &text)
{
    static const QRegularExpression clock(
        QStringLiteral("^\\s*(\\d{1,2})[:.](\\d{2})(?:[:.](\\d{2}))?\\s*([AaPp][Mm])?"));
    const QRegularExpressionMatch m = clock.match(text);
    if (!m.hasMatch()) {
        return QTime();
    }
    int hour = m.captured(1).toInt();
    const QString half = m.captured(4).toUpper();
    if (half == QLatin1String("PM") && hour < 12) {
        hour += 12;
    } else if (half == QLatin1String("AM") && hour == 12) {
        hour = 0;
    }
    return QTime(hour, m.captured(2).toInt(), m.captured(3).toInt());
}

namespace {

qint64 durationCell(const QString &text)
{
    return ProtocolTable::isBlank(text) ? CarRecord::kNotMeasured
                                        : qint64(ParseDuration(text)) * 1000;
}

} // namespace

std::vector<CarRecord> CarsFromProtocol(const ProtocolTable &table, const QDate &lastDay)
{
    constexpr int kBackwardsMs = 60 * 60 * 1000;
    const qint64 targetMs = qint64(ParseDuration(table.targetCaption())) * 1000;
    std::vector<CarRecord> cars;
    std::vector<int> dayOffsets;
    cars.reserve(size_t(table.RowCount()));
    QTime previous;
    int offset = 0;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (table.rowIsBlank(r)) {
            continue;
        }
        const ProtocolTable::Row &row = table.row(r);
        CarRecord car;
        car.number = row[ProtocolTable::ColNumber].trimmed().toInt();
        car.startText = row[ProtocolTable::ColStart];
        car.reachText = row[ProtocolTable::ColReach];
        car.leaveText = row[ProtocolTable::ColLeave];
        car.time1Ms = durationCell(row[ProtocolTable::ColTime1]);
        car.time2Ms = durationCell(row[ProtocolTable::ColTime2]);
        car.totalMs = durationCell(row[ProtocolTable::ColTotal]);
        car.targetMs = targetMs;
        const QTime start = ClockTimeFromText(car.startText);
        if (start.isValid()) {
            if (previous.isValid() && start.msecsTo(previous) > kBackwardsMs) {
                ++offset;
            }
            previous = start;
        }
        dayOffsets.push_back(offset);
        cars.push_back(std::move(car));
    }
    // The offsets count days forward from the first row; the last row is on lastDay.
    for (size_t i = 0; i < cars.size(); ++i) {
        CarRecord &car = cars[i];
        car.day = lastDay.addDays(dayOffsets[i] - offset);
        const QTime start = ClockTimeFromText(car.startText);
        if (start.isValid()) {
            car.orderedAt = QDateTime(car.day, start);
        }
    }
    return cars;
}

ProtocolCarSource::ProtocolCarSource(const ProtocolTable *table, Today today)
    : m_table(table)
    , m_today(today ? std::move(today) : Today([] { return QDate::currentDate(); }))
{
}

std::vector<CarRecord> ProtocolCarSource::cars(const QDate &from, const QDate &to) const
{
    std::vector<CarRecord> all = CarsFromProtocol(*m_table, m_today());
    std::vector<CarRecord> out;
    out.reserve(all.size());
    for (CarRecord &car : all) {
        if (car.day >= from && car.day <= to) {
            out.push_back(std::move(car));
        }
    }
    return out;
}
