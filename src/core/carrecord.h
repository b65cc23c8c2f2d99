#pragma once

#include "protocol/carvalues.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <QtGlobal>


// One car as the history keeps it and the statistics read it: the cells the protocol shows,
// and the durations as they were measured, in milliseconds. A duration that was not measured
// (the car is still in the lane, or its row came from a file without it) is kNotMeasured.
struct CarRecord
{
    static constexpr qint64 kNotMeasured = -1;

    // The car's own number in the history, stable for its life; 0 until it is stored.
    qint64 id = 0;
    QString site;
    QString lane;
    qint64 protocolId = 0;
    // The day of the protocol the car sits in.
    QDate day;
    // The business day of its order (see FigureRules::BusinessDay); invalid for a loaded row.
    QDate businessDay;
    CarState state = CarState::InLane;
    int number = 0;
    // The clock times as the protocol shows them.
    QString startText;
    QString reachText;
    QString leaveText;
    // The local wall-clock moment the car ordered; hours and dayparts are taken from it.
    QDateTime orderedAt;
    qint64 time1Ms = kNotMeasured;
    qint64 time2Ms = kNotMeasured;
    qint64 totalMs = kNotMeasured;
    // The target time in force when the car was measured.
    qint64 targetMs = 0;
    // The targets of Zeit 1 and Zeit 2 in force at its order; 0: the segment had none.
    qint64 time1TargetMs = 0;
    qint64 time2TargetMs = 0;
    // The cells as the protocol shows them that the fields above do not hold as text.
    QString numberText;
    QString time1Text;
    QString time2Text;
    QString totalText;
    // Removed from its protocol by a delete command; kept, shown only by the archive.
    bool deleted = false;
    // Why and when the user removed it ("Zeile entfernen"); None for a row cleared by no one's
    // choice.
    RemovalReason removalReason = RemovalReason::None;
    QString removalNote;
    qint64 removedAtMs = 0;

    bool finished() const { return totalMs != kNotMeasured; }
};
