// The archive of the protocols: its window, reopening and importing a protocol, the daily
// protocol.

#include "mainwindow.h"

#include "archivewindow.h"
#include "history/sqlitecarhistory.h"
#include "historywords.h"
#include "windowplacement.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>

// Opens the archive window and carries out what is asked for in it. The window is built on first
// use with the station's history, and its signals are connected in that same step, so no request
// is connected twice. Reopening, importing and switching the daily protocol ask for the password
// here before the station is called, and the window is then brought up to date. Use this accessor
// rather than m_archiveWindow, which is null until the first call.
ArchiveWindow *MainWindow::archiveWindow()
{
    if (!m_archiveWindow) {
        m_archiveWindow = new ArchiveWindow(m_station->history(), this);
        m_archiveWindow->setTargetCaption(m_table->targetCaption());
        connect(
            m_archiveWindow, &ArchiveWindow::reopenRequested, this, &MainWindow::reopenProtocol);
        connect(m_archiveWindow, &ArchiveWindow::dailyProtocolChangeRequested, this,
            &MainWindow::setDailyProtocol);
        connect(
            m_archiveWindow, &ArchiveWindow::importRequested, this, &MainWindow::importProtocol);
        connect(
            m_archiveWindow, &ArchiveWindow::bringBackRequested, this, &MainWindow::bringBackCar);
    }
    return m_archiveWindow;
}

void MainWindow::buildArchiveCommands()
{
    auto *archive = new QAction(tr("Archiv..."), this);
    // setProtocolCommandsEnabled finds this action and the button below by their object names and
    // skips a name it cannot find, so a rename must be made there too.
    archive->setObjectName(QStringLiteral("archiveAction"));
    archive->setShortcut(QKeySequence(Qt::Key_F5));
    archive->setShortcutContext(Qt::WindowShortcut);
    // Qt acts on a shortcut through the widgets its action belongs to, so the window holds the
    // action as well as the menu.
    addAction(archive);
    m_gridMenu->addSeparator();
    m_gridMenu->addAction(archive);
    connect(archive, &QAction::triggered, this, &MainWindow::showArchive);
    // In the status bar, where it moves none of the window's controls.
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("archiveButton"));
    button->setText(tr("Archiv"));
    button->setToolTip(tr("Archiv der Protokolle (F5)"));
    button->setAutoRaise(true);
    statusBar()->addPermanentWidget(button);
    connect(button, &QToolButton::clicked, this, &MainWindow::showArchive);
}

void MainWindow::showArchive()
{
    archiveWindow()->setDailyProtocol(m_station->dailyProtocol());
    archiveWindow()->refresh();
    // A window that is already open stays where the user has moved it.
    if (!archiveWindow()->isVisible()) {
        WindowPlacement::PlaceBeside(archiveWindow(), this);
    }
    archiveWindow()->show();
    archiveWindow()->raise();
    archiveWindow()->activateWindow();
}

void MainWindow::reopenProtocol(qint64 protocolId)
{
    // Loading is tested first, so no password is asked for when the reopening would be refused
    // anyway.
    if (m_commands.loader().isLoading() || !askPassword()) {
        return;
    }
    m_station->reopenProtocol(protocolId);
    archiveWindow()->refresh();
}

void MainWindow::setDailyProtocol(bool on)
{
    // A setting like the others: behind the password.
    if (askPassword()) {
        m_station->setDailyProtocol(on);
    }
    // Runs after a refused password too: the window is given the station's value, not the
    // requested one, and so falls back to what really holds.
    archiveWindow()->setDailyProtocol(m_station->dailyProtocol());
}

void MainWindow::importProtocol()
{
    if (!askPassword()) {
        return;
    }
    QFileDialog dialog(archiveWindow(), tr("Protokoll importieren"));
    dialog.setObjectName(QStringLiteral("ImportFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The import offers the file types of the load dialog and starts in the folder where that
    // dialog stands.
    dialog.setNameFilters(openDialog()->nameFilters());
    dialog.setDirectory(openDialog()->directory());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    // A saved protocol was mostly saved on the day it was kept.
    const QDate saved = QFileInfo(path).lastModified().date();
    // The file's date is a proposal; without a valid one the current business day is proposed. An
    // empty answer imports nothing.
    const std::optional<QDate> day = archiveWindow()->chooseImportDay(
        path, saved.isValid() ? saved : m_station->businessDayNow());
    if (day) {
        archiveWindow()->showNote(importProtocolFile(path, *day));
    }
}

QString MainWindow::importProtocolFile(const QString &path, const QDate &day)
{
    // Tells two failures apart: if set, the file could not be read; if still false, the recorder's
    // failure supplies the text.
    bool unreadable = false;
    const std::optional<ImportResult> result
        = m_station->importProtocolFile(path, day, &unreadable);
    if (!result) {
        return unreadable
            ? tr("Die Datei %1 kann nicht gelesen werden.").arg(QDir::toNativeSeparators(path))
            : HistoryWords::failureText(m_station->historyRecorder()->failure());
    }
    archiveWindow()->refresh();
    return ArchiveWindow::importedText(result->added, result->alreadyHeld, day);
}
