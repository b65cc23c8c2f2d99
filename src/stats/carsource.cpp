#include "carsource.h"

#include "core/figurerules.h"
#include "core/timebase.h"
#include "protocol/protocoltable.h"

#include <algorithm>
#include <optional>


namespace {

// What each distinct text of a column means, worked out once per text rather than once per row:
// a year of rows has a few thousand distinct durations and at most a day's worth of clock times.
class ColumnMeaning
{
public:
    explicit ColumnMeaning(const std::vector<QString> &pool)
        : m_pool(pool)
        , m_blank(pool.size())
    {
        for (size_t i = 0; i < pool.size(); ++i) {
            m_blank[i] = ProtocolTable::isBlank(pool[i]);
        }
    }

    // A number cell ("12") is never blank.
    bool blank(ProtocolCells::Cell cell) const
    {
        return !ProtocolCells::isNumber(cell) && cell < m_blank.size() && m_blank[cell];
    }
    QString text(ProtocolCells::Cell cell) const
    {
        if (ProtocolCells::isNumber(cell)) {
            return QString::number(cell & ~ProtocolCells::kNumberFlag);
        }
        return cell < m_pool.size() ? m_pool[cell] : QString();
    }

protected:
    template <typename T, typename Read>
    const T &cached(std::vector<std::optional<T>> &cache, ProtocolCells::Cell cell, T &scratch,
        Read read) const
    {
        if (ProtocolCells::isNumber(cell) || cell >= m_blank.size()) {
            scratch = read(text(cell));
            return scratch;
        }
        if (cache.empty()) {
            cache.resize(m_blank.size());
        }
        std::optional<T> &slot = cache[cell];
        if (!slot) {
            slot = read(text(cell));
        }
        return *slot;
    }

    const std::vector<QString> &m_pool;
    std::vector<char> m_blank;
};

class DurationColumn : public ColumnMeaning
{
public:
    using ColumnMeaning::ColumnMeaning;
    qint64 ms(ProtocolCells::Cell cell)
    {
        qint64 scratch = 0;
        return cached(m_ms, cell, scratch, [](const QString &text) {
            return FigureRules::CountedMs(FigureRules::DurationFromText(text));
        });
    }

private:
    std::vector<std::optional<qint64>> m_ms;
};

class ClockColumn : public ColumnMeaning
{
public:
    using ColumnMeaning::ColumnMeaning;
    QTime time(ProtocolCells::Cell cell)
    {
        QTime scratch;
        return cached(m_times, cell, scratch, &ClockTimeFromText);
    }

private:
    std::vector<std::optional<QTime>> m_times;
};

// What the cells of a protocol's columns mean. Cells is ProtocolCells or ProtocolSnapshot:
// rowCount(), rowCells(row), pool(column).
struct Columns
{
    template <typename Cells>
    explicit Columns(const Cells &cells)
        : all { ColumnMeaning(cells.pool(0)), ColumnMeaning(cells.pool(1)),
            ColumnMeaning(cells.pool(2)), ColumnMeaning(cells.pool(3)),
            ColumnMeaning(cells.pool(4)), ColumnMeaning(cells.pool(5)),
            ColumnMeaning(cells.pool(6)) }
        , start(cells.pool(ProtocolTable::ColStart))
        , time1(cells.pool(ProtocolTable::ColTime1))
        , time2(cells.pool(ProtocolTable::ColTime2))
        , total(cells.pool(ProtocolTable::ColTotal))
    {
    }

    std::array<ColumnMeaning, ProtocolTable::ColumnCount> all;
    ClockColumn start;
    DurationColumn time1;
    DurationColumn time2;
    DurationColumn total;
};

// The values of row r, or none when the row has only its texts.
const CarValues *valuesOf(const CarValuesColumn &cars, size_t r)
{
    return r < cars.size() && !cars[r].onlyTexts() ? &cars[r] : nullptr;
}

// Calls visit(columns, row cells, day, values) for each row that is not blank and whose day lies
// in [from, to] (an invalid bound is open); values is null for a row with only its texts. See
// CarsFromProtocol for how rows get their days.
template <typename Cells, typename Visit>
void forEachCar(const Cells &cells, const CarValuesColumn &cars, const QDate &lastDay,
    const QDate &from, const QDate &to, Visit visit)
{
    constexpr int kBackwardsMs = 60 * 60 * 1000;
    Columns columns(cells);

    // Days counted forward from the first row, then turned round: the last row is on lastDay.
    const size_t rows = cells.rowCount();
    std::vector<int> daysBefore(rows, 0);
    {
        QTime previous;
        int offset = 0;
        for (size_t r = 0; r < rows; ++r) {
            const QTime t = columns.start.time(cells.rowCells(r)[ProtocolTable::ColStart]);
            if (t.isValid()) {
                if (previous.isValid() && t.msecsTo(previous) > kBackwardsMs) {
                    ++offset;
                }
                previous = t;
            }
            daysBefore[r] = offset;
        }
        for (int &days : daysBefore) {
            days = offset - days;
        }
    }
    for (size_t r = 0; r < rows; ++r) {
        const ProtocolCells::RowCells &row = cells.rowCells(r);
        bool blank = true;
        for (int c = 0; c < ProtocolTable::ColumnCount && blank; ++c) {
            blank = columns.all[size_t(c)].blank(row[size_t(c)]);
        }
        if (blank) {
            continue;
        }
        const CarValues *values = valuesOf(cars, r);
        const QDate day = values && values->businessDay.isValid()
            ? values->businessDay
            : lastDay.addDays(-daysBefore[r]);
        if ((from.isValid() && day < from) || (to.isValid() && day > to)) {
            continue;
        }
        visit(columns, row, day, values);
    }
}

// The cars of the rows (see forEachCar), Car being CarRecord or CarTimes: what both hold is
// filled here, the rest by fill(car, columns, row cells, day).
template <typename Car, typename Cells, typename Fill>
std::vector<Car> carsFromCells(const Cells &cells, const CarValuesColumn &values,
    const QString &targetCaption, const QDate &lastDay, const QDate &from, const QDate &to,
    Fill fill)
{
    const qint64 targetMs = qint64(ParseDuration(targetCaption)) * 1000;
    std::vector<Car> cars;
    cars.reserve(cells.rowCount());
    forEachCar(cells, values, lastDay, from, to,
        [&](Columns &columns, const ProtocolCells::RowCells &row, const QDate &day,
            const CarValues *measured) {
            // Made in place: a year of records is 150 MB, moving each once more is felt.
            Car &car = cars.emplace_back();
            car.day = day;
            if (measured) {
                // A car in the lane has no total yet, and so counts in no figure.
                const bool served = FigureRules::CountsInFigures(measured->state,
                    measured->totalMs, false);
                car.time1Ms = served ? FigureRules::CountedMs(measured->time1Ms)
                                     : CarValues::kNotMeasured;
                car.time2Ms = served ? FigureRules::CountedMs(measured->time2Ms)
                                     : CarValues::kNotMeasured;
                car.totalMs = served ? FigureRules::CountedMs(measured->totalMs)
                                     : CarValues::kNotMeasured;
                car.targetMs = measured->targetMs != 0 ? measured->targetMs : targetMs;
                car.time1TargetMs = measured->time1TargetMs;
                car.time2TargetMs = measured->time2TargetMs;
            } else {
                car.time1Ms = columns.time1.ms(row[ProtocolTable::ColTime1]);
                car.time2Ms = columns.time2.ms(row[ProtocolTable::ColTime2]);
                car.totalMs = columns.total.ms(row[ProtocolTable::ColTotal]);
                car.targetMs = targetMs;
            }
            fill(car, columns, row, day, measured);
        });
    return cars;
}

template <typename Cells>
std::vector<CarRecord> recordsFromCells(const Cells &cells, const CarValuesColumn &values,
    const QString &targetCaption, const QDate &lastDay, const QDate &from, const QDate &to)
{
    QDate offsetDay;
    int offset = 0;
    return carsFromCells<CarRecord>(cells, values, targetCaption, lastDay, from, to,
        [&](CarRecord &car, Columns &columns, const ProtocolCells::RowCells &row,
            const QDate &day, const CarValues *measured) {
            const auto text = [&](int column) {
                return columns.all[size_t(column)].text(row[size_t(column)]);
            };
            // Without the history the rows are all there is: a row with only its texts is a car
            // served on its day.
            car.state = measured ? measured->state : CarState::Served;
            car.businessDay = day;
            car.number = text(ProtocolTable::ColNumber).trimmed().toInt();
            car.startText = text(ProtocolTable::ColStart);
            car.reachText = text(ProtocolTable::ColReach);
            car.leaveText = text(ProtocolTable::ColLeave);
            const QTime t = columns.start.time(row[ProtocolTable::ColStart]);
            if (t.isValid()) {
                // A local time costs a look into the time-zone database each (the C library
                // reads the zone file's status every time: most of the whole for a year of
                // rows). The day's offset is looked up once; the clock time read stays exact,
                // only the moment of a car in the hour a clock change moves is off by that
                // hour, and nothing here reads the moment.
                if (day != offsetDay) {
                    offsetDay = day;
                    offset = QDateTime(day, QTime(12, 0)).offsetFromUtc();
                }
                car.orderedAt = QDateTime(day, t, Qt::OffsetFromUTC, offset);
            }
        });
}

template <typename Cells>
std::vector<CarTimes> timesFromCells(const Cells &cells, const CarValuesColumn &values,
    const QString &targetCaption, const QDate &lastDay, const QDate &from, const QDate &to)
{
    std::vector<CarTimes> times = carsFromCells<CarTimes>(cells, values, targetCaption, lastDay,
        from, to,
        [](CarTimes &car, Columns &columns, const ProtocolCells::RowCells &row, const QDate &,
            const CarValues *measured) {
            const QTime t = columns.start.time(row[ProtocolTable::ColStart]);
            if (t.isValid()) {
                car.secondOfDay = t.msecsSinceStartOfDay() / 1000;
            }
            if (measured) {
                if (const auto reason
                    = FigureRules::LeftOutReasonOf(measured->state, false, RemovalReason::None)) {
                    car.leftOut = qint8(*reason);
                }
            }
        });
    // The lean view holds only the cars that count (FigureRules), as TimesOf gives them, and
    // those left out, marked.
    times.erase(std::remove_if(times.begin(), times.end(),
                    [](const CarTimes &car) { return !car.finished() && !car.isLeftOut(); }),
        times.end());
    return times;
}

} // namespace

ProtocolSnapshot ProtocolSnapshot::Of(const ProtocolTable &table)
{
    const ProtocolCells &cells = table.cells();
    ProtocolSnapshot snapshot;
    if (cells.rowCount() > 0) {
        const ProtocolCells::RowCells *first = &cells.rowCells(0);
        snapshot.rows.assign(first, first + cells.rowCount());
    }
    for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
        snapshot.pools[size_t(c)] = cells.pool(c);
    }
    snapshot.cars = table.cars();
    snapshot.targetCaption = table.targetCaption();
    return snapshot;
}

std::vector<CarRecord> CarsFromProtocol(const ProtocolTable &table, const QDate &lastDay)
{
    return recordsFromCells(
        table.cells(), table.cars(), table.targetCaption(), lastDay, QDate(), QDate());
}

std::vector<CarRecord> CarsFromProtocol(
    const ProtocolSnapshot &protocol, const QDate &lastDay, const QDate &from, const QDate &to)
{
    return recordsFromCells(protocol, protocol.cars, protocol.targetCaption, lastDay, from, to);
}

std::vector<CarTimes> TimesFromProtocol(const ProtocolTable &table, const QDate &lastDay)
{
    return timesFromCells(
        table.cells(), table.cars(), table.targetCaption(), lastDay, QDate(), QDate());
}

std::vector<CarTimes> TimesFromProtocol(
    const ProtocolSnapshot &protocol, const QDate &lastDay, const QDate &from, const QDate &to)
{
    return timesFromCells(protocol, protocol.cars, protocol.targetCaption, lastDay, from, to);
}

ProtocolCarSource::ProtocolCarSource(const ProtocolTable *table, Today today)
    : m_table(table)
    , m_today(today ? std::move(today) : Today([] { return QDate::currentDate(); }))
{
}

CarQuery ProtocolCarSource::query(const QDate &from, const QDate &to) const
{
    auto protocol = std::make_shared<const ProtocolSnapshot>(ProtocolSnapshot::Of(*m_table));
    const QDate today = m_today();
    return [protocol, today, from, to] { return CarsFromProtocol(*protocol, today, from, to); };
}

TimesQuery ProtocolCarSource::timesQuery(const QDate &from, const QDate &to) const
{
    auto protocol = std::make_shared<const ProtocolSnapshot>(ProtocolSnapshot::Of(*m_table));
    const QDate today = m_today();
    return [protocol, today, from, to] { return TimesFromProtocol(*protocol, today, from, to); };
}
