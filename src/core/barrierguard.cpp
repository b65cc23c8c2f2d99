#include "barrierguard.h"

void BarrierGuard::setSettings(const BarrierGuardSettings &settings)
{
    m_settings = settings;
    m_lines[0].hold = settings.orderMs;
    m_lines[1].hold = settings.windowMs;
}

quint32 BarrierGuard::passedWord() const
{
    quint32 word = m_word & ~(BarrierDecoder::kDsrOn | BarrierDecoder::kCtsOn);
    for (const Line &line : m_lines) {
        if (line.passed) {
            word |= line.bit;
        }
    }
    return word;
}

std::vector<BarrierGuard::Release> BarrierGuard::lineWord(quint32 word, Tick now)
{
    if (m_settings.isOff()) {
        m_word = word;
        m_lastPassed = word;
        for (Line &line : m_lines) {
            line.on = line.passed = (word & line.bit) != 0;
            line.heldSince.reset();
        }
        return { { word, now, false } };
    }
    // What had lasted its time before this change happened first.
    std::vector<Release> out = releaseDue(now);
    m_word = word;
    for (Line &line : m_lines) {
        const bool on = (word & line.bit) != 0;
        if (!on) {
            // Too short to be a car, or the car that was let through has gone.
            line.heldSince.reset();
            line.passed = false;
        } else if (!line.passed && !line.heldSince) {
            if (line.hold <= 0) {
                line.passed = true;
            } else if (!line.on) {
                line.heldSince = now;
            }
        }
        line.on = on;
    }
    const quint32 passed = passedWord();
    if (passed != m_lastPassed) {
        m_lastPassed = passed;
        out.push_back({ passed, now, false });
    }
    return out;
}

std::optional<Tick> BarrierGuard::dueOf(const Line &line) const
{
    if (!line.heldSince) {
        return std::nullopt;
    }
    return *line.heldSince + Tick(qMax(0, line.hold));
}

std::vector<BarrierGuard::Release> BarrierGuard::releaseDue(Tick now)
{
    std::vector<Release> out;
    for (;;) {
        // The one that lasted its time first goes first, whenever this is called.
        Line *next = nullptr;
        for (Line &line : m_lines) {
            const std::optional<Tick> due = dueOf(line);
            if (due && DurationBetween(*due, now) >= 0
                && (!next || DurationBetween(*due, *dueOf(*next)) > 0)) {
                next = &line;
            }
        }
        if (!next) {
            return out;
        }
        release(*next, out);
    }
}

void BarrierGuard::release(Line &line, std::vector<Release> &out)
{
    const Tick at = *line.heldSince;
    line.heldSince.reset();
    line.passed = true;
    const quint32 passed = passedWord();
    if (passed != m_lastPassed) {
        m_lastPassed = passed;
        out.push_back({ passed, at, true });
    }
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
            line.on = false;
        }
    }
}

LaneModel::WallClock HeldTicks::backdating(LaneModel::WallClock clock) const
{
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
