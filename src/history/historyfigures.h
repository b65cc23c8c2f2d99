#pragma once

#include "stats/cartimes.h"

#include <QDate>

#include <vector>

class SqliteConnection;

namespace HistoryFigures {

// The cars of the days [from, to] as only what the figures read, but those of exceptProtocolId
// and of staged protocols (see CarHistory::timesBetween). Empty with the connection's error set
// on a failure.
std::vector<CarTimes> timesBetween(
    SqliteConnection &db, const QDate &from, const QDate &to, qint64 exceptProtocolId);

} // namespace HistoryFigures
