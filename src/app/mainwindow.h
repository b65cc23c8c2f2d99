#pragma once

#include "apppaths.h"
#include "core/barrierdecoder.h"
#include "core/lanemodel.h"
#include "protocol/commandstates.h"
#include "protocol/protocolcommands.h"
#include "stats/carsource.h"
#include "storedsettings.h"

#include "export/builtinengines.h"
#include "export/htmlreport.h"
#include "export/officeexport.h"
#include "serial/comport.h"

#include <QMainWindow>

#include <array>
#include <memory>

class ProtocolTable;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QTableView;
class QTimer;
class QToolButton;
class QPushButton;
class QSplitter;
class TDigit;
class TFormPass;
class TFormInfo;
class TCfgDialog;
class HelpWindow;
class CarSource;
class StatisticsWindow;
class TLed;

// The main window lays out the live display, the protocol grid and the toolbar, and forwards
// what the user and the timers do to the lane model; the model decides.
class TFormMain : public QMainWindow
{
    Q_OBJECT

public:
    // Without a device factory the serial port opens real devices. Without a settings store the
    // defaults are used and nothing is written.
    TFormMain(const TickSource *ticks, Tick programStartTick, const AppPaths &paths,
        SettingsStore *settings, TComPort::DeviceFactory devices = {}, QWidget *parent = nullptr);
    ~TFormMain() override;

    LaneModel *lane() const { return m_lane; }
    ProtocolTable *table() const { return m_table; }
    const AppPaths &paths() const { return m_paths; }
    QString settingsPassword() const { return m_settingsPassword; }
    void setSettingsPassword(const QString &password);
    TFormPass *passwordPrompt() const { return m_formPass; }
    TComPort *comPort() const { return m_comPort; }
    // The automation the exports use; the built-in engines unless a test sets another.
    void setAutomation(AutomationServer *server) { m_automation = server; }
    quint32 foundPorts() const { return m_foundPorts; }
    // Opens the port set in ComPort's Port; a failure leaves it closed and the simulation on.
    void OpenPortIgnoringFailure();
    QFileDialog *saveDialog() const { return m_saveDialog; }
    QFileDialog *openDialog() const { return m_openDialog; }
    // The name the toolbar's web page gets in the current folder.
    QString webPageFileName() const;

    // True at once without a password; otherwise the prompt decides.
    bool AskPassword();
    // The settings as they stand now, as the exit writes them.
    StoredSettings currentSettings() const;
    TCfgDialog *cfgDialog() const { return m_cfgDialog; }
    TFormInfo *infoBox() const { return m_formInfo; }
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // The target time and its caption, which the red rows compare against.
    void setLimitTime(DurationMs limit, const QString &caption);
    // Created when first shown.
    StatisticsWindow *statisticsWindow() const { return m_statistics; }

public slots:
    void ClockTimer();
    void TimerDateTimer();
    void TimerSaveTimer();
    void UpdateCommandStates();
    void sbSaveClick();
    void sbLoadClick();
    void sbInetClick(int tag);
    void Erase1Click(int tag);
    void sbCLSClick();
    void sbWordClick();
    void sbExcelClick();
    void mnu_EinstellungenClick();
    void mnu_InfoClick();
    void mnu_HilfeClick();
    void showStatistics();
    void ComPort1Interrupt();
    void ComPortOpen();
    void ComPortClose();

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
    void PanelTimerResize();
    void Panel5MacResize();
    void FormResize();
    void buildFileDialogs();
    void connectCommands();
    // The statistics window's button, key and pop-up menu entry.
    void buildStatisticsCommands();
    // Writes the backup; false when a write error stopped it (already shown to the user).
    bool saveBackup();
    void showWriteError(const QString &error);
    ReportInputs reportInputs() const;
    void runSaveDialogChoice(int filterIndex, const QString &path);
    void applySettings(const StoredSettings &settings);
    void playStartSounds();

    AppPaths m_paths;
    ProtocolTable *m_table;
    LaneModel *m_lane;
    CommandInputs m_commandInputs;
    QString m_settingsPassword;
    SettingsStore *m_settingsStore;
    bool m_sound = true;
    int m_monitor = 0;
    QString m_chainUrl;
    QString m_makerUrl;
    TFormInfo *m_formInfo = nullptr;
    TCfgDialog *m_cfgDialog = nullptr;
    HelpWindow *m_helpWindow = nullptr;
    QLabel *m_logo = nullptr;
    QList<QLabel *> m_brandLabels;
    BackupSchedule m_backup;
    FileTypeNames m_fileTypeNames;
    TFormPass *m_formPass = nullptr;
    TComPort *m_comPort = nullptr;
    BuiltInAutomation m_builtInAutomation;
    AutomationServer *m_automation = &m_builtInAutomation;
    BarrierDecoder m_decoder;
    quint32 m_foundPorts = 0;
    QFileDialog *m_openDialog = nullptr;
    QFileDialog *m_saveDialog = nullptr;
    bool m_shutDown = false;
    std::unique_ptr<CarSource> m_carSource;
    StatisticsWindow *m_statistics = nullptr;
    QToolButton *m_sbStatistik = nullptr;

    QSplitter *m_splitter = nullptr;
    QWidget *m_panelTop = nullptr;
    QWidget *m_panelDT = nullptr;
    QWidget *m_panelSim = nullptr;
    QLabel *m_panelDate = nullptr;
    QLabel *m_targetCaption = nullptr;
    QLabel *m_eBedienung = nullptr;
    std::array<QPushButton *, 4> m_simButtons {};
    QToolButton *m_sbHelp = nullptr;
    QToolButton *m_sbEinstellungen = nullptr;
    QToolButton *m_sbInfo = nullptr;
    QToolButton *m_sbSave = nullptr;
    QToolButton *m_sbLoad = nullptr;
    QToolButton *m_sbExcel = nullptr;
    QToolButton *m_sbWord = nullptr;
    QToolButton *m_sbInet = nullptr;
    QToolButton *m_sbPrint = nullptr;
    QToolButton *m_sbCLS = nullptr;

    QFrame *m_panel5Mac = nullptr;
    std::array<QLabel *, 5> m_queueLines {};
    QWidget *m_panel8 = nullptr;
    QTableView *m_grid = nullptr;
    QMenu *m_gridMenu = nullptr;
    QWidget *m_panelM = nullptr;
    std::array<QLabel *, 5> m_markers {};
    TLed *m_ledStart = nullptr;
    TLed *m_ledFinish = nullptr;

    QWidget *m_panelTimer = nullptr;
    std::array<QFrame *, 4> m_digitPanels {};
    std::array<TDigit *, 4> m_digits {};
    QLabel *m_colon = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_average = nullptr;

    QTimer *m_clock = nullptr;
    QTimer *m_timerDate = nullptr;
    QTimer *m_timerSave = nullptr;
};
