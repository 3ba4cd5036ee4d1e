// Read-only copies of model layers: the presentation copy (the committed
// animations applied at the transaction's time, made at most once per
// transaction and kept in the transaction's presentation table until it
// ends) and copies at a given time. Copies share the model layer's state
// record, find their model layer through the transaction's copy table and
// are never committed.
#pragma once

class LVLayer;
class LVLayerArray;
namespace LV {
struct Transaction;
}

// The model layer: the layer itself for a model layer; for a copy the one
// recorded in the transaction (the copy itself when the transaction
// recorded none); null for a layer being finalised.
LVLayer* LVLayerGetModelLayer(LVLayer* layer, LV::Transaction* t);
// Records copy -> model in the transaction's copy table.
void LVLayerSetModelLayer(LVLayer* copy, LV::Transaction* t, LVLayer* model);
// The presentation copy; null for a layer never committed.
LVLayer* LVLayerGetPresentationLayer(LVLayer* layer, LV::Transaction* t);
// The layer with its animations applied at time (converted from media time
// into the layer's time when convert is set); the layer itself when no
// animation applies. The copy is autoreleased.
LVLayer* LVLayerGetLayerAtTime(LVLayer* layer, LV::Transaction* t, double time, bool convert, bool forDrawing);
// The end of a transaction: the presentation copies are released and both
// tables emptied. Under the layer lock.
void LVLayerFreePresentationCopies(LV::Transaction* t);
// A copy being destroyed leaves the copy table.
void LVLayerForgetCopy(LVLayer* copy, LV::Transaction* t);
// The tree links of a copy: for a presentation copy the presentation copies
// of the model's superlayer, sublayers (built once, in order, leaving out
// layers never committed, and kept in the copy) and mask; for a copy at a
// time the model's own links. A copy's own parent link is always empty, so
// that walks up the tree stop at it.
LVLayer* LVLayerGetCopySuperlayer(LVLayer* copy);
LVLayerArray* LVLayerGetCopySublayers(LVLayer* copy);
LVLayer* LVLayerGetCopyMask(LVLayer* copy);
// A change of the model's sublayers drops those kept in its presentation
// copy of the transaction. Under the layer lock.
void LVLayerDropPresentationSublayers(LVLayer* model, LV::Transaction* t);
