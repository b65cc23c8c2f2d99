/*
 * Turns a BoardState into one compact JSON object, without computing any figures of its own. The
 * figures of the daypart and of the whole day share one layout through figuresJson(), and the
 * lane, the last hour and the alerts become arrays in the order the state holds them. A value that
 * does not apply is sent as null, so its key is still there for the reader.
 */
#include "boardjson.h"

#include "boardmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject figuresJson(const Statistics::GroupFigures &figures)
{
    using Statistics::Measure;
    QJsonObject o;
    o.insert(QLatin1String("cars"), figures.finishedCars);
    // Picked by the measure's numeric value, so the names must stand in the order of the enum, and
    // a new measure needs a name here.
    const char *names[] = { "time1", "time2", "total" };
    for (Measure measure : Statistics::kMeasures) {
        const Statistics::DurationFigures &d = figures.of(measure);
        QJsonObject m;
        m.insert(QLatin1String("count"), d.count);
        // JSON numbers are doubles to most readers; whole milliseconds stay exact in them up to
        // 2^53.
        m.insert(QLatin1String("meanMs"), double(d.meanMs));
        m.insert(QLatin1String("medianMs"), double(d.medianMs));
        m.insert(QLatin1String("p90Ms"), double(d.p90Ms));
        // No share where no car had a goal for the measure.
        m.insert(QLatin1String("share"),
            figures.hasTarget(measure) ? QJsonValue(figures.shareWithinTarget(measure))
                                       : QJsonValue());
        o.insert(QLatin1String(names[size_t(measure)]), m);
    }
    return o;
}

const char *kindName(AlertKind kind)
{
    // There is no default branch, so a compiler can warn when a new kind is not handled; until
    // then such a kind would go out as "barrier".
    switch (kind) {
    case AlertKind::OverGoal:
        return "overGoal";
    case AlertKind::Queue:
        return "queue";
    case AlertKind::Barrier:
        break;
    }
    return "barrier";
}

} // namespace

QByteArray BoardJson(const BoardState &state)
{
    QJsonObject o;
    o.insert(QLatin1String("now"), state.now.toString(Qt::ISODate));
    o.insert(QLatin1String("day"), state.day.toString(Qt::ISODate));
    o.insert(QLatin1String("goalMs"), double(state.goalMs));
    o.insert(QLatin1String("time1GoalMs"), double(state.time1GoalMs));
    o.insert(QLatin1String("time2GoalMs"), double(state.time2GoalMs));
    // insert() stores a copy, so the name and range have to be added before the object goes into
    // the outer one.
    QJsonObject daypart = figuresJson(state.daypart);
    daypart.insert(QLatin1String("name"), state.daypartName);
    daypart.insert(QLatin1String("range"), state.daypartRange);
    o.insert(QLatin1String("daypart"), daypart);
    o.insert(QLatin1String("wholeDay"), figuresJson(state.wholeDay));
    QJsonArray hours;
    for (int n : state.carsPerHour) {
        hours.append(n);
    }
    o.insert(QLatin1String("carsPerHour"), hours);
    QJsonArray lane;
    for (const BoardLaneCar &car : state.lane) {
        lane.append(QJsonObject { { QLatin1String("number"), car.number },
            { QLatin1String("runningMs"), car.runningMs },
            { QLatin1String("atWindow"), car.atWindow },
            { QLatin1String("overGoal"), car.overGoal } });
    }
    o.insert(QLatin1String("lane"), lane);
    QJsonArray recent;
    // BoardModel sorts these with the car that is longest ago first.
    for (const BoardRecentCar &car : state.lastHour) {
        recent.append(QJsonObject { { QLatin1String("secondsAgo"), car.secondsAgo },
            { QLatin1String("totalMs"), double(car.totalMs) },
            { QLatin1String("within"), car.withinGoal } });
    }
    o.insert(QLatin1String("lastHour"), recent);
    QJsonArray alerts;
    for (const Alert &alert : state.alerts) {
        // Besides its kind, an alert carries only the one field that has a meaning for it.
        QJsonObject a { { QLatin1String("kind"), QLatin1String(kindName(alert.kind)) } };
        if (alert.kind == AlertKind::OverGoal) {
            a.insert(QLatin1String("car"), alert.carNumber);
        } else if (alert.kind == AlertKind::Queue) {
            a.insert(QLatin1String("length"), alert.queueLength);
        } else {
            a.insert(QLatin1String("warning"), alert.warning);
        }
        alerts.append(a);
    }
    o.insert(QLatin1String("alerts"), alerts);
    // Place 2 of 5 gives {"place":2,"sites":5}; place 0 stands for no place and gives null. Both
    // branches are wrapped in QJsonValue because the conditional needs one common type.
    o.insert(QLatin1String("chainPlace"),
        state.chainPlace > 0
            ? QJsonValue(QJsonObject { { QLatin1String("place"), state.chainPlace },
                { QLatin1String("sites"), state.chainSites } })
            : QJsonValue());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
