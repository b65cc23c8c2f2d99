#include "core/timebase.h"
#include "export/builtinengines.h"
#include "export/officeexport.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>
#include <QTime>

#include <benchmark/benchmark.h>

namespace {

void fill(ProtocolTable &table, int rows)
{
    std::vector<ProtocolTable::Row> data(static_cast<size_t>(rows));
    auto clock = [](int s) { return QTime(0, 0).addSecs(s % 86400).toString(QStringLiteral("HH:mm:ss")); };
    for (int r = 0; r < rows; ++r) {
        const int start = r * 20;
        data[size_t(r)] = { QString::number(r + 1), clock(start), clock(start + 40), clock(start + 95),
                            FormatDuration(40000), FormatDuration(55000), FormatDuration(95000) };
    }
    table.replaceDataRows(std::move(data));
}

void BM_ExportToWorkbook(benchmark::State &state)
{
    ProtocolTable table;
    table.SetUp();
    fill(table, int(state.range(0)));
    QTemporaryDir dir;
    BuiltInAutomation engines([](const QString &) {}, dir.filePath("out"));
    for (auto _ : state) {
        ExportToExcel(engines, table, { dir.filePath("none.xls"), "2005-06-19", "Fenster" });
    }
}

void BM_ExportToDocument(benchmark::State &state)
{
    ProtocolTable table;
    table.SetUp();
    fill(table, int(state.range(0)));
    QTemporaryDir dir;
    BuiltInAutomation engines([](const QString &) {});
    for (auto _ : state) {
        ExportToWord(engines, WordExportMode::SaveAndClose, dir.filePath("p.doc"), table,
                     QStringLiteral(LANETIMER_SOURCE_DIR "/data/Protokollvorlage.doc"), "2005-06-19");
    }
}

} // namespace

BENCHMARK(BM_ExportToWorkbook)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportToDocument)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
