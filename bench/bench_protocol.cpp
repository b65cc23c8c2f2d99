#include "benchtables.h"
#include "core/barrierguard.h"
#include "core/timebase.h"
#include "export/htmlreport.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// A load is measured by bench_load, each in a process that has built no table before: a loop
// here would read into a warm heap.

namespace {

class FakeLaneTicks final : public TickSource
{
public:
    Tick now() const override { return at; }
    Tick at = 0;
};

void BM_Save(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveProtocol(table, path).result);
    }
}

void BM_WebPage(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    QTemporaryDir dir;
    ReportInputs inputs;
    inputs.applicationTitle = QStringLiteral("Lanetimer");
    inputs.now = QDateTime::currentDateTime();
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteHtmlReport(dir.filePath("p.html"), table, inputs).result);
    }
}

// The web page of a protocol whose cars the lane timed, at a site whose dayparts set targets of
// their own (argument 1) or not (0): each row is red by its daypart's target.
void BM_WebPageWithDaypartTargets(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ProtocolTable table;
    FillProtocol(table, rows);
    const QDateTime day(QDate(2026, 12, 1), QTime(0, 0));
    std::vector<CarValues> cars(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        CarValues &car = cars[size_t(r)];
        car.state = CarState::Served;
        car.orderedAtMs = day.addSecs(qint64(r) * 20 % 86400).toMSecsSinceEpoch();
        car.totalMs = qint64(35 + r % 97 + r % 61) * 1000;
        car.targetMs = 150000;
    }
    table.replaceDataRows(ProtocolCells(table.cells()), std::move(cars));
    FakeLaneTicks ticks;
    LaneModel lane(&table, &ticks, 0);
    if (state.range(1) != 0) {
        FigureSettings figures;
        figures.dayparts = { { 6 * 60, 210000 }, { 10 * 60 + 30 }, { 21 * 60, 240000 } };
        lane.setFigureSettings(figures);
    }
    QTemporaryDir dir;
    ReportInputs inputs;
    inputs.applicationTitle = QStringLiteral("Lanetimer");
    inputs.now = QDateTime::currentDateTime();
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteHtmlReport(dir.filePath("p.html"), table, inputs).result);
    }
}

// The flapping barrier of the complaint: 60,000 line changes at 10,000 a second at the order
// point, through the guard (argument 1: 8 s and 4 s; 0: off) into the decoder and the lane.
void BM_FlappingBarrier(benchmark::State &state)
{
    for (auto _ : state) {
        FakeLaneTicks ticks;
        ProtocolTable table;
        table.setUpHeader();
        HeldTicks laneTicks(&ticks);
        LaneModel lane(&table, &laneTicks, 0);
        BarrierGuard guard;
        if (state.range(0) != 0) {
            guard.setSettings({ 8000, 4000 });
        }
        BarrierDecoder decoder;
        for (int change = 0; change < 60000; ++change) {
            ticks.at = Tick(change / 10);
            laneTicks.apply(
                guard.lineWord(change % 2 ? BarrierDecoder::kDsrOn : 0, ticks.at), decoder, lane);
            // Cars that ordered drive on to the window and leave, so the lane takes the next.
            for (LaneEvent e : { LaneEvent::ReachTill, LaneEvent::Leave }) {
                lane.trigger(e);
            }
        }
        laneTicks.apply(guard.releaseDue(ticks.at + 10000), decoder, lane);
        state.counters["cars"] = lane.carsTotal();
    }
}

} // namespace

BENCHMARK(BM_WebPageWithDaypartTargets)
    ->Args({ 100000, 0 })
    ->Args({ 100000, 1 })
    ->Args({ 500000, 1 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlappingBarrier)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
