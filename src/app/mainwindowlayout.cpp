// The main window's regions and controls, as the design lays them out.

#include "artwork.h"
#include "core/timebase.h"
#include "mainwindow.h"
#include "widgets/tdigit.h"
#include "widgets/tled.h"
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

void TFormMain::buildWindow()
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
    const struct
    {
        const char *text;
        QColor color;
    } parts[] = { { "Chrona", QColor(255, 0, 0) }, { "vik", QColor(0, 153, 0) } };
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
    struct ToolButton
    {
        QToolButton **button;
        const char *name;
        const char *tip;
        Artwork::Glyph glyph;
    };
    const ToolButton buttons[] = {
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
    for (const ToolButton &tool : buttons) {
        auto *b = new QToolButton(toolbar);
        b->setObjectName(QString::fromLatin1(tool.name));
        b->setToolTip(QString::fromUtf8(tool.tip));
        b->setIcon(QIcon(Artwork::ToolbarGlyph(tool.glyph)));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setGeometry(bx, 0, 36, 39);
        // Disabled until the start-up sets the design states and the commands' own rules.
        b->setEnabled(false);
        *tool.button = b;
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
    const struct
    {
        const char *name;
        const char *caption;
        const char *tip;
        LaneEvent event;
    } sims[] = {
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
    m_panelDateFont = makeFont(QStringLiteral("Arial"), 24, false);
    m_panelDate->setFont(m_panelDateFont);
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
    const struct
    {
        const char *name;
        const char *text;
        Qt::Key key;
        Artwork::Glyph glyph;
    } items[] = {
        { "mnu_Hilfe", "Hilfe", Qt::Key_F1, Artwork::Glyph::Help },
        { "mnu_Einstellungen", "Einstellungen", Qt::Key_F2, Artwork::Glyph::Settings },
        { "mnu_Info", "Info", Qt::Key_F3, Artwork::Glyph::Info },
    };
    for (const auto &item : items) {
        QAction *action = program->addAction(
            QIcon(Artwork::ToolbarGlyph(item.glyph, 16)), QString::fromLatin1(item.text));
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
            layout.panelWidth - 2 * layout.panelBorder, H - 2 * layout.panelBorder);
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
