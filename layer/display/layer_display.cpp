// Asking for display, displaying, the layer being drawn, invalidating
// contents and colour-space changes.

#include "layer/display/layer_display.h"

#include <cmath>

#include "layer/commit/context_layer_helpers.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "platform/boquel/runloop.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/value.h"
#include "platform/runtime/message.h"
#include "server/backing_store/backing_store.h"

namespace {

MRObject* asObject(LVLayer* layer) { return static_cast<MRObject*>(layer); }

uint32_t delegateMethods(const LVLayer* layer) { return lv_state::delegateMethods(LVLayerGetState(layer)); }

// The contents are cast only after the type check; anything else gives null. The pointer is
// borrowed, so it is good only as long as the layer keeps these contents.
LVBackingStore* backingStoreContents(const LVLayer* layer) {
  MRObject* contents = LVLayerGetState(layer)->contents;
  return LVBackingStoreIsBackingStore(contents) ? static_cast<LVBackingStore*>(contents) : nullptr;
}

// --- Method-table thunks ----------------------------------------------------

void setNeedsDisplayInRectThunk(MRObject* self, MRSelector, DXRect r) {
  static_cast<LVLayer*>(self)->setNeedsDisplayInRect(r);
}
signed char needsDisplayThunk(MRObject* self, MRSelector) { return static_cast<LVLayer*>(self)->needsDisplay(); }
void displayIfNeededThunk(MRObject* self, MRSelector) { static_cast<LVLayer*>(self)->displayIfNeeded(); }
void displayThunk(MRObject* self, MRSelector) { static_cast<LVLayer*>(self)->display(); }
// The default for "_display". The display method sends that message instead of calling the
// function, so a class can replace the drawing and keep the delegate and size checks.
void privateDisplayThunk(MRObject* self, MRSelector) { LVLayerDisplayDefault(static_cast<LVLayer*>(self)); }
void drawInContextThunk(MRObject* self, MRSelector, DXContext* context) {
  static_cast<LVLayer*>(self)->drawInContext(context);
}
void renderInContextThunk(MRObject* self, MRSelector, DXContext* context) {
  static_cast<LVLayer*>(self)->renderInContext(context);
}
// The default answer to "drawsMipmapLevels". On 0, displayIntoBackingStore adds
// kLVBackingStoreDeriveLevels for a mipmapped layer; a class that draws its own levels answers
// otherwise.
signed char noThunk(MRObject*, MRSelector) { return 0; }
// Does nothing, but must be registered, because LVLayerPrepareContextForDrawing sends
// "_prepareContext:" to whatever layer it is given.
void prepareContextThunk(MRObject*, MRSelector, DXContext*) {}
void didChangeDisplayThunk(MRObject*, MRSelector, uint32_t) {}
signed char canDisplayConcurrentlyThunk(MRObject* self, MRSelector) {
  return static_cast<LVLayer*>(self)->canDrawConcurrently() ? 1 : 0;
}
MRObject* layerBeingDrawnThunk(MRObject* self, MRSelector) {
  Ref<LVLayer> drawn = LVLayerGetLayerBeingDrawn(static_cast<LVLayer*>(self));
  // Handed out autoreleased, as a plain pointer.
  LVLayer* layer = drawn.leak();
  if (layer) layer->autorelease();
  return asObject(layer);
}
void setContentsChangedThunk(MRObject* self, MRSelector) { static_cast<LVLayer*>(self)->setContentsChanged(); }
void invalidateContentsThunk(MRObject* self, MRSelector) { static_cast<LVLayer*>(self)->invalidateContents(); }
void colorspaceDidChangeThunk(MRObject* self, MRSelector) { static_cast<LVLayer*>(self)->contentsColorSpaceDidChange(); }

}  // namespace

// The display code reaches many of these methods by message, not by direct call, so that overrides
// are honoured. A selector sent with MRSend therefore needs its entry here, with a thunk whose
// signature matches the types used at the send.
void LVLayerAddDisplayMethods(MRClass* cls) {
  cls->addMethod(MR_SELECTOR("setNeedsDisplayInRect:"), &setNeedsDisplayInRectThunk);
  cls->addMethod(MR_SELECTOR("needsDisplay"), &needsDisplayThunk);
  cls->addMethod(MR_SELECTOR("displayIfNeeded"), &displayIfNeededThunk);
  cls->addMethod(MR_SELECTOR("display"), &displayThunk);
  cls->addMethod(MR_SELECTOR("_display"), &privateDisplayThunk);
  cls->addMethod(MR_SELECTOR("drawInContext:"), &drawInContextThunk);
  cls->addMethod(MR_SELECTOR("renderInContext:"), &renderInContextThunk);
  cls->addMethod(MR_SELECTOR("drawsMipmapLevels"), &noThunk);
  cls->addMethod(MR_SELECTOR("_prepareContext:"), &prepareContextThunk);
  cls->addMethod(MR_SELECTOR("layerDidChangeDisplay:"), &didChangeDisplayThunk);
  cls->addMethod(MR_SELECTOR("_canDisplayConcurrently"), &canDisplayConcurrentlyThunk);
  cls->addMethod(MR_SELECTOR("layerBeingDrawn"), &layerBeingDrawnThunk);
  cls->addMethod(MR_SELECTOR("setContentsChanged"), &setContentsChangedThunk);
  cls->addMethod(MR_SELECTOR("invalidateContents"), &invalidateContentsThunk);
  cls->addMethod(MR_SELECTOR("_colorspaceDidChange"), &colorspaceDidChangeThunk);
}

// --- Asking for display ---------------------------------------------------------

void LVLayer::setNeedsDisplayInRect(DXRect r) {
  if (!LVLayerIsModel(this)) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  LVBackingStore* store = backingStoreContents(this);
  // An empty rectangle invalidates no pixels in the store, yet the layer is still marked for
  // display below. Contents that are not a backing store are only marked too.
  if (store && r.size.width != 0 && r.size.height != 0) {
    // Above this the rectangle stands for all of the layer (the single
    // precision form of 1e30).
    constexpr double kWhole = 1.0000000150474662e30;
    if (r.size.width > kWhole || r.size.height > kWhole) {
      LVBackingStoreInvalidate(store, nullptr);
    } else {
      const DXRect b = bounds();
      // The store's coordinates start at the bounds origin. With bounds origin (10, 20) and a
      // rectangle at (30, 50), the result is (20, 30). If the contents are flipped, the bounds 100
      // high and the rectangle 10 high, y becomes 100 - 30 - 10 = 60.
      DXRect inStore{{r.origin.x - b.origin.x, r.origin.y - b.origin.y}, r.size};
      if (contentsAreFlipped()) inStore.origin.y = b.size.height - inStore.origin.y - r.size.height;
      LVBackingStoreInvalidate(store, &inStore);
    }
  }
  // Sets the bit that needsDisplay tests. Nothing is drawn here; that waits until the layer is
  // displayed.
  LVLayerMark(this, t, kLVWordDisplay, kLVWordDisplayBelow);
}

bool LVLayer::needsDisplay() {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return false;
  LV::TransactionLock lock(t);
  // The flags are looked up for this layer in the current transaction, so the answer is about that
  // transaction's marks. Without a transaction the answer is false.
  return (*LVLayerTransactionFlagsLocation(this, t) & kLVWordDisplay) != 0;
}

void LVLayer::displayIfNeeded() {
  // Both steps are messages, so a class that overrides either "needsDisplay" or "display" is
  // respected.
  if (MRSend<signed char>(asObject(this), MR_SELECTOR("needsDisplay"))) MRSend<void>(asObject(this), MR_SELECTOR("display"));
}

void LVLayer::display() {
  if (!LVLayerIsModel(this)) return;
  // A delegate with "displayLayer:" takes over completely. It is asked before the size check, so
  // it is called even for a layer with empty bounds.
  if (delegateMethods(this) & kLVDelegateDisplayLayer) {
    MRSend<void>(delegate(), MR_SELECTOR("displayLayer:"), asObject(this));
    return;
  }
  const DXRect b = bounds();
  // Bounds of 0 by 50 send nothing and leave the present contents as they are. A NaN side fails
  // the comparison as well.
  if (b.size.width > 0 && b.size.height > 0) MRSend<void>(asObject(this), MR_SELECTOR("_display"));
}

void LVLayer::drawInContext(DXContextRef context) {
  // The delegate's drawing comes first and excludes the action; the "onDraw" action is looked up
  // only when the delegate has no "drawLayer:inContext:".
  if (delegateMethods(this) & kLVDelegateDrawLayer) {
    MRSend<void>(delegate(), MR_SELECTOR("drawLayer:inContext:"), asObject(this), context);
    return;
  }
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  Ref<MRString> key = MRString::stringWithUTF8String("onDraw");
  Ref<MRObject> action;
  {
    LV::TransactionLock lock(t);
    // The reference keeps the action alive after the lock is dropped, so the action's own code
    // runs without the layer lock held.
    action = Ref<MRObject>(LVLayerActionForKey(this, t, key.get()));
  }
  if (!action) return;
  // A dictionary holds objects, so the raw context pointer is boxed; the action finds it under
  // "context".
  Ref<MRValue> boxed = MRValue::valueWithPointer(context);
  Ref<MRDictionary> arguments =
      MRDictionary::dictionaryWithPairs({{MRString::stringWithUTF8String("context").get(), static_cast<MRObject*>(boxed.get())}});
  MRSend<void>(action.get(), MR_SELECTOR("runActionForKey:object:arguments:"), static_cast<MRObject*>(key.get()),
               asObject(this), static_cast<MRObject*>(arguments.get()));
}

void LVLayerSendDrawInContext(LVLayer* layer, DXContextRef context) {
  if (layer) MRSend<void>(asObject(layer), MR_SELECTOR("drawInContext:"), context);
}

// --- Contents changes --------------------------------------------------------------

void LVLayer::setContentsChanged() { reloadValueForKeyPath(MRString::stringWithUTF8String("contents").get()); }

void LVLayerSetContentsChangedInTransaction(LVLayer* layer) {
  if (!layer) return;
  // This asks with get, not ensure, because the point is to learn whether a transaction is already
  // open, not to open one.
  if (LV::Transaction::get()) {
    layer->setContentsChanged();
    return;
  }
  // The block captures this reference by value, so the layer lives until the main thread has run
  // it.
  Ref<LVLayer> held(layer);
  BQPerformOnMainThread([held] { held->setContentsChanged(); }, false);
}

void LVLayer::invalidateContents() {
  if (!LVLayerIsModel(this)) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  {
    LV::TransactionLock lock(t);
    if (LVBackingStore* store = backingStoreContents(this)) {
      // The store stays as the contents, but its pixels may now be purged; drawContents in
      // render_in_context.cpp redraws it if that has happened. Other contents can't be given up
      // this way and are dropped instead.
      LVBackingStoreSetVolatile(store, true);
      LVLayerSetCommitNeeded(this, t, kLVChangeContents);
    } else if (LVLayerGetState(this)->contents) {
      setContents(nullptr);
    }
    LVLayerMark(this, t, kLVWordCommit, kLVWordCommit);
    // The bit is tested on the readable state first, so the writable state is requested only when
    // there is something to clear.
    if (lv_state::get(LVLayerGetState(this), lv_state::kAnimationStep))
      lv_state::set(LVLayerGetWritableState(this, t), lv_state::kAnimationStep, false);
  }
  // Withdraws a pending display request, so displayIfNeeded won't redraw what was just given up
  // until the layer is marked again. The cast comes before the complement so that the mask is 64
  // bits wide and the other flags survive.
  LV::TransactionLock lock(t);
  *LVLayerTransactionFlagsLocation(this, t) &= ~uint64_t(kLVWordDisplay);
}

void LVLayer::contentsColorSpaceDidChange() {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  MRObject* contents = LVLayerGetState(this)->contents;
  if (LVBackingStore* store = backingStoreContents(this)) {
    Ref<DXColorSpace> space = LVLayerRetainColorSpace(this);
    // A store holds pixels drawn for the old space, so it needs a new display, but only when the
    // call returns true. An image is not redrawn, only reloaded as the contents; other contents
    // are left alone.
    if (LVBackingStoreSetColorSpace(store, space.get())) setNeedsDisplay();
  } else if (LVLayerContentsIsImage(contents)) {
    setContentsChanged();
  }
}

DXSRegionRef LVLayerCopyRegionBeingDrawn(LVLayer* layer) {
  LVBackingStore* store = layer ? backingStoreContents(layer) : nullptr;
  return store ? LVBackingStoreCopyUpdateRegion(store) : nullptr;
}

// --- The layer being drawn -----------------------------------------------------------

double LVLayerSetTimeBeingDrawnFor(LVLayer*, double time) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return 0;
  LV::TransactionLock lock(t);
  // Reading and replacing share one hold of the lock. The time belongs to the transaction, not to
  // the layer, so a nested drawing should put the returned value back when it ends.
  const double previous = t->shared->time_being_drawn_for;
  t->shared->time_being_drawn_for = time;
  return previous;
}

Ref<LVLayer> LVLayerGetLayerBeingDrawn(LVLayer* layer) {
  // A layer whose drawing depends on its animations would be drawn as it
  // will be shown at the time being drawn for; until layers can be had at
  // a time, the model layer and its values are drawn.
  return Ref<LVLayer>(layer);
}

void LVLayerPrepareContextForDrawing(LVLayer* layer, DXContextRef context, bool flip) {
  if (!layer || !context) return;
  const DXRect b = layer->bounds();
  // The matrix maps y to height - y: with a height of 100, y = 10 lands at 90. Callers that pass
  // flip as false, such as renderInContext, keep the context's own direction.
  if (flip && layer->contentsAreFlipped()) DXContextConcatCTM(context, DXAffineTransformMake(1, 0, 0, -1, 0, b.size.height));
  // Later changes to the matrix act on points first, so the origin is subtracted before the flip.
  // With a bounds origin y of 20 and a height of 100, a point at y = 30 becomes 10 and then 90.
  if (b.origin.x != 0 || b.origin.y != 0) DXContextTranslateCTM(context, -b.origin.x, -b.origin.y);
  // Sent last, so that the layer kind sees the context with its final coordinates.
  MRSend<void>(asObject(layer), MR_SELECTOR("_prepareContext:"), context);
}
