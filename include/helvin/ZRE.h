#ifndef HELVIN_ZRE_H
#define HELVIN_ZRE_H

/* Umbrella header of the UI-element bundles: every public header of the
   side (the ZRE headers; none yet). */

#include "helvin/Version.h"
#include "helvin/DXGeometry.h"

#endif
