#include "mainwindow.h"
#include "removalreasondialog.h"

#include "archivewindow.h"
#include "artwork.h"
#include "commands/protocolcommands.h"
#include "core/configrules.h"
#include "core/timebase.h"
#include "export/outputfolder.h"
#include "export/reportblocks.h"
#include "export/reportscheduler.h"
#include "figuresettings.h"
#include "helpwindow.h"
#include "historywords.h"
#include "history/sqlitecarhistory.h"
#include "infobox.h"
#include "layoutrules.h"
#include "passwordprompt.h"
#include "platformservices.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"
#include "settingsdialog.h"
#include "statisticswindow.h"
#include "widgets/led.h"
#include "widgets/sevensegmentdigit.h"
#include "widgetstyle.h"
#include "windowplacement.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocument>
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
    connect(m_station, &LaneStation::historyFailed, this,
        [this](const HistoryError &error) { statusBar()->showMessage(HistoryWords::failureText(error)); });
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

SettingsDialog *MainWindow::settingsDialog()
{
    if (!m_settingsDialog) {
        m_settingsDialog = new SettingsDialog(
            m_station->foundPorts(), m_station->deviceNames(), m_lane->limitTime(), this);
    }
    return m_settingsDialog;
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
        connect(m_archiveWindow, &ArchiveWindow::bringBackRequested, this,
            &MainWindow::bringBackCar);
    }
    return m_archiveWindow;
}

void MainWindow::playStartSounds()
{
    PlaySoundAndWait(m_paths.findBesideProgram(QStringLiteral("stopp.wav")));
    PlaySoundAndWait(m_paths.findBesideProgram(QStringLiteral("start.wav")));
}

void MainWindow::applySettings(const StoredSettings &s)
{
    setGeometry(s.left, s.top, s.width, s.height);
    m_station->comPort()->setPort(quint8(s.port));
    m_station->decoder().setAlg(s.alg);
    m_monitor = s.monitor;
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
    const QRect bounds = geometry();
    s.left = bounds.x();
    s.top = bounds.y();
    s.width = bounds.width();
    s.height = bounds.height();
    s.sound = m_sound;
    s.port = m_station->comPort()->port();
    s.alg = m_station->decoder().alg();
    s.filterInd = m_saveDialog
        ? int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1
        : m_saveType;
    s.monitor = m_monitor;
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

void MainWindow::setLimitTime(DurationMs limit, const QString &caption)
{
    m_station->setTargetTime(limit, caption);
    m_targetTime->setText(caption);
    if (m_archiveWindow) {
        m_archiveWindow->setTargetCaption(caption);
    }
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

void MainWindow::buildLoadProgress()
{
    m_loadLabel = new QLabel(tr("Protokoll wird geladen …"), this);
    m_loadLabel->setObjectName(QStringLiteral("LoadLabel"));
    m_loadProgress = new QProgressBar(this);
    m_loadProgress->setObjectName(QStringLiteral("LoadProgress"));
    // How long a read takes is not known beforehand: the bar shows that it goes on.
    m_loadProgress->setRange(0, 0);
    m_loadProgress->setMaximumWidth(120);
    m_loadProgress->setMaximumHeight(14);
    for (QWidget *w : std::initializer_list<QWidget *> { m_loadLabel, m_loadProgress }) {
        w->hide();
        statusBar()->addPermanentWidget(w);
    }
    ProtocolLoader &loader = m_commands.loader();
    connect(&loader, &ProtocolLoader::loadingChanged, this, &MainWindow::showProtocolLoading);
    connect(&loader, &ProtocolLoader::progressShownChanged, this, [this](bool shown) {
        m_loadLabel->setVisible(shown);
        m_loadProgress->setVisible(shown);
    });
}

void MainWindow::showProtocolLoading(bool loading)
{
    QToolButton *const toolbar[] = { m_newProtocolButton, m_printButton, m_spreadsheetButton,
        m_documentButton, m_saveButton, m_webPageButton };
    if (loading) {
        for (size_t i = 0; i < m_toolbarBeforeLoad.size(); ++i) {
            m_toolbarBeforeLoad[i] = toolbar[i]->isEnabled();
        }
        m_commandsDecidedDuringLoad = false;
        CommandInputs inputs = m_commandInputs;
        inputs.protocolLoading = true;
        setProtocolCommandsEnabled(DecideCommandStates(*m_table, inputs));
        return;
    }
    if (m_commandsDecidedDuringLoad) {
        updateCommandStates();
        return;
    }
    // Nothing decided the commands meanwhile (a start without a protocol): they are as before.
    setProtocolCommandsEnabled(DecideCommandStates(*m_table, m_commandInputs));
    for (size_t i = 0; i < m_toolbarBeforeLoad.size(); ++i) {
        toolbar[i]->setEnabled(m_toolbarBeforeLoad[i]);
    }
}

void MainWindow::setProtocolCommandsEnabled(const CommandStates &s)
{
    const std::pair<QToolButton *, const CommandState *> order[] = {
        { m_newProtocolButton, &s.cls },
        { m_printButton, &s.print },
        { m_spreadsheetButton, &s.excel },
        { m_documentButton, &s.word },
        { m_saveButton, &s.save },
        { m_webPageButton, &s.inet },
    };
    for (const auto &[button, state] : order) {
        button->setEnabled(state->enabled);
    }
    const auto exportTip = [](const CommandState &state, const QString &ready,
                               const QString &noTemplate, const QString &noEngine) {
        switch (state.lacking) {
        case CommandState::Lacking::Nothing:
            break;
        case CommandState::Lacking::Template:
            return noTemplate;
        case CommandState::Lacking::Engine:
            return noEngine;
        }
        return ready;
    };
    m_spreadsheetButton->setToolTip(exportTip(s.excel, tr("Export in MS Excel"),
        tr("Keine Excelvorlage unter %1").arg(m_commandInputs.excelTemplatePath),
        tr("MS Excel ist nicht eingerichtet")));
    m_documentButton->setToolTip(exportTip(s.word, tr("Export in MS Word"),
        tr("Keine Wordvorlage unter %1").arg(m_commandInputs.wordTemplatePath),
        tr("MS Word ist nicht eingerichtet")));
    m_loadButton->setEnabled(s.load.enabled);
    m_eraseRowAction->setEnabled(s.erase.enabled);
    m_eraseBlankRowsAction->setEnabled(s.erase.enabled);
    const std::pair<const char *, const CommandState *> named[] = {
        { "archiveAction", &s.archive },
        { "sbArchiv", &s.archive },
        { "statisticsAction", &s.statistics },
        { "statisticsMenuItem", &s.statistics },
        { "sbStatistik", &s.statistics },
    };
    for (const auto &[name, state] : named) {
        const QString objectName = QString::fromLatin1(name);
        if (QAction *action = findChild<QAction *>(objectName)) {
            action->setEnabled(state->enabled);
        } else if (QWidget *widget = findChild<QWidget *>(objectName)) {
            widget->setEnabled(state->enabled);
        }
    }
}

void MainWindow::waitForProtocol()
{
    m_commands.loader().waitForFinished();
    settingsDialog();
    infoBox();
    helpWindow();
    archiveWindow();
}

void MainWindow::buildArchiveCommands()
{
    auto *archive = new QAction(tr("Archiv..."), this);
    archive->setObjectName(QStringLiteral("archiveAction"));
    archive->setShortcut(QKeySequence(Qt::Key_F5));
    archive->setShortcutContext(Qt::WindowShortcut);
    addAction(archive);
    m_gridMenu->addSeparator();
    m_gridMenu->addAction(archive);
    connect(archive, &QAction::triggered, this, &MainWindow::showArchive);
    // In the status bar, where it moves none of the window's controls.
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("sbArchiv"));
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
    if (!archiveWindow()->isVisible()) {
        WindowPlacement::PlaceBeside(archiveWindow(), this);
    }
    archiveWindow()->show();
    archiveWindow()->raise();
    archiveWindow()->activateWindow();
}

void MainWindow::reopenProtocol(qint64 protocolId)
{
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
    dialog.setNameFilters(openDialog()->nameFilters());
    dialog.setDirectory(openDialog()->directory());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    // A saved protocol was mostly saved on the day it was kept.
    const QDate saved = QFileInfo(path).lastModified().date();
    const std::optional<QDate> day = archiveWindow()->chooseImportDay(
        path, saved.isValid() ? saved : m_station->businessDayNow());
    if (day) {
        archiveWindow()->showNote(importProtocolFile(path, *day));
    }
}

QString MainWindow::importProtocolFile(const QString &path, const QDate &day)
{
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
    m_grid->setModel(m_table);
    connect(m_table, &ProtocolTable::currentRowChanged, this, [this](int row) {
        const QModelIndex index = m_table->index(row - 1, 0);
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
                headers << m_table->headerData(c, Qt::Horizontal).toString();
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

const FileTypeNames &MainWindow::fileTypeNames()
{
    if (!m_fileTypeNames) {
        m_fileTypeNames = FileTypeNames::fromMimeDatabase();
    }
    return *m_fileTypeNames;
}

QFileDialog *MainWindow::openDialog()
{
    if (m_openDialog) {
        return m_openDialog;
    }
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setNameFilters({ fileTypeNames().text + QStringLiteral(" (*.txt)") });
    m_openDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_openDialog->setDirectory(m_paths.programDir);
    return m_openDialog;
}

QFileDialog *MainWindow::saveDialog()
{
    if (m_saveDialog) {
        return m_saveDialog;
    }
    const FileTypeNames &names = fileTypeNames();
    m_saveDialog = new QFileDialog(this);
    m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
    m_saveDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    m_saveDialog->setNameFilters({ names.text + QStringLiteral(" (*.txt)"),
        names.document + QStringLiteral(" (*.doc)"), names.webPage + QStringLiteral(" (*.html)") });
    m_saveDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_saveDialog->setDirectory(m_paths.programDir);
    connect(m_saveDialog, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        m_saveDialog->setDefaultSuffix(
            ConfigRules::SaveSuffixForType(int(m_saveDialog->nameFilters().indexOf(filter)) + 1));
    });
    selectSaveType(m_saveType);
    return m_saveDialog;
}

void MainWindow::selectSaveType(int filterIndex)
{
    // Selecting a filter by program emits nothing, so the extension is set here too: a restored
    // document or web-page type must not write its content under a ".txt" name.
    m_saveDialog->selectNameFilter(m_saveDialog->nameFilters().value(filterIndex - 1));
    const int selected
        = int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
    m_saveDialog->setDefaultSuffix(ConfigRules::SaveSuffixForType(selected));
}

void MainWindow::connectCommands()
{
    ProtocolController *commands = &m_commands;
    connect(m_saveButton, &QToolButton::clicked, this, [commands] { commands->saveProtocolAs(); });
    connect(m_loadButton, &QToolButton::clicked, this, [commands] { commands->loadProtocol(); });
    connect(m_newProtocolButton, &QToolButton::clicked, this,
        [commands] { commands->startNewProtocol(); });
    connect(m_documentButton, &QToolButton::clicked, this,
        [commands] { commands->exportToWordProcessor(); });
    connect(m_spreadsheetButton, &QToolButton::clicked, this,
        [commands] { commands->exportToSpreadsheet(); });
    connect(m_helpButton, &QToolButton::clicked, this, &MainWindow::showHelp);
    connect(m_settingsButton, &QToolButton::clicked, this, &MainWindow::editSettings);
    connect(m_infoButton, &QToolButton::clicked, this, &MainWindow::showInfo);
    m_settingsButton->setEnabled(true);
    m_infoButton->setEnabled(true);
    const std::pair<const char *, void (MainWindow::*)()> menu[] = {
        { "helpAction", &MainWindow::showHelp },
        { "settingsAction", &MainWindow::editSettings },
        { "infoAction", &MainWindow::showInfo },
    };
    for (const auto &[name, handler] : menu) {
        QAction *item = findChild<QAction *>(QString::fromLatin1(name));
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, handler);
    }
    connect(m_webPageButton, &QToolButton::clicked, this, [commands] { commands->showWebPage(); });
    connect(m_printButton, &QToolButton::clicked, this, [commands] { commands->printWebPage(); });
    // Until the protocol commands are first decided, the design states hold.
    m_loadButton->setEnabled(true);
    m_newProtocolButton->setEnabled(true);
    m_eraseRowAction->setEnabled(true);
    m_eraseBlankRowsAction->setEnabled(true);
    connect(
        m_eraseRowAction, &QAction::triggered, this, [commands] { commands->eraseCurrentRow(); });
    connect(m_eraseBlankRowsAction, &QAction::triggered, this,
        [commands] { commands->eraseRowsWithoutTotal(); });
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
    settingsDialog()->decodingBox()->setEnabled(ports->currentIndex() != 0);
    const int alg = m_station->decoder().alg();
    settingsDialog()->decodingBox()->setCurrentIndex(alg == 0 || alg == 1 ? alg : -1);
    settingsDialog()->setPassword(m_commands.password());
    settingsDialog()->warningMinutesBox()->setValue(m_station->barrierWarningTime() / 60000);
    settingsDialog()->setCentralSettings(m_station->centralSettings());
    settingsDialog()->setFigureSettings(m_station->figureSettings());
    settingsDialog()->setBoardSettings(m_boardSettings);
    settingsDialog()->setBarrierGuard(m_station->barrierGuard());
    settingsDialog()->setAnchor(
        m_settingsButton->mapToGlobal(QPoint(-7, m_settingsButton->height())));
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

void MainWindow::setSettingsPassword(const QString &password)
{
    m_commands.setPassword(password);
    m_passwordPrompt->setPassword(password);
}

std::optional<CarRemoval> MainWindow::chooseRemovalReason()
{
    if (!m_removalReasonDialog) {
        m_removalReasonDialog = new RemovalReasonDialog(this);
    }
    m_removalReasonDialog->reset();
    if (m_removalReasonDialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return m_removalReasonDialog->removal();
}

bool MainWindow::promptForPassword()
{
    return m_passwordPrompt->ask();
}

void MainWindow::startInOutputFolder(QFileDialog *dialog, bool *started)
{
    // Not the program's folder, where the backup is one click away from being overwritten.
    if (*started) {
        return;
    }
    *started = true;
    const OutputFolder &folder = m_commands.outputFolder();
    dialog->setDirectory(folder.make() ? folder.path() : QDir::homePath());
}

QString MainWindow::chooseProtocolToLoad()
{
    startInOutputFolder(openDialog(), &m_openDialogStarted);
    if (m_openDialog->exec() != QDialog::Accepted || m_openDialog->selectedFiles().isEmpty()) {
        return QString();
    }
    return m_openDialog->selectedFiles().constFirst();
}

std::optional<CommandDialogs::SaveTarget> MainWindow::chooseSaveTarget(const QString &proposedName)
{
    startInOutputFolder(saveDialog(), &m_saveDialogStarted);
    m_saveDialog->selectFile(proposedName);
    if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    SaveTarget target;
    target.fileType
        = int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
    target.path = m_saveDialog->selectedFiles().constFirst();
    return target;
}

void MainWindow::showError(const QString &text)
{
    QMessageBox::critical(this, m_paths.applicationTitle, text);
}

void MainWindow::printWebPageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QTextDocument document;
    ReportBlocks::LoadForPrint(document, file.readAll());
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        document.print(&printer);
    }
}

bool MainWindow::openWithDesktop(const QString &path)
{
    if (m_desktopOpener.isEmpty()) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    // The opener ends when an application took the file (or ends with it); it fails when there
    // is none. The status bar says so then, unless another message came meanwhile.
    auto *process = new QProcess(this);
    auto tell = [this, process, path](bool opened) {
        process->deleteLater();
        if (!opened && statusBar()->currentMessage() == OutputWrittenMessage(path, true)) {
            showStatus(OutputWrittenMessage(path, false));
        }
    };
    connect(process, &QProcess::finished, this, [tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            tell(false);
        }
    });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(m_desktopOpener, { path });
    // A missing opener is known at once, before the caller shows what was written.
    return process->error() != QProcess::FailedToStart;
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

void MainWindow::updateCommandStates()
{
    m_commandInputs.protocolLoading = m_commands.loader().isLoading();
    setProtocolCommandsEnabled(DecideCommandStates(*m_table, m_commandInputs));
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
        && m_placed && !m_fittedWithFrame && windowHandle() && !windowHandle()->frameMargins().isNull()) {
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
