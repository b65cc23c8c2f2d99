// The settings: what the window hands to the station, what it keeps, and the settings dialog.

#include "mainwindow.h"

#include "archivewindow.h"
#include "core/configrules.h"
#include "figuresettings.h"
#include "passwordprompt.h"
#include "settingsdialog.h"
#include "statisticswindow.h"
#include "widgetstyle.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>

using namespace WidgetStyle;

// Carries the settings between the stored form, the window with its station, and the dialog.
// applySettings spreads a StoredSettings over their holders, currentSettings gathers one again for
// writing, and editSettings fills the dialog, applies what was accepted and stores the result.
// applySettings leaves sound, filterInd, limitTime and dailyProtocol alone, although
// currentSettings collects them. The dialog is made at first use and kept, so its boxes stay valid
// between calls.
SettingsDialog *MainWindow::settingsDialog()
{
    if (!m_settingsDialog) {
        // Ports, device names and limit time are handed over only at this first call. The values
        // that may have changed since are set by editSettings before each showing.
        m_settingsDialog = new SettingsDialog(
            m_station->foundPorts(), m_station->deviceNames(), m_lane->limitTime(), this);
    }
    return m_settingsDialog;
}

void MainWindow::applySettings(const StoredSettings &s)
{
    setGeometry(s.left, s.top, s.width, s.height);
    m_station->comPort()->setPort(quint8(s.port));
    m_station->decoder().setAlg(s.alg);
    m_monitor = s.monitor;
    // The lower part gets at least 220 px, the display's minimum height. With a height of 500 and
    // a splitter at 400, 220 is asked for instead of 100, and QSplitter scales both to the room
    // there is.
    m_splitter->setSizes({ s.splitter, qMax(220, s.height - s.splitter) });
    setSettingsPassword(s.password);
    m_chainUrl = s.chainUrl;
    m_makerUrl = s.makerUrl;
    m_station->setBarrierWarningTime(s.barrierWarningMs);
    m_station->setBarrierGuard({ s.guardOrderMs, s.guardWindowMs });
}

StoredSettings MainWindow::currentSettings() const
{
    StoredSettings s;
    // geometry() leaves out the window frame, as setGeometry() in applySettings does, so the
    // window does not creep at each start.
    const QRect bounds = geometry();
    s.left = bounds.x();
    s.top = bounds.y();
    s.width = bounds.width();
    s.height = bounds.height();
    s.sound = m_sound;
    s.port = m_station->comPort()->port();
    s.alg = m_station->decoder().alg();
    // Counted from 1: the first filter gives 1, and one not in the list gives -1 + 1 = 0. Until a
    // save dialog exists, the remembered type stands.
    s.filterInd = m_saveDialog
        ? int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1
        : m_saveType;
    s.monitor = m_monitor;
    // The top panel's height is the splitter's position, and goes back in as the first size.
    s.splitter = m_topPanel->height();
    s.limitTime = m_lane->limitTime();
    s.password = m_commands.password();
    s.chainUrl = m_chainUrl;
    s.makerUrl = m_makerUrl;
    s.barrierWarningMs = m_station->barrierWarningTime();
    s.guardOrderMs = m_station->barrierGuard().orderMs;
    s.guardWindowMs = m_station->barrierGuard().windowMs;
    s.dailyProtocol = m_station->dailyProtocol();
    return s;
}

// The caller passes limit and caption separately, and nothing here checks that they agree.
void MainWindow::setLimitTime(DurationMs limit, const QString &caption)
{
    m_station->setTargetTime(limit, caption);
    m_targetTime->setText(caption);
    if (m_archiveWindow) {
        m_archiveWindow->setTargetCaption(caption);
    }
}

void MainWindow::editSettings()
{
    if (!askPassword()) {
        return;
    }
    QComboBox *ports = settingsDialog()->portBox();
    QStringList entries;
    for (int i = 0; i < ports->count(); ++i) {
        entries << ports->itemText(i);
    }
    ports->setCurrentIndex(ConfigRules::PortEntryIndex(entries, m_station->comPort()->port()));
    // Entry 0 stands for the simulation, which needs no decoding; only entries above 0 open a port
    // below.
    settingsDialog()->decodingBox()->setEnabled(ports->currentIndex() != 0);
    const int alg = m_station->decoder().alg();
    // A decoding other than 0 or 1 leaves the box without a choice.
    settingsDialog()->decodingBox()->setCurrentIndex(alg == 0 || alg == 1 ? alg : -1);
    settingsDialog()->setPassword(m_commands.password());
    // The box holds whole minutes and drops the rest: 150000 ms shows as 2.
    settingsDialog()->warningMinutesBox()->setValue(m_station->barrierWarningTime() / 60000);
    settingsDialog()->setCentralSettings(m_station->centralSettings());
    settingsDialog()->setFigureSettings(m_station->figureSettings());
    settingsDialog()->setBoardSettings(m_boardSettings);
    settingsDialog()->setBarrierGuard(m_station->barrierGuard());
    settingsDialog()->setAnchor(
        m_settingsButton->mapToGlobal(QPoint(-7, m_settingsButton->height())));
    // Up to here only the dialog was filled, so cancelling changes nothing in the station or the
    // window.
    if (settingsDialog()->exec() != QDialog::Accepted) {
        return;
    }
    setSettingsPassword(settingsDialog()->passwordEdit()->text());
    if (!changeCentralSettings(settingsDialog()->centralSettings())) {
        showError(tr("Die Einstellungen der Zentrale konnten nicht gespeichert werden. "
                     "Sie gelten bis zum Programmende."));
    }
    m_station->setBarrierWarningTime(settingsDialog()->warningMinutesBox()->value() * 60000);
    m_station->setBarrierGuard(settingsDialog()->barrierGuard());
    const FigureSettings figures = settingsDialog()->figureSettings();
    // Unchanged figures are neither set nor written. Changed ones take effect before the write, so
    // they hold even if it fails.
    if (!(figures == m_station->figureSettings())) {
        m_station->setFigureSettings(figures);
        if (m_settingsStore && !FigureSettingsStore(m_settingsStore->fileName()).write(figures)) {
            showError(tr("Die Einstellungen der Auswertung konnten nicht gespeichert "
                         "werden. Sie gelten bis zum Programmende."));
        }
    }
    const BoardSettings board = settingsDialog()->boardSettings();
    if (!(board == m_boardSettings) && !changeBoardSettings(board)) {
        showError(tr("Die Einstellungen der Anzeigetafel konnten nicht gespeichert "
                     "werden. Sie gelten bis zum Programmende."));
    }
    // Without a chosen target time the current one stays; it must not fall to 0:50.
    const int target = settingsDialog()->targetTimeBox()->currentIndex();
    if (target >= 0) {
        setLimitTime(
            ConfigRules::TargetTimeAt(target), settingsDialog()->targetTimeBox()->currentText());
    }
    // Goes back to the simulation first in every case; with entry 0 it stays there, otherwise the
    // chosen port follows.
    m_station->switchToSimulation();
    if (ports->currentIndex() > 0) {
        m_station->switchToPort(ConfigRules::PortNumberFromEntry(ports->currentText()),
            settingsDialog()->decodingBox()->currentIndex());
    }
    // Stored at once: a program that ends without its close keeps what the user chose.
    if (m_settingsStore && !m_settingsStore->write(currentSettings())) {
        showError(tr("Die Einstellungen konnten nicht gespeichert werden."));
    }
}

// Commands and prompt each hold the password. Set it only through here, or the prompt would check
// against another one than currentSettings stores.
void MainWindow::setSettingsPassword(const QString &password)
{
    m_commands.setPassword(password);
    m_passwordPrompt->setPassword(password);
}
