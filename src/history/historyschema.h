#pragma once

#include <QString>

#include <optional>

class SqliteConnection;

// The history's tables and how a file of an earlier version is brought up to date. The version
// is kept in the file's user_version; a file of a newer version, or one that is not a history,
// is refused and never written.
namespace HistorySchema {

// 2 names the car a stored car follows, 3 adds an index for the statistics, 4 each car's state
// and business day, 5 why and when the user removed a car.
constexpr int kVersion = 5;
// Marks the file as ours ("LNTH"), so that another program's database is not taken for one.
constexpr int kApplicationId = 0x4C4E5448;

// Reads what the file just opened is: its version (0 for an empty file), or nothing when it is
// refused (newer, another program's, cut off), with the connection's error set. Writes nothing.
std::optional<int> inspect(SqliteConnection &db, const QString &fileName);
// Makes the tables of a new file (version 0) or brings an older one up to date, in one
// transaction each.
bool bringUpToDate(SqliteConnection &db, int version);
// The store's id (see CarHistory::storeId()); nothing when it cannot be read.
std::optional<QString> storeId(SqliteConnection &db);

} // namespace HistorySchema
