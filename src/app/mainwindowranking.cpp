// The "Filialvergleich" and the board's place in the chain, beside the design's own controls.

#include "board/boardmodel.h"
#include "boardwindow.h"
#include "central/chainranking.h"
#include "mainwindow.h"
#include "rankingwindow.h"
#include "web/boardserver.h"
#include "windowplacement.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace {

// How often the board's place in the chain is asked for while the board is watched.
constexpr int kChainPlaceIntervalMs = 5 * 60 * 1000;

} // namespace

void MainWindow::buildRanking()
{
    auto *key = new QAction(tr("Filialvergleich"), this);
    key->setObjectName(QStringLiteral("rankingAction"));
    key->setShortcut(QKeySequence(Qt::Key_F9));
    key->setShortcutContext(Qt::WindowShortcut);
    addAction(key);
    connect(key, &QAction::triggered, this, &MainWindow::showRanking);
    // The key is shown, not bound: the window's action already holds it.
    QAction *item = m_gridMenu->addAction(tr("Filialvergleich...") + QStringLiteral("\tF9"));
    item->setObjectName(QStringLiteral("rankingMenuItem"));
    connect(item, &QAction::triggered, this, &MainWindow::showRanking);

    m_chainPlaceReader = new ChainRankingReader(this);
    connect(m_chainPlaceReader, &ChainRankingReader::answered, this,
        [this](const ChainRanking &ranking) {
            // A failed question leaves the last place standing; the board drops it with its day.
            if (ranking.problem == CentralProblem::None
                && ranking.from == m_station->businessDayNow()) {
                m_board->setChainPlace(ranking.ownPlace(), int(ranking.sites.size()));
            }
        });
    m_chainPlaceClock = new QTimer(this);
    m_chainPlaceClock->setObjectName(QStringLiteral("ChainPlaceClock"));
    m_chainPlaceClock->setInterval(kChainPlaceIntervalMs);
    connect(m_chainPlaceClock, &QTimer::timeout, this, &MainWindow::refreshChainPlace);
    refreshChainPlace();
}

void MainWindow::showRanking()
{
    if (!m_ranking) {
        m_ranking = new RankingWindow(
            m_station->carSource(), [this] { return qint64(m_lane->limitTime()); },
            m_settingsStore ? m_settingsStore->fileName() : QString(),
            [this] { return m_station->businessDayNow(); }, this);
        m_ranking->setCentralSettings(m_station->centralSettings());
    }
    if (!m_ranking->isVisible()) {
        WindowPlacement::PlaceBeside(m_ranking, this);
    }
    m_ranking->show();
    m_ranking->raise();
    m_ranking->activateWindow();
}

void MainWindow::refreshChainPlace()
{
    if (!m_chainPlaceClock) {
        return;
    }
    const CentralSettings settings = m_station->centralSettings();
    if (!settings.isComplete()) {
        m_chainPlaceClock->stop();
        m_chainPlaceReader->forget();
        m_board->setChainPlace(0, 0);
        return;
    }
    if (!m_chainPlaceClock->isActive()) {
        m_chainPlaceClock->start();
    }
    // Only while someone looks at the board: each site asking all day long would cost the centre
    // a reading of the chain's day every few minutes per site.
    const bool watched = (m_boardWindow && m_boardWindow->isVisible())
        || (m_boardServer && m_boardServer->isRunning());
    if (!watched || m_chainPlaceReader->busy()) {
        return;
    }
    const QDate today = m_station->businessDayNow();
    m_chainPlaceReader->ask(settings, today, today, m_station->figureSettings().conspicuousShare);
}
