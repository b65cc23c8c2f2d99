#include "core/lanemodel.h"
#include "core/timebase.h"
#include "export/htmlreport.h"
#include "protocol/protocolcommands.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

class FixedTicks final : public TickSource
{
public:
    Tick now() const override { return 1000; }
};

void fill(ProtocolTable &table, int rows)
{
    std::vector<ProtocolTable::Row> data(static_cast<size_t>(rows));
    // A car every 20 s around the clock, each with its own times.
    auto clock = [](int s) { return QTime(0, 0).addSecs(s % 86400).toString(QStringLiteral("HH:mm:ss")); };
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

void BM_Save(benchmark::State &state)
{
    ProtocolTable table;
    table.SetUp();
    fill(table, int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveProtocol(table, path).result);
    }
}

void BM_Load(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    {
        ProtocolTable table;
        table.SetUp();
        fill(table, int(state.range(0)));
        SaveProtocol(table, path);
    }
    FixedTicks ticks;
    ProtocolTable table;
    table.SetUp();
    LaneModel lane(&table, &ticks, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProtocolCommands::LoadProtocol(lane, path));
    }
    state.counters["rows"] = table.RowCount() - 1;
}

// The reader alone, without the table and the renumbering.
void BM_Read(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    {
        ProtocolTable table;
        table.SetUp();
        fill(table, int(state.range(0)));
        SaveProtocol(table, path);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadProtocolFile(path).rows.size());
    }
}

void BM_WebPage(benchmark::State &state)
{
    ProtocolTable table;
    table.SetUp();
    fill(table, int(state.range(0)));
    QTemporaryDir dir;
    ReportInputs inputs;
    inputs.applicationTitle = QStringLiteral("Lanetimer");
    inputs.now = QDateTime::currentDateTime();
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteHtmlReport(dir.filePath("p.html"), table, inputs).result);
    }
}

} // namespace

BENCHMARK(BM_Save)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
