/*
 * Reads the host clock and converts between its ticks and seconds, so that both units describe the
 * same clock.
 */
#include "helvin/LVMediaTime.h"

#include "platform/libsystem/host_clock.h"

double LVCurrentMediaTime(void) { return sys::host_ticks_to_seconds(sys::host_time()); }

uint64_t LVCurrentHostTime(void) { return sys::host_time(); }

double LVTimeWithHostTime(uint64_t ticks) { return sys::host_ticks_to_seconds(ticks); }

uint64_t LVHostTimeWithTime(double seconds) { return sys::host_seconds_to_ticks(seconds); }
