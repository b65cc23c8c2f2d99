// The statistics window's commands, beside the design's own controls.

#include "artwork.h"
#include "mainwindow.h"
#include "statisticswindow.h"
#include "windowplacement.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

// The toolbar button, the F4 action and the menu item all end in showStatistics().
// m_dateTargetPanel and m_gridMenu must exist before this runs, as the button is a child of the
// one and the item is added to the other.
void MainWindow::buildStatisticsCommands()
{
    // Above the toolbar's last button, where the header strip is empty: no control moves.
    m_statisticsButton = new QToolButton(m_dateTargetPanel);
    m_statisticsButton->setObjectName(QStringLiteral("statisticsButton"));
    m_statisticsButton->setToolTip(tr("Statistik (F4)"));
    m_statisticsButton->setIcon(QIcon(Artwork::ToolbarGlyph(Artwork::Glyph::Statistics)));
    m_statisticsButton->setIconSize(QSize(24, 24));
    m_statisticsButton->setAutoRaise(true);
    m_statisticsButton->setCursor(Qt::PointingHandCursor);
    // In the panel's coordinates: x is 84 + 322 = 406, so the button covers 406 to 441 across and
    // 0 to 31 down.
    m_statisticsButton->setGeometry(84 + 322, 0, 36, 32);
    connect(m_statisticsButton, &QToolButton::clicked, this, &MainWindow::showStatistics);

    auto *key = new QAction(
        QIcon(Artwork::ToolbarGlyph(Artwork::Glyph::Statistics, 16)), tr("Statistik"), this);
    key->setObjectName(QStringLiteral("statisticsAction"));
    key->setShortcut(QKeySequence(Qt::Key_F4));
    key->setShortcutContext(Qt::WindowShortcut);
    // The action sits in no menu, so adding it to the window is what makes F4 work.
    addAction(key);
    connect(key, &QAction::triggered, this, &MainWindow::showStatistics);

    m_gridMenu->addSeparator();
    // The key is shown, not bound: the window's action already holds it.
    QAction *item = m_gridMenu->addAction(key->icon(), tr("Statistik...") + QStringLiteral("\tF4"));
    item->setObjectName(QStringLiteral("statisticsMenuItem"));
    connect(item, &QAction::triggered, this, &MainWindow::showStatistics);
}

void MainWindow::showStatistics()
{
    // Built at the first call and kept for later ones. The connection is made in here too, so that
    // a change of dayparts is handled once however often the window is shown.
    if (!m_statistics) {
        // The limit time and the business day are passed as functions, so each call reads the
        // value of that moment. Without a settings store the file name is empty.
        m_statistics = new StatisticsWindow(
            m_station->carSource(), [this] { return qint64(m_lane->limitTime()); },
            m_settingsStore ? m_settingsStore->fileName() : QString(), this,
            [this] { return m_station->businessDayNow(); });
        m_statistics->setApplicationTitle(m_paths.applicationTitle);
        m_statistics->setAllSitesSource(m_station->allSitesSource());
        // The lane takes each car's targets from its daypart at its order.
        connect(m_statistics, &StatisticsWindow::daypartsChanged, this,
            [this](const Dayparts &dayparts) {
                // The settings are fetched, changed in one field and set back whole, which keeps
                // the other figures as they are.
                FigureSettings figures = m_station->figureSettings();
                figures.dayparts = dayparts.targets();
                m_station->setFigureSettings(figures);
            });
    }
    // Only a hidden window is placed; one already open stays where the user moved it.
    if (!m_statistics->isVisible()) {
        WindowPlacement::PlaceBeside(m_statistics, this);
    }
    m_statistics->show();
    // For a window already open show() changes nothing, so it is brought to the front here.
    m_statistics->raise();
    m_statistics->activateWindow();
}
