// Statistics of a day and of a year of one lane, and the paint time of the charts on resize.

#include "app/statisticscharts.h"
#include "benchtables.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"
#include "stats/statistics.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

// Cars spread over the opening hours of consecutive days, with totals around two minutes.
std::vector<CarRecord> GeneratedCars(int count, int days)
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
    }
    return cars;
}

void BM_StatisticsOfOneDay(benchmark::State &state)
{
    const std::vector<CarRecord> cars = GeneratedCars(1500, 1);
    const Dayparts parts = Dayparts::Defaults();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Statistics::Summarize(cars, parts, 150000));
    }
}
BENCHMARK(BM_StatisticsOfOneDay)->Unit(benchmark::kMillisecond);

void BM_StatisticsOfAYear(benchmark::State &state)
{
    const std::vector<CarRecord> cars = GeneratedCars(500000, 365);
    const Dayparts parts = Dayparts::Defaults();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Statistics::Summarize(cars, parts, 150000));
    }
}
BENCHMARK(BM_StatisticsOfAYear)->Unit(benchmark::kMillisecond);

// "Today" from the protocol on screen: a day's rows read into cars.
void BM_CarsOfTheProtocol(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CarsFromProtocol(table, QDate(2026, 12, 15)));
    }
}
BENCHMARK(BM_CarsOfTheProtocol)->Arg(1500)->Arg(500000)->Unit(benchmark::kMillisecond);

// What the statistics window's thread does for a refresh: the protocol's snapshot, taken when
// the source makes its query. The rest runs on a worker.
void BM_WindowThreadPerRefresh(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    const ProtocolCarSource source(&table, [] { return QDate(2026, 12, 15); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.query(QDate(2026, 1, 1), QDate(2026, 12, 15)));
    }
}
BENCHMARK(BM_WindowThreadPerRefresh)->Arg(1500)->Arg(500000)->Unit(benchmark::kMillisecond);

// What the worker does for a refresh of the protocol's cars: gathering them and their figures.
void BM_WorkerPerRefresh(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    const ProtocolCarSource source(&table, [] { return QDate(2026, 12, 15); });
    const Dayparts parts = Dayparts::Defaults();
    for (auto _ : state) {
        state.PauseTiming();
        CarQuery query = source.query(QDate(2026, 1, 1), QDate(2026, 12, 15));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Statistics::Summarize(query(), parts, 150000));
    }
}
BENCHMARK(BM_WorkerPerRefresh)->Arg(1500)->Arg(500000)->Unit(benchmark::kMillisecond);

// One resize and full repaint of a chart view, alternating between two window sizes.
void BM_ChartPaintOnResize(benchmark::State &state)
{
    const std::vector<CarRecord> cars = GeneratedCars(1500, 1);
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
