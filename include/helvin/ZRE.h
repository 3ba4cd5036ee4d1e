#ifndef HELVIN_ZRE_H
#define HELVIN_ZRE_H

/* Umbrella header of the UI-element bundles. */

#include "include/helvin/Version.h"
#include "include/helvin/DXGeometry.h"

#endif
