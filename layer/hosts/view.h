// LVView: a layer tree on a window of the window server. The view makes a
// context for the tree and, whenever the tree changes, runs a frame update
// and composites it into the window's surface, timed by the display's
// shared display link, or at once when asked to draw. This platform draws
// views through the software rasteriser into a locked device.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/Boquel.h"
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

BQTypeID LVViewGetTypeID(void);
LVViewRef LVViewCreate(void);
void LVViewUpdate(LVViewRef view, DXSConnectionID connection, DXSWindowID window, DXSSurfaceID surface,
                  int32_t origin_x, int32_t origin_y, DXRect rect, uint32_t flags);
void LVViewSetLayer(LVViewRef view, LVLayer *layer);
LVLayer *LVViewGetLayer(LVViewRef view);
LVContext *LVViewGetContext(LVViewRef view);
DXColorSpace *LVViewGetColorSpace(LVViewRef view);
void LVViewSetColorSpace(LVViewRef view, DXColorSpace *space);
void LVViewSetRendererFeatures(LVViewRef view, uint32_t features);
uint32_t LVViewGetRendererFeatures(LVViewRef view);
void LVViewSetGlobalFlags(uint32_t flags);
uint32_t LVViewGetGlobalFlags(void);
void LVViewInvalidateRect(LVViewRef view, DXRect rect);
// Draws now, or leaves the draw to the display link and waits for it (at
// most 5 refresh periods), or defers the wait to LVViewEndDraw.
void LVViewDraw(LVViewRef view, const void *timestamp, double time);
void LVViewBeginDraw(void);
void LVViewEndDraw(bool wait);
void LVViewDestroy(LVViewRef view);
void LVViewSetCallbacks(const void *callbacks);

// For tests: the view's seed, its device (null when none) and how many
// frames the display link drew.
uint32_t LVViewTestGetSeed(LVViewRef view);
DXSDeviceRef LVViewTestGetDevice(LVViewRef view);
uint32_t LVViewTestGetFrameCounter(LVViewRef view);
}
