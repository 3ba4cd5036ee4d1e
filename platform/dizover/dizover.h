#ifndef HELVIN_PLATFORM_DIZOVER_DIZOVER_H
#define HELVIN_PLATFORM_DIZOVER_DIZOVER_H

// The platform's compatibility service (Dizover): whether a numbered
// compatibility fix is in force for the running program. Programs here
// are built for this library's release, so no fix is in force unless a
// test sets one.

#include "helvin/HelvinExport.h"

extern "C" {
// False for a null name and for every fix not set by the test switch.
HELVIN_EXPORT bool _MDCheckFix(const char *fix);
// For tests: puts the fix in force (or takes it out); a null name clears
// every fix.
HELVIN_EXPORT void _MDTestSetFix(const char *fix, bool in_force);
}

#endif
