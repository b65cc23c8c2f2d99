// The chain's central database as the main window sees it: a status in the status bar, the
// forwarding of the history's outbox, and every site's cars for the statistics.

#include "centralcommand.h"
#include "centralsettingsdialog.h"
#include "mainwindow.h"
#include "statisticswindow.h"

#include "central/centralcarsource.h"
#include "central/forwarder.h"
#include "central/outbox.h"
#include "central/pastcars.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"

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
    if (settings == m_central) {
        return true;
    }
    const auto store = centralStore();
    const bool stored = store && store->write(settings);
    const bool setUpNow = !m_central.isComplete() && settings.isComplete();
    applyCentralSettings(settings);
    if (setUpNow) {
        PastQuestionBox box(this);
        if (offerPast(*m_history, m_pastQuestion ? *m_pastQuestion : box)) {
            m_forwarder->wake();
        }
    }
    return stored;
}

void MainWindow::applyCentralSettings(const CentralSettings &settings)
{
    m_central = settings;
    // Without a central database the history keeps no outbox.
    m_history->setForwarding(settings.isComplete());
    if (m_allSites) {
        m_allSites->setSettings(settings);
    }
    if (m_statistics) {
        m_statistics->setAllSitesSource(settings.canReport() ? m_allSites.get() : nullptr);
    }
    if (!settings.isComplete()) {
        if (m_forwarder) {
            m_forwarder->setSettings(settings);
            m_centralStatus->hide();
        }
        return;
    }
    if (!m_forwarder) {
        // The sender reads and empties the outbox through a history of its own thread; the
        // window's history only fills it, at each event's commit. Its acknowledgements are not
        // flushed while it holds the file's write lock: an event's commit must not wait for that
        // disk flush, and an acknowledgement lost to a power cut only sends a batch again.
        const QString file = m_paths.historyFile;
        m_outbox = std::make_unique<HistoryOutbox>([file] {
            return std::make_unique<SqliteCarHistory>(file, SqliteCarHistory::Sync::Deferred);
        });
        m_forwarder = new CentralForwarder(m_outbox.get(), {}, this);
        m_centralStatus = new QLabel(this);
        m_centralStatus->setObjectName(QStringLiteral("CentralStatus"));
        // Before the archive's button, which is added after it; no control of the window moves.
        statusBar()->addPermanentWidget(m_centralStatus);
        // A narrow window cuts the text; the tip holds all of it.
        connect(m_forwarder, &CentralForwarder::statusChanged, m_centralStatus,
            [label = m_centralStatus](const QString &text) {
                label->setText(text);
                label->setToolTip(text);
            });
        connect(m_recorder, &HistoryRecorder::committed, m_forwarder, &CentralForwarder::wake);
    }
    m_history->setSite(settings.site, settings.lane);
    m_centralStatus->show();
    m_forwarder->setSettings(settings);
}
