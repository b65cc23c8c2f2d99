// The board's part of one lane event on the window thread, at the end of a day of 1,500 cars:
// the model's update (the day's figures, the lane, the alerts), the JSON published to the HTTP
// server, and the board window's repaint at 1920 x 1080. CPU time of the window thread.

#include "app/boardwindow.h"
#include "board/boardjson.h"
#include "board/boardmodel.h"
#include "core/lanemodel.h"
#include "protocol/protocoltable.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

class ManualTicks final : public TickSource
{
public:
    Tick now() const override { return m_now; }
    void advance(DurationMs ms) { m_now += Tick(ms); }

private:
    Tick m_now = 1000;
};

// A day of cars from 6:00 to 22:00, totals around two minutes and a half.
std::vector<CarTimes> DayOfCars(const QDate &day, int count)
{
    std::vector<CarTimes> cars;
    quint32 seed = 4711;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < count; ++i) {
        CarTimes c;
        c.day = day;
        c.secondOfDay = 6 * 3600 + i * (16 * 3600) / count;
        c.time1Ms = (30 + next() % 90) * 1000;
        c.time2Ms = (15 + next() % 60) * 1000;
        c.totalMs = c.time1Ms + c.time2Ms;
        c.targetMs = 150000;
        cars.push_back(c);
    }
    return cars;
}

struct Station
{
    ManualTicks ticks;
    ProtocolTable table;
    LaneModel lane { &table, &ticks, 1000 };
    std::unique_ptr<BoardModel> board;
    QByteArray published;

    Station()
    {
        table.setUpHeader();
        // Late in the evening: the day's 1,500 cars are there.
        lane.setWallClock(
            [this] { return QDateTime(QDate(2026, 12, 1), QTime(21, 30)).addMSecs(ticks.now()); });
        board = std::make_unique<BoardModel>(
            &lane, &ticks, [](const QDate &day) { return DayOfCars(day, 1500); });
        QObject::connect(
            board.get(), &BoardModel::changed, [this] { published = BoardJson(board->state()); });
    }
    // One car's four events, a few seconds apart.
    void serveOne()
    {
        for (LaneEvent e :
            { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave }) {
            ticks.advance(20000);
            lane.trigger(e);
        }
    }
};

// The model and the JSON of each event (4 events an iteration).
void BM_BoardModelPerCar(benchmark::State &state)
{
    Station s;
    for (auto _ : state) {
        s.serveOne();
        benchmark::DoNotOptimize(s.published.size());
    }
    state.counters["cars_of_the_day"] = double(s.board->state().wholeDay.finishedCars);
    state.counters["events"]
        = benchmark::Counter(double(state.iterations()) * 4, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoardModelPerCar)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The event that costs most: a car leaves, the day's figures are summarized anew.
void BM_BoardLeaveEvent(benchmark::State &state)
{
    Station s;
    for (auto _ : state) {
        state.PauseTiming();
        for (LaneEvent e : { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill }) {
            s.ticks.advance(20000);
            s.lane.trigger(e);
        }
        s.ticks.advance(20000);
        state.ResumeTiming();
        s.lane.trigger(LaneEvent::Leave);
        benchmark::DoNotOptimize(s.published.size());
    }
}
BENCHMARK(BM_BoardLeaveEvent)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The board's clock between events: running times and alerts, no figures.
void BM_BoardTick(benchmark::State &state)
{
    Station s;
    s.lane.trigger(LaneEvent::Order);
    s.lane.trigger(LaneEvent::DriveOn);
    s.lane.trigger(LaneEvent::Order);
    for (auto _ : state) {
        s.ticks.advance(10);
        s.board->tick();
    }
}
BENCHMARK(BM_BoardTick)->Unit(benchmark::kMicrosecond);

// The whole board window painted at 1920 x 1080, as after a change (the window shows it only
// while it is open).
void BM_BoardWindowPaint(benchmark::State &state)
{
    Station s;
    s.lane.trigger(LaneEvent::Order);
    s.lane.trigger(LaneEvent::DriveOn);
    BoardWindow window(s.board.get());
    window.resize(1920, 1080);
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        window.render(&p);
    }
}
BENCHMARK(BM_BoardWindowPaint)->Unit(benchmark::kMillisecond);

// Between changes only the lane and the clock are repainted.
void BM_BoardWindowPaintLane(benchmark::State &state)
{
    Station s;
    s.lane.trigger(LaneEvent::Order);
    s.lane.trigger(LaneEvent::DriveOn);
    BoardWindow window(s.board.get());
    window.resize(1920, 1080);
    const BoardLayout l = LayoutBoard(window.size());
    const QRegion region = QRegion(l.lane) + QRegion(l.header);
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        window.render(&p, QPoint(), region);
    }
}
BENCHMARK(BM_BoardWindowPaintLane)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
