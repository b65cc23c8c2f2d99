#pragma once

#include "core/carrecord.h"

#include <QDate>

#include <vector>

// What the figures read of a car and nothing more: a year of cars is a few tens of megabytes of
// these, where full records with their cell texts take hundreds and most of the time to make.
struct CarTimes
{
    static constexpr qint64 kNotMeasured = CarRecord::kNotMeasured;
    static constexpr int kNoClockTime = -1;

    // The protocol's day; the day of the order when the protocol's is not known. A car that
    // ordered after midnight in a protocol begun the evening before counts for that evening.
    QDate day;
    // Seconds after local midnight at which the car ordered; hours and dayparts are taken from
    // it. kNoClockTime when not known.
    int secondOfDay = kNoClockTime;
    qint64 time1Ms = kNotMeasured;
    qint64 time2Ms = kNotMeasured;
    qint64 totalMs = kNotMeasured;
    // The target time in force when the car was measured.
    qint64 targetMs = 0;

    bool finished() const { return totalMs != kNotMeasured; }

    static CarTimes Of(const CarRecord &car)
    {
        CarTimes t;
        t.day = car.day.isValid() ? car.day : car.orderedAt.date();
        if (car.orderedAt.isValid()) {
            t.secondOfDay = car.orderedAt.time().msecsSinceStartOfDay() / 1000;
        }
        t.time1Ms = car.time1Ms;
        t.time2Ms = car.time2Ms;
        t.totalMs = car.totalMs;
        t.targetMs = car.targetMs;
        return t;
    }
};

inline std::vector<CarTimes> TimesOf(const std::vector<CarRecord> &cars)
{
    std::vector<CarTimes> times;
    times.reserve(cars.size());
    for (const CarRecord &car : cars) {
        times.push_back(CarTimes::Of(car));
    }
    return times;
}
