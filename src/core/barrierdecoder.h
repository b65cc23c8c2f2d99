#pragma once

#include "lanemodel.h"

#include <QList>

// Turns changes of the two barrier lines into lane events: DSR is the start barrier at the order
// point, CTS the stop barrier at the window. Falling edges drive on and leave; the levels, read
// again at every handled change, order and reach the window, guarded by what the lane accepts.
class BarrierDecoder
{
public:
    static constexpr quint32 kCtsOn = 0x10;
    static constexpr quint32 kDsrOn = 0x20;
    // Differs from every word a port reports and has both barrier bits clear, so the first change
    // after start is always handled and finds no falling edge.
    static constexpr quint32 kInitialStatus = 0x55550000;

    enum Algorithm { AlgOn = 0, AlgOff = 1 };

    explicit BarrierDecoder(quint32 lastModemStatus = kInitialStatus)
        : m_lastModemStatus(lastModemStatus)
    {
    }

    // The events that ran, in order.
    QList<LaneEvent> handleModemStatus(quint32 word, LaneModel &lane);

    quint32 lastModemStatus() const { return m_lastModemStatus; }
    int alg() const { return m_alg; }
    void setAlg(int alg) { m_alg = alg; }

private:
    quint32 m_lastModemStatus;
    int m_alg = AlgOn;
};
