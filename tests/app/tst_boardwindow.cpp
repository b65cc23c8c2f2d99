#include "app/alertsound.h"
#include "app/boardsettings.h"
#include "app/boardwindow.h"
#include "app/mainwindow.h"
#include "board/boardmodel.h"
#include "core/fakes.h"
#include "serial/simulatedserialdevice.h"
#include "web/boardserver.h"

#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto d = std::make_unique<serial::SimulatedSerialDevice>();
    d->failOpenWith(2);
    return d;
}

class RecordedSound final : public AlertSound
{
public:
    void play() override { ++played; }
    int played = 0;
};

struct Window
{
    QTemporaryDir dir;
    FakeTicks ticks { 10000 };
    SettingsStore store { dir.filePath("lanetimer.conf"), dir.filePath("lanetimer.key") };
    MainWindow form { &ticks, 10000,
        AppPaths::forProgramIn(dir.filePath("lanetimer"), {}, dir.path()), &store, noDevice };
    RecordedSound sound;

    Window()
    {
        form.waitForProtocol();
        form.setAlertSound(&sound);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    void click(const char *name)
    {
        QPushButton *button = form.findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int statusOf(const QUrl &url)
{
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

} // namespace

class TestBoardWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Off by default; what is stored is read back, the token never in the clear; a damaged value
    // takes its default alone.
    void settingsStored()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("lanetimer.conf");
        BoardSettingsStore store(ini, dir.filePath("lanetimer.key"));
        QCOMPARE(store.read(), BoardSettings());
        QCOMPARE(BoardSettings().httpEnabled, false);
        BoardSettings s;
        s.httpEnabled = true;
        s.httpPort = 8123;
        s.token = BoardSettingsStore::NewToken();
        s.alerts.queue = false;
        s.alerts.queueLength = 6;
        s.alerts.sound = false;
        QVERIFY(store.write(s));
        QCOMPARE(store.read(), s);
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains(s.token.toUtf8()));
        file.close();
        QSettings raw(ini, QSettings::IniFormat);
        raw.setValue("Board/HttpPort", "99999");
        raw.setValue("Alerts/QueueLength", "viele");
        raw.sync();
        BoardSettings expected = s;
        expected.httpPort = BoardSettings().httpPort;
        expected.alerts.queueLength = AlertSettings().queueLength;
        QCOMPARE(store.read(), expected);
    }

    // A car past the "Bedienungszeit": heard once, seen in the status bar while it lasts.
    void alertWhenACarPassesItsGoal()
    {
        Window w;
        QLabel *status = w.form.alertStatus();
        QVERIFY(!status->isVisible());
        w.click("B1");
        w.ticks.advance(151000);
        w.form.board()->tick();
        QCOMPARE(w.sound.played, 1);
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Fahrzeug 1 über der Bedienungszeit"));
        w.ticks.advance(60000);
        w.form.board()->tick();
        QCOMPARE(w.sound.played, 1);

        BoardSettings quiet = w.form.boardSettings();
        quiet.alerts.overGoal = false;
        QVERIFY(w.form.changeBoardSettings(quiet));
        QVERIFY(!status->isVisible());
        w.click("B1");
        w.ticks.advance(151000);
        w.form.board()->tick();
        QCOMPARE(w.sound.played, 1);
    }

    // F6 opens the board within the screen; the main window's controls stay where they were.
    void boardOpensBesideTheControls()
    {
        Window w;
        QList<QRect> before;
        const QList<QToolButton *> tools = w.form.findChildren<QToolButton *>();
        for (QToolButton *b : tools) {
            before << b->geometry();
        }
        QTest::keyClick(&w.form, Qt::Key_F6);
        QVERIFY(w.form.boardWindow());
        QVERIFY(QTest::qWaitForWindowExposed(w.form.boardWindow()));
        // One screen: the board fits on it beside the main window.
        QVERIFY(w.form.screen()->availableGeometry().contains(w.form.boardWindow()->geometry()));
        QList<QRect> after;
        for (QToolButton *b : tools) {
            after << b->geometry();
        }
        QCOMPARE(after, before);
    }

    // Every part inside the window, none over another, at the screens a board meets.
    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("portrait 1080x1920") << QSize(1080, 1920);
    }
    void layout()
    {
        QFETCH(QSize, size);
        const BoardLayout l = LayoutBoard(size);
        const QList<QRect> parts { l.header, l.alerts, l.daypart, l.wholeDay, l.lane, l.hours,
            l.lastHour };
        for (int i = 0; i < parts.size(); ++i) {
            QVERIFY2(QRect(QPoint(0, 0), size).contains(parts[i]), qPrintable(QString::number(i)));
            QVERIFY(parts[i].height() >= l.unit * 2);
            for (int j = i + 1; j < parts.size(); ++j) {
                QVERIFY2(!parts[i].intersects(parts[j]),
                    qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
            }
        }
        // Readable from across the room on a full-HD screen: lines of 30 pixels and more.
        if (size == QSize(1920, 1080)) {
            QVERIFY(l.unit >= 30);
        }
    }

    // The settings start and stop the server; it answers only with the token.
    void httpFollowsTheSettings()
    {
        Window w;
        QVERIFY(!w.form.boardServer());
        BoardSettings s = w.form.boardSettings();
        s.httpEnabled = true;
        s.httpPort = freePort();
        s.token = QStringLiteral("tafel-token");
        QVERIFY(w.form.changeBoardSettings(s));
        QVERIFY(w.form.boardServer()->isRunning());
        const QString base = QStringLiteral("http://127.0.0.1:%1/board.json").arg(s.httpPort);
        QCOMPARE(statusOf(QUrl(base + "?token=tafel-token")), 200);
        QCOMPARE(statusOf(QUrl(base)), 401);
        s.httpEnabled = false;
        QVERIFY(w.form.changeBoardSettings(s));
        QVERIFY(!w.form.boardServer()->isRunning());
    }
};

QTEST_MAIN(TestBoardWindow)
#include "tst_boardwindow.moc"
