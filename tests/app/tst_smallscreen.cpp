#include "app/archivewindow.h"
#include "app/helpwindow.h"
#include "app/mainwindow.h"
#include "app/statisticswindow.h"
#include "core/fakes.h"
#include "serial/simulatedserialdevice.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto d = std::make_unique<serial::SimulatedSerialDevice>();
    d->failOpenWith(2);
    return d;
}

// A first start (no settings yet) of a program installed in a temporary folder.
struct Window
{
    QTemporaryDir dir;
    FakeTicks ticks { 10000 };
    SettingsStore store { dir.filePath(QStringLiteral("lanetimer.conf")),
        dir.filePath(QStringLiteral("lanetimer.key")) };
    MainWindow form { &ticks, 10000,
        AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path()), &store,
        noDevice };

    Window()
    {
        form.waitForProtocol();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
};

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// The screen is 800 x 600 (the test's platform option): the design's own window size.
class TestSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    }

    void windowsOpenOnTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        // The design bounds (292, 153) put most of the main window off this screen.
        QTest::newRow("main window") << "";
        // 1,000 px wide by design: its buttons at the right were off the screen.
        QTest::newRow("Archiv") << "archive";
        QTest::newRow("Statistik") << "statistics";
        QTest::newRow("Hilfe") << "help";
    }
    void windowsOpenOnTheScreen()
    {
        QFETCH(QString, window);
        Window w;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget *shown = &w.form;
        if (window == "archive") {
            w.form.showArchive();
            shown = w.form.archiveWindow();
        } else if (window == "statistics") {
            w.form.showStatistics();
            shown = w.form.statisticsWindow();
        } else if (window == "help") {
            w.form.showHelp();
            shown = w.form.helpWindow();
        }
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect frame = shown->frameGeometry();
        if (shown == &w.form) {
            // Its minimum width is the screen's: only the side borders may go beyond the right
            // edge; the title bar, the left edge and the bottom are on the screen.
            QVERIFY2(screen.contains(frame.topLeft()), qPrintable(describe(frame)));
            QVERIFY2(frame.bottom() <= screen.bottom(), qPrintable(describe(frame)));
            QVERIFY2(frame.right() - screen.right() <= frame.width() - shown->width(),
                qPrintable(describe(frame)));
        } else {
            QVERIFY2(screen.contains(frame), qPrintable(describe(frame)));
        }
        for (const QPushButton *button : shown->findChildren<QPushButton *>()) {
            if (button->isVisibleTo(shown)) {
                const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
                QVERIFY2(screen.contains(global), qPrintable(button->text()));
            }
        }
    }
};

QTEST_MAIN(TestSmallScreen)
#include "tst_smallscreen.moc"
