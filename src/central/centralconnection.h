#pragma once

#include "centralsettings.h"

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// What stands between a site and the central database, in the order it is found out.
enum class CentralProblem {
    None,
    NotConfigured,
    Unreachable,
    PasswordRefused,
    // The server answered but this user may not do what was asked (no such database or user,
    // missing privilege).
    AccessDenied,
    SchemaTooOld,
    // TLS: the server offers none though it was required; its certificate was not signed by
    // the CA given or names another host; the CA file given cannot be read.
    TlsUnavailable,
    CertificateRejected,
    CaCertificateMissing,
    // Another installation holds this site's lane at the centre.
    LaneTaken,
    Failed,
};

// Everything the status bar says about the central database.
struct CentralStatus
{
    CentralProblem problem = CentralProblem::NotConfigured;
    int pending = 0;
    int schemaVersion = 0;
    QString detail;
    // Cars the server refused for what they hold (set aside, every other car goes on), and why
    // the last of them was refused.
    int refused = 0;
    QString refusedReason;

    bool operator==(const CentralStatus &o) const;
};

// Whether the server refused a batch for the values of a car in it (a data error), rather than
// for the connection, the login or the server's state: sending it again would fail again.
bool isRefusedCar(const QSqlError &error);
// Why a car was refused, in the user's words.
QString refusedCarText(const QSqlError &error);

QString centralStatusText(const CentralStatus &status);

// Tells a refused password from an unreachable server and the rest, from what libpq and the
// server said (English or German messages).
CentralProblem classifyCentralError(const QSqlError &error);

// Adds (or replaces) a PostgreSQL connection under `connectionName` for the calling thread and
// opens it. The connection stays registered; remove it with QSqlDatabase::removeDatabase once
// every handle is gone.
QSqlDatabase openCentralDatabase(const CentralSettings &settings, const QString &connectionName);
