#include "historyfigures.h"

#include "core/figurerules.h"
#include "sqliteconnection.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

namespace {

// A year of cars is tens of megabytes written once, front to back: in pages of 4 KiB the first
// touch of each page costs the reader a quarter of its time; the kernel's large pages, where it
// offers them, cut that to nearly nothing.
void AskForLargePages(void *data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    const uintptr_t begin
        = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) {
        // Only advice: where the kernel declines, the pages come as before.
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// The local clock time of stored moments. Looking up the zone's offset costs more than all the
// rest of a car (the C library looks at the zone file each time), so it is looked up at both
// ends of a day of moments and taken for the whole day when they agree: no zone changes its
// offset twice within a day. A day whose ends disagree is read moment by moment.
class LocalClock
{
public:
    int secondOfDay(qint64 msSinceEpoch)
    {
        constexpr qint64 kDayMs = 24 * 3600 * 1000;
        const qint64 day = msSinceEpoch / kDayMs - (msSinceEpoch % kDayMs < 0 ? 1 : 0);
        if (!m_known || day != m_day) {
            m_known = true;
            m_day = day;
            const int first = QDateTime::fromMSecsSinceEpoch(day * kDayMs).offsetFromUtc();
            const int last
                = QDateTime::fromMSecsSinceEpoch(day * kDayMs + kDayMs - 1).offsetFromUtc();
            m_steady = first == last;
            m_offsetMs = qint64(first) * 1000;
        }
        if (!m_steady) {
            return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).time().msecsSinceStartOfDay()
                / 1000;
        }
        const qint64 local = (msSinceEpoch + m_offsetMs) % kDayMs;
        return int((local < 0 ? local + kDayMs : local) / 1000);
    }

private:
    bool m_known = false;
    bool m_steady = false;
    qint64 m_day = 0;
    qint64 m_offsetMs = 0;
};

// The cars the archived protocols of these days kept, as their summaries count them.
qint64 archivedCarsBetween(SqliteConnection &db, const QDate &from, const QDate &to)
{
    SqliteStatement query;
    if (!query.prepare(db.handle(),
            "SELECT total(cars) FROM protocols WHERE day BETWEEN ? AND ? AND state <> 2")) {
        return 0;
    }
    query.bind(1, from.toString(Qt::ISODate));
    query.bind(2, to.toString(Qt::ISODate));
    return query.next() ? qint64(query.doubleColumn(0)) : 0;
}

} // namespace

namespace HistoryFigures {

std::vector<CarTimes> timesBetween(
    SqliteConnection &db, const QDate &from, const QDate &to, qint64 exceptProtocolId)
{
    const auto failed = [&db](const SqliteStatement &statement) {
        db.fail(statement);
        return std::vector<CarTimes>();
    };
    // The protocols whose cars are gone with them (state 2): few, and looked up by id below
    // instead of joining every car to its protocol.
    std::vector<qint64> skipped { exceptProtocolId };
    {
        SqliteStatement staged;
        if (!staged.prepare(db.handle(), "SELECT id FROM protocols WHERE state = 2")) {
            return failed(staged);
        }
        while (staged.next()) {
            skipped.push_back(staged.column(0));
        }
        if (staged.failed()) {
            return failed(staged);
        }
    }
    std::sort(skipped.begin(), skipped.end());
    // The index cars_days holds every column read here, in business-day order; SQLite only walks
    // it. Which car counts and why one does not is FigureRules' to say, as everywhere else:
    // the same rules in SQL cost a year's refresh a third of its time.
    SqliteStatement query;
    if (!query.prepare(db.handle(),
            "SELECT business_day, deleted, state, protocol_id, ordered_at, time1_ms, time2_ms, "
            "total_ms, target_ms, time1_target_ms, time2_target_ms, removal_reason FROM cars "
            "WHERE business_day BETWEEN ?1 AND ?2")) {
        return failed(query);
    }
    query.bind(1, from.toString(Qt::ISODate));
    query.bind(2, to.toString(Qt::ISODate));
    const auto durationAt = [&query](int column) {
        return query.isNull(column) ? CarTimes::kNotMeasured
                                    : FigureRules::CountedMs(query.column(column));
    };
    std::vector<CarTimes> cars;
    // The archived protocols' summaries count the cars that are not deleted; the removed ones and
    // today's come on top. Room that is never written is never touched either, so it costs
    // nothing, where one reallocation of a year's cars costs a tenth of the refresh.
    const size_t archived = size_t(archivedCarsBetween(db, from, to));
    cars.reserve(archived + archived / 8 + 8192);
    AskForLargePages(cars.data(), cars.capacity() * sizeof(CarTimes));
    LocalClock clock;
    QByteArray dayBytes;
    QDate day;
    while (query.next()) {
        const qint64 protocolId = query.column(3);
        if (std::binary_search(skipped.begin(), skipped.end(), protocolId)) {
            continue;
        }
        const bool deleted = query.column(1) != 0;
        const auto state = CarState(query.intColumn(2));
        const qint64 totalMs = durationAt(7);
        std::optional<FigureRules::LeftOutReason> leftOut;
        if (!FigureRules::CountsInFigures(state, totalMs, deleted)) {
            leftOut
                = FigureRules::LeftOutReasonOf(state, deleted, RemovalReason(query.intColumn(11)));
            if (!leftOut) {
                continue;
            }
        }
        // The cars come in business-day order: a day's text is read once.
        const char *text = query.rawText(0);
        const int size = query.bytes(0);
        if (size != dayBytes.size() || std::memcmp(text, dayBytes.constData(), size_t(size)) != 0) {
            dayBytes = QByteArray(text, size);
            day = QDate::fromString(QLatin1String(dayBytes), Qt::ISODate);
        }
        CarTimes &car = cars.emplace_back();
        car.day = day;
        if (!query.isNull(4)) {
            car.secondOfDay = clock.secondOfDay(query.column(4));
        }
        car.targetMs = query.column(8);
        car.time1TargetMs = query.column(9);
        car.time2TargetMs = query.column(10);
        if (leftOut) {
            // Only its reason, its day and its hour are read of it.
            car.leftOut = qint8(*leftOut);
        } else {
            car.time1Ms = durationAt(5);
            car.time2Ms = durationAt(6);
            car.totalMs = totalMs;
        }
    }
    if (query.failed()) {
        return failed(query);
    }
    return cars;
}

} // namespace HistoryFigures
