#pragma once

#include "core/carrecord.h"

class SqliteStatement;

// What every part of the SQLite history agrees on: the states of a stored protocol and the SQL
// of the figures' rules.
namespace HistorySql {

// A protocol's state as stored (staged: a load's cars, stored before the load is adopted).
constexpr int kCurrent = 0;
constexpr int kArchived = 1;
constexpr int kStaged = 2;

// The figures' rules (see FigureRules in the core), as SQL over a car `c`: which cars count
// (served, loaded or imported, finished, not deleted; the numbers are CarState's), and a total
// within its target when its whole seconds do not exceed the target's. SQLite truncates integer
// division as C++ does. A duration counts by its whole seconds (x / 1000 * 1000), as
// FigureRules::CountedMs.
constexpr char kCountsInFigures[]
    = "(c.deleted = 0 AND c.total_ms IS NOT NULL AND c.state IN (1, 2, 3))";
constexpr char kWithinTarget[] = "(c.total_ms / 1000 <= c.target_ms / 1000)";
// The outbox fills unless the site has no central database to send it to; the switch is in
// the store, so that every connection (the window's, a load's, a restore's) obeys it.
constexpr char kOutboxOpen[] = "NOT EXISTS (SELECT 1 FROM meta WHERE key = 'outbox_closed')";

// A car `c` with its protocol `p`, as carAt() reads it.
constexpr char kCarColumns[]
    = "c.id, c.protocol_id, c.deleted, c.nr, c.start, c.reach, c.leave, c.time1, c.time2, "
      "c.total, c.ordered_at, c.time1_ms, c.time2_ms, c.total_ms, c.target_ms, p.day, p.site, "
      "p.lane, c.state, c.business_day, c.time1_target_ms, c.time2_target_ms, "
      "c.removal_reason, c.removal_note, c.removed_at";

// The columns of kCarColumns, read from `first` on.
CarRecord carAt(const SqliteStatement &query, int first);

} // namespace HistorySql
