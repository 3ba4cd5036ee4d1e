// The 2D-graphics renderer: draws a prepared frame update into a drawing
// context (backgrounds, image contents, sublayers and borders, with
// transforms, clipping to bounds and group opacity).
#pragma once

#include <stdint.h>

#include "helvin/HelvinExport.h"
#include "helvin/LVRenderUpdate.h"

#ifdef __cplusplus
class DXContext;
extern "C" {
typedef DXContext *LVRenderDXTarget;
#else
typedef struct DXContext *LVRenderDXTarget;
#endif

typedef struct LVRenderDX *LVRenderDXRef;

HELVIN_EXPORT LVRenderDXRef LVRenderDXNew(uint32_t feature_flags);
HELVIN_EXPORT void LVRenderDXRender(LVRenderDXRef renderer, LVRenderUpdateRef update, LVRenderDXTarget context);
// Null is ignored.
HELVIN_EXPORT void LVRenderDXDestroy(LVRenderDXRef renderer);
HELVIN_EXPORT uint32_t LVRenderDXGetFeatureFlags(LVRenderDXRef renderer);
HELVIN_EXPORT void LVRenderDXSetFeatureFlags(LVRenderDXRef renderer, uint32_t flags);
// The renderer keeps no caches: these do nothing.
HELVIN_EXPORT void LVRenderDXPurge(LVRenderDXRef renderer);
HELVIN_EXPORT void LVRenderDXCollect(LVRenderDXRef renderer);

#ifdef __cplusplus
}
#endif
