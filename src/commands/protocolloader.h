#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class LaneModel;
class QThread;

// Runs a long protocol read off the window thread while the lane goes on serving cars, and
// brings its result into the table on the window thread in one step. Cars that order during the
// read write their rows as always; the step that adopts the result learns how many rows they
// are (the last rows of the table), so that it can keep them after the rows read.
//
// While a load runs, the commands that read or change the protocol wait for it; a load that
// takes longer than progressDelay() shows its progress.
class ProtocolLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kProgressDelayMs = 500;

    // Runs on the window thread with the number of rows the lane ordered during the read.
    using Apply = std::function<void(int rowsOrderedMeanwhile)>;
    // Runs off the window thread: reads, and touches neither the table nor the lane.
    using Work = std::function<Apply()>;
    // Milliseconds on a steady clock; tests fix it.
    using Clock = std::function<qint64()>;

    explicit ProtocolLoader(LaneModel *lane, QObject *parent = nullptr);
    // A read still running is waited for and dropped.
    ~ProtocolLoader() override;

    // False (nothing started) while another load runs. An Apply may start the next load (a
    // fallback): the loader then stays busy until that one is adopted too.
    bool start(Work work);
    bool isLoading() const { return m_thread != nullptr || m_adopting; }
    // Waits for the running read and adopts it at once, and so any load it starts.
    void waitForFinished();
    // Waits for the running read and drops it: its result is never adopted.
    void abandon();

    bool progressShown() const { return m_progressShown; }
    qint64 progressDelay() const { return m_progressDelayMs; }
    void setProgressDelay(qint64 ms) { m_progressDelayMs = ms; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The progress timer's tick: shows the progress once the load has run for progressDelay().
    void updateProgress();

signals:
    void loadingChanged(bool loading);
    void progressShownChanged(bool shown);

private:
    void adopt(quint64 generation);
    void setProgressShown(bool shown);

    LaneModel *m_lane;
    QThread *m_thread = nullptr;
    quint64 m_generation = 0;
    Apply m_apply;
    int m_rowsOrdered = 0;
    bool m_adopting = false;
    qint64 m_startedAt = 0;
    qint64 m_progressDelayMs = kProgressDelayMs;
    bool m_progressShown = false;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    QTimer m_progressTimer;
};
