// Time from main() to the first paint of the main window, and the peak memory, for lanetimer's
// window and for a bare Qt window, each in a process of its own:
//   bench_startup lanetimer | bare | idle-bare
// "idle-bare" shows a bare window and stays, for CPU comparisons.

#include "app/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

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
            struct rusage usage
            {
            };
            getrusage(RUSAGE_SELF, &usage);
            std::printf("first paint after %lld ms, peak memory %ld MiB\n", m_clock.elapsed(),
                usage.ru_maxrss / 1024);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("lanetimer");
    QApplication app(argc, argv);
    FirstPaint watcher(clock);
    QTemporaryDir dir;
    MonotonicTickSource ticks;
    std::unique_ptr<QWidget> window;
    if (mode == QLatin1String("lanetimer")) {
        // No sound files and no serial port here: what is measured is the window.
        window = std::make_unique<MainWindow>(&ticks, ticks.now(),
            AppPaths::forProgramIn(dir.filePath("lanetimer"), {}, dir.path()), nullptr, [] {
                auto d = serial::CreatePosixSerialDevice();
                return d;
            });
    } else {
        window = std::make_unique<QMainWindow>();
        window->resize(800, 600);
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
