#pragma once

#include "core/timebase.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>
#include <QTime>

// A protocol of a car every 20 s around the clock, each with its own times. The rows go into
// the table's compact cells one by one, as a load puts them, so that the table costs what it
// costs in the program and the peak memory of a benchmark is its own.
inline void FillProtocol(ProtocolTable &table, int rows)
{
    table.setUpHeader();
    ProtocolCells cells;
    cells.reserve(size_t(rows));
    auto clock
        = [](int s) { return QTime(0, 0).addSecs(s % 86400).toString(QStringLiteral("HH:mm:ss")); };
    for (int r = 0; r < rows; ++r) {
        const int start = r * 20;
        const int time1 = 20 + r % 97;
        const int time2 = 15 + r % 61;
        const ProtocolTable::Row texts { QString::number(r + 1), clock(start), clock(start + time1),
            clock(start + time1 + time2), FormatDuration(time1 * 1000),
            FormatDuration(time2 * 1000), FormatDuration((time1 + time2) * 1000) };
        ProtocolCells::RowCells row;
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            row[size_t(c)] = cells.intern(c, texts[size_t(c)]);
        }
        cells.append(row);
    }
    table.replaceDataRows(std::move(cells));
}

// Such a protocol saved in the folder; returns its path.
inline QString SavedProtocol(const QTemporaryDir &dir, int rows)
{
    ProtocolTable table;
    FillProtocol(table, rows);
    const QString path = dir.filePath(QStringLiteral("p.txt"));
    SaveProtocol(table, path);
    return path;
}
