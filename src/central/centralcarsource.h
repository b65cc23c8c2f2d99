#pragma once

#include "centralsettings.h"
#include "stats/carsource.h"

#include <QMutex>

// The cars of every site from the central database, read with the report login. Each call opens
// a connection of the calling thread and closes it again, so that a window can gather the cars on a
// thread of its own while the settings change on the window's thread.
class CentralCarSource final : public CarSource
{
public:
    explicit CentralCarSource(const CentralSettings &settings = {});

    void setSettings(const CentralSettings &settings);
    // Nothing (and lastProblem() set) when the server cannot be asked.
    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override;
    QString lastProblem() const override;

private:
    mutable QMutex m_mutex;
    CentralSettings m_settings;
    mutable QString m_problem;
};
