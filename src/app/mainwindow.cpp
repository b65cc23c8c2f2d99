#include "mainwindow.h"

#include "artwork.h"
#include "cfgdialog.h"
#include "core/configrules.h"
#include "helpwindow.h"
#include "infobox.h"
#include "passwordprompt.h"
#include "platformservices.h"
#include "protocol/protocolfile.h"
#include "core/timebase.h"
#include "protocol/protocoltable.h"
#include "widgets/tdigit.h"
#include "widgets/tled.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>
#include <QBoxLayout>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kDesignLeft = 292;
constexpr int kDesignTop = 153;
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 600;
constexpr int kPanelTopHeight = 257;
constexpr int kHeaderHeight = 73;
const QColor kSkyBlue(166, 202, 240);
const QColor kSilver(192, 192, 192);
const QColor kLime(0, 255, 0);
const QColor kAqua(0, 255, 255);

QFont makeFont(const QString &family, int pixelSize, bool bold)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void setColors(QWidget *w, const QColor &text, const QColor &background)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Window, background);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void setTextColor(QWidget *w, const QColor &text)
{
    if (w->palette().color(QPalette::WindowText) != text) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, text);
        w->setPalette(pal);
    }
}

QFrame *blackPanel(QWidget *parent, QFrame::Shadow shadow = QFrame::Plain)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(shadow == QFrame::Plain ? QFrame::NoFrame : QFrame::Panel);
    panel->setFrameShadow(shadow);
    setColors(panel, kSilver, Qt::black);
    return panel;
}

} // namespace

TFormMain::TFormMain(const TickSource *ticks, Tick programStartTick, const AppPaths &paths,
                     SettingsStore *settings, TComPort::DeviceFactory devices, QWidget *parent)
    : QMainWindow(parent)
    , m_paths(paths)
    , m_table(new ProtocolTable(this))
    , m_lane(new LaneModel(m_table, ticks, programStartTick, this))
    , m_settingsStore(settings)
    , m_builtInAutomation([](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Vandrello Restaurant (Bedienungszeiten) 1.1"));
    setWindowIcon(QIcon(Artwork::AppIcon()));
    setFont(makeFont(QStringLiteral("MS Sans Serif"), 16, true));
    setMinimumSize(800, 500);
    setGeometry(kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setHandleWidth(3);
    m_splitter->setChildrenCollapsible(false);
    setCentralWidget(m_splitter);

    m_panelTop = new QWidget(m_splitter);
    m_panelTop->setObjectName(QStringLiteral("PanelTop"));
    auto *topLayout = new QVBoxLayout(m_panelTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    buildHeader(m_panelTop);
    buildLane(m_panelTop);

    auto *panelDisplay = blackPanel(m_splitter, QFrame::Sunken);
    panelDisplay->setObjectName(QStringLiteral("PanelDisplay"));
    panelDisplay->setMinimumHeight(220);
    buildDisplay(panelDisplay);

    m_splitter->addWidget(m_panelTop);
    m_splitter->addWidget(panelDisplay);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ kPanelTopHeight, kDesignHeight - kPanelTopHeight });

    auto *company = new QLabel(QStringLiteral("Chronavik Zeitmesstechnik"), this);
    company->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(company, 1);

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

void TFormMain::buildHeader(QWidget *panelTop)
{
    m_panelDT = new QWidget(panelTop);
    m_panelDT->setObjectName(QStringLiteral("PanelDT"));
    m_panelDT->setFixedHeight(kHeaderHeight);
    m_panelDT->installEventFilter(this);
    panelTop->layout()->addWidget(m_panelDT);

    auto *logo = new QLabel(m_panelDT);
    m_logo = logo;
    logo->installEventFilter(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(0, 0, 81, 73);
    logo->setPixmap(Artwork::Logo());
    logo->setAlignment(Qt::AlignCenter);
    logo->setCursor(Qt::PointingHandCursor);

    // The brand word in two coloured halves, each over a black shadow 2 px right and down.
    const QFont brandFont = makeFont(QStringLiteral("Arial"), 27, true);
    int x = 88;
    const struct { const char *text; QColor color; } parts[] = { { "Chrona", QColor(255, 0, 0) },
                                                                 { "vik", QColor(0, 153, 0) } };
    int part = 0;
    for (const auto &p : parts) {
        auto *shadow = new QLabel(QString::fromLatin1(p.text), m_panelDT);
        shadow->setFont(brandFont);
        setTextColor(shadow, Qt::black);
        shadow->adjustSize();
        shadow->move(x + 2, 2 + 2);
        auto *label = new QLabel(QString::fromLatin1(p.text), m_panelDT);
        label->setObjectName(QStringLiteral("Label8_%1").arg(part++));
        label->setFont(brandFont);
        setTextColor(label, p.color);
        label->adjustSize();
        label->move(x, 2);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        m_brandLabels << label;
        x += label->width();
    }
    auto *suffix = new QLabel(QStringLiteral("soft"), m_panelDT);
    suffix->setObjectName(QStringLiteral("Label8_2"));
    suffix->setFont(makeFont(QStringLiteral("Arial"), 19, true));
    setTextColor(suffix, Qt::black);
    suffix->adjustSize();
    suffix->move(x + 2, 9);
    suffix->setCursor(Qt::PointingHandCursor);
    suffix->installEventFilter(this);
    m_brandLabels << suffix;

    auto *toolbar = new QWidget(m_panelDT);
    toolbar->setObjectName(QStringLiteral("Panel2"));
    toolbar->setGeometry(84, 32, 365, 41);
    struct ButtonSpec
    {
        QToolButton **button;
        const char *name;
        const char *tip;
        Artwork::Glyph glyph;
    };
    const ButtonSpec buttons[] = {
        { &m_sbHelp, "sbHelp", "Hilfe (F1)", Artwork::Glyph::Help },
        { &m_sbEinstellungen, "sbEinstellungen", "Einstellungen (F2)", Artwork::Glyph::Settings },
        { &m_sbInfo, "sbInfo", "Info (F3)", Artwork::Glyph::Info },
        { &m_sbSave, "sbSave", "Protokoll speichern unter...", Artwork::Glyph::Save },
        { &m_sbLoad, "sbLoad", "Gespeichertes Protokoll laden", Artwork::Glyph::Load },
        { &m_sbExcel, "sbExcel", "Export in MS Excel", Artwork::Glyph::Spreadsheet },
        { &m_sbWord, "sbWord", "Export in MS Word", Artwork::Glyph::Document },
        { &m_sbInet, "sbInet", "Als Webseite anzeigen", Artwork::Glyph::WebPage },
        { &m_sbPrint, "sbPrint", "Drucken", Artwork::Glyph::Print },
        { &m_sbCLS, "sbCLS", "Leeres Protokoll anfangen", Artwork::Glyph::NewProtocol },
    };
    int bx = 0;
    for (const ButtonSpec &spec : buttons) {
        auto *b = new QToolButton(toolbar);
        b->setObjectName(QString::fromLatin1(spec.name));
        b->setToolTip(QString::fromUtf8(spec.tip));
        b->setIcon(QIcon(Artwork::ToolbarGlyph(spec.glyph)));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setGeometry(bx, 0, 36, 39);
        // Every command starts disabled and is enabled where its handler is connected.
        b->setEnabled(false);
        *spec.button = b;
        bx += 36;
    }
    m_sbInet->setProperty("Tag", 0);
    m_sbPrint->setProperty("Tag", 1);

    m_panelSim = new QWidget(m_panelDT);
    m_panelSim->setObjectName(QStringLiteral("PanelSim"));
    m_panelSim->setGeometry(443, 0, 136, 73);
    auto *simCaption = new QLabel(QStringLiteral("Lichtschranken simulieren"), m_panelSim);
    simCaption->setFont(makeFont(QStringLiteral("Arial"), 11, false));
    setTextColor(simCaption, Qt::blue);
    simCaption->setGeometry(4, 12, 132, 16);
    const struct { const char *name; const char *caption; const char *tip; LaneEvent event; } sims[] = {
        { "B1", "B", "Bestellung", LaneEvent::Order },
        { "Bno1", "W", "Weiterfahrt", LaneEvent::DriveOn },
        { "B2", "E", "Erreichen der Kasse", LaneEvent::ReachTill },
        { "B3", "V", "Verlassen", LaneEvent::Leave },
    };
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(sims[i].caption), m_panelSim);
        b->setObjectName(QString::fromLatin1(sims[i].name));
        b->setToolTip(QString::fromUtf8(sims[i].tip));
        b->setFont(makeFont(QStringLiteral("Arial"), 29, true));
        b->setGeometry(4 + 33 * i, 33, 33, 39);
        b->setFocusPolicy(Qt::NoFocus);
        const LaneEvent event = sims[i].event;
        connect(b, &QPushButton::clicked, this, [this, event] { m_lane->Trigger(event); });
        m_simButtons[size_t(i)] = b;
    }

    m_panelDate = new QLabel(QStringLiteral("00:00"), m_panelDT);
    m_panelDate->setObjectName(QStringLiteral("PanelDate"));
    m_panelDate->setFrameShape(QFrame::Panel);
    m_panelDate->setFrameShadow(QFrame::Sunken);
    m_panelDate->setLineWidth(2);
    m_panelDate->setAlignment(Qt::AlignCenter);
    m_panelDate->setFont(makeFont(QStringLiteral("Arial"), 24, false));
    setColors(m_panelDate, kSilver, Qt::black);
    m_panelDate->resize(214, 33);

    m_targetCaption = new QLabel(QStringLiteral("Bedienungszeit:"), m_panelDT);
    m_targetCaption->adjustSize();
    m_eBedienung = new QLabel(FormatDuration(m_lane->limitTime()), m_panelDT);
    m_eBedienung->setObjectName(QStringLiteral("eBedienung"));
    m_eBedienung->setFont(makeFont(QStringLiteral("MS Sans Serif"), 21, true));
    m_eBedienung->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_eBedienung->resize(60, 28);
}

void TFormMain::buildLane(QWidget *panelTop)
{
    auto *panel7 = new QWidget(panelTop);
    panel7->setObjectName(QStringLiteral("Panel7"));
    panelTop->layout()->addWidget(panel7);
    auto *row = new QHBoxLayout(panel7);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_panel5Mac = blackPanel(panel7, QFrame::Sunken);
    m_panel5Mac->setObjectName(QStringLiteral("Panel5Mac"));
    m_panel5Mac->setFixedWidth(256);
    m_panel5Mac->setMinimumHeight(150);
    m_panel5Mac->installEventFilter(this);
    row->addWidget(m_panel5Mac);
    for (int i = 0; i < 5; ++i) {
        auto *line = new QLabel(m_panel5Mac);
        line->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        line->setFont(makeFont(QStringLiteral("Courier New"), 35, true));
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setColors(line, kLime, Qt::black);
        m_queueLines[size_t(i)] = line;
    }

    m_panel8 = new QWidget(panel7);
    m_panel8->setObjectName(QStringLiteral("Panel8"));
    m_panel8->installEventFilter(this);
    row->addWidget(m_panel8, 1);
    auto *column = new QVBoxLayout(m_panel8);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_grid = new QTableView(m_panel8);
    m_grid->setObjectName(QStringLiteral("SortGrid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSortingEnabled(false);
    m_grid->setShowGrid(true);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->verticalHeader()->setMinimumSectionSize(20);
    m_grid->horizontalHeader()->setSectionsClickable(false);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Clock times must show whole in their 84 px columns.
    m_grid->setTextElideMode(Qt::ElideNone);
    m_grid->setWordWrap(false);
    column->addWidget(m_grid, 1);

    m_panelM = new QWidget(m_panel8);
    m_panelM->setObjectName(QStringLiteral("PanelM"));
    m_panelM->setFixedHeight(55);
    setColors(m_panelM, Qt::black, kSkyBlue);
    column->addWidget(m_panelM);
    const QPixmap car = Artwork::Car();
    for (int i = 0; i < 5; ++i) {
        auto *marker = new QLabel(m_panelM);
        marker->setObjectName(QStringLiteral("Marker%1").arg(i + 1));
        marker->setPixmap(car);
        marker->setGeometry(8 + 105 * i, 13, car.width(), car.height());
        marker->hide();
        m_markers[size_t(i)] = marker;
    }
    m_ledFinish = new TLed(m_panelM);
    m_ledFinish->setObjectName(QStringLiteral("LedFinish"));
    m_ledFinish->setGeometry(50, -1, 16, 12);
    m_ledStart = new TLed(m_panelM);
    m_ledStart->setObjectName(QStringLiteral("LedStart"));
    m_ledStart->setGeometry(472, -1, 16, 14);
    for (TLed *led : { m_ledFinish, m_ledStart }) {
        led->setKind(LedPatterns::lkCyan);
        led->setShape(LedPatterns::lsRectangle);
    }
}

void TFormMain::buildDisplay(QWidget *panelDisplay)
{
    auto *column = new QVBoxLayout(panelDisplay);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    m_panelTimer = new QWidget(panelDisplay);
    m_panelTimer->setObjectName(QStringLiteral("PanelTimer"));
    setColors(m_panelTimer, kSilver, Qt::black);
    m_panelTimer->installEventFilter(this);
    column->addWidget(m_panelTimer, 1);

    const char *names[] = { "Digit3", "Digit4", "Digit5", "Digit6" };
    for (int i = 0; i < 4; ++i) {
        QFrame *panel = blackPanel(m_panelTimer);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 3));
        auto *digit = new TDigit(panel);
        digit->setObjectName(QString::fromLatin1(names[i]));
        digit->setColor(Qt::black);
        digit->setColorOff(Qt::black);
        digit->resize(145, 193);
        digit->setThickness(16);
        digit->setSeparation(1);
        m_digitPanels[size_t(i)] = panel;
        m_digits[size_t(i)] = digit;
    }
    m_colon = new QLabel(QStringLiteral(":"), m_panelTimer);
    m_colon->setObjectName(QStringLiteral("PanelMin"));
    m_colon->setAlignment(Qt::AlignCenter);
    m_colon->setFont(makeFont(QStringLiteral("Arial"), 143, true));
    setColors(m_colon, kSilver, Qt::black);

    auto *countStrip = new QWidget(panelDisplay);
    countStrip->setObjectName(QStringLiteral("PanelCountM"));
    countStrip->setFixedHeight(64);
    setColors(countStrip, kSilver, Qt::black);
    column->addWidget(countStrip);
    auto *strip = new QHBoxLayout(countStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    m_count = new QLabel(QStringLiteral(" 0"), countStrip);
    m_count->setObjectName(QStringLiteral("LabelCountMachine"));
    m_count->setFont(makeFont(QStringLiteral("Arial"), 67, true));
    m_count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColors(m_count, kAqua, Qt::black);
    m_average = new QLabel(QStringLiteral("0:00 "), countStrip);
    m_average->setObjectName(QStringLiteral("LabelGesamt"));
    m_average->setToolTip(QStringLiteral("Durchschnittszeit"));
    m_average->setFont(makeFont(QStringLiteral("Arial"), 67, true));
    m_average->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColors(m_average, QColor(BgrToRgb(DisplayColors::kAverageOk)), Qt::black);
    strip->addWidget(m_count);
    strip->addStretch(1);
    strip->addWidget(m_average);
}

void TFormMain::buildMenus()
{
    QMenu *program = menuBar()->addMenu(QStringLiteral("Programm"));
    program->menuAction()->setVisible(false);
    menuBar()->hide();
    const struct { const char *name; const char *text; Qt::Key key; Artwork::Glyph glyph; } items[] = {
        { "mnu_Hilfe", "Hilfe", Qt::Key_F1, Artwork::Glyph::Help },
        { "mnu_Einstellungen", "Einstellungen", Qt::Key_F2, Artwork::Glyph::Settings },
        { "mnu_Info", "Info", Qt::Key_F3, Artwork::Glyph::Info },
    };
    for (const auto &item : items) {
        QAction *action = program->addAction(QIcon(Artwork::ToolbarGlyph(item.glyph, 16)),
                                             QString::fromLatin1(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(QKeySequence(item.key));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        // Shortcuts of a hidden menu only work when the window itself holds the action.
        addAction(action);
    }

    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("PopupMenuProtokol"));
    QAction *erase = m_gridMenu->addAction(QStringLiteral("Zeile entfernen"));
    erase->setObjectName(QStringLiteral("Erase1"));
    erase->setProperty("Tag", 1);
    erase->setEnabled(false);
    QAction *eraseEmpty = m_gridMenu->addAction(QStringLiteral("Alle leere Zeilen entfernen"));
    eraseEmpty->setObjectName(QStringLiteral("Leerenzeilenentfernen1"));
    eraseEmpty->setProperty("Tag", 2);
    eraseEmpty->setEnabled(false);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_gridMenu->popup(m_grid->viewport()->mapToGlobal(pos)); });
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

void TFormMain::connectCommand(QToolButton *button, void (TFormMain::*handler)())
{
    button->setProperty("connected", true);
    connect(button, &QToolButton::clicked, this, handler);
}

void TFormMain::connectCommands()
{
    connectCommand(m_sbSave, &TFormMain::sbSaveClick);
    connectCommand(m_sbLoad, &TFormMain::sbLoadClick);
    connectCommand(m_sbCLS, &TFormMain::sbCLSClick);
    connectCommand(m_sbWord, &TFormMain::sbWordClick);
    connectCommand(m_sbExcel, &TFormMain::sbExcelClick);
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
        b->setProperty("connected", true);
        connect(b, &QToolButton::clicked, this, [this, b] { sbInetClick(b->property("Tag").toInt()); });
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
    m_cfgDialog->cbAlg()->setCurrentIndex(m_decoder.alg() == 0 || m_decoder.alg() == 1 ? m_decoder.alg() : -1);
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
    const int filterIndex =
        int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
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
        document.setHtml(QString::fromLatin1(file.readAll()));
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

void TFormMain::setCommandInputs(const CommandInputs &inputs)
{
    m_commandInputs = inputs;
}

void TFormMain::UpdateCommandStates()
{
    const CommandStates s = DecideCommandStates(*m_table, m_commandInputs);
    const std::pair<QToolButton *, const CommandState *> order[] = {
        { m_sbCLS, &s.cls },   { m_sbPrint, &s.print }, { m_sbExcel, &s.excel },
        { m_sbWord, &s.word }, { m_sbSave, &s.save },   { m_sbInet, &s.inet },
    };
    for (const auto &[button, state] : order) {
        // A command whose handler is not connected yet stays disabled.
        button->setEnabled(state->enabled && button->property("connected").toBool());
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
    const LaneEvent events[] = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill,
                                 LaneEvent::Leave };
    for (int i = 0; i < 4; ++i) {
        m_simButtons[size_t(i)]->setEnabled(m_lane->accepts(events[i]));
    }
}

void TFormMain::PanelTimerResize()
{
    const int W = m_panelTimer->width();
    const int H = m_panelTimer->height();
    const DigitAreaLayout layout = LayoutDigitArea(W, H);
    const int xs[] = { 0, layout.panelWidth, W - 2 * layout.panelWidth, W - layout.panelWidth };
    for (int i = 0; i < 4; ++i) {
        m_digitPanels[size_t(i)]->setGeometry(xs[i], 0, layout.panelWidth, H);
        // The digit fills its panel inside the border, so it follows before its thickness is set.
        m_digits[size_t(i)]->setGeometry(layout.panelBorder, layout.panelBorder,
                                         layout.panelWidth - 2 * layout.panelBorder,
                                         H - 2 * layout.panelBorder);
        m_digits[size_t(i)]->setThickness(layout.thickness);
    }
    m_colon->setGeometry(2 * layout.panelWidth, 0, W - 4 * layout.panelWidth, H);
    QFont colonFont = m_colon->font();
    colonFont.setPointSize(qMax(1, layout.colonPointSize));
    m_colon->setFont(colonFont);
}

void TFormMain::Panel5MacResize()
{
    for (int i = 0; i < 5; ++i) {
        const QueueLineGeometry g = LayoutQueueLine(m_panel5Mac->height(), i + 1);
        m_queueLines[size_t(i)]->setGeometry(1, g.top, 253, g.height);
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
