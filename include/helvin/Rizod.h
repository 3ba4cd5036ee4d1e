#ifndef HELVIN_RIZOD_H
#define HELVIN_RIZOD_H

/* Umbrella header of the image side. */

#include "helvin/Version.h"
#include "helvin/DXGeometry.h"

#endif
