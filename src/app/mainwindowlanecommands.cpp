// The commands that say what became of a car the barriers cannot tell: one that drove off from
// the queue, one sent on from the window. Beside the window's own controls: keys, the grid's
// pop-up menu and a button in the status bar.

#include "mainwindow.h"

#include "archivewindow.h"
#include "core/lanemodel.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "historywords.h"
#include "station/lanestation.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

// Creates two actions once and hands the same objects to the window, the grid's menu and the
// status bar button, so that key, text and enabled state stay alike everywhere. A trigger goes
// straight to the LaneModel, whose signals then make updateLaneCommands ask which of the two is
// possible now. m_lane and m_gridMenu must exist before the actions are built. Apart from these,
// bringBackCar returns a car to the protocol through the history recorder and reports the outcome
// in the archive window.
void MainWindow::buildLaneCommands()
{
    m_driveOffAction = new QAction(tr("Ohne Bedienung weggefahren"), this);
    m_driveOffAction->setObjectName(QStringLiteral("driveOffAction"));
    m_driveOffAction->setShortcut(QKeySequence(Qt::Key_F7));
    m_driveOffAction->setToolTip(
        tr("Das älteste wartende Fahrzeug vor der Kasse ist ohne Bedienung weggefahren (F7)"));
    m_pullForwardAction = new QAction(tr("Vorgezogen"), this);
    m_pullForwardAction->setObjectName(QStringLiteral("pullForwardAction"));
    m_pullForwardAction->setShortcut(QKeySequence(Qt::Key_F8));
    m_pullForwardAction->setToolTip(
        tr("Das Fahrzeug an der Kasse wurde vor der Bedienung vorgezogen (F8)"));
    for (QAction *action : { m_driveOffAction, m_pullForwardAction }) {
        action->setShortcutContext(Qt::WindowShortcut);
        // The window holds the action itself, so F7 and F8 work while no menu is open.
        addAction(action);
    }
    connect(m_driveOffAction, &QAction::triggered, m_lane, &LaneModel::driveOff);
    connect(m_pullForwardAction, &QAction::triggered, m_lane, &LaneModel::pullForward);

    m_gridMenu->addSeparator();
    m_gridMenu->addAction(m_driveOffAction);
    m_gridMenu->addAction(m_pullForwardAction);

    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("laneCommandsButton"));
    button->setText(tr("Spur"));
    button->setToolTip(tr("Weggefahrene und vorgezogene Fahrzeuge (F7, F8)"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    // The button does not take ownership in setMenu; as its child the menu is deleted with it.
    auto *menu = new QMenu(button);
    menu->addAction(m_driveOffAction);
    menu->addAction(m_pullForwardAction);
    button->setMenu(menu);
    statusBar()->addPermanentWidget(button);

    connect(m_lane, &LaneModel::changed, this, &MainWindow::updateLaneCommands);
    connect(m_lane, &LaneModel::commandStatesOutdated, this, &MainWindow::updateLaneCommands);
    // No signal has come yet, and a new QAction starts enabled, so the first states are fetched
    // here.
    updateLaneCommands();
}

void MainWindow::updateLaneCommands()
{
    m_driveOffAction->setEnabled(m_lane->canDriveOff());
    m_pullForwardAction->setEnabled(m_lane->canPullForward());
}

void MainWindow::bringBackCar(qint64 carId)
{
    HistoryRecorder *recorder = m_station->historyRecorder();
    // The password is asked for last, so nobody has to type it for a request that would be refused
    // anyway.
    if (!recorder || m_commands.loader().isLoading() || !askPassword()) {
        return;
    }
    switch (recorder->bringBack(carId)) {
    case HistoryRecorder::BringBack::BroughtBack:
        m_archiveWindow->showNote(tr("Das Fahrzeug ist zurück im Protokoll und zählt wieder."));
        break;
    case HistoryRecorder::BringBack::LaneBusy:
        m_archiveWindow->showNote(
            tr("Zurückholen geht erst, wenn keine Fahrzeuge in der Spur sind."));
        break;
    case HistoryRecorder::BringBack::Failed: {
        // A recorder without an error of its own means the reason lies with the database, if there
        // is one.
        const QString why = !recorder->failure().isError() && m_station->history()
            ? HistoryWords::problemText(m_station->history()->error())
            : HistoryWords::failureText(recorder->failure());
        m_archiveWindow->showNote(tr("Das Fahrzeug konnte nicht zurückgeholt werden: %1").arg(why));
        break;
    }
    }
    // Reached after each of the three outcomes, but not after the early return above.
    m_archiveWindow->refresh();
}
