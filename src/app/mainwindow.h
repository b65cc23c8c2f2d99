#pragma once

#include "apppaths.h"
#include "central/centralsettings.h"
#include "core/barrierdecoder.h"
#include "core/barrierwatch.h"
#include "core/lanemodel.h"
#include "protocol/commandstates.h"
#include "protocol/backup.h"
#include "protocolcontroller.h"
#include "stats/carsource.h"
#include "storedsettings.h"

#include "export/builtinengines.h"
#include "export/htmlreport.h"
#include "export/officeexport.h"
#include "serial/modemlineport.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

class ArchiveWindow;
class CentralCarSource;
class CentralForwarder;
class PastQuestion;
class HistoryOutbox;
class DailyProtocolRule;
class HistoryRecorder;
class ProtocolTable;
class SqliteCarHistory;
class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTableView;
class QTimer;
class QToolButton;
class QPushButton;
class QSplitter;
class SevenSegmentDigit;
class PasswordPrompt;
class InfoBox;
class SettingsDialog;
class HelpWindow;
class Led;

// The main window lays out the live display, the protocol grid and the toolbar, and forwards
// what the user and the timers do to the lane model; the model decides.
class StatisticsWindow;

class MainWindow : public QMainWindow, private CommandDialogs
{
    Q_OBJECT

public:
    // Without a device factory the serial port opens real devices. Without a settings store the
    // defaults are used and nothing is written.
    MainWindow(const TickSource *ticks, Tick programStartTick, const AppPaths &paths,
        SettingsStore *settings, ModemLinePort::DeviceFactory devices = {},
        QWidget *parent = nullptr);
    ~MainWindow() override;

    LaneModel *lane() const { return m_lane; }
    ProtocolTable *table() const { return m_table; }
    const AppPaths &paths() const { return m_paths; }
    QString settingsPassword() const { return m_commands.password(); }
    void setSettingsPassword(const QString &password);
    PasswordPrompt *passwordPrompt() const { return m_passwordPrompt; }
    ModemLinePort *comPort() const { return m_comPort; }
    // The file and export commands the toolbar and the grid's pop-up menu run.
    ProtocolController &commands() { return m_commands; }
    // The automation the exports use; the built-in engines unless a test sets another.
    void setAutomation(AutomationServer *server) { m_commands.setAutomation(server); }
    quint32 foundPorts() const { return m_foundPorts; }
    // Opens the port set in ComPort's Port; a failure leaves it closed and the simulation on.
    void openPortIfPossible();
    QFileDialog *saveDialog() const { return m_saveDialog; }
    QFileDialog *openDialog() const { return m_openDialog; }
    // True at once without a password; otherwise the prompt decides.
    bool askPassword() { return m_commands.askPassword(); }
    // The settings as they stand now, as the exit writes them.
    StoredSettings currentSettings() const;
    SettingsDialog *settingsDialog() const { return m_settingsDialog; }
    InfoBox *infoBox() const { return m_infoBox; }
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // Closes with the backup and the settings written but without asking for the password: the
    // system ends the program (a termination signal, the desktop session's end).
    void endWithoutPassword();
    // The target time and its caption, which the red rows compare against.
    void setLimitTime(DurationMs limit, const QString &caption);
    HistoryRecorder *historyRecorder() const { return m_recorder; }
    // The protocol of the start (or of a load) is read after the window shows; this waits
    // until it is in the table.
    void waitForProtocol();
    ArchiveWindow *archiveWindow() const { return m_archiveWindow; }
    DailyProtocolRule *dailyProtocolRule() const { return m_dailyRule; }
    // Created when first shown.
    StatisticsWindow *statisticsWindow() const { return m_statistics; }
    // Where the statistics take their cars: the history's past protocols and the one on screen.
    const CarSource *carSource() const { return m_carSource.get(); }
    // The chain's central database: the forwarder and its status exist once settings are set.
    CentralSettings centralSettings() const { return m_central; }
    // Takes new central settings: stores them and starts, reconfigures or ends the forwarding.
    // False when they could not be stored (they apply until the program ends).
    bool changeCentralSettings(const CentralSettings &settings);
    CentralForwarder *centralForwarder() const { return m_forwarder; }
    // Who is asked whether the past goes to a central database set up now (a message box
    // unless set).
    void setPastQuestion(PastQuestion *question) { m_pastQuestion = question; }
    QLabel *centralStatus() const { return m_centralStatus; }

public slots:
    void advanceClock();
    void showDateTime();
    void updateCommandStates();
    void editSettings();
    void showInfo();
    void showHelp();
    void showStatistics();
    void readBarriers();
    void switchToBarriers();
    void switchToSimulation();
    void showArchive();
    // Behind the password like a load; the current protocol goes into the archive first.
    void reopenProtocol(qint64 protocolId);
    void setDailyProtocol(bool on);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildHeader(QWidget *panelTop);
    void buildLane(QWidget *panelTop);
    void buildDisplay(QWidget *panelDisplay);
    void buildMenus();
    void connectTable();
    void syncDisplay();
    void layoutDigits();
    void layoutQueuePanel();
    void layoutLaneStrip();
    // Closes the port on the user's choice, which is no reason for a warning.
    void closePortByUser();
    void showBarrierStatus();
    void restoreColumnWidths();
    void buildFileDialogs();
    void connectCommands();
    // The statistics window's button, key and pop-up menu entry.
    void buildStatisticsCommands();
    // CommandDialogs
    bool promptForPassword() override;
    QString chooseProtocolToLoad() override;
    std::optional<SaveTarget> chooseSaveTarget(const QString &proposedName) override;
    void showError(const QString &text) override;
    void printWebPageFile(const QString &path) override;
    bool openWithDesktop(const QString &path) override;
    void showStatus(const QString &text) override;
    void setBusy(bool busy) override;
    void showBackupNotice(const QString &text) override;
    QString windowCaption() const override;

    void applySettings(const StoredSettings &settings);
    // Writes the backup and the settings and closes the port, once.
    void shutDown();
    void selectSaveType(int filterIndex);
    void playStartSounds();
    void openHistory();
    void buildArchiveCommands();
    // Reads the central settings and starts forwarding when they are set.
    void openCentral();
    void applyCentralSettings(const CentralSettings &settings);
    std::optional<CentralSettingsStore> centralStore() const;
    void buildLoadProgress();
    // A load holds back the commands that read or change the protocol, and gives them back
    // as they were, or as decided meanwhile.
    void showProtocolLoading(bool loading);
    void setProtocolCommandsEnabled(const CommandStates &states);

    const TickSource *m_ticks;
    AppPaths m_paths;
    BarrierWatch m_barrierWatch;
    bool m_closingPort = false;
    QStringList m_deviceNames;
    QLabel *m_portStatus = nullptr;
    QLabel *m_barrierWarning = nullptr;
    QLabel *m_backupNotice = nullptr;
    ProtocolTable *m_table;
    LaneModel *m_lane;
    BuiltInAutomation m_builtInAutomation;
    ProtocolController m_commands;
    PasswordPrompt *m_passwordPrompt;
    CommandInputs m_commandInputs;
    SettingsStore *m_settingsStore;
    bool m_sound = true;
    int m_monitor = 0;
    QString m_chainUrl;
    QString m_makerUrl;
    InfoBox *m_infoBox = nullptr;
    SettingsDialog *m_settingsDialog = nullptr;
    HelpWindow *m_helpWindow = nullptr;
    QLabel *m_logo = nullptr;
    QList<QLabel *> m_brandLabels;
    FileTypeNames m_fileTypeNames;
    ModemLinePort *m_comPort = nullptr;
    BarrierDecoder m_decoder;
    quint32 m_foundPorts = 0;
    QFileDialog *m_openDialog = nullptr;
    QFileDialog *m_saveDialog = nullptr;
    bool m_shutDown = false;
    std::unique_ptr<CarSource> m_carSource;
    StatisticsWindow *m_statistics = nullptr;
    QToolButton *m_statisticsButton = nullptr;

    QSplitter *m_splitter = nullptr;
    QWidget *m_topPanel = nullptr;
    QWidget *m_dateTargetPanel = nullptr;
    QWidget *m_simulationPanel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QFont m_dateFont;
    QLabel *m_targetCaption = nullptr;
    QLabel *m_targetTime = nullptr;
    std::array<QPushButton *, 4> m_simButtons {};
    QToolButton *m_helpButton = nullptr;
    QToolButton *m_settingsButton = nullptr;
    QToolButton *m_infoButton = nullptr;
    QToolButton *m_saveButton = nullptr;
    QToolButton *m_loadButton = nullptr;
    QToolButton *m_spreadsheetButton = nullptr;
    QToolButton *m_documentButton = nullptr;
    QToolButton *m_webPageButton = nullptr;
    QToolButton *m_printButton = nullptr;
    QToolButton *m_newProtocolButton = nullptr;

    QFrame *m_queuePanel = nullptr;
    std::array<QLabel *, 5> m_queueLines {};
    QWidget *m_gridPanel = nullptr;
    QTableView *m_grid = nullptr;
    QMenu *m_gridMenu = nullptr;
    QAction *m_eraseRowAction = nullptr;
    QAction *m_eraseBlankRowsAction = nullptr;
    QWidget *m_lanePanel = nullptr;
    std::array<QLabel *, 5> m_markers {};
    Led *m_startLed = nullptr;
    Led *m_finishLed = nullptr;

    QWidget *m_timerPanel = nullptr;
    std::array<QFrame *, 4> m_digitPanels {};
    std::array<SevenSegmentDigit *, 4> m_digits {};
    QLabel *m_colon = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_average = nullptr;

    QTimer *m_clock = nullptr;
    QTimer *m_timerDate = nullptr;
    QTimer *m_timerSave = nullptr;

    QLabel *m_loadLabel = nullptr;
    QProgressBar *m_loadProgress = nullptr;
    bool m_commandsDecidedDuringLoad = false;
    std::array<bool, 6> m_toolbarBeforeLoad {};

    std::unique_ptr<SqliteCarHistory> m_history;
    HistoryRecorder *m_recorder = nullptr;
    DailyProtocolRule *m_dailyRule = nullptr;
    ArchiveWindow *m_archiveWindow = nullptr;

    CentralSettings m_central;
    std::unique_ptr<HistoryOutbox> m_outbox;
    CentralForwarder *m_forwarder = nullptr;
    PastQuestion *m_pastQuestion = nullptr;
    QLabel *m_centralStatus = nullptr;
    std::unique_ptr<CentralCarSource> m_allSites;
};
