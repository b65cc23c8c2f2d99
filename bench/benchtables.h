#pragma once

#include "core/timebase.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>
#include <QTime>

// A protocol of a car every 20 s around the clock, each with its own times.
inline void FillProtocol(ProtocolTable &table, int rows)
{
    table.setUpHeader();
    std::vector<ProtocolTable::Row> data(static_cast<size_t>(rows));
    auto clock
        = [](int s) { return QTime(0, 0).addSecs(s % 86400).toString(QStringLiteral("HH:mm:ss")); };
    for (int r = 0; r < rows; ++r) {
        const int start = r * 20;
        const int time1 = 20 + r % 97;
        const int time2 = 15 + r % 61;
        data[size_t(r)] = { QString::number(r + 1), clock(start), clock(start + time1),
            clock(start + time1 + time2), FormatDuration(time1 * 1000),
            FormatDuration(time2 * 1000), FormatDuration((time1 + time2) * 1000) };
    }
    table.replaceDataRows(std::move(data));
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
