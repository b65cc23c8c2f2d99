/*
 * Drives a real board server over HTTP on the loopback and checks who is let in, what is pushed
 * and when a client is cut off. A site joins a lane, its board and the server. The tests change
 * the lane or publish by hand, then read back through a network access manager for plain requests,
 * a raw socket for streams and oversized input, or headless Chromium for the page. Beside the
 * answers they compare the server's counters, relying on them to start at zero with each site. The
 * blocking socket and browser waits do not run this thread's event loop, so the server has to
 * answer without it.
 */
#include "board/boardjson.h"
#include "board/boardmodel.h"
#include "core/lanefixture.h"
#include "web/boardserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

Q_LOGGING_CATEGORY(lcProbe, "lanetimer.test.probe")

namespace {

// The "!" becomes %21 when percent-encoded, so the plain and the encoded token differ and tests
// can tell the two forms apart.
const QString kToken = QStringLiteral("k7Qm2-vX9p!Token");

// A lane, its board, and the board's server on a free port of the loopback, as the program
// wires them: every change of the board is published.
struct Site : LaneFixture
{
    // Declared before the server and so destroyed after it. The server is the context of the
    // connection to changed(), so the connection ends with it, while the board still exists.
    std::unique_ptr<BoardModel> board;
    BoardServer server;

    // Address, port and token are overwritten whatever the caller passes; other options, such as
    // maxStreams or maxPendingBytes, reach the server as given.
    explicit Site(BoardServerOptions options = {})
    {
        board = std::make_unique<BoardModel>(&model, &ticks, BoardModel::DayCars());
        QObject::connect(board.get(), &BoardModel::changed, &server,
            [this] { server.publish(BoardJson(board->state())); });
        options.address = QHostAddress::LocalHost;
        // Port 0 lets the system pick a free port, so parallel runs do not collide; url() asks the
        // server for the number it got.
        options.port = 0;
        options.token = kToken;
        // Published before the start, so that even the first request finds a board; changed()
        // alone would bring nothing until the lane moves.
        server.publish(BoardJson(board->state()));
        QCOMPARE(server.start(options), BoardServerProblem::None);
    }
    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(pathAndQuery));
    }
};

// What the tests compare of a reply. The status stays 0 when no HTTP answer came, which matches no
// expected status.
struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray authenticate;
};

// Sends one request and waits up to 20 seconds for its end, running the event loop meanwhile. Only
// POST carries a body. An empty authorization sends no header at all, which is how the rows
// without a login are made.
Answer request(QNetworkAccessManager &net, const QByteArray &method, const QUrl &url,
    const QByteArray &authorization = {})
{
    QNetworkRequest r(url);
    if (!authorization.isEmpty()) {
        r.setRawHeader("Authorization", authorization);
    }
    QNetworkReply *reply = net.sendCustomRequest(r, method, method == "POST" ? "x=1" : "");
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The signal is emitted once: a spy on a reply that has already finished would wait out the
    // whole timeout.
    if (!reply->isFinished()) {
        finished.wait(20000);
    }
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.authenticate = reply->rawHeader("WWW-Authenticate");
    reply->deleteLater();
    return a;
}

// Reads the stream until an event's data has `cars` cars in the day; how many events came.
int eventsUntilCars(QTcpSocket &socket, int cars)
{
    QByteArray seen;
    for (int i = 0; i < 50; ++i) {
        if (!socket.bytesAvailable()) {
            socket.waitForReadyRead(1000);
        }
        seen += socket.readAll();
        int count = 0;
        for (const QByteArray &line : seen.split('\n')) {
            if (line.startsWith("data: ")) {
                ++count;
                const QJsonDocument data = QJsonDocument::fromJson(line.mid(6));
                // The default of -1 matters: an incomplete event does not parse, and with a
                // default of 0 it would pass for a day with 0 cars.
                if (data["wholeDay"]["cars"].toInt(-1) == cars) {
                    return count;
                }
            }
        }
    }
    return 0;
}

// Returns the page as it stands after its scripts ran, printed by --dump-dom, or whatever was
// printed within 60 seconds. The folder holds the browser profile, so two calls share state only
// if they are given the same folder. Chromium will not start as root without --no-sandbox.
QString chromiumDom(const QUrl &url, const QTemporaryDir &dir)
{
    QProcess browser;
    browser.start(QStandardPaths::findExecutable(QStringLiteral("chromium")),
        { "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + dir.filePath("profile"), "--dump-dom", url.toString() });
    browser.waitForFinished(60000);
    return QString::fromUtf8(browser.readAllStandardOutput());
}

} // namespace

class TestBoardServer : public QObject
{
    Q_OBJECT

private slots:
    // Only GET of the board's paths with the token; a wrong or missing token gets the status and
    // nothing else.
    void access_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bodyHas");

        const QString t = "?token=" + QUrl::toPercentEncoding(kToken);
        const QByteArray basic = "Basic " + ("Filiale:" + kToken.toUtf8()).toBase64();
        QTest::newRow("page, token in the address")
            << QByteArray("GET") << "/" + t << QByteArray() << 200 << QByteArray("Anzeigetafel");
        QTest::newRow("data, bearer token")
            << QByteArray("GET") << "/board.json"
            << "Bearer " + kToken.toUtf8() << 200 << QByteArray("\"goalMs\":150000");
        QTest::newRow("data, the browser's login")
            << QByteArray("GET") << "/board.json" << basic << 200 << QByteArray("\"goalMs\"");
        QTest::newRow("no token") << QByteArray("GET") << "/board.json" << QByteArray() << 401
                                  << QByteArray();
        QTest::newRow("page without token")
            << QByteArray("GET") << "/" << QByteArray() << 401 << QByteArray();
        QTest::newRow("events without token")
            << QByteArray("GET") << "/events" << QByteArray() << 401 << QByteArray();
        QTest::newRow("wrong token") << QByteArray("GET") << "/board.json?token=guess"
                                     << QByteArray() << 401 << QByteArray();
        // This row and the next catch a comparison that stops early: one token is a character
        // short, the other has the right token followed by an "x".
        QTest::newRow("the token's beginning")
            << QByteArray("GET") << "/board.json?token=" + kToken.left(kToken.size() - 1)
            << QByteArray() << 401 << QByteArray();
        QTest::newRow("the token and more")
            << QByteArray("GET") << "/board.json" + t + "x" << QByteArray() << 401 << QByteArray();
        QTest::newRow("wrong login")
            << QByteArray("GET") << "/board.json"
            << "Basic " + QByteArray("Filiale:guess").toBase64() << 401 << QByteArray();
        QTest::newRow("a path outside the board")
            << QByteArray("GET") << "/statistics" + t << QByteArray() << 404 << QByteArray();
        QTest::newRow("a file of the machine")
            << QByteArray("GET") << "/%2e%2e/%2e%2e/etc/passwd" + t << QByteArray() << 404
            << QByteArray();
        QTest::newRow("POST with token")
            << QByteArray("POST") << "/board.json" + t << QByteArray() << 405 << QByteArray();
        QTest::newRow("DELETE with token")
            << QByteArray("DELETE") << "/board.json" + t << QByteArray() << 405 << QByteArray();
        // With the row before it, this fixes the order of the checks: the token comes before the
        // method, so without one the answer is 401 and not 405.
        QTest::newRow("DELETE without token")
            << QByteArray("DELETE") << "/board.json" << QByteArray() << 401 << QByteArray();
    }
    void access()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        QFETCH(QByteArray, bodyHas);
        Site site;
        QNetworkAccessManager net;
        const Answer a = request(net, method, site.url(path), authorization);
        QCOMPARE(a.status, status);
        if (bodyHas.isEmpty()) {
            QCOMPARE(a.body, QByteArray());
        } else {
            QVERIFY2(a.body.contains(bodyHas), a.body.left(200).constData());
        }
        // The header that makes a browser ask for a login comes with 401 and with no other status
        // of the table.
        QCOMPARE(a.authenticate.startsWith("Basic"), status == 401);
        // Exactly one refusal per 401: nothing answers the manager's request for credentials, so
        // it does not try again. 404 and 405 do not count as refused.
        QCOMPARE(site.server.counters().refused, quint64(status == 401 ? 1 : 0));
    }

    // Whatever logging the environment switches on, the token is written nowhere.
    void tokenNeverLogged()
    {
        // Static because a message handler is a plain function pointer: the lambda may not
        // capture, but it can reach a static. It is cleared since it outlives the call.
        static QStringList logged;
        logged.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
        {
            Site site;
            QNetworkAccessManager net;
            const QString t = "?token=" + QUrl::toPercentEncoding(kToken);
            request(net, "GET", site.url("/board.json" + t));
            // A wrong token that contains the right one: a message quoting the refused address
            // would give the token away and be found below.
            request(net, "GET", site.url("/" + t + "x"));
            request(net, "GET", site.url("/board.json"), "Bearer " + kToken.toUtf8());
        }
        // The handler saw what debug logging writes.
        qCDebug(lcProbe) << "probe";
        // Handler and rules are restored before the checks, because a failing check returns at
        // once and would leave them in place for the following tests.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // Without this the loop below would pass on an empty list, even if nothing had been
        // captured.
        QVERIFY(logged.contains(QStringLiteral("probe")));
        for (const QString &line : logged) {
            QVERIFY2(!line.contains(kToken) && !line.contains(QUrl::toPercentEncoding(kToken)),
                qPrintable(line));
        }
    }

    // A browser that follows gets the board at once and every change after.
    void updatesArePushed()
    {
        Site site;
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, site.server.port());
        QVERIFY(client.waitForConnected(5000));
        client.write("GET /events?token=" + QUrl::toPercentEncoding(kToken)
            + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // The result 1 means that the very first event already held the empty day, without any
        // change on the lane.
        QCOMPARE(eventsUntilCars(client, 0), 1);
        site.serve(40, 85);
        // Serving one car may publish several changes, so the number of events before the finished
        // car is left open.
        QVERIFY(eventsUntilCars(client, 1) >= 1);
        QCOMPARE(site.server.counters().streams, 1);
    }

    // A request of 10 MB is cut off after the first kilobytes; the server answers on.
    void oversizedRequest_data()
    {
        QTest::addColumn<QByteArray>("head");
        const QByteArray t = QUrl::toPercentEncoding(kToken);
        // The announced length is exactly the 10 * 1024 * 1024 bytes sent below, so size is the
        // only thing wrong with the body.
        QTest::newRow("body") << "POST /board.json?token=" + t
                + " HTTP/1.1\r\nHost: x\r\nContent-Length: 10485760\r\n\r\n";
        // The header line is never ended: the filler has no line break, so the server cannot wait
        // for the head to be complete.
        QTest::newRow("header") << "GET /board.json?token=" + t + " HTTP/1.1\r\nX-Fill: ";
    }
    void oversizedRequest()
    {
        QFETCH(QByteArray, head);
        Site site;
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, site.server.port());
        QVERIFY(client.waitForConnected(5000));
        client.write(head);
        client.write(QByteArray(10 * 1024 * 1024, 'a'));
        // Cut off: the server closes while the client still sends (a reset, not an answer).
        if (client.state() != QAbstractSocket::UnconnectedState) {
            client.waitForDisconnected(20000);
        }
        QCOMPARE(client.state(), QAbstractSocket::UnconnectedState);
        // A reset can discard an answer on its way, so the test only rules out success and does
        // not ask for a certain error status.
        QVERIFY(!client.readAll().startsWith("HTTP/1.1 200"));
        QCOMPARE(site.server.counters().dropped, quint64(1));
        QNetworkAccessManager net;
        QCOMPARE(
            request(net, "GET", site.url("/board.json"), "Bearer " + kToken.toUtf8()).status, 200);
    }

    // A browser that follows but never reads is let go once a few hundred kilobytes wait for
    // it; the others go on.
    void clientThatNeverReads()
    {
        BoardServerOptions options;
        options.maxPendingBytes = 256 * 1024;
        Site site(options);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, site.server.port());
        QVERIFY(client.waitForConnected(5000));
        client.write("GET /events?token=" + QUrl::toPercentEncoding(kToken)
            + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(client.waitForBytesWritten(5000));
        // The stream has to be open before publishing starts, or the first payloads would go out
        // with no follower to pile up for.
        QTRY_COMPARE(site.server.counters().streams, 1);
        // From here on the client reads nothing: this thread does not return to its event loop.
        const QByteArray big(64 * 1024, 'x');
        // The system's socket buffers fill before data waits in the server, so the number of
        // rounds until the drop is not fixed. The limit of 4000 rounds, about 250 MB, ends the
        // loop if the client is never dropped.
        for (int i = 0; i < 4000 && site.server.counters().dropped == 0; ++i) {
            // The quotes make the payload a valid JSON string, and the number makes each one
            // differ from the one before.
            site.server.publish("\"" + big + QByteArray::number(i) + "\"");
            QThread::msleep(1);
        }
        QCOMPARE(site.server.counters().dropped, quint64(1));
        QTRY_COMPARE(site.server.counters().streams, 0);
        QNetworkAccessManager net;
        QCOMPARE(
            request(net, "GET", site.url("/board.json"), "Bearer " + kToken.toUtf8()).status, 200);
    }

    // 1,000 requests from one client, right and wrong, while cars are served: each gets its own
    // answer, and the last data holds every car.
    void manyRequestsWhileTiming()
    {
        Site site;
        QNetworkAccessManager net;
        QList<QNetworkReply *> replies;
        // Each fourth request carries a wrong token in both address and header: 250 of 1000,
        // leaving 750 right ones. A car is served at i = 99, 199 and so on to 999, ten in all.
        for (int i = 0; i < 1000; ++i) {
            QNetworkRequest r(site.url(i % 4 == 3 ? "/board.json?token=guess" : "/board.json"));
            r.setRawHeader("Authorization", "Bearer " + kToken.toUtf8());
            if (i % 4 == 3) {
                r.setRawHeader("Authorization", "Bearer guess");
            }
            replies << net.get(r);
            if (i % 100 == 99) {
                site.serve(30, 60);
            }
        }
        int ok = 0;
        int refused = 0;
        for (QNetworkReply *reply : replies) {
            // Waiting for one reply runs the event loop for all of them, so later replies have
            // often finished by the time their turn comes.
            if (!reply->isFinished()) {
                QSignalSpy finished(reply, &QNetworkReply::finished);
                QVERIFY(finished.wait(30000));
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            if (status == 200) {
                ++ok;
                QVERIFY(body.startsWith("{"));
            } else {
                QCOMPARE(status, 401);
                QCOMPARE(body, QByteArray());
                ++refused;
            }
            reply->deleteLater();
        }
        QCOMPARE(ok, 750);
        QCOMPARE(refused, 250);
        // Asked only after the tenth car, so this answer must hold the full count, whatever the
        // earlier ones saw.
        const Answer last
            = request(net, "GET", site.url("/board.json"), "Bearer " + kToken.toUtf8());
        QCOMPARE(QJsonDocument::fromJson(last.body)["wholeDay"]["cars"].toInt(), 10);
    }

    // With a limit of two, the third follower gets 503 while the first two keep their streams. The
    // sockets stay in the list because closing one would free a place.
    void followersAreCapped()
    {
        BoardServerOptions options;
        options.maxStreams = 2;
        Site site(options);
        QList<QTcpSocket *> clients;
        QByteArray third;
        for (int i = 0; i < 3; ++i) {
            auto *client = new QTcpSocket(this);
            clients << client;
            client->connectToHost(QHostAddress::LocalHost, site.server.port());
            QVERIFY(client->waitForConnected(5000));
            client->write("GET /events?token=" + QUrl::toPercentEncoding(kToken)
                + " HTTP/1.1\r\nHost: x\r\n\r\n");
            // Waiting for each answer before the next connection makes sure that the server meets
            // the clients in this order; "third" is overwritten each round and ends with the last
            // client's answer.
            QVERIFY(client->waitForReadyRead(5000));
            third = client->readAll();
        }
        QVERIFY2(third.startsWith("HTTP/1.1 503"), third.constData());
        QCOMPARE(site.server.counters().streams, 2);
        qDeleteAll(clients);
    }

    // The page in a real browser shows a car served a moment before, the lane's car and the
    // site's place in the chain; with a wrong token the browser gets nothing at all.
    void browserShowsTheBoard()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty()) {
            QSKIP("chromium is not installed (scripts/test.sh installs it)");
        }
        Site site;
        // 40 and 85 seconds add up to 125, the 2:05 looked for below, which is under the goal of
        // 150000 ms.
        site.serve(40, 85);
        // Starts a second car that stays in the lane: it has to appear as "Fahrzeug 2" while the
        // day still counts one.
        QVERIFY(site.model.trigger(LaneEvent::Order));
        site.board->setChainPlace(3, 12);
        QTemporaryDir dir;
        const QString dom
            = chromiumDom(site.url("/?token=" + QUrl::toPercentEncoding(kToken)), dir);
        QVERIFY2(dom.contains("Ganzer Tag"), qPrintable(dom.left(400)));
        // The served car: one car, its 2:05 the day's average and median.
        QVERIFY(dom.contains(QRegularExpression("Fahrzeuge</div><div class=\"value \">1</div>")));
        QVERIFY(dom.contains(QRegularExpression("Durchschnitt</div><div class=\"value ok\">2:05")));
        QVERIFY(dom.contains("Fahrzeug 2"));
        QVERIFY(dom.contains("<span id=\"place\">Platz 3 von 12</span>"));

        // A fresh profile, so that no login or cached page from the first visit can help the
        // second.
        QTemporaryDir other;
        const QString refused = chromiumDom(site.url("/?token=guess"), other);
        QVERIFY(!refused.contains("Anzeigetafel"));
        QVERIFY(!refused.contains("2:05"));
        QVERIFY(!refused.contains("Fahrzeug"));
        // An empty output would pass the three checks above too; this shows that the browser did
        // reach the server and was turned away. It may ask more than once, hence no exact number.
        QVERIFY(site.server.counters().refused >= 1);
    }
};

// Provides an event loop without a GUI, so the tests need no display. The include after it is
// needed because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestBoardServer)
#include "tst_boardserver.moc"
