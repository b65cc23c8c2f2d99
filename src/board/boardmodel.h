#pragma once

#include "alertrules.h"
#include "core/tick.h"
#include "stats/cartimes.h"
#include "stats/dayparts.h"
#include "stats/statistics.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

#include <array>
#include <functional>
#include <vector>

class LaneModel;

// A car in the lane as the board shows it.
struct BoardLaneCar
{
    // Its row number in the protocol.
    int number = 0;
    DurationMs runningMs = 0;
    // At the window (the oldest car, once a car reached it); the others wait behind.
    bool atWindow = false;
    // Its running time is past the "Bedienungszeit" (the rule of the red rows).
    bool overGoal = false;
};

// A car of the last hour's chart: when it ordered, how long it took.
struct BoardRecentCar
{
    // Seconds before the board's moment at which it ordered (0 to 3600).
    int secondsAgo = 0;
    qint64 totalMs = 0;
    bool withinGoal = true;
};

// Everything the board shows, as values: the window paints it, the web page gets it as JSON.
struct BoardState
{
    // The wall-clock moment the state was taken.
    QDateTime now;
    // The business day shown.
    QDate day;
    // The daypart now, its name and "10:30–14:00".
    int daypartIndex = 0;
    QString daypartName;
    QString daypartRange;
    // The "Bedienungszeit" in force, and the segments' goals (0: none).
    qint64 goalMs = 0;
    qint64 time1GoalMs = 0;
    qint64 time2GoalMs = 0;
    Statistics::GroupFigures daypart;
    Statistics::GroupFigures wholeDay;
    std::array<int, Statistics::kHoursPerDay> carsPerHour {};
    // Oldest car first.
    std::vector<BoardLaneCar> lane;
    // Oldest first.
    std::vector<BoardRecentCar> lastHour;
    std::vector<Alert> alerts;
    // The site's place among the chain's sites today ("Platz 3 von 12"); 0 while there is none to
    // show (no central database, no answer yet, no car of the site today).
    int chainPlace = 0;
    int chainSites = 0;
};

// The board's presentation model: the day's figures, the lane and the alerts, kept from the
// station's lane without any widget. The day's cars are read once (at the start of the board and
// of each business day); after that every car that leaves is added as it goes, so that an event
// costs the window thread a summary of one day's cars and no reading.
class BoardModel : public QObject
{
    Q_OBJECT

public:
    // The business day's finished cars as the figures read them.
    using DayCars = std::function<std::vector<CarTimes>(const QDate &day)>;

    BoardModel(
        LaneModel *lane, const TickSource *ticks, DayCars dayCars, QObject *parent = nullptr);

    void setDayparts(const Dayparts &dayparts);
    void setAlertSettings(const AlertSettings &settings);
    const AlertSettings &alertSettings() const { return m_alerts.settings(); }

    const BoardState &state() const { return m_state; }

public slots:
    // Reads the day's cars anew: a protocol was archived, reopened or imported.
    void reload();
    // The lane's clock: running times, the day and the daypart, the cars over their goal.
    void tick();
    // The barrier warning as the status bar shows it (empty while all is well).
    void setBarrierWarning(const QString &warning);
    // The site's place in the chain today, of `sites` ranked; 0 hides it.
    void setChainPlace(int place, int sites);

signals:
    // The figures, the lane's cars or the alerts changed.
    void changed();
    // Only the running times moved.
    void ticked();
    // An alert that is new (see AlertRules): to be heard and seen once.
    void alerted(const Alert &alert);

private:
    void carLeft(int row);
    void laneChanged();
    // The lane's cars and their alerts; true when the cars (not only their times) changed.
    bool updateLane();
    void updateFigures();
    void updateClock();
    void emitAlerts(const std::vector<Alert> &alerts);
    QDate businessDayNow() const;

    LaneModel *m_lane;
    const TickSource *m_ticks;
    DayCars m_dayCars;
    Dayparts m_dayparts = Dayparts::Defaults();
    AlertRules m_alerts;
    std::vector<CarTimes> m_cars;
    BoardState m_state;
};
