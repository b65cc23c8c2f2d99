#pragma once

#include "core/carrecord.h"
#include "core/timebase.h"
#include "stats/cartimes.h"

#include <QDate>

#include <functional>
#include <vector>

#include "protocol/protocoltable.h"

// Cars gathered away from the window: everything the query reads it holds already (copies made
// when it was made) or opens for itself, so it runs on any one thread, once.
using CarQuery = std::function<std::vector<CarRecord>()>;
// The same for the figures: only what they read of each car.
using TimesQuery = std::function<std::vector<CarTimes>()>;

// Where the statistics get their cars: the cars whose day lies in [from, to].
class CarSource
{
public:
    virtual ~CarSource() = default;
    // The cars now, on the caller's thread.
    virtual std::vector<CarRecord> cars(const QDate &from, const QDate &to) const = 0;
    // Why the last cars could not be delivered (German, for the window); empty when they were.
    virtual QString lastProblem() const { return QString(); }
    // Made on the thread that owns the source's data (the window's), and cheaply: a snapshot,
    // never the reading itself. Without an override the query calls cars(), for sources that
    // open what they read on the calling thread.
    virtual CarQuery query(const QDate &from, const QDate &to) const
    {
        return [this, from, to] { return cars(from, to); };
    }
    // The same rules as query(). Without an override the full records are gathered and cut
    // down; a source that can read less for the figures does.
    virtual TimesQuery timesQuery(const QDate &from, const QDate &to) const
    {
        return [cars = query(from, to)] { return TimesOf(cars()); };
    }
};

// The protocol's rows as they stood, to be read on another thread: seven numbers a row and the
// columns' pools of distinct texts, whose strings Qt shares rather than copies. Even a year of
// rows is copied in milliseconds; the grid goes on changing its own cells meanwhile, and nothing
// of the grid's is left shared that it would have to copy on its next change.
struct ProtocolSnapshot
{
    std::vector<ProtocolCells::RowCells> rows;
    std::array<std::vector<QString>, ProtocolCells::kColumns> pools;
    // The values of the cars the lane timed; a row with only its texts has none measured.
    CarValuesColumn cars;
    QString targetCaption;

    static ProtocolSnapshot Of(const ProtocolTable &table);

    size_t rowCount() const { return rows.size(); }
    const ProtocolCells::RowCells &rowCells(size_t row) const { return rows[row]; }
    const std::vector<QString> &pool(int column) const { return pools[size_t(column)]; }
};

// The protocol on screen as today's cars; see CarsFromProtocol.
class ProtocolCarSource final : public CarSource
{
public:
    using Today = std::function<QDate()>;
    explicit ProtocolCarSource(const ProtocolTable *table, Today today = {});
    CarQuery query(const QDate &from, const QDate &to) const override;
    TimesQuery timesQuery(const QDate &from, const QDate &to) const override;
    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override
    {
        return query(from, to)();
    }

private:
    const ProtocolTable *m_table;
    Today m_today;
};

// The protocol's rows as cars. A car the lane timed is its values: its business day, state,
// durations by their whole seconds and targets. A row with only its texts (from a file) is read
// from them: the protocol knows clock times, not days, so its last row is taken to be on lastDay,
// and each time the start clock runs backwards by more than an hour from one row to the next (a
// protocol kept over midnight), the rows before lie a day earlier; its durations are the cells'
// whole seconds (a blank cell is not measured), and its target is the protocol's target caption,
// the one its red rows compare against. Blank rows are left out. Without a lastDay (an invalid
// date), a row with only its texts belongs to no day.
std::vector<CarRecord> CarsFromProtocol(const ProtocolTable &table, const QDate &lastDay);
// Only the cars whose day lies in [from, to].
std::vector<CarRecord> CarsFromProtocol(
    const ProtocolSnapshot &protocol, const QDate &lastDay, const QDate &from, const QDate &to);

// The same rows as CarsFromProtocol, as only what the figures read.
std::vector<CarTimes> TimesFromProtocol(const ProtocolTable &table, const QDate &lastDay);
std::vector<CarTimes> TimesFromProtocol(
    const ProtocolSnapshot &protocol, const QDate &lastDay, const QDate &from, const QDate &to);

