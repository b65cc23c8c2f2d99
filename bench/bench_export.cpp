#include "benchtables.h"
#include "export/builtinengines.h"
#include "export/officeexport.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ExportToWorkbook(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
    QTemporaryDir dir;
    BuiltInAutomation engines([](const QString &) {}, dir.filePath("out"));
    for (auto _ : state) {
        ExportToExcel(engines, table, { dir.filePath("none.xls"), "2005-06-19", "Fenster" });
    }
}

void BM_ExportToDocument(benchmark::State &state)
{
    ProtocolTable table;
    FillProtocol(table, int(state.range(0)));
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
