#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class BoardHttp;
class QThread;

// Why the board's server does not run; the app says it in words.
enum class BoardServerProblem { None, NoToken, PortInUse, CannotListen };

struct BoardServerOptions
{
    QHostAddress address = QHostAddress::Any;
    quint16 port = 8080;
    // The secret a browser must show: "?token=" in the address, or as the password of the
    // browser's login (HTTP Basic), or as a bearer token. Only its digest is kept.
    QString token;
    // Open connections at once; more are closed at once.
    int maxConnections = 256;
    // Browsers that follow the board's updates; more get 503.
    int maxStreams = 128;
    // What a client may send before an answer is due; more closes its connection.
    qint64 maxRequestBytes = 16 * 1024;
    // What may wait to be sent to one client that does not read; more closes its connection.
    qint64 maxPendingBytes = 512 * 1024;
};

// The board over HTTP for the browsers of the restaurant's network: the page, its data and a
// stream of its updates (server-sent events). It serves only GET of these three paths, and
// nothing at all without the token. It runs on a thread of its own: a client, slow, greedy or
// hostile, costs the window thread nothing, and the window's publish() never waits for it.
class BoardServer : public QObject
{
    Q_OBJECT

public:
    struct Counters
    {
        int connections = 0;
        int streams = 0;
        // Requests answered 401.
        quint64 refused = 0;
        // Connections closed for sending too much or reading too little, or over the limit.
        quint64 dropped = 0;
    };

    explicit BoardServer(QObject *parent = nullptr);
    ~BoardServer() override;

    // Listens; a server already running is stopped first.
    BoardServerProblem start(const BoardServerOptions &options);
    void stop();
    bool isRunning() const { return m_http != nullptr; }
    // The port listened on (the one chosen when 0 was asked for).
    quint16 port() const { return m_port; }

    // The board's data as JSON: answered from now on, and sent to every browser that follows.
    // Returns at once; publications that come faster than the server sends are merged.
    void publish(const QByteArray &json);

    Counters counters() const;

    struct Shared;

private:
    QByteArray takeLatest();

    std::unique_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    BoardHttp *m_http = nullptr;
    quint16 m_port = 0;
    QMutex m_latestLock;
    QByteArray m_latest;
    std::atomic<bool> m_deliveryPending { false };
};

// The page the server serves: it reads the data and follows the updates itself.
QByteArray BoardPageHtml();
