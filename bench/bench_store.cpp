// Storing a large protocol in the history, each run in a fresh process, as a load does it: the
// file read off the window thread, its rows staged into the history by the recorder.
//   bench_store generate ROWS FILE     a realistic protocol (see realisticprotocol.h)
//   bench_store empty HISTORY          an empty history (the schema alone), for the anchor
//   bench_store store FILE HISTORY     reads FILE and stores its rows in HISTORY (made afresh);
//                                      prints the rows, the CPU seconds of the read and of the
//                                      storing, the memory in use after the read and the peak (MiB)
// Paired against the sqlite3 shell's import of the same rows into an empty history:
//   sqlite3 -csv HISTORY 'SELECT * FROM cars' > cars.csv
//   cp empty.sqlite a.sqlite && sqlite3 a.sqlite '.import --csv cars.csv cars'

#include "core/lanemodel.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "protocol/protocolfile.h"
#include "realisticprotocol.h"

#include <QCoreApplication>
#include <QFile>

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

int store(const QString &protocolFile, const QString &historyFile)
{
    for (const char *suffix : { "", "-wal", "-shm" }) {
        QFile::remove(historyFile + QLatin1String(suffix));
    }
    FixedTicks ticks;
    ProtocolTable table;
    table.setUpHeader();
    LaneModel lane(&table, &ticks, 0);
    SqliteCarHistory history(historyFile, SqliteCarHistory::Sync::Deferred);
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
    lane.setWallClock([now] { return now; });
    HistoryRecorder recorder(&lane, &history);
    recorder.restore();
    const HistoryRecorder::StoreFactory openStore = [historyFile]() {
        return std::make_unique<SqliteCarHistory>(historyFile, SqliteCarHistory::Sync::Deferred);
    };

    const double before = cpuSeconds();
    ReadOutcome read = ReadProtocolFile(protocolFile);
    read.cells.numberRowsAndTrimTotals();
    const double readDone = cpuSeconds();
    const long afterRead = residentMiB();
    const ProtocolCommands::LoadStaging::Stage stage = recorder.loadStaging(openStore).begin();
    const ProtocolCommands::LoadStaging::Adoption adoption = stage(read.cells);
    const double stored = cpuSeconds();
    if (!adoption) {
        std::fprintf(stderr, "storing failed\n");
        return 1;
    }
    std::printf("%zu rows: read %.3f s, stored %.3f s CPU; %ld MiB after the read, peak %ld MiB\n",
        read.cells.rowCount(), readDone - before, stored - readDone, afterRead, peakMiB());
    return 0;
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
        return SaveProtocol(table, args[3]).result == SaveResult::Saved ? 0 : 1;
    }
    if (mode == "empty" && args.size() == 3) {
        SqliteCarHistory history(args[2]);
        return history.open() ? 0 : 1;
    }
    if (mode == "store" && args.size() == 4) {
        return store(args[2], args[3]);
    }
    std::fprintf(stderr,
        "usage: bench_store generate ROWS FILE | empty HISTORY | store FILE HISTORY\n");
    return 2;
}
