#pragma once

#include "history/sqlitecarhistory.h"

#include <QRandomGenerator>

#include <algorithm>

// Days of generated cars written into a history, one protocol a day, the last one (on `last`,
// with half the cars) left current. Busy at lunch and in the evening: the later the rush, the
// slower the service. markedPerMille of the cars are ones the figures leave out, a quarter each
// implausible, driven off, pulled forward and removed with a reason. False, and the history's
// error() set, when it cannot be written.
inline bool WriteGeneratedHistory(
    SqliteCarHistory &history, const QDate &last, int days, int perDay, int markedPerMille = 0)
{
    const auto clock
        = [](const QDateTime &t) { return t.time().toString(QStringLiteral("HH:mm:ss")); };
    const auto text = [](qint64 ms) {
        return QStringLiteral("%1:%2").arg(ms / 60000).arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    };
    const auto carAt = [&](const QDateTime &at, qint64 time1Ms, qint64 time2Ms) {
        CarRecord c;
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
        // Served on the day of its order: a car of no day, or one still in the lane, counts in
        // no figure.
        c.state = CarState::Served;
        c.businessDay = at.date();
        return c;
    };
    QRandomGenerator random(20261215);
    if (!history.currentProtocol(last.addDays(1 - days))) {
        return false;
    }
    for (int d = 0; d < days; ++d) {
        const QDate day = last.addDays(d + 1 - days);
        HistoryChange change;
        if (d > 0) {
            ProtocolTransition t;
            t.day = day;
            t.at = QDateTime(day, QTime(5, 55));
            change.transitions.push_back(t);
        }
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
            change.writes.push_back({ carAt(at, time1, time2), true });
            if (int(random.bounded(1000)) < markedPerMille) {
                CarRecord &c = change.writes.back().car;
                switch (random.bounded(4)) {
                case 0:
                    c.state = CarState::Implausible;
                    c.totalMs = 9000;
                    break;
                case 1:
                    c.state = CarState::DrivenOff;
                    c.time1Ms = c.time2Ms = c.totalMs = CarRecord::kNotMeasured;
                    c.reachText = c.time1Text = c.time2Text = c.totalText = QString();
                    break;
                case 2:
                    c.state = CarState::PulledForward;
                    break;
                default:
                    // Removed once stored.
                    c.removalReason = RemovalReason::Mismeasured;
                    break;
                }
                change.writes.back().finishedNow = c.state == CarState::Served;
            }
        }
        std::sort(change.writes.begin(), change.writes.end(),
            [](const HistoryChange::Write &a, const HistoryChange::Write &b) {
                return a.car.orderedAt < b.car.orderedAt;
            });
        for (size_t i = 0; i < change.writes.size(); ++i) {
            change.writes[i].car.numberText = QString::number(i + 1);
        }
        const std::optional<HistoryChangeResult> applied = history.apply(change);
        if (!applied) {
            return false;
        }
        HistoryChange removals;
        for (size_t i = 0; i < change.writes.size(); ++i) {
            const CarRecord &c = change.writes[i].car;
            if (c.removalReason != RemovalReason::None) {
                const qint64 id = applied->insertedIds[i];
                removals.erasedIds.push_back(id);
                removals.removals.push_back({ id, { c.removalReason, {}, 1 } });
            }
        }
        if (!removals.isEmpty() && !history.apply(removals)) {
            return false;
        }
    }
    return true;
}
