// The main window's regions and controls, as the design lays them out.

#include "artwork.h"
#include "core/timebase.h"
#include "layoutrules.h"
#include "mainwindow.h"
#include "protocoldelegate.h"
#include "widgets/digitgeometry.h"
#include "widgets/elidedlabel.h"
#include "widgets/led.h"
#include "widgets/sevensegmentdigit.h"
#include "widgetstyle.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

using namespace WidgetStyle;

// Builds the window's widget tree and places what no Qt layout manages. A splitter holds the top
// panel, with header and lane, above the display with the large digits; the status bar lies below.
// The build methods create the widgets and fill the member pointers, and the layout methods then
// only move and size these widgets from their panels' current sizes, so they can run again after
// every resize. m_lane must exist before buildWindow, because the header shows its limit time, and
// buildMenus needs the grid that buildLane creates.
void MainWindow::buildWindow()
{
    substituteDesignFonts();
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(tr("Vandrello Restaurant (Bedienungszeiten) 1.1"));
    setWindowIcon(QIcon(Artwork::AppIcon()));
    setFont(makeFont(QStringLiteral("MS Sans Serif"), 16, true));
    setMinimumSize(800, 500);
    setGeometry(kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setHandleWidth(3);
    // Dragging the handle stops at a part's minimum size, so neither half can be folded away; for
    // the display that is the 220 px set below.
    m_splitter->setChildrenCollapsible(false);
    setCentralWidget(m_splitter);

    m_topPanel = new QWidget(m_splitter);
    m_topPanel->setObjectName(QStringLiteral("PanelTop"));
    // Must be in place before the two builders run, since both add their part through
    // panelTop->layout(). The order of the calls puts the header above the lane.
    auto *topLayout = new QVBoxLayout(m_topPanel);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    buildHeader(m_topPanel);
    buildLane(m_topPanel);

    auto *panelDisplay = blackPanel(m_splitter, QFrame::Sunken);
    panelDisplay->setObjectName(QStringLiteral("PanelDisplay"));
    panelDisplay->setMinimumHeight(220);
    buildDisplay(panelDisplay);

    // Added explicitly to fix the order: the stretch factors and sizes below go by index, 0 for
    // the top panel and 1 for the display.
    m_splitter->addWidget(m_topPanel);
    m_splitter->addWidget(panelDisplay);
    // Factor 0 against 1 gives extra height to the display, while the top panel keeps its own as
    // the window grows.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ kPanelTopHeight, kDesignHeight - kPanelTopHeight });

    buildStatusBar();
}

void MainWindow::buildStatusBar()
{
    // Every text of the status bar is a label of its own in one row, in a fixed order, so that
    // none is drawn over another; each takes less than its text's width when the row is full,
    // and then shows its text cut with the whole of it in the tool tip. A message takes the
    // company line's place while it shows. (The status bar draws a message itself only left
    // of its first shown permanent widget, which is the message's own label.)
    m_message = new ElidedLabel(this);
    m_message->setObjectName(QStringLiteral("StatusMessage"));
    // Hidden until messageChanged brings a text.
    m_message->hide();
    auto *company = new ElidedLabel(QStringLiteral("Chronavik Zeitmesstechnik"), this);
    company->setObjectName(QStringLiteral("StatusBar1"));
    // The signal also comes with an empty text when a message is cleared or its time runs out. The
    // two visibilities are opposites, so after each signal exactly one of the two labels shows.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this, company](const QString &text) {
        m_message->setText(text);
        m_message->setVisible(!text.isEmpty());
        company->setVisible(text.isEmpty());
    });
    // Beside them: a warning about the barriers, a backup notice, the central database's status
    // (once it is set up, kCentralStatusIndex) and the port in use.
    // The port's short name is never cut.
    m_portStatus = new QLabel(tr("Simulation"), this);
    m_portStatus->setObjectName(QStringLiteral("PortStatus"));
    m_portStatus->setToolTip(tr("Anschluss der Lichtschranken"));
    m_barrierWarning = new ElidedLabel(this);
    m_barrierWarning->setObjectName(QStringLiteral("BarrierWarning"));
    m_backupNotice = new ElidedLabel(this);
    m_backupNotice->setObjectName(QStringLiteral("BackupNotice"));
    // A hidden label takes no room in the bar, so the row is only shared with a warning while
    // there is one.
    for (QLabel *warning : { m_barrierWarning, m_backupNotice }) {
        setTextColor(warning, QColor(192, 0, 0));
        warning->hide();
    }
    // Message and company line both have stretch 1, but as they take turns, the one showing gets
    // all the spare width. The labels added after them have no stretch.
    statusBar()->addPermanentWidget(m_message, 1);
    statusBar()->addPermanentWidget(company, 1);
    statusBar()->addPermanentWidget(m_barrierWarning);
    statusBar()->addPermanentWidget(m_backupNotice);
    statusBar()->addPermanentWidget(m_portStatus);
}

// Sets the header's children by fixed coordinates in a panel of fixed height, without a layout.
// The date label, the target caption and the target time get only a size here, not a place. The
// buttons are stored in members so that other methods can enable them or anchor to them.
void MainWindow::buildHeader(QWidget *panelTop)
{
    m_dateTargetPanel = new QWidget(panelTop);
    m_dateTargetPanel->setObjectName(QStringLiteral("PanelDT"));
    m_dateTargetPanel->setFixedHeight(kHeaderHeight);
    m_dateTargetPanel->installEventFilter(this);
    panelTop->layout()->addWidget(m_dateTargetPanel);

    auto *logo = new QLabel(m_dateTargetPanel);
    m_logo = logo;
    // A QLabel has no click signal; the filter lets the window see the mouse events of the logo,
    // and likewise those of the brand labels below.
    logo->installEventFilter(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(0, 0, 81, 73);
    logo->setPixmap(Artwork::Logo());
    logo->setAlignment(Qt::AlignCenter);
    logo->setCursor(Qt::PointingHandCursor);

    // The brand word in two coloured halves, each over a black shadow 2 px right and down.
    const QFont brandFont = makeFont(QStringLiteral("Arial"), 27, true);
    // Left edge of the next piece of the brand word. It grows by each label's width, so the second
    // half starts where the first ends, whatever font is really in use.
    int x = 88;
    const struct
    {
        const char *text;
        QColor color;
    } parts[] = { { "Chrona", QColor(255, 0, 0) }, { "vik", QColor(0, 153, 0) } };
    int part = 0;
    for (const auto &p : parts) {
        // Created before its label, because later siblings are stacked on top; the other way round
        // the shadow would cover the coloured text.
        auto *shadow = new QLabel(QString::fromLatin1(p.text), m_dateTargetPanel);
        shadow->setFont(brandFont);
        setTextColor(shadow, Qt::black);
        shadow->adjustSize();
        shadow->move(x + 2, 2 + 2);
        auto *label = new QLabel(QString::fromLatin1(p.text), m_dateTargetPanel);
        // The counter gives Label8_0 and Label8_1; the suffix below continues with Label8_2.
        label->setObjectName(QStringLiteral("Label8_%1").arg(part++));
        label->setFont(brandFont);
        setTextColor(label, p.color);
        // The width is only right after this call, with the font already set, and the step of x
        // below relies on it.
        label->adjustSize();
        label->move(x, 2);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        m_brandLabels << label;
        x += label->width();
    }
    auto *suffix = new QLabel(QStringLiteral("soft"), m_dateTargetPanel);
    suffix->setObjectName(QStringLiteral("Label8_2"));
    suffix->setFont(makeFont(QStringLiteral("Arial"), 19, true));
    setTextColor(suffix, Qt::black);
    suffix->adjustSize();
    // x now stands behind the second half, so the suffix follows the word.
    suffix->move(x + 2, 9);
    suffix->setCursor(Qt::PointingHandCursor);
    suffix->installEventFilter(this);
    m_brandLabels << suffix;

    auto *toolbar = new QWidget(m_dateTargetPanel);
    toolbar->setObjectName(QStringLiteral("Panel2"));
    // Ten buttons of 36 px take 360 of the 365 px. One more would be cut off unless the panel is
    // widened.
    toolbar->setGeometry(84, 32, 365, 41);
    struct ToolButton
    {
        // The address of the member pointer, through which the loop stores each new button in its
        // own member.
        QToolButton **button;
        const char *name;
        const char *tip;
        Artwork::Glyph glyph;
    };
    // QT_TR_NOOP only marks the texts for the translation tools; tr() in the loop looks them up.
    // The order here is the order on the screen.
    const ToolButton buttons[] = {
        { &m_helpButton, "sbHelp", QT_TR_NOOP("Hilfe (F1)"), Artwork::Glyph::Help },
        { &m_settingsButton, "sbEinstellungen", QT_TR_NOOP("Einstellungen (F2)"),
            Artwork::Glyph::Settings },
        { &m_infoButton, "sbInfo", QT_TR_NOOP("Info (F3)"), Artwork::Glyph::Info },
        { &m_saveButton, "sbSave", QT_TR_NOOP("Protokoll speichern unter..."),
            Artwork::Glyph::Save },
        { &m_loadButton, "sbLoad", QT_TR_NOOP("Gespeichertes Protokoll laden"),
            Artwork::Glyph::Load },
        { &m_spreadsheetButton, "sbExcel", QT_TR_NOOP("Export in MS Excel"),
            Artwork::Glyph::Spreadsheet },
        { &m_documentButton, "sbWord", QT_TR_NOOP("Export in MS Word"), Artwork::Glyph::Document },
        { &m_webPageButton, "sbInet", QT_TR_NOOP("Als Webseite anzeigen"),
            Artwork::Glyph::WebPage },
        { &m_printButton, "sbPrint", QT_TR_NOOP("Drucken"), Artwork::Glyph::Print },
        { &m_newProtocolButton, "sbCLS", QT_TR_NOOP("Leeres Protokoll anfangen"),
            Artwork::Glyph::NewProtocol },
    };
    int bx = 0;
    // The loop variable is a reference into the constant table, yet it can fill the members, since
    // only the table is constant and not the pointers it leads to.
    for (const ToolButton &tool : buttons) {
        auto *b = new QToolButton(toolbar);
        b->setObjectName(QString::fromLatin1(tool.name));
        b->setToolTip(tr(tool.tip));
        b->setIcon(QIcon(Artwork::ToolbarGlyph(tool.glyph)));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setGeometry(bx, 0, 36, 39);
        // Reached by Tab like any other control.
        b->setFocusPolicy(Qt::StrongFocus);
        // Disabled until the start-up sets the design states and the commands' own rules.
        b->setEnabled(false);
        *tool.button = b;
        bx += 36;
    }

    m_simulationPanel = new QWidget(m_dateTargetPanel);
    m_simulationPanel->setObjectName(QStringLiteral("PanelSim"));
    m_simulationPanel->setGeometry(443, 0, 136, 73);
    auto *simCaption = new QLabel(tr("Lichtschranken simulieren"), m_simulationPanel);
    simCaption->setFont(makeFont(QStringLiteral("Arial"), 11, false));
    setTextColor(simCaption, Qt::blue);
    simCaption->setGeometry(4, 12, 132, 16);
    // The order sets both the place on the panel and the index in m_simButtons. The caption is
    // also the key, so changing a letter changes the shortcut.
    const struct
    {
        const char *name;
        const char *caption;
        const char *tip;
        LaneEvent event;
    } sims[] = {
        { "B1", "B", QT_TR_NOOP("Bestellung"), LaneEvent::Order },
        { "Bno1", "W", QT_TR_NOOP("Weiterfahrt"), LaneEvent::DriveOn },
        { "B2", "E", QT_TR_NOOP("Erreichen der Kasse"), LaneEvent::ReachTill },
        { "B3", "V", QT_TR_NOOP("Verlassen"), LaneEvent::Leave },
    };
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(sims[i].caption), m_simulationPanel);
        b->setObjectName(QString::fromLatin1(sims[i].name));
        b->setToolTip(tr(sims[i].tip));
        b->setFont(makeFont(QStringLiteral("Arial"), 29, true));
        // Four buttons of 33 px from x = 4: the last starts at 4 + 99 = 103 and ends at 136,
        // exactly the panel's width.
        b->setGeometry(4 + 33 * i, 33, 33, 39);
        // A click leaves the keyboard focus where it was, and Tab passes these buttons by.
        b->setFocusPolicy(Qt::NoFocus);
        // The letter on the button is its key; a hidden or disabled button takes none.
        b->setShortcut(QKeySequence(QString::fromLatin1(sims[i].caption)));
        // Copied for the lambda, because the table is local and gone by the time a button is
        // clicked.
        const LaneEvent event = sims[i].event;
        connect(b, &QPushButton::clicked, this, [this, event] { m_station->trigger(event); });
        m_simButtons[size_t(i)] = b;
    }

    m_dateLabel = new QLabel(QStringLiteral("00:00"), m_dateTargetPanel);
    m_dateLabel->setObjectName(QStringLiteral("PanelDate"));
    m_dateLabel->setFrameShape(QFrame::Panel);
    m_dateLabel->setFrameShadow(QFrame::Sunken);
    m_dateLabel->setLineWidth(2);
    m_dateLabel->setAlignment(Qt::AlignCenter);
    m_dateFont = makeFont(QStringLiteral("Arial"), 24, false);
    m_dateLabel->setFont(m_dateFont);
    setColors(m_dateLabel, kSilver, Qt::black);
    // Size only; as there is no layout in this panel, the label stays at the origin until it is
    // moved.
    m_dateLabel->resize(214, 33);

    m_targetCaption = new QLabel(tr("Bedienungszeit:"), m_dateTargetPanel);
    m_targetCaption->adjustSize();
    // Starts with the lane's own limit; later changes come through setLimitTime, which replaces
    // the text.
    m_targetTime = new QLabel(FormatDuration(m_lane->limitTime()), m_dateTargetPanel);
    m_targetTime->setObjectName(QStringLiteral("eBedienung"));
    m_targetTime->setFont(makeFont(QStringLiteral("MS Sans Serif"), 21, true));
    m_targetTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_targetTime->resize(60, 28);
}

// Puts the queue display at a fixed width on the left, and gives the rest of the row to a column
// with the protocol grid above the lane strip. The queue lines get no geometry here, as
// layoutQueuePanel computes it from the panel's height. The car markers and the two LEDs get their
// design places, which layoutLaneStrip adapts to the strip's real width.
void MainWindow::buildLane(QWidget *panelTop)
{
    auto *panel7 = new QWidget(panelTop);
    panel7->setObjectName(QStringLiteral("Panel7"));
    panelTop->layout()->addWidget(panel7);
    auto *row = new QHBoxLayout(panel7);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_queuePanel = blackPanel(panel7, QFrame::Sunken);
    m_queuePanel->setObjectName(QStringLiteral("Panel5Mac"));
    m_queuePanel->setFixedWidth(256);
    m_queuePanel->setMinimumHeight(150);
    m_queuePanel->installEventFilter(this);
    row->addWidget(m_queuePanel);
    // Index 0 is the line named Label1. The same index is used in layoutQueuePanel, which passes
    // it on as line number 1.
    for (int i = 0; i < 5; ++i) {
        auto *line = new QLabel(m_queuePanel);
        line->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        line->setFont(makeFont(QStringLiteral("Courier New"), 35, true));
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setColors(line, kLime, Qt::black);
        m_queueLines[size_t(i)] = line;
    }

    m_gridPanel = new QWidget(panel7);
    m_gridPanel->setObjectName(QStringLiteral("Panel8"));
    m_gridPanel->installEventFilter(this);
    // Stretch 1 hands the grid all the width that the fixed queue panel leaves over.
    row->addWidget(m_gridPanel, 1);
    auto *column = new QVBoxLayout(m_gridPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_grid = new QTableView(m_gridPanel);
    m_grid->setObjectName(QStringLiteral("SortGrid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay in the order the model gives them; the header sections are made unclickable below
    // to match.
    m_grid->setSortingEnabled(false);
    m_grid->setShowGrid(true);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->verticalHeader()->setMinimumSectionSize(20);
    m_grid->horizontalHeader()->setSectionsClickable(false);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always there keeps the width for the columns the same, whether the rows
    // fill the grid or not. Without it the columns would lose room at the first overflow.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With this policy the view emits customContextMenuRequested instead of handling the event
    // itself; buildMenus connects that signal to the grid's menu.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Clock times must show whole in their 84 px columns.
    m_grid->setTextElideMode(Qt::ElideNone);
    m_grid->setWordWrap(false);
    // Tab leaves the grid for the next control (the toolbar) instead of walking its cells.
    m_grid->setTabKeyNavigation(false);
    // In a scroll area the mouse events over the cells go to the viewport, so a filter on the view
    // itself would miss them.
    m_grid->viewport()->installEventFilter(this);
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    m_grid->setItemDelegate(new ProtocolItemDelegate(m_grid));
    column->addWidget(m_grid, 1);

    m_lanePanel = new QWidget(m_gridPanel);
    m_lanePanel->setObjectName(QStringLiteral("PanelM"));
    m_lanePanel->setFixedHeight(55);
    setColors(m_lanePanel, Qt::black, kSkyBlue);
    m_lanePanel->installEventFilter(this);
    column->addWidget(m_lanePanel);
    const QPixmap car = Artwork::Car();
    for (int i = 0; i < 5; ++i) {
        auto *marker = new QLabel(m_lanePanel);
        marker->setObjectName(QStringLiteral("Marker%1").arg(i + 1));
        marker->setPixmap(car);
        // Markers stand 105 px apart, at x = 8, 113, 218, 323 and 428. layoutLaneStrip repeats the
        // formula and the y of 13, so change both together.
        marker->setGeometry(8 + 105 * i, 13, car.width(), car.height());
        marker->hide();
        m_markers[size_t(i)] = marker;
    }
    m_finishLed = new Led(m_lanePanel);
    m_finishLed->setObjectName(QStringLiteral("LedFinish"));
    // The y of -1 lets the strip's upper edge cut off the LED's first pixel row. The x values 50
    // and 472 come again in layoutLaneStrip.
    m_finishLed->setGeometry(50, -1, 16, 12);
    m_startLed = new Led(m_lanePanel);
    m_startLed->setObjectName(QStringLiteral("LedStart"));
    m_startLed->setGeometry(472, -1, 16, 14);
    for (Led *led : { m_finishLed, m_startLed }) {
        led->setKind(LedPatterns::lkCyan);
        led->setShape(LedPatterns::lsRectangle);
    }
}

// Stacks the timer panel, which takes all spare height, above a count strip of 64 px. The digit
// panels and the colon lie free in the timer panel, and layoutDigits places them from its size.
void MainWindow::buildDisplay(QWidget *panelDisplay)
{
    auto *column = new QVBoxLayout(panelDisplay);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    m_timerPanel = new QWidget(panelDisplay);
    m_timerPanel->setObjectName(QStringLiteral("PanelTimer"));
    setColors(m_timerPanel, kSilver, Qt::black);
    m_timerPanel->installEventFilter(this);
    column->addWidget(m_timerPanel, 1);

    const char *names[] = { "Digit3", "Digit4", "Digit5", "Digit6" };
    // The names start at 3: index 0 is Panel3 with Digit3, index 3 is Panel6 with Digit6.
    for (int i = 0; i < 4; ++i) {
        QFrame *panel = blackPanel(m_timerPanel);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 3));
        auto *digit = new SevenSegmentDigit(panel);
        digit->setObjectName(QString::fromLatin1(names[i]));
        // Lit and unlit segments start in the same black, so no figure can be read until another
        // colour is set.
        digit->setColor(Qt::black);
        digit->setColorOff(Qt::black);
        // The size comes before the thickness here too, as in layoutDigits, because the thickness
        // is checked against it.
        digit->resize(145, 193);
        digit->setThickness(16);
        digit->setSeparation(1);
        m_digitPanels[size_t(i)] = panel;
        m_digits[size_t(i)] = digit;
    }
    m_colon = new QLabel(QStringLiteral(":"), m_timerPanel);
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
    // The strip's layout has no margins, so the space in front keeps the number off the edge. The
    // average below has its space at the end for the same reason.
    m_count = new QLabel(QStringLiteral(" 0"), countStrip);
    m_count->setObjectName(QStringLiteral("LabelCountMachine"));
    m_count->setFont(makeFont(QStringLiteral("Arial"), 67, true));
    m_count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColors(m_count, kAqua, Qt::black);
    m_average = new QLabel(QStringLiteral("0:00 "), countStrip);
    m_average->setObjectName(QStringLiteral("LabelGesamt"));
    m_average->setToolTip(tr("Durchschnittszeit"));
    m_average->setFont(makeFont(QStringLiteral("Arial"), 67, true));
    m_average->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // QColor reads a plain number as 0xRRGGBB, so the constant is converted first; passed as it
    // is, red and blue would change places.
    setColors(m_average, QColor(BgrToRgb(DisplayColors::kAverageOk)), Qt::black);
    strip->addWidget(m_count);
    // The stretch between them holds the count at the left edge and the average at the right.
    strip->addStretch(1);
    strip->addWidget(m_average);
}

// Sets up the three keys F1 to F3 and the grid's pop-up menu. The menu bar is hidden at once, so
// its entries work as carriers of the shortcuts and not as something to click. Must run after
// buildLane, which creates m_grid, and before buildLaneCommands and buildRanking, which add their
// entries to m_gridMenu.
void MainWindow::buildMenus()
{
    QMenu *program = menuBar()->addMenu(tr("Programm"));
    program->menuAction()->setVisible(false);
    menuBar()->hide();
    const struct
    {
        const char *name;
        const char *text;
        Qt::Key key;
        Artwork::Glyph glyph;
    } items[] = {
        { "helpAction", QT_TR_NOOP("Hilfe"), Qt::Key_F1, Artwork::Glyph::Help },
        { "settingsAction", QT_TR_NOOP("Einstellungen"), Qt::Key_F2, Artwork::Glyph::Settings },
        { "infoAction", QT_TR_NOOP("Info"), Qt::Key_F3, Artwork::Glyph::Info },
    };
    for (const auto &item : items) {
        QAction *action
            = program->addAction(QIcon(Artwork::ToolbarGlyph(item.glyph, 16)), tr(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(QKeySequence(item.key));
        action->setShortcutContext(Qt::WindowShortcut);
        // A disabled action ignores its key as well, so F1 to F3 do nothing until it is enabled.
        action->setEnabled(false);
        // Shortcuts of a hidden menu only work when the window itself holds the action.
        addAction(action);
    }

    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("PopupMenuProtokol"));
    m_eraseRowAction = m_gridMenu->addAction(tr("Zeile entfernen"));
    m_eraseRowAction->setObjectName(QStringLiteral("Erase1"));
    // Both erase entries start disabled and have no handler connected here.
    m_eraseRowAction->setEnabled(false);
    m_eraseBlankRowsAction = m_gridMenu->addAction(tr("Alle leere Zeilen entfernen"));
    m_eraseBlankRowsAction->setObjectName(QStringLiteral("Leerenzeilenentfernen1"));
    m_eraseBlankRowsAction->setEnabled(false);
    // For a scroll area the signal gives the position in the viewport's coordinates, not the
    // view's. Mapping it through m_grid would shift the menu by the height of the header. popup()
    // returns at once and does not wait for a choice.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { m_gridMenu->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

// Places two digits at the left edge, two at the right and the colon in the gap between, all at
// the panel's full height. LayoutDigitArea gives widths, border, thickness and colon size for the
// current panel; FitDigit then fits one digit box, and the four digits share it.
void MainWindow::layoutDigits()
{
    const int W = m_timerPanel->width();
    const int H = m_timerPanel->height();
    const DigitAreaLayout layout = LayoutDigitArea(W, H);
    // The right pair is counted from the right edge, so spare width ends up in the middle. With W
    // = 700 and a panel width of 150 the panels start at 0, 150, 400 and 550.
    const int xs[] = { 0, layout.panelWidth, W - 2 * layout.panelWidth, W - layout.panelWidth };
    // Inside the border the digit keeps the design's proportions, so that a low display (the
    // minimum size, the splitter dragged down) narrows it instead of squashing 0 and 8.
    const DigitGeometry::DigitPlacement digit = DigitGeometry::FitDigit(
        QSize(layout.panelWidth - 2 * layout.panelBorder, H - 2 * layout.panelBorder),
        layout.thickness);
    for (int i = 0; i < 4; ++i) {
        m_digitPanels[size_t(i)]->setGeometry(xs[i], 0, layout.panelWidth, H);
        // The digit takes its place before its thickness is set: the thickness is checked
        // against its size.
        m_digits[size_t(i)]->setGeometry(
            digit.box.translated(layout.panelBorder, layout.panelBorder));
        m_digits[size_t(i)]->setThickness(digit.thickness);
    }
    // Fills what the four panels leave: in the example above it starts at 300 and is 700 - 600 =
    // 100 px wide.
    m_colon->setGeometry(2 * layout.panelWidth, 0, W - 4 * layout.panelWidth, H);
    // Changing a copy of the label's font keeps the family and the bold style; only the size
    // follows the panel.
    QFont colonFont = m_colon->font();
    // Qt refuses a point size of 0 or less, which a very small panel could yield, so 1 is the
    // floor.
    colonFont.setPointSize(qMax(1, layout.colonPointSize));
    m_colon->setFont(colonFont);
}

// Spreads the five queue lines over the panel's present height. The panel has no layout, so
// without this call the lines would keep their initial geometry.
void MainWindow::layoutQueuePanel()
{
    for (int i = 0; i < 5; ++i) {
        // LayoutQueueLine counts lines from 1, the array from 0.
        const QueueLineGeometry g = LayoutQueueLine(m_queuePanel->height(), i + 1);
        // Starting at 1 and 3 px narrower than the panel, a line leaves 1 px free on the left and
        // 2 px on the right for the frame. At the fixed width of 256 it is 253 px wide.
        m_queueLines[size_t(i)]->setGeometry(1, g.top, m_queuePanel->width() - 3, g.height);
    }
}

// Moves markers and LEDs to fit the strip's width without changing their size. Each x is computed
// afresh from the design position, not from where the widget stands, so rounding does not add up
// over many resizes. The y values are those of buildLane.
void MainWindow::layoutLaneStrip()
{
    const int width = m_lanePanel->width();
    for (int i = 0; i < 5; ++i) {
        m_markers[size_t(i)]->move(LayoutRules::LaneStripX(8 + 105 * i, width), 13);
    }
    m_finishLed->move(LayoutRules::LaneStripX(50, width), -1);
    m_startLed->move(LayoutRules::LaneStripX(472, width), -1);
}
