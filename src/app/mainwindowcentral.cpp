// The chain's central database as the main window sees it: a status in the status bar, the
// forwarding of the history's outbox, and every site's cars for the statistics.

#include "board/boardmodel.h"
#include "centralcommand.h"
#include "centralsettingsdialog.h"
#include "mainwindow.h"
#include "rankingwindow.h"
#include "statisticswindow.h"
#include "widgets/elidedlabel.h"

#include <QLabel>
#include <QStatusBar>

std::optional<CentralSettingsStore> MainWindow::centralStore() const
{
    if (!m_settingsStore) {
        return std::nullopt;
    }
    return CentralSettingsStore(
        m_settingsStore->fileName(), CentralCommand::passwordSeal(m_settingsStore->keyFile()));
}

void MainWindow::openCentral()
{
    if (const auto store = centralStore()) {
        applyCentralSettings(store->read());
    }
}

bool MainWindow::changeCentralSettings(const CentralSettings &settings)
{
    if (settings == m_station->centralSettings()) {
        return true;
    }
    const auto store = centralStore();
    const bool stored = store && store->write(settings);
    const bool setUpNow = !m_station->centralSettings().isComplete() && settings.isComplete();
    applyCentralSettings(settings);
    if (setUpNow) {
        PastQuestionBox box(this);
        m_station->offerPast(m_pastQuestion ? *m_pastQuestion : box);
    }
    return stored;
}

void MainWindow::applyCentralSettings(const CentralSettings &settings)
{
    const bool changed = !(settings == m_station->centralSettings());
    m_station->setCentralSettings(settings);
    if (m_statistics) {
        m_statistics->setAllSitesSource(m_station->allSitesSource());
    }
    if (m_ranking) {
        m_ranking->setCentralSettings(settings);
    }
    if (m_board && changed) {
        // Another site or centre: the place shown was not this one's.
        m_board->setChainPlace(0, 0);
        refreshChainPlace();
    }
    // The status shows once the station forwards, and hides while its settings are incomplete.
    if (!m_station->centralForwarder()) {
        return;
    }
    if (!m_centralStatus) {
        m_centralStatus = new ElidedLabel(this);
        m_centralStatus->setObjectName(QStringLiteral("CentralStatus"));
        // In its own place, whether it is set up at the start or later; no control of the
        // window moves.
        statusBar()->insertPermanentWidget(kCentralStatusIndex, m_centralStatus);
    }
    m_centralStatus->setVisible(settings.isComplete());
}

void MainWindow::showCentralStatus(const CentralStatus &status)
{
    if (!m_centralStatus) {
        return;
    }
    // A narrow window cuts the text; the label's tip then holds all of it.
    m_centralStatus->setText(centralStatusText(status));
}
