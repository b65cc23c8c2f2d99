#pragma once

#include "core/carrecord.h"

#include <vector>

// One table of cars for the rule of which cars count and when one is within its target. The C++
// rule and each SQL copy of it (the car history's, the central database's) are tested against
// these rows, so that a car reads the same wherever it is counted.
struct FigureCase
{
    const char *name;
    CarState state;
    bool deleted;
    qint64 totalMs;
    qint64 targetMs;
    bool counts;
    // Only where the car counts.
    bool within;
    // Why the figures leave it out (FigureRules::LeftOutReason), -1 where they do not say.
    int leftOut = -1;
    RemovalReason removal = RemovalReason::None;
};

inline const std::vector<FigureCase> &FigureCases()
{
    constexpr qint64 kNone = CarRecord::kNotMeasured;
    static const std::vector<FigureCase> cases {
        { "served well within", CarState::Served, false, 100000, 150000, true, true },
        { "served at the target", CarState::Served, false, 150000, 150000, true, true },
        { "2:30.9 against 2:30 reads 2:30", CarState::Served, false, 150900, 150000, true, true },
        { "2:31.0 against 2:30", CarState::Served, false, 151000, 150000, true, false },
        { "an hour and more", CarState::Served, false, 3665000, 150000, true, false },
        { "target with a fraction", CarState::Served, false, 150700, 150500, true, true },
        { "under a second", CarState::Served, false, 999, 150000, true, true },
        { "2:29.999 against 2:30", CarState::Served, false, 149999, 150000, true, true },
        { "0:00 against 0:00", CarState::Served, false, 0, 0, true, true },
        { "0:00.999 against 0:00", CarState::Served, false, 999, 0, true, true },
        { "2:30.999 against 2:30.5", CarState::Served, false, 150999, 150500, true, true },
        { "2:31.0 against 2:30.5", CarState::Served, false, 151000, 150500, true, false },
        { "2:30.0 against 2:30.5", CarState::Served, false, 150000, 150500, true, true },
        { "still in the lane", CarState::InLane, false, kNone, 150000, false, false },
        { "left in the lane with a total", CarState::InLane, false, 90000, 150000, false, false },
        { "deleted", CarState::Served, true, 90000, 150000, false, false },
        { "loaded from a file", CarState::Loaded, false, 90000, 150000, true, true },
        { "loaded without a total", CarState::Loaded, false, kNone, 150000, false, false },
        { "imported, over", CarState::Imported, false, 200000, 150000, true, false },
        { "too quick to be a car", CarState::Implausible, false, 9000, 150000, false, false, 0 },
        { "drove off before the window", CarState::DrivenOff, false, kNone, 150000, false, false,
            1 },
        { "pulled forward", CarState::PulledForward, false, 90000, 150000, false, false, 2 },
        { "removed with a reason", CarState::Served, true, 90000, 150000, false, false, 3,
            RemovalReason::TestVehicle },
        { "implausible and removed", CarState::Implausible, true, 9000, 150000, false, false, 3,
            RemovalReason::Mismeasured },
    };
    return cases;
}
