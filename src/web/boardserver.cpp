#include "boardserver.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <limits>
#include <mutex>
#include <vector>

// What the counters are made of; written on the server's thread, read on any.
struct BoardServer::Shared
{
    std::atomic<int> connections { 0 };
    std::atomic<int> streams { 0 };
    std::atomic<quint64> refused { 0 };
    std::atomic<quint64> dropped { 0 };
};

namespace {

using SharedCounters = BoardServer::Shared;

// Qt's HTTP server can be told to log each request, its address with the token in it: its
// categories stay silent whatever the environment asks for; every other category is filtered as
// before.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

void silenceHttpServer(QLoggingCategory *category)
{
    if (g_previousFilter) {
        g_previousFilter(category);
    }
    if (qstrncmp(category->categoryName(), "qt.httpserver", 13) == 0) {
        for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg }) {
            category->setEnabled(type, false);
        }
    }
}

QByteArray digestOf(const QByteArray &secret)
{
    return QCryptographicHash::hash(secret, QCryptographicHash::Sha256);
}

// Compares two digests in a time that does not tell where they differ.
bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Hands out the sockets of the connections it accepts, each watched: one that sends more than a
// request's worth before its answer, or reads too little of its answers, is closed; above the
// limit of connections a new one is closed at once. A slow client thus holds at most its cap.
class GuardedTcpServer final : public QTcpServer
{
public:
    GuardedTcpServer(const BoardServerOptions &options, SharedCounters *counters, QObject *parent)
        : QTcpServer(parent)
        , m_options(options)
        , m_counters(counters)
    {
    }

    // A whole request arrived: the client may send the next one.
    void requestArrived(QTcpSocket *socket) { m_received[socket] = 0; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (m_received.size() >= m_options.maxConnections) {
            ++m_counters->dropped;
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_received.insert(socket, 0);
        m_counters->connections = int(m_received.size());
        // Qt's own buffer holds no more than a request; the rest waits in the system's.
        socket->setReadBufferSize(m_options.maxRequestBytes);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_received.remove(socket);
            m_counters->connections = int(m_received.size());
        });
        // Connected before the HTTP server's own reading, so it sees each piece first.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            qint64 &received = m_received[socket];
            received += socket->bytesAvailable();
            // The buffer holds at most a request's worth: reaching it is a request too long.
            if (received >= m_options.maxRequestBytes
                || socket->bytesToWrite() > m_options.maxPendingBytes) {
                ++m_counters->dropped;
                // After the HTTP server's reading of this piece, which is never more than the
                // buffer holds; a closed socket would only make it complain.
                received = std::numeric_limits<qint64>::min();
                QMetaObject::invokeMethod(socket, &QAbstractSocket::abort, Qt::QueuedConnection);
            }
        });
        addPendingConnection(socket);
    }

private:
    BoardServerOptions m_options;
    SharedCounters *m_counters;
    QHash<QTcpSocket *, qint64> m_received;
};

} // namespace

class BoardHttp final : public QAbstractHttpServer
{
public:
    BoardHttp(const BoardServerOptions &options, SharedCounters *counters)
        : m_options(options)
        , m_digest(digestOf(options.token.toUtf8()))
        , m_counters(counters)
        , m_page(BoardPageHtml())
    {
        m_options.token.clear();
        m_heartbeat.setInterval(15000);
        QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] { send(": \n\n"); });
    }

    ~BoardHttp() override { m_counters->streams = 0; }

    BoardServerProblem open(quint16 *port)
    {
        m_tcp = new GuardedTcpServer(m_options, m_counters, this);
        if (!m_tcp->listen(m_options.address, m_options.port)) {
            return m_tcp->serverError() == QAbstractSocket::AddressInUseError
                ? BoardServerProblem::PortInUse
                : BoardServerProblem::CannotListen;
        }
        bind(m_tcp);
        *port = m_tcp->serverPort();
        m_heartbeat.start();
        return BoardServerProblem::None;
    }

    void publish(const QByteArray &json)
    {
        m_json = json;
        send("data: " + json + "\n\n");
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_tcp->requestArrived(socket);
        if (!authorized(request)) {
            ++m_counters->refused;
            // Nothing but the status: no page, no hint which part was wrong.
            makeResponder(request, socket)
                .write(QByteArray(),
                    { { "WWW-Authenticate", "Basic realm=\"lanetimer\", charset=\"UTF-8\"" },
                        { "Cache-Control", "no-store" } },
                    QHttpServerResponder::StatusCode::Unauthorized);
            return true;
        }
        if (request.method() != QHttpServerRequest::Method::Get) {
            makeResponder(request, socket)
                .write(QByteArray(), { { "Allow", "GET" } },
                    QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        const QString path = request.url().path();
        if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
            // The data goes into the page, so that the board shows at once, before its
            // updates follow; a "<" in a name cannot end the script.
            QByteArray data = m_json.isEmpty() ? QByteArrayLiteral("null") : m_json;
            data.replace('<', "\\u003c");
            QByteArray page = m_page;
            page.replace("/*BOARD_DATA*/null", data);
            makeResponder(request, socket)
                .write(page,
                    { { "Content-Type", "text/html; charset=utf-8" },
                        { "Cache-Control", "no-store" }, { "X-Content-Type-Options", "nosniff" },
                        // The address may hold the token.
                        { "Referrer-Policy", "no-referrer" },
                        { "Content-Security-Policy",
                            "default-src 'none'; script-src 'unsafe-inline'; "
                            "style-src 'unsafe-inline'; connect-src 'self'; img-src data:" } });
        } else if (path == QLatin1String("/board.json")) {
            makeResponder(request, socket)
                .write(m_json.isEmpty() ? QByteArrayLiteral("null") : m_json,
                    { { "Content-Type", "application/json" }, { "Cache-Control", "no-store" },
                        { "X-Content-Type-Options", "nosniff" } });
        } else if (path == QLatin1String("/events")) {
            follow(request, socket);
        } else {
            makeResponder(request, socket)
                .write(QByteArray(), { { "Cache-Control", "no-store" } },
                    QHttpServerResponder::StatusCode::NotFound);
        }
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    bool authorized(const QHttpServerRequest &request) const
    {
        QByteArray shown
            = request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
        const QByteArray authorization = request.value("Authorization").trimmed();
        if (authorization.startsWith("Bearer ")) {
            shown = authorization.mid(7).trimmed();
        } else if (authorization.startsWith("Basic ")) {
            // The browser's login: any user name, the token as the password.
            const QByteArray pair = QByteArray::fromBase64(authorization.mid(6).trimmed());
            const qsizetype colon = pair.indexOf(':');
            shown = colon < 0 ? QByteArray() : pair.mid(colon + 1);
        }
        return !shown.isEmpty() && sameDigest(digestOf(shown), m_digest);
    }

    // The browser follows the board's updates on this connection until it goes.
    void follow(const QHttpServerRequest &request, QTcpSocket *socket)
    {
        pruneStreams();
        if (int(m_streams.size()) >= m_options.maxStreams) {
            makeResponder(request, socket)
                .write(QByteArray(), { { "Retry-After", "30" } },
                    QHttpServerResponder::StatusCode::ServiceUnavailable);
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\n"
                      "Content-Type: text/event-stream; charset=utf-8\r\n"
                      "Cache-Control: no-store\r\n"
                      "X-Content-Type-Options: nosniff\r\n"
                      "\r\n"
                      "retry: 3000\n\n");
        if (!m_json.isEmpty()) {
            socket->write("data: " + m_json + "\n\n");
        }
        m_streams.emplace_back(socket);
        m_counters->streams = int(m_streams.size());
    }

    void send(const QByteArray &event)
    {
        pruneStreams();
        for (const QPointer<QTcpSocket> &socket : m_streams) {
            // A browser that does not read what it was sent gets nothing more, and goes.
            if (socket->bytesToWrite() + event.size() > m_options.maxPendingBytes) {
                ++m_counters->dropped;
                socket->abort();
            } else {
                socket->write(event);
            }
        }
        pruneStreams();
    }

    void pruneStreams()
    {
        m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                            [](const QPointer<QTcpSocket> &s) {
                                return !s || s->state() != QAbstractSocket::ConnectedState;
                            }),
            m_streams.end());
        m_counters->streams = int(m_streams.size());
    }

    BoardServerOptions m_options;
    QByteArray m_digest;
    SharedCounters *m_counters;
    QByteArray m_page;
    GuardedTcpServer *m_tcp = nullptr;
    QByteArray m_json;
    std::vector<QPointer<QTcpSocket>> m_streams;
    QTimer m_heartbeat;
};

BoardServer::BoardServer(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_unique<Shared>())
{
}

BoardServer::~BoardServer()
{
    stop();
}

BoardServerProblem BoardServer::start(const BoardServerOptions &options)
{
    stop();
    if (options.token.isEmpty()) {
        return BoardServerProblem::NoToken;
    }
    static std::once_flag silenced;
    std::call_once(
        silenced, [] { g_previousFilter = QLoggingCategory::installFilter(silenceHttpServer); });
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("BoardServer"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
    BoardServerProblem problem = BoardServerProblem::None;
    quint16 port = 0;
    SharedCounters *counters = m_shared.get();
    BoardHttp *http = nullptr;
    QByteArray latest;
    {
        QMutexLocker locker(&m_latestLock);
        latest = m_latest;
    }
    // Made on its own thread, where it lives; only listening is waited for.
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            http = new BoardHttp(options, counters);
            problem = http->open(&port);
            if (problem != BoardServerProblem::None) {
                delete http;
                http = nullptr;
            } else if (!latest.isEmpty()) {
                http->publish(latest);
            }
        },
        Qt::BlockingQueuedConnection);
    if (!http) {
        stop();
        return problem;
    }
    m_http = http;
    m_port = port;
    return BoardServerProblem::None;
}

void BoardServer::stop()
{
    if (!m_thread) {
        return;
    }
    BoardHttp *http = m_http;
    QObject *context = m_context;
    QMetaObject::invokeMethod(
        context,
        [http, context] {
            delete http;
            delete context;
        },
        Qt::BlockingQueuedConnection);
    m_http = nullptr;
    m_context = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
    m_deliveryPending = false;
}

void BoardServer::publish(const QByteArray &json)
{
    {
        QMutexLocker locker(&m_latestLock);
        m_latest = json;
    }
    if (!m_http || m_deliveryPending.exchange(true)) {
        return;
    }
    // Runs before any stop() deletes the server: both are queued on its thread in order.
    BoardHttp *http = m_http;
    QMetaObject::invokeMethod(
        m_context, [this, http] { http->publish(takeLatest()); }, Qt::QueuedConnection);
}

QByteArray BoardServer::takeLatest()
{
    m_deliveryPending = false;
    QMutexLocker locker(&m_latestLock);
    return m_latest;
}

BoardServer::Counters BoardServer::counters() const
{
    const Shared &c = *m_shared;
    return { c.connections, c.streams, c.refused, c.dropped };
}
