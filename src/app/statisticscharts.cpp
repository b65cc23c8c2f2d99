#include "statisticscharts.h"

#include "core/timebase.h"
#include "stats/figurestable.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QValueAxis>

using namespace Statistics;

namespace {

const QColor kWithin(60, 160, 60);
const QColor kOver(220, 40, 40);
const QColor kMean(80, 120, 200);
const QColor kP90(150, 170, 220);

double minutes(qint64 ms)
{
    return double(ms) / 60000.0;
}

QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

QValueAxis *valueAxis(const QString &title, double max, const QString &format)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, max);
    axis->setLabelFormat(format);
    axis->applyNiceNumbers();
    return axis;
}

// A horizontal line across all categories.
QLineSeries *targetLine(qint64 targetMs, int categories)
{
    auto *line = new QLineSeries;
    line->setName(QStringLiteral("Ziel %1").arg(FormatDuration(DurationMs(targetMs))));
    QPen pen(kOver);
    pen.setWidth(2);
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    line->append(-0.5, minutes(targetMs));
    line->append(categories - 0.5, minutes(targetMs));
    return line;
}

void attach(QChart *chart, QAbstractSeries *series, QAbstractAxis *x, QAbstractAxis *y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

} // namespace

namespace StatisticsCharts {

QChart *HourChart(const Summary &summary)
{
    QChart *chart = newChart(QStringLiteral("Gesamtzeit pro Stunde"));
    const HourRange range = HoursWithCars(summary.hours);
    auto *mean = new QBarSet(QStringLiteral("Durchschnitt"));
    mean->setColor(kMean);
    auto *p90 = new QBarSet(QStringLiteral("90. Perzentil"));
    p90->setColor(kP90);
    auto *share = new QLineSeries;
    share->setName(QStringLiteral("Über dem Ziel (%)"));
    share->setPointsVisible(true);
    share->setPen(QPen(kOver, 2));
    QStringList categories;
    double longest = minutes(summary.targetMs);
    for (int h = range.first; h <= range.last; ++h) {
        const GroupFigures &g = summary.hours[size_t(h)];
        const DurationFigures &total = g.of(Measure::Total);
        categories << QString::number(h);
        *mean << minutes(total.meanMs);
        *p90 << minutes(total.p90Ms);
        longest = std::max(longest, minutes(total.p90Ms));
        if (g.finishedCars > 0) {
            share->append(h - range.first, 100.0 * (1.0 - g.shareWithinTarget()));
        }
    }
    auto *bars = new QBarSeries;
    bars->append(mean);
    bars->append(p90);

    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(QStringLiteral("Stunde"));
    chart->addAxis(x, Qt::AlignBottom);
    QValueAxis *y = valueAxis(QStringLiteral("Minuten"), longest * 1.1, QStringLiteral("%.1f"));
    chart->addAxis(y, Qt::AlignLeft);
    QValueAxis *percent = valueAxis(QStringLiteral("% über dem Ziel"), 100, QStringLiteral("%d"));
    chart->addAxis(percent, Qt::AlignRight);
    attach(chart, bars, x, y);
    attach(chart, targetLine(summary.targetMs, int(categories.size())), x, y);
    attach(chart, share, x, percent);
    if (categories.isEmpty()) {
        chart->setTitle(QStringLiteral("Gesamtzeit pro Stunde: keine Fahrzeuge"));
    }
    return chart;
}

QChart *HistogramChart(const Summary &summary)
{
    QChart *chart = newChart(QStringLiteral("Verteilung der Gesamtzeiten"));
    auto *within = new QBarSet(QStringLiteral("Im Ziel"));
    within->setColor(kWithin);
    auto *over = new QBarSet(QStringLiteral("Über dem Ziel"));
    over->setColor(kOver);
    QStringList categories;
    int most = 1;
    for (size_t i = 0; i < summary.histogram.size(); ++i) {
        const HistogramBin &bin = summary.histogram[i];
        const bool last = i + 1 == size_t(kHistogramBins);
        categories << (last ? QStringLiteral("≥") : QString())
                + FormatDuration(DurationMs(bin.fromMs));
        *within << bin.within;
        *over << bin.over;
        most = std::max(most, bin.within + bin.over);
    }
    auto *bars = new QStackedBarSeries;
    bars->setBarWidth(0.9);
    bars->append(within);
    bars->append(over);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(QStringLiteral("Gesamtzeit ab (m:ss)"));
    x->setLabelsAngle(categories.size() > 12 ? -60 : 0);
    chart->addAxis(x, Qt::AlignBottom);
    QValueAxis *y = valueAxis(QStringLiteral("Fahrzeuge"), most * 1.1, QStringLiteral("%d"));
    chart->addAxis(y, Qt::AlignLeft);
    attach(chart, bars, x, y);
    return chart;
}

QChart *DayChart(const Summary &summary)
{
    QChart *chart = newChart(QStringLiteral("Fahrzeuge und Durchschnitt pro Tag"));
    auto *within = new QBarSet(QStringLiteral("Im Ziel"));
    within->setColor(kWithin);
    auto *over = new QBarSet(QStringLiteral("Über dem Ziel"));
    over->setColor(kOver);
    auto *mean = new QLineSeries;
    mean->setName(QStringLiteral("Durchschnitt (Minuten)"));
    mean->setPointsVisible(true);
    mean->setPen(QPen(kMean, 2));
    QStringList categories;
    int most = 1;
    double longest = minutes(summary.targetMs);
    const QLocale german(QLocale::German, QLocale::Germany);
    for (size_t i = 0; i < summary.days.size(); ++i) {
        const DayFigures &day = summary.days[i];
        categories << german.toString(day.day, QStringLiteral("ddd dd.MM."));
        *within << day.figures.withinTarget;
        *over << day.figures.finishedCars - day.figures.withinTarget;
        most = std::max(most, day.figures.finishedCars);
        const DurationFigures &total = day.figures.of(Measure::Total);
        if (total.count > 0) {
            mean->append(double(i), minutes(total.meanMs));
            longest = std::max(longest, minutes(total.meanMs));
        }
    }
    auto *bars = new QStackedBarSeries;
    bars->append(within);
    bars->append(over);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsAngle(categories.size() > 10 ? -60 : 0);
    chart->addAxis(x, Qt::AlignBottom);
    QValueAxis *y = valueAxis(QStringLiteral("Fahrzeuge"), most * 1.1, QStringLiteral("%d"));
    chart->addAxis(y, Qt::AlignLeft);
    QValueAxis *time = valueAxis(QStringLiteral("Minuten"), longest * 1.2, QStringLiteral("%.1f"));
    chart->addAxis(time, Qt::AlignRight);
    attach(chart, bars, x, y);
    attach(chart, mean, x, time);
    attach(chart, targetLine(summary.targetMs, int(categories.size())), x, time);
    return chart;
}

} // namespace StatisticsCharts
