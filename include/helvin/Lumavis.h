#ifndef HELVIN_LUMAVIS_H
#define HELVIN_LUMAVIS_H

/* Umbrella header of the toolkit and layer side: every public header of the
   side (the LV headers, the base objects' C interface and the zone
   allocator). */

#include "helvin/Version.h"
#include "helvin/DXGeometry.h"
#include "helvin/Boquel.h"
#include "helvin/HelvinZone.h"
#include "helvin/LVAnimation.h"
#include "helvin/LVAtom.h"
#include "helvin/LVBQ.h"
#include "helvin/LVBQLVMLParser.h"
#include "helvin/LVDebug.h"
#include "helvin/LVLayerKinds.h"
#include "helvin/LVMediaTime.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderDX.h"
#include "helvin/LVRenderNotification.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderServer.h"
#include "helvin/LVRenderUpdate.h"
#include "helvin/LVTransaction.h"
#include "helvin/LVTransform3D.h"
#include "helvin/LVTransform3DFunctions.h"
#include "helvin/LVValueType.h"

#endif
