// Statistics of a day and of a year of one lane, and the paint time of the charts on resize.
// Each measures what the user waits for; the protocol's and the history's figures are the
// worker's whole refresh, from the source's rows to the figures on show.

#include "app/statisticscharts.h"
#include "benchtables.h"
#include "generatedhistory.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"
#include "stats/statistics.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Cars spread over the opening hours of consecutive days, with totals around two minutes.
std::vector<CarTimes> GeneratedCars(int count, int days)
{
    std::vector<CarRecord> cars(static_cast<size_t>(count));
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const QDate first(2026, 1, 1);
    for (int i = 0; i < count; ++i) {
        CarRecord &c = cars[size_t(i)];
        c.day = first.addDays(qint64(i) * days / count);
        const int second = 6 * 3600 + int(next() % (17 * 3600));
        c.orderedAt = QDateTime(c.day, QTime(0, 0).addSecs(second));
        c.time1Ms = 30000 + next() % 90000;
        c.time2Ms = 15000 + next() % 60000;
        c.totalMs = c.time1Ms + c.time2Ms;
        c.targetMs = 150000;
        // Served here: a car in no state the figures count would be left out of them all.
        c.state = CarState::Served;
        c.businessDay = c.day;
    }
    return TimesOf(cars);
}

// The figures alone.
void BM_StatisticsOfOneDay(benchmark::State &state)
{
    const std::vector<CarTimes> cars = GeneratedCars(1500, 1);
    const Dayparts parts = Dayparts::Defaults();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Statistics::Summarize(cars, parts, 150000));
    }
}
// CPU time is the whole process's: the figures of many cars use a second thread.
BENCHMARK(BM_StatisticsOfOneDay)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_StatisticsOfAYear(benchmark::State &state)
{
    const std::vector<CarTimes> cars = GeneratedCars(500000, 365);
    const Dayparts parts = Dayparts::Defaults();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Statistics::Summarize(cars, parts, 150000));
    }
}
BENCHMARK(BM_StatisticsOfAYear)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What the statistics window's thread does for a refresh: the protocol's snapshot, taken when
// the source makes its query. The rest runs on a worker.
void BM_WindowThreadPerRefresh(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    const ProtocolCarSource source(&table, [] { return QDate(2026, 12, 15); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.timesQuery(QDate(2026, 1, 1), QDate(2026, 12, 15)));
    }
}
BENCHMARK(BM_WindowThreadPerRefresh)->Arg(1500)->Arg(500000)->Unit(benchmark::kMillisecond);

// What the worker does for a refresh of the protocol's cars: gathering them and their figures.
void BM_ProtocolFigures(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    const ProtocolCarSource source(&table, [] { return QDate(2026, 12, 15); });
    const Dayparts parts = Dayparts::Defaults();
    for (auto _ : state) {
        state.PauseTiming();
        TimesQuery query = source.timesQuery(QDate(2026, 1, 1), QDate(2026, 12, 15));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Statistics::Summarize(query(), parts, 150000));
    }
}
BENCHMARK(BM_ProtocolFigures)
    ->Arg(1500)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A year of one lane in a history file made afresh in a temporary folder: 365 archived days of
// 1,370 cars (500,050) and today's protocol, current and left out as the window leaves it to
// the grid. Made once for the benchmarks that read it.
struct YearOfHistory
{
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("history.sqlite"));
    QDate last { 2026, 12, 15 };
    qint64 current = 0;
    QString error;

    // markedPerMille: the cars left out of the figures (30: 3 %, as on a site that marks them).
    static const YearOfHistory &Get(int markedPerMille)
    {
        static const YearOfHistory plain(0);
        static const YearOfHistory marked(30);
        return markedPerMille == 0 ? plain : marked;
    }

private:
    explicit YearOfHistory(int markedPerMille)
    {
        // LANETIMER_BENCH_YEARS names a folder that keeps the generated years for later runs (and
        // for a profiler, which would otherwise see mostly the generation).
        const QString kept = qEnvironmentVariable("LANETIMER_BENCH_YEARS");
        if (!kept.isEmpty()) {
            file = QDir(kept).filePath(QStringLiteral("year-%1.sqlite").arg(markedPerMille));
        }
        const bool generated = QFile::exists(file);
        SqliteCarHistory history(file);
        if (!history.open()
            || (!generated && !WriteGeneratedHistory(history, last, 366, 1370, markedPerMille))) {
            error = describe(history.error());
            return;
        }
        current = history.currentProtocol(last)->id;
    }
};

// What the worker does for a year of one lane from the history: a connection of its own, the
// range query and the figures.
void BM_HistoryFigures(benchmark::State &state)
{
    const YearOfHistory &year = YearOfHistory::Get(int(state.range(1)));
    if (!year.error.isEmpty()) {
        state.SkipWithError(qPrintable(year.error));
        return;
    }
    const bool figures = state.range(0) != 0;
    const Dayparts parts = Dayparts::Defaults();
    size_t cars = 0;
    for (auto _ : state) {
        SqliteCarHistory reader(year.file);
        reader.open();
        const std::vector<CarTimes> times
            = reader.timesBetween(year.last.addDays(-365), year.last, year.current);
        cars = times.size();
        if (figures) {
            benchmark::DoNotOptimize(Statistics::Summarize(times, parts, 150000));
        }
    }
    state.counters["cars"] = double(cars);
}
// First 1: the whole refresh; 0: the connection and the range query alone. Second: the cars per
// thousand that the figures leave out.
BENCHMARK(BM_HistoryFigures)
    ->Args({ 1, 0 })
    ->Args({ 1, 30 })
    ->Args({ 0, 0 })
    ->Args({ 0, 30 })
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One resize and full repaint of a chart view, alternating between two window sizes.
void BM_ChartPaintOnResize(benchmark::State &state)
{
    const std::vector<CarTimes> cars = GeneratedCars(1500, 1);
    const Statistics::Summary summary = Statistics::Summarize(cars, Dayparts::Defaults(), 150000);
    QChartView view;
    const int chart = int(state.range(0));
    view.setChart(chart == 0 ? StatisticsCharts::HourChart(summary)
                             : StatisticsCharts::HistogramChart(summary));
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(780, 480);
    view.show();
    QCoreApplication::processEvents();
    bool large = false;
    for (auto _ : state) {
        large = !large;
        view.resize(large ? QSize(1180, 760) : QSize(780, 480));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_ChartPaintOnResize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
