#pragma once

#include "stats/statistics.h"

#include <QString>

class QChart;

// The charts of the statistics window, built anew for each summary; the caller owns them.
namespace StatisticsCharts {

// Per hour: average and 90th percentile of the total time as bars against the target line, and
// the share over the target on its own axis.
QChart *HourChart(const Statistics::Summary &summary);
// Finished cars by total time in half minutes, within and over the target stacked.
QChart *HistogramChart(const Statistics::Summary &summary);
// Per day: cars within and over the target stacked, the average total time on its own axis.
QChart *DayChart(const Statistics::Summary &summary);

} // namespace StatisticsCharts
