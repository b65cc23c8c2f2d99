// Time from main() to the first paint of the main window, and the peak memory, for lanetimer's
// window and for a bare Qt window with an empty table, each in a process of its own:
//   bench_startup lanetimer [FOLDER [FILE]] | bare | idle-bare
// "idle-bare" shows a bare window and stays, for CPU comparisons. With a FOLDER, lanetimer
// starts with the backup and the car history found there, and the time until its protocol is
// in the table (and stored in the car history) is measured too; with a FILE, that file is then
// loaded as "Gespeichertes Protokoll laden" does, and measured the same way. The longest stall
// of the window thread (the longest gap between two ticks of a 5 ms timer) after the first
// paint is printed at the end, which comes one second after the last load. A folder is
// prepared beforehand, in a process of its own:
//   bench_startup prepare-backup FOLDER ROWS    a backup of ROWS cars (a first start)
//   bench_startup prepare-history FOLDER ROWS   a history whose current protocol has ROWS cars

#include "app/mainwindow.h"
#include "benchtables.h"
#include "history/sqlitecarhistory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "commands/protocolcommands.h"

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long peakMiB()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

AppPaths pathsIn(const QString &folder)
{
    return AppPaths::forProgramIn(QDir(folder).filePath("lanetimer"), {}, folder);
}

int prepareBackup(const QString &folder, int rows)
{
    ProtocolTable table;
    FillProtocol(table, rows);
    return SaveProtocol(table, pathsIn(folder).backupFile).result == SaveResult::Saved ? 0 : 1;
}

int prepareHistory(const QString &folder, int rows)
{
    ProtocolTable table;
    FillProtocol(table, rows);
    SqliteCarHistory history(pathsIn(folder).historyFile);
    if (!history.open()) {
        return 1;
    }
    const QDate today = QDate::currentDate();
    const auto current = history.currentProtocol(today);
    if (!current) {
        return 1;
    }
    // As the program stores its cars; the central database is none of this benchmark's business.
    HistoryChange change;
    change.writes.reserve(size_t(rows));
    for (int r = 1; r <= rows; ++r) {
        const ProtocolTable::Row cells = table.row(r);
        CarRecord c;
        c.number = r;
        c.numberText = cells[ProtocolTable::ColNumber];
        c.startText = cells[ProtocolTable::ColStart];
        c.reachText = cells[ProtocolTable::ColReach];
        c.leaveText = cells[ProtocolTable::ColLeave];
        c.time1Text = cells[ProtocolTable::ColTime1];
        c.time2Text = cells[ProtocolTable::ColTime2];
        c.totalText = cells[ProtocolTable::ColTotal];
        c.orderedAt = QDateTime(today, QTime::fromString(c.startText, QStringLiteral("HH:mm:ss")));
        c.time1Ms = ParseDuration(c.time1Text) * 1000;
        c.time2Ms = ParseDuration(c.time2Text) * 1000;
        c.totalMs = ParseDuration(c.totalText) * 1000;
        c.targetMs = 150000;
        change.writes.push_back({ c, false });
    }
    return history.apply(change) ? 0 : 1;
}

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("first paint after %lld ms, peak memory %ld MiB, CPU %.3f s\n",
                m_clock.elapsed(), peakMiB(), cpuSeconds());
            std::fflush(stdout);
            // The rest of the first frame is painted in the same turn of the event loop; the
            // stalls are measured from its end.
            QTimer::singleShot(0, qApp, [this] { startTicks(); });
            if (!m_waitForLoad || !m_waitForLoad->commands().loader().isLoading()) {
                finish();
            }
        }
        return false;
    }

    void startTicks()
    {
        std::printf(
            "whole window painted after %lld ms, CPU %.3f s\n", m_clock.elapsed(), cpuSeconds());
        std::fflush(stdout);
        m_lastTick = m_clock.elapsed();
        m_lastTickCpu = threadCpuMs();
        QObject::connect(&m_ticks, &QTimer::timeout, qApp, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestStall = qMax(m_longestStall, now - m_lastTick);
            m_lastTick = now;
            // The window thread's own CPU time between two ticks: what kept them waiting,
            // without the time the system gave to other processes.
            const double cpu = threadCpuMs();
            m_longestCpuStall = qMax(m_longestCpuStall, cpu - m_lastTickCpu);
            m_lastTickCpu = cpu;
        });
        m_ticks.start(5);
    }

public:
    // Quits once this window's protocol is in its table, not at the first paint.
    void waitForLoad(MainWindow *window)
    {
        m_waitForLoad = window;
        QObject::connect(&window->commands().loader(), &ProtocolLoader::loadingChanged, qApp,
            [this, window](bool loading) {
                if (loading) {
                    return;
                }
                std::printf("protocol of %d rows in the table and stored after %lld ms, "
                            "peak memory %ld MiB, CPU %.2f s\n",
                    window->station()->table()->rowCountWithHeader() - 1, m_clock.elapsed(),
                    peakMiB(), cpuSeconds());
                std::fflush(stdout);
                if (!m_file.isEmpty()) {
                    const QString file = m_file;
                    m_file.clear();
                    QTimer::singleShot(0, qApp, [this, window, file] {
                        m_fileStartedAt = m_clock.elapsed();
                        std::printf("loading %s at %lld ms\n", qPrintable(file), m_fileStartedAt);
                        std::fflush(stdout);
                        window->commands().loadProtocolFile(file);
                    });
                    return;
                }
                if (m_done) {
                    finish();
                }
            });
    }
    void loadFileAfterwards(const QString &file) { m_file = file; }
    void finish()
    {
        QTimer::singleShot(1000, qApp, [this] {
            std::printf("longest window-thread stall after the first paint %lld ms (%.1f ms of "
                        "its CPU); at the end peak memory %ld MiB, CPU %.2f s\n",
                m_longestStall, m_longestCpuStall, peakMiB(), cpuSeconds());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    const QElapsedTimer &m_clock;
    bool m_done = false;
    MainWindow *m_waitForLoad = nullptr;
    QString m_file;
    qint64 m_fileStartedAt = 0;
    QTimer m_ticks;
    qint64 m_lastTick = 0;
    qint64 m_longestStall = 0;
    double m_lastTickCpu = 0;
    double m_longestCpuStall = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("lanetimer");
    if (mode.startsWith(QLatin1String("prepare-")) && argc > 3) {
        QCoreApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(folder);
        const int rows = QByteArray(argv[3]).toInt();
        return mode == QLatin1String("prepare-backup") ? prepareBackup(folder, rows)
                                                       : prepareHistory(folder, rows);
    }
    QApplication app(argc, argv);
    FirstPaint watcher(clock);
    QTemporaryDir dir;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.path();
    MonotonicTickSource ticks;
    std::unique_ptr<QWidget> window;
    if (mode == QLatin1String("lanetimer")) {
        // No sound files and no serial port here: what is measured is the window.
        auto form = std::make_unique<MainWindow>(&ticks, ticks.now(), pathsIn(folder), nullptr,
            [] {
                auto d = serial::CreatePosixSerialDevice();
                return d;
            });
        watcher.waitForLoad(form.get());
        if (argc > 3) {
            watcher.loadFileAfterwards(QString::fromLocal8Bit(argv[3]));
        }
        window = std::move(form);
    } else {
        // The anchor: a main window with an empty table of the protocol's columns.
        auto bare = std::make_unique<QMainWindow>();
        auto *model = new QStandardItemModel(0, 7, bare.get());
        model->setHorizontalHeaderLabels(
            { "Nr.", "Start", "Erreichen", "Verlassen", "Zeit 1", "Zeit 2", "Gesamtzeit" });
        auto *table = new QTableView(bare.get());
        table->setModel(model);
        bare->setCentralWidget(table);
        bare->resize(800, 600);
        window = std::move(bare);
    }
    if (mode != QLatin1String("idle-bare")) {
        window->installEventFilter(&watcher);
        // Children paint first; any paint of the window's tree counts.
        for (QWidget *child : window->findChildren<QWidget *>()) {
            child->installEventFilter(&watcher);
        }
    }
    window->show();
    return app.exec();
}
