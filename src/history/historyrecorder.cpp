#include "historyrecorder.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace {

// A duration text of the protocol ("m:ss") in milliseconds; anything else was not measured.
qint64 durationFromText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,6}):(\\d\\d)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        return CarRecord::kNotMeasured;
    }
    return (m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 1000;
}

} // namespace

HistoryRecorder::HistoryRecorder(
    LaneModel *lane, CarHistory *history, Clock clock, QObject *parent)
    : QObject(parent)
    , m_lane(lane)
    , m_table(lane->table())
    , m_history(history)
    , m_clock(std::move(clock))
    , m_slots(size_t(m_table->rowCountWithHeader() - 1))
{
    connect(m_table, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
    connect(m_table, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex &, int first, int last) { onRowsRemoved(first, last); });
    connect(m_table, &QAbstractItemModel::modelReset, this, &HistoryRecorder::onReset);
    connect(m_table, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) {
            onDataChanged(from.row(), to.row());
        });
    connect(m_table, &ProtocolTable::newProtocolStarting, this, &HistoryRecorder::onNewProtocol);

    connect(lane, &LaneModel::carOrdered, this, [this](int row) {
        if (Slot *s = slotForRow(row)) {
            s->orderedAt = m_clock();
            s->targetMs = m_lane->limitTime();
        }
    });
    connect(lane, &LaneModel::carReachedTill, this, [this](int row, DurationMs time1) {
        if (Slot *s = slotForRow(row)) {
            s->time1Ms = time1;
        }
    });
    connect(lane, &LaneModel::carLeft, this, [this](int row, DurationMs time2, DurationMs total) {
        if (Slot *s = slotForRow(row)) {
            s->time2Ms = time2;
            s->totalMs = total;
            s->targetMs = m_lane->limitTime();
        }
    });
    connect(lane, &LaneModel::changed, this, &HistoryRecorder::commit);

    if (!m_history->isOpen() && !m_history->open()) {
        fail();
    }
}

QString HistoryRecorder::failureMessage(const QString &reason)
{
    return reason
        + QStringLiteral(". Die Zeiten werden weiter gemessen und wie bisher in der "
                         "Sicherungsdatei gesichert.");
}

QString HistoryRecorder::archivedMessage(int cars)
{
    return cars == 1 ? QStringLiteral("Protokoll mit 1 Fahrzeug archiviert")
                     : QStringLiteral("Protokoll mit %1 Fahrzeugen archiviert").arg(cars);
}

QString HistoryRecorder::reopenedMessage(const QDate &day, int archivedCars)
{
    const QString reopened = QStringLiteral("Protokoll vom %1 wiederhergestellt")
                                 .arg(QLocale(QLocale::German).toString(day, QStringLiteral("dd.MM.yyyy")));
    return archivedCars > 0 ? archivedMessage(archivedCars) + QStringLiteral(", ") + reopened
                            : reopened;
}

HistoryRecorder::Slot *HistoryRecorder::slotForRow(int row)
{
    return row >= 1 && row <= int(m_slots.size()) ? &m_slots[size_t(row - 1)] : nullptr;
}

void HistoryRecorder::onRowsInserted(int first, int last)
{
    m_slots.insert(m_slots.begin() + first, size_t(last - first + 1), Slot {});
}

void HistoryRecorder::onRowsRemoved(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        if (m_slots[size_t(i)].id != 0) {
            m_erased.push_back(m_slots[size_t(i)].id);
        }
    }
    m_slots.erase(m_slots.begin() + first, m_slots.begin() + last + 1);
}

void HistoryRecorder::onReset()
{
    if (m_replacingWith) {
        // Rows read back from the history: stored already, exactly as they are now.
        m_slots.clear();
        for (const CarRecord &car : *m_replacingWith) {
            Slot s;
            s.id = car.id;
            s.dirty = false;
            s.written = { car.numberText, car.startText, car.reachText, car.leaveText,
                car.time1Text, car.time2Text, car.totalText };
            s.orderedAt = car.orderedAt;
            s.time1Ms = car.time1Ms;
            s.time2Ms = car.time2Ms;
            s.totalMs = car.totalMs;
            s.targetMs = car.targetMs;
            m_slots.push_back(s);
        }
        if (m_slots.empty()) {
            m_slots.emplace_back();
        }
        return;
    }
    // Replaced without a new protocol: whatever was stored is no longer shown, so it counts as
    // deleted (it stays in the history).
    for (const Slot &s : m_slots) {
        if (s.id != 0) {
            m_erased.push_back(s.id);
        }
    }
    m_slots.assign(size_t(m_table->rowCountWithHeader() - 1), Slot {});
}

void HistoryRecorder::onDataChanged(int first, int last)
{
    for (int i = qMax(first, 0); i <= last && i < int(m_slots.size()); ++i) {
        m_slots[size_t(i)].dirty = true;
    }
}

void HistoryRecorder::onNewProtocol(int carriedRows)
{
    ProtocolTransition t;
    t.at = m_clock();
    t.day = t.at.date();
    const int rows = int(m_slots.size());
    const int firstCarried = rows - qBound(0, carriedRows, rows);
    for (int i = 0; i < rows; ++i) {
        Slot &s = m_slots[size_t(i)];
        const int row = i + 1;
        if (i >= firstCarried) {
            if (s.id != 0) {
                t.carriedIds.push_back(s.id);
            }
            continue;
        }
        // The closing protocol keeps these rows as they are now, whatever the command does next.
        if (s.dirty && !m_table->rowIsBlank(row) && m_table->row(row) != s.written) {
            t.unsavedRows.push_back(recordFor(s, row));
        }
        s = Slot {};
    }
    m_transitions.push_back(std::move(t));
}

CarRecord HistoryRecorder::recordFor(const Slot &s, int row) const
{
    const ProtocolTable::Row &cells = m_table->row(row);
    CarRecord c;
    c.id = s.id;
    c.numberText = cells[ProtocolTable::ColNumber];
    c.number = c.numberText.trimmed().toInt();
    c.startText = cells[ProtocolTable::ColStart];
    c.reachText = cells[ProtocolTable::ColReach];
    c.leaveText = cells[ProtocolTable::ColLeave];
    c.time1Text = cells[ProtocolTable::ColTime1];
    c.time2Text = cells[ProtocolTable::ColTime2];
    c.totalText = cells[ProtocolTable::ColTotal];
    // Rows the lane did not measure (from a file) have their texts' whole seconds.
    c.time1Ms = s.time1Ms != CarRecord::kNotMeasured ? s.time1Ms : durationFromText(c.time1Text);
    c.time2Ms = s.time2Ms != CarRecord::kNotMeasured ? s.time2Ms : durationFromText(c.time2Text);
    c.totalMs = s.totalMs != CarRecord::kNotMeasured ? s.totalMs : durationFromText(c.totalText);
    c.targetMs = s.targetMs != 0 ? s.targetMs : m_lane->limitTime();
    c.orderedAt = s.orderedAt;
    if (!c.orderedAt.isValid()) {
        const QTime time = QTime::fromString(c.startText.trimmed(), Qt::ISODate);
        const QDate day = m_current.day.isValid() ? m_current.day : m_clock().date();
        if (time.isValid()) {
            c.orderedAt = QDateTime(day, time);
        }
    }
    return c;
}

void HistoryRecorder::fail()
{
    m_failing = true;
    m_failure = failureMessage(m_history->errorText());
    emit failed(m_failure);
}

bool HistoryRecorder::reconnect()
{
    if (m_history->isOpen()) {
        return true;
    }
    if (!m_history->open()) {
        return false;
    }
    const auto current = m_history->currentProtocol(m_clock().date());
    if (!current) {
        return false;
    }
    if (m_history->storeId() != m_storeId) {
        // Not the store written so far (it was new, or unreachable since the start): the table
        // goes into a protocol of its own there, and whatever that store had as current is
        // archived rather than mixed with it.
        m_erased.clear();
        m_transitions.clear();
        ProtocolTransition t;
        t.at = m_clock();
        t.day = t.at.date();
        m_transitions.push_back(t);
        for (Slot &s : m_slots) {
            s.id = 0;
            s.dirty = true;
        }
        m_current = *current;
        m_storeId = m_history->storeId();
    }
    return true;
}

HistoryChange HistoryRecorder::pendingChange(
    std::vector<size_t> *writtenSlots, std::vector<size_t> *blankedSlots)
{
    HistoryChange change;
    change.erasedIds = m_erased;
    change.transitions = m_transitions;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot &s = m_slots[i];
        if (!s.dirty) {
            continue;
        }
        const int row = int(i) + 1;
        if (m_table->rowIsBlank(row)) {
            // A row cleared in place (the last row "deleted") is a deleted car.
            if (s.id != 0) {
                change.erasedIds.push_back(s.id);
                blankedSlots->push_back(i);
            } else {
                s.dirty = false;
            }
            continue;
        }
        if (s.id != 0 && m_table->row(row) == s.written) {
            s.dirty = false;
            continue;
        }
        HistoryChange::Write write;
        write.car = recordFor(s, row);
        write.finishedNow = !ProtocolTable::isBlank(write.car.totalText)
            && (s.id == 0 || ProtocolTable::isBlank(s.written[ProtocolTable::ColTotal]));
        change.writes.push_back(std::move(write));
        writtenSlots->push_back(i);
    }
    return change;
}

bool HistoryRecorder::commit()
{
    std::vector<size_t> writtenSlots;
    std::vector<size_t> blankedSlots;
    HistoryChange change = pendingChange(&writtenSlots, &blankedSlots);
    if (change.isEmpty()) {
        return true;
    }
    if (m_failing) {
        if (!reconnect()) {
            fail();
            return false;
        }
        writtenSlots.clear();
        blankedSlots.clear();
        change = pendingChange(&writtenSlots, &blankedSlots);
    }
    if (m_current.id == 0) {
        const auto current = m_history->currentProtocol(m_clock().date());
        if (!current) {
            fail();
            return false;
        }
        m_current = *current;
        m_storeId = m_history->storeId();
    }
    emit aboutToCommit();
    const std::optional<HistoryChangeResult> result = m_history->apply(change);
    if (!result) {
        fail();
        return false;
    }
    size_t inserted = 0;
    for (size_t k = 0; k < writtenSlots.size(); ++k) {
        Slot &s = m_slots[writtenSlots[k]];
        if (s.id == 0) {
            s.id = result->insertedIds[inserted++];
        }
        s.written = m_table->row(int(writtenSlots[k]) + 1);
        s.dirty = false;
    }
    for (size_t i : blankedSlots) {
        m_slots[i] = Slot {};
        m_slots[i].dirty = false;
    }
    m_erased.clear();
    m_transitions.clear();
    m_current = result->current;
    if (m_failing) {
        m_failing = false;
        m_failure.clear();
        emit recovered();
    }
    for (int cars : result->closedCars) {
        if (cars > 0) {
            emit protocolArchived(cars);
        }
    }
    emit committed();
    return true;
}

void HistoryRecorder::replaceTable(const std::vector<CarRecord> &cars)
{
    std::vector<ProtocolTable::Row> rows;
    rows.reserve(cars.size());
    for (const CarRecord &c : cars) {
        rows.push_back({ c.numberText, c.startText, c.reachText, c.leaveText, c.time1Text,
            c.time2Text, c.totalText });
    }
    const LaneModel::ChangeGroup group(*m_lane);
    m_replacingWith = &cars;
    m_table->replaceDataRows(std::move(rows));
    m_replacingWith = nullptr;
    // The lane cannot follow the cars it had: it starts empty, as after a load.
    m_lane->resetLane();
    m_lane->renumberProtocol();
    m_table->selectRow(m_table->rowCountWithHeader() - 1);
    m_table->requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    emit currentProtocolChanged(m_current);
}

HistoryRecorder::Restore HistoryRecorder::restore()
{
    if (!m_history->isOpen() && !m_history->open()) {
        fail();
        return Restore::Unavailable;
    }
    const QDate today = m_clock().date();
    const bool wasEmpty = m_history->protocols(QDate(1, 1, 1), QDate(9999, 12, 31)).empty();
    const auto current = m_history->currentProtocol(today);
    if (!current) {
        fail();
        return Restore::Unavailable;
    }
    m_current = *current;
    m_storeId = m_history->storeId();
    if (wasEmpty) {
        // Rows already in the table (none at a normal start) are the first protocol's.
        for (Slot &s : m_slots) {
            s.dirty = true;
        }
        emit currentProtocolChanged(m_current);
        commit();
        return Restore::Empty;
    }
    const std::vector<CarRecord> cars = m_history->carsOfProtocol(current->id);
    if (!m_history->errorText().isEmpty()) {
        fail();
        return Restore::Unavailable;
    }
    m_erased.clear();
    m_transitions.clear();
    replaceTable(cars);
    return Restore::Restored;
}

bool HistoryRecorder::reopen(qint64 protocolId)
{
    if (!commit()) {
        return false;
    }
    HistoryChange change;
    ProtocolTransition t;
    t.at = m_clock();
    t.day = t.at.date();
    t.reopenId = protocolId;
    change.transitions.push_back(t);
    const std::optional<HistoryChangeResult> result = m_history->apply(change);
    if (!result) {
        emit failed(failureMessage(m_history->errorText()));
        return false;
    }
    m_current = result->current;
    const std::vector<CarRecord> cars = m_history->carsOfProtocol(protocolId);
    replaceTable(cars);
    int archived = 0;
    for (int closed : result->closedCars) {
        archived += closed;
    }
    emit protocolReopened(m_current, archived);
    return true;
}
