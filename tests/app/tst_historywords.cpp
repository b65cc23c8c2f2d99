#include "app/historywords.h"

#include <QTest>

namespace {

HistoryError errorOf(HistoryProblem problem, qint64 protocolId = 0, const QString &detail = {})
{
    HistoryError error;
    error.problem = problem;
    error.protocolId = protocolId;
    error.detail = detail;
    return error;
}

} // namespace

class TestHistoryWords : public QObject
{
    Q_OBJECT

private slots:
    // Every problem of the history in the status bar's words; SQLite's own message only where
    // no other word fits.
    void problemText_data()
    {
        QTest::addColumn<HistoryError>("error");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *name, const HistoryError &error, const char *text) {
            QTest::newRow(name) << error << QString::fromUtf8(text);
        };
        row("none", errorOf(HistoryProblem::None), "");
        row("locked", errorOf(HistoryProblem::Locked, 0, "database is locked"),
            "Die Fahrzeughistorie ist von einem anderen Programm gesperrt");
        row("full", errorOf(HistoryProblem::DiskFull),
            "Kein Platz für die Fahrzeughistorie: der Datenträger ist voll");
        row("read-only", errorOf(HistoryProblem::ReadOnly),
            "Die Fahrzeughistorie ist schreibgeschützt");
        row("not a database", errorOf(HistoryProblem::NotADatabase),
            "Die Datei der Fahrzeughistorie ist keine Datenbank");
        row("corrupt", errorOf(HistoryProblem::Corrupt),
            "Die Datei der Fahrzeughistorie ist beschädigt");
        row("cannot open", errorOf(HistoryProblem::CannotOpen),
            "Die Fahrzeughistorie kann nicht geöffnet werden");
        row("newer", errorOf(HistoryProblem::NewerVersion),
            "Die Fahrzeughistorie stammt von einer neueren Programmversion und bleibt unverändert");
        row("foreign", errorOf(HistoryProblem::ForeignFile),
            "Die Datei der Fahrzeughistorie gehört nicht zu diesem Programm");
        row("not open", errorOf(HistoryProblem::NotOpen),
            "Die Fahrzeughistorie ist nicht geöffnet");
        row("file missing", errorOf(HistoryProblem::FileMissing),
            "Die Datei der Fahrzeughistorie fehlt");
        row("protocol missing", errorOf(HistoryProblem::ProtocolMissing, 42),
            "Das Protokoll 42 ist nicht in der Fahrzeughistorie");
        row("staged protocol missing", errorOf(HistoryProblem::StagedProtocolMissing),
            "Das geladene Protokoll fehlt in der Fahrzeughistorie");
        row("not archived", errorOf(HistoryProblem::NotArchived),
            "Das Protokoll ist nicht im Archiv");
        row("no current protocol", errorOf(HistoryProblem::NoCurrentProtocol),
            "Die Fahrzeughistorie hat kein laufendes Protokoll");
        row("car not removed", errorOf(HistoryProblem::CarNotRemoved),
            "Das Fahrzeug ist nicht mehr entfernt");
        row("anything else", errorOf(HistoryProblem::Failed, 0, " disk I/O error "),
            "Die Fahrzeughistorie kann nicht geschrieben werden (disk I/O error)");
    }
    void problemText()
    {
        QFETCH(HistoryError, error);
        QFETCH(QString, text);
        QCOMPARE(HistoryWords::problemText(error), text);
        QCOMPARE(HistoryWords::failureText(error),
            text
                + QStringLiteral(". Die Zeiten werden weiter gemessen und wie bisher in der "
                                 "Sicherungsdatei gesichert."));
    }

    void protocolTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one car archived") << HistoryWords::archivedText(1)
                                          << QStringLiteral("Protokoll mit 1 Fahrzeug archiviert");
        QTest::newRow("cars archived") << HistoryWords::archivedText(12)
                                       << QStringLiteral("Protokoll mit 12 Fahrzeugen archiviert");
        QTest::newRow("reopened") << HistoryWords::reopenedText(QDate(2026, 3, 4), 0)
                                  << QStringLiteral("Protokoll vom 04.03.2026 wiederhergestellt");
        QTest::newRow("reopened, the one before archived")
            << HistoryWords::reopenedText(QDate(2026, 12, 15), 1)
            << QStringLiteral("Protokoll mit 1 Fahrzeug archiviert, Protokoll vom 15.12.2026 "
                              "wiederhergestellt");
    }
    void protocolTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestHistoryWords)
#include "tst_historywords.moc"
