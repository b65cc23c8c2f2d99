#include "benchtables.h"
#include "core/timebase.h"
#include "export/htmlreport.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// A load is measured by bench_load, each in a process that has built no table before: a loop
// here would read into a warm heap.

namespace {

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

} // namespace

BENCHMARK(BM_Save)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
