// What layers ask of the context that shows them, and what a context tells
// every layer of its tree.
#pragma once

#include <cstdint>

#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"

class DXColorSpace;
class LVLayer;
namespace LV {
class Context;
}

// The referenced context whose local id is the context id of the root of
// the layer's tree; null when that id is 0 or the layer is not visible.
LV::Context* LVLayerRetainContext(LVLayer* layer);
// The colour space of the layer's context, else the display's RGB space.
Ref<DXColorSpace> LVLayerRetainColorSpace(LVLayer* layer);

// Sends the selector (no arguments) to every layer of the tree (the layer,
// its sublayers and masks) that responds to it, under the layer lock.
void LVLayerPerformSelector(LVLayer* layer, MRSelector selector);
// Sends "layerDidChangeDisplay:" with the display to every layer of the
// tree that responds to it, under the layer lock.
void LVLayerDisplayChanged(LVLayer* layer, uint32_t display);
