/*
 * Filters short interruptions out of the modem-status words and releases the rest with the moment
 * they came. lineWord() queues a word after decideDue() has settled the interruptions that lasted
 * and drop() has cleared the bits of those that did not; passWaiting() then empties the queue from
 * the front until a word is blocked. HeldTicks::apply() runs the released words through the
 * decoder and sets the lane's ticks back for the held ones.
 */
#include "barrierguard.h"

void BarrierGuard::setSettings(const BarrierGuardSettings &settings)
{
    m_settings = settings;
    m_lines[0].hold = settings.orderMs;
    m_lines[1].hold = settings.windowMs;
}

std::vector<BarrierGuard::Release> BarrierGuard::lineWord(quint32 word, Tick now)
{
    std::vector<Release> out;
    if (m_settings.isOff()) {
        // What waited when the guard was switched off goes first, as it stands.
        for (Line &line : m_lines) {
            line.heldSince.reset();
            line.on = (word & line.bit) != 0;
        }
        passWaiting(now, out);
        m_lastPassed = word;
        out.push_back({ word, now, false });
        return out;
    }
    // What lasted its time before this word came is decided first.
    decideDue(now);
    // With a hold of 500, a line on at 1000 and off at 1400 is dropped; off at 1500 keeps it,
    // because decideDue() has already cleared heldSince.
    for (Line &line : m_lines) {
        const bool on = (word & line.bit) != 0;
        if (on && !line.on && line.hold > 0) {
            line.heldSince = now;
        } else if (!on && line.heldSince) {
            drop(line);
        }
        line.on = on;
    }
    m_waiting.push_back({ word, now });
    passWaiting(now, out);
    return out;
}

void BarrierGuard::drop(Line &line)
{
    // Words from before this interruption may be waiting for the other line, so they keep their
    // bit.
    for (Waiting &w : m_waiting) {
        if (DurationBetween(*line.heldSince, w.at) >= 0) {
            w.word &= ~line.bit;
        }
    }
    line.heldSince.reset();
}

std::optional<Tick> BarrierGuard::dueOf(const Line &line) const
{
    if (!line.heldSince) {
        return std::nullopt;
    }
    return *line.heldSince + Tick(qMax(0, line.hold));
}

void BarrierGuard::decideDue(Tick now)
{
    for (Line &line : m_lines) {
        const std::optional<Tick> due = dueOf(line);
        if (due && DurationBetween(*due, now) >= 0) {
            line.heldSince.reset();
        }
    }
}

void BarrierGuard::passWaiting(Tick now, std::vector<Release> &out)
{
    while (!m_waiting.empty()) {
        const Waiting w = m_waiting.front();
        for (const Line &line : m_lines) {
            // It came while, or after, an interruption began that is not decided yet.
            if (line.heldSince && DurationBetween(*line.heldSince, w.at) >= 0) {
                return;
            }
        }
        m_waiting.pop_front();
        // Once a short interruption is taken out, its words can equal the last one passed: 0x00,
        // 0x20, 0x00 shrinks to the first 0x00.
        if (w.word != m_lastPassed) {
            m_lastPassed = w.word;
            out.push_back({ w.word, w.at, w.at != now });
        }
    }
}

std::vector<BarrierGuard::Release> BarrierGuard::releaseDue(Tick now)
{
    std::vector<Release> out;
    decideDue(now);
    passWaiting(now, out);
    return out;
}

std::optional<Tick> BarrierGuard::nextDue() const
{
    std::optional<Tick> first;
    for (const Line &line : m_lines) {
        const std::optional<Tick> due = dueOf(line);
        if (due && (!first || DurationBetween(*due, *first) > 0)) {
            first = due;
        }
    }
    return first;
}

void BarrierGuard::forgetHeld()
{
    for (Line &line : m_lines) {
        if (line.heldSince) {
            line.heldSince.reset();
            // If the line stayed marked as on, a bit still set in the next word would not count as
            // a new start and no hold would begin.
            line.on = false;
        }
    }
    m_waiting.clear();
}

LaneModel::WallClock HeldTicks::backdating(LaneModel::WallClock clock) const
{
    // The lag is read at each call, not here, and the returned clock must not outlive this object,
    // whose pointer it keeps.
    return [this, clock = std::move(clock)] { return clock().addMSecs(-lag()); };
}

QList<LaneEvent> HeldTicks::apply(
    const std::vector<BarrierGuard::Release> &words, BarrierDecoder &decoder, LaneModel &lane)
{
    QList<LaneEvent> ran;
    for (const BarrierGuard::Release &word : words) {
        if (word.held) {
            m_at = word.at;
        }
        ran += decoder.handleModemStatus(word.word, lane);
        m_at.reset();
    }
    return ran;
}
