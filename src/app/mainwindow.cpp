#include "mainwindow.h"

#include "archivewindow.h"
#include "commands/protocolcommands.h"
#include "core/timebase.h"
#include "export/outputfolder.h"
#include "export/reportscheduler.h"
#include "figuresettings.h"
#include "headerlabels.h"
#include "helpwindow.h"
#include "historywords.h"
#include "infobox.h"
#include "layoutrules.h"
#include "passwordprompt.h"
#include "platformservices.h"
#include "protocol/protocoltable.h"
#include "statisticswindow.h"
#include "widgets/led.h"
#include "widgets/sevensegmentdigit.h"
#include "widgetstyle.h"
#include "windowplacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

using namespace WidgetStyle;

MainWindow::MainWindow(const TickSource *ticks, Tick programStartTick, const AppPaths &paths,
    SettingsStore *settings, ModemLinePort::DeviceFactory devices, QWidget *parent)
    : QMainWindow(parent)
    , m_paths(paths)
    , m_station(new LaneStation(ticks, programStartTick, paths.historyFile, devices, this))
    , m_table(m_station->table())
    , m_lane(m_station->lane())
    , m_builtInAutomation([this](const QString &path) {
        showStatus(OutputWrittenMessage(path, openWithDesktop(path)));
    })
    , m_commands(*m_lane, m_paths, &m_builtInAutomation, *this)
    , m_passwordPrompt(new PasswordPrompt(this))
    , m_settingsStore(settings)
{
    buildWindow();
    buildMenus();
    connectTable();

    connect(m_lane, &LaneModel::changed, this, &MainWindow::syncDisplay);
    connect(m_lane, &LaneModel::commandStatesOutdated, this, [this] {
        m_commandsDecidedDuringLoad = true;
        updateCommandStates();
    });

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Clock"));
    m_clock->setInterval(300);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::advanceClock);
    m_timerDate = new QTimer(this);
    m_timerDate->setObjectName(QStringLiteral("TimerDate"));
    m_timerDate->setInterval(5000);
    connect(m_timerDate, &QTimer::timeout, this, &MainWindow::showDateTime);

    m_timerSave = new QTimer(this);
    m_timerSave->setObjectName(QStringLiteral("TimerSave"));
    m_timerSave->setInterval(300000);
    connect(m_timerSave, &QTimer::timeout, this, [this] { m_commands.saveBackupIfDue(); });

    connect(m_station, &LaneStation::portOpenChanged, this, &MainWindow::showPortOpen);
    connect(m_station, &LaneStation::barrierStatusChanged, this, &MainWindow::showBarrierStatus);
    connect(m_station, &LaneStation::historyFailed, this, [this](const HistoryError &error) {
        statusBar()->showMessage(HistoryWords::failureText(error));
    });
    connect(m_station, &LaneStation::historyRecovered, statusBar(), &QStatusBar::clearMessage);
    connect(m_station, &LaneStation::protocolArchived, this, [this](int cars) {
        statusBar()->showMessage(HistoryWords::archivedText(cars), 15000);
        if (m_archiveWindow && m_archiveWindow->isVisible()) {
            m_archiveWindow->refresh();
        }
    });
    connect(m_station, &LaneStation::protocolReopened, this,
        [this](const QDate &day, int archivedCars) {
            statusBar()->showMessage(HistoryWords::reopenedText(day, archivedCars), 15000);
        });
    connect(m_station, &LaneStation::centralStatusChanged, this, &MainWindow::showCentralStatus);

    // The start-up, in its order.
    m_commandInputs.wordTemplatePath = m_paths.wordTemplate;
    m_commandInputs.excelTemplatePath = m_paths.excelTemplate;
    StoredSettings stored = m_settingsStore ? m_settingsStore->read() : StoredSettings();
    m_sound = stored.sound;
    playStartSounds();
    m_commandInputs.excelAvailable
        = m_builtInAutomation.isAvailable(QStringLiteral("Excel.Application"));
    m_commandInputs.wordAvailable = m_builtInAutomation.isAvailable(QStringLiteral("Word.Basic"));
    applySettings(stored);
    showDateTime();
    setLimitTime(stored.limitTime, FormatDuration(stored.limitTime));
    if (m_monitor > int(QGuiApplication::screens().size()) - 1) {
        m_monitor = 0;
    }
    m_saveType = stored.filterInd >= 1 && stored.filterInd <= 3 ? stored.filterInd : 1;
    connectCommands();
    buildStatisticsCommands();
    m_helpButton->setEnabled(QFileInfo::exists(m_paths.helpFile));
    // A port the user chose once and that is missing now is told; the first start's default
    // port is only tried.
    m_station->openPort(stored.portStored);
    m_table->setUpHeader();
    syncDisplay();
    if (m_settingsStore) {
        m_station->setFigureSettings(FigureSettingsStore(m_settingsStore->fileName()).read());
    }
    buildLoadProgress();
    openHistory();
    m_station->setDailyProtocol(stored.dailyProtocol);

    m_passwordPrompt->setPassword(m_commands.password());
    buildArchiveCommands();
    buildLaneCommands();
    buildBoard();
    buildRanking();
    buildAutomaticReports();
    // The protocol of the start is being read: its commands wait (the archive's too, now
    // that it exists).
    if (m_commands.loader().isLoading()) {
        CommandInputs inputs = m_commandInputs;
        inputs.protocolLoading = true;
        setProtocolCommandsEnabled(DecideCommandStates(*m_table, inputs));
    }

    m_timerDate->start();
    m_timerSave->start();
    m_grid->setFocus();
    if (!stored.unreadable.isEmpty()) {
        showStatus(SettingsStore::UnreadableMessage(stored.unreadable));
    }
}

InfoBox *MainWindow::infoBox()
{
    if (!m_infoBox) {
        m_infoBox = new InfoBox(this);
    }
    return m_infoBox;
}

HelpWindow *MainWindow::helpWindow()
{
    if (!m_helpWindow) {
        m_helpWindow = new HelpWindow(this);
    }
    return m_helpWindow;
}

void MainWindow::playStartSounds()
{
    PlaySoundAndWait(m_paths.findBesideProgram(QStringLiteral("stopp.wav")));
    PlaySoundAndWait(m_paths.findBesideProgram(QStringLiteral("start.wav")));
}

void MainWindow::openHistory()
{
    m_station->openHistory();
    // Whether the history keeps an outbox is settled before anything else writes to it.
    openCentral();
    // A loaded file's rows are stored while it is read, not by the window after it.
    m_commands.setLoadStaging(m_station->loadStaging());
    m_commands.setRemovedCars([station = m_station] { return station->removedCarsOnScreen(); });
    // A backup written after the history's last commit holds cars it lacks: it is merged in.
    m_station->historyRecorder()->setBackupFile(m_paths.backupFile);
    m_station->restoreInBackground(m_commands.loader(), m_commands.backupLoad());
}

MainWindow::~MainWindow()
{
    // A load still read is dropped: nothing may adopt it once the recorder has gone.
    m_commands.loader().abandon();
    // Both work on threads of their own with what the members below hold.
    delete m_statistics;
    m_statistics = nullptr;
    if (m_reportThread) {
        m_reportThread->disconnect(this);
        m_reportThread->wait();
        delete m_reportThread;
    }
    // Ended while the window's controls still exist: the port's close handler touches them.
    m_station->shutDown();
}

void MainWindow::connectTable()
{
    // The grid titles its columns in the user's language; rows and values pass through as they are.
    m_gridModel = new HeaderLabels(m_table, ProtocolColumnTitles(), this);
    m_grid->setModel(m_gridModel);
    connect(m_table, &ProtocolTable::currentRowChanged, this, [this](int row) {
        const QModelIndex index = m_gridModel->mapFromSource(m_table->index(row - 1, 0));
        if (m_grid->currentIndex().row() != index.row()) {
            m_grid->setCurrentIndex(index);
        }
        m_grid->scrollTo(index);
    });
    connect(m_table, &ProtocolTable::scrollToFirstColumnRequested, this,
        [this] { m_grid->horizontalScrollBar()->setValue(0); });
    connect(m_table, &ProtocolTable::columnWidthsRequested, this,
        [this](const std::array<int, ProtocolTable::ColumnCount> &widths) {
            // The widths asked for are the least: a header the desktop's font draws wider gets
            // its room, and a wider window shares its width among the columns.
            QVector<int> least(widths.begin(), widths.end());
            QStringList headers;
            for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
                headers << m_gridModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            }
            const QHeaderView *header = m_grid->horizontalHeader();
            const int padding
                = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
            const QVector<int> fitted = LayoutRules::ColumnWidths(
                least, headers, QFontMetrics(header->font()), padding, m_grid->viewport()->width());
            for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
                m_grid->setColumnWidth(c, fitted[c]);
            }
        });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid() && current.row() + 1 != m_table->currentRow()) {
                m_table->selectRow(current.row() + 1);
            }
        });
}

void MainWindow::showInfo()
{
    infoBox()->adjustSize();
    infoBox()->move(frameGeometry().center() - infoBox()->rect().center());
    infoBox()->exec();
}

void MainWindow::showHelp()
{
    helpWindow()->showContents(m_paths.helpFile);
}

void MainWindow::showPortOpen(bool open)
{
    m_startLed->setVisible(open);
    m_finishLed->setVisible(open);
    m_simulationPanel->setVisible(!open);
}

void MainWindow::showBarrierStatus(const QString &portText, const QString &warning)
{
    m_portStatus->setText(portText);
    if (m_barrierWarning->text() != warning) {
        m_barrierWarning->setText(warning);
        m_barrierWarning->setToolTip(warning);
    }
    m_barrierWarning->setVisible(!warning.isEmpty());
}

void MainWindow::showBackupNotice(const QString &text)
{
    m_backupNotice->setText(text);
    m_backupNotice->setToolTip(text);
    m_backupNotice->setVisible(!text.isEmpty());
}

void MainWindow::showStatus(const QString &text)
{
    statusBar()->showMessage(text);
}

void MainWindow::setBusy(bool busy)
{
    busy ? QGuiApplication::setOverrideCursor(Qt::WaitCursor)
         : QGuiApplication::restoreOverrideCursor();
}

QString MainWindow::windowCaption() const
{
    return windowTitle();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_shutDown && !askPassword()) {
        event->ignore();
        return;
    }
    shutDown();
    QMainWindow::closeEvent(event);
}

void MainWindow::shutDown()
{
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    m_timerSave->stop();
    // A backup that failed to write keeps the stored settings as they were.
    if (m_commands.saveBackup() && m_settingsStore && !m_settingsStore->write(currentSettings())) {
        showError(tr("Die Einstellungen konnten nicht gespeichert werden."));
    }
    m_station->closePort();
}

void MainWindow::endWithoutPassword()
{
    // Asked to end by the system (a signal, the session's end): nobody is there to type a
    // password, and the backup and settings must still be written.
    shutDown();
    close();
}

void MainWindow::advanceClock()
{
    m_station->clockTick();
}

void MainWindow::showDateTime()
{
    // The program's locale: the system's, or German where the system has none.
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("   ")
        + locale.toString(now.time(), QLocale::ShortFormat);
    // Long dates of some locales need a smaller font to show whole in the panel.
    const int room = m_dateLabel->contentsRect().width() - 2 * m_dateLabel->margin() - 4;
    m_dateLabel->setFont(LayoutRules::FitFontToWidth(m_dateFont, text, room));
    m_dateLabel->setText(text);
    m_station->checkBarriers();
}

void MainWindow::syncDisplay()
{
    // The clock does nothing while the display is idle; a stopped timer wakes nobody.
    const bool running = m_lane->timerPhase() != PhaseIdle;
    if (running != m_clock->isActive()) {
        running ? m_clock->start() : m_clock->stop();
    }
    const LiveDisplay &d = m_lane->display();
    for (int i = 0; i < 4; ++i) {
        const auto which = LiveDisplay::Digit(i);
        m_digits[size_t(i)]->setValue(d.digitValue(which));
        m_digits[size_t(i)]->setColorOn(QColor(BgrToRgb(d.digitColor(which))));
    }
    setTextColor(m_colon, QColor(BgrToRgb(d.colonColor())));
    m_count->setText(d.countText());
    m_average->setText(d.averageText());
    setTextColor(m_average, QColor(BgrToRgb(d.averageColor())));
    for (int i = 0; i < 5; ++i) {
        m_queueLines[size_t(i)]->setText(d.queueLine(i + 1));
        m_markers[size_t(i)]->setVisible(m_lane->laneSlot(i + 1));
    }
    m_startLed->setValue(m_lane->startLedOn());
    m_finishLed->setValue(m_lane->finishLedOn());
    const LaneEvent events[]
        = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };
    for (int i = 0; i < 4; ++i) {
        m_simButtons[size_t(i)]->setEnabled(m_lane->accepts(events[i]));
    }
}

void MainWindow::restoreColumnWidths()
{
    m_table->requestColumnWidths(ProtocolTable::kResizeColumnWidths);
}

void MainWindow::showEvent(QShowEvent *event)
{
    // The stored bounds may be of a larger screen, or of none at all (a first start on a small
    // one): the window opens on the screen it is shown on.
    if (!event->spontaneous() && !m_placed) {
        m_placed = true;
        WindowPlacement::FitOnScreen(this);
    }
    QMainWindow::showEvent(event);
}

bool MainWindow::event(QEvent *event)
{
    // The window system frames the window after it is shown (before it is painted or active);
    // with its title bar and borders known, the window is fitted once more.
    const QEvent::Type type = event->type();
    if ((type == QEvent::UpdateRequest || type == QEvent::WindowActivate || type == QEvent::Move)
        && m_placed && !m_fittedWithFrame && windowHandle()
        && !windowHandle()->frameMargins().isNull()) {
        m_fittedWithFrame = true;
        WindowPlacement::FitOnScreen(this);
    }
    return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // The queue panel follows the window's width beyond the design size.
    m_queuePanel->setFixedWidth(LayoutRules::QueuePanelWidth(width()));
    QMainWindow::resizeEvent(event);
    restoreColumnWidths();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_logo) {
            QDesktopServices::openUrl(QUrl(m_chainUrl));
            return true;
        }
        if (m_brandLabels.contains(watched)) {
            QDesktopServices::openUrl(QUrl(m_makerUrl));
            return true;
        }
    }
    if (event->type() == QEvent::Resize) {
        if (watched == m_timerPanel) {
            layoutDigits();
        } else if (watched == m_queuePanel) {
            layoutQueuePanel();
        } else if (watched == m_gridPanel || watched == m_grid->viewport()) {
            // The viewport takes its size after the panel's resize: the columns share out
            // the width it really has.
            restoreColumnWidths();
        } else if (watched == m_lanePanel) {
            layoutLaneStrip();
        } else if (watched == m_dateTargetPanel) {
            const int right = m_dateTargetPanel->width();
            m_dateLabel->move(right - m_dateLabel->width() - 2, 2);
            m_targetTime->move(right - m_targetTime->width() - 6, 40);
            m_targetCaption->move(m_targetTime->x() - m_targetCaption->width() - 4,
                40 + (m_targetTime->height() - m_targetCaption->height()) / 2);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
