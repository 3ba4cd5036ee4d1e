// Layout of a layer's sublayers on demand: asking whether layout is
// pending, laying out what asked, a layer's own layout (layout manager,
// delegate, "onLayout" action), the autoresizing of sublayers when a
// layer's bounds change, the preferred frame size, and the scrolling
// requests that layers pass up the tree until a scroll layer answers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helvin/DXGeometry.h"

class LVLayer;
void LVLayerRelease(LVLayer* layer);
class MRClass;
namespace LV {
struct Transaction;
}

// Registers the layout and scrolling methods of the layer class (called by
// its class builder).
void LVLayerAddLayoutMethods(MRClass* cls);

// Whether the layer itself asked for layout in the thread's transaction
// (opening one when none is open).
bool LVLayerNeedsLayout(LVLayer* layer);
// Lays out, from the highest ancestor with a descendant asking for layout,
// every layer that asked. Nothing for a copy.
void LVLayerLayoutIfNeededFromLayer(LVLayer* layer);

// The layout pass over a tree: while the root's word asks for layout here
// or below, sends "layoutSublayers" to every layer that asked, each before
// its descendants, outside the layer lock.
void LVLayerLayoutIfNeeded(LVLayer* root, LV::Transaction* t);
// Appends (retained) the layers of the tree whose words have selfBit to
// out, each after its descendants and earlier siblings first, so that out
// read from the back has every layer before its descendants. Walks
// only where belowBit says something below asked. Clears both bits from
// the persistent flags and the words on the way and ORs markBit into every
// word that had either. Under the layer lock.
void LVLayerCollectLayers_(LVLayer* layer, LV::Transaction* t, uint64_t selfBit, uint64_t belowBit, uint64_t markBit,
                           std::vector<LVLayer*>* out);

// Hands each collected layer to fn in turn, first to last, releasing it
// afterwards; when fn raises, the layers not yet handed are released too
// before the exception goes on.
template <class Fn>
void LVLayerSendCollected(const std::vector<LVLayer*>& layers, Fn fn) {
  size_t next = 0;
  try {
    while (next < layers.size()) {
      LVLayer* layer = layers[next++];
      try {
        fn(layer);
      } catch (...) {
        LVLayerRelease(layer);
        throw;
      }
      LVLayerRelease(layer);
    }
  } catch (...) {
    for (; next < layers.size(); ++next) LVLayerRelease(layers[next]);
    throw;
  }
}

// The layer's own layout: the layout manager, else the delegate, else the
// layer's "onLayout" action.
void LVLayerLayoutSublayers(LVLayer* layer);

// "resizeWithOldSuperlayerSize:" to each sublayer (last first), then to the
// mask.
void LVLayerResizeSublayers(LVLayer* layer, DXSize oldSize);
// Moves and sizes the layer within its superlayer by its autoresizing mask
// after the superlayer's size changed from oldSize.
void LVLayerResizeWithOldSuperlayerSize(LVLayer* layer, DXSize oldSize);
// The share of the change of the superlayer's size that one flexible
// margin of an axis takes, by the axis's three mask bits (1 minimum
// margin, 2 size, 4 maximum margin).
double LVLayerAutoresizingShare(uint32_t axisBits);

// The layout manager's preferred size (else the bounds size) through the
// frame transform, rounded up.
DXSize LVLayerPreferredFrameSize(LVLayer* layer);
// Whether layers of the class answer preferredFrameSize with the layer
// class's own method, LVLayerPreferredFrameSize.
bool LVLayerClassHasRootPreferredFrameSize(const MRClass* cls);
