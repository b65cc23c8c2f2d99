#pragma once

#include "core/timebase.h"
#include "protocol/protocoltable.h"

#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <vector>

// A protocol of working days as a drive-through has them: about 1,500 cars a day between 6:00
// and 23:00, busiest at lunch and in the evening, when the service is slower too; against the
// 2:30 target about four cars in five are over it. The rows run day after day, so the clock
// times go round the clock many times in a large protocol. The same seed gives the same rows.
inline void FillRealisticProtocol(ProtocolTable &table, int rows, quint32 seed = 20261217)
{
    constexpr int kCarsPerDay = 1500;
    QRandomGenerator random(seed);
    auto clock
        = [](int s) { return QTime(0, 0).addSecs(s % 86400).toString(QStringLiteral("HH:mm:ss")); };
    table.setUpHeader();
    ProtocolCells cells;
    cells.reserve(size_t(rows));
    std::vector<int> day;
    for (int done = 0; done < rows;) {
        const int cars = std::min(kCarsPerDay, rows - done);
        day.clear();
        for (int n = 0; n < cars; ++n) {
            const double u = random.generateDouble();
            const int minute = u < 0.4 ? 6 * 60 + int(random.bounded(17 * 60))
                : u < 0.7              ? 11 * 60 + 30 + int(random.bounded(150))
                                       : 17 * 60 + int(random.bounded(180));
            day.push_back(minute * 60 + int(random.bounded(60)));
        }
        std::sort(day.begin(), day.end());
        for (int start : day) {
            const int minute = start / 60;
            const bool rush = (minute >= 12 * 60 && minute < 13 * 60 + 30) || minute >= 18 * 60;
            const int time1 = 50 + int(random.bounded(rush ? 150 : 110));
            const int time2 = 38 + int(random.bounded(rush ? 110 : 80));
            const ProtocolTable::Row texts { QString::number(done + 1), clock(start),
                clock(start + time1), clock(start + time1 + time2), FormatDuration(time1 * 1000),
                FormatDuration(time2 * 1000), FormatDuration((time1 + time2) * 1000) };
            ProtocolCells::RowCells row;
            for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
                row[size_t(c)] = cells.intern(c, texts[size_t(c)]);
            }
            cells.append(row);
            ++done;
        }
    }
    table.replaceDataRows(std::move(cells));
}
