// The statistics window's commands, beside the design's own controls.

#include "artwork.h"
#include "mainwindow.h"
#include "statisticswindow.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

void TFormMain::buildStatisticsCommands()
{
    m_carSource = std::make_unique<ProtocolCarSource>(m_table);

    // Above the toolbar's last button, where the header strip is empty: no control moves.
    m_sbStatistik = new QToolButton(m_panelDT);
    m_sbStatistik->setObjectName(QStringLiteral("sbStatistik"));
    m_sbStatistik->setToolTip(QStringLiteral("Statistik (F4)"));
    m_sbStatistik->setIcon(QIcon(Artwork::ToolbarGlyph(Artwork::Glyph::Statistics)));
    m_sbStatistik->setIconSize(QSize(24, 24));
    m_sbStatistik->setAutoRaise(true);
    m_sbStatistik->setCursor(Qt::PointingHandCursor);
    m_sbStatistik->setGeometry(84 + 322, 0, 36, 32);
    connect(m_sbStatistik, &QToolButton::clicked, this, &TFormMain::showStatistics);

    auto *key = new QAction(QIcon(Artwork::ToolbarGlyph(Artwork::Glyph::Statistics, 16)),
        QStringLiteral("Statistik"), this);
    key->setObjectName(QStringLiteral("mnu_Statistik"));
    key->setShortcut(QKeySequence(Qt::Key_F4));
    key->setShortcutContext(Qt::WindowShortcut);
    addAction(key);
    connect(key, &QAction::triggered, this, &TFormMain::showStatistics);

    m_gridMenu->addSeparator();
    // The key is shown, not bound: the window's action already holds it.
    QAction *item = m_gridMenu->addAction(key->icon(), QStringLiteral("Statistik...\tF4"));
    item->setObjectName(QStringLiteral("Statistik1"));
    connect(item, &QAction::triggered, this, &TFormMain::showStatistics);
}

void TFormMain::showStatistics()
{
    if (!m_statistics) {
        m_statistics = new StatisticsWindow(m_carSource.get(),
            [this] { return qint64(m_lane->limitTime()); },
            m_settingsStore ? m_settingsStore->fileName() : QString(), this);
    }
    m_statistics->show();
    m_statistics->raise();
    m_statistics->activateWindow();
}
