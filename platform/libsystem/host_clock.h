// The host clock: a monotonic tick count and the time base that converts
// ticks to nanoseconds (nanoseconds = ticks × numer / denom).
//
// On Linux the ticks are CLOCK_MONOTONIC nanoseconds, so the time base is
// 1/1. Callers still go through the ratio so that they stay correct for a
// clock whose ticks are not nanoseconds.
#pragma once

#include <cstdint>

namespace sys {

struct Timebase {
  uint32_t numer;
  uint32_t denom;
};

// Ticks since an arbitrary fixed point (the machine's boot); never decreases.
uint64_t host_time();

// Fills the time base; returns false (leaving it untouched) on failure.
bool host_timebase(Timebase *out);

// Ticks converted to seconds and back, through the time base.
double host_ticks_to_seconds(uint64_t ticks);
uint64_t host_seconds_to_ticks(double seconds);

}  // namespace sys
