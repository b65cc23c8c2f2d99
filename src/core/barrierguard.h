#pragma once

#include "barrierdecoder.h"
#include "lanemodel.h"
#include "tick.h"

#include <QDateTime>
#include <QList>

#include <deque>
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
// blocked barrier from making cars. A line is on while something stands in its barrier; an
// interruption (the line on) shorter than the barrier's set time is taken out of the words, one
// that lasts it stays. Until an interruption is known to last, the words from its start on wait,
// those of the other line too, so that the decoder gets the words of a barrier that never
// flickered, in the order they came, each with the moment it came: the lane applies a word that
// waited at its moment (see HeldTicks), so neither a car's times nor the order of the two
// barriers' changes differ from the road's. What waiting costs is the display: while an
// interruption is held, the lane learns of it, and of what follows, up to the set time late.
// Off (both times 0), every word passes as it came, when it came, so the decoding is the one
// without a guard.
class BarrierGuard
{
public:
    // A word for the decoder and the moment it came; held when it waited for an interruption.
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
    // An interruption held at the change is measured against the new time.
    void setSettings(const BarrierGuardSettings &settings);

    // The word the port reports at `now`: the words that may go to the decoder now, oldest first,
    // this one among them unless it waits. With the guard on, a word the decoder would find
    // unchanged is left out.
    std::vector<Release> lineWord(quint32 word, Tick now);
    // The words that may go to the decoder by `now`, the interruptions that lasted their time
    // having been decided.
    std::vector<Release> releaseDue(Tick now);
    // When the next held interruption will have lasted its time, if one is held.
    std::optional<Tick> nextDue() const;
    // The port closed: a held interruption is no car, and the words waiting for it are dropped; a
    // line still on when the port opens again is measured from then.
    void forgetHeld();

private:
    struct Line
    {
        quint32 bit;
        DurationMs hold = 0;
        // The line's level in the last word from the port.
        bool on = false;
        // The start of an interruption not yet known to last.
        std::optional<Tick> heldSince;
    };
    struct Waiting
    {
        quint32 word;
        Tick at;
    };
    // Takes the interruption out of the waiting words: it was too short.
    void drop(Line &line);
    void decideDue(Tick now);
    void passWaiting(Tick now, std::vector<Release> &out);
    std::optional<Tick> dueOf(const Line &line) const;

    BarrierGuardSettings m_settings;
    quint32 m_lastPassed = BarrierDecoder::kInitialStatus;
    Line m_lines[2] { { BarrierDecoder::kDsrOn }, { BarrierDecoder::kCtsOn } };
    std::deque<Waiting> m_waiting;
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
