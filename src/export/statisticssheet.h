#pragma once

#include "automation.h"
#include "stats/statistics.h"

#include <QVariantList>

// The workbook's sheet "Statistik": the per-hour figures of the protocol's cars as numbers a
// spreadsheet can add up, and a chart of them.
namespace StatisticsSheet {

// Stunde, Fahrzeuge, Im Ziel, Anteil im Ziel, then the total time's Durchschnitt, Median,
// 90. Perzentil, Längste, the Ziel, and what was not counted and why.
constexpr int kColumns = 10;
// The columns up to the Ziel hold times.
constexpr int kTimeColumns = 9;

// A duration as a spreadsheet time value (a fraction of a day), in whole seconds truncated as the
// protocol and the statistics window show it, so that the sheet reads as they do.
double TimeValue(qint64 ms);

// The header, one row per hour from the first to the last one with cars (hours between them
// without cars included), and a last row "Gesamt" of all the cars. Counts and shares are numbers,
// durations time values; a duration that nobody had is an empty cell. With the cars of more than
// one day (`days`, see Statistics::SummarizeByDay) each day is a block of its own before the last
// row: its date, its hours and "Gesamt" with its date.
// A last column tells what each row's figures leave out and why; "auffällig" on a day's or the
// whole's row when more than conspicuousShare of its cars were left out.
QList<QVariantList> Rows(const Statistics::Summary &summary,
    const std::vector<Statistics::DaySummary> &days = {},
    double conspicuousShare = FigureSettings().conspicuousShare);

// The rows and where they go: which are bold, and the hour rows (1-based) each chart shows.
struct SheetLayout
{
    struct Chart
    {
        int firstRow = 0;
        int lastRow = 0;
        QString title;
        qint64 targetMs = 0;
    };
    QList<QVariantList> rows;
    std::vector<int> boldRows;
    std::vector<Chart> charts;
};
SheetLayout Layout(const Statistics::Summary &summary,
    const std::vector<Statistics::DaySummary> &days = {},
    double conspicuousShare = FigureSettings().conspicuousShare);

// Adds the sheet after `after` through the spreadsheet's automation object: the rows, their
// formats ("[m]:ss" for durations, so that sums over an hour read right), and a column chart of
// the hours' average and 90th percentile with the target as a line, one for each day.
void Add(AutomationObject &workbook, const AutomationRef &after,
    const Statistics::Summary &summary, const std::vector<Statistics::DaySummary> &days = {},
    double conspicuousShare = FigureSettings().conspicuousShare);

} // namespace StatisticsSheet
