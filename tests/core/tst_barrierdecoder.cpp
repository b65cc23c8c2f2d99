/*
 * Feeds pairs of line words, before and after, to the decoder on a real lane and compares the
 * events that ran, as text. Each row builds a fresh lane, brings it into a state by simulated
 * events and starts the decoder from the word before the change. The same rows then run a second
 * time with an unset barrier guard between the words and the decoder, which must change nothing. A
 * last test takes a single car through both barriers with one decoder, so there each word is the
 * starting point of the next.
 */
#include "core/barrierdecoder.h"
#include "core/barrierguard.h"
#include "fakes.h"
#include "protocol/protocoltable.h"

#include <QTest>

namespace {

// Keeps the order in which the events ran, so a comparison fails on "Order,ReachTill" where
// "ReachTill,Order" is expected. An empty list gives an empty string, which is what the rows
// without an event expect.
QString names(const QList<LaneEvent> &events)
{
    // Indexed by the value of the enum: the names must stand in the order in which LaneEvent
    // numbers its events.
    static const char *const kNames[] = { "Order", "DriveOn", "ReachTill", "Leave" };
    QStringList out;
    for (LaneEvent e : events) {
        out << QString::fromLatin1(kNames[int(e)]);
    }
    return out.join(',');
}

// Lanes in the states that matter, reached by simulation events.
QList<LaneEvent> pathTo(const QString &state)
{
    using E = LaneEvent;
    // The three numbers are the cars on their way to the window, at the order point and at the
    // window. Here two cars have ordered and driven on, so both are on their way.
    if (state == "2/0/0") {
        return { E::Order, E::DriveOn, E::Order, E::DriveOn };
    }
    // The first car has reached the window, the second is on its way and the third has just
    // ordered: one car in each place, so both DriveOn and Leave can be taken.
    if (state == "1/1/1") {
        return { E::Order, E::DriveOn, E::Order, E::DriveOn, E::ReachTill, E::Order };
    }
    if (state == "0/0/1") {
        return { E::Order, E::DriveOn, E::ReachTill };
    }
    // Any other name leaves the lane empty, so a new state needs its own branch here before a row
    // uses it.
    return {};
}

} // namespace

class TestBarrierDecoder : public QObject
{
    Q_OBJECT

private slots:
    void changes_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("alg");
        QTest::addColumn<uint>("before");
        QTest::addColumn<uint>("after");
        QTest::addColumn<QString>("ran");
        // Words: 0x10 CTS (window), 0x20 DSR (order point).
        struct Row
        {
            const char *state;
            int alg;
            uint before;
            uint after;
            const char *ran;
        };
        // Example: in 0/0/1 the change 0x30->0x20 clears the window bit, so the waiting car leaves
        // first; the order point is still on, so the level step then takes an Order. With
        // algorithm 1 the rows with both lines on give no event from the levels, and with
        // algorithm 2 the 2/0/0 rows give none at all, while falling edges act under all three.
        const Row rows[] = {
            // Order and ReachTill accepted: the level step decides, by algorithm.
            { "2/0/0", 0, 0x00, 0x00, "" },
            { "2/0/0", 0, 0x00, 0x20, "Order" },
            { "2/0/0", 0, 0x00, 0x10, "ReachTill" },
            { "2/0/0", 0, 0x00, 0x30, "ReachTill,Order" },
            { "2/0/0", 0, 0x20, 0x00, "" },
            { "2/0/0", 0, 0x20, 0x20, "" },
            { "2/0/0", 0, 0x20, 0x10, "ReachTill" },
            { "2/0/0", 0, 0x20, 0x30, "ReachTill,Order" },
            { "2/0/0", 0, 0x10, 0x00, "" },
            { "2/0/0", 0, 0x10, 0x20, "Order" },
            { "2/0/0", 0, 0x10, 0x10, "" },
            { "2/0/0", 0, 0x10, 0x30, "ReachTill,Order" },
            { "2/0/0", 0, 0x30, 0x00, "" },
            { "2/0/0", 0, 0x30, 0x20, "Order" },
            { "2/0/0", 0, 0x30, 0x10, "ReachTill" },
            { "2/0/0", 0, 0x30, 0x30, "" },
            { "2/0/0", 1, 0x00, 0x20, "Order" },
            { "2/0/0", 1, 0x00, 0x10, "ReachTill" },
            { "2/0/0", 1, 0x00, 0x30, "" },
            { "2/0/0", 1, 0x20, 0x30, "" },
            { "2/0/0", 1, 0x30, 0x20, "Order" },
            { "2/0/0", 1, 0x30, 0x10, "ReachTill" },
            { "2/0/0", 1, 0x10, 0x00, "" },
            { "2/0/0", 2, 0x00, 0x30, "" },
            { "2/0/0", 2, 0x00, 0x20, "" },
            { "2/0/0", 2, 0x30, 0x10, "" },
            // DriveOn and Leave accepted: the falling edges act, Leave before DriveOn.
            { "1/1/1", 0, 0x00, 0x20, "" },
            { "1/1/1", 0, 0x00, 0x30, "" },
            { "1/1/1", 0, 0x20, 0x00, "DriveOn" },
            { "1/1/1", 0, 0x20, 0x10, "DriveOn" },
            { "1/1/1", 0, 0x20, 0x30, "" },
            { "1/1/1", 0, 0x10, 0x00, "Leave" },
            { "1/1/1", 0, 0x10, 0x20, "Leave" },
            { "1/1/1", 0, 0x10, 0x30, "" },
            { "1/1/1", 0, 0x30, 0x00, "Leave,DriveOn" },
            { "1/1/1", 0, 0x30, 0x20, "Leave" },
            { "1/1/1", 0, 0x30, 0x10, "DriveOn" },
            { "1/1/1", 1, 0x30, 0x00, "Leave,DriveOn" },
            { "1/1/1", 2, 0x30, 0x00, "Leave,DriveOn" },
            { "1/1/1", 2, 0x20, 0x10, "DriveOn" },
            // A car waits at the window when the next one reaches the order point.
            { "0/0/1", 0, 0x10, 0x30, "Order" },
            { "0/0/1", 1, 0x10, 0x30, "" },
            { "0/0/1", 1, 0x30, 0x20, "Leave,Order" },
            { "0/0/1", 0, 0x30, 0x20, "Leave,Order" },
            // The first change after start finds no falling edge.
            { "0/0/1", 0, BarrierDecoder::kInitialStatus, 0x00, "" },
            // A change of the ring bit alone still looks at the levels again.
            { "2/0/0", 0, 0x10, 0x50, "ReachTill" },
        };
        // The row name carries state, algorithm and both words, such as "2/0/0 alg 0 00->20", so a
        // failure can be traced to its line in the table.
        for (const Row &r : rows) {
            QTest::addRow("%s alg %d %02x->%02x", r.state, r.alg, r.before, r.after)
                << QString::fromLatin1(r.state) << r.alg << r.before << r.after
                << QString::fromLatin1(r.ran);
        }
    }
    void changes()
    {
        QFETCH(QString, state);
        QFETCH(int, alg);
        QFETCH(uint, before);
        QFETCH(uint, after);
        QFETCH(QString, ran);
        FakeTicks ticks;
        ProtocolTable table;
        LaneModel lane(&table, &ticks, 0);
        // Each event must be accepted, or the row would be checked against a lane in another state
        // than the one it names.
        for (LaneEvent e : pathTo(state)) {
            QVERIFY(lane.trigger(e));
        }
        // The word before the change goes in through the constructor, so it is only a starting
        // point and runs no event itself.
        BarrierDecoder decoder(before);
        decoder.setAlg(alg);
        QCOMPARE(names(decoder.handleModemStatus(after, lane)), ran);
        // The word must be remembered even when no event ran; otherwise the next falling edge
        // would be looked for against an outdated word.
        QCOMPARE(decoder.lastModemStatus(), after);
    }

    // The same table through a barrier guard that is off: the same events, the same last word.
    void changesThroughAnOffGuard_data() { changes_data(); }
    void changesThroughAnOffGuard()
    {
        QFETCH(QString, state);
        QFETCH(int, alg);
        QFETCH(uint, before);
        QFETCH(uint, after);
        QFETCH(QString, ran);
        FakeTicks ticks;
        // The lane reads its time through these ticks, and apply() below plays the released words
        // through the same object.
        HeldTicks laneTicks(&ticks);
        ProtocolTable table;
        LaneModel lane(&table, &laneTicks, 0);
        for (LaneEvent e : pathTo(state)) {
            QVERIFY(lane.trigger(e));
        }
        BarrierGuard guard;
        // Gives the guard the same starting word as the decoder. What it releases here is not
        // applied, because the decoder already starts from that word.
        guard.lineWord(before, ticks.now());
        BarrierDecoder decoder(before);
        decoder.setAlg(alg);
        const std::vector<BarrierGuard::Release> words = guard.lineWord(after, ticks.now());
        // One report must give exactly one word, also in the rows where before and after are
        // equal.
        QCOMPARE(words.size(), size_t(1));
        QCOMPARE(words.front().word, quint32(after));
        QCOMPARE(names(laneTicks.apply(words, decoder, lane)), ran);
        QCOMPARE(decoder.lastModemStatus(), after);
    }

    void oneCarThroughBothBarriers()
    {
        FakeTicks ticks;
        ProtocolTable table;
        LaneModel lane(&table, &ticks, 0);
        BarrierDecoder decoder;
        QCOMPARE(names(decoder.handleModemStatus(0x20, lane)), QStringLiteral("Order"));
        QCOMPARE(names(decoder.handleModemStatus(0x00, lane)), QStringLiteral("DriveOn"));
        QCOMPARE(names(decoder.handleModemStatus(0x10, lane)), QStringLiteral("ReachTill"));
        // Both handlers of one report read the same word: the second one does nothing.
        QCOMPARE(names(decoder.handleModemStatus(0x10, lane)), QString());
        QCOMPARE(names(decoder.handleModemStatus(0x00, lane)), QStringLiteral("Leave"));
        // Shows that the lane really took the events and closed the car, beyond the decoder naming
        // them.
        QCOMPARE(lane.finishedCars(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBarrierDecoder)
#include "tst_barrierdecoder.moc"
