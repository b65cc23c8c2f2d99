/*
 * Tests the statistics window and its parts: chart scales, the editor for dayparts, the table of
 * figures, the daily report and the settings it keeps. Some tests drive a whole main window with a
 * fake clock and a serial device that fails to open; others give a StatisticsWindow a car source
 * of their own and a fixed day as today. FixedCars answers a query straight from a list, while
 * GatedCars holds it on its worker thread until the test opens its gate, so that the test decides
 * which query ends first. Figures arrive some time after a period is set, so a test waits until
 * busy() is false before it reads them.
 */
#include "app/daypartdialog.h"
#include "app/figuresettings.h"
#include "app/mainwindow.h"
#include "app/statisticscharts.h"
#include "app/statisticswindow.h"
#include "core/fakes.h"
#include "core/lanemodel.h"
#include "export/reportscheduler.h"
#include "protocol/protocoltable.h"
#include "serial/simulatedserialdevice.h"
#include "stats/figurestable.h"
#include "widgets/clocktimeedit.h"

#include <QAbstractItemModelTester>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>

namespace {

// Passed to MainWindow as the function that makes its serial device. The simulated device is told
// to fail when opened, so these tests run without a port or hardware.
std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto d = std::make_unique<serial::SimulatedSerialDevice>();
    d->failOpenWith(2);
    return d;
}

// The order of the members matters. The form holds pointers to ticks and store, and the store's
// files lie in dir; members are destroyed in reverse, so the form goes first and the folder is
// removed last.
struct Window
{
    QTemporaryDir dir;
    FakeTicks ticks { 10000 };
    SettingsStore store { dir.filePath(QStringLiteral("lanetimer.conf")),
        dir.filePath(QStringLiteral("lanetimer.key")) };
    MainWindow form { &ticks, 10000,
        AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path()), &store,
        noDevice };

    // The protocol is awaited before the form is shown, so a test starts with a form that has
    // finished loading and is on the screen.
    Window()
    {
        form.waitForProtocol();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
};

// Gives the cars of its list whose day lies in the asked range. cars() runs the same query at once
// on the caller's thread, so both ways give the same cars.
class FixedCars : public CarSource
{
public:
    std::vector<CarRecord> all;
    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override
    {
        return query(from, to)();
    }
    CarQuery query(const QDate &from, const QDate &to) const override
    {
        // The list is copied into the query. It can then run on another thread without touching
        // this object, and a later change to the list does not reach a query already made.
        return [all = all, from, to] {
            std::vector<CarRecord> out;
            for (const CarRecord &c : all) {
                // Both ends count: from the 14th to the 14th gives the cars of that one day.
                if (c.day >= from && c.day <= to) {
                    out.push_back(c);
                }
            }
            return out;
        };
    }
};

// Each query waits until the test lets it go, and tells on which thread it ran.
class GatedCars : public FixedCars
{
public:
    // Shared by the test and the query, which runs on another thread; hence a semaphore and
    // atomics. The semaphore starts with nothing to acquire, so a query blocks until the test
    // calls release() once.
    struct Gate
    {
        QSemaphore open;
        std::atomic<QThread *> ranOn { nullptr };
        std::atomic_bool done { false };
    };
    // In the order in which query() was called, so gates[0] belongs to the first request,
    // whichever thread runs first. Mutable because query() is const. The shared pointers keep a
    // gate alive for a query that is still waiting.
    mutable std::vector<std::shared_ptr<Gate>> gates;

    CarQuery query(const QDate &from, const QDate &to) const override
    {
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        // The inner query is made here, on the caller's thread, so the list is copied before any
        // other thread is involved.
        return [gate, cars = FixedCars::query(from, to)] {
            // Set before the wait, so a test can see that the query has started, and where, while
            // it is still held.
            gate->ranOn = QThread::currentThread();
            gate->open.acquire();
            std::vector<CarRecord> out = cars();
            // Set after the cars are read but before the result is handed back. A test that sees
            // it true knows the query is ending, not that the window has received the cars.
            gate->done = true;
            return out;
        };
    }
};

// A served car ordered at a quarter past the hour, with a target of 150000 ms, which is 2:30. So
// 60000 and 100000 are within the target and 200000 is over it.
CarRecord carAt(const QDate &day, int hour, qint64 totalMs)
{
    CarRecord c;
    c.day = day;
    c.orderedAt = QDateTime(day, QTime(hour, 15));
    c.time1Ms = totalMs / 2;
    // The remainder, not a second half, so that both times add up to the total even when it is
    // odd: 90001 gives 45000 and 45001.
    c.time2Ms = totalMs - totalMs / 2;
    c.totalMs = totalMs;
    c.targetMs = 150000;
    c.state = CarState::Served;
    c.businessDay = day;
    return c;
}

// The text as the table shows it, already formatted, so the tests compare words such as "2:30" and
// not milliseconds. Row 0 is the whole period.
QString cell(const FiguresTable *table, int row, int column)
{
    return table->data(table->index(row, column)).toString();
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot named like it, which then runs once per row and fetches the columns by name.
class TestStatisticsWindow : public QObject
{
    Q_OBJECT

private slots:
    // Whole cars: "0, 0, 1, 1" was a histogram of one car on a fractional scale.
    void countAxisIsWhole_data()
    {
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("step");
        // Even without a car the scale runs from 0 to 1, so the axis keeps a length.
        QTest::newRow("no car") << 0 << 1 << 1;
        QTest::newRow("one car") << 1 << 1 << 1;
        QTest::newRow("two cars") << 2 << 2 << 1;
        QTest::newRow("eight cars") << 8 << 8 << 1;
        // Up to eight cars each whole number has its mark. Nine is where the step grows: in steps
        // of 2 the first mark that holds 9 is 10.
        QTest::newRow("nine cars") << 9 << 10 << 2;
        QTest::newRow("seventeen cars") << 17 << 20 << 5;
        // The top is a multiple of the step here too: 180 in steps of 50 ends at 200.
        QTest::newRow("a busy day") << 180 << 200 << 50;
    }
    void countAxisIsWhole()
    {
        QFETCH(int, most);
        QFETCH(int, max);
        QFETCH(int, step);
        const StatisticsCharts::CountScale scale = StatisticsCharts::CountAxisScale(most);
        QCOMPARE(scale.max, max);
        QCOMPARE(scale.step, step);
    }

    // Durations in m:ss as in the tables, never decimal minutes ("1.5").
    void durationAxisInMinutesAndSeconds_data()
    {
        // The marks start one step above zero and end at the first one that reaches the longest
        // time. 150000 ms is 2:30 and is itself the last mark; 165000 ms is 2:45, so a mark at
        // 3:00 is added.
        QTest::addColumn<qint64>("longestMs");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("the target, 2:30")
            << qint64(150000) << QStringList { "0:30", "1:00", "1:30", "2:00", "2:30" };
        QTest::newRow("a little longer")
            << qint64(165000) << QStringList { "0:30", "1:00", "1:30", "2:00", "2:30", "3:00" };
        // The step follows the length: 45 seconds are marked every 10 seconds up to 0:50, twenty
        // minutes every 5 minutes.
        QTest::newRow("short times")
            << qint64(45000) << QStringList { "0:10", "0:20", "0:30", "0:40", "0:50" };
        QTest::newRow("twenty minutes")
            << qint64(1200000) << QStringList { "5:00", "10:00", "15:00", "20:00" };
    }
    void durationAxisInMinutesAndSeconds()
    {
        QFETCH(qint64, longestMs);
        QFETCH(QStringList, labels);
        QStringList made;
        for (const StatisticsCharts::DurationMark &mark :
            StatisticsCharts::DurationAxisMarks(longestMs)) {
            made << mark.label;
        }
        QCOMPARE(made, labels);
    }

    // A start typed into "Tageszeiten" is taken as typed, wherever the editor was clicked.
    void daypartStartIsTakenAsTyped_data()
    {
        // The minute column counts from midnight, so 18:30 is 18 * 60 + 30 = 1110. The shown
        // column is the text after the editor has been left, which may differ from the typed one:
        // "7" becomes "07:00".
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("minute");
        QTest::newRow("clicked at the end") << true << "18:30"
                                            << "18:30" << 18 * 60 + 30;
        QTest::newRow("reached by Tab") << false << "18:30"
                                        << "18:30" << 18 * 60 + 30;
        QTest::newRow("without a colon") << true << "1830"
                                         << "18:30" << 18 * 60 + 30;
        QTest::newRow("the hour alone") << true << "7"
                                        << "07:00" << 7 * 60;
        QTest::newRow("with a dot") << false << "6.45"
                                    << "06:45" << 6 * 60 + 45;
    }
    void daypartStartIsTakenAsTyped()
    {
        QFETCH(bool, clicked);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, minute);
        DaypartDialog dialog(Dayparts::Defaults());
        dialog.show();
        // The dialog has to be the active window before the editor in it can take the keyboard
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("DaypartTable"));
        // The last part: starting later than all others, it stays the last row when sorted.
        const int row = table->rowCount() - 1;
        QWidget *editor = table->cellWidget(row, 1);
        QVERIFY(editor);
        if (clicked) {
            // The click lands 24 pixels from the right edge, halfway down, and so away from the
            // start of the text. Typing must still replace the whole time and not add to it.
            QTest::mouseClick(
                editor, Qt::LeftButton, {}, QPoint(editor->width() - 24, editor->height() / 2));
        } else {
            // Gives the reason that a real Tab key would give, since a widget may treat its text
            // differently depending on how the focus came.
            editor->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClicks(editor, typed);
        // Leaving the editor shows the time as it is taken.
        table->setFocus(Qt::TabFocusReason);
        // The cell widget is known here only as a QWidget, so its text is read by property name. A
        // name that does not exist would give an empty text and fail the comparison.
        QCOMPARE(editor->property("text").toString(), shown);
        const QString name = table->item(row, 0)->text();
        const std::vector<Dayparts::Part> parts = dialog.parts();
        // Looked up by name, so the check does not depend on the order in which parts() returns
        // the dayparts.
        const auto part = std::find_if(parts.begin(), parts.end(),
            [&name](const Dayparts::Part &p) { return p.name == name; });
        QVERIFY(part != parts.end());
        QCOMPARE(part->startMinute, minute);
    }

    // Targets chosen for a daypart in "Tageszeiten" are stored with it and reach the lane, which
    // measures each car by those of its order.
    void daypartTargetsReachTheLane()
    {
        DaypartDialog dialog(Dayparts::Defaults());
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("DaypartTable"));
        auto *target = qobject_cast<QComboBox *>(table->cellWidget(0, 2));
        QVERIFY(target);
        QCOMPARE(target->currentText(), QStringLiteral("allgemein"));
        // 3:30 is 210 seconds, the 210000 ms expected below. Were the entry missing, findText()
        // would give -1 and the box would be left without a choice, which the next check would
        // catch.
        target->setCurrentIndex(target->findText(QStringLiteral("3:30")));
        const Dayparts chosen = Dayparts::From(dialog.parts());
        QCOMPARE(chosen.parts()[0].targetMs, qint64(210000));
        // The second part was left at "allgemein", and a target of 0 is how a part without a
        // target of its own is kept.
        QCOMPARE(chosen.parts()[1].targetMs, qint64(0));

        Window window;
        // Nothing is stored at first, so the targets found below can only come from setDayparts().
        QVERIFY(window.form.figureSettings().dayparts.empty());
        window.form.showStatistics();
        window.form.statisticsWindow()->setDayparts(chosen);
        QCOMPARE(window.form.figureSettings().dayparts, chosen.targets());
        // Read by a second store from the same file, which shows that the targets were written and
        // not just held in the main window.
        QCOMPARE(FigureSettingsStore(window.store.fileName()).read().dayparts, chosen.targets());
    }

    void clockTimeText_data()
    {
        // Minutes since midnight, or -1 for a text that is no time. Without a colon the last two
        // digits are the minutes: "830" is 8 * 60 + 30 = 510.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minute");
        QTest::newRow("18:30") << "18:30" << 1110;
        QTest::newRow("8:05") << "8:05" << 485;
        QTest::newRow("18.30") << "18.30" << 1110;
        QTest::newRow("1830") << "1830" << 1110;
        QTest::newRow("830") << "830" << 510;
        // Midnight is a valid result of 0, which is why "no time" needs a value of its own.
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("23:59") << "23:59" << 1439;
        QTest::newRow("24:00 is no time of day") << "24:00" << -1;
        QTest::newRow("18:60") << "18:60" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("18:") << "18:" << -1;
    }
    void clockTimeText()
    {
        QFETCH(QString, text);
        QFETCH(int, minute);
        // ParseClockTime() returns an optional; value_or(-1) turns a refusal into a number that no
        // time of day can have.
        QCOMPARE(ClockTimeEdit::ParseClockTime(text).value_or(-1), minute);
    }

    // The charts themselves: a few cars give whole counts and m:ss times.
    void chartsOfAFewCars()
    {
        // One car at noon with 30 + 60 seconds, so 1:30 in all and below the target of 2:30.
        std::vector<CarTimes> cars(1);
        cars[0].day = QDate(2026, 12, 16);
        cars[0].secondOfDay = 12 * 3600;
        cars[0].time1Ms = 30000;
        cars[0].time2Ms = 60000;
        cars[0].totalMs = 90000;
        cars[0].targetMs = 150000;
        const Statistics::Summary summary
            = Statistics::Summarize(cars, Dayparts::Defaults(), 150000);
        // The chart functions hand over a chart without an owner, so each one is put into a
        // unique_ptr.
        std::unique_ptr<QChart> histogram(StatisticsCharts::HistogramChart(summary));
        const auto *count = qobject_cast<QValueAxis *>(histogram->axes(Qt::Vertical).value(0));
        QVERIFY(count);
        QCOMPARE(count->max(), 1.0);
        // Two ticks for a top of 1: the marks 0 and 1 with nothing between them.
        QCOMPARE(count->tickCount(), 2);
        for (QChart *made :
            { StatisticsCharts::HourChart(summary), StatisticsCharts::DayChart(summary) }) {
            std::unique_ptr<QChart> chart(made);
            QStringList labels;
            // A chart can have more than one vertical axis. The one with times is found by its
            // type, a category axis, because its m:ss labels are texts.
            for (QAbstractAxis *axis : chart->axes(Qt::Vertical)) {
                if (auto *times = qobject_cast<QCategoryAxis *>(axis)) {
                    labels = times->categoriesLabels();
                }
            }
            // The target 2:30 and a tenth above it.
            QCOMPARE(labels, (QStringList { "0:30", "1:00", "1:30", "2:00", "2:30", "3:00" }));
        }
    }

    void opens_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("F4") << "key";
        QTest::newRow("pop-up menu of the grid") << "menu";
        QTest::newRow("button") << "button";
    }

    void opens()
    {
        QFETCH(QString, way);
        Window w;
        // The window is made on demand: there is none until one of the three ways asks for it.
        QVERIFY(!w.form.statisticsWindow());
        if (way == "key") {
            QTest::keyClick(&w.form, Qt::Key_F4);
        } else if (way == "menu") {
            auto *menu = w.form.findChild<QMenu *>(QStringLiteral("PopupMenuProtokol"));
            auto *item = w.form.findChild<QAction *>(QStringLiteral("statisticsMenuItem"));
            // findChild() would find the action wherever it hangs, so its place in the menu is
            // checked separately. trigger() then acts like a choice from the menu without popping
            // it up.
            QVERIFY(menu->actions().contains(item));
            QVERIFY(item->isEnabled());
            item->trigger();
        } else {
            w.form.findChild<QToolButton *>(QStringLiteral("statisticsButton"))->click();
        }
        QVERIFY(w.form.statisticsWindow());
        QVERIFY(QTest::qWaitForWindowExposed(w.form.statisticsWindow()));
        QCOMPARE(w.form.statisticsWindow()->windowTitle(), QStringLiteral("Statistik"));
    }

    // The button sits where the header strip was empty, at every width of the window.
    void buttonMovesNoControl()
    {
        Window w;
        auto *button = w.form.findChild<QToolButton *>(QStringLiteral("statisticsButton"));
        QCOMPARE(button->toolTip(), QStringLiteral("Statistik (F4)"));
        for (int width : { 800, 1200 }) {
            w.form.resize(width, 600);
            // Lets the form handle the new size before any geometry is read.
            QCoreApplication::processEvents();
            QCOMPARE(w.form.findChild<QWidget *>(QStringLiteral("Panel2"))->geometry(),
                QRect(84, 32, 365, 41));
            // Only siblings are compared, since their geometry is given in the coordinates of the
            // same parent. The cast gives null for children that are not widgets, such as a
            // layout.
            for (QObject *o : button->parent()->children()) {
                auto *other = qobject_cast<QWidget *>(o);
                if (other && other != button && other->isVisible()) {
                    QVERIFY2(!other->geometry().intersects(button->geometry()),
                        qPrintable(other->objectName()));
                }
            }
        }
    }

    // Three cars served today at 1:00, 2:30.9 and 2:31 against 2:30, and one still at the window:
    // the window shows what the main window counts, from the history.
    void figuresOfTheProtocol()
    {
        Window w;
        LaneModel *lane = w.form.station()->lane();
        // The target is compared in whole seconds: 150900 ms counts as 2:30 and is within it,
        // 151000 ms is 2:31 and is over. Two of three cars are 66,7 %.
        for (const int totalMs : { 60000, 150900, 151000 }) {
            QVERIFY(lane->trigger(LaneEvent::Order));
            QVERIFY(lane->trigger(LaneEvent::DriveOn));
            w.ticks.advance(totalMs / 2);
            QVERIFY(lane->trigger(LaneEvent::ReachTill));
            // The rest of the total, so the two advances add up exactly to totalMs.
            w.ticks.advance(totalMs - totalMs / 2);
            QVERIFY(lane->trigger(LaneEvent::Leave));
        }
        // A fourth car reaches the till and stays there. It must not raise the count of 3.
        QVERIFY(lane->trigger(LaneEvent::Order));
        QVERIFY(lane->trigger(LaneEvent::DriveOn));
        w.ticks.advance(20000);
        QVERIFY(lane->trigger(LaneEvent::ReachTill));
        QCOMPARE(lane->display().countText().trimmed(), QStringLiteral("3"));
        // (60000 + 150900 + 151000) / 3 is 120633 ms, shown as 2:00 with the fraction of a second
        // cut off.
        QCOMPARE(lane->display().averageText().trimmed(), QStringLiteral("2:00"));
        w.form.showStatistics();
        StatisticsWindow *s = w.form.statisticsWindow();
        QTRY_VERIFY(!s->busy());
        const FiguresTable *figures = s->figures();
        QCOMPARE(cell(figures, 0, FiguresTable::ColCars), QStringLiteral("3"));
        QCOMPARE(cell(figures, 0, FiguresTable::ColShare), QStringLiteral("66,7 %"));
        QCOMPARE(cell(figures, 0, FiguresTable::ColMean), QStringLiteral("2:00"));
        // The middle one of the three times, 150900 ms, again shown without its fraction.
        QCOMPARE(cell(figures, 0, FiguresTable::ColMedian), QStringLiteral("2:30"));
        QCOMPARE(cell(figures, 0, FiguresTable::ColP90), QStringLiteral("2:31"));
        // The car at the window is in no measure, not even in Zeit 1.
        QCOMPARE(s->summary().overall.of(Statistics::Measure::Time1).count, 3);
        // Summed over the hours, so the result does not depend on the hour in which the cars are
        // counted.
        int within = 0;
        for (const auto &hour : s->summary().hours) {
            within += hour.withinTarget;
        }
        QCOMPARE(within, 2);
    }

    // The cars are gathered on another thread; the window shows it is busy, and of two requests
    // the newer one's figures are shown, whichever thread ends first.
    void gatheringOffTheWindowThread()
    {
        const QDate today(2026, 12, 15);
        GatedCars source;
        // One car today and two yesterday, so the number in the first row tells which request's
        // figures are shown.
        source.all = { carAt(today, 8, 60000), carAt(today.addDays(-1), 12, 200000),
            carAt(today.addDays(-1), 13, 100000) };
        // The last argument tells the window which day is today; with a fixed date the test gives
        // the same result on any day.
        StatisticsWindow s(&source, [] { return qint64(150000); }, QString(), nullptr,
            [today] { return today; });
        s.show();
        QCOMPARE(source.gates.size(), size_t(1));
        QVERIFY(s.busy());
        auto *progress = s.findChild<QProgressBar *>(QStringLiteral("Progress"));
        QTRY_VERIFY(progress->isVisible());
        QCOMPARE(s.cursor().shape(), Qt::BusyCursor);

        // A second request while the first is still held at its gate.
        s.setPeriod(StatisticsWindow::Period::Day, today.addDays(-1));
        QCOMPARE(source.gates.size(), size_t(2));
        // Both queries have started and neither has been let go, so they must be on two threads of
        // their own.
        QTRY_VERIFY(source.gates[0]->ranOn && source.gates[1]->ranOn);
        QVERIFY(source.gates[0]->ranOn != QThread::currentThread());
        QVERIFY(source.gates[1]->ranOn != QThread::currentThread());
        QVERIFY(source.gates[0]->ranOn != source.gates[1]->ranOn);

        // The newer request is let go first. The window is then no longer busy, although the older
        // query is still waiting.
        source.gates[1]->open.release();
        QTRY_COMPARE(s.summariesShown(), 1);
        QVERIFY(!s.busy());
        QVERIFY(!progress->isVisible());
        QCOMPARE(s.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(cell(s.figures(), 0, FiguresTable::ColCars), QStringLiteral("2"));

        // The older request ends last: its figures are dropped.
        source.gates[0]->open.release();
        QTRY_VERIFY(source.gates[0]->done);
        // Nothing visible happens when a result is dropped, so there is no condition to wait for.
        // The pause gives a late result time to arrive and be noticed by the checks below.
        QTest::qWait(50);
        QCOMPARE(s.summariesShown(), 1);
        QCOMPARE(cell(s.figures(), 0, FiguresTable::ColCars), QStringLiteral("2"));
        // Yesterday's car of 12:15; today's only car came at 8:15.
        QCOMPARE(s.summary().hours[12].finishedCars, 1);
    }

    // The report's day is read and the files written on another thread; the button waits for it.
    void dailyReportOffTheWindowThread()
    {
        QTemporaryDir dir;
        const QDate today(2026, 12, 15);
        GatedCars source;
        source.all = { carAt(today, 8, 60000), carAt(today, 12, 200000) };
        StatisticsWindow s(&source, [] { return qint64(150000); }, QString(), nullptr,
            [today] { return today; });
        s.setOutputFolder(dir.path());
        s.show();
        // gates[0] is the window's own first reading. Below, gates[1] is the report and gates[2]
        // the reading for the newly chosen day.
        source.gates[0]->open.release();
        QTRY_VERIFY(!s.busy());
        auto *button = s.findChild<QPushButton *>(QStringLiteral("DailyReport"));
        auto *note = s.findChild<QLabel *>(QStringLiteral("ReportNote"));
        QVERIFY(button->isEnabled());

        button->click();
        // The click makes its query at once, though it is run elsewhere.
        QCOMPARE(source.gates.size(), size_t(2));
        QTRY_VERIFY(source.gates[1]->ranOn);
        QVERIFY(source.gates[1]->ranOn != QThread::currentThread());
        QVERIFY(!button->isEnabled());
        QVERIFY(!note->isVisible());
        // Another day chosen meanwhile does not free the button.
        s.setPeriod(StatisticsWindow::Period::Day, today.addDays(-1));
        source.gates[2]->open.release();
        // busy() tells of the reading of figures only. It ends here while the report is still held
        // at gates[1].
        QTRY_VERIFY(!s.busy());
        QVERIFY(!button->isEnabled());

        source.gates[1]->open.release();
        QTRY_VERIFY(note->isVisible());
        QVERIFY(button->isEnabled());
        // The files bear the day shown when the button was clicked, the 15th, though the window
        // has since moved on to the 14th.
        QCOMPARE(s.lastReportFiles(),
            QStringList({ dir.filePath("Tagesbericht-2026-12-15.html"),
                dir.filePath("Tagesbericht-2026-12-15.pdf") }));
        QVERIFY(QFileInfo(s.lastReportFiles().at(1)).size() > 0);
        QVERIFY(note->text().contains(QStringLiteral("Tagesbericht gespeichert")));
    }

    void rangeOfDaysAndDayparts()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("lanetimer.conf"));
        const QDate today(2026, 12, 15);
        FixedCars source;
        // One car on the 13th, two on the 14th and one on the 15th. Only the car of 200000 ms is
        // over the target.
        source.all = { carAt(today.addDays(-2), 8, 60000), carAt(today.addDays(-1), 12, 200000),
            carAt(today.addDays(-1), 12, 100000), carAt(today, 22, 90000) };
        StatisticsWindow s(&source, [] { return qint64(150000); }, settings, nullptr,
            [today] { return today; });
        // Watches the table from before the first figures and reports a broken model rule, such as
        // a wrong row count on a change, as a test failure.
        QAbstractItemModelTester tester(
            s.figures(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        s.show();
        QTRY_VERIFY(!s.busy());
        QCOMPARE(cell(s.figures(), 0, FiguresTable::ColCars), QStringLiteral("1"));

        s.setPeriod(StatisticsWindow::Period::Range, today.addDays(-2), today);
        QTRY_VERIFY(!s.busy());
        QCOMPARE(s.from(), today.addDays(-2));
        QCOMPARE(s.to(), today);
        QCOMPARE(s.summary().days.size(), size_t(3));
        QCOMPARE(cell(s.figures(), 0, FiguresTable::ColCars), QStringLiteral("4"));
        // Three of the four cars are within 2:30.
        QCOMPARE(cell(s.figures(), 0, FiguresTable::ColShare), QStringLiteral("75,0 %"));
        auto *tabs = s.findChild<QTabWidget *>(QStringLiteral("StatisticsTabs"));
        // The fourth tab is open for a range of several days and closed again for a single day, as
        // checked further down.
        QVERIFY(tabs->isTabEnabled(3));

        s.setPeriod(StatisticsWindow::Period::Day, today.addDays(-1));
        QTRY_VERIFY(!s.busy());
        QCOMPARE(s.to(), today.addDays(-1));
        QCOMPARE(cell(s.figures(), 0, FiguresTable::ColCars), QStringLiteral("2"));
        // With an even number of cars the median lies midway between the two middle ones: 100000
        // and 200000 give 150000 ms.
        QCOMPARE(cell(s.figures(), 0, FiguresTable::ColMedian), QStringLiteral("2:30"));
        QVERIFY(!tabs->isTabEnabled(3));

        // One click writes the day's report as a web page and a PDF.
        s.setOutputFolder(dir.path());
        s.findChild<QPushButton *>(QStringLiteral("DailyReport"))->click();
        // The files are written on another thread, so the list is polled until it names them.
        QTRY_COMPARE(s.lastReportFiles(),
            QStringList({ dir.filePath("Tagesbericht-2026-12-14.html"),
                dir.filePath("Tagesbericht-2026-12-14.pdf") }));
        QVERIFY(QFileInfo(s.lastReportFiles().at(1)).size() > 0);

        // Two dayparts; the choice is kept for the next window.
        s.setDayparts(Dayparts::From({ { "Tag", 6 * 60 }, { "Nacht", 20 * 60 } }));
        QTRY_VERIFY(!s.busy());
        // Row 0 is the whole, then come the two dayparts in rows 1 and 2. A part ends where the
        // next one starts, so "Tag" runs until 20:00.
        QCOMPARE(s.figures()->headerData(1, Qt::Vertical).toString(),
            QStringLiteral("Tag 06:00–20:00"));
        // Two shifts beside them, kept the same way.
        s.setShifts(Shifts::From({ { "Tagschicht", 6 * 60 }, { "Nachtschicht", 18 * 60 } }));
        QTRY_VERIFY(!s.busy());
        QCOMPARE(s.figures()->headerData(3, Qt::Vertical).toString(),
            QStringLiteral("Tagschicht 06:00–18:00"));
        // The shifts follow in rows 3 and 4. Both cars of the chosen day came at 12:15, so the day
        // shift has 2 and the night shift 0.
        QCOMPARE(cell(s.figures(), 3, FiguresTable::ColCars), QStringLiteral("2"));
        QCOMPARE(cell(s.figures(), 4, FiguresTable::ColCars), QStringLiteral("0"));
        // A second window on the same settings file must find the dayparts and shifts that the
        // first one stored.
        StatisticsWindow again(&source, {}, settings);
        QCOMPARE(again.dayparts(), s.dayparts());
        QCOMPARE(again.shifts(), s.shifts());

        // The reports write themselves until the user says otherwise.
        QVERIFY(s.automaticReportsBox()->isChecked());
        s.automaticReportsBox()->click();
        // The click is stored at once: the scheduler and a newly made window both read it from the
        // file.
        QVERIFY(!ReportScheduler::IsEnabled(settings));
        QVERIFY(!StatisticsWindow(&source, {}, settings).automaticReportsBox()->isChecked());
    }
};

// Makes the main function with the application object that widgets need. The moc file is included
// because the class with Q_OBJECT stands in a .cpp file.
QTEST_MAIN(TestStatisticsWindow)
#include "tst_statisticswindow.moc"
