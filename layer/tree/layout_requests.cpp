/*
 * Answers the layer class's layout, autoresizing and scrolling messages. LVLayerAddLayoutMethods
 * binds the selectors to thin wrappers, which cast self and call the functions further down or
 * pass the message to the superlayer. A layout request lives as bits in a layer's transaction
 * word: one for the layer itself, one saying that something below it asked. A pass gathers the
 * marked layers under the transaction lock, drops the lock, sends them layoutSublayers from the
 * top down, and repeats until the root's word has neither bit. Autoresizing goes by messages too,
 * so a subclass can replace the step for its own layers.
 */
#include "layer/tree/layout_requests.h"

#include <algorithm>

#include <cmath>

#include "layer/model/attr_list.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "toolkit/layer_atoms.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_geometry.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/message.h"

namespace {

MRObject* layoutManagerOf(LVLayer* layer) {
  MRObject* manager = nullptr;
  LVAttrListGet(LVLayerGetState(layer)->attributes, lv_atom::layoutManager, kLVValueRetainedPointer, &manager);
  return manager;
}

MRObject* asObject(LVLayer* layer) { return static_cast<MRObject*>(layer); }

// --- Table methods -------------------------------------------------------------

signed char needsLayoutImp(MRObject* self, MRSelector) {
  return LVLayerNeedsLayout(static_cast<LVLayer*>(self)) ? 1 : 0;
}
void layoutIfNeededImp(MRObject* self, MRSelector) { LVLayerLayoutIfNeededFromLayer(static_cast<LVLayer*>(self)); }
void layoutBelowIfNeededImp(MRObject* self, MRSelector) {
  LVLayerLayoutIfNeeded(static_cast<LVLayer*>(self), LV::Transaction::ensure());
}
signed char layoutIsActiveImp(MRObject* self, MRSelector) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return 0;
  LV::TransactionLock lock(t);
  return LVLayerLayoutIsActive(static_cast<LVLayer*>(self), t, false) ? 1 : 0;
}
void layoutSublayersImp(MRObject* self, MRSelector) { LVLayerLayoutSublayers(static_cast<LVLayer*>(self)); }
void resizeWithOldSuperlayerSizeImp(MRObject* self, MRSelector, DXSize size) {
  LVLayerResizeWithOldSuperlayerSize(static_cast<LVLayer*>(self), size);
}
DXSize preferredFrameSizeImp(MRObject* self, MRSelector) {
  return LVLayerPreferredFrameSize(static_cast<LVLayer*>(self));
}

// The scrolling requests only pass up the tree; a scroll layer answers
// them with its own methods.
DXRect visibleRectOfLayerImp(MRObject* self, MRSelector, MRObject* layer) {
  // Sent as a message and not called directly, so that a class higher up with its own method can
  // answer. The layer argument stays the one that first asked. With no superlayer left the answer
  // is that layer's whole bounds, or a zero rectangle for null.
  if (LVLayer* super = LVLayerGetSuperlayer(static_cast<LVLayer*>(self)))
    return MRSend<DXRect>(asObject(super), MR_SELECTOR("_visibleRectOfLayer:"), layer);
  return layer ? static_cast<LVLayer*>(layer)->bounds() : DXRect{};
}
DXRect visibleRectImp(MRObject* self, MRSelector) {
  return MRSend<DXRect>(self, MR_SELECTOR("_visibleRectOfLayer:"), self);
}
void scrollRectFromLayerImp(MRObject* self, MRSelector, DXRect rect, MRObject* layer) {
  // The rect goes up unconverted, together with the layer it came from. At the top of the tree the
  // request simply ends.
  if (LVLayer* super = LVLayerGetSuperlayer(static_cast<LVLayer*>(self)))
    MRSend<void>(asObject(super), MR_SELECTOR("_scrollRect:fromLayer:"), rect, layer);
}
void scrollRectToVisibleImp(MRObject* self, MRSelector, DXRect rect) {
  MRSend<void>(self, MR_SELECTOR("_scrollRect:fromLayer:"), rect, self);
}
void scrollPointFromLayerImp(MRObject* self, MRSelector, DXPoint point, MRObject* layer) {
  if (LVLayer* super = LVLayerGetSuperlayer(static_cast<LVLayer*>(self)))
    MRSend<void>(asObject(super), MR_SELECTOR("_scrollPoint:fromLayer:"), point, layer);
}
void scrollPointImp(MRObject* self, MRSelector, DXPoint point) {
  MRSend<void>(self, MR_SELECTOR("_scrollPoint:fromLayer:"), point, self);
}

}  // namespace

void LVLayerAddLayoutMethods(MRClass* cls) {
  cls->addMethod(MR_SELECTOR("needsLayout"), &needsLayoutImp);
  cls->addMethod(MR_SELECTOR("layoutIfNeeded"), &layoutIfNeededImp);
  cls->addMethod(MR_SELECTOR("layoutBelowIfNeeded"), &layoutBelowIfNeededImp);
  cls->addMethod(MR_SELECTOR("layoutIsActive"), &layoutIsActiveImp);
  cls->addMethod(MR_SELECTOR("layoutSublayers"), &layoutSublayersImp);
  cls->addMethod(MR_SELECTOR("resizeWithOldSuperlayerSize:"), &resizeWithOldSuperlayerSizeImp);
  cls->addMethod(MR_SELECTOR("preferredFrameSize"), &preferredFrameSizeImp);
  cls->addMethod(MR_SELECTOR("visibleRect"), &visibleRectImp);
  cls->addMethod(MR_SELECTOR("_visibleRectOfLayer:"), &visibleRectOfLayerImp);
  cls->addMethod(MR_SELECTOR("scrollRectToVisible:"), &scrollRectToVisibleImp);
  cls->addMethod(MR_SELECTOR("_scrollRect:fromLayer:"), &scrollRectFromLayerImp);
  cls->addMethod(MR_SELECTOR("scrollPoint:"), &scrollPointImp);
  cls->addMethod(MR_SELECTOR("_scrollPoint:fromLayer:"), &scrollPointFromLayerImp);
}

// --- Requests and the layout pass ---------------------------------------------

bool LVLayerNeedsLayout(LVLayer* layer) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return false;
  LV::TransactionLock lock(t);
  // Tests the layer's own bit; a request from a descendant, which shows here as
  // kLVWordLayoutBelow, does not count.
  return (*LVLayerTransactionFlagsLocation(layer, t) & kLVWordLayout) != 0;
}

void LVLayerLayoutIfNeededFromLayer(LVLayer* layer) {
  if (!LVLayerIsModel(layer)) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LVLayer* top = nullptr;
  {
    LV::TransactionLock lock(t);
    top = layer;
    // Climbs while the next ancestor says that something below it asked. With A over B over C and
    // a request from C, both A and B carry the below bit, so a call on C starts the pass at A. The
    // climb stops at the first ancestor without the bit, so it relies on requests being marked
    // without gaps up the tree.
    for (LVLayer* super = LVLayerGetSuperlayer(top); super; super = LVLayerGetSuperlayer(super)) {
      if (!(*LVLayerTransactionFlagsLocation(super, t) & kLVWordLayoutBelow)) break;
      top = super;
    }
    // The lock is given up before the pass, so the reference keeps top alive until the pass is
    // over. When no reference can be had there is nothing to lay out.
    top = LVLayerRetain(top);
  }
  if (!top) return;
  LVLayerLayoutIfNeeded(top, t);
  LVLayerRelease(top);
}

void LVLayerCollectLayers_(LVLayer* layer, LV::Transaction* t, uint64_t selfBit, uint64_t belowBit, uint64_t markBit,
                           std::vector<LVLayer*>* out) {
  // Comes before the early return because the persistent flags must be cleared even on a layer
  // that has no word in this transaction.
  LVLayerClearFlags(layer, uint32_t(selfBit | belowBit));
  // An untouched layer has no bits in this transaction: passed over without
  // making it a word.
  uint64_t* word = LVLayerTransactionFlagsIfTouched(layer, t);
  if (!word || !(*word & (selfBit | belowBit))) return;
  *word |= markBit;
  if (*word & belowBit) {
    *word &= ~belowBit;
    // Descendants are appended before the layer itself. If a root with sublayers A and B and mask
    // M all asked, out becomes A, B, M, root, and reversed it reads root, M, B, A.
    if (LVLayerArray* sublayers = layer->ivars.sublayers)
      for (size_t i = 0; i < sublayers->count(); ++i)
        LVLayerCollectLayers_(sublayers->layerAtIndex(i), t, selfBit, belowBit, markBit, out);
    if (LVLayer* mask = layer->ivars.mask) LVLayerCollectLayers_(mask, t, selfBit, belowBit, markBit, out);
  }
  if (*word & selfBit) {
    *word &= ~selfBit;
    if (LVLayer* retained = LVLayerRetain(layer)) out->push_back(retained);
  }
}

void LVLayerLayoutIfNeeded(LVLayer* root, LV::Transaction* t) {
  if (!root || !t) return;
  t->lock();
  // Laying out a layer can mark others, or the same one again, so the word is read afresh after
  // each round. The lock is not held while messages are sent, so an exception from layoutSublayers
  // leaves this function with nothing to unlock.
  while (*LVLayerTransactionFlagsLocation(root, t) & (kLVWordLayout | kLVWordLayoutBelow)) {
    std::vector<LVLayer*> layers;
    LVLayerCollectLayers_(root, t, kLVWordLayout, kLVWordLayoutBelow, kLVWordLaidOut, &layers);
    t->unlock();
    // Collected deepest last-sibling first; laid out in the reverse, so
    // each layer before its descendants.
    std::reverse(layers.begin(), layers.end());
    LVLayerSendCollected(layers, [](LVLayer* layer) { MRSend<void>(asObject(layer), MR_SELECTOR("layoutSublayers")); });
    t->lock();
    // Collecting left this mark on the root if it had work. It is taken off the root and off the
    // unbroken run of marked ancestors above it.
    if (*LVLayerTransactionFlagsLocation(root, t) & kLVWordLaidOut) {
      for (LVLayer* l = root; l; l = LVLayerGetSuperlayer(l)) {
        uint64_t* word = LVLayerTransactionFlagsLocation(l, t);
        if (!(*word & kLVWordLaidOut)) break;
        *word &= ~kLVWordLaidOut;
      }
    }
  }
  t->unlock();
}

void LVLayerLayoutSublayers(LVLayer* layer) {
  MRObject* self = asObject(layer);
  // A manager that lacks the method does not end the search: the delegate and then the action
  // still get their turn. Exactly one of them does the layout.
  if (MRObject* manager = layoutManagerOf(layer); manager && manager->respondsToSelector(MR_SELECTOR("layoutSublayersOfLayer:"))) {
    MRSend<void>(manager, MR_SELECTOR("layoutSublayersOfLayer:"), self);
    return;
  }
  MRObject* delegate = LVLayerGetDelegate(layer);
  const uint32_t methods = lv_state::delegateMethods(LVLayerGetState(layer));
  if (delegate && (methods & kLVDelegateLayoutSublayers)) {
    MRSend<void>(delegate, MR_SELECTOR("layoutSublayersOfLayer:"), self);
    return;
  }
  if (delegate && (methods & kLVDelegatePrivateLayoutSublayers)) {
    MRSend<void>(delegate, MR_SELECTOR("_layoutSublayersOfLayer:"), self);
    return;
  }
  static const Ref<MRString> kOnLayout = MRString::stringWithUTF8String("onLayout");
  if (MRObject* action = LVLayerActionForKey(layer, nullptr, kOnLayout.get()))
    LVLayerRunAction(action, kOnLayout.get(), layer);
}

// --- Autoresizing ----------------------------------------------------------------

double LVLayerAutoresizingShare(uint32_t axisBits) {
  // With both margins flexible they take half each; with all three bits each part takes a third.
  // One margin together with the size gives the margin two thirds and leaves one third to the
  // size.
  static const double kShare[8] = {0, 1, 1, 2.0 / 3.0, 1, 1.0 / 2.0, 2.0 / 3.0, 1.0 / 3.0};
  return kShare[axisBits & 7];
}

void LVLayerResizeSublayers(LVLayer* layer, DXSize oldSize) {
  if (LVLayerArray* sublayers = layer->ivars.sublayers) {
    // A copy, so that resizing may change the tree.
    Ref<MRArray> copy = MRArray::arrayWithArray(sublayers);
    // Counts down from the end; testing before the decrement keeps the unsigned index from
    // wrapping when the array is empty.
    for (size_t i = copy->count(); i-- > 0;)
      MRSend<void>(copy->objectAtIndex(i), MR_SELECTOR("resizeWithOldSuperlayerSize:"), oldSize);
  }
  if (LVLayer* mask = layer->ivars.mask)
    MRSend<void>(asObject(mask), MR_SELECTOR("resizeWithOldSuperlayerSize:"), oldSize);
}

namespace {

// One axis: m and M are the frame's minimum and maximum, o and n the old
// and new superlayer size.
void resizeAxis(uint32_t bits, double o, double n, double* m, double* M) {
  // Without this return a fixed axis would stretch, since the last line keeps the maximum margin
  // and moves the maximum edge with the superlayer.
  if (!(bits & 7)) return;
  // Example: bits 3, superlayer 100 to 160, frame 10 to 40. The share is 60 * 2/3 = 40, so the
  // minimum becomes 50. The maximum margin stays 60, so the maximum becomes 100, and the size
  // grows from 30 to 50.
  const double share = (n - o) * LVLayerAutoresizingShare(bits);
  if (bits & 1) *m += share;
  double maxMargin = o - *M;
  if (bits & 4) maxMargin += share;
  *M = n - maxMargin;
}

}  // namespace

void LVLayerResizeWithOldSuperlayerSize(LVLayer* layer, DXSize oldSize) {
  const uint32_t mask = layer->autoresizingMask();
  if (mask == 0) return;
  LVLayer* super = LVLayerGetSuperlayer(layer);
  if (!super) return;
  // The superlayer must already have its new bounds; oldSize is the only record of the former
  // size.
  const DXSize size = super->bounds().size;
  const DXRect f = layer->frame();
  double minX = f.origin.x, minY = f.origin.y;
  double maxX = minX + f.size.width, maxY = minY + f.size.height;
  // The low three mask bits serve the horizontal axis and the next three the vertical. A mask of
  // 18 gives 2 for both, a flexible size with fixed margins.
  resizeAxis(mask & 7, oldSize.width, size.width, &minX, &maxX);
  resizeAxis((mask >> 3) & 7, oldSize.height, size.height, &minY, &maxY);
  layer->setFrame(DXRectIntegral(DXRect{{minX, minY}, {maxX - minX, maxY - minY}}));
}

bool LVLayerClassHasRootPreferredFrameSize(const MRClass* cls) {
  const MRMethodDescription* m = cls->lookupMethod(MR_SELECTOR("preferredFrameSize"));
  // Comparing addresses works because LVLayerAddLayoutMethods registers this same function; a
  // subclass with its own method yields another address and so false.
  return m && m->imp == reinterpret_cast<MRIMP>(&preferredFrameSizeImp);
}

DXSize LVLayerPreferredFrameSize(LVLayer* layer) {
  DXSize s = layer->bounds().size;
  MRObject* manager = layoutManagerOf(layer);
  if (manager && manager->respondsToSelector(MR_SELECTOR("preferredSizeOfLayer:")))
    s = MRSend<DXSize>(manager, MR_SELECTOR("preferredSizeOfLayer:"), asObject(layer));
  const DXAffineTransform m = LVLayerFrameAffineTransform(layer);
  // Only the linear part of the transform matters for a size. A 10 by 5 layer scaled by 1.5 gives
  // 15 by 7.5, rounded up to 15 by 8.
  return DXSize{std::ceil(s.height * m.c + s.width * m.a), std::ceil(s.width * m.b + s.height * m.d)};
}
