/*
 * Measures how long a filled protocol takes to export to a workbook and to a document through the
 * built-in engines. Both benchmarks fill the table and note the peak memory before the timed loop,
 * export into a temporary folder, then read the written size from disk. The counters put the peak
 * before the export beside the one after it, so their difference is what the export added.
 */
#include "benchtables.h"
#include "export/builtinengines.h"
#include "export/officeexport.h"
#include "protocol/protocoltable.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

// Run each size in a process of its own (--benchmark_filter=BM_ExportToWorkbook/1000000$): the
// peak is the process's, the protocol included, and a heap warmed by a larger size would hide
// what an export costs.

namespace {

double peakMiB()
{
    // Linux gives ru_maxrss in KiB, hence the division by 1024. It is a high-water mark that never
    // falls, so the order of the calls matters.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ExportToWorkbook(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    const double protocolPeak = peakMiB();
    QTemporaryDir dir;
    BuiltInAutomation engines([](const QString &) {}, dir.filePath("out"));
    for (auto _ : state) {
        ExportToExcel(engines, table, { dir.filePath("none.xls"), "2005-06-19", "Fenster" });
    }
    // The sizes are summed after the loop to stay out of the timing; an export that wrote nothing
    // shows as 0.
    qint64 written = 0;
    for (const QFileInfo &file : QDir(dir.filePath("out")).entryInfoList(QDir::Files)) {
        written += file.size();
    }
    state.counters["files_MiB"] = double(written) / (1 << 20);
    // An item is a protocol row, so the rate reads as rows per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["protocol_MiB"] = protocolPeak;
    state.counters["peak_MiB"] = peakMiB();
}

void BM_ExportToDocument(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    const double protocolPeak = peakMiB();
    QTemporaryDir dir;
    BuiltInAutomation engines([](const QString &) {});
    for (auto _ : state) {
        ExportToWord(engines, WordExportMode::SaveAndClose, dir.filePath("p.doc"), table,
            QStringLiteral(LANETIMER_SOURCE_DIR "/data/Protokollvorlage.doc"), "2005-06-19");
    }
    // A refused export is silent: make sure something was written.
    state.counters["file_MiB"] = double(QFileInfo(dir.filePath("p.doc")).size()) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["protocol_MiB"] = protocolPeak;
    state.counters["peak_MiB"] = peakMiB();
}

} // namespace

BENCHMARK(BM_ExportToWorkbook)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ExportToDocument)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
