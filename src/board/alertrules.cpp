/*
 * Turns the state of the lane and of the barriers into alerts. Each check compares the new state
 * with the one remembered from the check before, returns only what has newly begun, and then
 * replaces the memory. active() reads that same memory without changing it, so it shows the state
 * as of the last checks, filtered by the present switches.
 */
#include "alertrules.h"

#include "core/figurerules.h"

#include <algorithm>

std::vector<Alert> AlertRules::laneChecked(const std::vector<WaitingCar> &cars, qint64 goalMs)
{
    std::vector<Alert> alerts;
    std::vector<WaitingCar> overGoal;
    for (const WaitingCar &car : cars) {
        // Over the goal as its row would be red: by the same rule and the same whole seconds.
        if (!FigureRules::HasTarget(goalMs) || FigureRules::WithinTarget(car.runningMs, goalMs)) {
            continue;
        }
        const bool known = std::any_of(m_overGoal.begin(), m_overGoal.end(),
            [&car](const WaitingCar &c) { return c.orderTick == car.orderTick; });
        if (!known && m_settings.overGoal) {
            alerts.push_back({ AlertKind::OverGoal, car.number, 0, {} });
        }
        // Kept even when already known or switched off, because this list replaces m_overGoal.
        overGoal.push_back(car);
    }
    // A car that left is forgotten; a later car with the same moment is another one.
    m_overGoal = std::move(overGoal);

    m_carsInLane = int(cars.size());
    // With a length of 4, going from 3 to 4 cars alerts and from 4 to 5 does not; back at 3 the
    // flag falls, and the next fourth car alerts again. A length of 0 is never reached.
    const bool reached = m_settings.queueLength > 0 && m_carsInLane >= m_settings.queueLength;
    if (reached && !m_queueReached && m_settings.queue) {
        alerts.push_back({ AlertKind::Queue, 0, m_carsInLane, {} });
    }
    m_queueReached = reached;
    return alerts;
}

std::vector<Alert> AlertRules::barrierChecked(const QString &warning)
{
    std::vector<Alert> alerts;
    if (warning != m_warning && !warning.isEmpty() && m_settings.barrier) {
        alerts.push_back({ AlertKind::Barrier, 0, 0, warning });
    }
    m_warning = warning;
    return alerts;
}

std::vector<Alert> AlertRules::active() const
{
    std::vector<Alert> alerts;
    if (m_settings.overGoal) {
        for (const WaitingCar &car : m_overGoal) {
            alerts.push_back({ AlertKind::OverGoal, car.number, 0, {} });
        }
    }
    if (m_settings.queue && m_queueReached) {
        alerts.push_back({ AlertKind::Queue, 0, m_carsInLane, {} });
    }
    if (m_settings.barrier && !m_warning.isEmpty()) {
        alerts.push_back({ AlertKind::Barrier, 0, 0, m_warning });
    }
    return alerts;
}
