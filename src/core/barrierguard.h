#pragma once

#include "barrierdecoder.h"
#include "lanemodel.h"
#include "tick.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <vector>

// How long each barrier must stay interrupted before the interruption is a car; 0: at once.
struct BarrierGuardSettings
{
    // The start barrier at the order point (DSR), "Mindestunterbrechung Bestellung".
    DurationMs orderMs = 0;
    // The stop barrier at the window (CTS), "Mindestunterbrechung Kasse".
    DurationMs windowMs = 0;

    bool isOff() const { return orderMs <= 0 && windowMs <= 0; }
    bool operator==(const BarrierGuardSettings &o) const
    {
        return orderMs == o.orderMs && windowMs == o.windowMs;
    }
};

// Sits between the port's modem-status words and the decoder, and keeps a flickering or briefly
// blocked barrier from making cars. A line is on while something stands in its barrier; the
// guard holds a line's rise back until the line has stayed on for the barrier's set time, and
// drops it when the line falls sooner. A fall of a line whose rise was let through passes at
// once. Off (both times 0), every word passes as it came, when it came, so the decoding is the
// one without a guard.
//
// A rise let through late carries the moment it happened: the lane applies it at that moment
// (see HeldTicks), so a car's times do not grow by the hold. The price is that the lane may see
// a held rise after a change of the other line that happened later than it; no lane rule
// depends on that order between the two barriers within a few seconds.
class BarrierGuard
{
public:
    // A word for the decoder and the moment its change happened: in the past for a held rise,
    // the word's own moment otherwise.
    struct Release
    {
        quint32 word = 0;
        Tick at = 0;
        bool held = false;
        bool operator==(const Release &o) const
        {
            return word == o.word && at == o.at && held == o.held;
        }
    };

    BarrierGuardSettings settings() const { return m_settings; }
    // A rise held at the change is measured against the new time.
    void setSettings(const BarrierGuardSettings &settings);

    // The word the port reports at `now`: what the decoder gets, oldest first. The held rises
    // that have lasted their time by now come first, then this word as the guard lets it pass.
    // With the guard on, a word the decoder would find unchanged is left out.
    std::vector<Release> lineWord(quint32 word, Tick now);
    // The held rises that have lasted their time by `now`, oldest first.
    std::vector<Release> releaseDue(Tick now);
    // When the next held rise will have lasted its time, if one is held.
    std::optional<Tick> nextDue() const;
    // The port closed: what is held is no car; a line still on when it opens again is measured
    // from then.
    void forgetHeld();

private:
    struct Line
    {
        quint32 bit;
        DurationMs hold = 0;
        // The line's level in the last word from the port.
        bool on = false;
        // The level the decoder was given.
        bool passed = false;
        std::optional<Tick> heldSince;
    };
    quint32 passedWord() const;
    void release(Line &line, std::vector<Release> &out);
    std::optional<Tick> dueOf(const Line &line) const;

    BarrierGuardSettings m_settings;
    // The last word from the port, barrier bits included.
    quint32 m_word = BarrierDecoder::kInitialStatus;
    quint32 m_lastPassed = BarrierDecoder::kInitialStatus;
    Line m_lines[2] { { BarrierDecoder::kDsrOn }, { BarrierDecoder::kCtsOn } };
};

// The lane's tick source: another one's ticks, except while a change that happened earlier is
// applied, when it reads that change's moment, so that the car's times are those of the road.
class HeldTicks final : public TickSource
{
public:
    explicit HeldTicks(const TickSource *ticks)
        : m_ticks(ticks)
    {
    }
    Tick now() const override { return m_at ? *m_at : m_ticks->now(); }
    // How long ago the moment being applied is; 0 outside.
    DurationMs lag() const { return m_at ? DurationBetween(*m_at, m_ticks->now()) : 0; }
    // A wall clock that reads `clock` moved back by the lag, for the lane's clock times.
    LaneModel::WallClock backdating(LaneModel::WallClock clock) const;

    // Runs the guard's words through the decoder into the lane, each at its moment.
    QList<LaneEvent> apply(
        const std::vector<BarrierGuard::Release> &words, BarrierDecoder &decoder, LaneModel &lane);

private:
    const TickSource *m_ticks;
    std::optional<Tick> m_at;
};
