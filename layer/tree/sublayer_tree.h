// The sublayer tree: the operations that change a layer's sublayers and
// mask, what a layer learns when it joins or leaves a tree (context id,
// visibility, flipped contents, pending work), and attaching a root layer
// to a context.
//
// Every operation checks that the layers are model layers, runs under the
// global layer lock and reports the change on the key `sublayers` (or
// `mask`) of the layer whose links change. References a tree operation
// gives up are released after the lock is dropped. A layer is never made
// its own ancestor, and an array given to setSublayers: must hold each
// layer once: both raise "LVLayerInvalid" before anything changes.
#pragma once

#include <cstddef>
#include <cstdint>

class LVLayer;
class LVLayerArray;
namespace LV {
struct Transaction;
}

// Inserts S into L at min(index, count), moving it from wherever it was.
void LVLayerInsertSublayer(LVLayer* layer, LVLayer* sublayer, size_t index);
// Detaches S from its parent P (its sublayers or its mask); S's reference
// is not released.
void LVLayerRemoveSublayer(LV::Transaction* t, LVLayer* parent, LVLayer* sublayer);
// Reconciles L's old and new sublayer arrays: layers only in the old are
// unlinked and released, layers only in the new retained and linked.
void LVLayerUpdateSublayers(LVLayer* layer, LV::Transaction* t, LVLayerArray* oldArray, LVLayerArray* newArray);
// Replaces L's mask: the old one unlinked and released, the new one
// retained, linked and stored.
void LVLayerUpdateMask(LVLayer* layer, LV::Transaction* t, LVLayer* oldMask, LVLayer* newMask);
// Flips the flipped-contents flag over the layer's subtree and mask chain,
// telling observers of "contentsAreFlipped".
void LVLayerToggleFlipped(LVLayer* layer, LV::Transaction* t);
bool LVLayerHasFlippedContents(const LVLayer* layer);
// Attaches a root layer to the context id (0 detaches it: invisible).
void LVLayerSetVisible(LVLayer* layer, uint32_t contextId);
