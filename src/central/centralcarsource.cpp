/*
 * Fetches the cars of a day range from the central database and keeps a status text of how the
 * last call went. The settings and that text are shared between threads under one mutex, which is
 * held only to copy them, never while the server is asked. A call copies the settings, opens its
 * own connection, checks the schema version, reads the cars and stores the text at the end. An
 * empty list with an empty lastProblem() therefore means there were no cars.
 */
#include "centralcarsource.h"

#include "centralcars.h"
#include "centralconnection.h"
#include "centralschema.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

// Shared by every instance, so that two calls running at once never use the same connection name;
// only uniqueness matters, hence the relaxed order.
QAtomicInteger<quint64> connectionCounter;

} // namespace

CentralCarSource::CentralCarSource(const CentralSettings &settings)
    : m_settings(settings)
{
}

void CentralCarSource::setSettings(const CentralSettings &settings)
{
    const QMutexLocker lock(&m_mutex);
    m_settings = settings;
}

QString CentralCarSource::lastProblem() const
{
    const QMutexLocker lock(&m_mutex);
    return m_problem;
}

std::vector<CarRecord> CentralCarSource::cars(const QDate &from, const QDate &to) const
{
    CentralSettings settings;
    {
        const QMutexLocker lock(&m_mutex);
        // A change of settings during a call takes effect from the next call.
        settings = m_settings.forReport();
    }
    QString problem;
    std::vector<CarRecord> result;
    const QString name = QStringLiteral("lanetimer-central-cars-%1")
                             .arg(connectionCounter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = openCentralDatabase(settings, name);
        if (!db.isOpen()) {
            problem = centralStatusText(
                { classifyCentralError(db.lastError()), 0, 0, db.lastError().text() });
        } else {
            QString error;
            const int version = CentralSchema::version(db, &error);
            // Version 0, a database without the schema, is reported as too old as well; -1 is a
            // failed query and goes on to the last branch.
            if (version >= 0 && version < CentralSchema::kRequiredVersion) {
                problem = centralStatusText({ CentralProblem::SchemaTooOld, 0, version,
                    QString::number(CentralSchema::kRequiredVersion) });
            } else if (const auto cars = version < 0
                           ? std::nullopt
                           : fetchCentralCars(db, from, to, &error)) {
                result.assign(cars->cbegin(), cars->cend());
            } else {
                // Only the text is left here, without an SQLSTATE, so the wording alone decides
                // the class.
                problem = centralStatusText(
                    { classifyCentralError(QSqlError(QString(), error)), 0, 0, error });
            }
            db.close();
        }
    }
    // The block above has ended, so no handle is left on the connection, as removeDatabase
    // requires.
    QSqlDatabase::removeDatabase(name);
    const QMutexLocker lock(&m_mutex);
    m_problem = problem;
    return result;
}
