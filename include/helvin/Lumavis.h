#ifndef HELVIN_LUMAVIS_H
#define HELVIN_LUMAVIS_H

/* Umbrella header of the toolkit and layer side. */

#include "helvin/Version.h"
#include "helvin/DXGeometry.h"
#include "helvin/HelvinZone.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVDebug.h"
#include "helvin/LVValueType.h"

#endif
