#include "carsource.h"

#include "core/timebase.h"
#include "protocol/protocoltable.h"


namespace {

// Digits at pos, at most maxDigits of them; -1 when there is none.
int readNumber(const QString &text, qsizetype &pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && text.at(pos).isDigit()) {
        value = value * 10 + text.at(pos).digitValue();
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

bool isSeparator(const QString &text, qsizetype pos)
{
    return pos < text.size() && (text.at(pos) == QLatin1Char(':') || text.at(pos) == QLatin1Char('.'));
}

} // namespace

// Read by hand: a year of rows goes through here, a regular expression would dominate.
QTime ClockTimeFromText(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos).isSpace()) {
        ++pos;
    }
    int hour = readNumber(text, pos, 2);
    if (hour < 0 || !isSeparator(text, pos)) {
        return QTime();
    }
    ++pos;
    const qsizetype minuteStart = pos;
    const int minute = readNumber(text, pos, 2);
    if (minute < 0 || pos - minuteStart != 2) {
        return QTime();
    }
    int second = 0;
    if (isSeparator(text, pos)) {
        ++pos;
        second = readNumber(text, pos, 2);
        if (second < 0) {
            return QTime();
        }
    }
    const QString rest = text.mid(pos).trimmed().toUpper();
    if (rest.startsWith(QLatin1String("PM")) && hour < 12) {
        hour += 12;
    } else if (rest.startsWith(QLatin1String("AM")) && hour == 12) {
        hour = 0;
    }
    return QTime(hour, minute, second);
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
    std::vector<QTime> starts;
    cars.reserve(size_t(table.rowCountWithHeader()));
    QTime previous;
    int offset = 0;
    for (int r = 1; r < table.rowCountWithHeader(); ++r) {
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
        starts.push_back(start);
        cars.push_back(std::move(car));
    }
    // The offsets count days forward from the first row; the last row is on lastDay.
    for (size_t i = 0; i < cars.size(); ++i) {
        CarRecord &car = cars[i];
        car.day = lastDay.addDays(dayOffsets[i] - offset);
        if (starts[i].isValid()) {
            car.orderedAt = QDateTime(car.day, starts[i]);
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
