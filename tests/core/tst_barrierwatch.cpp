/*
 * Plays short scripts of port events into the barrier watch and compares the port text and the
 * warning it shows afterwards. Ticks are plain numbers in the scripts, so minutes pass without
 * waiting. The warnings depend on whether a line has changed since the opening, how long it has
 * been on, and who closed the port. A separate test covers the notice about failed backups, which
 * has to stay silent on repeats.
 */
#include "core/barrierwatch.h"

#include <QTest>

namespace {

// A script of what the window reports: "open <status> <tick>", "lines <status> <tick>",
// "tick <tick>", "close user", "close self", "missing" or "refused" (an open that failed).
void play(BarrierWatch &watch, const QStringList &script)
{
    // Steps run in order on one watch, so a script can first raise a warning and then show what
    // clears it. The words are read by position, and statuses are decimal: 48 is both lines on, 32
    // + 16.
    for (const QString &step : script) {
        const QStringList w = step.split(' ');
        if (w[0] == "open") {
            watch.portOpened("COM5 (ttyUSB0)", w[1].toUInt(), w[2].toUInt());
        } else if (w[0] == "lines") {
            watch.linesChanged(w[1].toUInt(), w[2].toUInt());
        } else if (w[0] == "tick") {
            watch.tick(w[1].toUInt());
        } else if (w[0] == "close") {
            // "user" marks a close the user asked for; any other word, such as "self", counts as
            // the port closing by itself.
            watch.portClosed(w[1] == "user");
        } else if (w[0] == "missing" || w[0] == "refused") {
            // Both are an open that failed; the flag tells a port that is there but refused from
            // one that is missing.
            watch.portNotOpened("COM5", w[0] == "refused");
        } else {
            // A misspelled step marks the running test as failed and ends the script here instead
            // of being skipped.
            QFAIL(qPrintable(step));
        }
    }
}

} // namespace

class TestBarrierWatch : public QObject
{
    Q_OBJECT

private slots:
    void status_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("warning");
        // 32 = DSR (start barrier interrupted), 16 = CTS (stop barrier interrupted).
        QTest::newRow("simulation") << QStringList {} << "Simulation"
                                    << "";
        // 300999 - 1000 is 299999, one millisecond short of the five minutes; the next row, at
        // 301000, reaches them exactly.
        QTest::newRow("open, quiet for less than the time")
            << QStringList { "open 0 1000", "tick 300999" } << "COM5 (ttyUSB0)"
            << "";
        QTest::newRow("open, no barrier ever changed")
            << QStringList { "open 0 1000", "tick 301000" } << "COM5 (ttyUSB0)"
            << "An COM5 (ttyUSB0) hat sich seit 5 Minuten keine Lichtschranke gemeldet";
        // One interruption and its end prove that the barriers answer, so a long quiet time with
        // both lines free is an empty lane and no reason to warn.
        QTest::newRow("barriers working, then quiet")
            << QStringList { "open 0 1000", "lines 32 2000", "lines 0 3000", "tick 900000" }
            << "COM5 (ttyUSB0)"
            << "";
        // The time counts from the interruption at 2000, not from the opening at 1000, so it is
        // reached at 302000.
        QTest::newRow("start barrier blocked")
            << QStringList { "open 0 1000", "lines 32 2000", "tick 302000" } << "COM5 (ttyUSB0)"
            << "Start-Lichtschranke seit über 5 Minuten unterbrochen";
        // Lines on from the opening drove no lane event: the LEDs are dark, and the warning
        // says so instead of naming a parked car.
        QTest::newRow("stop line on from the opening, never changing")
            << QStringList { "open 16 1000", "tick 301000" } << "COM5 (ttyUSB0)"
            << "An COM5 (ttyUSB0) gibt die Stopp-Lichtschranke seit dem Öffnen (über 5 Minuten) "
               "ein Dauersignal ohne Wechsel; gezählt wird dabei nichts. Sind die "
               "Lichtschranken angeschlossen? Zurück zur Simulation: Einstellungen (F2), "
               "Lichtschranke \"Keine\".";
        // Only the beginning of the text is given; it must name both barriers in one sentence
        // instead of warning about each.
        QTest::newRow("both lines on from the opening (a port without barriers)")
            << QStringList { "open 48 1000", "tick 301000" } << "COM5 (ttyUSB0)"
            << "An COM5 (ttyUSB0) geben Start- und Stopp-Lichtschranke seit dem Öffnen";
        QTest::newRow("both lines on from the opening, quiet for less than the time")
            << QStringList { "open 48 1000", "tick 300999" } << "COM5 (ttyUSB0)"
            << "";
        QTest::newRow("stop barrier blocked after the opening")
            << QStringList { "open 0 1000", "lines 16 2000", "tick 302000" } << "COM5 (ttyUSB0)"
            << "Stopp-Lichtschranke seit über 5 Minuten unterbrochen";
        QTest::newRow("stored port missing at the start")
            << QStringList { "missing" } << "Simulation"
            << "COM5 ist nicht vorhanden (USB-Adapter abgezogen?). Es läuft die Simulation; "
               "nach dem Anstecken in den Einstellungen (F2) den Anschluss wählen, oder dort "
               "\"Keine\" für die Simulation.";
        QTest::newRow("port present but refused")
            << QStringList { "refused" } << "Simulation"
            << "COM5 konnte nicht geöffnet werden (von einem anderen Programm belegt";
        QTest::newRow("missing port, then \"Keine\" chosen")
            << QStringList { "missing", "close user" } << "Simulation"
            << "";
        QTest::newRow("missing port, then plugged in and opened")
            << QStringList { "missing", "open 0 5000" } << "COM5 (ttyUSB0)"
            << "";
        // The warning is up at 302000 and must go with the report that frees the line, without
        // waiting for another tick.
        QTest::newRow("blocked barrier freed")
            << QStringList { "open 0 1000", "lines 32 2000", "tick 302000", "lines 0 303000" }
            << "COM5 (ttyUSB0)"
            << "";
        // The port text falls back to the simulation at once, while the warning still names the
        // port that was lost.
        QTest::newRow("adapter pulled")
            << QStringList { "open 0 1000", "close self" } << "Simulation"
            << "COM5 (ttyUSB0) wurde unerwartet geschlossen";
        // The warning about silent barriers is already up at 301000; closing the port on purpose
        // must take it away and not add one of its own.
        QTest::newRow("closed in the settings")
            << QStringList { "open 0 1000", "tick 301000", "close user" } << "Simulation"
            << "";
        // No port was open, so there is nothing that could have closed unexpectedly.
        QTest::newRow("a failed open closes nothing")
            << QStringList { "close self" } << "Simulation"
            << "";
        QTest::newRow("reopened after a pull")
            << QStringList { "open 0 1000", "close self", "open 0 5000" } << "COM5 (ttyUSB0)"
            << "";
    }
    void status()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, port);
        QFETCH(QString, warning);
        BarrierWatch watch;
        play(watch, script);
        QCOMPARE(watch.portText(), port);
        // Every text starts with the empty string, so a row that expects no warning needs the
        // exact comparison; startsWith would pass whatever the watch says.
        if (warning.isEmpty()) {
            QCOMPARE(watch.warning(), QString());
        } else {
            // The rows may give just the beginning of a warning. On a failure the whole text is
            // printed.
            QVERIFY2(watch.warning().startsWith(warning), qPrintable(watch.warning()));
        }
    }

    void warningTimeIsSettable()
    {
        BarrierWatch watch;
        // The default is 300000 ms, the five minutes that the rows above count with.
        QCOMPARE(watch.warningTime(), 300000);
        watch.setWarningTime(60000);
        // Interrupted at 2000 with 60000 ms allowed, the warning is due at 62000; 61999 must still
        // be quiet.
        play(watch, { "open 0 1000", "lines 32 2000", "tick 61999" });
        QCOMPARE(watch.warning(), QString());
        watch.tick(62000);
        // The text follows the set time, here with the singular "1 Minute".
        QVERIFY(watch.warning().contains("seit über 1 Minute unterbrochen"));
        // The way back to the simulation is named when no barrier answers.
        watch.portOpened("COM1", 0, 100000);
        // The set time stays in force for a newly opened port: 100000 + 60000 is 160000.
        watch.tick(160000);
        QVERIFY(watch.warning().contains("Keine"));
    }

    // The notice returns a text only when there is news: a first failure, another reason, or a
    // failure after a success. An empty string means there is nothing to show.
    void backupFailureSaidOnce()
    {
        BackupFailureNotice notice;
        QCOMPARE(notice.report(false, {}), QString());
        const QString first = notice.report(true, "Keine Berechtigung");
        QCOMPARE(first,
            QStringLiteral(
                "Die Sicherungsdatei konnte nicht geschrieben werden: Keine Berechtigung"));
        QCOMPARE(notice.report(true, "Keine Berechtigung"), QString());
        // Another reason is news even though no backup has succeeded in between.
        QVERIFY(notice.report(true, "Ist ein Verzeichnis").endsWith("Ist ein Verzeichnis"));
        // A success says nothing itself but ends the silence, so the same reason is reported in
        // full again on the next failure.
        QCOMPARE(notice.report(false, {}), QString());
        QCOMPARE(notice.report(true, "Keine Berechtigung"), first);
    }
};

QTEST_MAIN(TestBarrierWatch)
#include "tst_barrierwatch.moc"
