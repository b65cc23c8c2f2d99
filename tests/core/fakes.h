#pragma once

#include "core/tick.h"

// A tick source that only moves when told to.
class FakeTicks final : public TickSource
{
public:
    explicit FakeTicks(Tick start = 1000)
        : m_now(start)
    {
    }
    Tick now() const override { return m_now; }
    void set(Tick t) { m_now = t; }
    void advance(DurationMs ms) { m_now += Tick(ms); }

private:
    Tick m_now;
};
