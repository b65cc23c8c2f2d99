/*
 * Runs one lane from the serial port's modem lines to the stored and forwarded car history. A line
 * change passes the barrier guard and the decoder into the lane model; the recorder stores the
 * lane's events, and each commit wakes the forwarder. The constructor builds the lane and the
 * port, but the history and all that leans on it appear only in openHistory(), so several methods
 * test for null or need that call first. Forwarding starts with the first complete central
 * settings. Barrier handling shares one guard, one single-shot timer and one watch, and each path
 * ends by arming the timer or reporting the status again.
 */
#include "lanestation.h"

#include "stats/cartimes.h"

#include <algorithm>

#include "central/pastcars.h"

#include "central/centralcarsource.h"
#include "central/forwarder.h"
#include "central/outbox.h"
#include "core/configrules.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "historycarsource.h"
#include "protocol/protocoltable.h"
#include "serial/serialdevice.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

LaneStation::LaneStation(const TickSource *ticks, Tick programStartTick, const QString &historyFile,
    ModemLinePort::DeviceFactory devices, QObject *parent)
    : QObject(parent)
    , m_ticks(ticks)
    , m_historyFile(historyFile)
    , m_laneTicks(ticks)
    , m_table(new ProtocolTable(this))
    , m_lane(new LaneModel(m_table, &m_laneTicks, programStartTick, this))
    , m_guardTimer(new QTimer(this))
{
    // The wall clock is backdated with the ticks, so a change the guard held and let through late
    // gets the time at which it happened, in both clocks.
    m_lane->setWallClock(m_laneTicks.backdating([] { return QDateTime::currentDateTime(); }));
    m_guardTimer->setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, 50 ms in a second, which would
    // release held changes noticeably early or late.
    m_guardTimer->setTimerType(Qt::PreciseTimer);
    connect(m_guardTimer, &QTimer::timeout, this, &LaneStation::releaseHeldBarriers);
    m_comPort = new ModemLinePort(this, devices);
    m_comPort->setObjectName(QStringLiteral("ComPort"));
    m_comPort->setBaudRate(ModemLinePort::br9600);
    m_comPort->setBaudRateUser(28800);
    m_comPort->setPort(2);
    m_comPort->setParity(ModemLinePort::prNone);
    m_comPort->setStopBits(ModemLinePort::sbOneStopBit);
    m_comPort->setFlowControl(ModemLinePort::fcRtsCts);
    m_comPort->setDataBits(5);
    m_comPort->setEvents(ModemLinePort::eventFlag(ModemLinePort::evCTS)
        | ModemLinePort::eventFlag(ModemLinePort::evDSR));
    m_comPort->setDtrEnabled(true);
    m_comPort->setWriteBufferSize(64);
    m_comPort->setReadBufferSize(64);
    m_comPort->setTag(1);
    // Both lines lead to one slot, which reads the whole status word; it does not matter which of
    // the two moved.
    connect(m_comPort, &ModemLinePort::ctsChanged, this, &LaneStation::readBarriers);
    connect(m_comPort, &ModemLinePort::dsrChanged, this, &LaneStation::readBarriers);
    connect(m_comPort, &ModemLinePort::opened, this, &LaneStation::portOpened);
    connect(m_comPort, &ModemLinePort::closed, this, &LaneStation::portClosed);

    // The source gets functions instead of pointers because neither object exists yet. Each query
    // asks again, so it reads the screen until openHistory() has run and the history from then on.
    m_carSource = std::make_unique<HistoryCarSource>(
        m_table, [this]() -> const SqliteCarHistory * { return m_history.get(); },
        [this]() -> const HistoryRecorder * { return m_recorder; });

    m_foundPorts = enumerateComPorts(devices);
    // The list index is the port number less one, matching the bits of m_foundPorts. Only the last
    // part of a path is kept: /dev/ttyS0 would become ttyS0.
    for (int n = 1; n <= 16; ++n) {
        m_deviceNames << QFileInfo(QString::fromStdString(serial::DeviceNameForPort(n))).fileName();
    }
}

LaneStation::~LaneStation()
{
    // This must happen in the destructor's body. The recorder and the forwarder are child objects,
    // which QObject deletes only after the members, and by then the history and the outbox they
    // use would be gone.
    shutDown();
}

void LaneStation::shutDown()
{
    if (m_shutDown) {
        return;
    }
    // Set before the teardown, so an explicit call followed by the destructor runs it once.
    m_shutDown = true;
    // It works on a thread of its own with what the members below hold.
    delete m_forwarder;
    m_forwarder = nullptr;
    // The recorder writes into the history; it goes before the history does.
    delete m_recorder;
    m_recorder = nullptr;
    m_comPort->close();
}

void LaneStation::openHistory()
{
    // The rule asks for the business day through a function, so it gets the day at the moment of
    // asking, under the figure settings then in force.
    m_dailyRule = new DailyProtocolRule(m_lane, [this] { return businessDayNow(); });
    m_history = std::make_unique<SqliteCarHistory>(m_historyFile, SqliteCarHistory::Sync::Deferred);
    m_recorder = new HistoryRecorder(m_lane, m_history.get(), this);
    connect(m_recorder, &HistoryRecorder::failed, this, &LaneStation::historyFailed);
    connect(m_recorder, &HistoryRecorder::recovered, this, &LaneStation::historyRecovered);
    connect(m_recorder, &HistoryRecorder::protocolArchived, this, &LaneStation::protocolArchived);
    connect(m_recorder, &HistoryRecorder::protocolReopened, this,
        [this](const ProtocolInfo &protocol, int archivedCars) {
            emit protocolReopened(protocol.day, archivedCars);
        });
    // Keeps the rule's idea of the protocol's day in step with the recorder whenever another
    // protocol becomes current.
    connect(m_recorder, &HistoryRecorder::currentProtocolChanged, this,
        [this](const ProtocolInfo &protocol) { m_dailyRule->setProtocolDay(protocol.day); });
    m_allSites = std::make_unique<CentralCarSource>();
}

void LaneStation::setFigureSettings(const FigureSettings &settings)
{
    m_lane->setFigureSettings(settings);
}

QDate LaneStation::businessDayNow() const
{
    return FigureRules::BusinessDay(QDateTime::currentDateTime(), figureSettings().dayStartMinute);
}

std::optional<ImportResult> LaneStation::importProtocolFile(
    const QString &fileName, const QDate &day, bool *fileUnreadable)
{
    // No recorder exists before openHistory() or after shutDown(); the empty result tells this
    // apart from an import that ran.
    if (!m_recorder) {
        return std::nullopt;
    }
    return m_recorder->importFile(fileName, day, fileUnreadable);
}

ProtocolCommands::LoadStaging LaneStation::loadStaging()
{
    // The function captures a copy of the path and not the station, because it is called on the
    // loader's thread, where it opens a connection of its own.
    const QString historyFile = m_historyFile;
    return m_recorder->loadStaging([historyFile]() -> std::unique_ptr<CarHistory> {
        return std::make_unique<SqliteCarHistory>(historyFile);
    });
}

HistoryRecorder::Restore LaneStation::restoreInBackground(
    ProtocolLoader &loader, ProtocolLoader::Work fallback)
{
    // The history holds every event; the backup is where a first start, or a history that
    // cannot be read, finds the last protocol. Both are read while the window shows.
    const QString historyFile = m_historyFile;
    const HistoryRecorder::StoreFactory openStore = [historyFile]() -> std::unique_ptr<CarHistory> {
        return std::make_unique<SqliteCarHistory>(historyFile);
    };
    return m_recorder->restoreInBackground(loader, openStore, std::move(fallback));
}

// Complete settings need openHistory() to have run, since the history and the recorder are then
// used without a test. The forwarder is made once; later calls only hand it new settings.
void LaneStation::setCentralSettings(const CentralSettings &settings)
{
    m_central = settings;
    // Without a central database the history keeps no outbox.
    if (m_history) {
        m_history->setForwarding(settings.isComplete());
    }
    if (m_allSites) {
        m_allSites->setSettings(settings);
    }
    if (!settings.isComplete()) {
        // Incomplete settings are passed on instead of deleting the forwarder, so pointers from
        // centralForwarder() stay valid until shutDown().
        if (m_forwarder) {
            m_forwarder->setSettings(settings);
        }
        return;
    }
    if (!m_forwarder) {
        // The sender reads and empties the outbox through a history of its own thread; the
        // station's history only fills it, at each event's commit. Its acknowledgements are not
        // flushed while it holds the file's write lock: an event's commit must not wait for that
        // disk flush, and an acknowledgement lost to a power cut only sends a batch again.
        const QString file = m_historyFile;
        m_outbox = std::make_unique<HistoryOutbox>([file] {
            return std::make_unique<SqliteCarHistory>(file, SqliteCarHistory::Sync::Deferred);
        });
        m_forwarder = new CentralForwarder(m_outbox.get(), {}, this);
        connect(m_forwarder, &CentralForwarder::statusChanged, this,
            [this] { emit centralStatusChanged(m_forwarder->status()); });
        connect(m_recorder, &HistoryRecorder::committed, m_forwarder, &CentralForwarder::wake);
    }
    m_history->setSite(settings.site, settings.lane);
    m_forwarder->setSettings(settings);
}

void LaneStation::offerPast(PastQuestion &question)
{
    // The leading colons pick the free function, which this method's own name would otherwise
    // hide. The sender is woken only when that function returns true and a forwarder exists.
    if (m_history && ::offerPast(*m_history, question) && m_forwarder) {
        m_forwarder->wake();
    }
}

const CarSource *LaneStation::allSitesSource() const
{
    // The source object exists from openHistory() on, but is handed out only while the settings
    // allow reports, so ask again after they change. The station keeps ownership.
    return m_central.canReport() ? m_allSites.get() : nullptr;
}

bool LaneStation::dailyProtocol() const
{
    return m_dailyRule && m_dailyRule->enabled();
}

void LaneStation::setDailyProtocol(bool on)
{
    m_dailyRule->setEnabled(on);
}

bool LaneStation::reopenProtocol(qint64 protocolId)
{
    return m_recorder->reopen(protocolId);
}

void LaneStation::setTargetTime(DurationMs limit, const QString &caption)
{
    // The lane works with the limit, while the statistics read from the screen parse the caption
    // for cars without a target of their own: a caption parsed as 180 seconds gives 180000 ms. The
    // two must therefore say the same.
    m_lane->setLimitTime(limit);
    m_table->setTargetCaption(caption);
}

void LaneStation::clockTick()
{
    m_lane->clockTick();
}

void LaneStation::trigger(LaneEvent event)
{
    m_lane->trigger(event);
}

void LaneStation::openPort(bool sayWhy)
{
    const int port = m_comPort->port();
    if (port == 0) {
        return;
    }
    try {
        m_comPort->open();
    } catch (const std::exception &) {
        // No barrier at this port: the simulation buttons stay.
        if (sayWhy) {
            // The range test comes first to keep the shift within the 16 known ports; port 3 tests
            // bit 2, the value 4. A higher port counts as not present.
            const bool present = port <= 16 && (m_foundPorts & (1u << (port - 1)));
            const QStringList entries = ConfigRules::PortEntries(m_foundPorts, m_deviceNames);
            // An index of 0 or below names no usable entry, and the text falls back to the plain
            // number, such as COM7.
            const int entry = ConfigRules::PortEntryIndex(entries, port);
            m_barrierWatch.portNotOpened(
                entry > 0 ? entries[entry] : QStringLiteral("COM%1").arg(port), present);
            reportBarrierStatus();
        }
    }
}

void LaneStation::closePort()
{
    m_comPort->close();
}

void LaneStation::switchToSimulation()
{
    closePortByUser();
    // Port 0 stands for no port: a later openPort() returns at once.
    m_comPort->setPort(0);
    // Also when the port never opened: a warning that it could not be is answered.
    m_barrierWatch.portClosed(true);
    reportBarrierStatus();
}

void LaneStation::switchToPort(int port, int decodingAlgorithm)
{
    m_comPort->setPort(quint8(port));
    m_decoder.setAlg(decodingAlgorithm);
    if (m_comPort->port() != 0) {
        QThread::msleep(50);
        openPort(true);
    }
}

void LaneStation::readBarriers()
{
    // One status word and one tick serve both the guard and the watch, so they judge the same
    // moment. The guard may hold a change back from the lane; the watch gets the word unfiltered.
    const quint32 status = m_comPort->modemStatus();
    const Tick now = m_ticks->now();
    m_laneTicks.apply(m_guard.lineWord(status, now), m_decoder, *m_lane);
    armBarrierGuard();
    m_barrierWatch.linesChanged(status, now);
    reportBarrierStatus();
}

void LaneStation::releaseHeldBarriers()
{
    m_laneTicks.apply(m_guard.releaseDue(m_ticks->now()), m_decoder, *m_lane);
    armBarrierGuard();
}

void LaneStation::armBarrierGuard()
{
    // Called after whatever may alter the held changes. Starting a running timer restarts it, so
    // one timer follows the earliest due time. If that tick has already passed, say by 3 ms, the
    // wait is raised from -3 to 0 and the timer fires on the next pass of the event loop.
    const std::optional<Tick> due = m_guard.nextDue();
    if (!due) {
        m_guardTimer->stop();
        return;
    }
    m_guardTimer->start(qMax(0, DurationBetween(m_ticks->now(), *due)));
}

void LaneStation::setBarrierGuard(const BarrierGuardSettings &settings)
{
    m_guard.setSettings(settings);
    // A shorter time may make a held change due at once, and any new time may move the next due
    // tick; this call handles both.
    releaseHeldBarriers();
}

void LaneStation::checkBarriers()
{
    m_barrierWatch.tick(m_ticks->now());
    reportBarrierStatus();
}

void LaneStation::portOpened()
{
    emit portOpenChanged(true);
    const int port = m_comPort->port();
    const QStringList entries = ConfigRules::PortEntries(m_foundPorts, m_deviceNames);
    const int entry = ConfigRules::PortEntryIndex(entries, port);
    m_barrierWatch.portOpened(entry > 0 ? entries[entry] : QStringLiteral("COM%1").arg(port),
        m_comPort->modemStatus(), m_ticks->now());
    reportBarrierStatus();
}

void LaneStation::portClosed()
{
    // What was held belongs to a line no longer read; left in place, the timer would still feed it
    // to the lane after the port closed.
    m_guard.forgetHeld();
    m_guardTimer->stop();
    emit portOpenChanged(false);
    m_barrierWatch.portClosed(m_closingPort);
    reportBarrierStatus();
}

void LaneStation::closePortByUser()
{
    // The flag is up only during close(), so portClosed() has to run inside that call, as it does
    // over a direct connection. Queued, it would see false and treat the user's choice as an
    // unexpected loss.
    m_closingPort = true;
    m_comPort->close();
    m_closingPort = false;
}

void LaneStation::reportBarrierStatus()
{
    emit barrierStatusChanged(m_barrierWatch.portText(), m_barrierWatch.warning());
}

std::vector<CarTimes> LaneStation::removedCarsOnScreen() const
{
    // An id of 0 means there is no current protocol, hence no removed cars.
    if (!m_history || !m_recorder || m_recorder->currentProtocol().id == 0) {
        return {};
    }
    std::vector<CarRecord> removed
        = m_history->carsOfProtocol(m_recorder->currentProtocol().id, true);
    // The list may also hold cars still in the grid. Of five cars with two marked deleted, the two
    // remain, in their order.
    removed.erase(std::remove_if(removed.begin(), removed.end(),
                      [](const CarRecord &car) { return !car.deleted; }),
        removed.end());
    return TimesOf(removed);
}
