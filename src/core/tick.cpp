/*
 * Reads the monotonic clock in milliseconds and keeps the low 32 bits.
 */
#include "tick.h"

#include <time.h>

Tick MonotonicTickSource::now() const
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const quint64 ms = quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u;
    return static_cast<Tick>(ms);
}
