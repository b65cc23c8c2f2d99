#pragma once

#include "core/tick.h"

#include <QString>

#include <vector>

// Which alerts the site wants. Each one can be switched off on its own.
struct AlertSettings
{
    // A car in the lane longer than the "Bedienungszeit".
    bool overGoal = true;
    // The lane holds queueLength cars or more.
    bool queue = true;
    int queueLength = 4;
    // A barrier blocked or silent, the port gone (the status bar's barrier warning).
    bool barrier = true;
    // The alerts are heard too, not only seen.
    bool sound = true;

    bool operator==(const AlertSettings &o) const
    {
        return overGoal == o.overGoal && queue == o.queue && queueLength == o.queueLength
            && barrier == o.barrier && sound == o.sound;
    }
};

enum class AlertKind { OverGoal, Queue, Barrier };

struct Alert
{
    AlertKind kind = AlertKind::OverGoal;
    // OverGoal: the car's number in the protocol.
    int carNumber = 0;
    // Queue: how many cars are in the lane.
    int queueLength = 0;
    // Barrier: the warning as the status bar shows it.
    QString warning;

    bool operator==(const Alert &o) const
    {
        return kind == o.kind && carNumber == o.carNumber && queueLength == o.queueLength
            && warning == o.warning;
    }
};

// A car in the lane as the alerts see it: the moment of its order tells one car from another
// (its row number changes when rows above it are deleted).
struct WaitingCar
{
    Tick orderTick = 0;
    int number = 0;
    DurationMs runningMs = 0;
};

// Decides when an alert is new, so that none repeats: a car passes its goal once; the queue
// alerts when it reaches the length and again only after it was shorter; a barrier warning alerts
// once and again only after all was well or the warning changed. A switched-off alert is still
// followed, so that switching it on does not alert at once about what was already known.
class AlertRules
{
public:
    void setSettings(const AlertSettings &settings) { m_settings = settings; }
    const AlertSettings &settings() const { return m_settings; }

    // The lane as it stands, oldest car first; goalMs is the "Bedienungszeit". Returns the alerts
    // that are new.
    std::vector<Alert> laneChecked(const std::vector<WaitingCar> &cars, qint64 goalMs);
    // The barrier warning as it stands (empty while all is well).
    std::vector<Alert> barrierChecked(const QString &warning);

    // What the board and the status bar show while it lasts: the cars over their goal, the
    // queue at its length, the barrier warning; only those switched on.
    std::vector<Alert> active() const;

private:
    AlertSettings m_settings;
    // The cars in the lane that passed their goal, by their order moment.
    std::vector<WaitingCar> m_overGoal;
    int m_carsInLane = 0;
    bool m_queueReached = false;
    QString m_warning;
};
