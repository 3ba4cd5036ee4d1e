#ifndef HELVIN_LVMEDIATIME_H
#define HELVIN_LVMEDIATIME_H

#include <stdint.h>

#include "helvin/HelvinExport.h"

/* Media time: seconds as a double from the host clock. Animation, commit
   and update times are media times. */

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT double LVCurrentMediaTime(void);
/* The host clock in ticks, and ticks to seconds and back. Seconds that are
   not above 0 give 0 ticks; times past the tick range give the largest
   tick count. */
HELVIN_EXPORT uint64_t LVCurrentHostTime(void);
HELVIN_EXPORT double LVTimeWithHostTime(uint64_t ticks);
HELVIN_EXPORT uint64_t LVHostTimeWithTime(double seconds);

#ifdef __cplusplus
}
#endif

#endif
