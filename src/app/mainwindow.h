#pragma once

#include "core/lanemodel.h"
#include "protocol/commandstates.h"

#include <QMainWindow>

#include <array>

class ProtocolTable;
class QFrame;
class QLabel;
class QMenu;
class QTableView;
class QTimer;
class QToolButton;
class QPushButton;
class QSplitter;
class TDigit;
class TLed;

// The main window lays out the live display, the protocol grid and the toolbar, and forwards
// what the user and the timers do to the lane model; the model decides.
class TFormMain : public QMainWindow
{
    Q_OBJECT

public:
    TFormMain(const TickSource *ticks, Tick programStartTick, QWidget *parent = nullptr);
    ~TFormMain() override;

    LaneModel *lane() const { return m_lane; }
    ProtocolTable *table() const { return m_table; }
    void setCommandInputs(const CommandInputs &inputs);

public slots:
    void ClockTimer();
    void TimerDateTimer();
    void UpdateCommandStates();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QWidget *panelTop);
    void buildLane(QWidget *panelTop);
    void buildDisplay(QWidget *panelDisplay);
    void buildMenus();
    void connectTable();
    void syncDisplay();
    void PanelTimerResize();
    void Panel5MacResize();
    void FormResize();

    ProtocolTable *m_table;
    LaneModel *m_lane;
    CommandInputs m_commandInputs;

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
};
