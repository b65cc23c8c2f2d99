#pragma once

#include "central/centralconnection.h"
#include "central/centralsettings.h"
#include "commands/protocolcommands.h"
#include "commands/protocolloader.h"
#include "core/barrierdecoder.h"
#include "core/barrierguard.h"
#include "core/barrierwatch.h"
#include "core/figurerules.h"
#include "core/lanemodel.h"
#include "core/tick.h"
#include "history/historyrecorder.h"
#include "serial/modemlineport.h"

#include <QObject>
#include <QStringList>

#include <memory>

class CarSource;
class CentralCarSource;
class CentralForwarder;
class HistoryOutbox;
class PastQuestion;
class ProtocolTable;
class QTimer;
class SqliteCarHistory;

// One lane's pipeline, without a window: the serial port and the barrier decoding, the lane and
// its protocol, the car history and its recorder, the outbox and the forwarding to the chain's
// central database. It starts them in their order and ends them in the reverse one. It reports
// plain values; a window turns them into words and controls.
class LaneStation : public QObject
{
    Q_OBJECT

public:
    // Without a device factory the port opens real devices. The history is not opened yet (see
    // openHistory()).
    LaneStation(const TickSource *ticks, Tick programStartTick, const QString &historyFile,
        ModemLinePort::DeviceFactory devices = {}, QObject *parent = nullptr);
    // Ends the pipeline as shutDown() does.
    ~LaneStation() override;

    LaneModel *lane() const { return m_lane; }
    const TickSource *ticks() const { return m_ticks; }
    ProtocolTable *table() const { return m_table; }
    ModemLinePort *comPort() const { return m_comPort; }
    BarrierDecoder &decoder() { return m_decoder; }
    // How long each barrier must stay interrupted to be a car; off unless set.
    BarrierGuardSettings barrierGuard() const { return m_guard.settings(); }
    void setBarrierGuard(const BarrierGuardSettings &settings);
    DurationMs barrierWarningTime() const { return m_barrierWatch.warningTime(); }
    void setBarrierWarningTime(DurationMs ms) { m_barrierWatch.setWarningTime(ms); }
    // The ports found at start (bit n-1 for COMn) and the device name of each of the 16.
    quint32 foundPorts() const { return m_foundPorts; }
    QStringList deviceNames() const { return m_deviceNames; }

    // Opens the car history, the "new protocol every day" rule and the recorder. The recorder
    // writes at the end of each event: whoever must see an event before it is stored connects
    // to the lane before this.
    void openHistory();
    // Null until the history is open.
    SqliteCarHistory *history() const { return m_history.get(); }
    HistoryRecorder *historyRecorder() const { return m_recorder; }
    // The cars the user removed from the protocol on screen, as the figures count them apart:
    // gone from the grid, kept in the history.
    std::vector<CarTimes> removedCarsOnScreen() const;
    DailyProtocolRule *dailyProtocolRule() const { return m_dailyRule; }
    // Who stores a file's rows while the file is read: the history, through a store of the
    // loader's thread.
    ProtocolCommands::LoadStaging loadStaging();
    // Reads the protocol of the start through `loader`: the history's current protocol, or
    // what `fallback` reads (the backup) when the history has none or cannot be read.
    HistoryRecorder::Restore restoreInBackground(
        ProtocolLoader &loader, ProtocolLoader::Work fallback);
    // Where the statistics take their cars: the history's past protocols and the one on screen.
    const CarSource *carSource() const { return m_carSource.get(); }

    // Takes the chain's central settings: starts, reconfigures or ends the forwarding.
    void setCentralSettings(const CentralSettings &settings);
    CentralSettings centralSettings() const { return m_central; }
    // Exists once complete settings were set.
    CentralForwarder *centralForwarder() const { return m_forwarder; }
    // A central database was set up just now: asks once whether the cars the history kept before
    // go to it too, and wakes the sender for them.
    void offerPast(PastQuestion &question);
    // Every site's cars, while the settings allow reports; null otherwise.
    const CarSource *allSitesSource() const;

    // "New protocol every day"; set once the history is open.
    bool dailyProtocol() const;

    // Where a business day begins and the segments' targets: each car takes those in force at
    // its order.
    void setFigureSettings(const FigureSettings &settings);
    FigureSettings figureSettings() const { return m_lane->figureSettings(); }
    // The business day now, by the setting in force.
    QDate businessDayNow() const;
    // A protocol file's cars added to a day the user names (see HistoryRecorder::importFile).
    std::optional<ImportResult> importProtocolFile(
        const QString &fileName, const QDate &day, bool *fileUnreadable);

public slots:
    // Opens the port set in the port's Port; a failure leaves it closed and the simulation on,
    // and with sayWhy the barrier warning names the port and the way back.
    void openPort(bool sayWhy = false);
    // Closes the port, as at the program's end (the barrier warning tells when it was not the
    // user who closed it).
    void closePort();
    // The user chose the simulation: the port is closed and forgotten.
    void switchToSimulation();
    // The user chose a port: it is opened with this decoding (port 0 opens nothing).
    void switchToPort(int port, int decodingAlgorithm);
    // The port's lines moved: through the guard the decoder drives the lane, the watch sees the
    // barriers as they are.
    void readBarriers();
    // Lets through what the guard held and has lasted its time by now (its timer calls it).
    void releaseHeldBarriers();
    // The watch's clock: a barrier interrupted too long, or no change for too long.
    void checkBarriers();
    void clockTick();
    // A simulated barrier event.
    void trigger(LaneEvent event);
    // The target time; the caption is the text the protocol shows for it.
    void setTargetTime(DurationMs limit, const QString &caption);
    // Makes an archived protocol the current one; the current one goes into the archive.
    bool reopenProtocol(qint64 protocolId);
    void setDailyProtocol(bool on);
    // Ends the forwarding, then the recorder, and closes the port; once. A load still read by
    // a loader on this lane must be abandoned before.
    void shutDown();

signals:
    // The port opened (the barriers drive the lane) or closed (the simulation does).
    void portOpenChanged(bool open);
    // The barriers' port as the status bar names it, and a warning (empty while all is well).
    void barrierStatusChanged(const QString &portText, const QString &warning);
    // The history could not be opened, read or written.
    void historyFailed(const HistoryError &error);
    void historyRecovered();
    // A protocol with `cars` cars went into the archive.
    void protocolArchived(int cars);
    // The protocol of `day` is current again; the one before it went into the archive.
    void protocolReopened(const QDate &day, int archivedCars);
    void centralStatusChanged(const CentralStatus &status);

private:
    // Closes the port on the user's choice, which is no reason for a warning.
    void closePortByUser();
    void portOpened();
    void portClosed();
    void reportBarrierStatus();
    void armBarrierGuard();

    const TickSource *m_ticks;
    QString m_historyFile;
    // The lane's clock: the station's, read at the moment of a change the guard let through late.
    HeldTicks m_laneTicks;
    ProtocolTable *m_table;
    LaneModel *m_lane;
    ModemLinePort *m_comPort;
    BarrierDecoder m_decoder;
    BarrierGuard m_guard;
    QTimer *m_guardTimer;
    BarrierWatch m_barrierWatch;
    bool m_closingPort = false;
    quint32 m_foundPorts = 0;
    QStringList m_deviceNames;
    std::unique_ptr<CarSource> m_carSource;

    std::unique_ptr<SqliteCarHistory> m_history;
    HistoryRecorder *m_recorder = nullptr;
    DailyProtocolRule *m_dailyRule = nullptr;

    CentralSettings m_central;
    std::unique_ptr<HistoryOutbox> m_outbox;
    CentralForwarder *m_forwarder = nullptr;
    std::unique_ptr<CentralCarSource> m_allSites;
    bool m_shutDown = false;
};
