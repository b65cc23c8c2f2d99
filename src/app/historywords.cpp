/*
 * Turns history error codes and archive events into translated sentences. problemText() maps each
 * problem to its text, and failureText() builds on it; reopenedText() likewise puts archivedText()
 * in front when a protocol was archived in the same step. The functions keep no state.
 */
#include "historywords.h"

#include <QLocale>

QString HistoryWords::problemText(const HistoryError &error)
{
    // There is no default branch, so compilers that check enum switches can warn when a new
    // problem has no text here.
    switch (error.problem) {
    case HistoryProblem::None:
        // No store could be made to ask; the rest of the status bar's text stands alone.
        return QString();
    case HistoryProblem::Locked:
        return tr("Die Fahrzeughistorie ist von einem anderen Programm gesperrt");
    case HistoryProblem::DiskFull:
        return tr("Kein Platz für die Fahrzeughistorie: der Datenträger ist voll");
    case HistoryProblem::ReadOnly:
        return tr("Die Fahrzeughistorie ist schreibgeschützt");
    case HistoryProblem::NotADatabase:
        return tr("Die Datei der Fahrzeughistorie ist keine Datenbank");
    case HistoryProblem::Corrupt:
        return tr("Die Datei der Fahrzeughistorie ist beschädigt");
    case HistoryProblem::CannotOpen:
        return tr("Die Fahrzeughistorie kann nicht geöffnet werden");
    case HistoryProblem::NewerVersion:
        return tr("Die Fahrzeughistorie stammt von einer neueren Programmversion und bleibt "
                  "unverändert");
    case HistoryProblem::ForeignFile:
        return tr("Die Datei der Fahrzeughistorie gehört nicht zu diesem Programm");
    case HistoryProblem::NotOpen:
        return tr("Die Fahrzeughistorie ist nicht geöffnet");
    case HistoryProblem::FileMissing:
        return tr("Die Datei der Fahrzeughistorie fehlt");
    case HistoryProblem::ProtocolMissing:
        return tr("Das Protokoll %1 ist nicht in der Fahrzeughistorie").arg(error.protocolId);
    case HistoryProblem::StagedProtocolMissing:
        return tr("Das geladene Protokoll fehlt in der Fahrzeughistorie");
    case HistoryProblem::NotArchived:
        return tr("Das Protokoll ist nicht im Archiv");
    case HistoryProblem::NoCurrentProtocol:
        return tr("Die Fahrzeughistorie hat kein laufendes Protokoll");
    case HistoryProblem::CarNotRemoved:
        return tr("Das Fahrzeug ist nicht mehr entfernt");
    case HistoryProblem::Failed:
        // Leaves the switch for the general sentence below, which carries the error's own detail
        // in brackets.
        break;
    }
    return tr("Die Fahrzeughistorie kann nicht geschrieben werden (%1)")
        .arg(error.detail.trimmed());
}

QString HistoryWords::failureText(const HistoryError &error)
{
    return problemText(error)
        + tr(
            ". Die Zeiten werden weiter gemessen und wie bisher in der Sicherungsdatei gesichert.");
}

QString HistoryWords::archivedText(int cars)
{
    // One car needs the singular in German; 0 takes the plural form, like any other number.
    return cars == 1 ? tr("Protokoll mit 1 Fahrzeug archiviert")
                     : tr("Protokoll mit %1 Fahrzeugen archiviert").arg(cars);
}

QString HistoryWords::reopenedText(const QDate &day, int archivedCars)
{
    // The German locale and the fixed pattern keep the date the same on every system: 5 March 2024
    // reads 05.03.2024.
    const QString reopened
        = tr("Protokoll vom %1 wiederhergestellt")
              .arg(QLocale(QLocale::German).toString(day, QStringLiteral("dd.MM.yyyy")));
    // With 3 cars archived the text is "Protokoll mit 3 Fahrzeugen archiviert, Protokoll vom
    // 05.03.2024 wiederhergestellt"; with 0 only the second half remains.
    return archivedCars > 0 ? archivedText(archivedCars) + QStringLiteral(", ") + reopened
                            : reopened;
}
