#include "helvin/LVMediaTime.h"

#include "platform/libsystem/host_clock.h"

double LVCurrentMediaTime(void) { return sys::host_ticks_to_seconds(sys::host_time()); }
