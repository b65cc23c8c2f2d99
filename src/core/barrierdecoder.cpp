/*
 * Compares a modem-status word with the last one handled, offers the lane the events that follow
 * and returns those the lane accepted.
 */
#include "barrierdecoder.h"

QList<LaneEvent> BarrierDecoder::handleModemStatus(quint32 word, LaneModel &lane)
{
    QList<LaneEvent> ran;
    auto runIfAccepted = [&](LaneEvent e) {
        if (lane.trigger(e)) {
            ran << e;
        }
    };
    if (word == m_lastModemStatus) {
        return ran;
    }
    const bool cts = word & kCtsOn;
    const bool dsr = word & kDsrOn;
    if ((m_lastModemStatus & kCtsOn) && !cts) {
        runIfAccepted(LaneEvent::Leave);
    }
    if ((m_lastModemStatus & kDsrOn) && !dsr) {
        runIfAccepted(LaneEvent::DriveOn);
    }
    m_lastModemStatus = word;
    // With AlgOn one set bit is enough, with AlgOff two set bits block the levels: 0x30 applies
    // under AlgOn but not under AlgOff.
    const bool applyLevels = (m_alg == AlgOn && (cts || dsr)) || (m_alg == AlgOff && !(cts && dsr));
    if (applyLevels) {
        if (cts) {
            runIfAccepted(LaneEvent::ReachTill);
        }
        if (dsr) {
            runIfAccepted(LaneEvent::Order);
        }
    }
    return ran;
}
