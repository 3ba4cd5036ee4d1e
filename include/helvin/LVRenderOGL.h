// The compositing renderer: made over a platform OpenGL context or for
// software by a callbacks record, it composites prepared frame updates and
// keeps uploaded images, offscreen surfaces and caches between frames.
#pragma once

#include <stdint.h>

#include "helvin/HelvinExport.h"
#include "helvin/LVBQ.h"
#include "helvin/LVRenderUpdate.h"
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LVRenderOGL *LVRenderOGLRef;

// A renderer kind: makes a renderer over a backend context (and pixel
// format, may be null), or returns null.
typedef struct LVRenderOGLCallbacks {
  LVRenderOGLRef (*create)(void *gl_context, void *pixel_format);
} LVRenderOGLCallbacks;

// The OpenGL renderer over a platform OpenGL context (gl_context: a
// DXLContextObj, current whenever the renderer is used; pixel_format: its
// DXLPixelFormatObj, or null to ask the context).
HELVIN_EXPORT extern const LVRenderOGLCallbacks kLVRenderDXLCallbacks;

// The software rasteriser: composites into the bitmap given by
// LVRenderSoftwareSetDestination; its create entry takes no context.
HELVIN_EXPORT extern const LVRenderOGLCallbacks kLVRenderSoftwareCallbacks;

HELVIN_EXPORT LVRenderOGLRef LVRenderOGLNew_(const LVRenderOGLCallbacks *callbacks, void *gl_context,
                                            void *pixel_format, uint32_t feature_flags);
HELVIN_EXPORT LVRenderOGLRef LVRenderOGLNew(const LVRenderOGLCallbacks *callbacks, void *gl_context,
                                           uint32_t feature_flags);
// Purges, then deletes; null is ignored.
HELVIN_EXPORT void LVRenderOGLDestroy(LVRenderOGLRef r);
HELVIN_EXPORT void LVRenderOGLCollect(LVRenderOGLRef r, LVRenderUpdateRef update);
HELVIN_EXPORT void LVRenderOGLPurge(LVRenderOGLRef r);
HELVIN_EXPORT void LVRenderOGLSetFeatureFlags(LVRenderOGLRef r, uint32_t flags);
// The effective flags: the process-wide ones and the renderer's own.
HELVIN_EXPORT uint32_t LVRenderOGLGetFeatureFlags(LVRenderOGLRef r);
// The colour space of the renderer's output (null: none, so nothing is
// colour-matched).
HELVIN_EXPORT void LVRenderOGLSetColorSpace(LVRenderOGLRef r, DXColorSpaceRef space);
HELVIN_EXPORT void *LVRenderOGLGetGLContext(LVRenderOGLRef r);
HELVIN_EXPORT void LVRenderOGLSetGLContext(LVRenderOGLRef r, void *ctx);
// Composites the prepared frame update into the renderer's destination.
HELVIN_EXPORT void LVRenderOGLRender(LVRenderOGLRef r, LVRenderUpdateRef update);
// Simplifies the update's dirty shape to its bounding box where that costs
// little.
HELVIN_EXPORT void LVRenderOGLPrepareUpdateShape(LVRenderOGLRef r, LVRenderUpdateRef update);
HELVIN_EXPORT void LVRenderDXLSetScissorOffset(LVRenderOGLRef r, int32_t x, int32_t y);
HELVIN_EXPORT void LVRenderOGLInitializeTransitions(LVRenderOGLRef r);
// Registers the renderer's implementations of built-in layer filter types
// with the render tree (one table, for "gaussianBlur"); the render tree
// calls it when it first looks a filter type up.
HELVIN_EXPORT void LVRenderOGLInitializeFilters(void);
// False for every renderer but a software one.
HELVIN_EXPORT bool LVRenderSoftwareSetDestination(LVRenderOGLRef r, void *data, long rowbytes,
                                                  unsigned long format, void *a, long b, int c, int d,
                                                  int e, int f);

#ifdef __cplusplus
}
#endif
