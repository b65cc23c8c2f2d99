#pragma once

#include <QDate>

#include <QtGlobal>

#include <limits>

// What became of a car. Stored as its number: never renumber.
enum class CarState : int {
    // Ordered and not gone yet; a car still in the lane when the program ended stays so.
    InLane = 0,
    // Timed here from its order to its leaving.
    Served = 1,
    // A row of a protocol file that was loaded to be looked at: the file names no day, so the
    // car belongs to none and counts in no day's figures.
    Loaded = 2,
    // A row of a protocol file added to a day the user named.
    Imported = 3,
};

// What is known of the car behind a protocol row, as values: the lane measures them and writes
// the row's texts from them. A row that came from a file has only its texts: its values stay
// unmeasured, and whoever needs a figure of it reads its texts (see onlyTexts()).
struct CarValues
{
    static constexpr qint64 kNoMoment = std::numeric_limits<qint64>::min();
    static constexpr qint64 kNotMeasured = -1;

    // Milliseconds since the epoch.
    qint64 orderedAtMs = kNoMoment;
    qint64 reachedAtMs = kNoMoment;
    qint64 leftAtMs = kNoMoment;
    // Exact, from the lane's monotonic clock.
    qint64 time1Ms = kNotMeasured;
    qint64 time2Ms = kNotMeasured;
    qint64 totalMs = kNotMeasured;
    // The targets in force at its order (Gesamtzeit when it left); 0: the segment had none.
    qint64 targetMs = 0;
    qint64 time1TargetMs = 0;
    qint64 time2TargetMs = 0;
    // The business day of its order; invalid for a file's row.
    QDate businessDay;
    CarState state = CarState::Loaded;

    // Only its texts are known: a file's row that nobody has read yet.
    bool onlyTexts() const { return state == CarState::Loaded && totalMs == kNotMeasured; }
};
