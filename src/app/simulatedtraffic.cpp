/*
 * Acts on the main window's station from a timer, one random step per tick, and reports the
 * protocol's state on standard output. The constructor ties the recorder's two signals to print(),
 * so a step prints nothing itself: lines appear when the recorder is about to commit and when it
 * has. The random choices come from one seeded generator.
 */
#include "simulatedtraffic.h"

#include "history/historyrecorder.h"
#include "mainwindow.h"
#include "protocol/protocoltable.h"

#include <QCryptographicHash>
#include <QTimer>

#include <cstdio>

SimulatedTraffic::SimulatedTraffic(MainWindow *form, quint32 seed, int intervalMs)
    : QObject(form)
    , m_form(form)
    , m_random(seed)
    , m_timer(new QTimer(this))
{
    connect(form->station()->historyRecorder(), &HistoryRecorder::aboutToCommit, this,
        [this] { print('P', *m_form); });
    connect(form->station()->historyRecorder(), &HistoryRecorder::committed, this,
        [this] { print('C', *m_form); });
    // The protocol as found at the start gets a "C" line too, so there is a state to compare with
    // before the first commit.
    print('C', *form);
    m_timer->setInterval(qMax(0, intervalMs));
    connect(m_timer, &QTimer::timeout, this, &SimulatedTraffic::step);
    m_timer->start();
}

QByteArray SimulatedTraffic::describe(const MainWindow &form)
{
    const ProtocolTable &table = *form.station()->table();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Row 0 is the header and stays out of the hash. The tab after each cell keeps "ab", "c" from
    // hashing like "a", "bc".
    for (int r = 1; r < table.rowCountWithHeader(); ++r) {
        for (const QString &cell : table.row(r)) {
            hash.addData(cell.toUtf8());
            hash.addData(QByteArrayView("\t"));
        }
        hash.addData(QByteArrayView("\n"));
    }
    return QByteArray::number(table.rowCountWithHeader() - 1) + ' ' + hash.result().toHex();
}

void SimulatedTraffic::print(char kind, const MainWindow &form)
{
    const QByteArray line = kind + QByteArray(" ") + describe(form) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // A killed process loses what is still in its buffer, so each line is flushed at once.
    std::fflush(stdout);
}

void SimulatedTraffic::step()
{
    // Of 2000 equally likely values, 0 starts a protocol, 1 to 5 erase one row, 6 and 7 erase the
    // rows without a total, and the other 1992 trigger a lane event.
    const quint32 roll = m_random.bounded(2000u);
    if (roll == 0) {
        m_form->commands().startNewProtocol();
        return;
    }
    if (roll < 8) {
        ProtocolTable *table = m_form->station()->table();
        table->selectRow(1 + int(m_random.bounded(quint32(table->rowCountWithHeader() - 1))));
        if (roll < 6) {
            m_form->commands().eraseCurrentRow({ RemovalReason::TestVehicle, {}, 0 });
        } else {
            m_form->commands().eraseRowsWithoutTotal();
        }
        return;
    }
    const LaneEvent events[]
        = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };
    LaneEvent accepted[4];
    int count = 0;
    for (LaneEvent e : events) {
        // Only events the lane accepts in its present state are drawn from; if there are none,
        // this tick does nothing.
        if (m_form->station()->lane()->accepts(e)) {
            accepted[count++] = e;
        }
    }
    if (count > 0) {
        m_form->station()->lane()->trigger(accepted[m_random.bounded(count)]);
    }
}
