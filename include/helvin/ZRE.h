#ifndef HELVIN_ZRE_H
#define HELVIN_ZRE_H

/* Umbrella header of the UI-element bundles. */

#include "helvin/Version.h"
#include "helvin/DXGeometry.h"

#endif
