// The statistics window's commands, beside the design's own controls.

#include "artwork.h"
#include "mainwindow.h"
#include "statisticswindow.h"

#include "central/centralcarsource.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

namespace {

// Every car comes from the car history, the protocol on screen's too: each event is stored there
// before the next is handled, with its business day and state, so nothing is read back from the
// grid's texts. Only while the history cannot be written is the protocol on screen read from the
// grid (from a snapshot), which knows its cars' days by their clock times alone. The query reads
// the history through a connection of its own (one per thread, as SQLite wants it; the WAL
// journal lets it read beside the window's writes).
class HistoryCarSource final : public CarSource
{
public:
    HistoryCarSource(const ProtocolTable *table, std::function<const SqliteCarHistory *()> history,
        std::function<const HistoryRecorder *()> recorder)
        : m_onScreen(table)
        , m_history(std::move(history))
        , m_recorder(std::move(recorder))
    {
    }

    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override
    {
        return query(from, to)();
    }

    CarQuery query(const QDate &from, const QDate &to) const override
    {
        return withHistory(
            m_onScreen.query(from, to), [from, to](SqliteCarHistory &reader, qint64 current) {
                std::vector<CarRecord> cars = reader.carsBetween(from, to);
                if (current != 0) {
                    cars.erase(std::remove_if(cars.begin(), cars.end(),
                                   [current](const CarRecord &car) {
                                       return car.protocolId == current;
                                   }),
                        cars.end());
                }
                return cars;
            });
    }

    TimesQuery timesQuery(const QDate &from, const QDate &to) const override
    {
        return withHistory(m_onScreen.timesQuery(from, to),
            [from, to](SqliteCarHistory &reader, qint64 current) {
                return reader.timesBetween(from, to, current);
            });
    }

private:
    // The protocol on screen's query, with the history's other cars (read(reader, id of the
    // protocol on screen)) before its own while there is a history.
    template <typename Car, typename Read>
    std::function<std::vector<Car>()> withHistory(
        std::function<std::vector<Car>()> onScreen, Read read) const
    {
        const SqliteCarHistory *history = m_history();
        const HistoryRecorder *recorder = m_recorder();
        if (!history || !recorder || !recorder->available()) {
            return onScreen;
        }
        const QString file = history->fileName();
        return [file, onScreen = std::move(onScreen), read = std::move(read)] {
            // Never made here: a history that went away meanwhile is not created anew.
            if (QFileInfo::exists(file)) {
                SqliteCarHistory reader(file);
                if (reader.open()) {
                    return read(reader, qint64(0));
                }
            }
            return onScreen();
        };
    }

    ProtocolCarSource m_onScreen;
    std::function<const SqliteCarHistory *()> m_history;
    std::function<const HistoryRecorder *()> m_recorder;
};

} // namespace

void MainWindow::buildStatisticsCommands()
{
    m_carSource = std::make_unique<HistoryCarSource>(
        m_table, [this]() -> const SqliteCarHistory * { return m_history.get(); },
        [this]() -> const HistoryRecorder * { return m_recorder; });

    // Above the toolbar's last button, where the header strip is empty: no control moves.
    m_statisticsButton = new QToolButton(m_dateTargetPanel);
    m_statisticsButton->setObjectName(QStringLiteral("sbStatistik"));
    m_statisticsButton->setToolTip(QStringLiteral("Statistik (F4)"));
    m_statisticsButton->setIcon(QIcon(Artwork::ToolbarGlyph(Artwork::Glyph::Statistics)));
    m_statisticsButton->setIconSize(QSize(24, 24));
    m_statisticsButton->setAutoRaise(true);
    m_statisticsButton->setCursor(Qt::PointingHandCursor);
    m_statisticsButton->setGeometry(84 + 322, 0, 36, 32);
    connect(m_statisticsButton, &QToolButton::clicked, this, &MainWindow::showStatistics);

    auto *key = new QAction(QIcon(Artwork::ToolbarGlyph(Artwork::Glyph::Statistics, 16)),
        QStringLiteral("Statistik"), this);
    key->setObjectName(QStringLiteral("statisticsAction"));
    key->setShortcut(QKeySequence(Qt::Key_F4));
    key->setShortcutContext(Qt::WindowShortcut);
    addAction(key);
    connect(key, &QAction::triggered, this, &MainWindow::showStatistics);

    m_gridMenu->addSeparator();
    // The key is shown, not bound: the window's action already holds it.
    QAction *item = m_gridMenu->addAction(key->icon(), QStringLiteral("Statistik...\tF4"));
    item->setObjectName(QStringLiteral("statisticsMenuItem"));
    connect(item, &QAction::triggered, this, &MainWindow::showStatistics);
}

void MainWindow::showStatistics()
{
    if (!m_statistics) {
        m_statistics = new StatisticsWindow(
            m_carSource.get(), [this] { return qint64(m_lane->limitTime()); },
            m_settingsStore ? m_settingsStore->fileName() : QString(), this,
            [this] { return businessDayNow(); });
        m_statistics->setApplicationTitle(m_paths.applicationTitle);
        m_statistics->setAllSitesSource(m_central.canReport() ? m_allSites.get() : nullptr);
    }
    m_statistics->show();
    m_statistics->raise();
    m_statistics->activateWindow();
}
