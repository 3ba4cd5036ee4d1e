// Frame updates for hosts and renderers: begin an update at a media time
// for a display rectangle, add render contexts front-most first (each
// locked with LVRenderContextLock while it is added) and dirty areas, read
// what the update found, draw it, finish it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LVRenderUpdate *LVRenderUpdateRef;
typedef struct LVRenderContext *LVRenderContextRef;

// memory (may be null) holds the update's frame arena; seed is the seed of
// the newest update known to be drawn, or 0 for the one begun last.
HELVIN_EXPORT LVRenderUpdateRef LVRenderUpdateBegin(void *memory, size_t size, double time, const void *timestamp,
                                                    uint32_t seed, const DXRect *bounds);
HELVIN_EXPORT void LVRenderUpdateAddContext(LVRenderUpdateRef update, LVRenderContextRef context);
HELVIN_EXPORT void LVRenderUpdateAddRect(LVRenderUpdateRef update, const DXRect *rect);
// Regions are window-server regions.
HELVIN_EXPORT void LVRenderUpdateAddRegion(LVRenderUpdateRef update, void *region);
HELVIN_EXPORT void LVRenderUpdateSetRect(LVRenderUpdateRef update, const DXRect *rect);
HELVIN_EXPORT void LVRenderUpdateSetRegion(LVRenderUpdateRef update, void *region);
// A new region equal to the dirty area; the caller releases it.
HELVIN_EXPORT void *LVRenderUpdateCopyRegion(LVRenderUpdateRef update);
HELVIN_EXPORT DXRect LVRenderUpdateGetBounds(LVRenderUpdateRef update);
HELVIN_EXPORT double LVRenderUpdateGetTime(LVRenderUpdateRef update);
HELVIN_EXPORT double LVRenderUpdateGetNextTime(LVRenderUpdateRef update);
HELVIN_EXPORT const void *LVRenderUpdateGetTimeStamp(LVRenderUpdateRef update);
HELVIN_EXPORT uint32_t LVRenderUpdateGetSeed(LVRenderUpdateRef update);
HELVIN_EXPORT void LVRenderUpdatePrintTrees(LVRenderUpdateRef update);
// Null is ignored.
HELVIN_EXPORT void LVRenderUpdateFinish(LVRenderUpdateRef update);
// Adds one frame to the render statistics.
HELVIN_EXPORT void LVRecordFrame(double time, double area, double drawn, double uploaded);

#ifdef __cplusplus
}
#endif
