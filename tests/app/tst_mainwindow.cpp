/*
 * Drives a real MainWindow by clicks, keys and barrier signals and checks what its widgets, lane
 * and protocol table then show. Most tests build a Window, which keeps its files in a temporary
 * folder, runs on FakeTicks and lets every port open fail, so that the simulation buttons move the
 * cars. Time stands still until a test sets it; a click or advanceClock() then makes the window
 * use the new time. Widgets are found by object name, so renaming one breaks the tests that read
 * it. Answers to modal dialogs are queued before the call that opens them, because that call
 * blocks.
 */
#include "app/mainwindow.h"
#include "app/passwordprompt.h"
#include "app/platformservices.h"
#include "app/removalreasondialog.h"
#include "core/fakes.h"
#include "protocol/protocoltable.h"
#include "serial/simulatedserialdevice.h"
#include "widgets/led.h"
#include "widgets/sevensegmentdigit.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QDialogButtonBox>
#include <QToolButton>

namespace {

const QColor kSilver(192, 192, 192);
const QColor kDarkGrey(64, 64, 64);
const QColor kYellow(255, 255, 0);
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);

// A program "installed" in a temporary folder, so that its backup lands there.
AppPaths pathsIn(const QTemporaryDir &dir)
{
    return AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path());
}

// No serial hardware: every open fails as for a missing device.
std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto d = std::make_unique<serial::SimulatedSerialDevice>();
    d->failOpenWith(2);
    return d;
}

SettingsStore storeIn(const QTemporaryDir &dir)
{
    return SettingsStore(dir.filePath(QStringLiteral("lanetimer.conf")),
        dir.filePath(QStringLiteral("lanetimer.key")));
}

// The member order is needed: the store and the form take their paths from dir, and the form is
// handed the addresses of ticks and store. Members are destroyed in reverse, so the form goes
// first, while what it was given still exists, and the folder goes last.
struct Window
{
    QTemporaryDir dir;
    FakeTicks ticks { 10000 };
    SettingsStore store { storeIn(dir) };
    MainWindow form { &ticks, 10000, pathsIn(dir), &store, noDevice };

    Window()
    {
        form.waitForProtocol();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    // A missing widget ends the whole test run through qFatal, which prints its name, so the
    // result is never null and callers use it unchecked.
    template<typename T> T *child(const QString &name) const
    {
        T *w = form.findChild<T *>(name);
        if (!w) {
            qFatal("no child %s", qPrintable(name));
        }
        return w;
    }
    SevenSegmentDigit *digit(int n) const
    {
        return child<SevenSegmentDigit>(QStringLiteral("Digit%1").arg(n));
    }
    // Joins Digit3 to Digit6 from left to right, two places for minutes and two for seconds: 65
    // seconds read as "0105", 150 seconds as "0230".
    QString digits() const
    {
        QString s;
        for (int n = 3; n <= 6; ++n) {
            s += QString::number(digit(n)->value());
        }
        return s;
    }
    QString label(const QString &name) const { return child<QLabel>(name)->text(); }
    // One character for each button in the order B1, Bno1, B2, B3, with 1 for enabled. "1010"
    // means that B1 and B2 can be pressed and the other two cannot.
    QString buttons() const
    {
        QString s;
        for (const char *name : { "B1", "Bno1", "B2", "B3" }) {
            s += child<QPushButton>(QString::fromLatin1(name))->isEnabled() ? '1' : '0';
        }
        return s;
    }
    // "345" means that Marker3, Marker4 and Marker5 are on show. isVisible() is also false while a
    // parent is hidden, so this works only on a shown window.
    QString markers() const
    {
        QString s;
        for (int i = 1; i <= 5; ++i) {
            if (child<QLabel>(QStringLiteral("Marker%1").arg(i))->isVisible()) {
                s += QString::number(i);
            }
        }
        return s;
    }
    bool led(const char *name) const { return child<Led>(QString::fromLatin1(name))->value(); }
    void click(const char *name)
    {
        QTest::mouseClick(child<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    void tickAt(Tick t)
    {
        ticks.set(t);
        form.advanceClock();
    }
};

// Answers the next modal password prompt: types the text, then ends it the given way.
enum class Ending { OkButton, Enter, Escape, TitleBarClose };
// Must be called before the command that opens the prompt. The zero timer fires only when an event
// loop runs, which is then the prompt's own modal loop, so the typing happens while the caller is
// still blocked in it. With the prompt as context, the answer is dropped if the prompt is
// destroyed first.
void answerPrompt(PasswordPrompt *prompt, const QString &typed, Ending ending)
{
    QTimer::singleShot(0, prompt, [prompt, typed, ending] {
        auto *edit = prompt->findChild<QLineEdit *>(QStringLiteral("ePass"));
        QTest::keyClicks(edit, typed);
        switch (ending) {
        case Ending::OkButton:
            QTest::mouseClick(
                prompt->findChild<QPushButton *>(QStringLiteral("bOK")), Qt::LeftButton);
            break;
        case Ending::Enter:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case Ending::Escape:
            QTest::keyClick(edit, Qt::Key_Escape);
            break;
        case Ending::TitleBarClose:
            prompt->close();
            break;
        }
    });
}

// Chooses a reason in the removal's dialog as soon as it shows.
void answerRemovalReason(QObject *context, RemovalReason reason)
{
    // Polls instead of firing once, because the password prompt may come first and is then the
    // active modal widget. The cast fails for it, so the timer keeps running until the removal
    // dialog is on top.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, reason] {
        if (auto *dialog = qobject_cast<RemovalReasonDialog *>(QApplication::activeModalWidget())) {
            // Stopped before the click, so that the dialog is answered once only. deleteLater() is
            // needed because the timer is still inside its own signal here.
            timer->stop();
            timer->deleteLater();
            dialog->choose(reason);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                Qt::LeftButton);
        }
    });
    timer->start(10);
}

} // namespace

// Lets Ending be a column type for QTest::addColumn and QFETCH. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void oneCarCycle()
    {
        Window w;
        QCOMPARE(w.digits(), QStringLiteral("0000"));
        QCOMPARE(w.digit(6)->colorOn(), kSilver);
        QCOMPARE(w.digit(3)->colorOn(), kDarkGrey);
        QCOMPARE(w.label("LabelCountMachine"), QStringLiteral(" 0"));
        QCOMPARE(w.label("LabelGesamt"), QStringLiteral("0:00 "));
        QCOMPARE(w.buttons(), QStringLiteral("1000"));
        QCOMPARE(w.markers(), QString());
        QVERIFY(!w.led("LedStart") && !w.led("LedFinish"));

        w.ticks.set(20000);
        w.click("B1");
        QCOMPARE(w.buttons(), QStringLiteral("0100"));
        QCOMPARE(w.markers(), QStringLiteral("5"));
        QVERIFY(w.led("LedStart"));
        QCOMPARE(w.digit(6)->colorOn(), kYellow);
        QCOMPARE(w.digit(3)->colorOn(), kDarkGrey);
        QCOMPARE(w.form.station()->table()->cell(ProtocolTable::ColNumber, 1), QStringLiteral("1"));

        w.tickAt(20000 + 65000);
        QCOMPARE(w.digits(), QStringLiteral("0105"));
        QCOMPARE(w.label("Label1"), QStringLiteral("1. 1:05 "));

        w.click("Bno1");
        QCOMPARE(w.buttons(), QStringLiteral("1010"));
        QCOMPARE(w.markers(), QStringLiteral("4"));
        QVERIFY(!w.led("LedStart"));

        w.ticks.set(20000 + 100000);
        w.click("B2");
        QCOMPARE(w.buttons(), QStringLiteral("1001"));
        QCOMPARE(w.markers(), QStringLiteral("1"));
        QVERIFY(w.led("LedFinish"));
        QCOMPARE(w.digit(6)->colorOn(), kLime);
        QCOMPARE(w.child<QLabel>("PanelMin")->palette().color(QPalette::WindowText), kLime);

        // The verdict compares milliseconds, not shown seconds: exactly 150000 ms still counts as
        // in time and 150001 ms is late, although both are 2:30 in whole seconds.
        w.tickAt(20000 + 150000);
        QCOMPARE(w.digit(6)->colorOn(), kLime);
        w.tickAt(20000 + 150001);
        QCOMPARE(w.digit(6)->colorOn(), kRed);
        QCOMPARE(w.digit(4)->colorOn(), kRed);
        QCOMPARE(w.digits(), QStringLiteral("0230"));

        // The car leaves 160 seconds after its order. Being the only one, it sets the average to
        // 2:40, which is over the target of 2:30 and therefore red.
        w.ticks.set(20000 + 160000);
        w.click("B3");
        QCOMPARE(w.buttons(), QStringLiteral("1000"));
        QCOMPARE(w.markers(), QString());
        QVERIFY(!w.led("LedFinish"));
        QCOMPARE(w.digits(), QStringLiteral("0000"));
        QCOMPARE(w.digit(6)->colorOn(), kSilver);
        QCOMPARE(w.label("LabelCountMachine"), QStringLiteral(" 1"));
        QCOMPARE(w.label("LabelGesamt"), QStringLiteral("2:40 "));
        QCOMPARE(w.child<QLabel>("LabelGesamt")->palette().color(QPalette::WindowText), kRed);
        QCOMPARE(w.label("Label1"), QString());
        QCOMPARE(
            w.form.station()->table()->cell(ProtocolTable::ColTotal, 1), QStringLiteral("2:40"));
    }

    // Three cars order ten seconds apart. Each has to leave the order point by Bno1 before the
    // next B1, since B1 is disabled while a car stands there. The first two then wait at markers 3
    // and 4, the last at 5.
    void queueLinesForSeveralCars()
    {
        Window w;
        w.ticks.set(20000);
        w.click("B1");
        w.click("Bno1");
        w.ticks.set(30000);
        w.click("B1");
        w.click("Bno1");
        w.ticks.set(40000);
        w.click("B1");
        QCOMPARE(w.markers(), QStringLiteral("345"));
        // At tick 62000 the orders from 20000, 30000 and 40000 are 42, 32 and 22 seconds old,
        // listed oldest first.
        w.tickAt(62000);
        QCOMPARE(w.label("Label1"), QStringLiteral("1. 0:42 "));
        QCOMPARE(w.label("Label2"), QStringLiteral("2. 0:32 "));
        QCOMPARE(w.label("Label3"), QStringLiteral("3. 0:22 "));
        QCOMPARE(w.label("Label4"), QString());
    }

    void tickRepaintsOnlyChangedDigits()
    {
        Window w;
        w.ticks.set(20000);
        w.click("B1");
        w.tickAt(21000);
        std::array<int, 4> before {};
        for (int n = 3; n <= 6; ++n) {
            before[size_t(n - 3)] = w.digit(n)->repaintRequests();
        }
        w.tickAt(22000);
        QCOMPARE(w.digit(6)->repaintRequests(), before[3] + 1);
        for (int n = 3; n <= 5; ++n) {
            QCOMPARE(w.digit(n)->repaintRequests(), before[size_t(n - 3)]);
        }
        // 2500 ms after the order the time is still 0:02, so even Digit6 asks for no repaint.
        w.tickAt(22500);
        QCOMPARE(w.digit(6)->repaintRequests(), before[3] + 1);
    }

    void idleTickChangesNothing()
    {
        Window w;
        const int before = w.digit(6)->repaintRequests();
        w.tickAt(500000);
        QCOMPARE(w.digit(6)->repaintRequests(), before);
        QCOMPARE(w.digits(), QStringLiteral("0000"));
    }

    // The window at a size is measured, not its digit area forced: at the design size the
    // panels follow the design's rule, and at every size the digits keep their proportions.
    void windowLayoutAtASize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("queueWidth");
        // The expected queue width is 32 percent of the window's width and does not depend on the
        // height: 800 gives 256 and 1600 gives 512.
        QTest::newRow("design 800 x 600") << QSize(800, 600) << 256;
        QTest::newRow("minimum 800 x 500") << QSize(800, 500) << 256;
        QTest::newRow("wide 1600 x 1000") << QSize(1600, 1000) << 512;
    }
    void windowLayoutAtASize()
    {
        QFETCH(QSize, size);
        QFETCH(int, queueWidth);
        Window w;
        w.form.resize(size);
        QTRY_COMPARE(w.form.size(), size);
        QCoreApplication::processEvents();
        const QSize area = w.child<QWidget>("PanelTimer")->size();
        // Integer division rounds down, and the checks below need the same rounding as the window.
        // In an area 544 wide a panel would be 119, and PanelMin would get what four panels leave,
        // 544 - 476 = 68.
        const int panel = area.width() * 22 / 100;
        QCOMPARE(w.child<QWidget>("Panel3")->width(), panel);
        QCOMPARE(w.child<QWidget>("Panel6")->geometry(),
            QRect(area.width() - panel, 0, panel, area.height()));
        QCOMPARE(w.child<QLabel>("PanelMin")->width(), area.width() - 4 * panel);
        for (int n = 3; n <= 6; ++n) {
            // Cross-multiplying avoids fractions. One pixel of width counts 193, so the tolerance
            // allows just that: 72 x 96 gives 13896 - 13920 = -24 and passes, 74 x 96 gives 14282
            // - 13920 = 362 and fails.
            const QRect digit = w.digit(n)->geometry();
            // 145 x 193 within a pixel of rounding, inside the panel's border.
            QVERIFY2(qAbs(digit.width() * 193 - digit.height() * 145) <= 193,
                qPrintable(QStringLiteral("%1 x %2").arg(digit.width()).arg(digit.height())));
            QVERIFY(digit.left() >= panel / 12);
            QVERIFY(digit.bottom() < area.height() - panel / 12 + 1);
            QVERIFY(w.digit(n)->thickness() >= 1);
            QVERIFY(w.digit(n)->thickness() * 2 <= digit.width() / 2);
        }
        QCOMPARE(w.child<QWidget>("Panel5Mac")->width(), queueWidth);
        // The lane strip: markers and LEDs at the design's places in proportion to its width.
        const int strip = w.child<QWidget>("PanelM")->width();
        // Up to a strip width of 544 the places are fixed at 472 and 113; beyond that they grow
        // with the strip. A strip of 1088 would put them at 944 and 226.
        QCOMPARE(w.child<QWidget>("LedStart")->x(), strip <= 544 ? 472 : 472 * strip / 544);
        QCOMPARE(w.child<QWidget>("Marker2")->x(), strip <= 544 ? 113 : 113 * strip / 544);
        // The grid's columns share the width; none is narrower than its header needs.
        auto *grid = w.child<QTableView>("SortGrid1");
        int sum = 0;
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            const QString header
                = w.form.station()->table()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(grid->columnWidth(c)
                    >= QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance(header),
                qPrintable(header));
            sum += grid->columnWidth(c);
        }
        QVERIFY(sum >= grid->viewport()->width() - 1);
    }

    // The letters B, W, E and V run the simulation buttons; a disabled button takes no key.
    void simulationKeys()
    {
        Window w;
        w.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        // Typed where the focus is at start: in the protocol grid. A key presses its button as a
        // click would (shown pressed for a moment), so each step waits for the lane.
        auto *grid = w.child<QTableView>("SortGrid1");
        // Bno1 is still disabled here, so this W has to be lost. If it were kept for later, the
        // car ordered next would move on and the buttons would read 1010 instead of 0100.
        QTest::keyClick(grid, Qt::Key_W);
        QTest::keyClick(grid, Qt::Key_B);
        QTRY_COMPARE(w.form.station()->lane()->carsTotal(), 1);
        QCOMPARE(w.buttons(), QStringLiteral("0100"));
        QTest::keyClick(grid, Qt::Key_W);
        QTRY_COMPARE(w.buttons(), QStringLiteral("1010"));
        QTest::keyClick(grid, Qt::Key_E);
        QTRY_COMPARE(w.buttons(), QStringLiteral("1001"));
        QTest::keyClick(grid, Qt::Key_V);
        QTRY_COMPARE(w.form.station()->lane()->finishedCars(), 1);
        QCOMPARE(w.form.station()->lane()->carsTotal(), 1);
    }

    void tabReachesTheToolbar()
    {
        Window w;
        auto *grid = w.child<QTableView>("SortGrid1");
        // By default a table view uses Tab to step through its cells. The focus starts in the grid
        // here, and a single Tab has to leave it for a tool button.
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(qobject_cast<QToolButton *>(QApplication::focusWidget()));
    }

    void statusBarNamesThePort()
    {
        Window w;
        QCOMPARE(w.label("PortStatus"), QStringLiteral("Simulation"));
        QVERIFY(!w.child<QLabel>("BarrierWarning")->isVisible());
    }

    // After the target time changes, the average shows the verdict of the new target at once.
    void averageRecolouredWithTheTarget()
    {
        Window w;
        // The three clicks happen at tick 10000, so the car leaves with a total of 1:40. That is
        // within 2:30 and green, but over the new target of 1:00, and the label must turn red
        // without another car or tick.
        for (const char *b : { "B1", "Bno1", "B2" }) {
            w.click(b);
        }
        w.ticks.advance(100000);
        w.click("B3");
        QCOMPARE(w.child<QLabel>("LabelGesamt")->palette().color(QPalette::WindowText),
            QColor(0, 176, 0));
        w.form.setLimitTime(60000, QStringLiteral("1:00"));
        QCOMPARE(w.child<QLabel>("LabelGesamt")->palette().color(QPalette::WindowText), kRed);
    }

    void promptPosition_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("topLeft");
        // The prompt is 185 wide and centred on the pointer, with 185 / 2 rounded down to 92: 500
        // - 92 = 408.
        QTest::newRow("middle") << QPoint(500, 300) << QPoint(408, 300);
        // Centred, the prompt would start at 1178 and end at 1363, past the screen width of 1280,
        // so it moves left to 1095.
        QTest::newRow("right edge") << QPoint(1270, 300) << QPoint(1280 - 185, 300);
        QTest::newRow("left edge") << QPoint(20, 300) << QPoint(0, 300);
        QTest::newRow("bottom not adjusted") << QPoint(500, 790) << QPoint(408, 790);
    }
    void promptPosition()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, topLeft);
        QCOMPARE(PromptPosition(pointer, 185, 1280), topLeft);
    }

    void prompt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right, OK") << "Geheim" << Ending::OkButton << true;
        QTest::newRow("right, Enter") << "Geheim" << Ending::Enter << true;
        QTest::newRow("right, Esc presses OK") << "Geheim" << Ending::Escape << true;
        QTest::newRow("letter case counts") << "geheim" << Ending::OkButton << false;
        // Closing by the title bar refuses even the right password, the one ending here that does
        // not go by the text.
        QTest::newRow("right, title bar close") << "Geheim" << Ending::TitleBarClose << false;
        QTest::newRow("empty") << "" << Ending::OkButton << false;
    }
    void prompt()
    {
        QFETCH(QString, typed);
        QFETCH(Ending, ending);
        QFETCH(bool, accepted);
        Window w;
        w.form.setSettingsPassword(QStringLiteral("Geheim"));
        answerPrompt(w.form.passwordPrompt(), typed, ending);
        QCOMPARE(w.form.askPassword(), accepted);
    }

    void noPasswordNoPrompt()
    {
        Window w;
        // With no password set, askPassword() agrees at once. No answer is queued, so a prompt
        // opening here would block the test.
        QVERIFY(w.form.askPassword());
        QVERIFY(!w.form.passwordPrompt()->isVisible());
    }

    void newProtocolNeedsThePassword()
    {
        Window w;
        w.click("B1");
        w.form.setSettingsPassword(QStringLiteral("Geheim"));
        answerPrompt(w.form.passwordPrompt(), QStringLiteral("falsch"), Ending::OkButton);
        w.form.commands().startNewProtocol();
        QCOMPARE(w.form.station()->table()->cell(ProtocolTable::ColNumber, 1), QStringLiteral("1"));
        // The right password clears the lane as well as the table: B1 is enabled again although a
        // car stood at the order point.
        answerPrompt(w.form.passwordPrompt(), QStringLiteral("Geheim"), Ending::OkButton);
        w.form.commands().startNewProtocol();
        QCOMPARE(w.form.station()->table()->cell(ProtocolTable::ColNumber, 1), QString());
        QCOMPARE(w.buttons(), QStringLiteral("1000"));
    }

    void deletingARowWithAStartTimeNeedsThePassword()
    {
        Window w;
        for (int car = 0; car < 2; ++car) {
            for (const char *b : { "B1", "Bno1", "B2", "B3" }) {
                w.click(b);
            }
        }
        w.form.setSettingsPassword(QStringLiteral("Geheim"));
        w.form.station()->table()->selectRow(1);
        answerPrompt(w.form.passwordPrompt(), QStringLiteral("geheim"), Ending::OkButton);
        w.form.commands().eraseCurrentRow();
        QCOMPARE(w.form.station()->table()->rowCountWithHeader(), 3);
        // Two dialogs follow each other in this erase, the password and then the reason, and both
        // answers are queued before it starts. The car has to leave the lane's count as well as
        // the table.
        answerPrompt(w.form.passwordPrompt(), QStringLiteral("Geheim"), Ending::OkButton);
        answerRemovalReason(&w.form, RemovalReason::TestVehicle);
        w.form.commands().eraseCurrentRow();
        QCOMPARE(w.form.station()->table()->rowCountWithHeader(), 2);
        QCOMPARE(w.form.station()->lane()->carsTotal(), 1);
        QCOMPARE(w.label("LabelCountMachine"), QStringLiteral(" 1"));
    }

    void closeIsGuardedAndWritesTheBackup()
    {
        Window w;
        w.click("B1");
        w.click("Bno1");
        w.click("B2");
        w.click("B3");
        w.form.setSettingsPassword(QStringLiteral("Geheim"));
        answerPrompt(w.form.passwordPrompt(), QStringLiteral("x"), Ending::OkButton);
        QVERIFY(!w.form.close());
        QVERIFY(w.form.isVisible());
        const QString backup = w.form.paths().backupFile;
        QVERIFY(!QFile::exists(backup));
        answerPrompt(w.form.passwordPrompt(), QStringLiteral("Geheim"), Ending::OkButton);
        QVERIFY(w.form.close());
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("Nr.\tStart\t\tErreichen"));

        // The next start loads it back.
        FakeTicks ticks;
        // A second window with the same paths and settings files reads the backup just written. w
        // has to live to the end of the test, because its temporary folder is deleted with it.
        SettingsStore store = storeIn(w.dir);
        MainWindow again(&ticks, 0, w.form.paths(), &store, noDevice);
        again.waitForProtocol();
        QCOMPARE(again.station()->table()->rowCountWithHeader(), 2);
        QCOMPARE(again.station()->table()->cell(ProtocolTable::ColNumber, 1), QStringLiteral("1"));
        QCOMPARE(again.station()->lane()->carsTotal(), 1);
    }

    void barriersDriveTheLane()
    {
        QTemporaryDir dir;
        FakeTicks ticks;
        // Borrowed pointer to the device that the factory hands over to the window. It is set when
        // the factory is called and not used after the port is closed below.
        serial::SimulatedSerialDevice *device = nullptr;
        MainWindow form(&ticks, 0, pathsIn(dir), nullptr, [&device] {
            auto d = std::make_unique<serial::SimulatedSerialDevice>();
            device = d.get();
            return d;
        });
        form.show();
        QVERIFY(form.station()->comPort()->isConnected());
        QVERIFY(!form.findChild<QWidget *>("PanelSim")->isVisible());
        QVERIFY(form.findChild<QWidget *>("LedStart")->isVisible());
        // The second line acts at the order point, the first at the till. Covering the order point
        // registers the car, and freeing it moves the car to slot 4; the till puts it in slot 1,
        // and freeing that finishes it. The waits are needed because the change does not show in
        // the lane at once.
        device->setLines(false, true);
        QTRY_COMPARE(form.station()->lane()->carsTotal(), 1);
        QVERIFY(form.findChild<Led *>("LedStart")->value());
        device->setLines(false, false);
        QTRY_VERIFY(form.station()->lane()->laneSlot(4));
        device->setLines(true, false);
        QTRY_VERIFY(form.station()->lane()->laneSlot(1));
        device->setLines(false, false);
        QTRY_COMPARE(form.station()->lane()->finishedCars(), 1);
        // Closing the port brings up the simulation panel and hides the LED. That differs from a
        // window that starts without a port, where designStart expects both to be visible.
        form.station()->comPort()->close();
        QVERIFY(form.findChild<QWidget *>("PanelSim")->isVisible());
        QVERIFY(!form.findChild<QWidget *>("LedStart")->isVisible());
    }

    void functionKeysWithoutAMenuBar_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("window");
        QTest::newRow("F1 help") << int(Qt::Key_F1) << "HelpWindow";
        QTest::newRow("F2 settings") << int(Qt::Key_F2) << "CfgDialog";
        QTest::newRow("F3 information") << int(Qt::Key_F3) << "FormInfo";
    }
    void functionKeysWithoutAMenuBar()
    {
        QFETCH(int, key);
        QFETCH(QString, window);
        Window w;
        QVERIFY(!w.form.menuBar()->isVisible());
        auto *target = w.form.findChild<QDialog *>(window);
        QVERIFY(target);
        bool shown = false;
        // Modal ones are closed again from inside their own event loop.
        QTimer::singleShot(0, target, [&shown, target] {
            shown = target->isVisible();
            target->done(QDialog::Rejected);
        });
        QTest::keyClick(&w.form, Qt::Key(key));
        // A window that is not modal lets the key click return before the timer has run, so the
        // check waits for it.
        QTRY_VERIFY(shown);
    }

    // The length is 0 for a file that is missing or is no WAV file. The last call has no check of
    // its own: it passes by returning.
    void startSounds()
    {
        // The wait for a sound is bounded by its length plus a second.
        QCOMPARE(WavDurationMs(QFINDTESTDATA("../../data/stopp.wav")), 360);
        QCOMPARE(WavDurationMs(QFINDTESTDATA("../../data/start.wav")), 360);
        QCOMPARE(WavDurationMs(QStringLiteral("/nonexistent.wav")), 0);
        QCOMPARE(WavDurationMs(QFINDTESTDATA("../../data/lanetimer.hlp")), 0);
        PlaySoundAndWait(QStringLiteral("/nonexistent.wav"));
    }

    void designStart()
    {
        Window w;
        QCOMPARE(
            w.form.windowTitle(), QStringLiteral("Vandrello Restaurant (Bedienungszeiten) 1.1"));
        QCOMPARE(w.form.minimumSize(), QSize(800, 500));
        QCOMPARE(w.label("eBedienung"), QStringLiteral("2:30"));
        QVERIFY(w.child<QWidget>("PanelSim")->isVisible());
        QVERIFY(w.child<QWidget>("LedStart")->isVisible());
        QCOMPARE(w.child<QWidget>("Panel5Mac")->width(), 256);
        QCOMPARE(w.child<QWidget>("PanelM")->height(), 55);
    }
};

// QTEST_MAIN creates a QApplication, which widgets need. The moc file is included because the
// class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
