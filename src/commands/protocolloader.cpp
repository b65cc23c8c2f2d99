/*
 * Runs a load in two steps: the work runs on its own thread and yields a function, which adopt()
 * then runs once that thread has ended. Meanwhile signals from the lane and the table keep the
 * count of rows ordered during the read, which that function receives. Either the thread's finish
 * or waitForFinished() leads to adopt().
 */
#include "protocolloader.h"

#include "core/lanemodel.h"
#include "protocol/protocoltable.h"

#include <QThread>

ProtocolLoader::ProtocolLoader(LaneModel *lane, QObject *parent)
    : QObject(parent)
    , m_lane(lane)
{
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &ProtocolLoader::updateProgress);
    connect(lane, &LaneModel::carOrdered, this, [this] {
        if (isLoading() && !m_adopting) {
            ++m_rowsOrdered;
        }
    });
    // A new day's protocol during the read keeps only the rows of the cars still in the lane.
    connect(lane->table(), &ProtocolTable::newProtocolStarting, this, [this](int carriedRows) {
        if (isLoading() && !m_adopting) {
            // With 5 cars ordered and 3 rows carried, 3 remain; with 2 ordered it stays 2, since
            // the third carried row was there before the read.
            m_rowsOrdered = qMin(m_rowsOrdered, carriedRows);
        }
    });
}

ProtocolLoader::~ProtocolLoader()
{
    abandon();
}

void ProtocolLoader::abandon()
{
    if (!m_thread) {
        return;
    }
    // The read is not interrupted, so this blocks until it ends; its result is then dropped
    // unapplied.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_apply = nullptr;
    m_progressTimer.stop();
    setProgressShown(false);
}

bool ProtocolLoader::start(Work work)
{
    if (m_thread) {
        return false;
    }
    // A load started from within an adoption continues the running one: count, start time and
    // loading state carry on.
    const bool wasLoading = m_adopting;
    if (!m_adopting) {
        m_rowsOrdered = 0;
        m_startedAt = m_clock();
    }
    const quint64 generation = ++m_generation;
    m_thread = QThread::create([this, work = std::move(work)] { m_apply = work(); });
    // The thread's finish is queued to the window thread; a load already adopted by
    // waitForFinished() must not be adopted again by it.
    connect(m_thread, &QThread::finished, this, [this, generation] { adopt(generation); });
    m_thread->start();
    if (!wasLoading) {
        m_progressTimer.start();
        emit loadingChanged(true);
    }
    return true;
}

void ProtocolLoader::adopt(quint64 generation)
{
    if (!m_thread || generation != m_generation) {
        return;
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Moved out first, because running it may start another load whose thread writes m_apply.
    const Apply apply = std::move(m_apply);
    m_apply = nullptr;
    m_adopting = true;
    if (apply) {
        apply(m_rowsOrdered);
    }
    m_adopting = false;
    // Another load was started meanwhile, so the timer and the loading state stay on for it.
    if (m_thread) {
        return;
    }
    m_progressTimer.stop();
    setProgressShown(false);
    emit loadingChanged(false);
}

void ProtocolLoader::waitForFinished()
{
    // Loops because an adoption may start a further load.
    while (m_thread) {
        adopt(m_generation);
    }
}

void ProtocolLoader::updateProgress()
{
    if (isLoading() && !m_progressShown && m_clock() - m_startedAt >= m_progressDelayMs) {
        setProgressShown(true);
    }
}

void ProtocolLoader::setProgressShown(bool shown)
{
    if (m_progressShown != shown) {
        m_progressShown = shown;
        emit progressShownChanged(shown);
    }
}
