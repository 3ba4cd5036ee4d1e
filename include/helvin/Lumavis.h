#ifndef HELVIN_LUMAVIS_H
#define HELVIN_LUMAVIS_H

/* Umbrella header of the toolkit and layer side. */

#include "include/helvin/Version.h"
#include "include/helvin/DXGeometry.h"
#include "include/helvin/HelvinZone.h"
#include "include/helvin/LVAtom.h"
#include "include/helvin/LVTransform3DFunctions.h"
#include "include/helvin/LVPointRect.h"
#include "include/helvin/LVDebug.h"
#include "include/helvin/LVValueType.h"

#endif
