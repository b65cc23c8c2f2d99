// The web page of a large realistic protocol, each run in a fresh process, as the program does
// it: the protocol file loaded into the table, then the page written.
//   bench_webpage generate ROWS FILE   a realistic protocol (see realisticprotocol.h)
//   bench_webpage page FILE PAGE       loads FILE, writes PAGE; prints the rows, the CPU seconds
//                                      of the load and of the page, the memory in use after the
//                                      load and the peak (MiB)
// Paired against bench/webpage_reference.py, which writes the same page from the same file.

#include "commands/protocolcommands.h"
#include "core/lanemodel.h"
#include "export/htmlreport.h"
#include "protocol/protocolfile.h"
#include "realisticprotocol.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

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

long residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == "generate" && args.size() == 4) {
        ProtocolTable table;
        FillRealisticProtocol(table, args[2].toInt());
        int red = 0;
        for (int r = 1; r < table.rowCountWithHeader(); ++r) {
            red += table.rowIsRed(r) ? 1 : 0;
        }
        std::fprintf(stderr, "%d rows, %.1f %% over %s\n", table.rowCountWithHeader() - 1,
            100.0 * red / std::max(1, table.rowCountWithHeader() - 1),
            qPrintable(table.targetCaption()));
        return SaveProtocol(table, args[3]).result == SaveResult::Saved ? 0 : 1;
    }
    if (mode == "page" && args.size() == 4) {
        FixedTicks ticks;
        ProtocolTable table;
        table.setUpHeader();
        LaneModel lane(&table, &ticks, 0);
        const double start = cpuSeconds();
        if (ProtocolCommands::loadProtocol(lane, args[2]) != LoadResult::Loaded) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        const double loaded = cpuSeconds();
        const long afterLoad = residentMiB();
        ReportInputs inputs;
        inputs.applicationTitle = QStringLiteral("Lanetimer");
        inputs.finishedCars = lane.finishedCars();
        // The lane's caption would do, but its sum of 32-bit milliseconds runs over after some
        // ten thousand cars of three minutes; the caption as it is meant to be.
        qint64 sumMs = 0;
        for (int r = 1; r < table.rowCountWithHeader(); ++r) {
            sumMs += qint64(ParseDuration(table.cell(ProtocolTable::ColTotal, r))) * 1000;
        }
        inputs.averageCaption
            = FormatDuration(DurationMs(sumMs / std::max(1, lane.finishedCars()))) + ' ';
        // Fixed, so that the page can be compared with the reference's byte for byte.
        inputs.now = QDateTime(QDate(2026, 12, 17), QTime(14, 0));
        inputs.locale = QLocale(QLocale::German, QLocale::Germany);
        const double pageStart = cpuSeconds();
        const SaveOutcome outcome = WriteHtmlReport(args[3], table, inputs);
        const double written = cpuSeconds();
        std::fprintf(stderr,
            "%d rows: load %.3f s, page %.3f s CPU (%.3f us a row); %ld MiB after "
            "the load, peak %ld MiB\n",
            table.rowCountWithHeader() - 1, loaded - start, written - pageStart,
            1e6 * (written - pageStart) / std::max(1, table.rowCountWithHeader() - 1), afterLoad,
            peakMiB());
        return outcome.result == SaveResult::Saved ? 0 : 1;
    }
    std::fprintf(stderr, "usage: bench_webpage generate ROWS FILE | page FILE PAGE\n");
    return 2;
}
