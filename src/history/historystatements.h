#pragma once

#include "carhistory.h"
#include "sqliteconnection.h"

// The writes' statements, prepared once per connection: an event's commit then only binds and
// steps.
struct HistoryStatements
{
    // A large load's cars go in several to a statement: SQLite's work for each statement costs
    // about as much as a car's.
    static constexpr int kCarsPerInsert = 16;
    static constexpr int kValuesPerCar = 17;

    // The statement that failed, or nullptr.
    SqliteStatement *prepare(sqlite3 *db);

    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement insertCar;
    SqliteStatement insertCars;
    SqliteStatement updateCar;
    SqliteStatement eraseCar;
    SqliteStatement noteRemoval;
    SqliteStatement enqueue;
    SqliteStatement enqueueRun;
    SqliteStatement noteApplied;
    SqliteStatement currentId;
    SqliteStatement protocolById;
    SqliteStatement insertProtocol;
    SqliteStatement closing;
    SqliteStatement archive;
    SqliteStatement dropProtocol;
};

// A car's 16 values from `base` + 1 on, in the order of the car statements (insertCar,
// insertCars, updateCar), then `last` (its protocol when inserted, its id when updated).
void bindCar(SqliteStatement &query, int base, const HistoryChange::Write &write, qint64 last);
