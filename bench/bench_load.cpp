// Load and save of a large protocol, each measured in a process that has built no table before:
//   bench_load run ROWS [RUNS]   generates the file once, then loads and saves it RUNS times (5),
//                                each time in a fresh process, and prints each run and the median
//   bench_load generate ROWS FILE
//   bench_load load FILE         one load (CPU time and peak memory of this process)
//   bench_load save FILE         one load, then one save of the loaded table (CPU time of the save)

#include "benchtables.h"
#include "commands/protocolcommands.h"
#include "core/lanemodel.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

class FixedTicks final : public TickSource
{
public:
    Tick now() const override { return 1000; }
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

int loadAndMaybeSave(const QString &path, bool save)
{
    FixedTicks ticks;
    ProtocolTable table;
    table.setUpHeader();
    LaneModel lane(&table, &ticks, 0);
    const double before = cpuSeconds();
    const LoadResult result = ProtocolCommands::loadProtocol(lane, path);
    const double loaded = cpuSeconds();
    if (result != LoadResult::Loaded) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }
    if (!save) {
        std::printf("%d %.3f %ld\n", table.rowCountWithHeader() - 1, loaded - before, peakMiB());
        return 0;
    }
    const double saveStart = cpuSeconds();
    const SaveOutcome outcome = SaveProtocol(table, path + QStringLiteral(".saved"));
    const double saved = cpuSeconds();
    std::printf("%d %.3f %ld\n", int(outcome.result), saved - saveStart, peakMiB());
    return outcome.result == SaveResult::Saved ? 0 : 1;
}

struct Run
{
    double cpu = 0;
    long peak = 0;
};

Run runChild(const QString &mode, const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { mode, path });
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return { fields.value(1).toDouble(), fields.value(2).toLong() };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == "generate" && args.size() == 4) {
        ProtocolTable table;
        FillProtocol(table, args[2].toInt());
        return SaveProtocol(table, args[3]).result == SaveResult::Saved ? 0 : 1;
    }
    if ((mode == "load" || mode == "save") && args.size() == 3) {
        return loadAndMaybeSave(args[2], mode == "save");
    }
    if (mode == "run" && args.size() >= 3) {
        const int rows = args[2].toInt();
        const int runs = args.size() > 3 ? args[3].toInt() : 5;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.txt"));
        QProcess::execute(app.applicationFilePath(), { "generate", QString::number(rows), path });
        std::vector<double> loads;
        std::vector<double> saves;
        std::vector<double> peaks;
        for (int i = 0; i < runs; ++i) {
            const Run load = runChild("load", path);
            const Run save = runChild("save", path);
            std::printf("run %d: load %.3f s CPU, peak %ld MiB; save %.3f s CPU\n", i + 1, load.cpu,
                load.peak, save.cpu);
            loads.push_back(load.cpu);
            saves.push_back(save.cpu);
            peaks.push_back(double(load.peak));
        }
        std::printf("%d rows, median of %d fresh processes: load %.3f s CPU, peak %.0f MiB; "
                    "save %.3f s CPU\n",
            rows, runs, median(loads), median(peaks), median(saves));
        return 0;
    }
    std::fprintf(
        stderr, "usage: bench_load run ROWS [RUNS] | generate ROWS FILE | load FILE | save FILE\n");
    return 2;
}
