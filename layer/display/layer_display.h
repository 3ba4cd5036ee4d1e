// Layer display: asking for display, displaying (the delegate's
// "displayLayer:", or drawing into a backing store or a one-off image
// through "drawInContext:"), the layer being drawn, and what the contents
// do when the layer's colour space changes.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/server/region.h"

class LVLayer;
class MRClass;

// The largest width and height a layer's own drawing may have; a larger
// layer gets no contents.
inline constexpr double kLVLayerMaxDisplaySize = 16384;

// Registers the display methods with the layer class's method table.
void LVLayerAddDisplayMethods(MRClass* cls);

// Stores the time that drawing is for in the calling thread's transaction
// and returns the one before (0: none).
double LVLayerSetTimeBeingDrawnFor(LVLayer* layer, double time);
// The layer to draw: the layer itself, or, for a layer whose drawing
// depends on its animations, its state at the time being drawn for. A new
// reference.
Ref<LVLayer> LVLayerGetLayerBeingDrawn(LVLayer* layer);
// Flips the context for flipped contents (when flip is set), moves the
// bounds origin to the context's origin, then lets the layer kind prepare
// it ("_prepareContext:").
void LVLayerPrepareContextForDrawing(LVLayer* layer, DXContextRef context, bool flip);
// For backing-store contents, a copy of the store's update region (the
// caller releases it); else null.
DXSRegionRef LVLayerCopyRegionBeingDrawn(LVLayer* layer);
// "setContentsChanged" now when the calling thread has a transaction open,
// else on the main thread without waiting.
void LVLayerSetContentsChangedInTransaction(LVLayer* layer);

// The default drawing ("_display"): into a backing store above 1023
// pixels, else into a one-off image.
void LVLayerDisplayDefault(LVLayer* layer);
// "drawInContext:" sent to the layer (so that kinds and application
// classes that define it draw).
void LVLayerSendDrawInContext(LVLayer* layer, DXContextRef context);
// Installs what backing stores need of the layer side (once).
void LVLayerInstallBackingStoreHooks();
