#pragma once

#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "stats/carsource.h"

#include <QFileInfo>

#include <functional>
#include <iterator>
#include <vector>

// Past days come from the car history; the protocol on screen is read from the grid, which
// knows the cars' days by their clock times even when the protocol was begun days ago. The query
// reads the history through a connection of its own (one per thread, as SQLite wants it; the
// WAL journal lets it read beside the window's writes) and the grid from a snapshot.
class HistoryCarSource final : public CarSource
{
public:
    HistoryCarSource(const ProtocolTable *table, std::function<const SqliteCarHistory *()> history,
        std::function<const HistoryRecorder *()> recorder)
        : m_onScreen(table)
        , m_history(std::move(history))
        , m_recorder(std::move(recorder))
    {
    }

    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override
    {
        return query(from, to)();
    }

    CarQuery query(const QDate &from, const QDate &to) const override
    {
        return withHistory(
            m_onScreen.query(from, to), [from, to](SqliteCarHistory &reader, qint64 current) {
                std::vector<CarRecord> cars;
                for (CarRecord &car : reader.carsBetween(from, to)) {
                    if (car.protocolId != current) {
                        cars.push_back(std::move(car));
                    }
                }
                return cars;
            });
    }

    TimesQuery timesQuery(const QDate &from, const QDate &to) const override
    {
        return withHistory(m_onScreen.timesQuery(from, to),
            [from, to](SqliteCarHistory &reader, qint64 current) {
                return reader.timesBetween(from, to, current);
            });
    }

private:
    // The protocol on screen's query, with the history's other cars (read(reader, id of the
    // protocol on screen)) before its own while there is a history.
    template <typename Car, typename Read>
    std::function<std::vector<Car>()> withHistory(
        std::function<std::vector<Car>()> onScreen, Read read) const
    {
        const SqliteCarHistory *history = m_history();
        const HistoryRecorder *recorder = m_recorder();
        if (!history || !recorder || !recorder->available()) {
            return onScreen;
        }
        const QString file = history->fileName();
        const qint64 current = recorder->currentProtocol().id;
        return [file, current, onScreen = std::move(onScreen), read = std::move(read)] {
            std::vector<Car> result;
            // Never made here: a history that went away meanwhile is not created anew.
            if (QFileInfo::exists(file)) {
                SqliteCarHistory reader(file);
                if (reader.open()) {
                    result = read(reader, current);
                }
            }
            std::vector<Car> shown = onScreen();
            result.insert(result.end(), std::make_move_iterator(shown.begin()),
                std::make_move_iterator(shown.end()));
            return result;
        };
    }

    ProtocolCarSource m_onScreen;
    std::function<const SqliteCarHistory *()> m_history;
    std::function<const HistoryRecorder *()> m_recorder;
};
