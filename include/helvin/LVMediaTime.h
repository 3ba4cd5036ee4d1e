#ifndef HELVIN_LVMEDIATIME_H
#define HELVIN_LVMEDIATIME_H

#include "helvin/HelvinExport.h"

/* Media time: seconds as a double from the host clock. Animation, commit
   and update times are media times. */

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT double LVCurrentMediaTime(void);

#ifdef __cplusplus
}
#endif

#endif
