#include "mainwindow.h"

#include "artwork.h"
#include "cfgdialog.h"
#include "core/configrules.h"
#include "core/timebase.h"
#include "export/reportblocks.h"
#include "helpwindow.h"
#include "infobox.h"
#include "passwordprompt.h"
#include "platformservices.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"
#include "widgets/tdigit.h"
#include "widgets/tled.h"
#include "widgetstyle.h"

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
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace WidgetStyle;

TFormMain::TFormMain(const TickSource *ticks, Tick programStartTick, const AppPaths &paths,
    SettingsStore *settings, TComPort::DeviceFactory devices, QWidget *parent)
    : QMainWindow(parent)
    , m_paths(paths)
    , m_table(new ProtocolTable(this))
    , m_lane(new LaneModel(m_table, ticks, programStartTick, this))
    , m_settingsStore(settings)
    , m_builtInAutomation(
          [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
    buildWindow();
    buildMenus();
    connectTable();

    connect(m_lane, &LaneModel::changed, this, &TFormMain::syncDisplay);
    connect(m_lane, &LaneModel::commandStatesOutdated, this, &TFormMain::UpdateCommandStates);

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Clock"));
    m_clock->setInterval(300);
    connect(m_clock, &QTimer::timeout, this, &TFormMain::ClockTimer);
    m_timerDate = new QTimer(this);
    m_timerDate->setObjectName(QStringLiteral("TimerDate"));
    m_timerDate->setInterval(5000);
    connect(m_timerDate, &QTimer::timeout, this, &TFormMain::TimerDateTimer);

    m_timerSave = new QTimer(this);
    m_timerSave->setObjectName(QStringLiteral("TimerSave"));
    m_timerSave->setInterval(300000);
    connect(m_timerSave, &QTimer::timeout, this, &TFormMain::TimerSaveTimer);

    m_comPort = new TComPort(this, devices);
    m_comPort->setObjectName(QStringLiteral("ComPort"));
    m_comPort->setBaudRate(TComPort::br9600);
    m_comPort->setBaudRateUser(28800);
    m_comPort->setPort(2);
    m_comPort->setParity(TComPort::prNone);
    m_comPort->setStopBits(TComPort::sbOneStopBit);
    m_comPort->setFlowControl(TComPort::fcRtsCts);
    m_comPort->setDataBits(5);
    m_comPort->setEvents(TComPort::Event(TComPort::evCTS) | TComPort::Event(TComPort::evDSR));
    m_comPort->setEnableDTR(true);
    m_comPort->setWriteBufSize(64);
    m_comPort->setReadBufSize(64);
    m_comPort->setTag(1);
    connect(m_comPort, &TComPort::OnCTS, this, &TFormMain::ComPort1Interrupt);
    connect(m_comPort, &TComPort::OnDSR, this, &TFormMain::ComPort1Interrupt);
    connect(m_comPort, &TComPort::OnOpen, this, &TFormMain::ComPortOpen);
    connect(m_comPort, &TComPort::OnClose, this, &TFormMain::ComPortClose);

    // The start-up, in its order.
    m_commandInputs.wordTemplatePath = m_paths.wordTemplate;
    m_commandInputs.excelTemplatePath = m_paths.excelTemplate;
    StoredSettings stored = m_settingsStore ? m_settingsStore->read() : StoredSettings();
    m_sound = stored.sound;
    playStartSounds();
    m_commandInputs.excelAvailable = m_automation->isAvailable(QStringLiteral("Excel.Application"));
    m_commandInputs.wordAvailable = m_automation->isAvailable(QStringLiteral("Word.Basic"));
    m_fileTypeNames = FileTypeNames::FromMimeDatabase();
    applySettings(stored);
    TimerDateTimer();
    setLimitTime(stored.limitTime, FormatDuration(stored.limitTime));
    if (m_monitor > int(QGuiApplication::screens().size()) - 1) {
        m_monitor = 0;
    }
    buildFileDialogs();
    m_saveDialog->selectNameFilter(m_saveDialog->nameFilters().value(stored.filterInd - 1));
    connectCommands();
    buildStatisticsCommands();
    m_sbHelp->setEnabled(QFileInfo::exists(m_paths.helpFile));
    m_foundPorts = EnumerateComPorts(devices);
    OpenPortIgnoringFailure();
    m_table->SetUp();
    syncDisplay();
    ProtocolCommands::LoadProtocol(*m_lane, m_paths.backupFile);

    QStringList deviceNames;
    for (int n = 1; n <= 16; ++n) {
        deviceNames << QFileInfo(QString::fromStdString(serial::DeviceNameForPort(n))).fileName();
    }
    m_formInfo = new TFormInfo(this);
    m_cfgDialog = new TCfgDialog(m_foundPorts, deviceNames, m_lane->limitTime(), this);
    m_formPass = new TFormPass(this);
    m_formPass->setPassword(m_settingsPassword);
    m_helpWindow = new HelpWindow(this);

    m_timerDate->start();
    m_timerSave->start();
    m_grid->setFocus();
}

void TFormMain::playStartSounds()
{
    PlaySoundAndWait(m_paths.findBesideProgram(QStringLiteral("stopp.wav")));
    PlaySoundAndWait(m_paths.findBesideProgram(QStringLiteral("start.wav")));
}

void TFormMain::applySettings(const StoredSettings &s)
{
    setGeometry(s.left, s.top, s.width, s.height);
    m_comPort->setPort(quint8(s.port));
    m_decoder.setAlg(s.alg);
    m_monitor = s.monitor;
    m_splitter->setSizes({ s.splitter, qMax(220, s.height - s.splitter) });
    m_settingsPassword = s.password;
    m_chainUrl = s.chainUrl;
    m_makerUrl = s.makerUrl;
}

StoredSettings TFormMain::currentSettings() const
{
    StoredSettings s;
    const QRect bounds = geometry();
    s.left = bounds.x();
    s.top = bounds.y();
    s.width = bounds.width();
    s.height = bounds.height();
    s.sound = m_sound;
    s.port = m_comPort->Port();
    s.alg = m_decoder.alg();
    s.filterInd = int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
    s.monitor = m_monitor;
    s.splitter = m_panelTop->height();
    s.limitTime = m_lane->limitTime();
    s.password = m_settingsPassword;
    s.chainUrl = m_chainUrl;
    s.makerUrl = m_makerUrl;
    return s;
}

void TFormMain::setLimitTime(DurationMs limit, const QString &caption)
{
    m_lane->setLimitTime(limit);
    m_eBedienung->setText(caption);
    m_table->setTargetCaption(caption);
}

TFormMain::~TFormMain()
{
    // Closed while the window's controls still exist: its close handler touches them.
    m_comPort->Close();
}

void TFormMain::connectTable()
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
            for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
                m_grid->setColumnWidth(c, widths[size_t(c)]);
            }
        });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid() && current.row() + 1 != m_table->currentRow()) {
                m_table->selectRow(current.row() + 1);
            }
        });
}

void TFormMain::buildFileDialogs()
{
    const QString txt = m_fileTypeNames.text + QStringLiteral(" (*.txt)");
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setNameFilters({ txt });
    m_openDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_openDialog->setDirectory(m_paths.programDir);

    m_saveDialog = new QFileDialog(this);
    m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
    m_saveDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    m_saveDialog->setNameFilters({ txt, m_fileTypeNames.document + QStringLiteral(" (*.doc)"),
        m_fileTypeNames.webPage + QStringLiteral(" (*.html)") });
    m_saveDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_saveDialog->setDirectory(m_paths.programDir);
    // A name typed without extension gets the one of the chosen file type.
    connect(m_saveDialog, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        static const char *const suffixes[] = { "txt", "doc", "html" };
        const int index = int(m_saveDialog->nameFilters().indexOf(filter));
        m_saveDialog->setDefaultSuffix(QString::fromLatin1(suffixes[qBound(0, index, 2)]));
    });
}

void TFormMain::connectCommands()
{
    connect(m_sbSave, &QToolButton::clicked, this, &TFormMain::sbSaveClick);
    connect(m_sbLoad, &QToolButton::clicked, this, &TFormMain::sbLoadClick);
    connect(m_sbCLS, &QToolButton::clicked, this, &TFormMain::sbCLSClick);
    connect(m_sbWord, &QToolButton::clicked, this, &TFormMain::sbWordClick);
    connect(m_sbExcel, &QToolButton::clicked, this, &TFormMain::sbExcelClick);
    connect(m_sbHelp, &QToolButton::clicked, this, &TFormMain::mnu_HilfeClick);
    connect(m_sbEinstellungen, &QToolButton::clicked, this, &TFormMain::mnu_EinstellungenClick);
    connect(m_sbInfo, &QToolButton::clicked, this, &TFormMain::mnu_InfoClick);
    m_sbEinstellungen->setEnabled(true);
    m_sbInfo->setEnabled(true);
    const std::pair<const char *, void (TFormMain::*)()> menu[] = {
        { "mnu_Hilfe", &TFormMain::mnu_HilfeClick },
        { "mnu_Einstellungen", &TFormMain::mnu_EinstellungenClick },
        { "mnu_Info", &TFormMain::mnu_InfoClick },
    };
    for (const auto &[name, handler] : menu) {
        QAction *item = findChild<QAction *>(QString::fromLatin1(name));
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, handler);
    }
    for (QToolButton *b : { m_sbInet, m_sbPrint }) {
        connect(
            b, &QToolButton::clicked, this, [this, b] { sbInetClick(b->property("Tag").toInt()); });
    }
    // Until the protocol commands are first decided, the design states hold.
    m_sbLoad->setEnabled(true);
    m_sbCLS->setEnabled(true);
    for (QAction *item : m_gridMenu->actions()) {
        item->setEnabled(true);
        connect(item, &QAction::triggered, this,
            [this, item] { Erase1Click(item->property("Tag").toInt()); });
    }
}

void TFormMain::mnu_EinstellungenClick()
{
    if (!AskPassword()) {
        return;
    }
    QComboBox *ports = m_cfgDialog->cbPort();
    QStringList entries;
    for (int i = 0; i < ports->count(); ++i) {
        entries << ports->itemText(i);
    }
    ports->setCurrentIndex(ConfigRules::PortEntryIndex(entries, m_comPort->Port()));
    m_cfgDialog->cbAlg()->setEnabled(ports->currentIndex() != 0);
    m_cfgDialog->cbAlg()->setCurrentIndex(
        m_decoder.alg() == 0 || m_decoder.alg() == 1 ? m_decoder.alg() : -1);
    m_cfgDialog->ePassword()->setText(m_settingsPassword);
    m_cfgDialog->setAnchor(m_sbEinstellungen->mapToGlobal(QPoint(-7, m_sbEinstellungen->height())));
    if (m_cfgDialog->exec() != QDialog::Accepted) {
        return;
    }
    setSettingsPassword(m_cfgDialog->ePassword()->text());
    // Without a chosen target time the current one stays; it must not fall to 0:50.
    const int target = m_cfgDialog->cbBedienung()->currentIndex();
    if (target >= 0) {
        setLimitTime(ConfigRules::TargetTimeAt(target), m_cfgDialog->cbBedienung()->currentText());
    }
    m_comPort->Close();
    m_comPort->setPort(0);
    if (ports->currentIndex() <= 0) {
        return;
    }
    m_comPort->setPort(quint8(ConfigRules::PortNumberFromEntry(ports->currentText())));
    m_decoder.setAlg(m_cfgDialog->cbAlg()->currentIndex());
    if (m_comPort->Port() != 0) {
        QThread::msleep(50);
        OpenPortIgnoringFailure();
    }
}

void TFormMain::mnu_InfoClick()
{
    m_formInfo->adjustSize();
    m_formInfo->move(frameGeometry().center() - m_formInfo->rect().center());
    m_formInfo->exec();
}

void TFormMain::mnu_HilfeClick()
{
    m_helpWindow->showContents(m_paths.helpFile);
}

void TFormMain::OpenPortIgnoringFailure()
{
    if (m_comPort->Port() == 0) {
        return;
    }
    try {
        m_comPort->Open();
    } catch (const std::exception &) {
        // No barrier at this port: the simulation buttons stay.
    }
}

void TFormMain::ComPort1Interrupt()
{
    m_decoder.ComPort1Interrupt(m_comPort->ReadModemStatus(), *m_lane);
}

void TFormMain::ComPortOpen()
{
    m_ledStart->setVisible(true);
    m_ledFinish->setVisible(true);
    m_panelSim->setVisible(false);
}

void TFormMain::ComPortClose()
{
    m_ledStart->setVisible(false);
    m_ledFinish->setVisible(false);
    m_panelSim->setVisible(true);
}

void TFormMain::setSettingsPassword(const QString &password)
{
    m_settingsPassword = password;
    m_formPass->setPassword(password);
}

bool TFormMain::AskPassword()
{
    return m_settingsPassword.isEmpty() || m_formPass->ask();
}

void TFormMain::showWriteError(const QString &error)
{
    QMessageBox::critical(this, m_paths.applicationTitle, error);
}

bool TFormMain::saveBackup()
{
    const SaveOutcome outcome = SaveProtocol(*m_table, m_paths.backupFile);
    if (outcome.result == SaveResult::WriteFailed) {
        showWriteError(outcome.error);
        return false;
    }
    return true;
}

void TFormMain::TimerSaveTimer()
{
    const int rows = m_table->RowCount();
    if (m_backup.due(rows) && saveBackup()) {
        m_backup.written(rows);
    }
}

void TFormMain::sbSaveClick()
{
    m_saveDialog->selectFile(DateStamp());
    if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty()) {
        return;
    }
    const int filterIndex
        = int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
    runSaveDialogChoice(filterIndex, m_saveDialog->selectedFiles().constFirst());
}

void TFormMain::runSaveDialogChoice(int filterIndex, const QString &path)
{
    // Dialogs move the current folder as the shell's dialogs do; the toolbar's page follows it.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    switch (filterIndex) {
    case 2: {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ExportToWord(*m_automation, WordExportMode::SaveAndClose, path, *m_table,
            m_paths.wordTemplate, DateStamp());
        QGuiApplication::restoreOverrideCursor();
        break;
    }
    case 3: {
        const SaveOutcome outcome = WriteHtmlReport(path, *m_table, reportInputs());
        if (outcome.result == SaveResult::NotCreated) {
            QMessageBox::critical(this, m_paths.applicationTitle, ReportNotCreatedMessage(path));
        } else if (outcome.result == SaveResult::WriteFailed) {
            showWriteError(outcome.error);
        }
        break;
    }
    default: {
        const SaveOutcome outcome = SaveProtocol(*m_table, path);
        if (outcome.result == SaveResult::WriteFailed) {
            showWriteError(outcome.error);
        }
        break;
    }
    }
}

void TFormMain::sbLoadClick()
{
    if (!AskPassword()) {
        return;
    }
    if (m_openDialog->exec() != QDialog::Accepted || m_openDialog->selectedFiles().isEmpty()) {
        return;
    }
    const QString path = m_openDialog->selectedFiles().constFirst();
    QDir::setCurrent(QFileInfo(path).absolutePath());
    ProtocolCommands::LoadProtocol(*m_lane, path);
}

QString TFormMain::webPageFileName() const
{
    return QFileInfo(m_paths.programFile).completeBaseName() + QStringLiteral(".html");
}

ReportInputs TFormMain::reportInputs() const
{
    ReportInputs in;
    in.applicationTitle = m_paths.applicationTitle;
    in.finishedCars = m_lane->finishedCars();
    in.averageCaption = m_average->text();
    in.averageToolTip = m_average->toolTip();
    in.now = QDateTime::currentDateTime();
    in.locale = QLocale::system();
    return in;
}

void TFormMain::sbInetClick(int tag)
{
    const QString name = webPageFileName();
    const SaveOutcome outcome = WriteHtmlReport(name, *m_table, reportInputs());
    if (outcome.result == SaveResult::NotCreated) {
        QMessageBox::critical(this, m_paths.applicationTitle, ReportNotCreatedMessage(name));
    } else if (outcome.result == SaveResult::WriteFailed) {
        showWriteError(outcome.error);
        return;
    }
    if (!QFileInfo::exists(name)) {
        return;
    }
    const QString path = QFileInfo(name).absoluteFilePath();
    if (tag == 0) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } else if (tag == 1) {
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
}

void TFormMain::Erase1Click(int tag)
{
    if (ProtocolCommands::EraseNeedsPassword(*m_table, m_settingsPassword) && !m_formPass->ask()) {
        return;
    }
    ProtocolCommands::EraseRows(*m_lane, tag);
}

void TFormMain::sbWordClick()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString stamp = DateStamp();
    ExportToWord(*m_automation, WordExportMode::ShowDocument, stamp + QStringLiteral(".doc"),
        *m_table, m_paths.wordTemplate, stamp);
    QGuiApplication::restoreOverrideCursor();
}

void TFormMain::sbExcelClick()
{
    ExcelExportInputs in;
    in.templatePath = m_paths.excelTemplate;
    in.dateStamp = DateStamp();
    in.windowCaption = windowTitle();
    try {
        ExportToExcel(*m_automation, *m_table, in);
    } catch (const AutomationError &e) {
        // The spreadsheet could not be started at all: this one failure is told.
        QMessageBox::critical(this, m_paths.applicationTitle, QString::fromStdString(e.what()));
    }
}

void TFormMain::sbCLSClick()
{
    if (!AskPassword()) {
        return;
    }
    ProtocolCommands::NewProtocol(*m_lane);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    if (!m_shutDown && !AskPassword()) {
        event->ignore();
        return;
    }
    if (!m_shutDown) {
        m_shutDown = true;
        m_timerSave->stop();
        // A backup that failed to write keeps the stored settings as they were.
        if (saveBackup() && m_settingsStore && !m_settingsStore->write(currentSettings())) {
            showWriteError(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."));
        }
        m_comPort->Close();
    }
    QMainWindow::closeEvent(event);
}

void TFormMain::UpdateCommandStates()
{
    const CommandStates s = DecideCommandStates(*m_table, m_commandInputs);
    const std::pair<QToolButton *, const CommandState *> order[] = {
        { m_sbCLS, &s.cls },
        { m_sbPrint, &s.print },
        { m_sbExcel, &s.excel },
        { m_sbWord, &s.word },
        { m_sbSave, &s.save },
        { m_sbInet, &s.inet },
    };
    for (const auto &[button, state] : order) {
        button->setEnabled(state->enabled);
        if (button == m_sbWord || button == m_sbExcel) {
            button->setToolTip(state->toolTip);
        }
    }
}

void TFormMain::ClockTimer()
{
    m_lane->ClockTick();
}

void TFormMain::TimerDateTimer()
{
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    m_panelDate->setText(locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("   ")
        + locale.toString(now.time(), QLocale::ShortFormat));
}

void TFormMain::syncDisplay()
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
    m_ledStart->setValue(m_lane->startLedOn());
    m_ledFinish->setValue(m_lane->finishLedOn());
    const LaneEvent events[]
        = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };
    for (int i = 0; i < 4; ++i) {
        m_simButtons[size_t(i)]->setEnabled(m_lane->accepts(events[i]));
    }
}

void TFormMain::FormResize()
{
    m_table->requestColumnWidths(ProtocolTable::kResizeColumnWidths);
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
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
        if (watched == m_panelTimer) {
            PanelTimerResize();
        } else if (watched == m_panel5Mac) {
            Panel5MacResize();
        } else if (watched == m_panel8) {
            FormResize();
        } else if (watched == m_panelDT) {
            const int right = m_panelDT->width();
            m_panelDate->move(right - m_panelDate->width() - 2, 2);
            m_eBedienung->move(right - m_eBedienung->width() - 6, 40);
            m_targetCaption->move(m_eBedienung->x() - m_targetCaption->width() - 4,
                40 + (m_eBedienung->height() - m_targetCaption->height()) / 2);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
