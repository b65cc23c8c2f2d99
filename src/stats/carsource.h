#pragma once

#include "core/carrecord.h"

#include <QDate>

#include <functional>
#include <vector>

class ProtocolTable;

// Where the statistics get their cars: the cars whose day lies in [from, to].
class CarSource
{
public:
    virtual ~CarSource() = default;
    virtual std::vector<CarRecord> cars(const QDate &from, const QDate &to) const = 0;
    // Why the last cars() could not deliver the cars (German, for the window); empty when it did.
    virtual QString lastProblem() const { return QString(); }
};

// The protocol on screen as today's cars; see CarsFromProtocol.
class ProtocolCarSource final : public CarSource
{
public:
    using Today = std::function<QDate()>;
    explicit ProtocolCarSource(const ProtocolTable *table, Today today = {});
    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override;

private:
    const ProtocolTable *m_table;
    Today m_today;
};

// The protocol's rows as cars. The protocol knows clock times, not days: its last row is taken
// to be on lastDay, and each time the start clock runs backwards by more than an hour from one
// row to the next (a protocol kept over midnight), the rows before lie a day earlier. Each car's
// day is the day it ordered, since the protocol keeps no day of its own. Durations
// are the cells read with ParseDuration; a blank cell is not measured. The target of every car
// is the protocol's target caption, the one its red rows compare against. Blank rows are left out.
std::vector<CarRecord> CarsFromProtocol(const ProtocolTable &table, const QDate &lastDay);

// The clock time of a Start cell ("14:03:27", also "2:03:27 PM"); invalid when unreadable.
QTime ClockTimeFromText(const QString &text);
