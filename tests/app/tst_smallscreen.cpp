/*
 * Opens the main window and its secondary windows on a small screen and checks that their frames
 * and buttons lie within it, and that the parts of the status bar neither overlap nor lose text. A
 * data row builds its own Window, whose constructor returns after the wait for exposure, so
 * geometry is read from windows already shown. The status bar rows feed a message, a barrier
 * warning and central settings into that window, then read the visible children from left to
 * right. The checks count on the screen size that initTestCase demands first.
 */
#include "app/archivewindow.h"
#include "app/helpwindow.h"
#include "app/mainwindow.h"
#include "app/statisticswindow.h"
#include "central/pastcars.h"
#include "core/fakes.h"
#include "serial/simulatedserialdevice.h"
#include "widgets/elidedlabel.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Handed to the main window as a function, so the window can ask for its device itself. The
// simulated device is told to fail its opening with 2, which keeps the rows independent of the
// computer's serial ports.
std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto d = std::make_unique<serial::SimulatedSerialDevice>();
    d->failOpenWith(2);
    return d;
}

// A first start (no settings yet) of a program installed in a temporary folder.
struct Window
{
    // Declared first because the store and the form take paths from it while they are built.
    // Members go in reverse order, so the form ends before the store and the ticks it points to,
    // and the folder is removed last.
    QTemporaryDir dir;
    FakeTicks ticks { 10000 };
    SettingsStore store { dir.filePath(QStringLiteral("lanetimer.conf")),
        dir.filePath(QStringLiteral("lanetimer.key")) };
    // The second argument is the same 10000 that the fake ticks start with; change both together.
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

// Puts the position before the size for failure messages: QRect(0, 0, 800, 570) becomes "0,0
// 800x570".
QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Says no, as a user would who keeps the past at the site.
class KeepThePast : public PastQuestion
{
public:
    // Ignores the number and answers at once, so no row waits for a person.
    bool sendPast(int) override { return false; }
};

} // namespace

// The screen is 800 x 600 (the test's platform option): the design's own window size.
class TestSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs this first and skips the test functions when it fails, so no row is judged
        // against another screen. A panel that reserved part of the screen would fail here too.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    }

    void windowsOpenOnTheScreen_data()
    {
        // A key that matches none of the names compared in the test leaves the main window as the
        // one checked.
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
        // The main window was waited for in the constructor. For the others this is the wait that
        // lets frameGeometry() count the title bar and borders.
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect frame = shown->frameGeometry();
        if (shown == &w.form) {
            // Its minimum width is the screen's: only the side borders may go beyond the right
            // edge; the title bar, the left edge and the bottom are on the screen.
            QVERIFY2(screen.contains(frame.topLeft()), qPrintable(describe(frame)));
            QVERIFY2(frame.bottom() <= screen.bottom(), qPrintable(describe(frame)));
            // With borders of 4 px and the frame at x = 0, a client width of 800 gives a frame of
            // 808: its right edge is 807, the screen's 799, and the 8 px beyond equal 808 - 800.
            QVERIFY2(frame.right() - screen.right() <= frame.width() - shown->width(),
                qPrintable(describe(frame)));
        } else {
            QVERIFY2(screen.contains(frame), qPrintable(describe(frame)));
        }
        for (const QPushButton *button : shown->findChildren<QPushButton *>()) {
            // Leaves out buttons that are hidden themselves or sit in a hidden parent inside the
            // window; their positions say nothing about what the user sees.
            if (button->isVisibleTo(shown)) {
                // A button's own geometry is relative to its parent, so its origin is mapped to
                // the screen before the comparison.
                const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
                QVERIFY2(screen.contains(global), qPrintable(button->text()));
            }
        }
    }

    void statusBarTextsWhole_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("central");
        const QString saved = QStringLiteral("Keine Anwendung zum Öffnen. Gespeichert: "
                                             "~/Dokumente/lanetimer/Protokoll 2026-12-17 (3).html");
        const QString reopened = QStringLiteral("Protokoll vom 16.12.2026 wieder geöffnet; das "
                                                "laufende mit 15 Fahrzeugen wurde archiviert.");
        const QString blocked = QStringLiteral("Start-Lichtschranke seit über 5 Minuten "
                                               "unterbrochen: Auto geparkt, Lichtschranke "
                                               "verdeckt oder verstellt?");
        QTest::newRow("company line alone") << ""
                                            << "" << false;
        QTest::newRow("output written") << saved << "" << false;
        QTest::newRow("message and barrier warning") << reopened << blocked << false;
        QTest::newRow("warning and central database") << "" << blocked << true;
        // The fullest row: six parts share the bar, namely message, warning, central status, port
        // and two buttons.
        QTest::newRow("everything at once") << saved << blocked << true;
    }
    void statusBarTextsWhole()
    {
        QFETCH(QString, message);
        QFETCH(QString, warning);
        QFETCH(bool, central);
        Window w;
        KeepThePast past;
        // Set before changeCentralSettings(), so that a question raised by that call meets this
        // answer.
        w.form.setPastQuestion(&past);
        if (central) {
            CentralSettings settings;
            // The ending .invalid is reserved and belongs to no real host, so the name cannot lead
            // to a database.
            settings.host = QStringLiteral("zentrale.invalid");
            settings.database = QStringLiteral("kette");
            settings.user = QStringLiteral("filiale");
            settings.site = QStringLiteral("Köln Hbf");
            settings.lane = QStringLiteral("Linie 1");
            w.form.changeCentralSettings(settings);
            QVERIFY(w.form.centralStatus());
            // Set by hand, so the row measures a long text without waiting for an attempt to
            // connect.
            w.form.centralStatus()->setText(QStringLiteral(
                "Zentrale: nicht erreichbar (zentrale.invalid), 12 Fahrzeuge warten"));
        }
        if (!warning.isEmpty()) {
            // Raised on the station, so the text takes the window's own path to the warning label
            // instead of being written into it.
            emit w.form.station()->barrierStatusChanged(QStringLiteral("COM5 (ttyUSB0)"), warning);
        }
        w.form.statusBar()->showMessage(message);
        // Lets pending layout requests run before positions are read.
        QCoreApplication::processEvents();

        QList<QWidget *> shown;
        // Direct children only: a nested widget's geometry is relative to its own parent and could
        // not be compared with its neighbours in the bar.
        for (QWidget *child :
            w.form.statusBar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && !qobject_cast<QSizeGrip *>(child)) {
                shown << child;
            }
        }
        // findChildren() does not sort by position. After sorting by x, comparing each part with
        // the one before it finds overlaps between neighbours, and the names stand in the order
        // seen on the screen.
        std::sort(shown.begin(), shown.end(),
            [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
        QStringList names;
        for (int i = 0; i < shown.size(); ++i) {
            names << shown[i]->objectName();
            QVERIFY2(w.form.statusBar()->rect().contains(shown[i]->geometry()),
                qPrintable(shown[i]->objectName()));
            if (i > 0) {
                QVERIFY2(!shown[i]->geometry().intersects(shown[i - 1]->geometry()),
                    qPrintable(names.join(' ')));
            }
            // Whole, or cut with the whole text at hand.
            if (const auto *label = qobject_cast<const ElidedLabel *>(shown[i])) {
                QVERIFY2(label->displayedText() == label->text()
                        || label->effectiveToolTip() == label->text(),
                    qPrintable(label->objectName()));
                // A label cut down to nothing would still pass the check above through its
                // tooltip.
                QVERIFY2(!label->displayedText().isEmpty(), qPrintable(label->objectName()));
            }
        }
        // The message in its own label, in the company line's place; the central database's
        // status before the port, the archive's button and the lane's commands, whenever it was
        // set up.
        QStringList expected { message.isEmpty() ? "StatusBar1" : "StatusMessage" };
        if (!warning.isEmpty()) {
            expected << "BarrierWarning";
        }
        if (central) {
            expected << "CentralStatus";
        }
        expected << "PortStatus"
                 << "archiveButton"
                 << "laneCommandsButton";
        // Compares the whole list, so an unexpected visible part fails as surely as a missing or
        // misplaced one.
        QCOMPARE(names, expected);
        if (!message.isEmpty()) {
            QCOMPARE(
                w.form.statusBar()->findChild<ElidedLabel *>("StatusMessage")->text(), message);
        }
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source
// file, not a header.
QTEST_MAIN(TestSmallScreen)
#include "tst_smallscreen.moc"
