// Image providers, the client side: a large image supplied in tiles at
// several levels of detail, drawn on request. The render side signals
// which tiles it lacks; worker threads ask it which tile is needed next,
// call the provider's draw callback, and the tile travels with the next
// commit.
#pragma once

#include <cstdint>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "render/objects/object.h"

class LVLayer;
class MRObject;

typedef struct LZAreraProviderObject *LZAreraProviderRef;

// (provider, level, tile x, tile y, seed, info).
typedef void (*LZAreraProviderCallback)(LZAreraProviderRef provider, int32_t level, int32_t tile_x, int32_t tile_y,
                                        uint32_t seed, void *info);

extern "C" {
HELVIN_EXPORT BQTypeID LZAreraProviderGetTypeID(void);
// Flags: bit 0 opaque, bit 1 the callback runs on the main thread. Null
// for a zero image or tile side.
HELVIN_EXPORT LZAreraProviderRef LZAreraProviderCreate(uint32_t width, uint32_t height, uint32_t tile_width,
                                                       uint32_t tile_height, uint32_t levels, uint32_t bias,
                                                       uint32_t flags, double fade_duration);
HELVIN_EXPORT void LZAreraProviderRelease(LZAreraProviderRef provider);
// The provider as an object (to set as a layer's contents); the other way,
// null for an object that is no provider.
HELVIN_EXPORT MRObject *LZAreraProviderGetObject(LZAreraProviderRef provider);
HELVIN_EXPORT LZAreraProviderRef LZAreraProviderFromObject(MRObject *object);
HELVIN_EXPORT uint32_t LZAreraProviderGetFlags(LZAreraProviderRef provider);
HELVIN_EXPORT uint32_t LZAreraProviderGetImageWidth(LZAreraProviderRef provider);
HELVIN_EXPORT uint32_t LZAreraProviderGetImageHeight(LZAreraProviderRef provider);
HELVIN_EXPORT uint32_t LZAreraProviderGetSubImageWidth(LZAreraProviderRef provider);
HELVIN_EXPORT uint32_t LZAreraProviderGetSubImageHeight(LZAreraProviderRef provider);
HELVIN_EXPORT uint32_t LZAreraProviderGetLODCount(LZAreraProviderRef provider);
HELVIN_EXPORT uint32_t LZAreraProviderGetLODBias(LZAreraProviderRef provider);
HELVIN_EXPORT uint32_t LZAreraProviderGetLODWidth(LZAreraProviderRef provider, int32_t level);
HELVIN_EXPORT uint32_t LZAreraProviderGetLODHeight(LZAreraProviderRef provider, int32_t level);
HELVIN_EXPORT DXSize LZAreraProviderGetLODScale(LZAreraProviderRef provider, int32_t level);
// 1 + floor(log2(min side)); 0 for a zero side.
HELVIN_EXPORT uint32_t LZAreraProviderMaxLOD(uint32_t width, uint32_t height);
HELVIN_EXPORT void LZAreraProviderSetImageSize(LZAreraProviderRef provider, uint32_t width, uint32_t height);
HELVIN_EXPORT void LZAreraProviderInvalidate(LZAreraProviderRef provider, int32_t x, int32_t y, int32_t width,
                                             int32_t height);
HELVIN_EXPORT void LZAreraProviderSetSubImage(LZAreraProviderRef provider, int32_t level, int32_t tile_x,
                                              int32_t tile_y, MRObject *image, uint32_t flags);
HELVIN_EXPORT void LZAreraProviderSetSubImageWithSeed(LZAreraProviderRef provider, int32_t level, int32_t tile_x,
                                                      int32_t tile_y, MRObject *image, uint32_t flags,
                                                      uint32_t seed);
HELVIN_EXPORT void LZAreraProviderAddLayer(LZAreraProviderRef provider, LVLayer *layer);
HELVIN_EXPORT void LZAreraProviderRemoveLayer(LZAreraProviderRef provider, LVLayer *layer);
// With null, returns only after every running callback has returned.
HELVIN_EXPORT void LZAreraProviderSetCallback(LZAreraProviderRef provider, LZAreraProviderCallback callback,
                                              void *info);
HELVIN_EXPORT void LZAreraProviderSignal(uint64_t provider_id, uint32_t flags);
// Pending tiles queued before the first commit (tests).
HELVIN_EXPORT uint32_t LZAreraProviderGetPendingCount(LZAreraProviderRef provider);
}

// The render-side provider of the context the calling thread commits, or
// null (a C++ answer beside the C functions above).
HELVIN_EXPORT Ref<LV::Render::Object> LZAreraProviderCopyRenderValue(LZAreraProviderRef provider);
