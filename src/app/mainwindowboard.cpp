// The board, its alerts and its HTTP server, beside the design's own controls.

#include "alertsound.h"
#include "board/boardjson.h"
#include "board/boardmodel.h"
#include "boardwindow.h"
#include "mainwindow.h"
#include "web/boardserver.h"
#include "widgets/elidedlabel.h"
#include "widgetstyle.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

void MainWindow::buildBoard()
{
    Dayparts dayparts = Dayparts::Defaults();
    if (m_settingsStore) {
        QSettings stored(m_settingsStore->fileName(), QSettings::IniFormat);
        dayparts = Dayparts::Read(stored);
        m_boardSettings
            = BoardSettingsStore(m_settingsStore->fileName(), m_settingsStore->keyFile()).read();
    }
    const CarSource *source = m_station->carSource();
    m_board = new BoardModel(
        m_lane, m_station->ticks(),
        [source](const QDate &day) { return source->timesQuery(day, day)(); }, this);
    m_board->setObjectName(QStringLiteral("Board"));
    m_board->setDayparts(dayparts);
    connect(m_station, &LaneStation::barrierStatusChanged, m_board,
        [this](const QString &, const QString &warning) { m_board->setBarrierWarning(warning); });
    // The day's cars are read again wherever they changed other than by a car that left.
    connect(m_station, &LaneStation::protocolArchived, m_board, &BoardModel::reload);
    connect(m_station, &LaneStation::protocolReopened, m_board, &BoardModel::reload);
    connect(&m_commands.loader(), &ProtocolLoader::loadingChanged, m_board, [this](bool loading) {
        if (!loading) {
            m_board->reload();
        }
    });
    connect(m_board, &BoardModel::alerted, this, &MainWindow::showAlert);
    connect(m_board, &BoardModel::changed, this, [this] {
        showActiveAlerts();
        if (m_boardServer && m_boardServer->isRunning()) {
            m_boardServer->publish(BoardJson(m_board->state()));
        }
    });
    // Its own clock: the lane's stops while the lane is empty, the board's day and daypart go on.
    m_boardClock = new QTimer(this);
    m_boardClock->setObjectName(QStringLiteral("BoardClock"));
    m_boardClock->setInterval(500);
    connect(m_boardClock, &QTimer::timeout, m_board, &BoardModel::tick);
    m_boardClock->start();

    m_alertSoundFile
        = std::make_unique<SoundFileAlert>(m_paths.findBesideProgram(QStringLiteral("alarm.wav")));
    m_alertSound = m_alertSoundFile.get();
    // In the status bar, right of everything there, shown only while an alert lasts.
    m_alertStatus = new ElidedLabel(this);
    m_alertStatus->setObjectName(QStringLiteral("AlertStatus"));
    m_alertStatus->setAutoFillBackground(true);
    WidgetStyle::setColors(m_alertStatus, Qt::white, QColor(192, 0, 0));
    m_alertStatus->hide();
    statusBar()->addPermanentWidget(m_alertStatus);

    auto *key = new QAction(tr("Anzeigetafel"), this);
    key->setObjectName(QStringLiteral("boardAction"));
    key->setShortcut(QKeySequence(Qt::Key_F6));
    key->setShortcutContext(Qt::WindowShortcut);
    addAction(key);
    connect(key, &QAction::triggered, this, &MainWindow::showBoard);
    // The key is shown, not bound: the window's action already holds it.
    QAction *item = m_gridMenu->addAction(tr("Anzeigetafel...") + QStringLiteral("\tF6"));
    item->setObjectName(QStringLiteral("boardMenuItem"));
    connect(item, &QAction::triggered, this, &MainWindow::showBoard);

    applyBoardSettings(m_boardSettings);
}

void MainWindow::showBoard()
{
    if (!m_boardWindow) {
        m_boardWindow = new BoardWindow(m_board, this);
    }
    m_boardWindow->showOnScreenBeside(this);
    refreshChainPlace();
}

bool MainWindow::changeBoardSettings(const BoardSettings &settings)
{
    applyBoardSettings(settings);
    return !m_settingsStore
        || BoardSettingsStore(m_settingsStore->fileName(), m_settingsStore->keyFile())
               .write(settings);
}

void MainWindow::applyBoardSettings(const BoardSettings &settings)
{
    const bool serverChanged = settings.httpEnabled != m_boardSettings.httpEnabled
        || settings.httpPort != m_boardSettings.httpPort || settings.token != m_boardSettings.token
        || (settings.httpEnabled && !(m_boardServer && m_boardServer->isRunning()));
    m_boardSettings = settings;
    m_board->setAlertSettings(settings.alerts);
    showActiveAlerts();
    if (!serverChanged) {
        return;
    }
    if (!settings.httpEnabled) {
        if (m_boardServer) {
            m_boardServer->stop();
        }
        return;
    }
    if (!m_boardServer) {
        m_boardServer = new BoardServer(this);
    }
    BoardServerOptions options;
    options.port = settings.httpPort;
    options.token = settings.token;
    // The page shows the board as it is from the first request on.
    m_boardServer->publish(BoardJson(m_board->state()));
    switch (m_boardServer->start(options)) {
    case BoardServerProblem::None:
        refreshChainPlace();
        break;
    case BoardServerProblem::NoToken:
        showStatus(tr("Anzeigetafel im Browser: ohne Zugangsschlüssel nicht "
                      "angeboten."));
        break;
    case BoardServerProblem::PortInUse:
        showStatus(tr("Anzeigetafel im Browser: Port %1 ist belegt.").arg(settings.httpPort));
        break;
    case BoardServerProblem::CannotListen:
        showStatus(tr("Anzeigetafel im Browser: Port %1 kann nicht geöffnet werden.")
                       .arg(settings.httpPort));
        break;
    }
}

void MainWindow::showAlert(const Alert &)
{
    if (m_boardSettings.alerts.sound && m_alertSound) {
        m_alertSound->play();
    }
}

void MainWindow::showActiveAlerts()
{
    // The barrier's warning has its own place in the status bar already.
    QStringList texts;
    for (const Alert &alert : m_board->state().alerts) {
        if (alert.kind != AlertKind::Barrier) {
            texts << AlertText(alert);
        }
    }
    // The first alert, and how many more there are; all of them in the tool tip.
    QString text = texts.value(0);
    if (texts.size() > 1) {
        text += QStringLiteral(" (+%1)").arg(texts.size() - 1);
    }
    if (m_alertStatus->text() != text) {
        m_alertStatus->setText(text);
        m_alertStatus->setToolTip(texts.join(QLatin1Char('\n')));
        m_alertStatus->setVisible(!text.isEmpty());
    }
}
