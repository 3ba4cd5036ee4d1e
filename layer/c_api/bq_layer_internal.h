// What the parts of the layer C API ask of each other's layers.
#pragma once

#include <cstdint>

#include "helvin/LVBQ.h"
#include "platform/runtime/ref.h"

struct LVBQLayerRecord;
class DXColorSpace;
namespace LV::Render {
class Layer;
class Timing;
}  // namespace LV::Render

// Detaches and releases the sublayers and the mask of a dying layer.
void LVBQLayerFinalizeTree(LVBQLayerRecord* record);
// The layer's own render timing, made on first use (not referenced).
LV::Render::Timing* LVBQLayerGetRenderTiming(LVBQLayerRef layer);
bool LVBQLayerMinificationFilterNeedsMipmaps(LVBQLayerRef layer);
// A render layer with the groups named in the layer's change mask.
Ref<LV::Render::Layer> LVBQLayerCopyRenderValue(LVBQLayerRef layer);
// The layer's id in commands: its address.
inline uint64_t LVBQLayerId(LVBQLayerRef layer) { return uint64_t(reinterpret_cast<uintptr_t>(layer)); }
// The colour space of a context (not retained), null for null.
DXColorSpace* LVBQContextColorSpace(LVBQContextRef context);
