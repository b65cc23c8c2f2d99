#pragma once

#include "core/carrecord.h"
#include "core/figurerules.h"

#include <QDate>

#include <vector>

// What the figures read of a car and nothing more: a year of cars is a few tens of megabytes of
// these, where full records with their cell texts take hundreds and most of the time to make.
struct CarTimes
{
    static constexpr qint64 kNotMeasured = CarRecord::kNotMeasured;
    static constexpr int kNoClockTime = -1;

    // The business day of the car's order (FigureRules::BusinessDay), whatever protocol it sits
    // in; invalid for a row loaded from a file, which belongs to no day.
    QDate day;
    // Seconds after local midnight at which the car ordered; hours and dayparts are taken from
    // it. kNoClockTime when not known.
    int secondOfDay = kNoClockTime;
    // The durations as they count (FigureRules::CountedMs): whole seconds.
    qint64 time1Ms = kNotMeasured;
    qint64 time2Ms = kNotMeasured;
    qint64 totalMs = kNotMeasured;
    // The target time in force when the car was measured, and those of Zeit 1 and Zeit 2 (0: none).
    qint64 targetMs = 0;
    qint64 time1TargetMs = 0;
    qint64 time2TargetMs = 0;
    // Why the car counts in no figure (FigureRules::LeftOutReason), or kNotLeftOut: the figures
    // count such a car apart, by its reason, and read none of its times.
    static constexpr qint8 kNotLeftOut = -1;
    qint8 leftOut = kNotLeftOut;

    bool finished() const { return totalMs != kNotMeasured; }
    bool isLeftOut() const { return leftOut != kNotLeftOut; }
    FigureRules::LeftOutReason leftOutReason() const { return FigureRules::LeftOutReason(leftOut); }

    static CarTimes Of(const CarRecord &car)
    {
        CarTimes t;
        t.day = car.businessDay;
        if (car.orderedAt.isValid()) {
            t.secondOfDay = car.orderedAt.toLocalTime().time().msecsSinceStartOfDay() / 1000;
        }
        t.time1Ms = FigureRules::CountedMs(car.time1Ms);
        t.time2Ms = FigureRules::CountedMs(car.time2Ms);
        t.totalMs = FigureRules::CountedMs(car.totalMs);
        t.targetMs = car.targetMs;
        t.time1TargetMs = car.time1TargetMs;
        t.time2TargetMs = car.time2TargetMs;
        return t;
    }

    // A car the lane timed, as its values stand; a car that counts in no figure (still in the
    // lane, implausible) has no duration measured.
    static CarTimes Of(const CarValues &car)
    {
        CarTimes t;
        t.day = car.businessDay;
        if (car.orderedAtMs != CarValues::kNoMoment) {
            t.secondOfDay
                = QDateTime::fromMSecsSinceEpoch(car.orderedAtMs).time().msecsSinceStartOfDay()
                / 1000;
        }
        if (FigureRules::CountsInFigures(car.state, car.totalMs, false)) {
            t.time1Ms = FigureRules::CountedMs(car.time1Ms);
            t.time2Ms = FigureRules::CountedMs(car.time2Ms);
            t.totalMs = FigureRules::CountedMs(car.totalMs);
        } else if (const auto reason
                   = FigureRules::LeftOutReasonOf(car.state, false, RemovalReason::None)) {
            t.leftOut = qint8(*reason);
        }
        t.targetMs = car.targetMs;
        t.time1TargetMs = car.time1TargetMs;
        t.time2TargetMs = car.time2TargetMs;
        return t;
    }
};

inline std::vector<CarTimes> TimesOf(const std::vector<CarRecord> &cars)
{
    std::vector<CarTimes> times;
    times.reserve(cars.size());
    for (const CarRecord &car : cars) {
        if (FigureRules::CountsInFigures(car)) {
            times.push_back(CarTimes::Of(car));
        } else if (const auto reason = FigureRules::LeftOutReasonOf(car)) {
            CarTimes &left = times.emplace_back(CarTimes::Of(car));
            left.leftOut = qint8(*reason);
        }
    }
    return times;
}
