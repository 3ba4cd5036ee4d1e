#ifndef HELVIN_ZRE_H
#define HELVIN_ZRE_H

/* Umbrella header of the UI-element bundles: every public header of the
   side. */

#include "helvin/Version.h"
#include "helvin/DXGeometry.h"
#include "helvin/ZREElement.h"

#endif
