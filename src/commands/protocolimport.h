#pragma once

#include "core/carrecord.h"
#include "protocol/protocolfile.h"

#include <QDate>

#include <vector>

// A row's cell texts as a car's (the total as it stands), its number read from them; nothing else
// is filled. Where a file's row becomes a car, its texts are read once, here.
CarRecord CarTextsOfRow(const ProtocolCells &cells, size_t row);

// The rows of a protocol file as cars of the day the user names for it: a file keeps clock times
// but no day. The first row is on firstDay; each time the start clock runs backwards by more than
// an hour from one row to the next (a protocol kept over midnight), the rows after it lie a day
// later. Each car's business day follows from its order by dayStartMinute (FigureRules); a row
// without a readable start time is taken to be on firstDay. Durations are read once here, an hour
// or more included; targetMs is the target the rows are measured against. Blank rows are left
// out. The cars are not stored (id 0) and carry the file's texts. A car whose total is shorter
// than minimumTotalMs is implausible (FigureRules::IsImplausible), as one timed here would be.
std::vector<CarRecord> CarsOfProtocolFile(const ProtocolCells &cells, const QDate &firstDay,
    int dayStartMinute, qint64 targetMs, qint64 minimumTotalMs = 0);
