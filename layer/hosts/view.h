// LVView: a layer tree on a window of the window server. The view makes a
// context for the tree and, whenever the tree changes, runs a frame update
// and composites it into the window's surface, timed by the display's
// shared display link, or at once when asked to draw. This platform draws
// views through the software rasteriser into a locked device.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/Boquel.h"
#include "helvin/LVBQ.h"
#include "helvin/HelvinExport.h"
#include "platform/dizuzi/server/window_server.h"

class DXColorSpace;
class LVContext;
class LVLayer;

extern "C" {

typedef struct __LVView *LVViewRef;

// View flags.
enum : uint32_t {
  kLVViewOpaque = 0x1,
  kLVViewNoGPU = 0x4,
  kLVViewNoVSync = 0x10,
  kLVViewRemoteContext = 0x20,
  kLVViewLayerSurface = 0x40,
  kLVViewRendererFeature200 = 0x80,
  kLVViewDeviceDependentFilters = 0x100,
  kLVViewPixelFormatVariant = 0x200,
  kLVViewSoftware = 0x80000000u,
};

HELVIN_EXPORT BQTypeID LVViewGetTypeID(void);
HELVIN_EXPORT LVViewRef LVViewCreate(void);
HELVIN_EXPORT void LVViewUpdate(LVViewRef view, DXSConnectionID connection, DXSWindowID window, DXSSurfaceID surface,
                  int32_t origin_x, int32_t origin_y, DXRect rect, uint32_t flags);
HELVIN_EXPORT void LVViewSetLayer(LVViewRef view, LVLayer *layer);
LVLayer *LVViewGetLayer(LVViewRef view);
LVContext *LVViewGetContext(LVViewRef view);
DXColorSpace *LVViewGetColorSpace(LVViewRef view);
HELVIN_EXPORT void LVViewSetColorSpace(LVViewRef view, DXColorSpace *space);
HELVIN_EXPORT void LVViewSetRendererFeatures(LVViewRef view, uint32_t features);
HELVIN_EXPORT uint32_t LVViewGetRendererFeatures(LVViewRef view);
HELVIN_EXPORT void LVViewSetGlobalFlags(uint32_t flags);
HELVIN_EXPORT uint32_t LVViewGetGlobalFlags(void);
HELVIN_EXPORT void LVViewInvalidateRect(LVViewRef view, DXRect rect);
// Draws now, or leaves the draw to the display link and waits for it (at
// most 5 refresh periods), or defers the wait to LVViewEndDraw.
HELVIN_EXPORT void LVViewDraw(LVViewRef view, const void *timestamp, double time);
HELVIN_EXPORT void LVViewBeginDraw(void);
HELVIN_EXPORT void LVViewEndDraw(bool wait);
HELVIN_EXPORT void LVViewDestroy(LVViewRef view);
HELVIN_EXPORT void LVViewSetCallbacks(const void *callbacks);

// The same view over a base-library context and layer tree (committed by
// LVBQContextFlush).
HELVIN_EXPORT LVViewRef LVBQViewCreate(void);
HELVIN_EXPORT void LVBQViewSetLayer(LVViewRef view, LVBQLayerRef layer);
HELVIN_EXPORT LVBQLayerRef LVBQViewGetLayer(LVViewRef view);
HELVIN_EXPORT LVBQContextRef LVBQViewGetContext(LVViewRef view);

// For tests: the view's seed, its device (null when none) and how many
// frames the display link drew.
HELVIN_EXPORT uint32_t LVViewTestGetSeed(LVViewRef view);
HELVIN_EXPORT DXSDeviceRef LVViewTestGetDevice(LVViewRef view);
HELVIN_EXPORT uint32_t LVViewTestGetFrameCounter(LVViewRef view);
// For tests: the drawing states views share, and the collection of idle
// ones as a frame at the media time would run it.
HELVIN_EXPORT int LVViewTestGetStateCount(void);
HELVIN_EXPORT void LVViewTestCollectStates(double time);
}
