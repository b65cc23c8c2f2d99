#pragma once

#include "stats/statistics.h"

#include <QString>

#include <vector>

class QChart;

// The charts of the statistics window, built anew for each summary; the caller owns them.
namespace StatisticsCharts {

// An axis of car counts: whole numbers only, with at most eight steps up to max.
struct CountScale
{
    int max = 1;
    int step = 1;
};
CountScale CountAxisScale(int most);

// An axis of durations: the marks at whole steps (10 s to an hour) up to at least longestMs, at
// most eight of them, each named "m:ss" as the tables name durations.
struct DurationMark
{
    qint64 ms = 0;
    QString label;
};
std::vector<DurationMark> DurationAxisMarks(qint64 longestMs);

// Per hour: average and 90th percentile of the total time as bars against the target line, and
// the share over the target on its own axis.
QChart *HourChart(const Statistics::Summary &summary);
// Finished cars by total time in half minutes, within and over the target stacked.
QChart *HistogramChart(const Statistics::Summary &summary);
// Per day: cars within and over the target stacked, the average total time on its own axis.
QChart *DayChart(const Statistics::Summary &summary);

} // namespace StatisticsCharts
