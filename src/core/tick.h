#pragma once

#include <QtGlobal>

// A 32-bit millisecond counter that wraps after about 49.7 days. Every measured time is the
// difference of two readings, so the wrap does no harm as long as a car takes under 24.8 days.
using Tick = quint32;

// Signed milliseconds, always formed as the difference of two ticks.
using DurationMs = qint32;

// The one way to form a duration: modulo 2^32, read as signed.
constexpr DurationMs DurationBetween(Tick earlier, Tick later)
{
    return static_cast<DurationMs>(static_cast<quint32>(later - earlier));
}

class TickSource
{
public:
    virtual ~TickSource() = default;
    virtual Tick now() const = 0;
};

// Monotonic milliseconds since boot, truncated to 32 bits.
class MonotonicTickSource final : public TickSource
{
public:
    Tick now() const override;
};
