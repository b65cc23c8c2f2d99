/*
 * Turns a finished Statistics::Summary into three charts: total time per hour, distribution of the
 * total times, and cars per day with their mean. Each chart function walks the summary once,
 * filling the series and the category labels together while tracking the largest value, then
 * builds the axes from that maximum and attaches the series. Durations are plotted in minutes but
 * labelled m:ss, so every duration series and its axis must go through minutes(). CountAxisScale()
 * and DurationAxisMarks() choose round steps by arithmetic alone, without needing a chart.
 */
#include "statisticscharts.h"

#include "core/timebase.h"
#include "startup.h"
#include "stats/figurestable.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QLineSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QValueAxis>

using namespace Statistics;

namespace {

// kOver also colours the target line and the share over the target, so red means "over the target"
// in all three charts.
const QColor kWithin(60, 160, 60);
const QColor kOver(220, 40, 40);
const QColor kMean(80, 120, 200);
const QColor kP90(150, 170, 220);

// The unit of every duration on a chart: 90000 ms becomes 1.5.
double minutes(qint64 ms)
{
    return double(ms) / 60000.0;
}

// The chart has no parent; it belongs to the caller.
QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

QValueAxis *percentAxis(const QString &title)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, 100);
    // Six ticks from 0 to 100 fall on 0, 20, 40, 60, 80 and 100, whole numbers that "%d" shows
    // exactly.
    axis->setTickCount(6);
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

// Whole cars: a tick at every step, no fractions to be rounded into repeated labels.
QValueAxis *countAxis(const QString &title, int most)
{
    const StatisticsCharts::CountScale scale = StatisticsCharts::CountAxisScale(most);
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, scale.max);
    // max is a multiple of step, so the division is exact: 40 in steps of 5 gives 9 ticks,
    // counting the one at 0.
    axis->setTickCount(scale.max / scale.step + 1);
    axis->setMinorTickCount(0);
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

// Minutes as the series hold them, named in m:ss like every duration in the tables.
QCategoryAxis *durationAxis(const QString &title, qint64 longestMs)
{
    auto *axis = new QCategoryAxis;
    axis->setTitleText(title);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(0);
    // A tenth above the longest, so that no bar or line runs into the chart's top.
    const std::vector<StatisticsCharts::DurationMark> marks
        = StatisticsCharts::DurationAxisMarks(longestMs + longestMs / 10);
    for (const StatisticsCharts::DurationMark &mark : marks) {
        axis->append(mark.label, minutes(mark.ms));
    }
    // There is at least one mark, so back() is valid. Ending the axis on the last mark gives its
    // top a label.
    axis->setRange(0, minutes(marks.back().ms));
    return axis;
}

// A horizontal line across all categories.
QLineSeries *targetLine(qint64 targetMs, int categories)
{
    auto *line = new QLineSeries;
    line->setName(QCoreApplication::translate("StatisticsCharts", "Ziel %1")
                      .arg(FormatDuration(DurationMs(targetMs))));
    QPen pen(kOver);
    pen.setWidth(2);
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    // Category n is centred on the value n and reaches half a unit to each side, so three
    // categories span -0.5 to 2.5.
    line->append(-0.5, minutes(targetMs));
    line->append(categories - 0.5, minutes(targetMs));
    return line;
}

// The order matters: a series can be attached only to axes of a chart it already belongs to, so
// callers add both axes to the chart first. The chart then owns series and axes.
void attach(QChart *chart, QAbstractSeries *series, QAbstractAxis *x, QAbstractAxis *y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

} // namespace

namespace StatisticsCharts {

// Tries the steps 1, 2, 5, 10, 20, 50 and so on, and takes the first that covers the count in at
// most 8 steps. For 37 cars, step 1 needs 37 and step 2 needs 19, but step 5 needs 8, so the axis
// runs to 40.
CountScale CountAxisScale(int most)
{
    const int steps[] = { 1, 2, 5 };
    for (int factor = 1;; factor *= 10) {
        for (int step : steps) {
            const int s = step * factor;
            // Rounds up, so the highest bar fits. With no cars it still gives one step, because an
            // axis from 0 to 0 could not be drawn.
            const int count = qMax(1, (most + s - 1) / s);
            if (count <= 8) {
                return { count * s, s };
            }
        }
    }
}

std::vector<DurationMark> DurationAxisMarks(qint64 longestMs)
{
    constexpr qint64 kSteps[]
        = { 10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000, 3600000 };
    // At least 1 ms, so that a length of zero still yields one mark.
    const qint64 longest = qMax<qint64>(longestMs, 1);
    // Stays in force when even hourly steps need more than 8 marks; a longer axis simply gets more
    // of them.
    qint64 step = kSteps[std::size(kSteps) - 1];
    for (qint64 s : kSteps) {
        // For 198000 ms, 10 s steps would need 20 marks and 15 s steps 14, but 30 s steps need 7,
        // so the marks run from 0:30 to 3:30.
        if ((longest + s - 1) / s <= 8) {
            step = s;
            break;
        }
    }
    std::vector<DurationMark> marks;
    // Starts at the first step, not at zero, and stops with the first multiple that reaches the
    // longest duration.
    for (qint64 ms = step; ms < longest + step; ms += step) {
        marks.push_back({ ms, FormatDuration(DurationMs(ms)) });
    }
    return marks;
}

QChart *HourChart(const Summary &summary)
{
    QChart *chart
        = newChart(QCoreApplication::translate("StatisticsCharts", "Gesamtzeit pro Stunde"));
    const HourRange range = HoursWithCars(summary.hours);
    auto *mean = new QBarSet(QCoreApplication::translate("StatisticsCharts", "Durchschnitt"));
    mean->setColor(kMean);
    auto *p90 = new QBarSet(QCoreApplication::translate("StatisticsCharts", "90. Perzentil"));
    p90->setColor(kP90);
    auto *share = new QLineSeries;
    share->setName(QCoreApplication::translate("StatisticsCharts", "Über dem Ziel (%)"));
    share->setPointsVisible(true);
    share->setPen(QPen(kOver, 2));
    QStringList categories;
    // Starting from the target keeps its line on the chart even when all cars were faster.
    qint64 longest = summary.targetMs;
    for (int h = range.first; h <= range.last; ++h) {
        const GroupFigures &g = summary.hours[size_t(h)];
        const DurationFigures &total = g.of(Measure::Total);
        // Both bar sets get a value for every hour in the range, also for one without cars;
        // leaving one out would shift the later bars under the wrong hour.
        categories << QString::number(h);
        *mean << minutes(total.meanMs);
        *p90 << minutes(total.p90Ms);
        longest = std::max(longest, total.p90Ms);
        // An hour without finished cars gets no point, since any percentage would be made up. The
        // x value counts from the first hour shown: with a range from 6, hour 9 sits at 3.
        if (g.finishedCars > 0) {
            share->append(h - range.first, 100.0 * (1.0 - g.shareWithinTarget()));
        }
    }
    auto *bars = new QBarSeries;
    bars->append(mean);
    bars->append(p90);

    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(QCoreApplication::translate("StatisticsCharts", "Stunde"));
    chart->addAxis(x, Qt::AlignBottom);
    QCategoryAxis *y = durationAxis(
        QCoreApplication::translate("StatisticsCharts", "Gesamtzeit (m:ss)"), longest);
    chart->addAxis(y, Qt::AlignLeft);
    QValueAxis *percent
        = percentAxis(QCoreApplication::translate("StatisticsCharts", "% über dem Ziel"));
    chart->addAxis(percent, Qt::AlignRight);
    attach(chart, bars, x, y);
    attach(chart, targetLine(summary.targetMs, int(categories.size())), x, y);
    // Goes with the right-hand axis, because percentages on the minutes axis would be far out of
    // scale.
    attach(chart, share, x, percent);
    if (categories.isEmpty()) {
        chart->setTitle(QCoreApplication::translate(
            "StatisticsCharts", "Gesamtzeit pro Stunde: keine Fahrzeuge"));
    }
    return chart;
}

QChart *HistogramChart(const Summary &summary)
{
    QChart *chart
        = newChart(QCoreApplication::translate("StatisticsCharts", "Verteilung der Gesamtzeiten"));
    auto *within = new QBarSet(QCoreApplication::translate("StatisticsCharts", "Im Ziel"));
    within->setColor(kWithin);
    auto *over = new QBarSet(QCoreApplication::translate("StatisticsCharts", "Über dem Ziel"));
    over->setColor(kOver);
    QStringList categories;
    int most = 1;
    for (size_t i = 0; i < summary.histogram.size(); ++i) {
        const HistogramBin &bin = summary.histogram[i];
        // The last bin has no upper end, so its label gets "≥" before its lower bound.
        const bool last = i + 1 == size_t(kHistogramBins);
        categories << (last ? QStringLiteral("≥") : QString())
                + FormatDuration(DurationMs(bin.fromMs));
        *within << bin.within;
        *over << bin.over;
        // The two parts are stacked, so the axis must hold their sum and not just the larger one.
        most = std::max(most, bin.within + bin.over);
    }
    auto *bars = new QStackedBarSeries;
    bars->setBarWidth(0.9);
    bars->append(within);
    bars->append(over);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(QCoreApplication::translate("StatisticsCharts", "Gesamtzeit ab (m:ss)"));
    // Many labels would overlap side by side, so beyond 12 they are slanted.
    x->setLabelsAngle(categories.size() > 12 ? -60 : 0);
    chart->addAxis(x, Qt::AlignBottom);
    QValueAxis *y = countAxis(QCoreApplication::translate("StatisticsCharts", "Fahrzeuge"), most);
    chart->addAxis(y, Qt::AlignLeft);
    attach(chart, bars, x, y);
    return chart;
}

QChart *DayChart(const Summary &summary)
{
    QChart *chart = newChart(
        QCoreApplication::translate("StatisticsCharts", "Fahrzeuge und Durchschnitt pro Tag"));
    auto *within = new QBarSet(QCoreApplication::translate("StatisticsCharts", "Im Ziel"));
    within->setColor(kWithin);
    auto *over = new QBarSet(QCoreApplication::translate("StatisticsCharts", "Über dem Ziel"));
    over->setColor(kOver);
    auto *mean = new QLineSeries;
    mean->setName(QCoreApplication::translate("StatisticsCharts", "Durchschnitt"));
    mean->setPointsVisible(true);
    mean->setPen(QPen(kMean, 2));
    QStringList categories;
    int most = 1;
    qint64 longest = summary.targetMs;
    // The weekday names follow the language of the texts, not the system's locale, which may
    // differ.
    const QLocale names = TextLocale();
    for (size_t i = 0; i < summary.days.size(); ++i) {
        const DayFigures &day = summary.days[i];
        categories << names.toString(day.day, QStringLiteral("ddd dd.MM."));
        *within << day.figures.withinTarget;
        *over << day.figures.finishedCars - day.figures.withinTarget;
        // Within and over add up to the finished cars, so that number is the height of the day's
        // stack.
        most = std::max(most, day.figures.finishedCars);
        const DurationFigures &total = day.figures.of(Measure::Total);
        // A day without totals gets no point, and the line runs straight on to the next day that
        // has one. Using the day's index as x keeps the points above their bars.
        if (total.count > 0) {
            mean->append(double(i), minutes(total.meanMs));
            longest = std::max(longest, total.meanMs);
        }
    }
    auto *bars = new QStackedBarSeries;
    bars->append(within);
    bars->append(over);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsAngle(categories.size() > 10 ? -60 : 0);
    chart->addAxis(x, Qt::AlignBottom);
    QValueAxis *y = countAxis(QCoreApplication::translate("StatisticsCharts", "Fahrzeuge"), most);
    chart->addAxis(y, Qt::AlignLeft);
    QCategoryAxis *time = durationAxis(
        QCoreApplication::translate("StatisticsCharts", "Durchschnitt (m:ss)"), longest);
    chart->addAxis(time, Qt::AlignRight);
    attach(chart, bars, x, y);
    attach(chart, mean, x, time);
    // The target is a duration, so it belongs to the right-hand time axis; against the car counts
    // its height would mean nothing.
    attach(chart, targetLine(summary.targetMs, int(categories.size())), x, time);
    return chart;
}

} // namespace StatisticsCharts
