// The board's data over HTTP at 100 clients while the lane goes on timing: 100 keep-alive
// connections ask for /board.json one answer after the other, 100 more follow the updates, and
// the window thread serves a lane event every 50 ms (a car every 200 ms, far more than a lane
// sees) and publishes the board after each. Prints the answer times (median, p90, p99, max).
// Usage: bench_boardhttp [ROUNDS [PACE_MS]]   (requests per client, 50 unless given; a client asks
// again PACE_MS after its answer, 0 unless given: back to back, the server never idle)

#include "board/boardjson.h"
#include "board/boardmodel.h"
#include "core/lanemodel.h"
#include "protocol/protocoltable.h"
#include "web/boardserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

const QByteArray kToken = "bench-token-0123456789";

class ManualTicks final : public TickSource
{
public:
    Tick now() const override { return m_now; }
    void advance(DurationMs ms) { m_now += Tick(ms); }

private:
    Tick m_now = 1000;
};

// Keeps asking for the data on one connection and times each answer.
class Client : public QObject
{
public:
    Client(quint16 port, int rounds, int paceMs, std::vector<double> *times, int *done)
        : m_rounds(rounds)
        , m_paceMs(paceMs)
        , m_times(times)
        , m_done(done)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] { ask(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

private:
    void ask()
    {
        m_clock.start();
        m_socket.write("GET /board.json HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + kToken
            + "\r\n\r\n");
    }
    void read()
    {
        m_buffer += m_socket.readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QByteArray head = m_buffer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length = at < 0
            ? 0
            : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (m_buffer.size() < end + 4 + length) {
            return;
        }
        // The first answer waits for the other 199 connections to be accepted: not counted.
        if (m_answered > 0) {
            m_times->push_back(double(m_clock.nsecsElapsed()) / 1e6);
        }
        m_buffer.remove(0, end + 4 + length);
        if (++m_answered < m_rounds) {
            if (m_paceMs > 0) {
                QTimer::singleShot(m_paceMs, this, [this] { ask(); });
            } else {
                ask();
            }
        } else {
            ++*m_done;
            m_socket.disconnectFromHost();
        }
    }

    QTcpSocket m_socket;
    QElapsedTimer m_clock;
    QByteArray m_buffer;
    int m_rounds;
    int m_paceMs;
    int m_answered = 0;
    std::vector<double> *m_times;
    int *m_done;
};

// Follows the updates and throws them away.
class Follower : public QObject
{
public:
    explicit Follower(quint16 port)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] {
            m_socket.write("GET /events HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + kToken
                + "\r\n\r\n");
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

private:
    QTcpSocket m_socket;
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int paceMs = argc > 2 ? std::max(0, atoi(argv[2])) : 0;
    constexpr int kClients = 100;

    ManualTicks ticks;
    ProtocolTable table;
    table.setUpHeader();
    LaneModel lane(&table, &ticks, 1000);
    lane.setWallClock(
        [&ticks] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)).addMSecs(ticks.now()); });
    BoardModel board(&lane, &ticks, {});
    BoardServer server;
    QObject::connect(
        &board, &BoardModel::changed, &server, [&] { server.publish(BoardJson(board.state())); });
    BoardServerOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.token = QString::fromLatin1(kToken);
    server.publish(BoardJson(board.state()));
    if (server.start(options) != BoardServerProblem::None) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }

    // The lane goes on: an event every 50 ms.
    int event = 0;
    QTimer timing;
    QObject::connect(&timing, &QTimer::timeout, [&] {
        const LaneEvent events[] { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill,
            LaneEvent::Leave };
        ticks.advance(15000);
        lane.trigger(events[event++ % 4]);
    });
    timing.start(50);

    // The clients on a thread of their own, as browsers elsewhere would be.
    QThread clients;
    std::vector<double> times;
    int done = 0;
    std::vector<std::unique_ptr<QObject>> made;
    QObject context;
    context.moveToThread(&clients);
    clients.start();
    QElapsedTimer wall;
    wall.start();
    QMetaObject::invokeMethod(&context, [&] {
        for (int i = 0; i < kClients; ++i) {
            made.push_back(std::make_unique<Follower>(server.port()));
            made.push_back(std::make_unique<Client>(server.port(), rounds, paceMs, &times, &done));
        }
    });
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        int finished = 0;
        QMetaObject::invokeMethod(
            &context, [&] { finished = done; }, Qt::BlockingQueuedConnection);
        if (finished == kClients || wall.elapsed() > 120000) {
            app.quit();
        }
    });
    check.start(100);
    app.exec();
    const qint64 elapsed = wall.elapsed();
    const BoardServer::Counters counters = server.counters();
    QMetaObject::invokeMethod(
        &context, [&] { made.clear(); }, Qt::BlockingQueuedConnection);
    clients.quit();
    clients.wait();
    std::printf("clients %d asking (pace %d ms), %d following; requests answered %zu in %lld ms; "
                "lane events %d\n",
        kClients, paceMs, counters.streams, times.size(), elapsed, event);
    std::printf("answer time ms: median %.3f  p90 %.3f  p99 %.3f  max %.3f\n",
        percentile(times, 0.5), percentile(times, 0.9), percentile(times, 0.99),
        percentile(times, 1.0));
    return 0;
}
