/*
 * Opens connections to the central database and turns errors from it into a CentralProblem and the
 * German text of the status line. A failed open or query goes through classifyCentralError, and
 * the caller puts the result into a CentralStatus, which centralStatusText renders. Errors that
 * concern a car's values take another path: isRefusedCar recognises them by SQLSTATE and
 * refusedCarText words the reason, which is shown behind the status. Apart from the list of
 * connections that Qt keeps by name, nothing is remembered between calls.
 */
#include "centralconnection.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

bool CentralStatus::operator==(const CentralStatus &o) const
{
    // A field added to CentralStatus has to be compared here too, or two statuses that differ only
    // in it count as equal.
    return problem == o.problem && pending == o.pending && schemaVersion == o.schemaVersion
        && detail == o.detail && refused == o.refused && refusedReason == o.refusedReason;
}

bool isRefusedCar(const QSqlError &error)
{
    // Class 22: data exception (our checks, a value out of range, text the server cannot
    // take); 23: a constraint; 54: a value too large.
    const QString code = error.nativeErrorCode();
    // The schema's own checks land here: check_cars raises 22008 for a day and 22023 for values. A
    // login not named for the site gets 42501, which is no fault of a car and does not match.
    return code.startsWith(QLatin1String("22")) || code.startsWith(QLatin1String("23"))
        || code.startsWith(QLatin1String("54"));
}

QString refusedCarText(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // The code of datetime_field_overflow, which check_cars raises for a day outside
    // accepted_days.
    if (code == QLatin1String("22008")) {
        return QStringLiteral("Tag außerhalb des angenommenen Zeitraums");
    }
    if (code == QLatin1String("22023")) {
        return QStringLiteral("unmögliche Werte");
    }
    // Only the first line is kept, because the server may add lines of detail or context below the
    // message.
    return error.databaseText().trimmed().section(QLatin1Char('\n'), 0, 0);
}

namespace {

QString waitingText(int pending)
{
    return pending == 1 ? QStringLiteral("1 Fahrzeug wartet")
                        : QStringLiteral("%1 Fahrzeuge warten").arg(pending);
}

QString firstLine(const QString &text)
{
    return text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The certificate file a libpq message names in quotes ("…" in English, »…« in German); the
// server's name is quoted before it.
QString quotedFile(const QString &text)
{
    // Compiled once, on first use. From a message ending in: root certificate file "ca.crt" does
    // not exist, it captures ca.crt.
    static const QRegularExpression quoted(QStringLiteral(
        "(?:certificate file|Zertifikat-?Datei)\\s*[\"»]([^\"«]+)[\"«]"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = quoted.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

namespace {

// The status without the refused cars. The cases that break share the ending below, which adds the
// waiting cars; NotConfigured and None return their complete text at once.
QString problemText(const CentralStatus &status)
{
    QString problem;
    switch (status.problem) {
    case CentralProblem::NotConfigured:
        return QString();
    case CentralProblem::None:
        return status.pending > 0 ? QStringLiteral("Zentrale: ") + waitingText(status.pending)
                                  : QStringLiteral("Zentrale: verbunden");
    case CentralProblem::Unreachable:
        problem = QStringLiteral("Server nicht erreichbar");
        break;
    case CentralProblem::PasswordRefused:
        problem = QStringLiteral("Passwort abgelehnt");
        break;
    case CentralProblem::AccessDenied:
        problem = QStringLiteral("Zugriff verweigert");
        break;
    case CentralProblem::SchemaTooOld:
        // For this problem, detail holds the required version as text, not a server message;
        // whoever builds the status must fill it that way.
        problem = QStringLiteral("Datenbankschema zu alt (Version %1, benötigt %2)")
                      .arg(status.schemaVersion)
                      .arg(status.detail);
        break;
    case CentralProblem::TlsUnavailable:
        problem = QStringLiteral("Server bietet keine Verschlüsselung (TLS) an");
        break;
    case CentralProblem::CertificateRejected:
        problem = QStringLiteral("Zertifikat des Servers nicht bestätigt");
        break;
    case CentralProblem::CaCertificateMissing:
        problem = QStringLiteral("CA-Zertifikat nicht lesbar");
        if (const QString file = quotedFile(status.detail); !file.isEmpty()) {
            problem += QStringLiteral(" (%1)").arg(file);
        }
        break;
    case CentralProblem::LaneTaken:
        problem = QStringLiteral("Linie gehört einer anderen Installation");
        break;
    case CentralProblem::Failed:
        problem = QStringLiteral("Fehler: ") + firstLine(status.detail);
        break;
    }
    // Unreachable with one car pending gives "Zentrale: Server nicht erreichbar, 1 Fahrzeug
    // wartet".
    if (status.pending > 0) {
        problem += QStringLiteral(", ") + waitingText(status.pending);
    }
    return QStringLiteral("Zentrale: ") + problem;
}

} // namespace

QString centralStatusText(const CentralStatus &status)
{
    QString text = problemText(status);
    // An empty text means the centre is not configured, and it stays empty even if refused cars
    // are on record.
    if (status.refused > 0 && !text.isEmpty()) {
        text += status.refused == 1
            ? QStringLiteral("; 1 Fahrzeug abgelehnt (%1)").arg(status.refusedReason)
            : QStringLiteral("; %1 Fahrzeuge abgelehnt (%2)")
                  .arg(status.refused)
                  .arg(status.refusedReason);
    }
    return text;
}

// The first match wins, so the order of the tests is part of the rule: specific causes come before
// the general connection words, which may surround them in the same message. Case is ignored in
// the text, not in the codes.
CentralProblem classifyCentralError(const QSqlError &error)
{
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    const QString code = error.nativeErrorCode();
    const auto has = [&text](const char *part) {
        return text.contains(QLatin1String(part), Qt::CaseInsensitive);
    };
    // TLS first: libpq reports each of these inside "connection to server … failed".
    if (has("does not support SSL") || has("unterstützt kein SSL")) {
        return CentralProblem::TlsUnavailable;
    }
    // Has to precede the Unreachable test, which would match the "connection to server" around it.
    if (has("root certificate file") || has("Root-Zertifikat")) {
        return CentralProblem::CaCertificateMissing;
    }
    if (has("certificate verify failed") || has("does not match host name")
        || has("stimmt nicht mit dem Hostnamen") || has("certificate not yet valid")
        || has("certificate has expired")) {
        return CentralProblem::CertificateRejected;
    }
    // SQLSTATE 28P01, or the words libpq and the server use when no code comes along.
    if (code == QLatin1String("28P01") || has("password authentication failed")
        || has("no password supplied") || has("Passwort-Authentifizierung")
        || has("kein Passwort angegeben")) {
        return CentralProblem::PasswordRefused;
    }
    // 28P01 also begins with 28, so the password test has to come first. 42501 is a missing
    // privilege and 3D000 an unknown database.
    if (code.startsWith(QLatin1String("28")) || code == QLatin1String("42501")
        || code == QLatin1String("3D000") || has("permission denied") || has("keine Berechtigung")
        || ((has("database") || has("role") || has("Datenbank") || has("Rolle"))
            && (has("does not exist") || has("existiert nicht")))) {
        return CentralProblem::AccessDenied;
    }
    // Class 08 is a connection exception; 57P covers a server shutting down or starting. A
    // statement cancelled by its timeout has 57014 and does not match the prefix. An error without
    // a type counts as unreachable too.
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"))
        || has("could not connect") || has("connection to server") || has("Connection refused")
        || has("server closed the connection") || has("no connection to the server")
        || has("could not translate host name") || has("timeout expired")
        || has("terminating connection") || has("Verbindung") || has("the database system is")
        || !error.isValid()) {
        return CentralProblem::Unreachable;
    }
    return CentralProblem::Failed;
}

QSqlDatabase openCentralDatabase(const CentralSettings &settings, const QString &connectionName)
{
    // Handles on an earlier connection of this name must be gone by now, since removing it makes
    // them unusable.
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::removeDatabase(connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(settings.host);
    db.setPort(settings.port);
    db.setDatabaseName(settings.database);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    db.setConnectOptions(settings.connectOptions());
    if (db.open()) {
        // A statement held up by a lock or a dying server must not hold the sender forever.
        QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = 30000"));
        // A site drops what the server has acknowledged from its outbox, and a migration counts
        // as applied once committed: a server set to acknowledge commits before they are written
        // would lose both, and strand every site behind a schema "too old", if it crashed.
        QSqlQuery(db).exec(QStringLiteral("SET synchronous_commit = on"));
    }
    // Returned even when opening failed; the caller tests isOpen() and finds the cause in
    // lastError().
    return db;
}
