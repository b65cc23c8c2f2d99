#include "forwarder.h"

#include "centralbatch.h"
#include "centralschema.h"
#include "outbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

ForwardingWorker::ForwardingWorker(
    const CentralSettings &settings, Outbox *outbox, const ForwardingTiming &timing)
    : m_settings(settings)
    , m_outbox(outbox)
    , m_timing(timing)
{
}

void ForwardingWorker::stop()
{
    m_stopRequested = true;
    wake();
}

void ForwardingWorker::wake()
{
    m_countStale = true;
    // The past may have been decided for since the sender last looked.
    m_pastQueued = false;
    const QMutexLocker lock(&m_mutex);
    m_woken = true;
    m_wakeUp.wakeAll();
}

void ForwardingWorker::pause(int ms)
{
    QMutexLocker lock(&m_mutex);
    if (!m_woken && !m_stopRequested) {
        m_wakeUp.wait(&m_mutex, QDeadlineTimer(ms));
    }
    m_woken = false;
}

void ForwardingWorker::backOff(int ms)
{
    // A new car does not cut the wait short: a busy lane would try a dead server at every car.
    // It only brings the count of waiting cars in the status up to date.
    const QDeadlineTimer deadline(ms);
    for (;;) {
        bool woken = false;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_woken && !m_stopRequested) {
                m_wakeUp.wait(&m_mutex, deadline);
            }
            woken = m_woken;
            m_woken = false;
        }
        if (m_stopRequested || (!woken && deadline.hasExpired())) {
            return;
        }
        if (woken && m_hasReported) {
            report(m_reported.problem, pendingCount(), m_reported.schemaVersion, m_reported.detail);
        }
    }
}

int ForwardingWorker::pendingCount()
{
    if (m_countStale.exchange(false)) {
        m_pending = m_outbox->pendingCount();
    }
    return m_pending;
}

void ForwardingWorker::queueWholePast()
{
    // The whole past joins before the next batch, so that the count of waiting cars holds it.
    while (!m_pastQueued && !m_stopRequested) {
        queuePast();
    }
}

void ForwardingWorker::queuePast()
{
    if (m_pastQueued) {
        return;
    }
    // A part at a time, so that a commit of the window waits for one part at most.
    const int moved = m_outbox->queuePast(m_timing.pastPart);
    if (moved > 0) {
        m_countStale = true;
    } else {
        // All in, or the history failed: the next sender (the next start) goes on from there.
        m_pastQueued = true;
    }
}

void ForwardingWorker::report(
    CentralProblem problem, int pending, int schemaVersion, const QString &detail)
{
    const CentralStatus status { problem, pending, schemaVersion, detail, m_refused,
        m_refusedReason };
    if (m_hasReported && status == m_reported) {
        return;
    }
    m_hasReported = true;
    m_reported = status;
    emit statusChanged(int(problem), pending, schemaVersion, detail, m_refused, m_refusedReason);
}

bool ForwardingWorker::connect(const QString &connectionName)
{
    QSqlDatabase db = openCentralDatabase(m_settings, connectionName);
    if (!db.isOpen()) {
        const QSqlError error = db.lastError();
        report(classifyCentralError(error), pendingCount(), 0, error.text());
        return false;
    }
    QString text;
    const int version = CentralSchema::version(db, &text);
    if (version < 0) {
        report(classifyCentralError(QSqlError(QString(), text)), pendingCount(), 0, text);
        db.close();
        return false;
    }
    m_schemaVersion = version;
    if (version < CentralSchema::kRequiredVersion) {
        report(CentralProblem::SchemaTooOld, pendingCount(), version,
            QString::number(CentralSchema::kRequiredVersion));
        db.close();
        return false;
    }
    return true;
}

ForwardingWorker::Outcome ForwardingWorker::sendOnce(
    const QString &connectionName, const std::vector<OutboxEntry> &batch, QSqlError *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // A server from before installations were named takes the cars by site and lane alone.
    const QString installation = m_outbox->installation();
    const bool named = m_schemaVersion >= CentralSchema::kInstallationVersion
        && !QUuid::fromString(installation).isNull();
    if (db.transaction()) {
        QSqlQuery query(db);
        if (named) {
            query.prepare(QStringLiteral(
                "SELECT lanetimer.ingest_cars(CAST(? AS uuid), ?, ?, CAST(? AS jsonb))"));
            query.addBindValue(installation);
        } else {
            query.prepare(QStringLiteral("SELECT lanetimer.ingest_cars(?, ?, CAST(? AS jsonb))"));
        }
        query.addBindValue(m_settings.site);
        query.addBindValue(m_settings.lane);
        query.addBindValue(QString::fromUtf8(centralBatchDocument(batch)));
        if (query.exec()) {
            // The centre notes the refused installation: the answer is committed either way.
            const bool taken = query.next() && query.value(0).toInt() < 0;
            query.finish();
            if (db.commit()) {
                return taken ? Outcome::Taken : Outcome::Sent;
            }
            *error = db.lastError();
        } else {
            *error = query.lastError();
        }
        db.rollback();
    } else {
        *error = db.lastError();
    }
    return isRefusedCar(*error) ? Outcome::Refused : Outcome::Failed;
}

bool ForwardingWorker::send(
    const QString &connectionName, const std::vector<OutboxEntry> &batch, std::vector<qint64> *done)
{
    QSqlError error;
    switch (sendOnce(connectionName, batch, &error)) {
    case Outcome::Sent:
        for (const OutboxEntry &entry : batch) {
            done->push_back(entry.id);
        }
        return true;
    case Outcome::Refused:
        if (batch.size() == 1) {
            // The car stays in the site's history; only its way to the centre ends here.
            const OutboxEntry &entry = batch.front();
            qWarning("The central database refused car %lld of %s: %s", entry.car.id,
                qPrintable(entry.car.day.toString(Qt::ISODate)), qPrintable(error.text()));
            ++m_refused;
            m_refusedReason = refusedCarText(error);
            done->push_back(entry.id);
            return true;
        } else {
            const auto middle = batch.begin() + qsizetype(batch.size() / 2);
            return send(connectionName, std::vector<OutboxEntry>(batch.begin(), middle), done)
                && send(connectionName, std::vector<OutboxEntry>(middle, batch.end()), done);
        }
    case Outcome::Taken:
        report(CentralProblem::LaneTaken, pendingCount(), 0, QString());
        return false;
    case Outcome::Failed:
        break;
    }
    report(classifyCentralError(error), pendingCount(), 0, error.text());
    QSqlDatabase::database(connectionName, false).close();
    return false;
}

void ForwardingWorker::run()
{
    const QString connectionName
        = QStringLiteral("lanetimer-central-%1").arg(quintptr(this), 0, 16);
    int retryMs = m_timing.firstRetryMs;
    const auto failed = [&] {
        backOff(retryMs);
        retryMs = qMin(retryMs * 2, m_timing.longestRetryMs);
    };
    bool connected = false;
    // Closed for want of work; opened again when there is some.
    bool resting = false;
    QElapsedTimer idle;
    while (!m_stopRequested) {
        if (!connected) {
            // Resting, nobody may wake it (a store written by another program): look.
            if (resting && m_outbox->pendingCount() == 0) {
                pause(m_timing.idlePollMs);
                continue;
            }
            resting = false;
            connected = connect(connectionName);
            if (!connected) {
                failed();
                continue;
            }
            queueWholePast();
            // Back after a failure or a rest: say how many cars are on their way now.
            if (const int pending = pendingCount(); pending > 0) {
                report(CentralProblem::None, pending, 0, QString());
            }
            idle.start();
        }
        queueWholePast();
        const std::vector<OutboxEntry> batch = m_outbox->pending(m_timing.batchSize);
        if (batch.empty()) {
            m_pending = 0;
            report(CentralProblem::None, 0, 0, QString());
            if (idle.hasExpired(m_timing.idleDisconnectMs)) {
                QSqlDatabase::database(connectionName, false).close();
                connected = false;
                resting = true;
                continue;
            }
            pause(m_timing.idlePollMs);
            continue;
        }
        if (int(batch.size()) > m_pending) {
            // Found by looking, not woken for: the count is behind.
            m_countStale = true;
        }
        // Only what the server has committed (or refused for good) leaves the outbox; should the
        // acknowledgement be lost, the batch is sent again and changes nothing at the centre.
        std::vector<qint64> ids;
        ids.reserve(batch.size());
        const bool sent = send(connectionName, batch, &ids);
        connected = sent;
        if (!ids.empty()) {
            emit batchCommitted(int(ids.size()));
            if (!m_outbox->acknowledge(ids)) {
                // Sending the batch again is harmless, but not in a tight loop.
                report(CentralProblem::Failed, pendingCount(), 0,
                    QStringLiteral("lokale Historie nicht beschreibbar"));
                failed();
                continue;
            }
            m_pending = qMax(0, m_pending - int(ids.size()));
        }
        if (!sent) {
            failed();
            continue;
        }
        idle.start();
        retryMs = m_timing.firstRetryMs;
        report(CentralProblem::None, pendingCount(), 0, QString());
    }
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    m_outbox->release();
    emit finished();
}

CentralForwarder::CentralForwarder(Outbox *outbox, const ForwardingTiming &timing, QObject *parent)
    : QObject(parent)
    , m_outbox(outbox)
    , m_timing(timing)
{
}

CentralForwarder::~CentralForwarder()
{
    stop();
}

void CentralForwarder::setSettings(const CentralSettings &settings)
{
    m_settings = settings;
    if (m_thread) {
        m_restartWhenEnded = true;
        m_worker->stop();
        return;
    }
    startSending();
}

void CentralForwarder::startSending()
{
    m_restartWhenEnded = false;
    if (!m_settings.isComplete()) {
        takeStatus(int(CentralProblem::NotConfigured), 0, 0, QString(), 0, QString());
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("central forwarding"));
    m_worker = new ForwardingWorker(m_settings, m_outbox, m_timing);
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::started, m_worker, &ForwardingWorker::run);
    // The thread ends with the sending loop, so that its end can be waited for without blocking.
    QObject::connect(
        m_worker, &ForwardingWorker::finished, m_thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(m_thread, &QThread::finished, this, [this, thread = m_thread] {
        if (thread != m_thread) {
            return;
        }
        m_thread->wait();
        dropSender();
        if (m_restartWhenEnded) {
            startSending();
        }
    });
    QObject::connect(
        m_worker, &ForwardingWorker::statusChanged, this, &CentralForwarder::takeStatus);
    QObject::connect(
        m_worker, &ForwardingWorker::batchCommitted, this, &CentralForwarder::batchCommitted);
    m_thread->start();
}

void CentralForwarder::dropSender()
{
    delete m_worker;
    delete m_thread;
    m_worker = nullptr;
    m_thread = nullptr;
}

void CentralForwarder::stop()
{
    m_restartWhenEnded = false;
    if (!m_thread) {
        return;
    }
    m_worker->stop();
    m_thread->quit();
    m_thread->wait();
    // A status the worker posted before it ended must not overwrite what comes next, and its
    // end is handled here.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    dropSender();
}

void CentralForwarder::wake()
{
    if (m_worker) {
        m_worker->wake();
    }
}

void CentralForwarder::takeStatus(int problem, int pending, int schemaVersion,
    const QString &detail, int refused, const QString &refusedReason)
{
    const CentralStatus status { CentralProblem(problem), pending, schemaVersion, detail, refused,
        refusedReason };
    if (status == m_status) {
        return;
    }
    const QString before = statusText();
    m_status = status;
    if (statusText() != before) {
        emit statusChanged(statusText());
    }
}
