#pragma once

#include "alertsound.h"
#include "apppaths.h"
#include "boardsettings.h"
#include "central/centralsettings.h"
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
#include "station/lanestation.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

class ArchiveWindow;
class BoardModel;
class BoardServer;
class BoardWindow;
class ChainRankingReader;
class RankingWindow;
struct Alert;
class ElidedLabel;
class HeaderLabels;
class PastQuestion;
class QThread;
class ReportScheduler;
class ProtocolTable;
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

// The main window lays out the live display, the protocol grid and the toolbar, shows the lane
// station's state and forwards what the user and the timers do to it; the station decides.
class StatisticsWindow;

class RemovalReasonDialog;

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

    // The lane this window shows and commands.
    LaneStation *station() const { return m_station; }
    const AppPaths &paths() const { return m_paths; }
    QString settingsPassword() const { return m_commands.password(); }
    void setSettingsPassword(const QString &password);
    PasswordPrompt *passwordPrompt() const { return m_passwordPrompt; }
    // The file and export commands the toolbar and the grid's pop-up menu run.
    ProtocolController &commands() { return m_commands; }
    // The automation the exports use; the built-in engines unless a test sets another.
    void setAutomation(AutomationServer *server) { m_commands.setAutomation(server); }
    // Made when first asked for: building them takes longer than the rest of the window.
    QFileDialog *saveDialog();
    QFileDialog *openDialog();
    // The program that opens an output with the application the desktop has for it and tells
    // by its exit status whether there was one ("xdg-open"); without it the desktop services
    // are asked, which cannot tell.
    void setDesktopOpener(const QString &program) { m_desktopOpener = program; }
    // True at once without a password; otherwise the prompt decides.
    bool askPassword() { return m_commands.askPassword(); }
    // The settings as they stand now, as the exit writes them.
    StoredSettings currentSettings() const;
    // The dialogs and windows of the commands, made when first used: the first paint waits for
    // none of them.
    SettingsDialog *settingsDialog();
    InfoBox *infoBox();
    HelpWindow *helpWindow();
    // Closes with the backup and the settings written but without asking for the password: the
    // system ends the program (a termination signal, the desktop session's end).
    void endWithoutPassword();
    // The target time and its caption, which the red rows compare against.
    void setLimitTime(DurationMs limit, const QString &caption);
    // The protocol of the start (or of a load) is read after the window shows; this waits
    // until it is in the table, and until the windows of the commands exist.
    void waitForProtocol();
    ArchiveWindow *archiveWindow();
    // Created when first shown.
    StatisticsWindow *statisticsWindow() const { return m_statistics; }
    FigureSettings figureSettings() const { return m_station->figureSettings(); }
    // The chain's central database: the forwarder and its status exist once settings are set.
    CentralSettings centralSettings() const { return m_station->centralSettings(); }
    // Takes new central settings: stores them and starts, reconfigures or ends the forwarding.
    // False when they could not be stored (they apply until the program ends).
    bool changeCentralSettings(const CentralSettings &settings);
    // Who is asked whether the past goes to a central database set up now (a message box
    // unless set).
    void setPastQuestion(PastQuestion *question) { m_pastQuestion = question; }
    QLabel *centralStatus() const { return m_centralStatus; }
    // The board's model, made with the history; its window when first shown; the HTTP server
    // while it is switched on.
    BoardModel *board() const { return m_board; }
    BoardWindow *boardWindow() const { return m_boardWindow; }
    BoardServer *boardServer() const { return m_boardServer; }
    BoardSettings boardSettings() const { return m_boardSettings; }
    // Takes the board's settings: alerts, and the HTTP server started, moved or stopped. False
    // when they could not be stored (they apply until the program ends).
    bool changeBoardSettings(const BoardSettings &settings);
    // Where the alerts are heard; the alert sound file unless a test sets another.
    void setAlertSound(AlertSound *sound) { m_alertSound = sound; }
    // The alerts in the status bar (hidden while there is none).
    QLabel *alertStatus() const { return m_alertStatus; }
    // The "Filialvergleich", made when first shown.
    RankingWindow *rankingWindow() const { return m_ranking; }

public slots:
    void advanceClock();
    void showDateTime();
    void updateCommandStates();
    void editSettings();
    void showInfo();
    void showHelp();
    void showStatistics();
    void showArchive();
    void showBoard();
    void showRanking();
    // Asks the centre for the site's place today while the board is watched (its clock calls
    // it every few minutes); without a central database the board shows none.
    void refreshChainPlace();
    // Behind the password like a load; the current protocol goes into the archive first.
    void reopenProtocol(qint64 protocolId);
    void setDailyProtocol(bool on);
    // Behind the password: a protocol file's cars added to a day the user names.
    void importProtocol();
    // The same without asking: what the archive then says.
    QString importProtocolFile(const QString &path, const QDate &day);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildStatusBar();
    void buildHeader(QWidget *panelTop);
    void buildLane(QWidget *panelTop);
    void buildDisplay(QWidget *panelDisplay);
    void buildMenus();
    void connectTable();
    void syncDisplay();
    void layoutDigits();
    void layoutQueuePanel();
    void layoutLaneStrip();
    // The barriers drive the lane while the port is open; the simulation buttons otherwise.
    void showPortOpen(bool open);
    void showBarrierStatus(const QString &portText, const QString &warning);
    void restoreColumnWidths();
    const FileTypeNames &fileTypeNames();
    void connectCommands();
    // The statistics window's button, key and pop-up menu entry.
    void buildStatisticsCommands();
    // CommandDialogs
    bool promptForPassword() override;
    std::optional<CarRemoval> chooseRemovalReason() override;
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
    // The first time a file dialog shows, it starts in the user's output folder.
    void startInOutputFolder(QFileDialog *dialog, bool *started);
    void playStartSounds();
    void openHistory();
    void buildArchiveCommands();
    // "Ohne Bedienung weggefahren" and "Vorgezogen".
    void buildLaneCommands();
    void updateLaneCommands();
    // The archive's "Zurückholen", behind the password as the removal was.
    void bringBackCar(qint64 carId);
    // The board's model, its key and menu entry, the alerts and the HTTP server.
    void buildBoard();
    void applyBoardSettings(const BoardSettings &settings);
    void showAlert(const Alert &alert);
    void showActiveAlerts();
    // The "Filialvergleich"'s key and menu entry, and the board's place in the chain.
    void buildRanking();
    // The reports that write themselves at the end of a day, week and month.
    void buildAutomaticReports();
    // Writes the reports that are due, on a thread of their own; the status bar tells.
    void writeDueReports();
    // Reads the central settings and starts forwarding when they are set.
    void openCentral();
    void applyCentralSettings(const CentralSettings &settings);
    void showCentralStatus(const CentralStatus &status);
    std::optional<CentralSettingsStore> centralStore() const;
    void buildLoadProgress();
    // A load holds back the commands that read or change the protocol, and gives them back
    // as they were, or as decided meanwhile.
    void showProtocolLoading(bool loading);
    void setProtocolCommandsEnabled(const CommandStates &states);

    // First: the members built below send the window events (a child added) that event() reads
    // these in.
    bool m_placed = false;
    bool m_fittedWithFrame = false;
    AppPaths m_paths;
    // Where the central database's status goes among the status bar's widgets: after the
    // message, the company line, the barrier warning and the backup notice.
    static constexpr int kCentralStatusIndex = 4;
    ElidedLabel *m_message = nullptr;
    QLabel *m_portStatus = nullptr;
    QLabel *m_barrierWarning = nullptr;
    QLabel *m_backupNotice = nullptr;
    LaneStation *m_station;
    // The station's, which the grid and the live display show.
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
    std::optional<FileTypeNames> m_fileTypeNames;
    // The save dialog's type (1 to 3) while there is no dialog yet.
    int m_saveType = 1;
    QFileDialog *m_openDialog = nullptr;
    QFileDialog *m_saveDialog = nullptr;
    bool m_shutDown = false;
    bool m_openDialogStarted = false;
    bool m_saveDialogStarted = false;
    QString m_desktopOpener;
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
    // The table as the grid shows it: under the column titles of the user's language.
    HeaderLabels *m_gridModel = nullptr;
    QMenu *m_gridMenu = nullptr;
    QAction *m_eraseRowAction = nullptr;
    QAction *m_driveOffAction = nullptr;
    QAction *m_pullForwardAction = nullptr;
    RemovalReasonDialog *m_removalReasonDialog = nullptr;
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

    ArchiveWindow *m_archiveWindow = nullptr;

    PastQuestion *m_pastQuestion = nullptr;
    QLabel *m_centralStatus = nullptr;

    BoardModel *m_board = nullptr;
    BoardWindow *m_boardWindow = nullptr;
    BoardServer *m_boardServer = nullptr;
    QTimer *m_boardClock = nullptr;
    BoardSettings m_boardSettings;
    std::unique_ptr<AlertSound> m_alertSoundFile;
    AlertSound *m_alertSound = nullptr;
    QLabel *m_alertStatus = nullptr;

    RankingWindow *m_ranking = nullptr;
    ChainRankingReader *m_chainPlaceReader = nullptr;
    QTimer *m_chainPlaceClock = nullptr;
    std::unique_ptr<ReportScheduler> m_reportScheduler;
    QTimer *m_reportClock = nullptr;
    // The reports being written; null while none are.
    QThread *m_reportThread = nullptr;
};
