// Writes a car history of several generated days, to look at the statistics as a manager
// would: generate_history FILE [DAYS] [CARS_PER_DAY]. The last day is today and its protocol is
// the current one, so the program shows it in the grid at its next start.

#include "history/sqlitecarhistory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

CarRecord carAt(int number, const QDateTime &at, qint64 time1Ms, qint64 time2Ms)
{
    const auto clock = [](const QDateTime &t) { return t.time().toString(QStringLiteral("HH:mm:ss")); };
    const auto text = [](qint64 ms) {
        return QStringLiteral("%1:%2").arg(ms / 60000).arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    };
    CarRecord c;
    c.numberText = QString::number(number);
    c.startText = clock(at);
    c.reachText = clock(at.addMSecs(time1Ms));
    c.leaveText = clock(at.addMSecs(time1Ms + time2Ms));
    c.time1Text = text(time1Ms);
    c.time2Text = text(time2Ms);
    c.totalText = text(time1Ms + time2Ms);
    c.orderedAt = at;
    c.time1Ms = time1Ms;
    c.time2Ms = time2Ms;
    c.totalMs = time1Ms + time2Ms;
    c.targetMs = 150000;
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || QFileInfo::exists(args[1])) {
        std::fprintf(stderr, "usage: generate_history NEW-FILE [DAYS] [CARS_PER_DAY]\n");
        return 2;
    }
    const int days = args.value(2, QStringLiteral("5")).toInt();
    const int perDay = args.value(3, QStringLiteral("300")).toInt();
    QRandomGenerator random(20261215);
    SqliteCarHistory history(args[1]);
    if (!history.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(history.errorText()));
        return 1;
    }
    const QDate last = QDate::currentDate();
    history.currentProtocol(last.addDays(1 - days));
    for (int d = 0; d < days; ++d) {
        const QDate day = last.addDays(d + 1 - days);
        HistoryChange change;
        if (d > 0) {
            ProtocolTransition t;
            t.day = day;
            t.at = QDateTime(day, QTime(5, 55));
            change.transitions.push_back(t);
        }
        // Busy at lunch and in the evening: the later the rush, the slower the service.
        const int cars = d + 1 == days ? perDay / 2 : perDay;
        for (int n = 1; n <= cars; ++n) {
            const double u = random.generateDouble();
            const int minute = u < 0.4 ? 6 * 60 + int(random.bounded(17 * 60))
                : u < 0.7               ? 11 * 60 + 30 + int(random.bounded(150))
                                        : 17 * 60 + int(random.bounded(180));
            const QDateTime at(day, QTime(minute / 60, minute % 60, int(random.bounded(60))));
            const bool rush = (minute >= 12 * 60 && minute < 13 * 60 + 30) || minute >= 18 * 60;
            const qint64 time1 = 30000 + qint64(random.bounded(rush ? 110000 : 70000));
            const qint64 time2 = 20000 + qint64(random.bounded(rush ? 70000 : 50000));
            change.writes.push_back({ carAt(n, at, time1, time2), true });
        }
        std::sort(change.writes.begin(), change.writes.end(),
            [](const HistoryChange::Write &a, const HistoryChange::Write &b) {
                return a.car.orderedAt < b.car.orderedAt;
            });
        for (size_t i = 0; i < change.writes.size(); ++i) {
            change.writes[i].car.numberText = QString::number(i + 1);
        }
        if (!history.apply(change)) {
            std::fprintf(stderr, "%s\n", qPrintable(history.errorText()));
            return 1;
        }
    }
    std::printf("%d days of cars written to %s\n", days, qPrintable(args[1]));
    return 0;
}
