#ifndef HELVIN_PLATFORM_ZANDOR_VIRTUAL_DISPLAY_H
#define HELVIN_PLATFORM_ZANDOR_VIRTUAL_DISPLAY_H

// Display timing of the main display. There is no display here: a virtual
// one refreshes every 1/60 s of CLOCK_MONOTONIC, refresh n at host time
// n × 10^9 / 60 nanoseconds, video time n × 10 in a time scale of 600.

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/zandor/zandor.h"

extern "C" {
// The number of the first refresh at or after the host time.
HELVIN_EXPORT uint64_t ZVVirtualDisplayRefreshAtOrAfter(uint64_t host_time);
// The time stamp of refresh n (host and video time, period, rate 1).
HELVIN_EXPORT ZVTimeStamp ZVVirtualDisplayTimeStamp(uint64_t refresh);
// The time stamp of the next refresh after now.
HELVIN_EXPORT ZVTimeStamp ZVVirtualDisplayNextRefresh(void);
}

#endif
