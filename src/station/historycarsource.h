#pragma once

#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "stats/carsource.h"

#include <QFileInfo>

#include <functional>
#include <vector>

// Every car comes from the car history, the protocol on screen's too: each event is stored there
// before the next is handled, with its business day and state, so nothing is read back from the
// grid's texts. Only while the history cannot be written is the protocol on screen read from the
// grid (from a snapshot), which knows its cars' days by their clock times alone. The query reads
// the history through a connection of its own (one per thread, as SQLite wants it; the WAL
// journal lets it read beside the window's writes).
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
        return withHistory<CarRecord>([this, from, to] { return m_onScreen.query(from, to); },
            [from, to](SqliteCarHistory &reader) { return reader.carsBetween(from, to); });
    }

    TimesQuery timesQuery(const QDate &from, const QDate &to) const override
    {
        return withHistory<CarTimes>(
            [this, from, to] { return m_onScreen.timesQuery(from, to); },
            [from, to](SqliteCarHistory &reader) { return reader.timesBetween(from, to, 0); });
    }

private:
    // The history's cars (read(reader)) while it can be read; the protocol on screen's query only
    // while it cannot. The screen's snapshot is made only then: a protocol of a million rows
    // held the window thread for 0.4 s copying it, for a query that then read the history.
    template <typename Car, typename Read>
    std::function<std::vector<Car>()> withHistory(
        std::function<std::function<std::vector<Car>()>()> onScreen, Read read) const
    {
        const SqliteCarHistory *history = m_history();
        const HistoryRecorder *recorder = m_recorder();
        if (!history || !recorder || !recorder->available()) {
            return onScreen();
        }
        const QString file = history->fileName();
        return [file, read = std::move(read)] {
            // Never made here: a history that went away meanwhile is not created anew. The
            // recorder finds it gone at the next event, and the next query reads the screen.
            if (QFileInfo::exists(file)) {
                SqliteCarHistory reader(file);
                if (reader.open()) {
                    return read(reader);
                }
            }
            return std::vector<Car>();
        };
    }

    ProtocolCarSource m_onScreen;
    std::function<const SqliteCarHistory *()> m_history;
    std::function<const HistoryRecorder *()> m_recorder;
};
