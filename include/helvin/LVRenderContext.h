// Render contexts, render objects and render images for hosts that
// composite other processes' layers next to the frame-update functions.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "helvin/HelvinExport.h"
#include "helvin/LVRenderUpdate.h"

#ifdef __cplusplus
class DXImage;
class DXColorSpace;
extern "C" {
typedef DXImage *LVRenderDXImageRef;
typedef DXColorSpace *LVRenderColorSpaceRef;
#else
typedef struct DXImage *LVRenderDXImageRef;
typedef struct DXColorSpace *LVRenderColorSpaceRef;
#endif

typedef struct LVRenderImage *LVRenderImageRef;
typedef void (*LVRenderImageReleaseFunction)(void *pixels, void *info);

// options: a base-library dictionary or null. The caller owns the result.
HELVIN_EXPORT LVRenderContextRef LVRenderContextNew(const void *options);
// The live context with the id, retained; null when none.
HELVIN_EXPORT LVRenderContextRef LVRenderContextById(uint32_t id);
HELVIN_EXPORT uint32_t LVRenderContextGetId(LVRenderContextRef context);
HELVIN_EXPORT uint32_t LVRenderContextGetServerPort(LVRenderContextRef context);
HELVIN_EXPORT const void *LVRenderContextGetOptions(LVRenderContextRef context);
HELVIN_EXPORT uint32_t LVRenderContextGetCommitSeed(LVRenderContextRef context);
// Changes when a commit moves, resizes or regroups layers or changes the
// root layer.
HELVIN_EXPORT uint32_t LVRenderContextGetGeometrySeed(LVRenderContextRef context);
HELVIN_EXPORT void LVRenderContextLock(LVRenderContextRef context);
HELVIN_EXPORT void LVRenderContextUnlock(LVRenderContextRef context);
// Window-server regions, or null when empty; the caller releases them.
HELVIN_EXPORT void *LVRenderContextCopyOpaqueRegion(LVRenderContextRef context);
HELVIN_EXPORT void *LVRenderContextCopyBoundsRegion(LVRenderContextRef context);
// The render layer under the point in the tree the last update prepared,
// or null. Flags: 1, only drawn parts count; 2, hidden layers too.
HELVIN_EXPORT void *LVRenderContextHitTest(LVRenderContextRef context, double x, double y, uint32_t flags);
HELVIN_EXPORT void LVRenderContextInvalidateRect(LVRenderContextRef context, DXRect rect);
HELVIN_EXPORT void LVRenderContextDestroy(LVRenderContextRef context);

// Any render object; null gives null and is ignored.
HELVIN_EXPORT void *LVRenderRetain(void *object);
HELVIN_EXPORT void LVRenderRelease(void *object);
HELVIN_EXPORT void LVRenderShow(void *object);
HELVIN_EXPORT void LVRenderShowStatistics(void);

HELVIN_EXPORT LVRenderImageRef LVRenderImageNew(uint32_t format, uint32_t width, uint32_t height, void *pixels,
                                                size_t rowbytes, LVRenderImageReleaseFunction release, void *info);
HELVIN_EXPORT LVRenderImageRef LVRenderImageNewMipmapped(uint32_t format, uint32_t width, uint32_t height,
                                                         uint32_t levels, LVRenderColorSpaceRef space, void *pixels,
                                                         const size_t *rowbytes,
                                                         LVRenderImageReleaseFunction release, void *info);
HELVIN_EXPORT LVRenderImageRef LVRenderImageNewWithDXImage(LVRenderDXImageRef image, LVRenderColorSpaceRef space,
                                                           bool mipmap);
// A retained image over level 0.
HELVIN_EXPORT LVRenderDXImageRef LVRenderImageCopyDXImage(LVRenderImageRef image);
HELVIN_EXPORT uint32_t LVRenderImageGetWidth(LVRenderImageRef image);
HELVIN_EXPORT uint32_t LVRenderImageGetHeight(LVRenderImageRef image);
HELVIN_EXPORT const char *LVRenderImageFormatName(uint32_t format);
HELVIN_EXPORT bool LVRenderImageIsNative(uint32_t format);
HELVIN_EXPORT bool LVRenderImageHasAlpha(uint32_t format);
HELVIN_EXPORT int LVRenderImageBitsPerComponent(uint32_t format);
HELVIN_EXPORT int LVRenderImageBitsPerPixel(uint32_t format);
HELVIN_EXPORT uint32_t LVRenderImageDXBitmapInfo(uint32_t format);

#ifdef __cplusplus
}
#endif
